/*
 * Makes the fields of an army record reachable by property name, so generic property code can work
 * on a QVArmyModel without being written for it. The describe function lists the members one by
 * one, and the class macro at the end ties that list to the class, with XKGameObject as its
 * parent.
 */
#include "game/model/QVArmyModel.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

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
    XK_PROPERTY(i, QVArmyModel, targetHexX);
    XK_PROPERTY(i, QVArmyModel, targetHexY);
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
}  // namespace

// Naming describeArmy here is what attaches the list. A member added to the class also needs its
// own line there, or property-based code does not know it.
PLATFORM_CLASS_IMPL_WITH(QVArmyModel, XKGameObject, describeArmy)
