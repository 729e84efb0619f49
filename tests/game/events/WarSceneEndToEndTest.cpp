// The guild war after a real log-in against the development server, drawn headless with the
// bundle's layouts and tapped through the window's touch path: in the war event's window a match
// pushed over the uplink shows the matched popup with the rival; entering the war shows the war
// scene, whose HUD shows the guilds, their points, the time left and the energy; an attack marches
// the army out and holds the HUD's buttons; the next war-info refresh brings the battle's report and
// the new points, which wait for the replay's end and its result popup; attacking again from it
// sends a power attack; the war's end shows its popup, whose exit goes back to the map. Without war
// info the scene still builds, a layout change replaces the HUD and the leave button goes back; a
// timed-out or failed attack is explained. The guild menu's defense-leader button opens the
// leaders' choice through the game object.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"
#include "game/events/QVWDHUD.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWarScenes.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVGuildRecords.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVGameView.h"
#include "game/social/QVGuildMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "scenegraph/QVFrameEvents.h"

using namespace logintest;

namespace {

// A second of the alliance war's week in 2012, and the war's info at that time: it ends five minutes
// later and the player's energy was last counted ten minutes before.
constexpr long long kInWarWindow = 1350300000;
const std::string kSceneWarInfo = fmt::format(R"({{"wd_war_info": {{"_explicitType": "QVWorldDominationInfo", "war_id": "war-1", "end_time": "{}",
    "enemies": [{{"_explicitType": "QVWDEnemyInfo", "wd_player_id": "wd-2002", "wd_player_name": "Rival", "wd_total_unit_value": 350}}],
    "player_guild": {{"_explicitType": "QVWorldDominationGuild", "name": "Wolves", "wd_guild_battle_points": 10}},
    "enemy_guild": {{"_explicitType": "QVWorldDominationGuild", "name": "Ravens", "wd_guild_battle_points": 20}},
    "player": {{"_explicitType": "QVWorldDominationPlayer", "player_id": "1001", "wd_player_id": "w1001", "player_name": "Commander",
                "base_stamina": 8, "time_stamina_last_updated": "{}", "wd_world_id": "w-1"}},
    "player_units": [{{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 1, "amount": 30}},
                     {{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 2, "amount": 10}}]}}}})",
                                         kInWarWindow + 300, kInWarWindow - 600);

struct SceneUplinkProperties : QVUplinkGameProperties {};

// A game object without the game's layers whose scenes are really made, with an overlay layer in
// the test's window and the uplink's connection; it notes the scene classes asked for.
class SceneGame : public QVGame {
public:
    void use(std::shared_ptr<QVGameView> view, std::shared_ptr<QVOverlayView> overlay) {
        gameView_ = std::move(view);
        overlayView_ = std::move(overlay);
    }
    void useConnection(std::shared_ptr<QVConnectionManager> manager) { connectionManager_ = std::move(manager); }
    void switchScene(const QVSceneClass& sceneClass, const platform::Value& parameters) override {
        asked.push_back(sceneClass.info ? sceneClass.info->name() : std::string());
        QVGame::switchScene(sceneClass, parameters);
    }
    std::vector<std::string> asked;
};

// A participant of a war report with one stack of unit 1.
std::string side(const char* id, const char* name, int sent, int left, int points) {
    return fmt::format(R"({{"_explicitType": "worlddom.battles.WDBattleParticipant", "player_id": "{}", "player_name": "{}",
        "units": [{{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": {}}}],
        "units_remaining": [{{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": {}}}],
        "wd_player_battle_points_gained": {}}})",
                       id, name, sent, left, points);
}
// The report of the player's attack on "wd-2002".
std::string report(const char* failure = "failure_wd_none", int id = 901, const char* attack = "wd_attack_type_normal") {
    return fmt::format(R"({{"_explicitType": "worlddom.battles.WDPlayerBattleReport", "id": {}, "failure_code": "{}",
        "wd_battle_report_type": "wd_battle_report_type_player", "wd_attack_type": "{}",
        "attacker": {}, "defender": {}}})",
                       id, failure, attack, side("w1001", "Commander", 30, 24, 5), side("wd-2002", "Rival", 10, 0, 0));
}

class WarSceneEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        // The uplink's connection reads the shared clock: the test's own.
        setUpModel([this] { clock = std::make_unique<platform::ScopedClock>(game.env.clock); });
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterGuildMenus();
        qvRegisterArmyMenuClasses();
        qvRegisterEventDialogs();
        qvRegisterWarSceneClasses();
        platform::ClassRegistry::shared().registerClass(QVGameScene::staticClassInfo());
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "HUD.json", "WidgetsButtons.json", "WidgetsControls.json", "WidgetsScroll.json", "BattleView.json",
                     "WarScene.json", "War.json", "ArmyMenus.json", "Menus.json", "Guild.json"});
        overlay = QVOverlayView::create({0, 0, kWidth, kHeight});
        parent->insertSubview(overlay, 0);
        sceneGame->use(QVGameView::create(kWidth, kHeight, platform::InterfaceOrientation::LandscapeRight), overlay);
    }
    void TearDown() override {
        tearDownWindow();
        control("DELETE", "metadata");
        sceneGame.reset();
        connection.reset();
        game.env.loop->runUntilIdle();
        QVConnectionManagerHost::gameProperties().reset();
        QVUtilsCommon::setHooks({});
        QVGame::setSharedInstanceForTesting({});
        tearDownModel();
        clock.reset();
    }

    // Logs in and makes the scene game the shared game object; the player's war.
    std::shared_ptr<QVWorldDominationWar> logIn() {
        auto login = startLogin();
        if (!runUntil([&] { return gameObject->told > 0; })) return nullptr;
        QVGame::setSharedInstanceForTesting(sceneGame);
        QVGameCommon::setSharedInstance(sceneGame);
        // The war scene refreshes its info every two seconds.
        if (auto props = QVSharedGameProperties::sharedInstance()) props->wdInfoSyncInterval = platform::Value(2);
        return player->worldDominationWar();
    }
    // From the next reply on, the server's time is in the alliance war's week.
    void moveServerIntoTheWarWindow() { control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kInWarWindow)); }
    // The uplink with the game's handlers on it, subscribed.
    bool connectUplink() {
        QVConnectionManagerHost::gameProperties() = std::make_shared<SceneUplinkProperties>();
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
        connection = QVConnectionManager::create(timers, platform::Reachability::create(true));
        gameObject->useConnectionManager(connection);
        sceneGame->useConnection(connection);
        QVGame::registerUplinkHandlers();
        connection->startWithDelegate(nullptr);
        return runUntil([&] {
            const Value u = control("GET", "uplink");
            return u.find("subscribed") && u.find("subscribed")->intValue() == 1;
        });
    }
    void push(const std::string& message) {
        control("POST", "uplink/push", R"({"type": "server_message", "payload": [{"message": ")" + message + R"("}]})");
    }
    std::shared_ptr<QVWorldDominationScene> scene() const {
        return std::dynamic_pointer_cast<QVWorldDominationScene>(sceneGame->currentScene());
    }
    // Moves the game's clock on and fires the timers that came due.
    void later(double seconds) {
        game.env.clock->advance(seconds);
        timers->updateTimers();
        game.env.loop->runUntilIdle();
    }
    // Plays the replay frame by frame until the result popup of that report is up, waiting for
    // the simulation's thread (a frame of scene time at each turn of the loop, so the thread's
    // result is taken in between).
    std::shared_ptr<QVWDBattleResultPopup> replay(std::int64_t reportId) {
        std::shared_ptr<QVWDBattleResultPopup> popup;
        const bool shownUp = runUntil([&] {
            popup = shown<QVWDBattleResultPopup>();
            if (popup && popup->battleReport && popup->battleReport->battleReportId() == reportId) return true;
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(1.0 / 30));
            return false;
        });
        EXPECT_TRUE(shownUp) << "the result popup of report " << reportId;
        if (!shownUp) return nullptr;
        settle();
        return popup;
    }
    static bool buttonsEnabled(const QVWDHUD& hud) {
        return hud.reportsButton->isEnabled() && hud.enemiesButton->isEnabled() && hud.addEnergyButton->isEnabled();
    }
    static bool buttonsDisabled(const QVWDHUD& hud) {
        return !hud.reportsButton->isEnabled() && !hud.enemiesButton->isEnabled() && !hud.addEnergyButton->isEnabled();
    }

    std::unique_ptr<platform::ScopedClock> clock;
    std::shared_ptr<SceneGame> sceneGame = std::make_shared<SceneGame>();
    std::shared_ptr<QVOverlayView> overlay;
    std::shared_ptr<QVConnectionManager> connection;
};

}  // namespace

