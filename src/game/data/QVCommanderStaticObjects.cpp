/*
 * Turns rows of the commander and commander gear tables into typed objects and computes a
 * commander's traits and stats from them. A row enters through initWithDictionary, which lets the
 * base class read its part first; related rows are fetched on demand by where clause or id and are
 * not kept in the object. Starting from a tier row, traits come from the traits row of the same
 * commander, while damage, health and leadership share one formula. That formula also reads the
 * current QVSharedGameProperties and, in the shorter overloads, the local player's gear, so a
 * result can change while the row stays the same.
 */
#include "game/data/QVCommanderStaticObjects.h"

#include <cmath>
#include <cstdio>

#include "game/data/QVLocalPlayerFacts.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/KeyedArchive.h"

// The trait derives straight from platform::Object because it is computed from a traits row and
// has no table row of its own; the other classes here are XKStaticObject rows.
PLATFORM_CLASS_IMPL(QVCommanderTrait, platform::Object)
PLATFORM_CLASS_IMPL(QVCommanderStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderLevelStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderTierStatStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderTraitsStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderWithStatsStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderGearStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderGearLevelStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVCommanderGearRankStaticObject, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::text;

using qvrow::firstRow;

namespace {
// Writes a number into a where clause. Digits and a minus sign need no quoting, which is why the
// lookups below can simply concatenate.
std::string num(std::int32_t v) { return std::to_string(v); }
// Narrows an archived integer to 32 bits through the same saturating helper the stats use. The
// trip through double loses nothing for values in the 32-bit range.
std::int32_t archivedInt(const platform::KeyedUnarchiver& coder, const char* key) {
    return qvrow::saturatedInt(static_cast<double>(coder.decodeInt(key)));
}
}  // namespace

// --- traits ----------------------------------------------------------------------------------------

std::shared_ptr<QVCommanderTrait> QVCommanderTrait::initWithCommanderId(std::int32_t commanderId, std::int32_t bonusPoints,
                                                                        std::int32_t maxBonusPoints, std::string name,
                                                                        std::string boostType, std::int32_t unitTypeId,
                                                                        std::int32_t startingPercentBoost, std::int32_t increment,
                                                                        std::int32_t finalPercentBoost, bool isAvailable) {
    auto t = std::make_shared<QVCommanderTrait>();
    t->commanderId = commanderId;
    t->bonusPoints = bonusPoints;
    t->maxBonusPoints = maxBonusPoints;
    t->name = std::move(name);
    t->boostType = std::move(boostType);
    t->unitTypeId = unitTypeId;
    t->startingPercentBoost = startingPercentBoost;
    t->increment = increment;
    t->finalPercentBoost = finalPercentBoost;
    t->isAvailable = isAvailable;
    // Reads t->boostType because the parameter has already been moved from. Boost type "attack"
    // with unit type 3 gives "attack3", with no separator.
    t->key = t->boostType + std::to_string(unitTypeId);
    // Both derived values are computed from the fields assigned above, so these calls have to stay
    // after them. They are a snapshot: changing bonusPoints later does not refresh them, but
    // either method can be called with another count.
    t->percentBoost = t->percentBoostForBonusPoints(bonusPoints);
    t->descriptionString = t->descriptionForBonusPoints(bonusPoints);
    return t;
}

// Counts the whole steps reached and adds one percent for each. With maxBonusPoints 100, increment
// 4 and a start of 5, a step is 100 / 5 = 20 points: 50 points give floor(2.5) = 2, so 7 percent.
// At 100 points five steps count, and a finalPercentBoost of 10 brings the total to 5 + 5 + 10 =
// 20.
float QVCommanderTrait::percentBoostForBonusPoints(std::int32_t bp) const {
    // The sum is widened to 64 bits because adding 1 to the largest 32-bit increment would
    // overflow. An increment of -1 makes the divisor zero, and the resulting infinity or NaN is
    // rejected by the check below.
    const float step = static_cast<float>(maxBonusPoints) / static_cast<float>(static_cast<std::int64_t>(increment) + 1);
    double percent = startingPercentBoost;
    // A step of zero or less (or none at all) would divide by zero or count backwards.
    if (step > 0.0f && std::isfinite(step)) percent += std::floor(static_cast<float>(bp) / step);
    // Tested apart from the step, so the final percent is also added when no step was usable, for
    // example with maxBonusPoints 0 and 0 points. Points beyond the cap still count further steps
    // above.
    if (bp >= maxBonusPoints) percent += finalPercentBoost;
    return static_cast<float>(percent);
}

// Formats the percent once and copies the name character by character, so a name with several "$"
// shows the same number in each place. A name of "Attack +$%" at 7 percent becomes "Attack +7%";
// the percent sign has to be part of the name. The format drops no fraction, since the percent is
// a sum of whole numbers.
std::string QVCommanderTrait::descriptionForBonusPoints(std::int32_t bp) const {
    char written[64];
    std::snprintf(written, sizeof written, "%.0f", static_cast<double>(percentBoostForBonusPoints(bp)));
    std::string out;
    for (char c : name) {
        if (c == '$') out += written;
        else out += c;
    }
    return out;
}

// --- commander types and levels ----------------------------------------------------------------------

void QVCommanderStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    unlockLevel = boolean(row, "unlock_level");
    baseCacheKey = text(row, "base_cache_key");
}

