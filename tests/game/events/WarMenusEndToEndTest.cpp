// The war scene's reports, energy store and enemy list after a real log-in against the development
// server, drawn headless with the bundle's layouts and tapped through the window's touch path: the
// reports list drops the failed battle and opens a battle's details; two quick taps on the refill
// send one refill, whose stamina reaches the war; the enemy list covers the players behind the
// standing defense leaders and its barrier row attacks the barrier over the war's channel.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDEnemiesMenu.h"
#include "game/events/QVWDEnergyStoreMenu.h"
#include "game/events/QVWDHUD.h"
#include "game/events/QVWDReportsMenu.h"
#include "game/events/QVWarScenes.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"

using namespace logintest;

namespace {

// A second of the alliance war's week in 2012.
constexpr long long kMenusInWarWindow = 1350300000;

// A game object whose scenes are really made, with an overlay layer in the test's window.
class MenusSceneGame : public QVGame {
public:
    void use(std::shared_ptr<QVGameView> view, std::shared_ptr<QVOverlayView> overlay) {
        gameView_ = std::move(view);
        overlayView_ = std::move(overlay);
    }
};

class WarMenusEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel([this] { clock = std::make_unique<platform::ScopedClock>(game.env.clock); });
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterArmyMenuClasses();
        qvRegisterEventDialogs();
        qvRegisterWarSceneClasses();
        platform::ClassRegistry::shared().registerClass(QVGameScene::staticClassInfo());
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "HUD.json", "WidgetsButtons.json", "WidgetsControls.json", "WidgetsScroll.json", "BattleView.json",
                     "WarScene.json", "War.json", "WarMenus.json", "ArmyMenus.json", "Menus.json", "Reports.json", "BattleReportDetails.json"});
        overlay = QVOverlayView::create({0, 0, kWidth, kHeight});
        parent->insertSubview(overlay, 0);
        sceneGame->use(QVGameView::create(kWidth, kHeight, platform::InterfaceOrientation::LandscapeRight), overlay);
    }
    void TearDown() override {
        tearDownWindow();
        control("DELETE", "metadata");
        sceneGame.reset();
        game.env.loop->runUntilIdle();
        QVGame::setSharedInstanceForTesting({});
        tearDownModel();
        clock.reset();
    }

    // Logs in, makes the scene game the shared game object and enters the war scene with the
    // server's war; the scene's HUD fills the window.
    std::shared_ptr<QVWDHUD> enterTheWar() {
        auto login = startLogin();
        if (!runUntil([&] { return gameObject->told > 0; })) return nullptr;
        QVGame::setSharedInstanceForTesting(sceneGame);
        QVGameCommon::setSharedInstance(sceneGame);
        war = player->worldDominationWar();
        if (!war) return nullptr;
        // The war event's prices hold from the next reply on.
        control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kMenusInWarWindow));
        war->refreshInfo();
        if (!runUntil([&] { return war->worldDominationInfo() != nullptr; })) return nullptr;
        qvShowWorldDominationScene();
        auto s = std::dynamic_pointer_cast<QVWorldDominationScene>(sceneGame->currentScene());
        auto hud = s ? s->hud() : nullptr;
        if (!hud) return nullptr;
        scene = s;
        hud->view()->setFrame({0, 0, kWidth, kHeight});
        settle();
        return hud;
    }
    template <class D>
    std::shared_ptr<D> waitShown() {
        std::shared_ptr<D> d;
        if (!runUntil([&] { return (d = shown<D>()) != nullptr; })) return nullptr;
        settle();
        return d;
    }

    std::unique_ptr<platform::ScopedClock> clock;
    std::shared_ptr<MenusSceneGame> sceneGame = std::make_shared<MenusSceneGame>();
    std::shared_ptr<QVOverlayView> overlay;
    std::shared_ptr<QVWorldDominationScene> scene;
    std::shared_ptr<QVWorldDominationWar> war;
};

}  // namespace

