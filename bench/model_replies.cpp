// Replies applied to the live towns and buildings: a 400-hex map-data reply converted from its
// world hexes and applied while the indexes hold 5,000 live objects, and a player sync of 10
// own towns with 200 buildings. Each reply brings new records for things already live, as the
// periodic map and player syncs do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVRecordClasses.h"
#include "game/model/QVTown.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVWorldHex.h"
#include "kit/QVTimerManager.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"

using platform::Array;
using platform::Value;

namespace {

struct Model {
    std::shared_ptr<QVPlayer> player = QVPlayer::create();
    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create();
    std::vector<std::shared_ptr<platform::Object>> owners;  // what the map's segments would hold

    Model() {
        qvRegisterRecordClasses();
        auto record = QVPlayerModel::create();
        record->setPlayerId("1001");
        RGGameInformation::sharedInstance()->setPlayer(record);
        QVPlayerCommon::setLocalPlayerCommon(player);
        QVTimerManager::setTimerManager(timers);
        QVWorldHex::capitalTest() = [](std::int32_t type) { return type == 12005; };
    }
    ~Model() {
        owners.clear();
        QVTown::cleanup();
        QVBuilding::cleanup();
        QVWorldHex::capitalTest() = nullptr;
        QVTimerManager::setTimerManager({});
        QVPlayerCommon::setLocalPlayerCommon({});
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
    }

    // Applies a reply as the fan-out does: towns first, then buildings.
    static void apply(const Value& reply, int serviceType) {
        QVTown::notifyDataDownloaded(reply, serviceType);
        QVBuilding::notifyDataDownloaded(reply, serviceType);
    }
};

std::shared_ptr<QVWorldHex> worldHex(std::int32_t x, std::int32_t y, std::int32_t n) {
    auto h = QVWorldHex::create();
    h->hexX = x;
    h->hexY = y;
    h->playerId = "p" + std::to_string(n % 97);
    h->playerName = "Player " + std::to_string(n % 97);
    if (n % 2 == 0) {
        h->buildingId = 100000 + n;
        h->buildingType = n % 20 == 0 ? 12005 : 12003;
        h->townId = n / 20;
        h->townRadius = 2;
    } else {
        h->resourceType = 3 + n % 2;
        h->patchLevel = 1;
    }
    return h;
}

// 400 hexes of a 20 x 20 area: 200 buildings (20 of them capitals, so 20 towns) and 200 patches.
Value mapDataReply() {
    Array hexes;
    for (std::int32_t i = 0; i < 400; ++i) hexes.emplace_back(std::static_pointer_cast<platform::Object>(worldHex(i % 20, i / 20, i)));
    return Value(platform::Dictionary{{"x", Value(0)}, {"y", Value(0)}, {"hexes", Value(std::move(hexes))}});
}

void BM_MapDataReplyAmongFiveThousandLiveObjects(benchmark::State& state) {
    Model model;
    // 5,000 live objects elsewhere on the map: 2,500 towns and 2,500 buildings.
    for (std::int32_t i = 0; i < 2500; ++i) {
        auto town = QVWorldTownModel::create();
        town->townId = i;
        town->playerId = "far" + std::to_string(i % 300);
        town->hexX = 1000 + i % 50;
        town->hexY = 1000 + i / 50;
        model.owners.push_back(QVTown::updateTownFromModel(town));
        auto building = QVWorldBuildingModel::create();
        building->buildingId = 500000 + i;
        building->hexX = -1000 - i % 50;
        building->hexY = -1000 - i / 50;
        model.owners.push_back(QVBuilding::updateBuildingFromModel(building));
    }
    // The segment's contents are live already: a later reply refreshes them.
    Value first = QVWorldHex::convert(mapDataReply());
    for (const char* key : {"world_towns", "world_buildings"})
        for (const auto& v : first[key].array()) {
            if (auto t = v.as<std::shared_ptr<QVTownModel>>().value_or(nullptr)) model.owners.push_back(QVTown::updateTownFromModel(t));
            if (auto b = v.as<std::shared_ptr<QVBuildingModel>>().value_or(nullptr))
                model.owners.push_back(QVBuilding::updateBuildingFromModel(b));
        }
    const Value reply = mapDataReply();
    for (auto _ : state) {
        Model::apply(QVWorldHex::convert(reply), qvservicetype::kGetMapData);
    }
    state.counters["live"] = static_cast<double>(model.owners.size());
}
BENCHMARK(BM_MapDataReplyAmongFiveThousandLiveObjects)->Unit(benchmark::kMicrosecond);

// A sync reply of 10 towns with 20 buildings each, every record new.
Value syncReply(int generation) {
    Array towns, buildings;
    for (std::int32_t t = 1; t <= 10; ++t) {
        auto town = QVPlayerTownModel::create();
        town->townId = t;
        town->playerId = "1001";
        town->type = t == 1 ? 2 : 1;
        town->radius = t == 1 ? 2 : 1;
        town->hexX = t * 10;
        town->hexY = -t * 10;
        town->morale = generation;
        towns.emplace_back(std::static_pointer_cast<platform::Object>(town));
        for (std::int32_t b = 0; b < 20; ++b) {
            auto building = QVPlayerBuildingModel::create();
            building->buildingId = t * 100 + b;
            building->buildingType = b == 0 ? 12005 : 12001 + b % 4;
            building->townId = t;
            building->playerId = "1001";
            building->hexX = t * 10 + b % 5;
            building->hexY = -t * 10 + b / 5;
            building->upgradeRank = 1;
            building->currentHealth = building->maxHealth = 1000;
            // A few are at work, so their timers are rebuilt too.
            if (b % 5 == 1) {
                building->state = "upgrading";
                building->deltaTimeActionComplete = 600 + generation;
            }
            buildings.emplace_back(std::static_pointer_cast<platform::Object>(building));
        }
    }
    return Value(platform::Dictionary{{"player_towns", Value(std::move(towns))}, {"player_buildings", Value(std::move(buildings))}});
}

void BM_PlayerSyncOfTenTownsAndTwoHundredBuildings(benchmark::State& state) {
    Model model;
    Model::apply(syncReply(0), qvservicetype::kLoadGame);
    // Two replies in turn, so that every record differs from the one held.
    const Value replies[] = {syncReply(1), syncReply(2)};
    int turn = 0;
    for (auto _ : state) {
        Model::apply(replies[turn], qvservicetype::kPlayerSync);
        turn ^= 1;
    }
    state.counters["towns"] = static_cast<double>(model.player->towns().size());
    state.counters["buildings"] = static_cast<double>(model.player->buildings().size());
}
BENCHMARK(BM_PlayerSyncOfTenTownsAndTwoHundredBuildings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
