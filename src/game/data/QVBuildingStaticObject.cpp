/*
 * Fills building, category, rank and resource objects from table rows, then answers derived
 * questions about them: hourly output, prices, durations, stored amounts and unlock labels. The
 * objects hold ids instead of pointers to each other, so each look-up queries the static tables at
 * the moment it is called and may come back null. Costs and durations of a rank stay raw after
 * loading; the getters multiply in the local player's buffs on each call, or 1.0 when there is no
 * local player. A row therefore has to be loaded through initWithDictionary before its look-ups
 * and getters mean anything.
 */
#include "game/data/QVBuildingStaticObject.h"

#include <charconv>

#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "platform/ClassInfo.h"

// Each line pairs with the PLATFORM_CLASS line in the header and names the same base class; a new
// row class needs both.
PLATFORM_CLASS_IMPL(QVBuildingStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVBuildingTypeStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVBuildingLevelStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVResourceStaticObject, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::real;
using xkrow::text;

namespace {
// Reads the leading decimal digits, with an optional minus, and ignores whatever follows: "12abc"
// gives 12. Blanks or a plus sign in front are not skipped, so " 12" counts as a failure. Empty,
// non-numeric and overflowing text all return 0, and the ok flag is the one way to tell these from
// a real "0".
std::int32_t scanInt(const std::string& s, bool* ok = nullptr) {
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ok) *ok = ec == std::errc() && p != s.data();
    return ec == std::errc() ? v : 0;
}
}  // namespace

// --- buildings -------------------------------------------------------------------------------------

void QVBuildingStaticObject::initWithDictionary(const platform::Dictionary& row) {
    // The base loader goes first because objectID is inherited and is copied into buildingType on
    // the next line.
    XKStaticObject::initWithDictionary(row);
    buildingType = objectID;
    displayName = text(row, "name");
    baseCacheKey = text(row, "base_cache_key");
    destroyedBaseCacheKey = text(row, "destroyed_base_cache_key");
    constructionBaseCacheKey = text(row, "construction_base_cache_key");
    baseCacheKeyWithPatch = text(row, "base_cache_key_with_patch");
    destroyedBaseCacheKeyWithPatch = text(row, "destroyed_base_cache_key_with_patch");
    constructionBaseCacheKeyWithPatch = text(row, "construction_base_cache_key_with_patch");
    // Two ids are easy to confuse here: buildingType is this row's own id, while buildingCategory
    // points at a QVBuildingTypeStaticObject row.
    buildingCategory = int32(row, "building_type_id");
    unlockLevel = int32(row, "unlock_level");
    moneyCost = int32(row, "money_cost");
    goldCost = int32(row, "gold_cost");
    oilCost = int32(row, "oil_cost");
    ironCost = int32(row, "iron_cost");
    uraniumCost = int32(row, "uranium_cost");
    titaniumCost = int32(row, "titanium_cost");
    // Power is called "food" in the table columns; the rank rows below follow the same naming.
    powerCost = int32(row, "food_cost");
    maxOwnable = int32(row, "max_ownable");
    maxUpgradeLevel = int32(row, "max_upgrade_rank");
    displayOrder = int32(row, "display_order");
    isAvailable = boolean(row, "is_available");
    isInStore = boolean(row, "in_store");
    resourceTypeId = int32(row, "resource_type_id");
    longDescription = text(row, "description");
    shortDescription = text(row, "short_description");
}

// Finds the rank row whose building_id is this object's id, for example "where building_id=12 and
// upgrade_rank=3". The result is null when the table has no such rank, so callers must check it;
// if several rows match, the first one wins.
std::shared_ptr<QVBuildingLevelStaticObject> QVBuildingStaticObject::buildingLevelAtRank(std::int32_t rank) const {
    auto rows = getAllObjectsByClassWithWhereClause<QVBuildingLevelStaticObject>("where building_id=" + std::to_string(objectID) +
                                                                                 " and upgrade_rank=" + std::to_string(rank));
    return rows.empty() ? nullptr : rows.front();
}

std::shared_ptr<QVBuildingTypeStaticObject> QVBuildingStaticObject::buildingTypeStaticObject() const {
    return lookupObjectById<QVBuildingTypeStaticObject>(buildingCategory);
}

// One tab-separated line of building id, category id, resource type id and name, already ending in
// a newline.
std::string QVBuildingStaticObject::description() const {
    return "{ " + std::to_string(buildingType) + "\t" + std::to_string(buildingCategory) + "\t" + std::to_string(resourceTypeId) +
           "\t" + displayName + " }\n";
}