platform::Dictionary QVCommanderStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("unlock_level", platform::Value(unlockLevel));
    d.set("base_cache_key", platform::Value(baseCacheKey));
    return d;
}

// The key strings here must match those in initWithCoder, and the base class part is written and
// read first on both sides.
void QVCommanderStaticObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    XKStaticObject::encodeWithCoder(coder);
    coder.encodeBool("is_available", isAvailable);
    coder.encodeBool("unlock_level", unlockLevel);
    coder.encodeObject("base_cache_key", platform::Value(baseCacheKey));
}

void QVCommanderStaticObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    XKStaticObject::initWithCoder(coder);
    isAvailable = coder.decodeBool("is_available");
    unlockLevel = coder.decodeBool("unlock_level");
    // A value that is not a string leaves the key empty instead of failing the whole decode.
    baseCacheKey = coder.decodeObject("base_cache_key").as<std::string>().value_or("");
}

// The clause uses nothing from this object, so any commander row gives the same answer for a
// level.
std::shared_ptr<QVCommanderLevelStaticObject> QVCommanderStaticObject::commanderLevelAtRank(std::int32_t level) const {
    return firstRow<QVCommanderLevelStaticObject>("where level=" + num(level));
}

void QVCommanderLevelStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    expIncrement = int32(row, "exp_increment");
    expTotal = int32(row, "exp_total");
    level = int32(row, "level");
}

platform::Dictionary QVCommanderLevelStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("exp_increment", platform::Value(expIncrement));
    d.set("exp_total", platform::Value(expTotal));
    d.set("level", platform::Value(level));
    return d;
}

// --- tier stats ------------------------------------------------------------------------------------

namespace {
// The nine integer columns of a tier row, in reading order.
struct TierColumn {
    const char* column;
    std::int32_t QVCommanderTierStatStaticObject::*field;
};
// The strings serve as row column, dictionary key and archive key at once, so renaming one also
// changes which values an existing archive can supply. Note that commander_id is held in
// commanderType.
constexpr TierColumn kTierColumns[] = {
    {"base_damage", &QVCommanderTierStatStaticObject::baseDamage},
    {"base_health", &QVCommanderTierStatStaticObject::baseHealth},
    {"base_leadership", &QVCommanderTierStatStaticObject::baseLeadership},
    {"commander_id", &QVCommanderTierStatStaticObject::commanderType},
    {"max_energy", &QVCommanderTierStatStaticObject::maxEnergy},
    {"max_level", &QVCommanderTierStatStaticObject::maxLevel},
    {"tier", &QVCommanderTierStatStaticObject::tier},
    {"min_possible_max_bonus_points", &QVCommanderTierStatStaticObject::minPossibleMaxBonusPoints},
    {"max_possible_max_bonus_points", &QVCommanderTierStatStaticObject::maxPossibleMaxBonusPoints},
};
}  // namespace

void QVCommanderTierStatStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    // The member access binds tighter than the pointer-to-member operator, so this reads as
    // this->*(c.field) and assigns the member the entry points to.
    for (const auto& c : kTierColumns) this->*c.field = int32(row, c.column);
}

platform::Dictionary QVCommanderTierStatStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    for (const auto& c : kTierColumns) d.set(c.column, platform::Value(this->*c.field));
    return d;
}

void QVCommanderTierStatStaticObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    XKStaticObject::encodeWithCoder(coder);
    coder.encodeBool("is_available", isAvailable);
    for (const auto& c : kTierColumns) coder.encodeInt(c.column, this->*c.field);
}

void QVCommanderTierStatStaticObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    XKStaticObject::initWithCoder(coder);
    isAvailable = coder.decodeBool("is_available");
    // Uses the same keys as encodeWithCoder, with archivedInt bringing each value back into the
    // 32-bit range of its field.
    for (const auto& c : kTierColumns) this->*c.field = archivedInt(coder, c.column);
}

// A tier row is identified by commander and tier together: type 3 at tier 2 asks for "where
// commander_id = 3 and tier = 2". If several rows match, the first one is used.
std::shared_ptr<QVCommanderTierStatStaticObject> QVCommanderTierStatStaticObject::lookupObjectByCommanderType(std::int32_t commanderType,
                                                                                                              std::int32_t tier) {
    return firstRow<QVCommanderTierStatStaticObject>("where commander_id = " + num(commanderType) + " and tier = " + num(tier));
}

std::shared_ptr<QVCommanderStaticObject> QVCommanderTierStatStaticObject::commanderStaticObject() const {
    return lookupObjectById<QVCommanderStaticObject>(commanderType);
}

// Traits depend on the commander type and not on the tier, so all tiers of one commander share a
// traits row. No value means that row is missing; an empty list means it exists but none of its
// slots has a name.
std::optional<std::vector<std::shared_ptr<QVCommanderTrait>>> QVCommanderTierStatStaticObject::traitsForBonusPoints(std::int32_t bonusPoints) const {
    auto traits = QVCommanderTraitsStaticObject::lookupObjectByCommanderId(commanderType);
    if (!traits) return std::nullopt;
    return traits->getTraitsWithBonusPoints(bonusPoints);
}

namespace {
// Sums one kind of boost over the local player's gear; the member function pointer picks which
// kind, so the three public multipliers share this loop. Boosts of 30 and 20 with a divisor of 100
// give 1 + 50 / 100 = 1.5. Without a local player the sum stays 0 and the result is 1, and null
// entries in the gear list are skipped.
float gearMultiplier(std::int32_t (QVCommanderGearBoosts::*boost)() const) {
    float sum = 0;
    if (auto player = QVLocalPlayerFacts::local())
        for (const auto& gear : player->commandersGears())
            if (gear) sum += static_cast<float>(((*gear).*boost)());
    // Without boosts the multiplier is 1 even when the divisor was never sent (0 / 0).
    if (sum == 0) return 1.0f;
    return 1.0f + sum / QVSharedGameProperties::current()->commanderGearDivisor;
}

// Shared formula of the three stats. Take base 10, 60 bonus points and a points divisor of 10: x =
// 10 + 6 = 16. With exponent 1.5 and divisor 32, power is 64 and s = 16 + 2 + 1 = 19. At level 5
// with gear 1.5, v = 95 * 1.5 = 142.5, which rounds up to 143. The exponent and divisors come from
// the caller because they differ by stat; the points divisor is common and read here.
std::int32_t stat(std::int32_t base, std::int32_t bonusPoints, std::int32_t level, float gear, float exponent, float divisor,
                  float secondDivisor = 1.0f) {
    const auto p = QVSharedGameProperties::current();
    const float x = static_cast<float>(base) + static_cast<float>(bonusPoints) / p->commanderBonusPointsDivisor;
    const float power = std::pow(x, exponent);
    const float s = x + power / divisor + 1.0f;
    // Because the result is rounded up, a tiny excess over a whole number adds a full point.
    // Reordering this product or moving it to double can therefore shift a stat by one. Level is a
    // plain factor, so with finite inputs level 0 gives 0.
    const float v = (static_cast<float>(level) * s) * gear / secondDivisor;
    return qvrow::saturatedInt(std::ceil(v));
}
}  // namespace

