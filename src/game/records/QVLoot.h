#pragma once
// One prize the server reports as won ("loot.Loot" on the wire), such as what a battle's attacker
// carried off. The prize's item id travels as "loot_id" and lands in lootType, which every reader
// takes as the item id.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/XKGameObject.h"

class QVItemStaticObject;
class QVLootStaticObject;

class QVLoot : public platform::Object {
    PLATFORM_CLASS(QVLoot)
public:
    static constexpr const char* kWireClassName = "loot.Loot";
    static std::shared_ptr<QVLoot> create() { return platform::makeObject<QVLoot>(); }

    // The item row of lootType, kept once found (a missing row is asked for again next time).
    std::shared_ptr<QVItemStaticObject> itemStaticObject() const;
    // The loot row with lootType as its id, kept like the item row.
    std::shared_ptr<QVLootStaticObject> lootStaticObject() const;
    // The item row's display name; empty without a row.
    std::string displayName() const;
    // "<lootId>_<lootType>".
    std::string key() const;
    std::string description() const override;

    std::int32_t lootId = 0;       // wire "id"
    std::int32_t lootGroupId = 0;
    std::int32_t lootType = 0;     // wire "loot_id": the item id
    std::string lootCategory;      // wire "loot_type", e.g. "item"
    std::int32_t quantity = 0;
    std::int32_t lootWeight = 0;
    std::string tag;
    bool isAvailable = false;

private:
    mutable std::shared_ptr<QVItemStaticObject> item_;
    mutable std::shared_ptr<QVLootStaticObject> loot_;
};
