// Battle reports of a real log-in against the development server, through the game's own reply
// fan-out: the store's list and badge after log-in, a full report fetched by its window, the
// capture report, and a reply whose report list holds something that is no report.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ModelLoginTestSupport.h"
#include "game/battle/QVBattleScene.h"
#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVCaptureReport.h"
#include "game/records/QVUnit.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

using namespace logintest;

namespace {

class Listener : public platform::Object,
                 public QVPlayerBattleReportRequestDelegate,
                 public QVAlliedBattleReportListRequestDelegate,
                 public QVGetCaptureReportCommandProtocol,
                 public QVPlayerSyncCommandProtocol {
public:
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& r) override { reports.push_back(r); }
    void playerBattleReportRequestFailed() override { ++failures; }
    void serviceDidFinishGetCaptureReport(const Value& r) override { capture = r.as<std::shared_ptr<QVCaptureReport>>().value_or(nullptr), ++captures; }
    void serviceDidFinishPlayerSync() override { ++synced; }
    void minimalAlliedReportsReceived(const std::vector<std::shared_ptr<QVMinimalBattleReport>>& list) override { allied.push_back(list.size()); }
    void minimalAlliedReportsRequestFailed() override { ++failures; }
    std::vector<std::size_t> allied;
    std::vector<std::shared_ptr<QVBattleReport>> reports;
    std::shared_ptr<QVCaptureReport> capture;
    int failures = 0, captures = 0, synced = 0;
};

class BattleReportsEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        // The server stamps its replies with the real time: the reports of the log-in and those of
        // later replies are then dated on one clock.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }
    std::vector<std::int32_t> listedIds() const {
        std::vector<std::int32_t> ids;
        for (const auto& r : gameObject->battleReportList()->minimalPlayerBattles()) ids.push_back(r->battleReportId());
        return ids;
    }
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // The read marks of this test only.
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
};

// A game object that only records the scenes it is asked to show.
class WatchingGame : public QVGame {
public:
    void switchScene(const QVSceneClass& sceneClass, const Value& parameters) override {
        scenes.push_back(sceneClass);
        sceneParameters.push_back(parameters);
    }
    std::vector<QVSceneClass> scenes;
    std::vector<Value> sceneParameters;
};

}  // namespace

TEST_F(BattleReportsEndToEnd, LogInListsTheReportsAndFetchesAFullReportByItsWindow) {
    // Report 14 was read in an earlier session: the badge counts the other twelve.
    QVLocalData::readDataWithKeys({"1001_REPORTS_1001_14"});
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    ASSERT_EQ(steps.back(), "done");
    auto store = gameObject->battleReportList();
    ASSERT_EQ(store, QVBattleReportList::sharedInstance());
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{17, 11, 12, 13, 14, 15, 16, 18, 42, 43, 44, 45, 46})) << "newest first";
    EXPECT_EQ(store->unreadReports(), 12);
    // The unread invasion win of report 17 is announced once.
    const auto queued = QVPopupManager::sharedInstance()->runtimePopupsQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].popupClass, "QVInvasionsAttackResultMenu");
    EXPECT_EQ(queued[0].data["invasionId"].intValue(), 4);
    EXPECT_EQ(queued[0].data["waveId"].intValue(), 2);
    EXPECT_TRUE(queued[0].data["victory"].boolValue());

    // The full report of 14: one request for the whole window around it, in list order.
    control("DELETE", "requests");
    std::shared_ptr<QVMinimalBattleReport> fourteen;
    for (const auto& r : store->minimalPlayerBattles())
        if (r->battleReportId() == 14) fourteen = r;
    ASSERT_TRUE(fourteen);
    store->requestFullPlayerBattleReportForMinimalReport(fourteen, listener);
    ASSERT_TRUE(runUntil([&] { return !listener->reports.empty() || listener->failures > 0; }));
    const auto sent = bodiesWith("json_gateway", "get_battle_reports");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("method":"get_battle_reports","params":[[17,11,12,13,14,15,16,18,42,43]])"), std::string::npos) << sent[0];
    ASSERT_EQ(listener->reports.size(), 1u);
    EXPECT_EQ(listener->failures, 0);
    const auto full = listener->reports[0];
    EXPECT_EQ(full->battleReportId(), 14);
    EXPECT_EQ(full->attacker->units.size(), 2u);
    // The reply's full reports stand in the list as their own summaries and are cached.
    EXPECT_EQ(store->fullPlayerBattleReportsMap().count("1001_14"), 1u);
    EXPECT_EQ(store->fullPlayerBattleReportsMap().count("1001_13"), 1u);
    EXPECT_EQ(listedIds().size(), 13u);
    // The log-in's own runtime popups (the invasion result and the promotion), and no not-found popup.
    EXPECT_EQ(QVPopupManager::sharedInstance()->runtimePopupsQueued().size(), 2u) << "no not-found popup";

    // A second request of the same report is answered from the cache without a request.
    control("DELETE", "requests");
    store->requestFullPlayerBattleReportForMinimalReport(fourteen, listener);
    EXPECT_EQ(listener->reports.size(), 2u);
    EXPECT_EQ(listener->reports[1], full);
    EXPECT_TRUE(bodiesWith("json_gateway", "get_battle_reports").empty());
}

