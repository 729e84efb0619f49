#pragma once
// The game's tables with the model's rows, a manual clock and timer manager, a local player of a
// chosen id, a small game object that records what the model asks of it, and clean indexes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "game/core/QVShellEvents.h"
#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVCommander.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVRecordClasses.h"
#include "game/model/QVTown.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVPlayerModel.h"
#include "game/session/QVGameCommon.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/GameCommandTestSupport.h"
#include "services/QVCommand.h"
#include "services/RGServerResult.h"
#include "services/XKLocalizer.h"
#include "services/XKServerCommand.h"

namespace modeltest {

// Records the model's calls on the game and answers tiles from a table.
class FakeGame : public QVGameCommon, public QVMapTileSource {
public:
    void dispatchTutorialEvent(const std::string& name) override { tutorialEvents.push_back(name); }
    void syncMapNow() override { ++mapSyncs; }
    std::shared_ptr<platform::Object> townCommanderOwnerForTownId(std::int32_t townId) const override {
        return QVCommander::ownerForTownId(townId);
    }
    std::shared_ptr<platform::Object> armyCommanderOwnerForArmyId(std::int32_t armyId) const override {
        return QVCommander::ownerForArmyId(armyId);
    }
    std::shared_ptr<QVMapTileSource> mapTileSource() const override {
        return std::const_pointer_cast<FakeGame>(sharedAs<FakeGame>());
    }
    std::shared_ptr<QVMapTile> getTileAtHexX(std::int32_t x, std::int32_t y) override {
        ++tileRequests;
        auto it = tiles.find({x, y});
        return it == tiles.end() ? nullptr : it->second;
    }

    std::vector<std::string> tutorialEvents;
    int mapSyncs = 0;
    int tileRequests = 0;
    std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<QVMapTile>> tiles;
};

struct Tile : QVMapTile {
    std::shared_ptr<QVTown> town() const override { return townValue; }
    std::shared_ptr<QVBuilding> building() const override { return buildingValue; }
    QVHexCoord hexCoord() const override { return hex; }
    QVAttackType getAttackType() const override { return attackType; }
    std::shared_ptr<QVTown> townValue;
    std::shared_ptr<QVBuilding> buildingValue;
    QVHexCoord hex;
    QVAttackType attackType = QVAttackType::None;
};

// A local player whose guild, league entry, research, incoming armies and buffs a test sets.
class Player : public QVPlayer {
public:
    std::string guildId() const override { return guild; }
    std::string guildName() const override { return guildNameValue; }
    bool hasResearchedTech(std::int32_t techId) const override { return researchedTechs.contains(techId); }
    std::vector<std::shared_ptr<QVIncomingArmyView>> incomingArmies() const override { return incoming; }
    float buffedResourceProductionMultiplierForResourceType(std::int32_t) const override { return production; }
    float buffedUnitTrainingTimeMultiplier() const override { return training; }
    std::shared_ptr<QVLeaderboardInfo> currentLeagueLeaderboard() const override { return league; }

    std::string guild, guildNameValue;
    std::set<std::int32_t> researchedTechs;
    std::vector<std::shared_ptr<QVIncomingArmyView>> incoming;
    float production = 1, training = 1;
    std::shared_ptr<QVLeaderboardInfo> league;
};

// Delegate of towns, buildings and the player that counts what it hears.
class Watcher : public platform::Object, public QVTownDelegate, public QVBuildingDelegate, public QVPlayerDelegate {
public:
    void townChanged(const std::shared_ptr<QVTown>&) override { ++townChanges; }
    void townDeleted(const std::shared_ptr<QVTown>&) override { ++townDeletions; }
    void buildingsChanged() override { ++buildingsChanges; }
    void buildingChanged(const std::shared_ptr<QVBuilding>&) override { ++buildingChanges; }
    void buildingDeleted(const std::shared_ptr<QVBuilding>&) override { ++buildingDeletions; }
    void townAdded(const std::shared_ptr<QVTown>&) override { ++townsAdded; }
    int townChanges = 0, townDeletions = 0, buildingsChanges = 0, buildingChanges = 0, buildingDeletions = 0, townsAdded = 0;
};

// The model's events of one test, in order.
class EventLog : public platform::Object {
public:
    static std::shared_ptr<EventLog> listen() {
        auto log = std::make_shared<EventLog>();
        auto& b = QVBroadcaster::sharedInstance();
        b.addEventListener(&EventLog::onTownsDownloaded, log, QVMsgTownsDownloadedEvent::kType);
        b.addEventListener(&EventLog::onTownsChanged, log, QVMsgTownsChangedEvent::kType);
        b.addEventListener(&EventLog::onBuildingsDownloaded, log, QVMsgBuildingsDownloadedEvent::kType);
        return log;
    }
    void onTownsDownloaded(const std::shared_ptr<QVMsgTownsDownloadedEvent>& e) { townsDownloaded.push_back(e); }
    void onTownsChanged(const std::shared_ptr<QVMsgTownsChangedEvent>& e) { townsChanged.push_back(e); }
    void onBuildingsDownloaded(const std::shared_ptr<QVMsgBuildingsDownloadedEvent>& e) { buildingsDownloaded.push_back(e); }

