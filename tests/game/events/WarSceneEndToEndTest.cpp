// The war scene after a real log-in against the development server, drawn headless with the
// bundle's layouts: entered as the matched popup enters it, its HUD shows the guilds, their points,
// the time left and the energy; an attack marches the army out and holds the HUD's buttons; the
// next war-info refresh brings the battle's report and the new points, which wait for the replay's
// end; the war's end asks for its popup and the leave button goes back to the map. Without war
// info the scene still builds, a layout change replaces the HUD, and a timed-out or failed attack
// is explained.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVWDHUD.h"
#include "game/events/QVWarScenes.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVHUDClasses.h"
#include "game/model/QVBattleReport.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/QVFrameEvents.h"

using namespace logintest;

namespace {

// A game object without the game's layers whose scenes are really made, with an overlay layer in
// the test's window; it notes the scene classes asked for.
class SceneGame : public QVGame {
public:
    void use(std::shared_ptr<QVGameView> view, std::shared_ptr<QVOverlayView> overlay) {
        gameView_ = std::move(view);
        overlayView_ = std::move(overlay);
    }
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
std::string report(const char* failure = "failure_wd_none") {
    return fmt::format(R"({{"_explicitType": "worlddom.battles.WDPlayerBattleReport", "id": 901, "failure_code": "{}",
        "wd_battle_report_type": "wd_battle_report_type_player", "wd_attack_type": "wd_attack_type_normal",
        "attacker": {}, "defender": {}}})",
                       failure, side("w1001", "Commander", 30, 24, 5), side("wd-2002", "Rival", 10, 0, 0));
}

class WarSceneEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        qvRegisterHUDClasses();
        qvRegisterWarSceneClasses();
        platform::ClassRegistry::shared().registerClass(QVGameScene::staticClassInfo());
        setUpWindow({"GameDialogs.json", "HUD.json", "WidgetsButtons.json", "BattleView.json", "WarScene.json"});
        overlay = QVOverlayView::create({0, 0, kWidth, kHeight});
        parent->insertSubview(overlay, 0);
        sceneGame->use(QVGameView::create(kWidth, kHeight, platform::InterfaceOrientation::LandscapeRight), overlay);
    }
    void TearDown() override {
        tearDownWindow();
        sceneGame.reset();
        QVUtilsCommon::setHooks({});
        QVGame::setSharedInstanceForTesting({});
        tearDownModel();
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
    std::shared_ptr<QVWorldDominationScene> scene() const {
        return std::dynamic_pointer_cast<QVWorldDominationScene>(sceneGame->currentScene());
    }
    // Moves the game's clock on and fires the timers that came due.
    void later(double seconds) {
        game.env.clock->advance(seconds);
        timers->updateTimers();
        game.env.loop->runUntilIdle();
    }
    // Plays the replay frame by frame until the result popup is asked for, waiting for the
    // simulation's thread (a frame of scene time at each turn of the loop, so the thread's result
    // is taken in between).
    void replay() {
        ASSERT_TRUE(runUntil([&] {
            if (logged("QVWDBattleResultPopup not available")) return true;
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(1.0 / 30));
            return false;
        }));
    }
    static bool buttonsEnabled(const QVWDHUD& hud) {
        return hud.reportsButton->isEnabled() && hud.enemiesButton->isEnabled() && hud.addEnergyButton->isEnabled();
    }
    static bool buttonsDisabled(const QVWDHUD& hud) {
        return !hud.reportsButton->isEnabled() && !hud.enemiesButton->isEnabled() && !hud.addEnergyButton->isEnabled();
    }

    std::shared_ptr<SceneGame> sceneGame = std::make_shared<SceneGame>();
    std::shared_ptr<QVOverlayView> overlay;
};

}  // namespace

TEST_F(WarSceneEndToEnd, AnAttackIsReplayedFromTheRefreshThatBringsItsReportThenTheWarEndsAndTheButtonLeaves) {
    auto war = logIn();
    ASSERT_TRUE(war);
    // The war, ending five minutes after the reply.
    std::string info;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qv::build::kSourceDir) / "tools/devserver/fixtures/commands/worlddom.worlddom.get_war_info.json", info));
    const std::string twoHours = "${SERVER_TIME:+7200}";
    ASSERT_NE(info.find(twoHours), std::string::npos);
    info.replace(info.find(twoHours), twoHours.size(), "${SERVER_TIME:+300}");
    giveReply("worlddom.worlddom", "get_war_info", info);
    war->refreshInfo();
    ASSERT_TRUE(runUntil([&] { return war->worldDominationInfo() && war->warEndTimer(); }));

    // Entered as the matched popup enters it.
    qvShowWorldDominationScene();
    auto s = scene();
    ASSERT_TRUE(s);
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
    auto pixels = draw();
    ASSERT_TRUE(hud->allianceNameLabel && hud->enemyAllianceNameLabel && hud->alliancePointsLabel && hud->enemyAlliancePointsLabel);
    EXPECT_EQ(hud->allianceNameLabel->title(), "Devs");
    EXPECT_EQ(hud->enemyAllianceNameLabel->title(), "Wolves");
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
    // The bar's fill reaches to 45 % of it: filled at a third, the bare back at two thirds.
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
    EXPECT_FALSE(logged("QVWDBattleResultPopup not available"));

    replay();
    EXPECT_TRUE(logged("QVWDBattleResultPopup not available")) << "the result popup was asked for";
    EXPECT_EQ(hud->alliancePointsLabel->title(), "15");
    EXPECT_EQ(hud->enemyAlliancePointsLabel->title(), "20");
    EXPECT_TRUE(buttonsEnabled(*hud));
    EXPECT_FALSE(war->freezePoints());
    EXPECT_EQ(s->battleView()->state(), QVBattleView::kInitialUnits) << "the army stands again";
    EXPECT_EQ(s->battleView()->initialUnits().size(), 2u);

    // The war's end asks for the war-end popup.
    EXPECT_FALSE(logged("QVWDWarEndPopup not available"));
    later(300);
    EXPECT_TRUE(logged("QVWDWarEndPopup not available"));
    draw();
    EXPECT_EQ(hud->warTimerLabel->title(), "00:00");

    // Leaving: the map scene is asked for; the switch releases the war scene, which stops the sync.
    std::weak_ptr<QVWorldDominationScene> gone = s;
    s.reset();
    settle();
    tap(*hud->leaveBattleButton);
    ASSERT_FALSE(sceneGame->asked.empty());
    EXPECT_EQ(sceneGame->asked.back(), "QVGameScene");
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
    replay();
    EXPECT_TRUE(logged("QVWDBattleResultPopup not available"));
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
