#pragma once
// Base of the game's server records: an object id and a name.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"

class XKGameObject : public platform::Object {
    PLATFORM_CLASS(XKGameObject)
public:
    static std::shared_ptr<XKGameObject> create() { return std::make_shared<XKGameObject>(); }

    int32_t objectID = 0;
    std::string name;
};
