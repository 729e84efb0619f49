/*
 * Copies table rows into typed fields and answers a few questions over the loaded rows. Each
 * initWithDictionary hands the row to the base class first and then takes its own columns by name;
 * where a class overrides dictionary(), it writes those columns back under the same names. The
 * current news is searched afresh on each call because the answer moves with the server clock,
 * while the lowest guild rank is memoised because it depends on the rows alone. Popup limits and
 * bundle sale rules are stored here but not evaluated.
 */
#include "game/data/QVRewardStaticObjects.h"

#include <charconv>

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVDailyRewardStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLoginPopupConfigStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVGameNewsStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVGuildRankStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommerceBundleStaticObject, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::real;
using xkrow::text;

// --- daily rewards ---------------------------------------------------------------------------------

void QVDailyRewardStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    // Kept as raw JSON text; loading neither parses nor checks it.
    itemRewardJson = text(row, "item_reward_json");
    day = int32(row, "day");
    isAvailable = boolean(row, "is_available");
}

platform::Dictionary QVDailyRewardStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("day", platform::Value(day));
    d.set("item_reward_json", platform::Value(itemRewardJson));
    d.set("is_available", platform::Value(isAvailable));
    return d;
}

std::string QVDailyRewardStaticObject::description() const {
    // The flag is printed as 1 or 0, and the parts are joined without separators: day 3 with an
    // empty object and an available row reads "{ day 3rewardJSON {}isAvailable 1 }".
    return "{ day " + std::to_string(day) + "rewardJSON " + itemRewardJson + "isAvailable " + std::to_string(isAvailable ? 1 : 0) + " }";
}


// --- popups and news -------------------------------------------------------------------------------

void QVLoginPopupConfigStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    type = text(row, "type");
    contributesToLimit = boolean(row, "contributes_to_limit");
    minLevel = int32(row, "min_level");
    displayOrder = int32(row, "display_order");
    priority = int32(row, "priority");
    // Read as a double, so a cooldown may be a fraction of an hour, unlike the whole hours of a
    // news row.
    cooldownHours = real(row, "cooldown_hours");
}

platform::Dictionary QVLoginPopupConfigStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("contributes_to_limit", platform::Value(contributesToLimit));
    d.set("min_level", platform::Value(minLevel));
    d.set("display_order", platform::Value(displayOrder));
    d.set("priority", platform::Value(priority));
    d.set("cooldown_hours", platform::Value(cooldownHours));
    d.set("type", platform::Value(type));
    return d;
}

void QVGameNewsStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    title = text(row, "title");
    subtitle = text(row, "subtitle");
    body = text(row, "body");
    button = text(row, "button");
    startTime = real(row, "start_time");
    durationHours = int32(row, "duration_hours");
    action = text(row, "action");
}

platform::Dictionary QVGameNewsStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("title", platform::Value(title));
    d.set("subtitle", platform::Value(subtitle));
    d.set("body", platform::Value(body));
    d.set("start_time", platform::Value(startTime));
    d.set("duration_hours", platform::Value(durationHours));
    d.set("button", platform::Value(button));
    d.set("action", platform::Value(action));
    return d;
}

// In 64 bits: 32-bit hours times 3600 overflow past about 596 523 hours.
double QVGameNewsStaticObject::endTime() const { return startTime + static_cast<double>(static_cast<std::int64_t>(durationHours) * 3600); }

// The clock is read once, so both comparisons use the same instant. With a start of 1000 and a
// duration of 2 hours the end is 1000 + 7200 = 8200: the news is active at 8200 and no longer at
// 8201. A duration of 0 leaves just the start instant, and a negative one leaves no active moment
// at all.
bool QVGameNewsStaticObject::isActive() const {
    const double now = qvrow::serverNow();
    return startTime <= now && now <= endTime();
}

// Where windows overlap, the first active row in the order of the query wins. The result is null
// when no window contains the current time, so callers have to test it.
std::shared_ptr<QVGameNewsStaticObject> QVGameNewsStaticObject::getCurrentGameNews() {
    for (const auto& news : getAllObjectsByClass<QVGameNewsStaticObject>())
        if (news->isActive()) return news;
    return nullptr;
}

// --- guild ranks -----------------------------------------------------------------------------------

void QVGuildRankStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    // The rank's number comes from the "id" column; isLeader() compares it with 1.
    rankId = int32(row, "id");
    rankOrder = int32(row, "rank_order");
    rankTag = text(row, "rank_tag");
    rankDescription = text(row, "description");
    // The optional keeps a row without permissions text apart from one whose text is empty.
    // hasPermissions records the difference, while permissions becomes empty in both cases, so the
    // isAllowedTo checks fail either way.
    auto p = qvrow::optionalText(row, "permissions");
    hasPermissions = p.has_value();
    permissions = p.value_or("");
    isDefault = boolean(row, "is_default");
}

// A larger rank_order means a lower rank: with orders 1, 2 and 5 the row with 5 is returned. The
// descending sort puts that row first, and an empty table gives null. If two rows share the
// highest order, the query does not settle which of them comes first. Callers receive the same
// memoised object, so a change made through one pointer is seen by the others.
std::shared_ptr<QVGuildRankStaticObject> QVGuildRankStaticObject::lowestRank() {
    static QVRowDerived<std::shared_ptr<QVGuildRankStaticObject>> memo;
    return memo.get([] {
        auto rows = getAllObjectsByClassWithWhereClause<QVGuildRankStaticObject>("order by rank_order desc");
        return rows.empty() ? nullptr : rows.front();
    });
}

// --- bundles ---------------------------------------------------------------------------------------

void QVCommerceBundleStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    commerceProductId = int32(row, "commerce_product_id");
    minUserAge = int32(row, "min_user_age");
    maxUserAge = int32(row, "max_user_age");
    minLevel = int32(row, "min_level");
    maxLevel = int32(row, "max_level");
    purchaseCooldownDays = int32(row, "purchase_cooldown_days");
    maxPerWorldPurchasable = int32(row, "max_per_world_purchasable");
    unlockCooldownDays = int32(row, "unlock_cooldown_days");
    spendCooldownDays = int32(row, "spend_cooldown_days");
    maxGlobalPurchasable = int32(row, "max_global_purchasable");
    allowSpenders = boolean(row, "allow_spenders");
    unlockDurationHours = real(row, "unlock_duration_hours");
    isAvailable = boolean(row, "is_available");
    allowNonSpenders = boolean(row, "allow_non_spenders");
    unlockDate = real(row, "unlock_date");
    // The three notification columns lack the "expire" prefix that their members carry, so a
    // search for the member name will not find the column.
    expireNotificationEnabled = boolean(row, "notification_enabled");
    expireNotificationText = text(row, "notification_text");
    expireNotificationRemainingHours = real(row, "notification_remaining_hours");
}

// group_id serves only as the query's filter here; initWithDictionary above does not copy it into
// a field. Unavailable bundles are returned as well, with isAvailable telling them apart.
std::vector<std::shared_ptr<QVCommerceBundleStaticObject>> QVCommerceBundleStaticObject::getAllObjectsByGroupId(std::int32_t groupId) {
    return getAllObjectsByClassWithWhereClause<QVCommerceBundleStaticObject>("where group_id=" + std::to_string(groupId));
}
