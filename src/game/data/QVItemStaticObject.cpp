/*
 * Loads item rows, their sales, quantity prices and instant speed-up costs, and answers questions
 * about price, availability and speed-ups. Time questions are worked out at the call from the
 * server clock, so goldCost() follows a sale as it starts and ends. The boost lists and speed-up
 * maps are derived from the tables and held in static memos, with speedupTypeMap() built on top of
 * the two public speed-up maps. Categories, speed-up actions and speed-up types are translated
 * between text and number by position in fixed arrays, where 0 is the result for an unmatched
 * text.
 */
#include "game/data/QVItemStaticObject.h"

#include <array>
#include <charconv>

#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKLocalizer.h"

PLATFORM_CLASS_IMPL(QVItemStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVItemSaleStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVItemQuantityPriceStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVInstantSpeedupCostStaticObject, QVStaticObject)

using qvrow::int32;
using qvrow::real32;
using xkrow::boolean;
using xkrow::real;
using xkrow::text;

namespace {

// The position is the number, so "military" is 1 and "lockbox" is 11. The order has to stay in
// step with the category constants such as PlayerConsumable; append rather than insert.
constexpr std::array<const char*, 12> kCategoryNames = {
    "unknown", "military", "resource", "commandercrate", "speedup", "itemcrate", "items",
    "commanderconsumable", "baseconsumable", "playerconsumable", "outpostteleport", "lockbox"};
constexpr std::array<const char*, 8> kSpeedupActionNames = {"none", "construct", "repair", "demolish",
                                                            "upgrade", "unittrain", "research", "armytravel"};
constexpr std::array<const char*, 3> kSpeedupTypeNames = {"none", "absolute", "percentage"};

template <std::size_t N>
std::int32_t indexOf(const std::array<const char*, N>& names, const std::string& text) {
    for (std::size_t i = 1; i < N; ++i)
        if (text == names[i]) return static_cast<std::int32_t>(i);
    return 0;
}

template <std::size_t N>
std::string nameAt(const std::array<const char*, N>& names, std::int32_t number, const char* fallback) {
    // A number below 0 or past the end gives the fallback: for speed-up actions 4 gives "upgrade",
    // while -1 and 8 give "none".
    return number >= 0 && static_cast<std::size_t>(number) < N ? names[static_cast<std::size_t>(number)] : fallback;
}

using ItemRows = std::vector<std::shared_ptr<QVItemStaticObject>>;

// The memo comes from the caller because get() receives just the closure, not the query text, so
// two queries sharing a memo could not be told apart. The result is returned by reference, so the
// memo must outlive its use; the callers pass statics.
const ItemRows& itemList(QVRowDerived<ItemRows>& memo, const char* tail) {
    return memo.get([tail] { return XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(tail); });
}

ItemRows speedupItems() {
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where type = 'speedup' order by display_order asc");
}

// The whole text must be a 32-bit decimal number: "12" passes, while "", "12a", " 12", "+12" and
// "3000000000" fail. The test p == end rejects "12a", since from_chars stops at the first
// non-digit without an error.
bool scansAsInt(const std::string& s) {
    std::int32_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    return ec == std::errc() && p == end;
}

// Action name to building category id text to speed-up type name.
using SpeedupTypeMap = std::map<std::string, std::map<std::string, std::string>>;

// Joins the two public maps by item id. If item 40 has the actions construct and upgrade, the
// categories 2 and 10 and the type absolute, the result holds "absolute" under construct/2,
// construct/10, upgrade/2 and upgrade/10.
const SpeedupTypeMap& speedupTypeMap() {
    static QVRowDerived<SpeedupTypeMap> memo;
    return memo.get([] {
        SpeedupTypeMap out;
        const auto& categories = QVItemStaticObject::speedUpBuildingCategories();
        for (const auto& [key, actions] : QVItemStaticObject::speedUpActionTypes()) {
            std::int32_t id = 0;
            std::from_chars(key.data(), key.data() + key.size(), id);
            auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(id);
            if (!item) continue;
            const std::string typeName = QVItemStaticObject::stringFromSpeedupType(item->speedupType);
            auto cats = categories.find(key);
            for (const auto& action : actions) {
                // Creates the action's entry even for an item without categories, so an action can
                // be present with an empty inner map; speedUpTypeForSpeedupAction() tests for that
                // before it calls begin().
                auto& inner = out[action];
                if (cats == categories.end()) continue;
                // When several items cover the same action and category, the last one visited
                // overwrites the earlier ones.
                for (const auto& c : cats->second) inner[c] = typeName;
            }
        }
        return out;
    });
}

}  // namespace

void QVItemStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    inStore = boolean(row, "in_store");
    inGuildStore = boolean(row, "in_guild_store");
    isAvailable = boolean(row, "is_available");
    isBuyable = boolean(row, "is_buyable");
    isConsumable = boolean(row, "is_consumable");
    isLimited = boolean(row, "is_limited");
    isLoot = boolean(row, "is_loot");
    isRequestable = boolean(row, "is_requestable");
    isStreamable = boolean(row, "is_streamable");
    isSpecial = boolean(row, "is_special");
    isGuildDonatable = boolean(row, "is_guild_donatable");
    showDescriptionLtqEvent = boolean(row, "show_description_ltq_event");
    consumeChance = real32(row, "consume_chance");
    speedupPer = real32(row, "speedup_per");
    // Sale, loot table and description lookups use itemId, while held quantities and the speed-up
    // maps go by objectID.
    itemId = int32(row, "id");
    attack = int32(row, "attack");
    bonus = int32(row, "bonus");
    defense = int32(row, "defense");
    displayOrder = int32(row, "display_order");
    effectiveLevel = int32(row, "effective_level");
    fullRepairMoneyCost = int32(row, "full_repair_money_cost");
    baseGoldCost = int32(row, "gold_cost");
    buffId = int32(row, "buff_id");
    maxDurability = int32(row, "max_durability");
    minClanSize = int32(row, "min_clan_size");
    pvpBonusAttack = int32(row, "pvp_bonus_attack");
    pvpBonusDefense = int32(row, "pvp_bonus_defense");
    speedupAbs = int32(row, "speedup_abs");
    unlockLevel = int32(row, "unlock_level");
    duration = int32(row, "duration");
    actionType = text(row, "action_type");
    armorBottomOutfit = text(row, "armor_bottom_outfit");
    armorHatOutfit = text(row, "armor_hat_outfit");
    armorMaskOutfit = text(row, "armor_mask_outfit");
    armorTopOutfit = text(row, "armor_top_outfit");
    article = text(row, "article");
    baseCacheKey = text(row, "base_cache_key");
    buildingTypeIds = text(row, "building_type_ids");
    lootBaseCacheKey = text(row, "loot_base_cache_key");
    speedupType = speedupTypeFromString(text(row, "speedup_type"));
    type = text(row, "type");
    expirationDate = real(row, "expiration_date");
    startDate = real(row, "start_date");
    energyPer = real32(row, "energy_per");
    expPer = real32(row, "exp_per");
    expAbs = real32(row, "exp_abs");
    bonusPointsAbs = real32(row, "bonus_points_abs");
    moraleAbs = real32(row, "morale_abs");
    storeCategory = text(row, "store_category");
    // Without a name in the row, setName() is not called and the name stays as the base loader
    // left it.
    if (auto n = qvrow::optionalText(row, "name")) setName(*n);
    displayName = text(row, "display_name");
    itemDescriptionUnresolved = text(row, "description");
    plural = text(row, "plural");
    limitedUITitle = text(row, "limited_ui_title");
    limitedUISubtitle = text(row, "limited_ui_subtitle");
    limitedUITabText = text(row, "limited_ui_tab_text");
    saleUITitle = text(row, "sale_ui_title");
    saleUISubtitle = text(row, "sale_ui_subtitle");
}

// --- limited-time window ---------------------------------------------------------------------------

namespace {
// Hours to seconds in 64 bits: a 32-bit product overflows past about 596 523 hours.
double hoursToSeconds(std::int32_t hours) { return static_cast<double>(static_cast<std::int64_t>(hours) * 3600); }
}  // namespace

// An expirationDate of 0 or less means no expiry. At the exact moment of the date the item does
// not yet count as expired.
bool QVItemStaticObject::isExpired() const { return expirationDate > 0 && qvrow::serverNow() > expirationDate; }

// With startDate 1000 and duration 2 the window is 7200 seconds: open after 1000 and before 8200,
// both ends excluded.
bool QVItemStaticObject::isLimitedItemAvailableNow() const {
    const double elapsed = qvrow::serverNow() - startDate;
    return elapsed > 0 && elapsed < hoursToSeconds(duration);
}