// Multiplies three factors: the rank's hourly rate, the patch's rate and the player's production
// multiplier. With a rank rate of 100, a patch rate of 1.5 and a multiplier of 1.25 the result is
// 187.5. A missing building, a missing rank row or a resource the building does not produce ends
// early with 0.
float QVBuildingStaticObject::getOutputRateForBuilding(const QVBuildingStaticObject* building, std::int32_t level,
                                                       std::int32_t resourceType, std::int32_t resourceLevel, bool destroyed) {
    if (!building) return 0;
    // Type 0 stands for the building's own resource, and the caller's patch level is then dropped
    // in favour of level 0. This has to come before the comparison below, which would otherwise
    // turn type 0 away for any building that produces something.
    if (resourceType == 0) {
        resourceType = building->resourceTypeId;
        resourceLevel = 0;
    }
    if (resourceType != building->resourceTypeId) return 0;
    auto levelRow = building->buildingLevelAtRank(level);
    if (!levelRow) return 0;
    auto patch = QVResourceLevelStaticObject::resourceLevelWithType(resourceType, resourceLevel);
    // Without a patch row the factor is 0, not 1, so the whole output becomes 0.
    const float patchRate = patch ? patch->outputRate : 0.0f;
    const double rate = destroyed ? levelRow->destroyedOutputRate : levelRow->outputRate;
    auto player = QVLocalPlayerFacts::local();
    // The multiplier is asked for by resource type, so it must use the type settled above and not
    // the 0 the caller may have passed.
    const float multiplier = player ? player->buffedResourceProductionMultiplierForResourceType(resourceType) : 1.0f;
    return static_cast<float>(static_cast<double>(multiplier) * (rate * static_cast<double>(patchRate)));
}

// --- categories ------------------------------------------------------------------------------------

void QVBuildingTypeStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    maxOwnableBase = int32(row, "max_ownable_base");
}

platform::Dictionary QVBuildingTypeStaticObject::dictionary() const {
    // Starts from the base class's entries and adds this class's two fields under the same keys
    // that initWithDictionary reads; keep both sides in step when adding a field.
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("max_ownable_base", platform::Value(maxOwnableBase));
    return d;
}

// Walks the map from item id to the category ids that item serves, both held as text, and collects
// a bit for each kind of item that lists this category. The result is 0 for none, 1 for absolute,
// 2 for percentage and 3 when both kinds exist.
std::int32_t QVBuildingTypeStaticObject::speedupType() const {
    std::int32_t bits = 0;
    for (const auto& [key, categories] : QVItemStaticObject::speedUpBuildingCategories()) {
        for (const auto& category : categories) {
            bool ok = false;
            const std::int32_t value = scanInt(category, &ok);
            // The ok flag matters here: unreadable text scans as 0 and would otherwise match a
            // category whose id is 0.
            if (!ok || value != objectID) continue;
            auto item = lookupObjectById<QVItemStaticObject>(scanInt(key));
            if (item && item->isPercentageSpeedup()) {
                bits |= 2;
                // Leaves just this item's category list; the outer loop goes on, so a later item
                // can still add the other bit.
                break;
            }
            if (item && item->isAbsoluteSpeedup()) {
                bits |= 1;
                break;
            }
        }
    }
    return bits;
}

// --- levels ----------------------------------------------------------------------------------------

void QVBuildingLevelStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    displayName = text(row, "name");
    // building_id links the rank to its building and is the column buildingLevelAtRank searches
    // by, together with upgrade_rank.
    buildingType = int32(row, "building_id");
    buildingCategory = int32(row, "building_type_id");
    upgradeRank = int32(row, "upgrade_rank");
    health = int32(row, "health");
    healthHourlyRegenRate = real(row, "health_hourly_regen_rate");
    maxArmies = int32(row, "max_armies");
    maxAlliedArmies = int32(row, "max_allied_armies");
    maxCommanders = int32(row, "max_commanders");
    maxDeployedArmySize = int32(row, "max_deployed_army_size");
    maxMoraleAmount = real(row, "max_morale_amount");
    // The raw figures are kept as the table gives them, and the getters apply the buffs. goldCost
    // has no raw counterpart and is read without a buff.
    rawMoneyCost = int32(row, "money_cost");
    goldCost = int32(row, "gold_cost");
    rawOilCost = int32(row, "oil_cost");
    rawIronCost = int32(row, "iron_cost");
    rawUraniumCost = int32(row, "uranium_cost");
    rawTitaniumCost = int32(row, "titanium_cost");
    rawPowerCost = int32(row, "food_cost");
    rawMoneySellCost = int32(row, "money_sell_cost");
    rawOilSellCost = int32(row, "oil_sell_cost");
    rawIronSellCost = int32(row, "iron_sell_cost");
    rawUraniumSellCost = int32(row, "uranium_sell_cost");
    rawTitaniumSellCost = int32(row, "titanium_sell_cost");
    rawPowerSellCost = int32(row, "food_sell_cost");
    ironStorageAmount = int32(row, "iron_storage_amount");
    oilStorageAmount = int32(row, "oil_storage_amount");
    titaniumStorageAmount = int32(row, "titanium_storage_amount");
    uraniumStorageAmount = int32(row, "uranium_storage_amount");
    moneyStorageAmount = int32(row, "money_storage_amount");
    powerStorageAmount = int32(row, "food_storage_amount");
    destroyedFoodStorageAmount = int32(row, "destroyed_food_storage_amount");
    destroyedIronStorageAmount = int32(row, "destroyed_iron_storage_amount");
    destroyedMoneyStorageAmount = int32(row, "destroyed_money_storage_amount");
    destroyedOilStorageAmount = int32(row, "destroyed_oil_storage_amount");
    destroyedTitaniumStorageAmount = int32(row, "destroyed_titanium_storage_amount");
    destroyedUraniumStorageAmount = int32(row, "destroyed_uranium_storage_amount");
    ironProtectedAmount = int32(row, "iron_protected_amount");
    oilProtectedAmount = int32(row, "oil_protected_amount");
    titaniumProtectedAmount = int32(row, "titanium_protected_amount");
    uraniumProtectedAmount = int32(row, "uranium_protected_amount");
    moneyProtectedAmount = int32(row, "money_protected_amount");
    powerProtectedAmount = int32(row, "food_protected_amount");
    // Unbuffed hours; the public getters of nearly the same name return them multiplied.
    hoursToRepair_ = real(row, "hours_to_repair");
    hoursToDemolish_ = real(row, "hours_to_demolish");
    hoursToUpgrade_ = real(row, "hours_to_upgrade");
    isAvailable = boolean(row, "is_available");
    outputRate = real(row, "output_rate");
    destroyedOutputRate = real(row, "destroyed_output_rate");
    defenseDamage = int32(row, "defense_damage");
    defenseTargetType = int32(row, "defense_target_type");
    battleStartDist = int32(row, "battle_start_dist");
    // Read as an integer and widened, so the double never carries a fraction from the table.
    sensorTimeRadius = static_cast<double>(int32(row, "sensor_time_radius"));
    unitSlots = int32(row, "unit_slots");
    buildingLevelDescription = text(row, "description");
}

namespace {
// Asks the player anew on each call instead of caching, so a changed buff shows at the next read
// of a price.
float costMultiplier() {
    auto player = QVLocalPlayerFacts::local();
    return player ? player->buffedBuildingCostReductionMultiplier() : 1.0f;
}
double timeMultiplier() {
    auto player = QVLocalPlayerFacts::local();
    return static_cast<double>(player ? player->buffedBuildingUpgradeTimeMultiplier() : 1.0f);
}
float buffed(std::int32_t raw) { return static_cast<float>(raw) * costMultiplier(); }
}  // namespace

float QVBuildingLevelStaticObject::ironCost() const { return buffed(rawIronCost); }
float QVBuildingLevelStaticObject::oilCost() const { return buffed(rawOilCost); }
float QVBuildingLevelStaticObject::moneyCost() const { return buffed(rawMoneyCost); }
float QVBuildingLevelStaticObject::titaniumCost() const { return buffed(rawTitaniumCost); }
float QVBuildingLevelStaticObject::uraniumCost() const { return buffed(rawUraniumCost); }
float QVBuildingLevelStaticObject::powerCost() const { return buffed(rawPowerCost); }
float QVBuildingLevelStaticObject::ironSellCost() const { return buffed(rawIronSellCost); }
float QVBuildingLevelStaticObject::oilSellCost() const { return buffed(rawOilSellCost); }
float QVBuildingLevelStaticObject::moneySellCost() const { return buffed(rawMoneySellCost); }
float QVBuildingLevelStaticObject::titaniumSellCost() const { return buffed(rawTitaniumSellCost); }
float QVBuildingLevelStaticObject::uraniumSellCost() const { return buffed(rawUraniumSellCost); }
float QVBuildingLevelStaticObject::powerSellCost() const { return buffed(rawPowerSellCost); }
// The setters replace the raw hours, so do not write a getter's result back. With a multiplier of
// 0.5, 10 raw hours read as 5, and storing that 5 would make the next read 2.5.
double QVBuildingLevelStaticObject::hoursToUpgrade() const { return hoursToUpgrade_ * timeMultiplier(); }
double QVBuildingLevelStaticObject::hoursToRepair() const { return hoursToRepair_ * timeMultiplier(); }
double QVBuildingLevelStaticObject::hoursToDemolish() const { return hoursToDemolish_ * timeMultiplier(); }

// The wire number is cast to the enum without a range check, so unknown numbers reach the default
// branch and cost 0, as do power and gold.
float QVBuildingLevelStaticObject::costForResource(std::int32_t type) const {
    switch (qvResourceTypeFromWire(type)) {
        case QVResourceType::Iron: return ironCost();
        case QVResourceType::Oil: return oilCost();
        case QVResourceType::Titanium: return titaniumCost();
        case QVResourceType::Uranium: return uraniumCost();
        case QVResourceType::Money: return moneyCost();
        default: return 0;
    }
}