TEST_F(BattleReportsEndToEnd, TheCaptureReportAndAReplyWithAWrongKindOfReport) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));

    QVGetCaptureReportCommand::getCaptureReportWithDelegate(listener, "1001", 6);
    ASSERT_TRUE(runUntil([&] { return listener->captures > 0; }));
    ASSERT_TRUE(listener->capture);
    const auto& attackers = listener->capture->attackerUnits();
    ASSERT_EQ(attackers.size(), 3u) << "the untyped entry is left out";
    EXPECT_EQ(attackers[0]->unitId, 1);
    EXPECT_EQ(attackers[1]->unitId, 3);
    EXPECT_EQ(attackers[2]->unitId, 1);
    const auto sent = bodiesWith("json_gateway", "get_capture_details");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("method":"get_capture_details","params":["1001",6])"), std::string::npos) << sent[0];

    // A unit among the reports is logged and the summary beside it kept.
    std::vector<std::string> errors;
    platform::setLogSink([&](platform::LogLevel level, const std::string& line) {
        if (level == platform::LogLevel::Error) errors.push_back(line);
    });
    giveReply("players.players", "sync",
              R"({"battle_reports": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 3},
                                     {"_explicitType": "battles.MinimalPlayerBattle", "id": 19, "delta_time_battle_complete": -60,
                                      "attack_type": 6, "winner": 0, "attacker_player_id": "1001"}]})");
    QVPlayerSyncCommand::playerSyncWithDelegate(listener);
    ASSERT_TRUE(runUntil([&] { return listener->synced > 0; }));
    platform::setLogSink(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"Error: battle_reports includes incorrect objects!"}));
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{19, 17, 11, 12, 13, 14, 15, 16, 18, 42, 43, 44, 45, 46}));
    EXPECT_EQ(gameObject->battleReportList()->unreadReports(), 14);
}

TEST_F(BattleReportsEndToEnd, TheAlliedListIsFetchedOnceAndOnlyItsLatestCallerHears) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    auto store = gameObject->battleReportList();
    control("DELETE", "requests");
    auto earlier = std::make_shared<Listener>();
    store->requestMinimalAlliedBattlesWithDelegate(earlier);
    store->requestMinimalAlliedBattlesWithDelegate(listener);
    ASSERT_TRUE(runUntil([&] { return !listener->allied.empty() || listener->failures > 0; }));
    EXPECT_EQ(bodiesWith("json_gateway", "get_all_guild_battles").size(), 1u) << "one request in flight";
    EXPECT_EQ(listener->allied, (std::vector<std::size_t>{3})) << "the list fetch keeps every summary, the player's own too";
    EXPECT_TRUE(earlier->allied.empty()) << "the replaced caller is not answered";
    EXPECT_EQ(earlier->failures, 0);

    // Fetched once: a later caller is answered from the store at once.
    control("DELETE", "requests");
    auto later = std::make_shared<Listener>();
    store->requestMinimalAlliedBattlesWithDelegate(later);
    EXPECT_EQ(later->allied, (std::vector<std::size_t>{3}));
    EXPECT_TRUE(bodiesWith("json_gateway", "get_all_guild_battles").empty());
}

TEST_F(BattleReportsEndToEnd, WatchingAListedReportFetchesItTellsTheServerAndReplaysItAnUnknownIdIsOnlyLogged) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    auto watcher = std::make_shared<WatchingGame>();
    control("DELETE", "requests");

    watcher->watchBattle(77);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Battle report 77 is unknown"), lines.end());
    EXPECT_TRUE(watcher->scenes.empty());

    watcher->watchBattle(42);
    ASSERT_TRUE(runUntil([&] { return !watcher->scenes.empty(); }));
    platform::setLogSink(nullptr);
    ASSERT_EQ(watcher->scenes.size(), 1u);
    EXPECT_TRUE(watcher->scenes[0] == QVSceneClass::of<QVBattleScene>());
    const auto replayed = watcher->sceneParameters[0]["report"].as<std::shared_ptr<QVBattleReport>>().value_or(nullptr);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->battleReportId(), 42);
    EXPECT_EQ(replayed->attacker->units.size(), 10u);
    // Only the listed report was asked for, and the server hears that it was watched.
    const auto fetched = bodiesWith("json_gateway", "get_battle_reports");
    ASSERT_EQ(fetched.size(), 1u);
    const auto records = logRecords(1, "PLAYER_WATCHED_BATTLE");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rfind("message=message=PLAYER_WATCHED_BATTLE,message_type=BATTLE,", 0), 0u) << records[0];
    EXPECT_TRUE(records[0].ends_with(",battle_report_id=42")) << records[0];
}
