/*
 * Fills timed event rows from table dictionaries and picks the event that is current by the server
 * clock. The shared base reads the start and the length, and the window tests are worked out from
 * those two fields and now() at the moment of the call, so nothing needs updating while an event
 * runs. The two activeEvent() lookups fetch rows and hand them to firstToEnd(); a loot event then
 * finds its popup through the event_id that both tables carry.
 */
#include "game/data/QVEventStaticObjects.h"

#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVTimedEventRow, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLockboxEventStaticObject, QVTimedEventRow)
PLATFORM_CLASS_IMPL(QVLootEventStaticObject, QVTimedEventRow)
PLATFORM_CLASS_IMPL(QVLootEventPopupStaticObject, XKStaticObject)

using qvrow::int32;

// --- time ------------------------------------------------------------------------------------------

void QVTimedEventRow::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    startDate = xkrow::real(row, "start_date");
    durationHours = xkrow::real(row, "duration_hours");
}

double QVTimedEventRow::now() { return qvrow::serverNow(); }

// Both ends are excluded. With startDate 1000 and durationHours 1.5 the length is 5400, so the
// event is active after 1000 and before 6400; a length of zero is never active.
bool QVTimedEventRow::isActiveNow() const {
    const double elapsed = now() - startDate;
    return elapsed > 0 && elapsed < durationHours * 60 * 60;
}

double QVTimedEventRow::timeLeft() const {
    // For the same event, at 4600 this is 5400 - 3600 = 1800 and at 400 it is 5400 + 600 = 6000;
    // past 6400 it turns negative and is cut to 0.
    const double left = durationHours * 60 * 60 - (now() - startDate);
    return left < 0 ? 0 : left;
}

// firstToEnd() ranks running events by this value, so it must use the same length formula as
// isActiveNow().
double QVTimedEventRow::expireTime() const { return startDate + durationHours * 60 * 60; }

// --- lockbox events --------------------------------------------------------------------------------

void QVLockboxEventStaticObject::initWithDictionary(const platform::Dictionary& row) {
    QVTimedEventRow::initWithDictionary(row);
    noviceLockpickKitMoneyCostPerLevel = int32(row, "novice_lockpick_kit_money_cost_per_level");
    noviceLockpickKitGoldCost = int32(row, "novice_lockpick_kit_gold_cost");
    expertLockpickKitMoneyCostPerLevel = int32(row, "expert_lockpick_kit_money_cost_per_level");
    expertLockpickKitGoldCost = int32(row, "expert_lockpick_kit_gold_cost");
    masterLockpickKitMoneyCostPerLevel = int32(row, "master_lockpick_kit_money_cost_per_level");
    masterLockpickKitGoldCost = int32(row, "master_lockpick_kit_gold_cost");
    lockboxId = int32(row, "lockbox_id");
    isLockboxCooldownCostPerHour = xkrow::boolean(row, "is_lockbox_cooldown_cost_per_hour");
    lockboxCooldownGoldCost = int32(row, "lockbox_cooldown_gold_cost");
    tokenId = int32(row, "token_id");
    welcomeHeader1 = xkrow::text(row, "welcome_header_1");
    welcomeDescription1 = xkrow::text(row, "welcome_description_1");
    helpDescription = xkrow::text(row, "help_description");
    descriptionString = xkrow::text(row, "description");
}

std::shared_ptr<QVLockboxEventStaticObject> QVLockboxEventStaticObject::activeEvent() {
    // No availability filter is applied, so the time window alone decides; the loot lookup below
    // also asks for is_available = 1.
    return firstToEnd(XKStaticObject::getAllObjectsByClass<QVLockboxEventStaticObject>());
}

// --- loot events -----------------------------------------------------------------------------------

void QVLootEventStaticObject::initWithDictionary(const platform::Dictionary& row) {
    QVTimedEventRow::initWithDictionary(row);
    eventId = int32(row, "event_id");
}

platform::Dictionary QVLootEventStaticObject::dictionary() const {
    // QVTimedEventRow does not override dictionary(), so its two time fields have to be written
    // here, under the column names its loader reads.
    platform::Dictionary d = QVTimedEventRow::dictionary();
    d.set("event_id", platform::Value(eventId));
    d.set("start_date", platform::Value(startDate));
    d.set("duration_hours", platform::Value(durationHours));
    return d;
}

std::shared_ptr<QVLootEventStaticObject> QVLootEventStaticObject::activeEvent() {
    return firstToEnd(XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootEventStaticObject>("where is_available = 1"));
}

std::shared_ptr<QVLootEventPopupStaticObject> QVLootEventStaticObject::popupConfig() const {
    // The link is event_id, not the id of the row. The first match is used if several popups share
    // an event.
    auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootEventPopupStaticObject>("where event_id = " + std::to_string(eventId));
    return rows.empty() ? nullptr : rows.front();
}

void QVLootEventPopupStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    eventId = int32(row, "event_id");
    baseCacheKey = xkrow::text(row, "event_base_cache_key");
    popupTitle = xkrow::text(row, "popup_title");
    popupSubtitle = xkrow::text(row, "popup_subtitle");
    popupDescription = xkrow::text(row, "popup_description");
    button = xkrow::text(row, "button");
    itemRewardJson = xkrow::text(row, "item_reward_json");
    action = xkrow::text(row, "action");
}