float QVCommanderTierStatStaticObject::gearDamageMultiplier() const { return gearMultiplier(&QVCommanderGearBoosts::damageBoost); }
float QVCommanderTierStatStaticObject::gearHealthMultiplier() const { return gearMultiplier(&QVCommanderGearBoosts::healthBoost); }
float QVCommanderTierStatStaticObject::gearLeadershipMultiplier() const {
    return gearMultiplier(&QVCommanderGearBoosts::leadershipBoost);
}

// Takes the gear multiplier as given, so passing 1.0f yields the stat without gear. The overload
// without that argument works it out from the local player.
std::int32_t QVCommanderTierStatStaticObject::damageForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gear) const {
    const auto p = QVSharedGameProperties::current();
    return stat(baseDamage, bonusPoints, level, gear, p->commanderDamageExponent, p->commanderDamageDivisor);
}

std::int32_t QVCommanderTierStatStaticObject::healthForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gear) const {
    const auto p = QVSharedGameProperties::current();
    return stat(baseHealth, bonusPoints, level, gear, p->commanderHealthExponent, p->commanderHealthDivisor);
}

// Leadership alone passes a second divisor, applied to the whole product before rounding up. If
// the product were 142.5 and that divisor 10, the result would be 15; the other stats leave it at
// 1.
std::int32_t QVCommanderTierStatStaticObject::leadershipForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gear) const {
    const auto p = QVSharedGameProperties::current();
    return stat(baseLeadership, bonusPoints, level, gear, p->commanderLeadershipExponent, p->commanderLeadershipDivisor,
                p->commanderLeadershipSecondDivisor);
}

// This and the next two overloads sum the player's gear again on each call. When computing many
// values in a row, fetch the multiplier once and use the longer overload.
std::int32_t QVCommanderTierStatStaticObject::damageForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const {
    return damageForBonusPoints(bonusPoints, level, gearDamageMultiplier());
}
std::int32_t QVCommanderTierStatStaticObject::healthForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const {
    return healthForBonusPoints(bonusPoints, level, gearHealthMultiplier());
}
std::int32_t QVCommanderTierStatStaticObject::leadershipForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const {
    return leadershipForBonusPoints(bonusPoints, level, gearLeadershipMultiplier());
}

// --- traits rows and ready-made commanders --------------------------------------------------------------

void QVCommanderTraitsStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    commanderId = int32(row, "commander_id");
    maxBonusPoints = int32(row, "max_bonus_points");
    isAvailable = boolean(row, "is_available");
    // The row spreads three traits over numbered columns with equal endings. The array lets one
    // loop fill them, and its order has to follow the column numbers.
    Slot* slots[] = {&trait1, &trait2, &trait3};
    for (int i = 0; i < 3; ++i) {
        // Columns count from 1 while the array counts from 0: i = 1 gives the prefix "trait2_" and
        // so columns such as "trait2_unit_type_id".
        const std::string prefix = "trait" + std::to_string(i + 1) + "_";
        Slot& s = *slots[i];
        s.name = text(row, prefix + "name");
        s.boostType = text(row, prefix + "boost_type");
        s.unitTypeId = int32(row, prefix + "unit_type_id");
        s.startingPercentBoost = int32(row, prefix + "starting_percent_boost");
        s.increment = int32(row, prefix + "increment");
        s.finalPercentBoost = int32(row, prefix + "final_percent_boost");
    }
}