TEST_F(WarSceneEndToEnd, AMatchFoundIsFoughtFromTheWarSceneUntilTheWarEndsAndTheMapIsBack) {
    auto war = logIn();
    ASSERT_TRUE(war);
    moveServerIntoTheWarWindow();
    ASSERT_TRUE(connectUplink());
    control("DELETE", "requests");

    // The match, pushed over the uplink: the state, then the war's info, then the popup with the rival.
    giveReply("worlddom.worlddom", "get_war_info", kSceneWarInfo);
    push("WD_GUILD_MATCH_FOUND");
    std::shared_ptr<QVWDMatchedPopup> matched;
    ASSERT_TRUE(runUntil([&] { return (matched = shown<QVWDMatchedPopup>()) != nullptr; }));
    settle();
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->isWorldDomination()) << "the server's time is in the war's window";
    EXPECT_EQ(bodiesWith("BatchController.call", R"("method":"get_war_state")").size(), 1u);
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"get_war_info")").size(), 1u);
    ASSERT_TRUE(matched->rivalGuildNameLabel && matched->enterWarButton);
    EXPECT_EQ(matched->rivalGuildNameTextRun->text(), "Ravens");
    auto pixels = draw();
    // The layout's caption in white, the rival's name in yellow after it.
    EXPECT_TRUE(drawsColour(pixels, *matched->rivalGuildNameLabel, 0xFFFFFF)) << "the caption";
    EXPECT_TRUE(drawsColour(pixels, *matched->rivalGuildNameLabel, 0xFFDE00)) << "the rival's name";

    // Entering the war: the scene, every dialog gone.
    tap(*matched->enterWarButton);
    settle();
    auto s = scene();
    ASSERT_TRUE(s);
    EXPECT_EQ(sceneGame->asked.back(), "QVWorldDominationScene");
    EXPECT_TRUE(XKDialogManager::sharedDialogManager()->activeDialogs().empty());
    EXPECT_TRUE(qvInWorldDominationScene());
    EXPECT_TRUE(war->syncEnabled()) << "the info refreshes while the scene lives";
    auto hud = s->hud();
    ASSERT_TRUE(hud && hud->isViewLoaded());
    EXPECT_EQ(hud->view()->superview().get(), overlay.get()) << "the HUD lies in the game's overlay layer";
    EXPECT_EQ(s->battleView()->orientation(), QVBattleView::kIsometric);
    EXPECT_EQ(s->battleView()->initialUnits().size(), 2u) << "the war army stands on the field";
    hud->view()->setFrame({0, 0, kWidth, kHeight});
    settle();

    // The names and points of both guilds, the time left, and 9 of 20 energy (8, and one more for
    // the ten minutes since at six an hour).
    pixels = draw();
    ASSERT_TRUE(hud->allianceNameLabel && hud->enemyAllianceNameLabel && hud->alliancePointsLabel && hud->enemyAlliancePointsLabel);
    EXPECT_EQ(hud->allianceNameLabel->title(), "Wolves");
    EXPECT_EQ(hud->enemyAllianceNameLabel->title(), "Ravens");
    EXPECT_EQ(hud->alliancePointsLabel->title(), "10");
    EXPECT_EQ(hud->enemyAlliancePointsLabel->title(), "20");
    EXPECT_TRUE(drawsColour(pixels, *hud->allianceNameLabel, 0x66CCFF)) << "the player's guild in blue";
    EXPECT_TRUE(drawsColour(pixels, *hud->enemyAllianceNameLabel, 0xFF6666)) << "the enemy in red";
    EXPECT_TRUE(drawsColour(pixels, *hud->alliancePointsLabel, 0xFFFFFF));
    EXPECT_TRUE(drawsColour(pixels, *hud->enemyAlliancePointsLabel, 0xFFFFFF));
    EXPECT_LT(inWindow(*hud->allianceNameLabel).x, kWidth / 2.0);
    EXPECT_GT(inWindow(*hud->enemyAllianceNameLabel).x, kWidth / 2.0);
    EXPECT_TRUE(std::regex_match(hud->warTimerLabel->title(), std::regex("0[45]:[0-5][0-9]"))) << hud->warTimerLabel->title();
    EXPECT_TRUE(drawsColour(pixels, *hud->warTimerLabel, 0xFFDE00));
    ASSERT_TRUE(hud->energyProgressBar);
    EXPECT_EQ(hud->energyProgressBar->text(), "9");
    EXPECT_FLOAT_EQ(hud->energyProgressBar->percent(), 0.45f);
    // The bar's fill reaches to 45 % of it: filled at a tenth, the bare back at four fifths.
    const RGB filled = pixelIn(pixels, *hud->energyProgressBar, 0.1, 0.2), bare = pixelIn(pixels, *hud->energyProgressBar, 0.8, 0.2);
    EXPECT_TRUE(near(filled, 0x5AA0F0)) << filled.r << "," << filled.g << "," << filled.b;
    EXPECT_TRUE(near(bare, 0x282828)) << bare.r << "," << bare.g << "," << bare.b;
    EXPECT_TRUE(buttonsEnabled(*hud));

    // An attack as an enemy cell starts it: over the war's channel, and the HUD's buttons held.
    control("DELETE", "requests");
    war->attackPlayerWithWDPlayerId("wd-2002", false);
    ASSERT_TRUE(runUntil([&] { return war->pendingBattleTimer() != nullptr; }));
    const auto attacks = bodiesWith("BatchController.wd_call", R"("method":"battle_player")");
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_NE(attacks[0].find(R"("params":["wd-2002","wd_attack_type_normal"])"), std::string::npos) << attacks[0];
    EXPECT_TRUE(bodiesWith("BatchController.call", R"("method":"battle_player")").empty());
    EXPECT_TRUE(buttonsDisabled(*hud));
    EXPECT_EQ(s->battleView()->state(), QVBattleView::kMarching);

    // The next refresh carries the report and the new points; the points wait for the replay.
    giveReply("worlddom.worlddom", "get_war_info",
              R"({"wd_battle_report": )" + report() + R"(, "wd_points": {"wd_points_gained": 15, "enemy_wd_points_gained": 20}})");
    later(2);
    ASSERT_TRUE(runUntil([&] { return s->reportForActiveBattle() != nullptr; }));
    EXPECT_EQ(s->reportForActiveBattle()->battleReportId(), 901);
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"get_war_info")").size(), 1u);
    draw();
    EXPECT_EQ(hud->alliancePointsLabel->title(), "10") << "old points until the replay ends";
    EXPECT_TRUE(buttonsDisabled(*hud));
    EXPECT_FALSE(shown<QVWDBattleResultPopup>());

    // The replay's end: the battle's result, the new points, the army standing and the buttons free.
    auto result = replay(901);
    ASSERT_TRUE(result);
    EXPECT_EQ(hud->alliancePointsLabel->title(), "15");
    EXPECT_EQ(hud->enemyAlliancePointsLabel->title(), "20");
    EXPECT_TRUE(buttonsEnabled(*hud));
    EXPECT_FALSE(war->freezePoints());
    EXPECT_EQ(s->battleView()->state(), QVBattleView::kInitialUnits) << "the army stands again";
    EXPECT_EQ(s->battleView()->initialUnits().size(), 2u);
    ASSERT_TRUE(result->battlePointsEarnedLabel && result->powerAttackButton);
    EXPECT_EQ(result->battlePointsEarnedTextRun->text(), "5");
    pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *result->battlePointsEarnedLabel, 0xFFDE00)) << "the points earned";
    // Both attacks show what they cost, in yellow on the button.
    for (const auto& [button, cost] : {std::pair{result->normalAttackButton, "-1 ENERGY"}, std::pair{result->powerAttackButton, "-3 ENERGY"}}) {
        ASSERT_TRUE(button && button->energyLabel);
        EXPECT_EQ(button->energyLabel->title(), cost);
        EXPECT_EQ(button->energyLabel->superview().get(), button.get()) << cost;
        EXPECT_TRUE(drawsColour(pixels, *button->energyLabel, 0xFFDC00)) << cost;
    }

    // Power again: the same rival with a power attack; its reply brings the report, replayed at once.
    control("DELETE", "requests");
    giveReply("worlddom.worlddom", "battle_player", R"({"wd_battle_report": )" + report("failure_wd_none", 902, "wd_attack_type_power") + "}");
    tap(*result->powerAttackButton);
    const auto again = waitForBodies(1, "BatchController.wd_call", R"("method":"battle_player")");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].find(R"("params":["wd-2002","wd_attack_type_power"])"), std::string::npos) << again[0];
    auto second = replay(902);
    ASSERT_TRUE(second);
    EXPECT_FALSE(result->isOpen()) << "the first result closed with the attack";
    ASSERT_TRUE(second->closeButton());
    tap(*second->closeButton());
    settle();
    EXPECT_TRUE(XKDialogManager::sharedDialogManager()->activeDialogs().empty());

    // The war's end: its popup, and the timer at zero. The server's clock reaches the end with the
    // game's, and the refreshes due then keep answering this war, so a sync's reply that comes in
    // before the draw does not start another end timer.
    control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kInWarWindow + 300));
    control("POST", "replies", R"({"service": "worlddom.worlddom", "method": "get_war_info", "count": 100, "reply": )" + kSceneWarInfo + "}");
    later(300);
    std::shared_ptr<QVWDWarEndPopup> end;
    ASSERT_TRUE(runUntil([&] { return (end = shown<QVWDWarEndPopup>()) != nullptr; }));
    settle();
    draw();
    EXPECT_EQ(hud->warTimerLabel->title(), "00:00");

    // Its exit: the map scene, every dialog closed; the switch releases the war scene, which stops
    // the sync and takes the HUD along.
    std::weak_ptr<QVWorldDominationScene> gone = s;
    s.reset();
    ASSERT_TRUE(end->exitButton);
    tap(*end->exitButton);
    settle();
    EXPECT_EQ(sceneGame->asked.back(), "QVGameScene");
    EXPECT_TRUE(XKDialogManager::sharedDialogManager()->activeDialogs().empty());
    sceneGame->gameView()->handleChangeScene();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(war->syncEnabled());
    EXPECT_TRUE(overlay->subviews().empty()) << "the HUD went with the scene";
    EXPECT_FALSE(qvInWorldDominationScene());
}

