/*
 * Implements stacks of units, the reserves that hold them and the sums over lists of them. A stack
 * stores just an id and an amount; its other answers come from the static unit row, fetched on
 * first use and kept in the stack. Reserves drop empty stacks before handing their list to the
 * free functions, which add up in 64 bits and clamp at the end. Units also compare themselves with
 * wire dictionaries and go through a keyed archive.
 */
#include "game/records/QVUnit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"

namespace {
void describeUnit(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVUnit, unitId);
    XK_PROPERTY(i, QVUnit, amount);
}
void describeUnitQueue(platform::ClassInfo& i) { XK_PROPERTY(i, QVUnitQueue, queueId); }
void describeQueuedTech(platform::ClassInfo& i) { XK_PROPERTY(i, QVQueuedTech, techId); }
void describeReserves(platform::ClassInfo& i) {
    // Bound to storedUnits and setUnits rather than to units(), which leaves out empty stacks.
    i.addProperty(xk::property("units", &QVReserves::storedUnits, &QVReserves::setUnits));
    XK_PROPERTY(i, QVReserves, townId);
    XK_PROPERTY(i, QVReserves, playerId);
    XK_PROPERTY(i, QVReserves, timeCreated);
    XK_PROPERTY(i, QVReserves, timeUpdated);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVUnit, XKGameObject, describeUnit)
PLATFORM_CLASS_IMPL_WITH(QVUnitQueue, QVUnit, describeUnitQueue)
PLATFORM_CLASS_IMPL_WITH(QVQueuedTech, platform::Object, describeQueuedTech)
PLATFORM_CLASS_IMPL_WITH(QVReserves, XKGameObject, describeReserves)

std::int32_t qvSaturatingInt32(double value) { return platform::saturatingInt32(value); }

std::int32_t qvClampToInt32(std::int64_t value) { return platform::clampToInt32(value); }

std::shared_ptr<QVUnit> QVUnit::initWithUnitId(std::int32_t unitId, std::int32_t amount) {
    auto u = create();
    u->unitId = unitId;
    u->amount = amount;
    return u;
}

std::shared_ptr<QVUnitStaticObject> QVUnit::definition() const {
    // A found row is kept for the life of the object and a missing one is asked for again. Set
    // unitId before the first call: a later change does not refresh a row already kept.
    if (!definition_) definition_ = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId);
    return definition_;
}

std::string QVUnit::displayName() const {
    auto row = definition();
    return row ? row->displayName : std::string();
}

// Each generated getter answers with the type's empty value (0, false or an empty string) when the
// unit has no row, so callers need no null check but cannot tell a missing row from a real zero.
#define QV_UNIT_ROW_ANSWER(Type, name, expr) \
    Type QVUnit::name() const {                \
        auto row = definition();               \
        return row ? Type(expr) : Type();      \
    }
QV_UNIT_ROW_ANSWER(std::string, imagePath, row->imagePath())
QV_UNIT_ROW_ANSWER(std::string, baseCacheKey, row->baseCacheKey)
QV_UNIT_ROW_ANSWER(std::int32_t, numWalkFrames, row->numWalkFrames)
QV_UNIT_ROW_ANSWER(float, animRate, row->animRate)
QV_UNIT_ROW_ANSWER(std::string, plural, row->plural)
QV_UNIT_ROW_ANSWER(std::string, shortPlural, row->shortPlural)
QV_UNIT_ROW_ANSWER(std::int32_t, attackRange, row->attackRange)
QV_UNIT_ROW_ANSWER(std::string, rangeType, row->rangeType)
QV_UNIT_ROW_ANSWER(bool, isScout, row->isScout)
QV_UNIT_ROW_ANSWER(std::int32_t, displayOrder, row->displayOrder)
QV_UNIT_ROW_ANSWER(std::int32_t, health, row->health)
QV_UNIT_ROW_ANSWER(std::int32_t, attackDamage, row->attackDamage)
QV_UNIT_ROW_ANSWER(std::int32_t, movementPriority, row->movementPriority)
QV_UNIT_ROW_ANSWER(float, travelMoveSpeed, row->travelMoveSpeed())
QV_UNIT_ROW_ANSWER(std::int32_t, damageAssigningPriority, row->damageAssigningPriority)
QV_UNIT_ROW_ANSWER(double, damageSoakingScalar, row->damageSoakingScalar)
QV_UNIT_ROW_ANSWER(double, damageSoakingExponent, row->damageSoakingExponent)
QV_UNIT_ROW_ANSWER(std::int32_t, rangeIncreasedAmount, row->rangeIncreasedAmount)
#undef QV_UNIT_ROW_ANSWER

float QVUnit::powerConsumed() const {
    auto row = definition();
    // Covers the whole stack, unlike value(), which is for a single unit.
    return row ? row->powerConsumed() * static_cast<float>(amount) : 0.0f;
}

