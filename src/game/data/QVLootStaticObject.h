#pragma once
// Rows of the loot tables: the possible prizes of each loot group, with their rarity, and which
// loot group a source (a crate item, an action) draws from.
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

class QVLootTableStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLootTableStaticObject)
public:
    static std::shared_ptr<QVLootTableStaticObject> create() { return std::make_shared<QVLootTableStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The two minimum levels are stored as numbers but read as flags.
    bool attackerMinLevel = false;
    bool defenderMinLevel = false;
    bool isAvailable = false;
    std::int32_t attackerMaxLevel = 0;
    std::int32_t buildingUpgradeLevel = 0;
    std::int32_t defenderMaxLevel = 0;
    std::int32_t lootGroupId = 0;
    std::int32_t sourceId = 0;  // for crates, the crate item's id
    std::string actionType;
    std::string buildingType;
};
