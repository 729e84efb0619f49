/*
 * Registers a prize's fields and resolves lootType into static rows on demand. The same number
 * serves as the id in two tables, items and loot, and each row found is kept in the object. The
 * display name comes from the item row, while the key and the description use only the record's
 * own fields.
 */
#include "game/records/QVLoot.h"

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeLoot(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVLoot, lootId);
    XK_PROPERTY(i, QVLoot, lootGroupId);
    XK_PROPERTY(i, QVLoot, lootType);
    XK_PROPERTY(i, QVLoot, lootCategory);
    XK_PROPERTY(i, QVLoot, quantity);
    XK_PROPERTY(i, QVLoot, lootWeight);
    XK_PROPERTY(i, QVLoot, tag);
    XK_PROPERTY(i, QVLoot, isAvailable);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLoot, platform::Object, describeLoot)

std::shared_ptr<QVItemStaticObject> QVLoot::itemStaticObject() const {
    // The row found is not looked up again, so lootType must be set before the first call.
    if (!item_) item_ = XKStaticObject::lookupObjectById<QVItemStaticObject>(lootType);
    return item_;
}

std::shared_ptr<QVLootStaticObject> QVLoot::lootStaticObject() const {
    if (!loot_) loot_ = XKStaticObject::lookupObjectById<QVLootStaticObject>(lootType);
    return loot_;
}

std::string QVLoot::displayName() const {
    auto item = itemStaticObject();
    return item ? item->displayName : std::string();
}

// Loot 12 of type 7 gives "12_7".
std::string QVLoot::key() const { return std::to_string(lootId) + "_" + std::to_string(lootType); }

std::string QVLoot::description() const {
    return "{\nid: " + std::to_string(lootId) + "\ntype: " + std::to_string(lootType) + "\ncategory: " + lootCategory +
           "\ngroup: " + std::to_string(lootGroupId) + "\nquantity: " + std::to_string(quantity) + "\nweight: " +
           std::to_string(lootWeight) + "\nisAvailable: " + std::to_string(isAvailable ? 1 : 0) + "\n}\n";
}
