/*
 * Registers the player's three identity strings as named properties, so that generic code can read
 * and set them by name, and adds them to the object's description.
 */
#include "services/RGPlayer.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
// Passed to the class registration below, which ties these names to the accessors.
void describePlayer(platform::ClassInfo& i) {
    i.addProperty(xk::property("playerID", &RGPlayer::playerID, &RGPlayer::setPlayerID));
    i.addProperty(xk::property("friendID", &RGPlayer::friendID, &RGPlayer::setFriendID));
    i.addProperty(xk::property("username", &RGPlayer::username, &RGPlayer::setUsername));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(RGPlayer, platform::Object, describePlayer)

std::string RGPlayer::description() const {
    return platform::Object::description() + "\n\tplayerID " + playerID_ + "\n\tfriendID " + friendID_ + "\n\tusername " + username_ + "\n";
}