// Weighs each cost of one unit by its ratio and adds them up. With 100 oil at ratio 0.5 and 40
// iron at 0.25, other costs being 0, the value is 50 + 10 = 60. The amount plays no part;
// qvUnitTotalValue() multiplies by it.
std::int32_t QVUnit::value() const {
    auto row = definition();
    if (!row) return 0;
    const auto p = QVSharedGameProperties::current();
    float sum = static_cast<float>(row->rawOilCost) * p->oilToValueRatio;
    sum += static_cast<float>(row->rawIronCost) * p->ironToValueRatio;
    sum += row->powerCost() * p->powerToValueRatio;
    sum += static_cast<float>(row->rawMoneyCost) * p->moneyToValueRatio;
    sum += static_cast<float>(row->rawTitaniumCost) * p->titaniumToValueRatio;
    sum += static_cast<float>(row->rawUraniumCost) * p->uraniumToValueRatio;
    sum += static_cast<float>(row->goldCost) * p->goldToValueRatio;
    return qvSaturatingInt32(sum);
}

std::string QVUnit::nameAmtString() const {
    return platform::uppercaseStringGetter(displayName()) + " x" + std::to_string(amount);
}

std::string QVUnit::description() const {
    return "{\nunitId: " + std::to_string(unitId) + "\nname:" + displayName() + "\namount: " + std::to_string(amount) + "\n}";
}

// Against a dictionary this compares class name, amount and id, and a missing entry makes it
// false. Against an object it is identity: two separate stacks with the same id and amount are not
// equal.
bool QVUnit::isEqual(const platform::Value& other) const {
    if (other.isDictionary()) {
        const platform::Value* type = other.find("_explicitType");
        const platform::Value* a = other.find("amount");
        const platform::Value* id = other.find("unit_id");
        return type && type->isString() && type->string() == kWireClassName && a && a->as<std::int64_t>() == amount && id &&
               id->as<std::int64_t>() == unitId;
    }
    return other.isObject() && other.object().get() == this;
}

void QVUnit::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // The archive key is "unitId" while the wire dictionary uses "unit_id". These names must match
    // those in initWithCoder, or stored units no longer load.
    coder.encodeInt("amount", amount);
    coder.encodeInt("unitId", unitId);
}

void QVUnit::initWithCoder(const platform::KeyedUnarchiver& coder) {
    amount = qvClampToInt32(coder.decodeInt("amount"));
    unitId = qvClampToInt32(coder.decodeInt("unitId"));
}

// Sorts a copy and leaves the caller's list as it was. Null entries and units without a row count
// as order 0; the stable sort keeps equal orders in their given sequence.
std::vector<std::shared_ptr<QVUnit>> QVUnit::sortUnits(const std::vector<std::shared_ptr<QVUnit>>& units) {
    auto sorted = units;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return (a ? a->displayOrder() : 0) < (b ? b->displayOrder() : 0);
    });
    return sorted;
}

// --- reserves -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnit>> QVReserves::units() const {
    // The sums below dereference each entry without a check, so they rely on this filter to remove
    // nulls.
    std::vector<std::shared_ptr<QVUnit>> out;
    for (const auto& u : units_)
        if (u && u->amount > 0) out.push_back(u);
    return out;
}

std::map<std::string, std::int32_t> QVReserves::unitCounts() const { return qvUnitCounts(units()); }
std::int32_t QVReserves::unitTotalCount() const { return qvUnitTotalCount(units()); }
std::int32_t QVReserves::unitTotalValue() const { return qvUnitTotalValue(units()); }

// Stacks with the same id are merged: 5 and 7 of unit 3 give "3" = 12. Keys are text, so "10"
// comes before "2".
std::map<std::string, std::int32_t> qvUnitCounts(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::map<std::string, std::int64_t> sums;
    for (const auto& u : units) sums[std::to_string(u->unitId)] += u->amount;
    std::map<std::string, std::int32_t> out;
    for (const auto& [id, sum] : sums) out[id] = qvClampToInt32(sum);
    return out;
}

std::int32_t qvUnitTotalCount(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::int64_t sum = 0;
    for (const auto& u : units) sum += u->amount;
    return qvClampToInt32(sum);
}

std::int32_t qvUnitTotalValue(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::int64_t sum = 0;
    // Widened before multiplying, because 100000 units worth 50000 each make 5000000000, past the
    // 32-bit range.
    for (const auto& u : units) sum += static_cast<std::int64_t>(u->amount) * u->value();
    return qvClampToInt32(sum);
}

// The largest stack, with ties going to the later one: amounts 4, 9, 9 give the third. Starting
// from 0 with >= lets a stack of 0 be chosen but not a negative one; null when nothing qualifies.
std::shared_ptr<QVUnit> qvPrimaryUnit(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::shared_ptr<QVUnit> best;
    std::int32_t bestAmount = 0;
    for (const auto& u : units)
        if (u && u->amount >= bestAmount) {
            best = u;
            bestAmount = u->amount;
        }
    return best;
}
