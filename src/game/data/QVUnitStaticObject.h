#pragma once
// Rows of the unit and unit type tables: costs, training, battle values and sprite data of every
// trainable unit, with the values that depend on the local player's buffs and the server's tuning.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/data/QVStaticObject.h"
#include "platform/Value.h"

class QVUnitStaticObject : public QVStaticObject {
    PLATFORM_CLASS(QVUnitStaticObject)
public:
    static std::shared_ptr<QVUnitStaticObject> create() { return platform::makeObject<QVUnitStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    virtual void validate() {}

    // Training costs after the player's training-cost buffs, unrounded; gold is not buffed.
    float oilCost() const;
    float ironCost() const;
    float moneyCost() const;
    float titaniumCost() const;
    float uraniumCost() const;
    float powerCost() const;
    // Power use of one unit after the player's fuel buffs.
    float powerConsumed() const;
    float travelMoveSpeed() const;
    // The resource value of one unit from its raw costs and the server's value ratios.
    float unitValue() const;

    std::string imagePath() const { return "images/Units/" + baseCacheKey + ".png"; }
    std::string textureNameForAttack(bool attack, bool walk, std::int32_t frame) const;
    std::string textureNameForShadow() const { return baseCacheKey + "_E_Shadow"; }

    static std::shared_ptr<QVUnitStaticObject> slowestUnit();
    static std::shared_ptr<QVUnitStaticObject> fastestUnit();
    // The number of distinct non-zero unit types among the units.
    static std::int32_t unitTypesAmount();

    bool inStore = false, isAvailable = false, isScout = false;
    float animRate = 0, maxRangeDamageScale = 0, maxRangeThresholdPercent = 0, moveSpeed = 0;
    std::int32_t attackDamage = 0, attackRange = 0, battleMoveSpeed = 0, buildingAttackDamage = 0;
    std::int32_t buildingRankRequired = 0, capacity = 0, damageAssigningPriority = 0, damageDealingPriority = 0;
    std::int32_t displayOrder = 0;
    float rawPowerConsumed = 0;  // "food_consumed"
    std::int32_t rawPowerCost = 0, powerSellCost = 0, goldCost = 0, health = 0, rawIronCost = 0, ironSellCost = 0;
    std::int32_t minClanSize = 0, rawMoneyCost = 0, movementPriority = 0, numAttackFrames = 0, numWalkFrames = 0;
    std::int32_t numAttackwalkFrames = 0, numIdleFrames = 0, rawOilCost = 0, oilSellCost = 0, pvpPayoutQuantity = 0;
    std::int32_t rangeIncreasedAmount = 0, requiredTechId = 0, secondsToTrain = 0, rawTitaniumCost = 0;
    std::int32_t unitTypeId = 0, unlockLevel = 0, rawUraniumCost = 0;
    std::string animationType, article, baseCacheKey, descriptionString, shortDescription, plural, shortPlural;
    std::string displayName, pvpPayoutType, rangeType;
    bool hasRangeType = false;  // the row names a range type (null or absent: none)
    std::string launchFrames, launchOffsets, attackwalkLaunchFrames, attackwalkLaunchOffsets;
    bool isLaunchAnimLooping = false;
    float animHeight = 0, animDrawHeight = 0;
    std::string projectileBaseCacheKey, launchSoundBaseCacheKey;
    bool isLaunchSoundLooping = false;
    float attackerOffsetPixels = 0, defenderOffsetPixels = 0;
    std::string projectile, explosionOffset, payload;
    double damageSoakingScalar = 0, damageSoakingExponent = 0;

    std::optional<platform::Array> launchFramesAsArray, launchOffsetsAsArray;
    std::optional<platform::Array> attackwalkLaunchFramesAsArray, attackwalkLaunchOffsetsAsArray;
    std::optional<platform::Array> explosionOffsetAsArray;
    std::optional<platform::Dictionary> payloadAsDictionary;
};

class QVUnitTypeStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVUnitTypeStaticObject)
public:
    static std::shared_ptr<QVUnitTypeStaticObject> create() { return platform::makeObject<QVUnitTypeStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    bool isAvailable = false;
    std::string plural;
};
