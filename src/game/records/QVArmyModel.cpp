/*
 * Describes army records for decoding, prints them for logs and archives their units. The target
 * hex has hand-written setters that also raise a flag, while the other fields use the plain
 * property macro. Archiving is much narrower than the property table: only the units are written
 * and read back.
 */
#include "game/records/QVArmyModel.h"

#include <cstdio>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/KeyedArchive.h"

namespace {
void describeArmy(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVArmyModel, armyId);
    XK_PROPERTY(i, QVArmyModel, townId);
    XK_PROPERTY(i, QVArmyModel, originHexX);
    XK_PROPERTY(i, QVArmyModel, originHexY);
    XK_PROPERTY(i, QVArmyModel, units);
    XK_PROPERTY(i, QVArmyModel, playerId);
    XK_PROPERTY(i, QVArmyModel, timeCreated);
    XK_PROPERTY(i, QVArmyModel, timeUpdated);
    XK_PROPERTY(i, QVArmyModel, targetPlayerId);
    XK_PROPERTY(i, QVArmyModel, resources);
    XK_PROPERTY(i, QVArmyModel, targetTownId);
    // Set through the wire, so a record can tell a target of 0 from no target at all.
    i.addProperty(xk::makeProperty<QVArmyModel, int>(
        "targetHexX", [](const QVArmyModel& m) { return m.targetHexX; },
        [](QVArmyModel& m, int v) {
            // The flag goes up for any value that arrives, 0 included. Code that assigns
            // targetHexX directly leaves the flag unchanged and must set it itself.
            m.targetHexX = v;
            m.hasTargetHexX = true;
        }));
    i.addProperty(xk::makeProperty<QVArmyModel, int>(
        "targetHexY", [](const QVArmyModel& m) { return m.targetHexY; },
        [](QVArmyModel& m, int v) {
            // Tracked apart from X, so a record that received only one coordinate has only one
            // flag set; a full target needs both.
            m.targetHexY = v;
            m.hasTargetHexY = true;
        }));
    XK_PROPERTY(i, QVArmyModel, hasReachedDestination);
    XK_PROPERTY(i, QVArmyModel, isReturningHome);
    XK_PROPERTY(i, QVArmyModel, timeToDestination);
    XK_PROPERTY(i, QVArmyModel, deltaTimeToDestination);
    XK_PROPERTY(i, QVArmyModel, deltaTotalTimeToDestination);
    XK_PROPERTY(i, QVArmyModel, deltaOriginalTimeToDestination);
    XK_PROPERTY(i, QVArmyModel, behavior);
    XK_PROPERTY(i, QVArmyModel, targetTownName);
    XK_PROPERTY(i, QVArmyModel, targetPlayerName);
    XK_PROPERTY(i, QVArmyModel, targetBuildingType);
    XK_PROPERTY(i, QVArmyModel, direction);
}

// A deletion carries just the id of the army to drop.
void describeDeletedArmy(platform::ClassInfo& i) { XK_PROPERTY(i, QVDeletedDeployedArmyModel, armyId); }
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVArmyModel, XKGameObject, describeArmy)
PLATFORM_CLASS_IMPL_WITH(QVDeletedDeployedArmyModel, XKGameObject, describeDeletedArmy)

std::string QVArmyModel::description() const {
    char time[64], total[64];
    // Rounds to whole numbers, so 12.6 prints as 13. Output longer than 63 characters is cut to
    // fit the buffer.
    std::snprintf(time, sizeof time, "%.0f", deltaTimeToDestination);
    std::snprintf(total, sizeof total, "%.0f", deltaTotalTimeToDestination);
    return "{\narmyId " + std::to_string(armyId) + ",townId " + std::to_string(townId) + ",targetTownId " +
           std::to_string(targetTownId) + ",deltaTimeToDestination " + time + ",deltaTotalTimeToDestination " + total +
           ",isReturningHome " + std::to_string(isReturningHome ? 1 : 0) + "direction " + std::to_string(direction) + "}\n";
}

// An army restored from an archive gets nothing but its units; ids, target and travel times stay
// as the receiving object had them. The key must match the one in initWithCoder.
void QVArmyModel::encodeWithCoder(platform::KeyedArchiver& coder) const { coder.encodeObject("units", platform::Value(units)); }

void QVArmyModel::initWithCoder(const platform::KeyedUnarchiver& coder) {
    const platform::Value v = coder.decodeObject("units");
    // A stored value that is not an array leaves the army with no units, replacing any it held
    // before.
    units = v.isArray() ? v.array() : platform::Array();
}
