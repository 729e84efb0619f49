#pragma once
// Keeps the towns the local player occupies alive (and so findable in the town index) while they
// are occupied, whether or not a map segment holds them.
#include <map>
#include <memory>
#include <string>

#include "game/model/QVTown.h"
#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class QVOccupiedTownManager : public platform::Object, public QVTownDelegate {
    PLATFORM_CLASS(QVOccupiedTownManager)
public:
    // An empty manager listening for downloaded towns.
    static std::shared_ptr<QVOccupiedTownManager> create();

    void onTownsDownloaded(const std::shared_ptr<QVEvent>& event);
    void handleTownOwnership(const std::shared_ptr<QVTown>& town);
    void addTown(const std::shared_ptr<QVTown>& town);
    void removeTown(const std::shared_ptr<QVTown>& town);
    void townChanged(const std::shared_ptr<QVTown>& town) override { handleTownOwnership(town); }
    void townDeleted(const std::shared_ptr<QVTown>& town) override { removeTown(town); }

    const std::map<std::string, std::shared_ptr<QVTown>>& occupiedTownMap() const { return occupiedTownMap_; }

private:
    std::map<std::string, std::shared_ptr<QVTown>> occupiedTownMap_;
};
