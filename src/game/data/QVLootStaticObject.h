#pragma once
// Rows of the loot table: the possible prizes of each loot group, with their rarity.
#include <cstdint>
#include <memory>
#include <string>

#include "services/XKStaticObject.h"

class QVLootStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLootStaticObject)
public:
    static std::shared_ptr<QVLootStaticObject> create() { return std::make_shared<QVLootStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The rarity name ("Common", "Uncommon", "Rare", "Epic") is the row's tag.
    const std::string& rarity() const { return tag; }

    bool isAvailable = false;
    std::int32_t lootGroupId = 0;
    std::int32_t lootId = 0;  // an item id, or a commander id for "commander_with_stats"
    std::int32_t lootWeight = 0;
    std::int32_t quantity = 0;
    std::string lootType;
    std::string tag;
};
