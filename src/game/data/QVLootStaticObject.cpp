/*
 * Turns rows of the loot tables into typed objects and links them by query. A source item leads to
 * its loot-table rows through source_id, the lootGroupId of such a row leads to the prizes through
 * getAllWithLootGroupId, and a prize's tag gives its display name and colour through one shared
 * rarity table. The fields hold zero, false or empty defaults until initWithDictionary has filled
 * them.
 */
#include "game/data/QVLootStaticObject.h"

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"
#include "services/XKLocalizer.h"

PLATFORM_CLASS_IMPL(QVLootStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLootTableStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLockboxLootTable, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLootGroupStaticObject, XKStaticObject)

void QVLootStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = xkrow::boolean(row, "is_available");
    lootGroupId = static_cast<std::int32_t>(xkrow::integer(row, "loot_group_id"));
    lootId = static_cast<std::int32_t>(xkrow::integer(row, "loot_id"));
    lootWeight = static_cast<std::int32_t>(xkrow::integer(row, "loot_weight"));
    quantity = static_cast<std::int32_t>(xkrow::integer(row, "quantity"));
    lootType = xkrow::text(row, "loot_type");
    tag = xkrow::text(row, "tag");
}

void QVLootTableStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    // The member is a bool, so the number in the column is reduced to a flag here and cannot be
    // recovered from the object.
    attackerMinLevel = xkrow::boolean(row, "attacker_min_level");
    defenderMinLevel = xkrow::boolean(row, "defender_min_level");
    isAvailable = xkrow::boolean(row, "is_available");
    attackerMaxLevel = static_cast<std::int32_t>(xkrow::integer(row, "attacker_max_level"));
    buildingUpgradeLevel = static_cast<std::int32_t>(xkrow::integer(row, "building_upgrade_level"));
    defenderMaxLevel = static_cast<std::int32_t>(xkrow::integer(row, "defender_max_level"));
    lootGroupId = static_cast<std::int32_t>(xkrow::integer(row, "loot_group_id"));
    sourceId = static_cast<std::int32_t>(xkrow::integer(row, "source_id"));
    actionType = xkrow::text(row, "action_type");
    buildingType = xkrow::text(row, "building_type");
}

// Adds this class's columns to the base dictionary under the same names that initWithDictionary
// reads. A column added to one of the two has to be added to the other, or it is lost when a row
// is written out and loaded again.
platform::Dictionary QVLootStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("loot_group_id", platform::Value(lootGroupId));
    d.set("loot_id", platform::Value(lootId));
    d.set("loot_weight", platform::Value(lootWeight));
    d.set("quantity", platform::Value(quantity));
    d.set("loot_type", platform::Value(lootType));
    d.set("tag", platform::Value(tag));
    return d;
}

std::vector<std::shared_ptr<QVLootStaticObject>> QVLootStaticObject::getAllWithLootGroupId(std::int32_t lootGroupId) {
    // The id is an integer, so its decimal text can be joined into the clause without quoting.
    // Rows are not filtered by is_available; a caller that cares has to test isAvailable itself.
    return getAllObjectsByClassWithWhereClause<QVLootStaticObject>("where loot_group_id = " + std::to_string(lootGroupId));
}

namespace {
// One entry ties the tag stored in a row to its localization key and its colour, so nameFromRarity
// and colorFromRarity accept exactly the same set of names.
struct Rarity {
    const char* tag;
    const char* key;
    std::uint32_t webColor;  // RRGGBB
};
constexpr Rarity kRarities[] = {
    {"Common", "COMMON", 0x77D33F}, {"Uncommon", "UNCOMMON", 0x68A9E5}, {"Rare", "RARE", 0xF1C428}, {"Epic", "EPIC", 0xFF8F3C}};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unknown name. The comparison is case-sensitive: "Rare" is found, "rare" is not.
const Rarity* rarityNamed(const std::string& name) {
    for (const auto& r : kRarities)
        if (name == r.tag) return &r;
    return nullptr;
}
}  // namespace

std::string QVLootStaticObject::nameFromRarity(const std::string& rarity) {
    const Rarity* r = rarityNamed(rarity);
    // The fallback is returned as it stands, without passing through the localizer.
    return r ? XKLocalizer::sharedInstance()->localizeString(std::string(r->key)) : "???";
}

// Shifts and masks split the packed colour into red, green and blue. For "Rare", 0xF1C428 gives
// the bytes 241, 196 and 40, which become about 0.941, 0.766 and 0.156. Because the divisor is
// 256, a full byte such as the red of "Epic" gives 0.996 and not 1, whereas the white fallback is
// exactly 1. Alpha is 1 in both cases.
platform::Color QVLootStaticObject::colorFromRarity(const std::string& rarity) {
    const Rarity* r = rarityNamed(rarity);
    if (!r) return platform::Color{1, 1, 1, 1};
    // The kit's web colours divide each byte by 256.
    return platform::Color{((r->webColor >> 16) & 0xFF) / 256.0, ((r->webColor >> 8) & 0xFF) / 256.0, (r->webColor & 0xFF) / 256.0, 1};
}

platform::Dictionary QVLootTableStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    // Writes the flag, not the level number the row was loaded from.
    d.set("attacker_min_level", platform::Value(attackerMinLevel));
    d.set("defender_min_level", platform::Value(defenderMinLevel));
    d.set("is_available", platform::Value(isAvailable));
    d.set("attacker_max_level", platform::Value(attackerMaxLevel));
    d.set("building_upgrade_level", platform::Value(buildingUpgradeLevel));
    d.set("defender_max_level", platform::Value(defenderMaxLevel));
    d.set("loot_group_id", platform::Value(lootGroupId));
    d.set("source_id", platform::Value(sourceId));
    d.set("action_type", platform::Value(actionType));
    d.set("building_type", platform::Value(buildingType));
    return d;
}

std::vector<std::shared_ptr<QVLootTableStaticObject>> QVLootTableStaticObject::getAllFromSourceItem(const QVItemStaticObject& item) {
    // Matches on source_id alone. Neither action_type nor is_available takes part in the query, so
    // both are left for the caller to check.
    return getAllObjectsByClassWithWhereClause<QVLootTableStaticObject>("where source_id = " + std::to_string(item.objectID));
}

void QVLockboxLootTable::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    lootGroupId = qvrow::int32(row, "loot_group_id");
}

void QVLootGroupStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = xkrow::boolean(row, "is_available");
    // This column and the next are kept as flags too, unlike the two probabilities below, which
    // keep their fractions as floats.
    minResourcesKilled = xkrow::boolean(row, "min_resources_killed");
    probabilityDivisor = xkrow::boolean(row, "probability_divisor");
    maxProbability = qvrow::real32(row, "max_probability");
    minProbability = qvrow::real32(row, "min_probability");
}

platform::Dictionary QVLootGroupStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("is_available", platform::Value(isAvailable));
    d.set("min_resources_killed", platform::Value(minResourcesKilled));
    d.set("probability_divisor", platform::Value(probabilityDivisor));
    d.set("max_probability", platform::Value(maxProbability));
    d.set("min_probability", platform::Value(minProbability));
    return d;
}