    std::vector<std::shared_ptr<QVMsgTownsDownloadedEvent>> townsDownloaded;
    std::vector<std::shared_ptr<QVMsgTownsChangedEvent>> townsChanged;
    std::vector<std::shared_ptr<QVMsgBuildingsDownloadedEvent>> buildingsDownloaded;
};

class ModelTest : public gametables::TablesTest {
protected:
    explicit ModelTest(const std::string& fixture = "model_rows.sql") : gametables::TablesTest(fixture) {}

    void SetUp() override {
        makeDispatchersOnTheSharedLoop();
        gametables::TablesTest::SetUp();
        platform::Bundle::resetMain();
        qvRegisterRecordClasses();
        QVBuildingModelCommon::resetRowCaches();
        cleanupLiveObjects();
        XKLocalizer::sharedInstance();
        game = std::make_shared<FakeGame>();
        QVGameCommon::setSharedInstance(game);
        setLocalPlayerId("1001");
        localPlayer = std::make_shared<Player>();
        // The same set-up QVPlayer::create gives, on the test's subclass.
        auto& broadcaster = QVBroadcaster::sharedInstance();
        broadcaster.addEventListener(&QVPlayer::onTownsDownloaded, std::static_pointer_cast<QVPlayer>(localPlayer),
                                     QVMsgTownsDownloadedEvent::kType);
        auto common = std::static_pointer_cast<QVPlayerCommon>(localPlayer);
        broadcaster.addEventListener(&QVPlayerCommon::onNewDeployedArmiesDownloaded, common, QVMsgNewArmiesDownloadedEvent::kType);
        broadcaster.addEventListener(&QVPlayerCommon::onNewIncomingArmiesDownloaded, common,
                                     QVMsgNewIncomingArmiesDownloadedEvent::kType);
        QVPlayerCommon::setLocalPlayerCommon(localPlayer);
    }

    void TearDown() override {
        kit::setStringLookup([](const std::string& key) -> std::optional<std::string> {
            return XKLocalizer::sharedInstance()->localizeString(key);
        });
        cleanupLiveObjects();
        QVBuildingModelCommon::resetRowCaches();
        QVSharedGameProperties::resetSharedInstance();
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVGameCommon::setSharedInstance(nullptr);
        dropUnsentCommands();
        gametables::TablesTest::TearDown();
    }

    // The service manager's dispatchers live as long as the process and pump the loop that was
    // the main one when they were made: a model test that sends a command must not make them on
    // its own loop, or every later log-in test in the process waits on a loop nobody turns.
    static void makeDispatchersOnTheSharedLoop() {
        const auto previous = platform::MainLoop::mainShared();
        platform::MainLoop::setMain(cmdtest::GameEnv::shared().loop);
        ServiceManager::mainDispatch();
        ServiceManager::worldDominationDispatch();
        platform::MainLoop::setMain(previous);
    }
    // Commands a test sent with no server behind it would otherwise lead the next log-in's first
    // batch in this process.
    static void dropUnsentCommands() {
        for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
            for (const auto& batch : dispatch->operations()) batch->cancel();
    }

    // In the game's teardown order.
    static void cleanupLiveObjects() {
        QVCommander::cleanup();
        QVBuilding::cleanup();
        QVIncomingArmy::cleanup();
        QVArmyCommon::cleanup();
        QVTown::cleanup();
    }

    static void setLocalPlayerId(const std::string& id) {
        if (id.empty()) {
            RGGameInformation::sharedInstance()->setPlayer(nullptr);
            return;
        }
        auto record = QVPlayerModel::create();
        record->setPlayerId(id);
        RGGameInformation::sharedInstance()->setPlayer(record);
    }

    // Translations of a few keys, marked so a test sees they were translated.
    static void translate(std::map<std::string, std::string> table) {
        kit::setStringLookup([table = std::move(table)](const std::string& key) -> std::optional<std::string> {
            auto it = table.find(key);
            if (it == table.end()) return std::nullopt;
            return it->second;
        });
    }

    static platform::Value decode(const std::string& json) { return xkDecodeJsonValue(json); }

    // A reply through the towns and the buildings, in the fan-out's order.
    static void apply(const std::string& json, int serviceType) {
        const platform::Value reply = decode(json);
        ASSERT_TRUE(reply.isDictionary()) << json;
        QVTown::notifyDataDownloaded(reply, serviceType);
        QVBuilding::notifyDataDownloaded(reply, serviceType);
    }

    // Moves the clock and runs the frame's timers.
    void advance(double seconds) {
        env.clock->advance(seconds);
        timers->advanceTime(seconds);
    }

    template <class T>
    static std::shared_ptr<T> record(const std::string& json) {
        return decode(json).as<std::shared_ptr<T>>().value_or(nullptr);
    }

    platform::ScopedClock scopedClock{env.clock};
    std::shared_ptr<FakeGame> game;
    std::shared_ptr<Player> localPlayer;
};

}  // namespace modeltest
