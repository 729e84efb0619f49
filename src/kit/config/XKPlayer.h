#pragma once
// A small archivable player record: written as "id", "invite_code", "username" and "time_created"
// (ISO 8601 text).
#include <memory>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class XKPlayer : public platform::Object {
    PLATFORM_CLASS(XKPlayer)
public:
    static constexpr const char* kNameChangedNotification = "XKNotificationPlayerNameChanged";
    static std::shared_ptr<XKPlayer> create() { return platform::makeObject<XKPlayer>(); }
    // Registers the class and its wire names.
    static void registerClass();

    std::string playerID;
    std::string friendID;
    std::string username;
    std::optional<platform::Date> timeCreated;

    // Sets the name and posts kNameChangedNotification with the player as sender and the new name
    // under "name" in the user info.
    void changeUsername(const std::string& name);
};
