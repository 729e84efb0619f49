#pragma once
// One stack of the player's inventory as the server sends it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"

class QVItem : public platform::Object {
    PLATFORM_CLASS(QVItem)
public:
    static std::shared_ptr<QVItem> create() { return std::make_shared<QVItem>(); }

    std::int32_t itemType = 0;  // the static item row's id
    std::string playerId;
    std::int32_t itemId = 0;  // the server's id of this inventory entry
    std::int32_t quantity = 0;
    std::int32_t consecutiveDays = 0;  // daily-reward items: the day of the log-in streak
};
