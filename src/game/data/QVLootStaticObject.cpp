#include "game/data/QVLootStaticObject.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVLootStaticObject, XKStaticObject)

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
