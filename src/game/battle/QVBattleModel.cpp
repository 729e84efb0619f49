/*
 * Holds the arithmetic and ordering rules of a battle run and the copies that record it. Damage to
 * a stack is first gathered, then taken off its health in a separate step, and unit counts are
 * derived from health whenever they are needed. Target rankings are built from two stacks and
 * compared field by field. Snapshots copy values out of the live models, so recorded turns stay
 * fixed while the run goes on. Conversions to int32 either return nothing or throw, depending on
 * whether the caller can go on without a number.
 */
#include "game/battle/QVBattleModel.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/data/QVUnitStaticObject.h"
#include "game/records/QVUnit.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVBattleUnitModel, platform::Object)

std::optional<std::int32_t> qvBattleInt32(double value) {
    // Truncating before the range test lets 2147483647.9 through as 2147483647. The negated test
    // also catches NaN.
    const double t = std::trunc(value);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(t);
}

std::int32_t qvBattleCheckedInt32(double value, const char* what) {
    auto v = qvBattleInt32(value);
    if (!v) throw QVBattleUndefinedError(what);
    return *v;
}

QVBattleUnitRow QVBattleUnitRow::fromStatic(const QVUnitStaticObject* r) {
    QVBattleUnitRow out;
    if (!r) return out;
    out.attackRange = r->attackRange;
    out.rangeIncreasedAmount = r->rangeIncreasedAmount;
    out.movementPriority = r->movementPriority;
    out.damageAssigningPriority = r->damageAssigningPriority;
    out.health = r->health;
    out.attackDamage = r->attackDamage;
    out.battleMoveSpeed = r->battleMoveSpeed;
    out.travelMoveSpeed = r->travelMoveSpeed();
    out.damageSoakingScalar = r->damageSoakingScalar;
    out.damageSoakingExponent = r->damageSoakingExponent;
    if (r->hasRangeType) out.rangeType = r->rangeType;
    return out;
}

// --- unit stack ------------------------------------------------------------------------------

std::optional<std::int32_t> QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(double h, double perUnit, bool roundUp) {
    const double x = h / perUnit;
    // The epsilon absorbs rounding noise: a ratio of 3.0000000001 rounds up to 3 instead of 4, and
    // 2.9999999999 rounds down to 3 instead of 2. A perUnit of 0 gives infinity or NaN and so no
    // value.
    return qvBattleInt32(roundUp ? std::ceil(x - kQVBattleEpsilon) : std::floor(x + kQVBattleEpsilon));
}

// The id is copied, so a later change of the id inside the unit does not reach this model. Without
// a unit it is 0.
void QVBattleUnitModel::setUnit(std::shared_ptr<QVUnit> unit) {
    unit_ = std::move(unit);
    unitId_ = unit_ ? unit_->unitId : 0;
}

// row and the unit must be set before this call, since both are read here. An override that is not
// a number is ignored. For 100 units of 50 health, all three health totals start at 5000; without
// a unit they are 0.
void QVBattleUnitModel::applyOverrides(const platform::Value* overrides) {
    const platform::Value* h = overrides && overrides->isDictionary() ? overrides->find("health") : nullptr;
    const platform::Value* d = overrides && overrides->isDictionary() ? overrides->find("attack_damage") : nullptr;
    healthPerUnit = h && h->isNumber() ? h->doubleValue() : static_cast<double>(row.health);
    damagePerUnit = d && d->isNumber() ? d->doubleValue() : static_cast<double>(row.attackDamage);
    health = healthPerUnit * static_cast<double>(unit_ ? unit_->amount : 0);
    healthAfterFleeDeathPercent = health;
    initialHealth = health;
    accumulatedDamage = 0;
    roundUnitCountUp = true;
}

std::int32_t QVBattleUnitModel::ceilNumUnits() const {
    return qvBattleCheckedInt32(std::ceil(rawNumUnits() - kQVBattleEpsilon), "ceilNumUnits");
}

// Caps a hit at what earlier hits have left: with health 100, 80 gathered and x = 50, the result
// is 20. It changes nothing; the caller records the amount through receiveDamage.
double QVBattleUnitModel::damageThisUnitWillReceive(double x) const {
    const double remainder = health - accumulatedDamage;
    return remainder > x ? x : remainder;
}