double QVItemStaticObject::limitedTimeLeft() const {
    // Measures to the end of the window, so before the start it exceeds the full length: at 900 in
    // the same example it is 7200 + 100 = 7300. After the end the negative value becomes 0.
    const double left = hoursToSeconds(duration) - (qvrow::serverNow() - startDate);
    return left < 0 ? 0 : left;
}

double QVItemStaticObject::limitedTimeExpireDate() const { return startDate + hoursToSeconds(duration); }

// --- sales -----------------------------------------------------------------------------------------

std::shared_ptr<QVItemSaleStaticObject> QVItemStaticObject::currentSale() const {
    // The table is queried again on each call and the first running row returned wins. The query
    // sets no order, so overlapping sales of an item have no ranking here.
    for (const auto& sale : getAllObjectsByClassWithWhereClause<QVItemSaleStaticObject>("where item_id = " + std::to_string(itemId)))
        if (sale->isRunningNow()) return sale;
    return nullptr;
}

double QVItemStaticObject::saleTimeLeft() const {
    auto sale = currentSale();
    if (!sale) return 0;
    // elapsed() reads the clock again after currentSale() has done so; the sale may end in
    // between, and the cut at 0 covers that. A window of 7200 seconds begun 1800 seconds ago
    // leaves 5400.
    const double left = static_cast<double>(sale->windowSeconds()) - sale->elapsed();
    return left < 0 ? 0 : left;
}

double QVItemStaticObject::saleTimeExpireDate() const {
    auto sale = currentSale();
    // Gives 0 unless a sale is running now, so a sale that is still to come gives 0 too.
    return sale ? sale->saleStartTime + static_cast<double>(sale->windowSeconds()) : 0;
}

std::int32_t QVItemStaticObject::goldCost() const {
    auto sale = currentSale();
    // The sale price replaces the base price as it stands; the two are not compared.
    return sale ? sale->saleGoldCost : baseGoldCost;
}

std::shared_ptr<QVLockboxLootTable> QVItemStaticObject::lockboxLootTable() const {
    // Selects the table that needs no tokens, matched by itemId; null when the lockbox has none.
    auto rows = getAllObjectsByClassWithWhereClause<QVLockboxLootTable>("where lockbox_id = " + std::to_string(itemId) +
                                                                        " and min_tokens_required = 0");
    return rows.empty() ? nullptr : rows.front();
}

bool QVItemStaticObject::isPossessedOrInStore() const {
    // The order of the tests decides: an unavailable item fails even if held, an item in the store
    // passes without a local player, and after that the held quantity must be above zero.
    if (!isAvailable) return false;
    if (inStore) return true;
    auto player = QVLocalPlayerFacts::local();
    if (!player) return false;
    const auto held = player->heldItemQuantity(objectID);
    return held && *held > 0;
}

// Returned by non-const reference so that other code can install the resolver by assignment. It is
// empty until then, and calling an empty std::function throws, hence the test in
// itemDescription().
std::function<std::string(const std::string&, std::int32_t)>& QVItemStaticObject::descriptionResolver() {
    static std::function<std::string(const std::string&, std::int32_t)> resolver;
    return resolver;
}

std::string QVItemStaticObject::itemDescription() const {
    const auto& resolve = descriptionResolver();
    return resolve ? resolve(itemDescriptionUnresolved, itemId) : itemDescriptionUnresolved;
}

std::string QVItemStaticObject::description() const {
    return "{ " + std::to_string(objectID) + "\t" + type + "\t" + displayName + " }\n";
}

int QVItemStaticObject::displayCompare(const QVItemStaticObject& other) const {
    // Compares instead of subtracting, which could overflow. Equal display orders fall back to
    // objectID, so 0 comes back just when both values are equal and rows with different ids have a
    // fixed order.
    if (displayOrder != other.displayOrder) return displayOrder < other.displayOrder ? -1 : 1;
    if (objectID != other.objectID) return objectID < other.objectID ? -1 : 1;
    return 0;
}

// --- lists and maps --------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVItemStaticObject>> QVItemStaticObject::cmdrXPBoosts() {
    // Each list function has its own static memo, one per query. The vector is copied out, but the
    // row objects in it are shared.
    static QVRowDerived<ItemRows> memo;
    return itemList(memo, "where exp_per > 0 or exp_abs > 0 order by display_order asc");
}