std::shared_ptr<QVCommanderTraitsStaticObject> QVCommanderTraitsStaticObject::lookupObjectByCommanderId(std::int32_t commanderId) {
    return firstRow<QVCommanderTraitsStaticObject>("where commander_id = " + num(commanderId));
}

// Builds fresh trait objects on each call. The commander id, point cap and availability belong to
// the row and are the same for its traits; the remaining values come from the slot.
std::vector<std::shared_ptr<QVCommanderTrait>> QVCommanderTraitsStaticObject::getTraitsWithBonusPoints(std::int32_t bonusPoints) const {
    std::vector<std::shared_ptr<QVCommanderTrait>> out;
    for (const Slot* s : {&trait1, &trait2, &trait3}) {
        // An unnamed slot counts as unused and leaves no gap in the list. With only trait1 and
        // trait3 named, out[1] holds trait3, so an index is not a slot number.
        if (s->name.empty()) continue;
        out.push_back(QVCommanderTrait::initWithCommanderId(commanderId, bonusPoints, maxBonusPoints, s->name, s->boostType,
                                                            s->unitTypeId, s->startingPercentBoost, s->increment,
                                                            s->finalPercentBoost, isAvailable));
    }
    return out;
}

void QVCommanderWithStatsStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    bonusPointsMax = int32(row, "bonus_points_max");
    bonusPointsMin = int32(row, "bonus_points_min");
    commanderType = int32(row, "commander_id");
    level = int32(row, "level");
    tier = int32(row, "tier");
}

platform::Dictionary QVCommanderWithStatsStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("bonus_points_max", platform::Value(bonusPointsMax));
    d.set("bonus_points_min", platform::Value(bonusPointsMin));
    d.set("commander_id", platform::Value(commanderType));
    d.set("level", platform::Value(level));
    d.set("tier", platform::Value(tier));
    return d;
}

// The tier row is found by commander type and tier only. The level and the bonus point range of
// this row are not applied to it, so a caller passes them to the stat methods.
std::shared_ptr<QVCommanderTierStatStaticObject> QVCommanderWithStatsStaticObject::commanderTierStatStaticObject() const {
    return QVCommanderTierStatStaticObject::lookupObjectByCommanderType(commanderType, tier);
}

std::shared_ptr<QVCommanderStaticObject> QVCommanderWithStatsStaticObject::commanderStaticObject() const {
    return lookupObjectById<QVCommanderStaticObject>(commanderType);
}

// --- gear ------------------------------------------------------------------------------------------

void QVCommanderGearStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    baseCacheKey = text(row, "base_cache_key");
    // Runs after the base class so that a name in the row replaces whatever the base set; without
    // one, the base's value stays.
    if (auto n = qvrow::optionalText(row, "name")) setName(*n);
}

// Level rows refer to their gear by objectID, so this object must have been loaded before the
// lookup can match.
std::shared_ptr<QVCommanderGearLevelStaticObject> QVCommanderGearStaticObject::commanderGearLevelWithLevel(std::int32_t level) const {
    return firstRow<QVCommanderGearLevelStaticObject>("where commander_gear_id=" + num(objectID) + " and level=" + num(level));
}

std::shared_ptr<QVCommanderGearRankStaticObject> QVCommanderGearStaticObject::commanderGearRankWithRank(std::int32_t rank) const {
    return firstRow<QVCommanderGearRankStaticObject>("where commander_gear_id=" + num(objectID) + " and rank=" + num(rank));
}

// Tries the gear's own picture first and the placeholder second. A file that is found but cannot
// be loaded also moves on to the next name, so a broken picture ends in the placeholder too.
platform::Image QVCommanderGearStaticObject::image() const {
    const auto& bundle = platform::Bundle::main();
    for (const std::string& name : {baseCacheKey, std::string("questionMarkGrey")}) {
        // An empty base_cache_key names no resource, so it goes directly to the placeholder.
        if (name.empty()) continue;
        if (auto path = bundle.pathForResource(name, "png"))
            if (auto picture = platform::Image::load(*path)) return *picture;
    }
    return platform::Image();
}

void QVCommanderGearLevelStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    commanderGearId = int32(row, "commander_gear_id");
    level = int32(row, "level");
    moneyCost = int32(row, "money_cost");
    damageBoost = int32(row, "damage_boost");
    healthBoost = int32(row, "health_boost");
    leadershipBoost = int32(row, "leadership_boost");
    itemReqJson = text(row, "item_req_json");
    isAvailable = boolean(row, "is_available");
}

platform::Dictionary QVCommanderGearLevelStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("commander_gear_id", platform::Value(commanderGearId));
    d.set("level", platform::Value(level));
    d.set("money_cost", platform::Value(moneyCost));
    d.set("damage_boost", platform::Value(damageBoost));
    d.set("health_boost", platform::Value(healthBoost));
    d.set("leadership_boost", platform::Value(leadershipBoost));
    d.set("item_req_json", platform::Value(itemReqJson));
    d.set("is_available", platform::Value(isAvailable));
    return d;
}

namespace {
// Supplies the gear's name for the two description() texts. It looks the gear up on each call, and
// an id without a row still yields readable text.
std::string gearName(std::int32_t gearId) {
    auto gear = XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(gearId);
    return gear ? gear->name : "(null)";
}
}  // namespace

std::string QVCommanderGearLevelStaticObject::description() const { return "Gear: " + gearName(commanderGearId) + "\nlevel: " + num(level); }

std::shared_ptr<QVCommanderGearStaticObject> QVCommanderGearLevelStaticObject::commanderGear() const {
    return lookupObjectById<QVCommanderGearStaticObject>(commanderGearId);
}

// Parses the stored text on every call, so keep the result when reading several items. The raw
// text stays in itemReqJson, which is what dictionary() writes back.
std::optional<platform::Dictionary> QVCommanderGearLevelStaticObject::items() const { return qvrow::jsonDictionary(itemReqJson); }

namespace {
struct RankColumn {
    const char* column;
    std::int32_t QVCommanderGearRankStaticObject::*field;
};
// One list drives both loading and dictionary(), as with the tier columns, so an integer column
// added here is covered in both directions. The flag is_available is again handled separately.
constexpr RankColumn kRankColumns[] = {
    {"commander_gear_id", &QVCommanderGearRankStaticObject::commanderGearId},
    {"rank", &QVCommanderGearRankStaticObject::rank},
    {"money_cost", &QVCommanderGearRankStaticObject::moneyCost},
    {"damage_boost", &QVCommanderGearRankStaticObject::damageBoost},
    {"health_boost", &QVCommanderGearRankStaticObject::healthBoost},
    {"leadership_boost", &QVCommanderGearRankStaticObject::leadershipBoost},
    {"item_id", &QVCommanderGearRankStaticObject::itemId},
    {"min_success_chance", &QVCommanderGearRankStaticObject::minSuccessChance},
    {"max_success_chance", &QVCommanderGearRankStaticObject::maxSuccessChance},
    {"min_experiment_items", &QVCommanderGearRankStaticObject::minExperimentItems},
    {"max_experiment_items", &QVCommanderGearRankStaticObject::maxExperimentItems},
    {"experiment_item_id", &QVCommanderGearRankStaticObject::experimentItemId},
    {"num_ranks_lost", &QVCommanderGearRankStaticObject::numRanksLost},
};
}  // namespace

void QVCommanderGearRankStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    for (const auto& c : kRankColumns) this->*c.field = int32(row, c.column);
    isAvailable = boolean(row, "is_available");
}

platform::Dictionary QVCommanderGearRankStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    for (const auto& c : kRankColumns) d.set(c.column, platform::Value(this->*c.field));
    d.set("is_available", platform::Value(isAvailable));
    return d;
}

std::string QVCommanderGearRankStaticObject::description() const { return "Gear: " + gearName(commanderGearId) + "\nrank: " + num(rank); }

std::shared_ptr<QVCommanderGearStaticObject> QVCommanderGearRankStaticObject::commanderGear() const {
    return lookupObjectById<QVCommanderGearStaticObject>(commanderGearId);
}
