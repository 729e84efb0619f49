#pragma once
// Amounts of one unit kind: in armies, town reserves, templates and training queues. Every stat
// comes from the static unit row; the records themselves carry only the id and the amount.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/XKGameObject.h"
#include "platform/Value.h"

class QVUnitStaticObject;

// Truncates toward zero into the signed 32-bit range: NaN gives 0, anything beyond an edge that
// edge.
std::int32_t qvSaturatingInt32(double value);
// Holds a 64-bit sum at the signed 32-bit edges.
std::int32_t qvClampToInt32(std::int64_t value);

class QVUnit : public XKGameObject {
    PLATFORM_CLASS(QVUnit)
public:
    static constexpr const char* kWireClassName = "units.PlayerUnit";
    static std::shared_ptr<QVUnit> create() { return platform::makeObject<QVUnit>(); }
    static std::shared_ptr<QVUnit> initWithUnitId(std::int32_t unitId, std::int32_t amount);

    // The static row of unitId, looked up once (a missing row is asked for again next time).
    std::shared_ptr<QVUnitStaticObject> definition() const;
    platform::Value key() const { return platform::Value(unitId); }
    // The row's display name (the record's own name is not used).
    std::string displayName() const;

    // Answers of the row, as they are; zero or empty without a row.
    std::string imagePath() const;
    std::string baseCacheKey() const;
    std::int32_t numWalkFrames() const;
    float animRate() const;
    std::string plural() const;
    std::string shortPlural() const;
    std::int32_t attackRange() const;
    std::string rangeType() const;
    bool isScout() const;
    std::int32_t displayOrder() const;
    std::int32_t health() const;
    std::int32_t attackDamage() const;
    std::int32_t movementPriority() const;
    float travelMoveSpeed() const;
    std::int32_t damageAssigningPriority() const;
    double damageSoakingScalar() const;
    double damageSoakingExponent() const;
    std::int32_t rangeIncreasedAmount() const;

    // The buffed power use of one unit times the amount.
    float powerConsumed() const;
    // The resource value of one unit, summed in single precision and truncated toward zero.
    std::int32_t value() const;
    std::string nameAmtString() const;
    std::string description() const override;
    // A dictionary equals the unit when it is a "units.PlayerUnit" with the same id and amount;
    // any other object only when it is this unit.
    bool isEqual(const platform::Value& other) const;

    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    // Sorted by display order; equal orders keep their order.
    static std::vector<std::shared_ptr<QVUnit>> sortUnits(const std::vector<std::shared_ptr<QVUnit>>& units);

    std::int32_t unitId = 0;
    std::int32_t amount = 0;

private:
    mutable std::shared_ptr<QVUnitStaticObject> definition_;
};

// Over a list of units, sums in 64 bits held at the 32-bit edge: per unit id written "%d", all
// amounts, amounts times the unit's value.
std::map<std::string, std::int32_t> qvUnitCounts(const std::vector<std::shared_ptr<QVUnit>>& units);
std::int32_t qvUnitTotalCount(const std::vector<std::shared_ptr<QVUnit>>& units);
std::int32_t qvUnitTotalValue(const std::vector<std::shared_ptr<QVUnit>>& units);
// The unit of the largest amount, the later one on ties; an amount of 0 qualifies, a negative
// (unknown) one does not. Null when none does.
std::shared_ptr<QVUnit> qvPrimaryUnit(const std::vector<std::shared_ptr<QVUnit>>& units);

// One entry of a building's training queue.
class QVUnitQueue : public QVUnit {
    PLATFORM_CLASS(QVUnitQueue)
public:
    static std::shared_ptr<QVUnitQueue> create() { return platform::makeObject<QVUnitQueue>(); }
    std::int32_t queueId = 0;
};

// The research running in a building.
class QVQueuedTech : public platform::Object {
    PLATFORM_CLASS(QVQueuedTech)
public:
    static std::shared_ptr<QVQueuedTech> create() { return platform::makeObject<QVQueuedTech>(); }
    std::int32_t techId = 0;
};

// The units stationed in one town.
class QVReserves : public XKGameObject {
    PLATFORM_CLASS(QVReserves)
public:
    static std::shared_ptr<QVReserves> create() { return platform::makeObject<QVReserves>(); }

    // The stored units whose amount is above 0, in stored order.
    std::vector<std::shared_ptr<QVUnit>> units() const;
    const std::vector<std::shared_ptr<QVUnit>>& storedUnits() const { return units_; }
    void setUnits(std::vector<std::shared_ptr<QVUnit>> units) { units_ = std::move(units); }
    // Unit id written "%d" to the summed amount of that id.
    std::map<std::string, std::int32_t> unitCounts() const;
    std::int32_t unitTotalCount() const;
    std::int32_t unitTotalValue() const;
    platform::Value key() const { return platform::Value(townId); }

    std::int32_t townId = 0;
    std::string playerId;
    std::string timeCreated;
    std::string timeUpdated;

private:
    std::vector<std::shared_ptr<QVUnit>> units_;
};