// Mirrors costForResource with the sell values; a resource added to one switch normally belongs in
// the other too.
float QVBuildingLevelStaticObject::sellCostForResource(std::int32_t type) const {
    switch (qvResourceTypeFromWire(type)) {
        case QVResourceType::Iron: return ironSellCost();
        case QVResourceType::Oil: return oilSellCost();
        case QVResourceType::Titanium: return titaniumSellCost();
        case QVResourceType::Uranium: return uraniumSellCost();
        case QVResourceType::Money: return moneySellCost();
        default: return 0;
    }
}

namespace {
// Maps type numbers 1 to 6 onto slots 0 to 5, so type 4 reads slot 3, uranium. The range check
// comes before the indexing, and type 0, gold (7) and negative numbers give 0. Callers must list
// their values in wire order: iron, oil, titanium, uranium, money, power. A list that is too short
// still compiles, with zeros in the missing slots.
std::int32_t byResource(std::int32_t type, const std::int32_t (&values)[6]) { return type >= 1 && type <= 6 ? values[type - 1] : 0; }
}  // namespace

std::int32_t QVBuildingLevelStaticObject::protectedAmountForResource(std::int32_t type) const {
    return byResource(type, {ironProtectedAmount, oilProtectedAmount, titaniumProtectedAmount, uraniumProtectedAmount,
                             moneyProtectedAmount, powerProtectedAmount});
}

std::int32_t QVBuildingLevelStaticObject::storageAmountForResource(std::int32_t type) const {
    return byResource(type, {ironStorageAmount, oilStorageAmount, titaniumStorageAmount, uraniumStorageAmount, moneyStorageAmount,
                             powerStorageAmount});
}

// The value from the "food" column fills the sixth slot, which is power.
std::int32_t QVBuildingLevelStaticObject::destroyedStorageAmountForResource(std::int32_t type) const {
    return byResource(type, {destroyedIronStorageAmount, destroyedOilStorageAmount, destroyedTitaniumStorageAmount,
                             destroyedUraniumStorageAmount, destroyedMoneyStorageAmount, destroyedFoodStorageAmount});
}

std::shared_ptr<QVBuildingTypeStaticObject> QVBuildingLevelStaticObject::buildingTypeStaticObject() const {
    return lookupObjectById<QVBuildingTypeStaticObject>(buildingCategory);
}

// Returns the rows of all ranks of one building, or an empty list for an unknown id. The clause
// asks for no order, so sort by upgradeRank where the sequence matters.
std::vector<std::shared_ptr<QVBuildingLevelStaticObject>> QVBuildingLevelStaticObject::buildingLevelsForBuildingType(std::int32_t buildingId) {
    return getAllObjectsByClassWithWhereClause<QVBuildingLevelStaticObject>("where building_id=" + std::to_string(buildingId));
}

std::string QVBuildingLevelStaticObject::unitsUnlockedLabel() const {
    std::string out;
    for (const auto& unit : QVStaticObject::getAllObjectsByClassWithWhereClause<QVUnitStaticObject>(
             "where building_rank_required=" + std::to_string(upgradeRank))) {
        if (!out.empty()) out += ", ";
        out += unit->displayName;
    }
    return out;
}

// Joins the names of matching techs of type "unit" and stops at the third: two matches read "A,
// B", three read "A, B, C, ...".
std::string QVBuildingLevelStaticObject::techUnlockedLabel() const {
    std::string out;
    int taken = 0;
    for (const auto& tech : getAllObjectsByClassWithWhereClause<QVTechStaticObject>("where min_building_level=" +
                                                                                    std::to_string(upgradeRank))) {
        // Other tech types are passed over before the count, so they neither use up one of the
        // three places nor add a separator.
        if (tech->type != "unit") continue;
        if (taken > 0) out += ", ";
        out += tech->displayName;
        if (++taken == 3) {
            out += ", ...";
            break;
        }
    }
    return out;
}

// --- resource types --------------------------------------------------------------------------------

void QVResourceStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    displayName = text(row, "display_name");
    baseCacheKey = text(row, "base_cache_key");
    isAvailable = boolean(row, "is_available");
}

// Finds the patch row by this resource's id and the patch level; null when the table has no such
// level.
std::shared_ptr<QVResourceLevelStaticObject> QVResourceStaticObject::resourceLevelAtPatchLevel(std::int32_t level) const {
    auto rows = getAllObjectsByClassWithWhereClause<QVResourceLevelStaticObject>("where resource_type_id=" + std::to_string(objectID) +
                                                                                 " and level=" + std::to_string(level));
    return rows.empty() ? nullptr : rows.front();
}
