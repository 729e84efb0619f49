#pragma once
// Rows of the commander tables: commander types, levels, tier stats with the formulas of a
// commander's damage, health and leadership, condensed traits and ready-made commanders; and the
// commander gear tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "services/XKStaticObject.h"

// One trait of a commander type at a bonus-point count.
class QVCommanderTrait : public platform::Object {
    PLATFORM_CLASS(QVCommanderTrait)
public:
    static std::shared_ptr<QVCommanderTrait> initWithCommanderId(std::int32_t commanderId, std::int32_t bonusPoints,
                                                                 std::int32_t maxBonusPoints, std::string name,
                                                                 std::string boostType, std::int32_t unitTypeId,
                                                                 std::int32_t startingPercentBoost, std::int32_t increment,
                                                                 std::int32_t finalPercentBoost, bool isAvailable);

    // The start percent plus one per step of maxBonusPoints / (increment + 1) points, and the
    // final percent on top at the cap. A trait without a positive step stays at its start.
    float percentBoostForBonusPoints(std::int32_t bonusPoints) const;
    // The name with every "$" replaced by that percent, written "%.0f".
    std::string descriptionForBonusPoints(std::int32_t bonusPoints) const;

    std::int32_t commanderId = 0, bonusPoints = 0, maxBonusPoints = 0;
    std::string name, boostType;
    std::int32_t unitTypeId = 0, startingPercentBoost = 0, increment = 0, finalPercentBoost = 0;
    bool isAvailable = false;
    float percentBoost = 0;         // at the bonus points it was built for
    std::string key;                // boost type and unit type id ("%@%d")
    std::string descriptionString;  // the text at those bonus points
};

class QVCommanderLevelStaticObject;
class QVCommanderTierStatStaticObject;
class QVCommanderGearLevelStaticObject;
class QVCommanderGearRankStaticObject;

class QVCommanderStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderStaticObject)
public:
    static std::shared_ptr<QVCommanderStaticObject> create() { return platform::makeObject<QVCommanderStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    // The level row (the same for every commander type).
    std::shared_ptr<QVCommanderLevelStaticObject> commanderLevelAtRank(std::int32_t level) const;
    std::string imagePath() const { return "images/Commanders/" + baseCacheKey + ".png"; }

    bool isAvailable = false;
    bool unlockLevel = false;  // a number read as a flag
    std::string baseCacheKey;
};

class QVCommanderLevelStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderLevelStaticObject)
public:
    static std::shared_ptr<QVCommanderLevelStaticObject> create() { return platform::makeObject<QVCommanderLevelStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    bool isAvailable = false;
    std::int32_t expIncrement = 0, expTotal = 0, level = 0;
};

class QVCommanderTierStatStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderTierStatStaticObject)
public:
    static std::shared_ptr<QVCommanderTierStatStaticObject> create() { return platform::makeObject<QVCommanderTierStatStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    static std::shared_ptr<QVCommanderTierStatStaticObject> lookupObjectByCommanderType(std::int32_t commanderType, std::int32_t tier);
    std::shared_ptr<QVCommanderStaticObject> commanderStaticObject() const;
    // The traits of this commander type at those bonus points; nothing without a traits row.
    std::optional<std::vector<std::shared_ptr<QVCommanderTrait>>> traitsForBonusPoints(std::int32_t bonusPoints) const;

    // 1 + the summed boosts of the player's gear / the gear divisor.
    float gearDamageMultiplier() const;
    float gearHealthMultiplier() const;
    float gearLeadershipMultiplier() const;
    // Stats in single precision, rounded up. A zero divisor or an overflow saturates (NaN is 0).
    std::int32_t damageForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gearMultiplier) const;
    std::int32_t healthForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gearMultiplier) const;
    std::int32_t leadershipForBonusPoints(std::int32_t bonusPoints, std::int32_t level, float gearMultiplier) const;
    std::int32_t damageForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const;
    std::int32_t healthForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const;
    std::int32_t leadershipForBonusPoints(std::int32_t bonusPoints, std::int32_t level) const;

    bool isAvailable = false;
    std::int32_t baseDamage = 0, baseHealth = 0, baseLeadership = 0, commanderType = 0, maxEnergy = 0, maxLevel = 0, tier = 0;
    std::int32_t minPossibleMaxBonusPoints = 0, maxPossibleMaxBonusPoints = 0;
};

class QVCommanderTraitsStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderTraitsStaticObject)
public:
    static std::shared_ptr<QVCommanderTraitsStaticObject> create() { return platform::makeObject<QVCommanderTraitsStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVCommanderTraitsStaticObject> lookupObjectByCommanderId(std::int32_t commanderId);
    // One trait per slot with a name, in slot order.
    std::vector<std::shared_ptr<QVCommanderTrait>> getTraitsWithBonusPoints(std::int32_t bonusPoints) const;

    struct Slot {
        std::string name, boostType;
        std::int32_t unitTypeId = 0, startingPercentBoost = 0, increment = 0, finalPercentBoost = 0;
    };
    std::int32_t commanderId = 0, maxBonusPoints = 0;
    bool isAvailable = false;
    Slot trait1, trait2, trait3;
};

class QVCommanderWithStatsStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderWithStatsStaticObject)
public:
    static std::shared_ptr<QVCommanderWithStatsStaticObject> create() { return platform::makeObject<QVCommanderWithStatsStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    std::shared_ptr<QVCommanderTierStatStaticObject> commanderTierStatStaticObject() const;
    std::shared_ptr<QVCommanderStaticObject> commanderStaticObject() const;

    bool isAvailable = false;
    std::int32_t bonusPointsMax = 0, bonusPointsMin = 0, commanderType = 0, level = 0, tier = 0;
};

class QVCommanderGearStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderGearStaticObject)
public:
    static std::shared_ptr<QVCommanderGearStaticObject> create() { return platform::makeObject<QVCommanderGearStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::shared_ptr<QVCommanderGearLevelStaticObject> commanderGearLevelWithLevel(std::int32_t level) const;
    std::shared_ptr<QVCommanderGearRankStaticObject> commanderGearRankWithRank(std::int32_t rank) const;
    // Whether the gear has a rank-1 row (ranks are won by experiments).
    bool isExperimental() const { return commanderGearRankWithRank(1) != nullptr; }
    std::string imagePath() const { return "images/Gears/" + baseCacheKey + ".png"; }
    // The bundle's "<base_cache_key>.png", else its "questionMarkGrey.png"; an empty picture only
    // when neither can be read.
    platform::Image image() const;

    bool isAvailable = false;
    std::string baseCacheKey;
};

class QVCommanderGearLevelStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderGearLevelStaticObject)
public:
    static std::shared_ptr<QVCommanderGearLevelStaticObject> create() { return platform::makeObject<QVCommanderGearLevelStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;
    std::string description() const override;

    std::shared_ptr<QVCommanderGearStaticObject> commanderGear() const;
    // The required items (item id text to count), or nothing unless the cell holds a JSON object.
    std::optional<platform::Dictionary> items() const;

    std::int32_t commanderGearId = 0, level = 0, moneyCost = 0, damageBoost = 0, healthBoost = 0, leadershipBoost = 0;
    std::string itemReqJson;
    bool isAvailable = false;
};

class QVCommanderGearRankStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommanderGearRankStaticObject)
public:
    static std::shared_ptr<QVCommanderGearRankStaticObject> create() { return platform::makeObject<QVCommanderGearRankStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;
    std::string description() const override;

    std::shared_ptr<QVCommanderGearStaticObject> commanderGear() const;

    std::int32_t commanderGearId = 0, rank = 0, moneyCost = 0, damageBoost = 0, healthBoost = 0, leadershipBoost = 0, itemId = 0;
    bool isAvailable = false;
    std::int32_t minSuccessChance = 0, maxSuccessChance = 0, minExperimentItems = 0, maxExperimentItems = 0;
    std::int32_t experimentItemId = 0, numRanksLost = 0;
};
