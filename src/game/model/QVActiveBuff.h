#pragma once
// A boost running on the player or the player's guild.
#include <cstdint>
#include <memory>

#include "platform/Object.h"

class QVActiveBuff : public platform::Object {
    PLATFORM_CLASS(QVActiveBuff)
public:
    static std::shared_ptr<QVActiveBuff> create() { return std::make_shared<QVActiveBuff>(); }

    std::int32_t buffId = 0;     // the static buff row's id
    double startTime = 0;        // Unix seconds, server clock
    double durationHours = 0;
};