std::vector<std::shared_ptr<QVItemStaticObject>> QVItemStaticObject::cmdrEnergyBoosts() {
    static QVRowDerived<ItemRows> memo;
    return itemList(memo, "where energy_per > 0 order by display_order asc");
}

std::vector<std::shared_ptr<QVItemStaticObject>> QVItemStaticObject::cmdrStarBoosts() {
    static QVRowDerived<ItemRows> memo;
    return itemList(memo, "where bonus_points_abs > 0 order by display_order asc");
}

std::vector<std::shared_ptr<QVItemStaticObject>> QVItemStaticObject::baseConsumableItems() {
    static QVRowDerived<ItemRows> memo;
    return itemList(memo, "where type = 'baseconsumable' order by display_order asc");
}

const QVItemStaticObject::SpeedupMap& QVItemStaticObject::speedUpActionTypes() {
    static QVRowDerived<SpeedupMap> memo;
    return memo.get([] {
        SpeedupMap out;
        for (const auto& item : speedupItems()) out[std::to_string(item->objectID)] = qvrow::bracketList(item->actionType);
        return out;
    });
}

const QVItemStaticObject::SpeedupMap& QVItemStaticObject::speedUpBuildingCategories() {
    static QVRowDerived<SpeedupMap> memo;
    return memo.get([] {
        SpeedupMap out;
        for (const auto& item : speedupItems()) {
            // Items without building types are left out, which speedupTypeMap() sees as a missing
            // key.
            if (item->buildingTypeIds.empty()) continue;
            auto ids = qvrow::bracketList(item->buildingTypeIds);
            // A bad id is logged but stays in the list. It cannot match a lookup by category
            // number, because std::to_string() does not produce such a text.
            for (const auto& id : ids)
                if (!scansAsInt(id)) platform::logError("Error: speedup building type id is not an int");
            out[std::to_string(item->objectID)] = std::move(ids);
        }
        return out;
    });
}

std::int32_t QVItemStaticObject::speedUpTypeForSpeedupAction(std::int32_t action) { return speedUpTypeForSpeedupAction(action, 0); }

std::int32_t QVItemStaticObject::speedUpTypeForSpeedupAction(std::int32_t action, std::int32_t buildingCategory) {
    const auto& map = speedupTypeMap();
    auto inner = map.find(stringFromSpeedupAction(action));
    // 0 is returned for an action not in the map and for one whose items name no building types.
    if (inner == map.end() || inner->second.empty()) return 0;
    // Without a category the first entry stands for the action. The inner keys are texts and sort
    // as such, so of the categories "2" and "10" the entry for "10" is used.
    if (buildingCategory < 1) return speedupTypeFromString(inner->second.begin()->second);
    auto entry = inner->second.find(std::to_string(buildingCategory));
    return entry == inner->second.end() ? 0 : speedupTypeFromString(entry->second);
}

// --- conversions -----------------------------------------------------------------------------------

std::int32_t QVItemStaticObject::categoryFromString(const std::string& text) {
    // An outpost teleport is used like any player consumable.
    if (text == "outpostteleport") return PlayerConsumable;
    // The text at position 10 is not reached here because of the test above, though
    // stringFromCategory(10) still gives it.
    return indexOf(kCategoryNames, text);
}

std::string QVItemStaticObject::stringFromCategory(std::int32_t category) { return nameAt(kCategoryNames, category, "unknown"); }
std::int32_t QVItemStaticObject::speedupActionFromString(const std::string& text) { return indexOf(kSpeedupActionNames, text); }
std::string QVItemStaticObject::stringFromSpeedupAction(std::int32_t action) { return nameAt(kSpeedupActionNames, action, "none"); }
std::int32_t QVItemStaticObject::speedupTypeFromString(const std::string& text) { return indexOf(kSpeedupTypeNames, text); }
std::string QVItemStaticObject::stringFromSpeedupType(std::int32_t type) { return nameAt(kSpeedupTypeNames, type, "none"); }

std::string QVItemStaticObject::getCategoryDisplayName(const std::string& categoryName) {
    static const std::map<std::string, const char*> keys = {
        {"military", "MILITARY"}, {"commandercrate", "MILITARY"}, {"commanderconsumable", "MILITARY"},
        {"resource", "RESOURCE"}, {"speedup", "SPEEDUP"}, {"itemcrate", "ITEMS"}, {"items", "ITEMS"},
        {"baseconsumable", "ITEMS"}, {"playerconsumable", "ITEMS"}, {"outpostteleport", "ITEMS"},
        {"lockbox", "ITEMS"}, {"special", "SPECIAL"}};
    auto it = keys.find(categoryName);
    if (it == keys.end()) return "???";
    return XKLocalizer::sharedInstance()->localizeString(std::string(it->second));
}