TEST_F(WarMenusEndToEnd, ReportsTheEnergyStoreAndTheEnemiesFromTheWarScene) {
    auto hud = enterTheWar();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(hud->reportsButton && hud->enemiesButton && hud->addEnergyButton);

    // Reports: asked on the war's channel, the failed battle left out, the newest first.
    control("DELETE", "requests");
    tap(*hud->reportsButton);
    std::shared_ptr<QVWDReportsMenu> reports;
    ASSERT_TRUE(runUntil([&] { return (reports = shown<QVWDReportsMenu>()) && reports->wdBattleReports().size() == 3; }));
    settle();
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"get_wd_battle_reports")").size(), 1u);
    std::vector<QVBattleType> kinds;
    for (const auto& r : reports->wdBattleReports()) kinds.push_back(r->wdBattleReportType());
    EXPECT_EQ(kinds, (std::vector<QVBattleType>{QVBattleType::Player, QVBattleType::Bunker, QVBattleType::Fortification}));
    auto row = std::dynamic_pointer_cast<QVWDReportsPlayerBattleCell>(reports->collectionView->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(row && row->battlePointsGainedTextRun);
    EXPECT_EQ(row->battlePointsGainedTextRun->text(), " +40");

    // The newest row opens its details: the player's column left, the enemy's losses unknown.
    tap(*row);
    auto details = waitShown<QVWDBattleReportDetailsMenu>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->battleReport(), reports->wdBattleReports()[0]);
    const auto text = [&](int item) {
        auto cell = std::dynamic_pointer_cast<QVBattleReportDetailsValueCell>(details->collectionView->collectionView()->cellForItem({0, item}));
        return cell && cell->amountLabel ? cell->amountLabel->title() : std::string("<none>");
    };
    EXPECT_EQ(text(0), "POINTS GAINED: 40");
    EXPECT_EQ(text(1), "POINTS GAINED: 5");
    EXPECT_EQ(text(2), "UNIT VALUE LOST: 500");
    EXPECT_EQ(text(3), "???");
    EXPECT_EQ(text(4), "UNITS REBUILT: 35%");
    details->hide();
    reports->hide();
    settle();

    // The energy store: the war's price; two quick taps, one refill; its stamina reaches the war.
    tap(*hud->addEnergyButton);
    auto store = waitShown<QVWDEnergyStoreMenu>();
    ASSERT_TRUE(store && store->refillButton);
    EXPECT_FALSE(store->isOutOfEnergy);
    EXPECT_FLOAT_EQ(store->refillButton->price(), 50);
    control("DELETE", "requests");
    tap(*store->refillButton);
    tap(*store->refillButton);
    ASSERT_TRUE(runUntil([&] { return !store->isOpen(); }));
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"refill_stamina")").size(), 1u);
    EXPECT_EQ(war->worldDominationInfo()->player->baseStamina, 20);
    EXPECT_FALSE(war->attackInfo()) << "the HUD's store repeats no attack";
    settle();

    // The enemies: three of five leaders stand, so the others are covered.
    tap(*hud->enemiesButton);
    auto enemies = waitShown<QVWDEnemiesMenu>();
    ASSERT_TRUE(enemies && enemies->tableView && enemies->descriptionLabel);
    EXPECT_FALSE(enemies->descriptionLabel->isHidden());
    EXPECT_EQ(enemies->descriptionLabel->title(), "Defeat 3 of the 5 defense leaders to attack other enemies");
    ASSERT_EQ(enemies->enemies.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(enemies->isDefenseLeader(*enemies->enemies[i])) << i;
    auto first = std::dynamic_pointer_cast<QVWDEnemyListPlayerCell>(enemies->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(first && first->decriptionLabel);
    EXPECT_EQ(first->titleLabel->title(), "Rival");
    EXPECT_EQ(first->decriptionLabel->title(), "DEFENSE LEADER");
    // Each attack button shows its energy cost in yellow under its name.
    ASSERT_TRUE(first->normalAttackButton && first->powerAttackButton);
    const auto pixels = draw();
    for (const auto& button : {first->normalAttackButton, first->powerAttackButton}) {
        ASSERT_TRUE(button->energyLabel);
        EXPECT_EQ(button->energyLabel->superview().get(), button.get()) << button->name();
        EXPECT_TRUE(drawsColour(pixels, *button, 0xFFDC00)) << button->name() << " draws its cost";
    }
    EXPECT_EQ(first->normalAttackButton->energyLabel->title(), "-1 ENERGY");
    EXPECT_EQ(first->powerAttackButton->energyLabel->title(), "-3 ENERGY");
    auto locked = std::dynamic_pointer_cast<QVWDEnemyListPlayerCell>(enemies->cellForRow(*enemies->tableView, {1, 5}));
    ASSERT_TRUE(locked && locked->modalView);
    EXPECT_EQ(locked->titleLabel->title(), "Scout");
    EXPECT_FALSE(locked->modalView->isHidden()) << "a player behind the leaders is covered";

    // The barrier's attack, tapped: the list closes and the attack goes over the war's channel.
    auto wall = std::dynamic_pointer_cast<QVWDEnemyListWallCell>(enemies->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(wall && wall->normalAttackButton && wall->progressBar);
    EXPECT_EQ(wall->progressBar->text(), "600/900");
    control("DELETE", "requests");
    tap(*wall->normalAttackButton);
    const auto attacks = waitForBodies(1, "BatchController.wd_call", R"("method":"battle_fortification")");
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_NE(attacks[0].find(R"("params":["wd_attack_type_normal"])"), std::string::npos) << attacks[0];
    EXPECT_FALSE(enemies->isOpen());
}
