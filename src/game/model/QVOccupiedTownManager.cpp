/*
 * Holds strong references to occupied towns. Towns arrive by the towns-downloaded broadcast and,
 * once held, report their own changes as a delegate source. Both routes end in
 * handleTownOwnership, which adds or drops a town by its present occupation.
 */
#include "game/model/QVOccupiedTownManager.h"

#include "game/core/QVShellEvents.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVOccupiedTownManager, platform::Object)

std::shared_ptr<QVOccupiedTownManager> QVOccupiedTownManager::create() {
    auto m = std::make_shared<QVOccupiedTownManager>();
    QVBroadcaster::sharedInstance().addEventListener(&QVOccupiedTownManager::onTownsDownloaded, m, QVMsgTownsDownloadedEvent::kType);
    return m;
}

void QVOccupiedTownManager::onTownsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto downloaded = std::dynamic_pointer_cast<QVMsgTownsDownloadedEvent>(event);
    if (!downloaded) return;
    for (const auto& town : downloaded->towns()) handleTownOwnership(town);
}

void QVOccupiedTownManager::handleTownOwnership(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    if (town->isOccupiedByActivePlayer())
        addTown(town);
    else
        removeTown(town);
}

void QVOccupiedTownManager::addTown(const std::shared_ptr<QVTown>& town) {
    // A key already held is left alone, so repeated downloads do not register the delegate again.
    if (!town || occupiedTownMap_.contains(town->key())) return;
    occupiedTownMap_[town->key()] = town;
    town->addDelegate(sharedAs<platform::Object>());
}

void QVOccupiedTownManager::removeTown(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    auto it = occupiedTownMap_.find(town->key());
    // A town that was not held has no delegate to remove, as in the download of an unoccupied
    // town.
    if (it == occupiedTownMap_.end()) return;
    occupiedTownMap_.erase(it);
    town->removeDelegate(sharedAs<platform::Object>());
}
