#pragma once
// One research the player has completed, as the server lists it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class QVTech : public platform::Object {
    PLATFORM_CLASS(QVTech)
public:
    static std::shared_ptr<QVTech> create() { return platform::makeObject<QVTech>(); }
    static platform::Value keyFromTechId(std::int32_t techId) { return platform::Value(techId); }
    platform::Value key() const { return keyFromTechId(techId); }

    std::int32_t techId = 0;  // the static tech row's id
    std::string playerId;
};
