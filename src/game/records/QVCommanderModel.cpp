/*
 * Answers a commander record's key, name and traits. The key is built from the player id and
 * commanderId, while the rows behind the name and traits are looked up in static tables by
 * commanderType. A missing row gives an empty name or an empty trait list.
 */
#include "game/records/QVCommanderModel.h"

#include "game/data/QVCommanderStaticObjects.h"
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

std::string QVCommanderModel::keyFromPlayerId(const std::string& playerId, std::int32_t commanderId) {
    // Unusable ids share one key, so BAD_KEY identifies no particular commander. The limit counts
    // bytes, and 279 still passes.
    if (playerId.empty() || playerId.size() > 279) return kBadKey;
    return playerId + "_" + std::to_string(commanderId);
}

std::shared_ptr<QVCommanderStaticObject> QVCommanderModel::commander() const {
    // A null result is looked up again on the next call, while a found row stays even if
    // commanderType changes afterwards.
    if (!commander_) commander_ = XKStaticObject::lookupObjectById<QVCommanderStaticObject>(commanderType);
    return commander_;
}

std::string QVCommanderModel::name() const {
    auto row = commander();
    return row ? row->name : std::string();
}

std::vector<std::shared_ptr<QVCommanderTrait>> QVCommanderModel::traitsForBonusPoints(std::int32_t bonusPoints) const {
    auto row = QVCommanderTraitsStaticObject::lookupObjectByCommanderId(commanderType);
    return row ? row->getTraitsWithBonusPoints(bonusPoints) : std::vector<std::shared_ptr<QVCommanderTrait>>{};
}
