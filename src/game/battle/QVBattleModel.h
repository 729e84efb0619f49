#pragma once
// What a battle run works on and hands to the replay: the unit stacks on the one-dimensional
// battlefield, the ranking of a stack's targets, the guild-war building, and the recorded turns
// with their actions, hits and snapshots. Every value is an IEEE double (binary32 where a static
// value is a float) and each operation is written in the order the server computes it: one
// differing bit changes who dies turns later.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVUnit;
class QVUnitStaticObject;

inline constexpr double kQVBattleEpsilon = 0.000001;

// A run meets a double it cannot turn into a signed 32-bit integer (NaN, out of range) or a range
// sum that overflows; `what` names the conversion. The run stops there and keeps its turns.
class QVBattleUndefinedError : public std::runtime_error {
public:
    explicit QVBattleUndefinedError(const char* what) : std::runtime_error(what) {}
};

// Truncates toward zero; throws QVBattleUndefinedError(what) for NaN or outside int32.
std::int32_t qvBattleCheckedInt32(double value, const char* what);
// The same without throwing: nothing for NaN or outside int32.
std::optional<std::int32_t> qvBattleInt32(double value);

// The static values of one unit id a run reads, taken from its row before the run starts (every
// one 0 without a row). A row without a range type has none, and none equals nothing.
struct QVBattleUnitRow {
    std::int32_t attackRange = 0;
    std::int32_t rangeIncreasedAmount = 0;
    std::int32_t movementPriority = 0;
    std::int32_t damageAssigningPriority = 0;
    std::int32_t health = 0;
    std::int32_t attackDamage = 0;
    std::int32_t battleMoveSpeed = 0;
    float travelMoveSpeed = 0;
    double damageSoakingScalar = 0;
    double damageSoakingExponent = 0;
    std::optional<std::string> rangeType;

    // Reads the shared game properties (travel speed): call where they may be read.
    static QVBattleUnitRow fromStatic(const QVUnitStaticObject* row);
};

class QVBattleUnitModel : public platform::Object {
    PLATFORM_CLASS(QVBattleUnitModel)
public:
    static std::shared_ptr<QVBattleUnitModel> create() { return platform::makeObject<QVBattleUnitModel>(); }

    static bool isAliveWithHealth(double h) { return h >= kQVBattleEpsilon; }
    static bool isValidTargetWithHealth(double h, double accumulated) { return h - accumulated > kQVBattleEpsilon; }
    // Nothing when the count is NaN or outside int32.
    static std::optional<std::int32_t> unitsLeftWithHealthAfterFleeDeathPercent(double h, double perUnit, bool roundUp);

    // Per-unit stats from the report's entry for this unit id (a dictionary; null or absent keeps
    // the static ones), then the starting health.
    void applyOverrides(const platform::Value* overrides);

    std::int32_t unitId() const { return unitId_; }
    bool isAlive() const { return isAliveWithHealth(health); }
    bool isValidTarget() const { return isValidTargetWithHealth(health, accumulatedDamage); }
    double rawNumUnits() const { return health / healthPerUnit; }
    std::int32_t ceilNumUnits() const;  // throws QVBattleUndefinedError
    double damageThisUnitWillReceive(double x) const;
    void receiveDamage(double x) { accumulatedDamage += x; }
    void applyAccumulatedDamage();
    void updateHealthAfterFleeDeathPercent(double m);
    double overflowScalar() const;
    double flusterFactor() const;
    bool matchesUnitId(std::int32_t unitId, std::int32_t side) const { return unitId_ == unitId && this->side == side; }
    // -1 moves this stack first, 1 the other, 0 either.
    int compareMovementPriority(const QVBattleUnitModel& other) const;
    // 1 when the other's damage-assigning priority is smaller, else -1 (never equal: callers that
    // sort use attacksBefore).
    int compareAttackPriority(const QVBattleUnitModel& other) const;
    // Strict weak orders over the same rules, for stable sorts.
    bool movesBefore(const QVBattleUnitModel& other) const;
    bool attacksBefore(const QVBattleUnitModel& other) const {
        return row.damageAssigningPriority < other.row.damageAssigningPriority;
    }
    std::string description() const override;

    void setUnit(std::shared_ptr<QVUnit> unit);
    const std::shared_ptr<QVUnit>& unit() const { return unit_; }

    // The static row and the fluster coefficient, set by the battle at creation.
    QVBattleUnitRow row;
    float flusteredPenaltyCoefficient = 0;

