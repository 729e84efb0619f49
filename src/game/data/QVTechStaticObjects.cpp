/*
 * Fills the rows for techs, tech dependencies, buffs, buff requirements and player levels from
 * database columns, turning some type texts into small numeric codes. A buff does not hold its
 * requirements: when asked whether it applies to a unit or a resource, it queries the requirement
 * rows by its own id and puts the question to them. Requirements of a kind that has nothing to do
 * with the question answer yes, so they don't restrict it.
 */
#include "game/data/QVTechStaticObjects.h"

#include <algorithm>

#include "game/data/QVRowSupport.h"
#include "game/data/QVUnitStaticObject.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVTechStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVTechTreeStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVBuffStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVBuffReqStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVPlayerLevelStaticObject, XKStaticObject)

using qvrow::int32;
using qvrow::real32;
using xkrow::boolean;
using xkrow::text;

void QVTechStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    techCategory = int32(row, "tech_category");
    moneyCost = int32(row, "money_cost");
    buffPercent = real32(row, "buff_percent");
    type = text(row, "type");
    hoursToResearch = real32(row, "hours_to_research");
    minBuildingLevel = int32(row, "min_building_level");
    completionText = text(row, "completion_text");
    displayName = text(row, "display_name");
    descriptionText = text(row, "description_text");
    displayOrder = int32(row, "display_order");
    baseCacheKey = text(row, "base_cache_key");
    typeId = int32(row, "type_id");
    unlockText = text(row, "unlock_text");
}

void QVTechTreeStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    techId = int32(row, "tech_id");
    dependentTechId = int32(row, "dependent_tech_id");
}

// Writes the two columns under the names that initWithDictionary reads, so a renamed column has to
// change in both places.
platform::Dictionary QVTechTreeStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("tech_id", platform::Value(techId));
    d.set("dependent_tech_id", platform::Value(dependentTechId));
    return d;
}

// The code is the position in the list plus one, so "building_cost_reduction" at index 6 gives 7,
// and 0 is left for unknown text. Adding a name anywhere but at the end shifts the codes after it.
// The parameter hides the column reader text in here.
std::int32_t QVBuffStaticObject::effectTypeFromString(const std::string& text) {
    static const char* const names[] = {"unit_attack_damage_bonus",     "unit_health_bonus",
                                        "unit_travel_speed_bonus",      "allied_unit_travel_speed_bonus",
                                        "unit_training_cost_reduction", "unit_training_time_reduction",
                                        "building_cost_reduction",      "building_time_reduction",
                                        "resource_production_bonus",    "resource_consumption_reduction",
                                        "max_deployed_army_size"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (text == names[i]) return static_cast<std::int32_t>(i + 1);
    return 0;
}

void QVBuffStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    maxStackCount = int32(row, "max_stack_count");
    value = xkrow::real(row, "value");
    // Runs after the base class has read the row. A NULL or absent name leaves the name as it
    // stands instead of clearing it.
    if (auto n = qvrow::optionalText(row, "name")) setName(*n);
    isGuildBuff = text(row, "target_type") == "guild";
    baseCacheKey = text(row, "base_cache_key");
    displayOrder = int32(row, "display_order");
    isPermanentBuff = int32(row, "duration_hours") == 0;
    effectType = effectTypeFromString(text(row, "effect_type"));
    // Only this exact text gives 0; other spellings and an empty text give 1.
    valueType = text(row, "value_type") == "PercentIncrease" ? 0 : 1;
    displayName = text(row, "display_name");
    effectTypeName = text(row, "effect_type_name");
}

namespace {
std::vector<std::shared_ptr<QVBuffReqStaticObject>> requirementsOf(std::int32_t buffId) {
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVBuffReqStaticObject>("where buff_id=" + std::to_string(buffId));
}
}  // namespace

// The requirements are joined by AND, and a buff without any applies to every unit. Two "unit_id"
// rows with the values 5 and 7 therefore match no unit, since neither id passes both. The rows are
// asked for again at each call.
bool QVBuffStaticObject::appliesToUnitId(std::int32_t unitId) const {
    const auto reqs = requirementsOf(objectID);
    return std::all_of(reqs.begin(), reqs.end(), [&](const auto& r) { return r->appliesToUnitId(unitId); });
}

bool QVBuffStaticObject::appliesToResource(std::int32_t resourceType) const {
    const auto reqs = requirementsOf(objectID);
    return std::all_of(reqs.begin(), reqs.end(), [&](const auto& r) { return r->appliesToResource(resourceType); });
}

void QVBuffReqStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    value = int32(row, "value");
    const std::string t = text(row, "type");
    // Text that is not listed gives 0, a kind that restricts neither units nor resources.
    type = t == "unit_id" ? 1 : t == "unit_type_id" ? 2 : t == "resource_type_id" ? 3 : 0;
}

bool QVBuffReqStaticObject::appliesToUnitId(std::int32_t unitId) const {
    if (type == 1) return unitId == value;
    if (type == 2) {
        auto unit = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId);
        // A unit id without a row counts as unit type 0 and so passes only a requirement whose
        // value is 0.
        return (unit ? unit->unitTypeId : 0) == value;
    }
    return true;
}

bool QVBuffReqStaticObject::appliesToResource(std::int32_t resourceType) const { return type != 3 || resourceType == value; }

void QVPlayerLevelStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    expIncrement = int32(row, "exp_increment");
    expTotal = int32(row, "exp_total");
    level = int32(row, "level");
    itemRewardList = text(row, "item_reward_list");
}

platform::Dictionary QVPlayerLevelStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("exp_increment", platform::Value(expIncrement));
    d.set("exp_total", platform::Value(expTotal));
    d.set("level", platform::Value(level));
    d.set("item_reward_list", platform::Value(itemRewardList));
    return d;
}

// Compares the level column of all rows, so neither their order nor gaps matter: levels 1, 2 and 5
// give 5. Without rows the result is 0.
std::int32_t QVPlayerLevelStaticObject::maxLevel() {
    std::int32_t highest = 0;
    for (const auto& row : getAllObjectsByClass<QVPlayerLevelStaticObject>()) highest = std::max(highest, row->level);
    return highest;
}
