/*
 * Fills unit and unit type objects from their table rows and computes the unit values that a row
 * cannot hold, because they depend on the local player's buffs or on the server's shared
 * properties. initWithDictionary stores the raw numbers once; the cost, power and speed getters
 * scale those raw numbers anew on each call, so a changed buff or ratio shows up without reading
 * the row again. The static lookups ask the stored unit rows and keep no result between calls.
 */
#include "game/data/QVUnitStaticObject.h"

#include <cstdio>
#include <set>

#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVUnitStaticObject, QVStaticObject)
PLATFORM_CLASS_IMPL(QVUnitTypeStaticObject, XKStaticObject)

using qvrow::int32;
using qvrow::real32;
using xkrow::boolean;
using xkrow::text;

// The base class reads its columns first, then each column is copied to its field. Several fields
// do not share their column's name, so a renamed column has to be traced through the strings here,
// not through the member names.
void QVUnitStaticObject::initWithDictionary(const platform::Dictionary& row) {
    QVStaticObject::initWithDictionary(row);
    inStore = boolean(row, "in_store");
    isAvailable = boolean(row, "is_available");
    isScout = boolean(row, "is_scout");
    animRate = real32(row, "anim_rate");
    maxRangeDamageScale = real32(row, "max_range_damage_scale");
    maxRangeThresholdPercent = real32(row, "max_range_threshold_percent");
    moveSpeed = real32(row, "move_speed");
    attackDamage = int32(row, "attack_damage");
    attackRange = int32(row, "attack_range");
    battleMoveSpeed = int32(row, "battle_move_speed");
    buildingAttackDamage = int32(row, "building_attack_damage");
    buildingRankRequired = int32(row, "building_rank_required");
    capacity = int32(row, "capacity");
    damageAssigningPriority = int32(row, "damage_assigning_priority");
    damageDealingPriority = int32(row, "damage_dealing_priority");
    displayOrder = int32(row, "display_order");
    // The power fields come from the food columns: "food_consumed", "food_cost" and
    // "food_sell_cost". Code that needs what the player really pays or burns goes through
    // powerCost() and powerConsumed(), which apply the buffs to these raw values.
    rawPowerConsumed = real32(row, "food_consumed");
    rawPowerCost = int32(row, "food_cost");
    powerSellCost = int32(row, "food_sell_cost");
    goldCost = int32(row, "gold_cost");
    health = int32(row, "health");
    rawIronCost = int32(row, "iron_cost");
    ironSellCost = int32(row, "iron_sell_cost");
    minClanSize = int32(row, "min_clan_size");
    rawMoneyCost = int32(row, "money_cost");
    movementPriority = int32(row, "movement_priority");
    numAttackFrames = int32(row, "num_attack_frames");
    numWalkFrames = int32(row, "num_walk_frames");
    numAttackwalkFrames = int32(row, "num_attackwalk_frames");
    numIdleFrames = int32(row, "num_idle_frames");
    rawOilCost = int32(row, "oil_cost");
    oilSellCost = int32(row, "oil_sell_cost");
    pvpPayoutQuantity = int32(row, "pvp_payout_quantity");
    rangeIncreasedAmount = int32(row, "range_increase");
    requiredTechId = int32(row, "required_tech_id");
    secondsToTrain = int32(row, "seconds_to_train");
    rawTitaniumCost = int32(row, "titanium_cost");
    unitTypeId = int32(row, "unit_type_id");
    unlockLevel = int32(row, "unlock_level");
    rawUraniumCost = int32(row, "uranium_cost");
    animationType = text(row, "animation_type");
    article = text(row, "article");
    baseCacheKey = text(row, "base_cache_key");
    descriptionString = text(row, "description");
    shortDescription = text(row, "short_description");
    plural = text(row, "plural");
    shortPlural = text(row, "short_plural");
    displayName = text(row, "name");
    pvpPayoutType = text(row, "pvp_payout_type");
    rangeType = text(row, "range_type");
    // rangeType is a plain string and cannot tell a missing range type from an empty one, so the
    // presence of the cell is kept in its own flag.
    hasRangeType = qvrow::optionalText(row, "range_type").has_value();
    launchFrames = text(row, "launch_frames");
    launchOffsets = text(row, "launch_offsets");
    attackwalkLaunchFrames = text(row, "attackwalk_launch_frames");
    attackwalkLaunchOffsets = text(row, "attackwalk_launch_offsets");
    isLaunchAnimLooping = boolean(row, "is_launch_anim_looping");
    animHeight = real32(row, "anim_height");
    animDrawHeight = real32(row, "anim_draw_height");
    projectileBaseCacheKey = text(row, "projectile_base_cache_key");
    launchSoundBaseCacheKey = text(row, "launch_sound_base_cache_key");
    isLaunchSoundLooping = boolean(row, "is_launch_sound_looping");
    attackerOffsetPixels = real32(row, "attacker_offset_pixels");
    defenderOffsetPixels = real32(row, "defender_offset_pixels");
    projectile = text(row, "projectile");
    // The optional is kept in a local because it is needed twice: here for the text, which falls
    // back to "[]", and below to decide whether there is anything to parse.
    auto explosion = qvrow::optionalText(row, "explosion_offset");
    explosionOffset = explosion ? *explosion : "[]";
    auto load = qvrow::optionalText(row, "payload");
    payload = load ? *load : "{}";
    damageSoakingScalar = xkrow::real(row, "damage_soaking_scalar");
    damageSoakingExponent = xkrow::real(row, "damage_soaking_exponent");

    // These parse the text members, so they have to come after the assignments above. The targets
    // are optionals, and readers must check that they hold a value.
    launchFramesAsArray = qvrow::jsonArray(launchFrames);
    launchOffsetsAsArray = qvrow::jsonArray(launchOffsets);
    attackwalkLaunchFramesAsArray = qvrow::jsonArray(attackwalkLaunchFrames);
    attackwalkLaunchOffsetsAsArray = qvrow::jsonArray(attackwalkLaunchOffsets);
    // A row without an offset gets an empty array, not an empty optional, which matches the "[]"
    // stored as its text. The payload follows the same rule with "{}" and an empty dictionary.
    explosionOffsetAsArray = explosion ? qvrow::jsonArray(*explosion) : platform::Array{};
    payloadAsDictionary = load ? qvrow::jsonDictionary(*load) : platform::Dictionary{};
    // Called last, so that an override sees every field of this class filled, the parsed arrays
    // included.
    validate();
}