// Until this runs, health and the unit counts derived from it ignore the gathered damage. Clearing
// the sum keeps a second call from taking the same damage twice.
void QVBattleUnitModel::applyAccumulatedDamage() {
    health = health - accumulatedDamage;
    accumulatedDamage = 0;
}

// Only the share m of the lost health counts: from 1000 down to 400 with m = 0.25 gives 100 + 750
// = 850. Keep this form, as an algebraically equal one can round differently.
void QVBattleUnitModel::updateHealthAfterFleeDeathPercent(double m) {
    healthAfterFleeDeathPercent = (health * m) + ((1 - m) * initialHealth);
}

// Uses the fractional unit count, not the rounded one. A scalar of 2, an exponent of 0.5 and 100
// units give 20.
double QVBattleUnitModel::overflowScalar() const {
    return row.damageSoakingScalar * std::pow(rawNumUnits(), row.damageSoakingExponent);
}

// A coefficient of 0 means no penalty, so it yields 1 and not a factor of 0.
double QVBattleUnitModel::flusterFactor() const {
    return flusteredPenaltyCoefficient != 0 && flustered ? static_cast<double>(flusteredPenaltyCoefficient) : 1.0;
}

namespace {
// A speed of NaN moves after every number, so that the movement order stays a strict weak order.
bool fasterThan(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a > b;
}
}  // namespace

// Derived from movesBefore in both directions, so it cannot disagree with a sort that uses that
// order.
int QVBattleUnitModel::compareMovementPriority(const QVBattleUnitModel& other) const {
    if (movesBefore(other)) return -1;
    if (other.movesBefore(*this)) return 1;
    return 0;
}

// The lower priority number goes first, then side 1 ahead of side 0, then the faster stack. Speed
// therefore decides only between stacks of one side with equal priority.
bool QVBattleUnitModel::movesBefore(const QVBattleUnitModel& other) const {
    if (row.movementPriority != other.row.movementPriority) return row.movementPriority < other.row.movementPriority;
    if (side != other.side) return side == 1;
    return fasterThan(row.travelMoveSpeed, other.row.travelMoveSpeed);
}

int QVBattleUnitModel::compareAttackPriority(const QVBattleUnitModel& other) const {
    return other.row.damageAssigningPriority < row.damageAssigningPriority ? 1 : -1;
}

std::string QVBattleUnitModel::description() const {
    // Uses the conversion that does not throw, so describing a stack with an undefined count
    // prints 0 and does not end the run.
    const auto count = qvBattleInt32(std::ceil(rawNumUnits() - kQVBattleEpsilon)).value_or(0);
    char buf[64];
    std::snprintf(buf, sizeof buf, " [%s:%.0f]", side == 0 ? "A" : "D", position);
    return std::to_string(count) + " " + (unit_ ? unit_->plural() : std::string()) + buf;
}

// --- ranking ---------------------------------------------------------------------------------

QVBattleAttackPriorityParameters::QVBattleAttackPriorityParameters(const QVBattleUnitModel& a, QVBattleUnitModel& t)
    : unit(&t), unitId(t.unitId()) {
    // The distance is cut to whole units before the range test, so stacks 7.7 apart count as 7 and
    // an attack range of 7 reaches.
    const std::int32_t apart = qvBattleCheckedInt32(a.position - t.position, "distance");
    // The smallest int32 has no positive counterpart, so negating it below would overflow.
    if (apart == std::numeric_limits<std::int32_t>::min()) throw QVBattleUndefinedError("absDistance");
    distance = static_cast<double>(apart < 0 ? -apart : apart);
    inRange = distance <= a.attackRange;
    isPreferredUnitType = a.row.rangeType && t.row.rangeType && *a.row.rangeType == *t.row.rangeType;
    // This is the target's own damage, from its rounded-up unit count, while unitCount below keeps
    // the fraction.
    attackDamage = static_cast<double>(t.ceilNumUnits()) * t.damagePerUnit;
    unitCount = t.rawNumUnits();
}

