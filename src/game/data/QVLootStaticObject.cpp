#include "game/data/QVLootStaticObject.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVLootStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVLootTableStaticObject, XKStaticObject)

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
