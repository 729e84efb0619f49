#include "game/model/QVPlayer.h"

#include "game/commands/QVItemCommands.h"
#include "game/map/QVWorldReader.h"
#include "game/model/QVOccupiedTownManager.h"
#include "game/shell/QVShellEvents.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "services/RGPlayer.h"
#include "services/RGServerResult.h"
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

std::string QVPlayerCommon::localPlayerId() {
    auto record = RGGameInformation::sharedInstance()->player();
    if (!record) return {};
    if (auto player = std::dynamic_pointer_cast<RGPlayer>(record)) return player->playerID();
    // Any other record that declares the id.
    auto* property = dynamic_cast<const XKPropertyDescriptor*>(record->classInfo().findProperty("playerID"));
    return property ? property->stringValueForOwner(*record) : std::string();
}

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

// --- own towns ------------------------------------------------------------------------------------

std::shared_ptr<QVPlayer> QVPlayer::create() {
    auto p = std::make_shared<QVPlayer>();
    p->occupiedTownManager_ = QVOccupiedTownManager::create();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVPlayer::onGameLoaded, p, "qvMsgGameLoaded");
    broadcaster.addEventListener(&QVPlayer::onTownsDownloaded, p, QVMsgTownsDownloadedEvent::kType);
    return p;
}

std::vector<std::shared_ptr<QVTown>> QVPlayer::towns() const {
    std::vector<std::shared_ptr<QVTown>> out;
    out.reserve(townsMap_.size());
    for (const auto& [key, town] : townsMap_) out.push_back(town);
    return out;
}

std::shared_ptr<QVTown> QVPlayer::hometown() const {
    for (const auto& [key, town] : townsMap_)
        if (town->isHometown()) return town;
    return nullptr;
}

std::vector<std::shared_ptr<QVBuilding>> QVPlayer::buildings() const {
    std::vector<std::shared_ptr<QVBuilding>> out;
    for (const auto& [key, town] : townsMap_) {
        auto own = town->buildings();
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

std::int32_t QVPlayer::buildingCountForBuildingType(std::int32_t buildingType) const {
    std::int32_t n = 0;
    for (const auto& b : buildings()) n += b->buildingType() == buildingType ? 1 : 0;
    return n;
}

void QVPlayer::onTownsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto downloaded = std::dynamic_pointer_cast<QVMsgTownsDownloadedEvent>(event);
    if (!downloaded) return;
    for (const auto& town : downloaded->towns()) {
        if (!town || !town->isActivePlayer() || townsMap_.contains(town->key())) continue;
        townsMap_[town->key()] = town;
        town->addDelegate(sharedAs<platform::Object>());
        delegates_.makeObjectsPerformSelector(&QVPlayerDelegate::townAdded, town);
    }
}

void QVPlayer::townChanged(const std::shared_ptr<QVTown>& town) {
    delegates_.makeObjectsPerformSelector(&QVPlayerDelegate::townChanged, town);
}

void QVPlayer::townDeleted(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    town->removeDelegate(sharedAs<platform::Object>());
    townsMap_.erase(town->key());
    delegates_.makeObjectsPerformSelector(&QVPlayerDelegate::townDeleted, town);
}