    double damagePerUnit = 0;
    double attackRange = 0;
    std::int32_t uniqueId = 0;
    std::int32_t side = 0;
    std::int32_t faction = 0;
    double position = 0;
    bool flustered = false;
    bool roundUnitCountUp = false;
    double health = 0;
    double healthPerUnit = 0;
    double initialHealth = 0;
    double accumulatedDamage = 0;
    double healthAfterFleeDeathPercent = 0;

private:
    std::shared_ptr<QVUnit> unit_;
    std::int32_t unitId_ = 0;
};

// The ranking of one candidate target for one attacker. `unit` observes the target: the battle
// owns its stacks for longer than any ranking lives.
struct QVBattleAttackPriorityParameters {
    QVBattleAttackPriorityParameters(const QVBattleUnitModel& attacker, QVBattleUnitModel& target);  // throws
    // -1 puts this ranking first; equal unit ids compare equal.
    int compare(const QVBattleAttackPriorityParameters& other) const;

    QVBattleUnitModel* unit = nullptr;
    bool inRange = false;
    bool isPreferredUnitType = false;
    double distance = 0;
    double attackDamage = 0;
    double unitCount = 0;
    std::int32_t unitId = 0;
};

class QVBattleBuildingModel {
public:
    QVBattleBuildingModel(std::int32_t type, std::int32_t side, double health, bool isDestroyed)
        : side(side), type(type), health(health), isDestroyed(isDestroyed) {}
    void receiveDamage(double x);
    void destroy() { isDestroyed = true; }

    static constexpr std::int32_t kFortification = 9998;
    static constexpr std::int32_t kBunker = 9999;

    std::int32_t side = 0;
    std::int32_t type = 0;
    double health = 0;
    bool isDestroyed = false;
};

struct QVBattleAttackTarget {
    static QVBattleAttackTarget unitTarget(std::int32_t unitId, std::int32_t side, double damage);
    static QVBattleAttackTarget buildingTarget(std::int32_t buildingType, std::int32_t side, double damage);
    void updateDamageAfterFleeDeathPercent(double m) { damageAfterFleeDeathPercent = damage * m; }
    std::string key() const;

    static constexpr std::int32_t kUnitTarget = 0;
    static constexpr std::int32_t kBuildingTarget = 1;

    std::int32_t side = 0;
    std::int32_t unitId = 0;
    std::int32_t buildingType = 0;
    std::int32_t attackTargetType = kUnitTarget;
    double damage = 0;
    double damageAfterFleeDeathPercent = 0;
};

struct QVBattleAction {
    std::string key() const;

    std::int32_t unitId = 0;
    std::int32_t side = 0;
    std::vector<QVBattleAttackTarget> attackTargets;
};

class QVBattleUnitSnapshot {
public:
    explicit QVBattleUnitSnapshot(const QVBattleUnitModel& model);

    // 0 when the count has no value (see unitsLeftValue).
    std::int32_t unitsLeft() const { return unitsLeftValue().value_or(0); }
    std::optional<std::int32_t> unitsLeftValue() const;
    bool isAlive() const { return QVBattleUnitModel::isAliveWithHealth(health); }
    std::string key() const;

    std::int32_t side, faction, unitId;
    double health, healthAfterFleeDeathPercent, healthPerUnit, position;
    bool roundUnitCountUp;
};

class QVBattleBuildingSnapshot {
public:
    explicit QVBattleBuildingSnapshot(const QVBattleBuildingModel& model)
        : side(model.side), type(model.type), health(model.health), isDestroyed(model.isDestroyed) {}

    std::int32_t side, type;
    double health;
    bool isDestroyed;
};

// The battlefield at one moment: every stack (dead ones too) in stack order, and the buildings.
class QVBattleSnapshot {
public:
    QVBattleSnapshot(const std::vector<std::shared_ptr<QVBattleUnitModel>>& units,
                     const std::vector<QVBattleBuildingModel>& buildings);

    const std::vector<QVBattleUnitSnapshot>& unitSnapshots() const { return units_; }
    std::vector<const QVBattleUnitSnapshot*> attackerSnapshots() const { return ofSide(true); }
    std::vector<const QVBattleUnitSnapshot*> defenderSnapshots() const { return ofSide(false); }
    const std::vector<QVBattleBuildingSnapshot>& buildingSnapshots() const { return buildings_; }

private:
    std::vector<const QVBattleUnitSnapshot*> ofSide(bool attacker) const;

    std::vector<QVBattleUnitSnapshot> units_;
    std::vector<QVBattleBuildingSnapshot> buildings_;
};

struct QVBattleTurn {
    std::vector<QVBattleAction> battleActions;
    std::shared_ptr<const QVBattleSnapshot> battleSnapshotAfter;
};