namespace {
// Without a local player the multiplier is 1 and the costs read as the raw ones.
float trainingMultiplier() {
    auto player = QVLocalPlayerFacts::local();
    return player ? player->buffedTrainingCostReductionMultiplier() : 1.0f;
}
// travelMoveSpeed() and unitValue() dereference this result at once, so they need a current set of
// properties.
std::shared_ptr<const QVSharedGameProperties> properties() { return QVSharedGameProperties::current(); }
}  // namespace

// The six cost getters return fractions. With a raw cost of 15 and a multiplier of 0.9 one unit
// costs 13.5; rounding that to 14 before multiplying by ten units gives 140 instead of 135, so
// multiply first and round the total.
float QVUnitStaticObject::oilCost() const { return static_cast<float>(rawOilCost) * trainingMultiplier(); }
float QVUnitStaticObject::ironCost() const { return static_cast<float>(rawIronCost) * trainingMultiplier(); }
float QVUnitStaticObject::moneyCost() const { return static_cast<float>(rawMoneyCost) * trainingMultiplier(); }
float QVUnitStaticObject::titaniumCost() const { return static_cast<float>(rawTitaniumCost) * trainingMultiplier(); }
float QVUnitStaticObject::uraniumCost() const { return static_cast<float>(rawUraniumCost) * trainingMultiplier(); }
float QVUnitStaticObject::powerCost() const { return static_cast<float>(rawPowerCost) * trainingMultiplier(); }

// Uses the fuel multiplier, not the training one, so the two kinds of buff change separate values.
float QVUnitStaticObject::powerConsumed() const {
    auto player = QVLocalPlayerFacts::local();
    return rawPowerConsumed * (player ? player->buffedFuelConsumptionReductionMultiplier() : 1.0f);
}

float QVUnitStaticObject::travelMoveSpeed() const { return moveSpeed * properties()->unitTravelSpeedScalar; }

// Sums each raw cost times its ratio, gold included. With 100 iron at a ratio of 0.5 and 20 gold
// at 2 the value is 50 + 40 = 90. Training buffs stay out of it, so a cheaper unit is not worth
// less.
float QVUnitStaticObject::unitValue() const {
    const auto p = properties();
    float sum = static_cast<float>(rawPowerCost) * p->powerToValueRatio;
    sum += static_cast<float>(goldCost) * p->goldToValueRatio;
    sum += static_cast<float>(rawIronCost) * p->ironToValueRatio;
    sum += static_cast<float>(rawMoneyCost) * p->moneyToValueRatio;
    sum += static_cast<float>(rawOilCost) * p->oilToValueRatio;
    sum += static_cast<float>(rawTitaniumCost) * p->titaniumToValueRatio;
    sum += static_cast<float>(rawUraniumCost) * p->uraniumToValueRatio;
    return sum;
}

// Builds the sprite frame's name from the cache key, one of four states and a frame number times
// ten, padded to four digits: walking without attacking at frame 3 gives the key followed by
// "_E_Walk_0030".
std::string QVUnitStaticObject::textureNameForAttack(bool attack, bool walk, std::int32_t frame) const {
    const char* state = walk ? (attack ? "AttackWalk" : "Walk") : (attack ? "Attack" : "Idle");
    char digits[16];
    // The frame is widened to 64 bits before the multiplication, so no 32-bit frame number can
    // overflow, and the longest result still fits the 16-byte buffer.
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frame) * 10);
    return baseCacheKey + "_E_" + state + "_" + digits;
}

// The database sorts and hands back one row. The clause has no condition on store or availability
// flags, and units of equal speed have no defined order. The result is null when there are no
// units.
std::shared_ptr<QVUnitStaticObject> QVUnitStaticObject::slowestUnit() {
    auto rows = getAllObjectsByClassWithWhereClause<QVUnitStaticObject>("ORDER BY move_speed ASC LIMIT 1");
    return rows.empty() ? nullptr : rows.front();
}

std::shared_ptr<QVUnitStaticObject> QVUnitStaticObject::fastestUnit() {
    auto rows = getAllObjectsByClassWithWhereClause<QVUnitStaticObject>("ORDER BY move_speed DESC LIMIT 1");
    return rows.empty() ? nullptr : rows.front();
}

// Counts through a set, so units sharing a type count once and type 0 is skipped: types 1, 1, 2
// and 0 give 2.
std::int32_t QVUnitStaticObject::unitTypesAmount() {
    std::set<std::int32_t> types;
    for (const auto& unit : getAllObjectsByClass<QVUnitStaticObject>())
        if (unit->unitTypeId != 0) types.insert(unit->unitTypeId);
    return static_cast<std::int32_t>(types.size());
}

void QVUnitTypeStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    plural = text(row, "plural");
    // The name is replaced when the row has one; otherwise the name left by the base class stays.
    if (auto n = qvrow::optionalText(row, "name")) setName(*n);
}
