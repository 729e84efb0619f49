/*
 * Registers the commander record's fields with its class info, so that generic code can reach them
 * by name. A field added to the class needs its own line in describeCommander, or access by name
 * will not find it.
 */
#include "game/model/QVCommanderModel.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeCommander(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVCommanderModel, commanderId);
    XK_PROPERTY(i, QVCommanderModel, commanderType);
    XK_PROPERTY(i, QVCommanderModel, xp);
    XK_PROPERTY(i, QVCommanderModel, level);
    XK_PROPERTY(i, QVCommanderModel, tier);
    XK_PROPERTY(i, QVCommanderModel, bonusPoints);
    XK_PROPERTY(i, QVCommanderModel, maxBonusPoints);
    XK_PROPERTY(i, QVCommanderModel, lastUpdateEnergyTime);
    XK_PROPERTY(i, QVCommanderModel, lastUpdateEnergyValue);
    XK_PROPERTY(i, QVCommanderModel, playerId);
    XK_PROPERTY(i, QVCommanderModel, townId);
    XK_PROPERTY(i, QVCommanderModel, armyId);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderModel, platform::Object, describeCommander)