namespace {
// Larger first; NaN after every number (a strict weak order for the sort).
int largerFirst(double a, double b) {
    if (a > b) return -1;
    if (a < b) return 1;
    // Reached only when the values are equal or at least one is NaN.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na != nb) return na ? 1 : -1;
    return 0;
}
}  // namespace

// A preferred target at distance 50 ranks ahead of another at distance 10, because type is
// compared first. inRange plays no part here, so callers have to consider it themselves.
int QVBattleAttackPriorityParameters::compare(const QVBattleAttackPriorityParameters& o) const {
    if (isPreferredUnitType != o.isPreferredUnitType) return isPreferredUnitType ? -1 : 1;
    if (distance != o.distance) return distance < o.distance ? -1 : 1;
    if (int c = largerFirst(attackDamage, o.attackDamage)) return c;
    if (int c = largerFirst(unitCount, o.unitCount)) return c;
    if (unitId != o.unitId) return unitId < o.unitId ? -1 : 1;
    return 0;
}

// --- buildings, hits, actions ----------------------------------------------------------------

void QVBattleBuildingModel::receiveDamage(double x) {
    // Health stops at 0, but isDestroyed is not touched; only destroy() sets it.
    health = health - x;
    if (health < 0) health = 0;
}

namespace {
// The separator keeps pairs apart: unit 1 on side 12 gives "1_12", unit 11 on side 2 gives "11_2".
// Actions, targets and unit snapshots share this format, so their keys can be matched.
std::string unitKey(std::int32_t unitId, std::int32_t side) { return std::to_string(unitId) + "_" + std::to_string(side); }
}  // namespace

// damageAfterFleeDeathPercent stays 0 until updateDamageAfterFleeDeathPercent is called.
QVBattleAttackTarget QVBattleAttackTarget::unitTarget(std::int32_t unitId, std::int32_t side, double damage) {
    QVBattleAttackTarget t;
    t.unitId = unitId;
    t.side = side;
    t.damage = damage;
    t.attackTargetType = kUnitTarget;
    return t;
}

// unitId stays 0 here and key() is built from unitId, so tell buildings apart by buildingType.
QVBattleAttackTarget QVBattleAttackTarget::buildingTarget(std::int32_t buildingType, std::int32_t side, double damage) {
    QVBattleAttackTarget t;
    t.buildingType = buildingType;
    t.side = side;
    t.damage = damage;
    t.attackTargetType = kBuildingTarget;
    return t;
}

std::string QVBattleAttackTarget::key() const { return unitKey(unitId, side); }
std::string QVBattleAction::key() const { return unitKey(unitId, side); }

// --- snapshots -------------------------------------------------------------------------------

QVBattleUnitSnapshot::QVBattleUnitSnapshot(const QVBattleUnitModel& m)
    : side(m.side),
      faction(m.faction),
      unitId(m.unitId()),
      health(m.health),
      healthAfterFleeDeathPercent(m.healthAfterFleeDeathPercent),
      healthPerUnit(m.healthPerUnit),
      position(m.position),
      roundUnitCountUp(m.roundUnitCountUp) {}

// Works from the copied values alone, so the count stays that of the recorded moment.
std::optional<std::int32_t> QVBattleUnitSnapshot::unitsLeftValue() const {
    return QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(healthAfterFleeDeathPercent, healthPerUnit, roundUnitCountUp);
}

std::string QVBattleUnitSnapshot::key() const { return unitKey(unitId, side); }

// Every stack pointer is dereferenced, so none may be null.
QVBattleSnapshot::QVBattleSnapshot(const std::vector<std::shared_ptr<QVBattleUnitModel>>& units,
                                   const std::vector<QVBattleBuildingModel>& buildings) {
    units_.reserve(units.size());
    for (const auto& u : units) units_.emplace_back(*u);
    buildings_.reserve(buildings.size());
    for (const auto& b : buildings) buildings_.emplace_back(b);
}

// The pointers lead into units_ and are valid only while this snapshot lives.
std::vector<const QVBattleUnitSnapshot*> QVBattleSnapshot::ofSide(bool attacker) const {
    std::vector<const QVBattleUnitSnapshot*> out;
    for (const auto& s : units_)
        if ((s.side == 0) == attacker) out.push_back(&s);
    return out;
}
