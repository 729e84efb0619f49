#pragma once
// Rows of the building tables: building kinds, their categories, the values of every upgrade
// rank, and the resource types that lie on the map as patches.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/XKStaticObject.h"

// Resource type numbers as the server and the resource_type table number them.
enum class QVResourceType : std::int32_t { None = 0, Iron = 1, Oil = 2, Titanium = 3, Uranium = 4, Money = 5, Power = 6, Gold = 7 };
// Every wire number is kept as it came: an unknown one matches none of the names.
constexpr QVResourceType qvResourceTypeFromWire(std::int32_t wire) { return static_cast<QVResourceType>(wire); }
constexpr std::int32_t qvWire(QVResourceType type) { return static_cast<std::int32_t>(type); }
// Titanium and uranium lie in limited patches that harvesting empties; they are mined only there.
constexpr bool qvIsLimitedResource(QVResourceType type) { return type == QVResourceType::Titanium || type == QVResourceType::Uranium; }

class QVBuildingLevelStaticObject;
class QVBuildingTypeStaticObject;
class QVResourceLevelStaticObject;

class QVBuildingStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVBuildingStaticObject)
public:
    static std::shared_ptr<QVBuildingStaticObject> create() { return platform::makeObject<QVBuildingStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::shared_ptr<QVBuildingLevelStaticObject> buildingLevelAtRank(std::int32_t rank) const;
    std::shared_ptr<QVBuildingTypeStaticObject> buildingTypeStaticObject() const;
    std::string imagePath() const { return "images/Buildings/" + baseCacheKey + "_Store.png"; }
    std::string description() const override;

    // Hourly output of the building at a rank on a patch of a resource type and level (resource
    // type 0: the building's own, at patch level 0); 0 for anything it does not produce.
    static float getOutputRateForBuilding(const QVBuildingStaticObject* building, std::int32_t level, std::int32_t resourceType,
                                          std::int32_t resourceLevel, bool destroyed = false);

    std::int32_t buildingType = 0;
    std::string displayName;
    std::string baseCacheKey, destroyedBaseCacheKey, constructionBaseCacheKey;
    std::string baseCacheKeyWithPatch, destroyedBaseCacheKeyWithPatch, constructionBaseCacheKeyWithPatch;
    std::int32_t buildingCategory = 0, unlockLevel = 0;
    std::int32_t moneyCost = 0, goldCost = 0, oilCost = 0, ironCost = 0, uraniumCost = 0, titaniumCost = 0, powerCost = 0;
    std::int32_t maxOwnable = 0, maxUpgradeLevel = 0, displayOrder = 0;
    bool isAvailable = false, isInStore = false;
    std::int32_t resourceTypeId = 0;
    std::string longDescription, shortDescription;
};

class QVBuildingTypeStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVBuildingTypeStaticObject)
public:
    static std::shared_ptr<QVBuildingTypeStaticObject> create() { return platform::makeObject<QVBuildingTypeStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    bool isFactory() const { return name == "unit"; }
    bool isResearch() const { return name == "research"; }
    bool isDefense() const { return name == "defense"; }
    bool isHarvesting() const { return name == "harvesting"; }
    bool isStorage() const { return name == "storage"; }
    bool isCapital() const { return name == "capital"; }
    bool isBattleDistance() const { return name == "battledist"; }
    bool isSensorTower() const { return name == "sensor"; }
    // Bit 1: absolute speed-up items serve this category; bit 2: percentage ones.
    std::int32_t speedupType() const;

    bool isAvailable = false;
    std::int32_t maxOwnableBase = 0;
};

class QVBuildingLevelStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVBuildingLevelStaticObject)
public:
    static std::shared_ptr<QVBuildingLevelStaticObject> create() { return platform::makeObject<QVBuildingLevelStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // Costs and sell values after the player's building-cost buffs, unrounded.
    float ironCost() const, oilCost() const, moneyCost() const, titaniumCost() const, uraniumCost() const, powerCost() const;
    float ironSellCost() const, oilSellCost() const, moneySellCost() const, titaniumSellCost() const, uraniumSellCost() const,
        powerSellCost() const;
    // Durations in hours after the player's building-time buffs.
    double hoursToUpgrade() const, hoursToRepair() const, hoursToDemolish() const;
    void setHoursToUpgrade(double h) { hoursToUpgrade_ = h; }
    void setHoursToRepair(double h) { hoursToRepair_ = h; }
    void setHoursToDemolish(double h) { hoursToDemolish_ = h; }

    // By resource type: 1 iron, 2 oil, 3 titanium, 4 uranium, 5 money, 6 power; others give 0.
    // The cost look-ups stop at money.
    float costForResource(std::int32_t resourceType) const;
    float sellCostForResource(std::int32_t resourceType) const;
    std::int32_t protectedAmountForResource(std::int32_t resourceType) const;
    std::int32_t storageAmountForResource(std::int32_t resourceType) const;
    std::int32_t destroyedStorageAmountForResource(std::int32_t resourceType) const;

    std::shared_ptr<QVBuildingTypeStaticObject> buildingTypeStaticObject() const;
    static std::vector<std::shared_ptr<QVBuildingLevelStaticObject>> buildingLevelsForBuildingType(std::int32_t buildingId);
    // The units and (up to three) unit techs this rank unlocks, joined by ", ".
    std::string unitsUnlockedLabel() const;
    std::string techUnlockedLabel() const;

    std::string displayName;
    std::int32_t buildingType = 0, buildingCategory = 0, upgradeRank = 0, health = 0;
    double healthHourlyRegenRate = 0;
    std::int32_t maxArmies = 0, maxAlliedArmies = 0, maxCommanders = 0, maxDeployedArmySize = 0;
    double maxMoraleAmount = 0;
    std::int32_t rawMoneyCost = 0, goldCost = 0, rawOilCost = 0, rawIronCost = 0, rawUraniumCost = 0, rawTitaniumCost = 0,
                 rawPowerCost = 0;
    std::int32_t rawMoneySellCost = 0, rawOilSellCost = 0, rawIronSellCost = 0, rawUraniumSellCost = 0,
                 rawTitaniumSellCost = 0, rawPowerSellCost = 0;
    std::int32_t ironStorageAmount = 0, oilStorageAmount = 0, titaniumStorageAmount = 0, uraniumStorageAmount = 0,
                 moneyStorageAmount = 0, powerStorageAmount = 0;
    std::int32_t destroyedFoodStorageAmount = 0, destroyedIronStorageAmount = 0, destroyedMoneyStorageAmount = 0,
                 destroyedOilStorageAmount = 0, destroyedTitaniumStorageAmount = 0, destroyedUraniumStorageAmount = 0;
    std::int32_t ironProtectedAmount = 0, oilProtectedAmount = 0, titaniumProtectedAmount = 0, uraniumProtectedAmount = 0,
                 moneyProtectedAmount = 0, powerProtectedAmount = 0;
    bool isAvailable = false;
    double outputRate = 0, destroyedOutputRate = 0;
    std::int32_t defenseDamage = 0, defenseTargetType = 0, battleStartDist = 0;
    double sensorTimeRadius = 0;  // whole minutes
    std::int32_t unitSlots = 0;
    std::string buildingLevelDescription;

private:
    double hoursToRepair_ = 0, hoursToDemolish_ = 0, hoursToUpgrade_ = 0;
};

class QVResourceStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVResourceStaticObject)
public:
    static std::shared_ptr<QVResourceStaticObject> create() { return platform::makeObject<QVResourceStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::shared_ptr<QVResourceLevelStaticObject> resourceLevelAtPatchLevel(std::int32_t level) const;

    std::string displayName, baseCacheKey;
    bool isAvailable = false;
};