TEST_F(WarSceneEndToEnd, WithoutWarInfoTheSceneBuildsEmptyAndALayoutChangeReplacesTheHUD) {
    auto war = logIn();
    ASSERT_TRUE(war);
    ASSERT_FALSE(war->worldDominationInfo());
    qvShowWorldDominationScene();
    auto s = scene();
    ASSERT_TRUE(s);
    auto hud = s->hud();
    ASSERT_TRUE(hud);
    draw();
    EXPECT_EQ(hud->allianceNameLabel->title(), "");
    EXPECT_EQ(hud->enemyAllianceNameLabel->title(), "");
    EXPECT_EQ(hud->alliancePointsLabel->title(), "0");
    EXPECT_EQ(hud->enemyAlliancePointsLabel->title(), "0");
    EXPECT_EQ(hud->warTimerLabel->title(), "00:00");
    EXPECT_EQ(hud->energyProgressBar->text(), "0");
    EXPECT_EQ(hud->energyProgressBar->percent(), 0.0f);
    EXPECT_TRUE(s->battleView()->initialUnits().empty());

    // Each live layout change puts a fresh HUD in the overlay layer; the replaced one is gone and
    // hears nothing more.
    std::weak_ptr<QVWDHUD> first = hud;
    hud.reset();
    platform::NotificationCenter::defaultCenter().post(QVWorldDominationScene::kConfigurationsUpdatedNotification);
    EXPECT_TRUE(first.expired());
    std::weak_ptr<QVWDHUD> second = s->hud();
    ASSERT_FALSE(second.expired());
    EXPECT_EQ(overlay->subviews().size(), 1u);
    platform::NotificationCenter::defaultCenter().post(QVWorldDominationScene::kConfigurationsUpdatedNotification);
    EXPECT_TRUE(second.expired());
    hud = s->hud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(overlay->subviews().size(), 1u);
    EXPECT_EQ(hud->view()->superview().get(), overlay.get());

    // The leave button asks for the map; the switch releases the war scene, which stops the sync.
    hud->view()->setFrame({0, 0, kWidth, kHeight});
    settle();
    std::weak_ptr<QVWorldDominationScene> gone = s;
    s.reset();
    tap(*hud->leaveBattleButton);
    EXPECT_EQ(sceneGame->asked.back(), "QVGameScene");
    sceneGame->gameView()->handleChangeScene();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(war->syncEnabled());
    EXPECT_TRUE(overlay->subviews().empty());
}

