#include "game/model/QVPlayer.h"

#include "game/commands/QVItemCommands.h"
#include "game/map/QVWorldReader.h"
#include "scenegraph/QVBroadcaster.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVEvent.h"

PLATFORM_CLASS_IMPL(QVPlayerCommon, platform::Object)
PLATFORM_CLASS_IMPL(QVPlayer, QVPlayerCommon)

namespace {
std::weak_ptr<QVPlayerCommon>& localPlayerSlot() {
    static std::weak_ptr<QVPlayerCommon> p;
    return p;
}
}  // namespace

std::shared_ptr<QVPlayerCommon> QVPlayerCommon::localPlayerCommon() { return localPlayerSlot().lock(); }
void QVPlayerCommon::setLocalPlayerCommon(const std::weak_ptr<QVPlayerCommon>& player) { localPlayerSlot() = player; }
std::shared_ptr<QVPlayer> QVPlayer::localPlayer() { return std::dynamic_pointer_cast<QVPlayer>(localPlayerCommon()); }

void QVPlayerCommon::notifyDataDownloaded(const platform::Value& dictionary, int) {
    auto player = localPlayerCommon();
    if (!player) return;
    const platform::Value& info = dictionary["world_info"];
    if (!info.isDictionary()) return;
    platform::Error error;
    auto world = qvWorldFromValue(info, &error);
    if (!world) {
        platform::logWarning("QVPlayer: world_info refused: %s", error.localizedDescription().c_str());
        return;
    }
    player->updateWorld(world);
}

void QVPlayerCommon::updateWorld(const std::shared_ptr<QVWorld>& world) {
    const std::int32_t previous = world_ ? world_->worldId : 0;
    world_ = world;
    if (world && world->worldId != previous) QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kWorldChangedEvent));
}

void QVPlayerCommon::getGoals() { QVGoalGetGoalsCommand::getGoalsWithDelegate(nullptr); }