// --- sale, quantity price, instant speed-up cost ------------------------------------------------------

void QVItemSaleStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    saleGoldCost = int32(row, "sale_gold_cost");
    saleStartTime = real(row, "sale_start_time");
    saleDurationHours = int32(row, "sale_duration_hours");
}

platform::Dictionary QVItemSaleStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("sale_gold_cost", platform::Value(saleGoldCost));
    d.set("sale_start_time", platform::Value(saleStartTime));
    d.set("sale_duration_hours", platform::Value(saleDurationHours));
    return d;
}

// Negative before the sale starts, which isRunningNow() rules out with e > 0.
double QVItemSaleStaticObject::elapsed() const { return qvrow::serverNow() - saleStartTime; }

bool QVItemSaleStaticObject::isRunningNow() const {
    const double e = elapsed();
    return e > 0 && e < static_cast<double>(windowSeconds());
}

void QVItemQuantityPriceStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    itemId = int32(row, "item_id");
    currentQuantity = int32(row, "current_quantity");
    ironCost = real(row, "iron_cost");
    oilCost = real(row, "oil_cost");
    moneyCost = real(row, "money_cost");
    foodCost = real(row, "food_cost");
    uraniumCost = real(row, "uranium_cost");
    titaniumCost = real(row, "titanium_cost");
    // Stays JSON text and is parsed by itemRequirement() on request, so dictionary() can write it
    // back unchanged.
    itemRequirementJson = text(row, "item_requirement");
}

platform::Dictionary QVItemQuantityPriceStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("item_id", platform::Value(itemId));
    d.set("current_quantity", platform::Value(currentQuantity));
    d.set("iron_cost", platform::Value(ironCost));
    d.set("oil_cost", platform::Value(oilCost));
    d.set("money_cost", platform::Value(moneyCost));
    d.set("food_cost", platform::Value(foodCost));
    d.set("uranium_cost", platform::Value(uraniumCost));
    d.set("titanium_cost", platform::Value(titaniumCost));
    d.set("item_requirement", platform::Value(itemRequirementJson));
    return d;
}

bool QVItemQuantityPriceStaticObject::isItemAvailableAtQuantity(std::int32_t itemId, std::int32_t quantity) {
    // Looks for a row with exactly this quantity: with rows for 1 and 5, asking for 3 gives false.
    return !getAllObjectsByClassWithWhereClause<QVItemQuantityPriceStaticObject>(
                "where item_id = " + std::to_string(itemId) + " and current_quantity = " + std::to_string(quantity))
                .empty();
}

std::optional<platform::Dictionary> QVItemQuantityPriceStaticObject::itemRequirement() const {
    return qvrow::jsonDictionary(itemRequirementJson);
}

void QVInstantSpeedupCostStaticObject::initWithDictionary(const platform::Dictionary& row) {
    QVStaticObject::initWithDictionary(row);
    goldCost = int32(row, "cost");
    // The min_cost and max_cost columns hold minutes, as lookupObjectByTime() compares them with
    // minutes; the gold price is in cost.
    minMinutes = int32(row, "min_cost");
    maxMinutes = int32(row, "max_cost");
}

platform::Dictionary QVInstantSpeedupCostStaticObject::dictionary() const {
    auto d = QVStaticObject::dictionary();
    d.set("cost", platform::Value(goldCost));
    d.set("min_cost", platform::Value(minMinutes));
    d.set("max_cost", platform::Value(maxMinutes));
    return d;
}

std::shared_ptr<QVInstantSpeedupCostStaticObject> QVInstantSpeedupCostStaticObject::lookupObjectByTime(std::int32_t minutes) {
    const std::string m = std::to_string(minutes);
    // Both bounds belong to the range: with rows 1 to 5 and 6 to 10, 5 minutes finds the first and
    // 7 the second. A time outside the ranges gives null, and on overlap the first row returned is
    // used.
    auto rows = getAllObjectsByClassWithWhereClause<QVInstantSpeedupCostStaticObject>("where min_cost <= " + m + " and max_cost >= " + m);
    return rows.empty() ? nullptr : rows.front();
}