TEST_F(WarSceneEndToEnd, TimedOutFailedAndUnannouncedBattlesEndWithTheButtonsUsable) {
    auto war = logIn();
    ASSERT_TRUE(war);
    giveReply("worlddom.worlddom", "get_war_info",
              R"({"wd_war_info": {"_explicitType": "QVWorldDominationInfo", "war_id": "war-1", "end_time": "${SERVER_TIME:+7200}",
                 "player_units": [{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 1, "amount": 30}]}})");
    war->refreshInfo();
    ASSERT_TRUE(runUntil([&] { return war->worldDominationInfo() != nullptr; }));
    qvShowWorldDominationScene();
    auto s = scene();
    ASSERT_TRUE(s);
    auto hud = s->hud();
    hud->view()->setFrame({0, 0, kWidth, kHeight});

    // No report within the wait: the timeout's error popup, the army back, the buttons free.
    war->attackPlayerWithWDPlayerId("wd-2002", false);
    ASSERT_TRUE(runUntil([&] { return war->pendingBattleTimer() != nullptr; }));
    EXPECT_TRUE(buttonsDisabled(*hud));
    later(QVWorldDominationWar::kPendingBattleSeconds + 1);
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup) << "the timeout is explained";
    EXPECT_EQ(popup->errorString(), "WD_BATTLE_TIMEOUT");
    EXPECT_TRUE(buttonsEnabled(*hud));
    EXPECT_EQ(s->battleView()->state(), QVBattleView::kInitialUnits);
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);

    // A failed battle's code is the popup's key, taken as it is (never as a format).
    const std::string code = "WD_TARGET_%d_%s_GONE";
    giveReply("worlddom.worlddom", "battle_player", R"({"wd_battle_report": )" + report(code.c_str()) + "}");
    war->attackPlayerWithWDPlayerId("wd-2002", false);
    ASSERT_TRUE(runUntil([&] { return shown<QVErrorPopup>() != nullptr; }));
    settle();
    popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup && popup->messageLabel);
    EXPECT_EQ(popup->errorString(), code);
    EXPECT_EQ(popup->messageLabel->title(), qvReadableErrorKey(code));
    EXPECT_TRUE(buttonsEnabled(*hud));
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);

    // A report in the attack's own reply comes without a pending battle: replayed straight away,
    // the buttons never held.
    giveReply("worlddom.worlddom", "battle_player", R"({"wd_battle_report": )" + report() + "}");
    lines.clear();
    war->attackPlayerWithWDPlayerId("wd-2002", false);
    ASSERT_TRUE(runUntil([&] { return s->reportForActiveBattle() != nullptr; }));
    EXPECT_FALSE(war->pendingBattleTimer());
    EXPECT_TRUE(buttonsEnabled(*hud));
    EXPECT_TRUE(replay(901));
    EXPECT_TRUE(buttonsEnabled(*hud));

    // The map again, every dialog gone.
    QVErrorPopup::createWithErrorString("WD_BATTLE_TIMEOUT")->show();
    settle();
    ASSERT_TRUE(shown<QVErrorPopup>());
    qvShowGameScene();
    settle();
    EXPECT_FALSE(shown<QVErrorPopup>());
    EXPECT_EQ(sceneGame->asked.back(), "QVGameScene");
}

