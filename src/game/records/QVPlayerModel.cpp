/*
 * Registers the player record's fields and turns the resource dictionary into amounts by type.
 * Identity, name change time and resources are registered with accessors, so setting them by
 * property runs their setters; the other fields are written directly. setResources keeps the
 * dictionary as received and also fills resourceAmounts, from which resourceAmount answers.
 */
#include "game/records/QVPlayerModel.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"

namespace {
void describePlayerModel(platform::ClassInfo& i) {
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
    // The text getter gives "" for no time and the setter turns "" back into none, so the pair
    // agrees in both directions.
    i.addProperty(xk::property("nextNameChangeTime", &QVPlayerModel::nextNameChangeTimeText, &QVPlayerModel::setNextNameChangeTime));
    // resourceAmounts is not registered itself; it is filled by this setter.
    i.addProperty(xk::property("resources", &QVPlayerModel::resources, &QVPlayerModel::setResources));
    XK_PROPERTY(i, QVPlayerModel, homeHexX);
    XK_PROPERTY(i, QVPlayerModel, homeHexY);
    XK_PROPERTY(i, QVPlayerModel, netPowerRate);
    XK_PROPERTY(i, QVPlayerModel, unitStarvationDelta);
    XK_PROPERTY(i, QVPlayerModel, legacyMoney);
    XK_PROPERTY(i, QVPlayerModel, immunityType);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVPlayerModel, RGPlayer, describePlayerModel)

namespace {
// Servers send some amounts as text ("500"): read its leading number, as for a number; text
// without one, and any other kind, reads as 0.
double amountOf(const platform::Value& value) {
    if (!value.isString()) return value.doubleValue();
    std::string_view text = value.string();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    // from_chars accepts neither leading spaces nor a plus sign, so both are removed first: "
    // +500" reads as 500.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double parsed = 0;
    // Where the number ends is ignored, so "500 gold" gives 500. A number too large for a double
    // reports an error and gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    (void)end;
    return error == std::errc() ? parsed : 0.0;
}
}  // namespace

std::string QVPlayerModel::description() const {
    return "PlayerId:\t" + playerId() + "\nFriendId:\t" + friendId() + "\nPlayerName:\t" + playerName();
}

void QVPlayerModel::setResources(platform::Dictionary resources) {
    resources_ = std::move(resources);
    for (const auto& [key, value] : resources_) {
        // A key that is not a whole number fills slot 0, which no resource type reads.
        std::int64_t index = 0;
        const char* begin = key.c_str();
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would spoil the check below.
        errno = 0;
        const double parsed = std::strtod(begin, &end);
        // The bounds are tested before the cast, because converting a double that does not fit the
        // integer is undefined. "3" gives slot 3, "2.7" is cut to 2, and "abc" or "5000000000"
        // leaves slot 0.
        if (end != begin && *end == '\0' && errno == 0 && parsed > -1e9 && parsed < 1e9) index = static_cast<std::int64_t>(parsed);
        // The array has eight slots; a key such as "8" is skipped but remains in resources_.
        if (index < 0 || index > 7) continue;
        resourceAmounts[index] = qvClampToInt32(amountOf(value));
    }
}

std::int32_t QVPlayerModel::resourceAmount(std::int32_t resourceType) const {
    return resourceType >= 0 && resourceType <= 7 ? resourceAmounts[resourceType] : 0;
}

std::int32_t qvClampToInt32(double value) { return platform::saturatingInt32(value); }
