/*
 * Describes the player's four members to the platform's class system and maps them to their wire
 * names, so that friendID, for instance, travels as invite_code. registerClass does both, once per
 * process.
 */
#include "kit/config/XKPlayer.h"

#include <mutex>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/NotificationCenter.h"

namespace {
void describePlayer(platform::ClassInfo& i) {
    XK_PROPERTY(i, XKPlayer, playerID);
    XK_PROPERTY(i, XKPlayer, friendID);
    XK_PROPERTY(i, XKPlayer, username);
    XK_PROPERTY(i, XKPlayer, timeCreated);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKPlayer, platform::Object, describePlayer)

void XKPlayer::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass(staticClassInfo());
        XKClassDescriptor::loadPropertyMap(
            R"({"XKPlayer": {"id": "playerID", "invite_code": "friendID", "username": "username", "time_created": "timeCreated"}})");
    });
}

void XKPlayer::changeUsername(const std::string& name) {
    // Assigned before the post, so an observer that reads the sender already finds the new name.
    username = name;
    platform::NotificationCenter::defaultCenter().post(kNameChangedNotification, shared_from_this(), {{"name", platform::Value(name)}});
}