TEST_F(WarSceneEndToEnd, InTheWarWindowTheGuildMenusDefenseLeaderButtonOpensTheChoiceThroughTheGameObject) {
    auto war = logIn();
    ASSERT_TRUE(war);
    auto props = QVSharedGameProperties::sharedInstance();
    ASSERT_TRUE(props);
    props->enableWorldDomination = true;
    props->wdMaxDefenseLeaders = 2;
    // The war's state is asked for; its reply brings the server's time in the war's window.
    moveServerIntoTheWarWindow();
    war->refreshState();
    ASSERT_TRUE(runUntil([&] {
        const auto event = QVEventLeaderboardStaticObject::getActiveEvent();
        return event && event->isWorldDomination();
    }));
    auto menu = QVGuildMenu::create();
    menu->show();
    ASSERT_TRUE(runUntil([&] { return !menu->isLoading(); }));
    settle();
    ASSERT_TRUE(menu->defenseLeaderButton);
    ASSERT_FALSE(menu->defenseLeaderButton->isHidden()) << "the war is on";
    tap(*menu->defenseLeaderButton);
    std::shared_ptr<QVGuildAssignDefenseLeaderPopup> popup;
    ASSERT_TRUE(runUntil([&] { return (popup = shown<QVGuildAssignDefenseLeaderPopup>()) != nullptr; }));
    settle();

    // The guild's five members by rank, then name; its two leaders ticked, at the cap: the
    // warning, and only the leaders' boxes free.
    std::vector<std::string> names;
    for (const auto& m : popup->members) names.push_back(m->playerName);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo", "Bob", "al", "Dee"}));
    EXPECT_EQ(popup->originalPromoteMembers, (std::set<std::int64_t>{2002, 5005}));
    const auto cellOf = [&](const std::string& name) -> std::shared_ptr<QVGuildAssignDefenseLeaderCell> {
        for (int row = 0; row < static_cast<int>(popup->members.size()); ++row) {
            const platform::ui::IndexPath path{0, row};
            popup->tableView->scrollToRow(path, platform::ui::ScrollPosition::Top, false);
            popup->tableView->layoutIfNeeded();
            auto cell = std::dynamic_pointer_cast<QVGuildAssignDefenseLeaderCell>(popup->tableView->cellForRow(path));
            if (cell && cell->guildMember && cell->guildMember->playerName == name) return cell;
        }
        return nullptr;
    };
    auto pixels = draw();
    ASSERT_TRUE(popup->warningLabel);
    EXPECT_FALSE(popup->warningLabel->isHidden());
    EXPECT_TRUE(drawsColour(pixels, *popup->warningLabel, 0xEF5350)) << "the warning on screen";
    auto dee = cellOf("Dee");
    ASSERT_TRUE(dee && dee->checkbox);
    EXPECT_TRUE(dee->checkbox->checked());
    auto al = cellOf("al");
    ASSERT_TRUE(al && al->checkbox);
    EXPECT_FALSE(al->checkbox->isEnabled());

    // Dee out, al in, through the boxes on screen; the confirm sends both as numbers.
    dee = cellOf("Dee");
    settle();
    tap(*dee->checkbox);
    EXPECT_FALSE(dee->checkbox->checked());
    EXPECT_TRUE(popup->warningLabel->isHidden());
    al = cellOf("al");
    settle();
    ASSERT_TRUE(al->checkbox->isEnabled());
    tap(*al->checkbox);
    EXPECT_TRUE(al->checkbox->checked());
    EXPECT_FALSE(popup->warningLabel->isHidden());
    control("DELETE", "requests");
    auto confirm = named(*popup->view(), "confirm");
    ASSERT_TRUE(confirm);
    tap(*confirm);
    const auto sent = waitForBodies(1, "json_gateway", R"("method":"assign_defense_leaders")");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("params":[[3003],[5005]])"), std::string::npos) << sent[0];
    settle();
    EXPECT_FALSE(popup->isOpen());
}

TEST(WarHUD, EnergyFractionsStayBetweenZeroAndOne) {
    const struct {
        std::int32_t stamina, full;
        float fraction;
    } cases[] = {{9, 20, 0.45f}, {0, 20, 0}, {20, 20, 1}, {25, 20, 1}, {0, 0, 0}, {5, 0, 1}, {5, -10, 0}, {-3, 20, 0},
                 {INT32_MAX, 1, 1}};
    for (const auto& c : cases) {
        const float f = QVWDHUD::energyFraction(c.stamina, c.full);
        EXPECT_FALSE(std::isnan(f)) << c.stamina << "/" << c.full;
        EXPECT_FLOAT_EQ(f, c.fraction) << c.stamina << "/" << c.full;
    }
}
