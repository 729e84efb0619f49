/*
 * Lists the properties of a player record for the platform's class machinery and gives the record
 * a short text form. The class macro ties describePlayerModel to QVPlayerModel, with RGPlayer as
 * its parent, so a new field needs a line in that function to become a property. The text form
 * draws on just the identifiers and the name.
 */
#include "game/model/QVPlayerModel.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describePlayerModel(platform::ClassInfo& i) {
    // These three go through getter and setter pairs, so the property name is spelled out as a
    // string that stays the same if the accessors are renamed.
    i.addProperty(xk::property("playerId", &QVPlayerModel::playerId, &QVPlayerModel::setPlayerId));
    i.addProperty(xk::property("playerName", &QVPlayerModel::playerName, &QVPlayerModel::setPlayerName));
    i.addProperty(xk::property("friendId", &QVPlayerModel::friendId, &QVPlayerModel::setFriendId));
    XK_PROPERTY(i, QVPlayerModel, wdPlayerId);
    XK_PROPERTY(i, QVPlayerModel, wdGuildId);
    XK_PROPERTY(i, QVPlayerModel, level);
    XK_PROPERTY(i, QVPlayerModel, levelUp);
    XK_PROPERTY(i, QVPlayerModel, experience);
    XK_PROPERTY(i, QVPlayerModel, totalUnitValueKilled);
    XK_PROPERTY(i, QVPlayerModel, numberOfTowns);
    XK_PROPERTY(i, QVPlayerModel, guildId);
    XK_PROPERTY(i, QVPlayerModel, isBanned);
    XK_PROPERTY(i, QVPlayerModel, isTestAccount);
    XK_PROPERTY(i, QVPlayerModel, isMuted);
    XK_PROPERTY(i, QVPlayerModel, isNPC);
    XK_PROPERTY(i, QVPlayerModel, nextNameChangeTime);
    XK_PROPERTY(i, QVPlayerModel, resources);
    XK_PROPERTY(i, QVPlayerModel, homeHexX);
    XK_PROPERTY(i, QVPlayerModel, homeHexY);
    XK_PROPERTY(i, QVPlayerModel, netPowerRate);
    XK_PROPERTY(i, QVPlayerModel, unitStarvationDelta);
    XK_PROPERTY(i, QVPlayerModel, legacyMoney);
    XK_PROPERTY(i, QVPlayerModel, immunityType);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVPlayerModel, RGPlayer, describePlayerModel)

std::string QVPlayerModel::description() const {
    return "PlayerId:\t" + playerId() + "\nFriendId:\t" + friendId() + "\nPlayerName:\t" + playerName();
}
