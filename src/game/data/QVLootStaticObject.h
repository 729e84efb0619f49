#pragma once
// Rows of the loot tables: the possible prizes of each loot group, with their rarity, and which
// loot group a source (a crate item, an action) draws from.
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "platform/Color.h"
#include "services/XKStaticObject.h"

class QVItemStaticObject;

class QVLootStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLootStaticObject)
public:
    static std::shared_ptr<QVLootStaticObject> create() { return platform::makeObject<QVLootStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The prizes of a loot group, in the table's order.
    static std::vector<std::shared_ptr<QVLootStaticObject>> getAllWithLootGroupId(std::int32_t lootGroupId);
    // The translated rarity name ("???" for a name outside the four, compared exactly) and its
    // colour (white outside the four).
    static std::string nameFromRarity(const std::string& rarity);
    static platform::Color colorFromRarity(const std::string& rarity);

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
    static std::shared_ptr<QVLootTableStaticObject> create() { return platform::makeObject<QVLootTableStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The loot-table rows whose source is that (crate) item, in the table's order.
    static std::vector<std::shared_ptr<QVLootTableStaticObject>> getAllFromSourceItem(const QVItemStaticObject& item);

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

// The loot group a lockbox draws from.
class QVLockboxLootTable : public XKStaticObject {
    PLATFORM_CLASS(QVLockboxLootTable)
public:
    static std::shared_ptr<QVLockboxLootTable> create() { return platform::makeObject<QVLockboxLootTable>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::int32_t lootGroupId = 0;
};

// A loot group's probability settings; two numbers are read as flags.
class QVLootGroupStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLootGroupStaticObject)
public:
    static std::shared_ptr<QVLootGroupStaticObject> create() { return platform::makeObject<QVLootGroupStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    bool isAvailable = false;
    bool minResourcesKilled = false;
    bool probabilityDivisor = false;
    float maxProbability = 0;
    float minProbability = 0;
};
