// The reports menu after a real log-in against the development server, drawn headless with the
// bundle's layouts and generated pictures: opened as the main menu opens it, it reads every report,
// shows the history newest first with each row's result, and a tap on a row (through the window's
// touch path) fetches the full report with the window of summaries around it. Each row kind opens
// its screen, read by pixels at the places the layouts give: the battle details with its replay and
// guild broadcast, the scouting menu's three tabs, the starvation list, and the army tabs.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/battle/QVBattleScene.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/reports/QVBattleReportDetailsMenu.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/reports/QVReportsDeployedTab.h"
#include "game/reports/QVReportsIncomingArmiesTab.h"
#include "game/reports/QVReportsMenu.h"
#include "game/reports/QVScoutingReportDetailsMenu.h"
#include "game/reports/QVStarvationReportDetailsMenu.h"
#include "game/session/QVChatManager.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTableView.h"
#include "kit/QVLocalData.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

using namespace logintest;

namespace {

class ReportsMenuEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterReportsMenuClasses();
        qvRegisterReportsArmyTabs();
        qvRegisterBattleReportDetailsClasses();
        qvRegisterScoutingReportClasses();
        setUpWindow({"GameDialogs.json", "WidgetsScroll.json", "Reports.json", "ReportsArmies.json", "TownMenus.json", "BattleReportDetails.json",
                     "ScoutingReports.json"});
    }
    void TearDown() override {
        tearDownWindow();
        menu_.reset();
        // What the game object's hooks and a replaying game left behind.
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        QVChatManager::setSharedInstance({});
        QVGame::setSharedInstanceForTesting({});
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }
    // Logs in and opens the menu as the main menu does; its first tab.
    std::shared_ptr<QVReportsPlayerBattleHistoryTab> openMenu() {
        auto login = startLogin();
        if (!runUntil([&] { return gameObject->told > 0; })) return nullptr;
        menu_ = std::dynamic_pointer_cast<QVReportsMenu>(qvMakeMenuNamed("QVReportsMenu"));
        if (!menu_) return nullptr;
        menu_->show();
        settle();
        return std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu_->selectedTab());
    }
    // Scrolls a report's row into view, taps it and waits for its details.
    void tapReport(QVReportsPlayerBattleHistoryTab& tab, std::int32_t id) {
        const auto& list = tab.minimalReports();
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->battleReportId() == id; });
        ASSERT_NE(at, list.end()) << id;
        const platform::ui::IndexPath path{0, static_cast<int>(at - list.begin())};
        auto& grid = *tab.collectionView->collectionView();
        grid.scrollToItem(path, platform::ui::ScrollPosition::Top, false);
        grid.layoutIfNeeded();
        auto cell = grid.cellForItem(path);
        ASSERT_TRUE(cell) << id << " at " << path.item;
        tap(*cell, 0.3, 0.5);
        ASSERT_TRUE(runUntil([&] { return !tab.isBlocking(); }));
        settle();
    }

    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
    std::shared_ptr<QVReportsMenu> menu_;
};

// A game object without layers whose scenes are really made, so that a replay can be seen running.
class ReplayingGame : public QVGame {
public:
    void useGameView(std::shared_ptr<QVGameView> view) { gameView_ = std::move(view); }
};

}  // namespace

TEST_F(ReportsMenuEndToEnd, TheMenuReadsTheReportsShowsTheirResultsAndFetchesATappedOneWithItsNeighbours) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    auto store = gameObject->battleReportList();
    ASSERT_GT(store->unreadReports(), 0);

    // As the main menu opens it: by class name, then shown.
    auto menu = std::dynamic_pointer_cast<QVReportsMenu>(qvMakeMenuNamed("QVReportsMenu"));
    ASSERT_TRUE(menu);
    menu->show();
    settle();
    auto tab = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu->selectedTab());
    ASSERT_TRUE(tab) << "tab 0";
    EXPECT_EQ(store->unreadReports(), 0) << "the menu badge's count";
    const auto viewed = QVLocalData::localViewedData();
    std::vector<std::int32_t> listed;
    for (const auto& r : tab->minimalReports()) {
        listed.push_back(r->battleReportId());
        EXPECT_TRUE(viewed.contains("1001_REPORTS_" + r->key())) << r->key();
    }
    EXPECT_EQ(listed, (std::vector<std::int32_t>{17, 11, 12, 13, 14, 15, 16, 18, 42, 43, 44, 45, 46}));

    // The layout is authored at twice the phone's size: the menu (460 x 300) is centred, its
    // wrapper 10, 50 inside it, rows 50 high 5 apart after a 5 point inset; a row's thumbs sit
    // 6, 14 into it, 22 across.
    const auto pixels = draw();
    const auto thumbCentre = [](int row) { return std::pair{10 + 10 + 5 + 6 + 11, 10 + 50 + 5 + row * 55 + 14 + 11}; };
    struct Row {
        int row;
        bool won;
    } rows[] = {{0, true}, {1, true}, {3, true}};  // 17 the invasion beaten, 11 an outpost won, 13 starvation (nobody beat it)
    for (const auto& r : rows) {
        const auto [x, y] = thumbCentre(r.row);
        const RGB c = at(pixels, x, y);
        if (r.won) {
            EXPECT_TRUE(c.g > 150 && c.r < 100) << "row " << r.row << ": " << c.r << "," << c.g << "," << c.b;
        } else {
            EXPECT_TRUE(c.r > 150 && c.g < 100) << "row " << r.row << ": " << c.r << "," << c.g << "," << c.b;
        }
    }

    // A tap on the starvation row asks for its full report with the summaries around it.
    control("DELETE", "requests");
    const auto [x, y] = thumbCentre(3);
    tap(x + 150, y);
    EXPECT_TRUE(tab->isBlocking()) << "taps wait for the report";
    ASSERT_TRUE(runUntil([&] { return !tab->isBlocking(); }));
    const auto sent = bodiesWith("json_gateway", "get_battle_reports");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("method":"get_battle_reports","params":[[17,11,12,13,14,15,16,18,42]])"), std::string::npos) << sent[0];
    EXPECT_TRUE(store->fullPlayerBattleReportsMap().count("1001_13"));
    settle();
    bool starvationShown = false;
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
        if (std::dynamic_pointer_cast<QVStarvationReportDetailsMenu>(d)) starvationShown = true;
    EXPECT_TRUE(starvationShown) << "the starvation row opens the starvation details";
    // 3 of 10 starved; the other unit has no lost entry, so all 4 were lost.
    auto starvation = shown<QVStarvationReportDetailsMenu>();
    ASSERT_TRUE(starvation && starvation->collectionView);
    const auto starved = draw();
    struct Unit {
        int item;
        const char *sent, *lost;
    } units[] = {{0, "SENT 10", "LOST 3"}, {1, "SENT 4", "LOST 4"}};
    for (const auto& u : units) {
        auto cell = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(starvation->collectionView->cellForItemAtIndexPath({0, u.item}));
        ASSERT_TRUE(cell && cell->amountLabel && cell->killedLabel) << u.item;
        EXPECT_EQ(cell->amountLabel->title(), u.sent);
        EXPECT_EQ(cell->killedLabel->title(), u.lost);
        const RGB c = pixelIn(starved, *cell, 0.01, 0.5);
        EXPECT_TRUE(near(c, 0x4682B4)) << "the player's unit colour, item " << u.item << ": " << c.r << "," << c.g << "," << c.b;
        EXPECT_TRUE(drawsColour(starved, *cell->killedLabel, 0xFFD000)) << "the lost amount in gold";
    }

    // The other tabs are made by number: the deployed and incoming armies.
    menu->didTapDeployedButton();
    EXPECT_EQ(menu->selectedTab() ? menu->selectedTab()->className() : "", "QVReportsDeployedTab");
    menu->didTapIncomingButton();
    EXPECT_EQ(menu->selectedTab() ? menu->selectedTab()->className() : "", "QVReportsIncomingArmiesTab");
    menu->hide();
}

TEST_F(ReportsMenuEndToEnd, AWonAttackShowsItsResultLootAndArmiesAndIsBroadcastToTheGuildChannel) {
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    // The chat channels are named by the game object's hooks, as in the game.
    auto hooks = QVGameHooks::install(gameObject);
    gameObject->useConnectionManager(QVConnectionManager::create(timers));
    auto chat = QVChatManager::create();
    QVChatManager::setSharedInstance(chat);

    // Report 14: a raid won with iron 100, oil 0 and one item.
    tapReport(*tab, 14);
    auto details = shown<QVBattleReportDetailsMenu>();
    ASSERT_TRUE(details) << "a battle opens the battle details";
    const auto pixels = draw();
    ASSERT_TRUE(details->battleResultLabel);
    EXPECT_TRUE(drawsColour(pixels, *details->battleResultLabel, 0x32CD32)) << "the success colour";
    EXPECT_FALSE(drawsColour(pixels, *details->battleResultLabel, 0xFF3030)) << "not the defeat colour";
    // One resource slot and one item slot are filled; the places of the next ones show what is behind.
    ASSERT_GE(details->resourceSlots().size(), 2u);
    ASSERT_GE(details->lootSlots().size(), 2u);
    EXPECT_FALSE(details->resourceSlots()[0]->isHidden());
    EXPECT_TRUE(details->resourceSlots()[1]->isHidden()) << "oil 0 fills no slot";
    EXPECT_EQ(details->resourceSlots()[0]->amountLabel->title(), "x100");
    for (const auto* slots : {&details->resourceSlots(), &details->lootSlots()}) {
        const RGB filled = pixelIn(pixels, *(*slots)[0], 0.98, 0.5), empty = pixelIn(pixels, *(*slots)[1], 0.98, 0.5);
        EXPECT_FALSE(near(filled, empty.r << 16 | empty.g << 8 | empty.b)) << filled.r << "," << filled.g << "," << filled.b;
    }
    // The grid: the player attacked, so the left column is the player's (blue), the right the enemy's (red).
    struct Cell {
        int item, colour;
    } cells[] = {{0, 0x2E6FB0}, {1, 0xA83232}, {6, 0x2E8F5A}, {7, 0x8F5A2E}};
    for (const auto& c : cells) {
        auto cell = details->collectionView->cellForItemAtIndexPath({0, c.item});
        ASSERT_TRUE(cell) << c.item;
        const RGB got = pixelIn(pixels, *cell, 0.01, 0.5);
        EXPECT_TRUE(near(got, c.colour)) << "item " << c.item << ": " << got.r << "," << got.g << "," << got.b;
    }

    // Broadcast: the report's short description goes to the guild's channel.
    ASSERT_TRUE(details->broadcastBattleReportButton);
    ASSERT_FALSE(details->broadcastBattleReportButton->isHidden());
    tap(*details->broadcastBattleReportButton);
    const auto bodies = waitForBodies(1, "json_gateway", R"("method":"channels")");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":["\/guild_501","Rival at 7,7 has: 0 morale, 20 Rifles."])"), std::string::npos) << bodies[0];
}

TEST_F(ReportsMenuEndToEnd, WatchBattleReplaysACompleteReportAndExplainsAnIncompleteOne) {
    // The server answers report 14 at level 1 this time.
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands/battles.battle.get_battle_reports.json", json));
    const std::string complete = R"("report_level": 2)";
    const auto at = json.find(complete);
    ASSERT_LT(at, json.find(R"("id": 13,)")) << "the first report is 14";
    json.replace(at, complete.size(), R"("report_level": 1)");
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    giveReply("battles.battle", "get_battle_reports", json);
    auto game = std::make_shared<ReplayingGame>();
    game->useGameView(QVGameView::create(kWidth, kHeight, platform::InterfaceOrientation::LandscapeRight));
    QVGame::setSharedInstanceForTesting(game);

    tapReport(*tab, 14);
    auto details = shown<QVBattleReportDetailsMenu>();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->battleReport()->reportLevel, 1);
    auto watch = named(*details->view(), "watchBattle");
    ASSERT_TRUE(watch);
    control("DELETE", "requests");
    tap(*watch);
    EXPECT_TRUE(logged("Watch Battle!"));
    EXPECT_FALSE(game->currentScene()) << "no replay";
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup) << "the incomplete report is explained";
    ASSERT_TRUE(popup->messageLabel);
    EXPECT_EQ(popup->messageLabel->title(), "Only a complete battle report can be replayed.");
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);

    // Report 42 came complete with the same reply.
    menu_->show();
    settle();
    tab = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu_->selectedTab());
    ASSERT_TRUE(tab);
    tapReport(*tab, 42);
    details = shown<QVBattleReportDetailsMenu>();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->battleReport()->reportLevel, 2);
    lines.clear();
    tap(*named(*details->view(), "watchBattle"));
    EXPECT_TRUE(logged("Watch Battle!"));
    EXPECT_TRUE(qvSceneIs<QVBattleScene>(game->currentScene())) << "the replay runs";
    const auto records = logRecords(1, "PLAYER_WATCHED_BATTLE");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rfind("message=message=PLAYER_WATCHED_BATTLE,message_type=BATTLE,", 0), 0u) << records[0];
    EXPECT_TRUE(records[0].ends_with(",battle_report_id=42")) << records[0];
}

TEST_F(ReportsMenuEndToEnd, TheScoutingMenuShowsEachOfItsThreeTabsWhenTheirButtonsAreTapped) {
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    tapReport(*tab, 45);  // the player's scout at the full level
    auto scouting = shown<QVScoutingReportDetailsMenu>();
    ASSERT_TRUE(scouting) << "a scout opens the scouting menu";
    ASSERT_TRUE(scouting->battleButton && scouting->unitsButton && scouting->locationButton && scouting->wrapperView);
    const std::shared_ptr<QVButton> buttons[] = {scouting->battleButton, scouting->unitsButton, scouting->locationButton};
    const char* tabs[] = {"QVScoutingReportBattleTab", "QVScoutingReportUnitsTab", "QVScoutingReportLocationTab"};
    std::vector<std::vector<std::uint8_t>> contents;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) tap(*buttons[i]);
        settle();
        ASSERT_TRUE(scouting->selectedTab());
        EXPECT_EQ(scouting->selectedTab()->className(), tabs[i]);
        const auto pixels = draw();
        // The selected tab's button takes the selected look; the others keep the plain one.
        for (int b = 0; b < 3; ++b) {
            const RGB c = pixelIn(pixels, *buttons[b], 0.04, 0.15);
            EXPECT_TRUE(near(c, b == i ? 0xE8B82D : 0x8A6D2B)) << "tab " << i << " button " << b << ": " << c.r << "," << c.g << "," << c.b;
        }
        contents.push_back(pixelsOf(pixels, *scouting->wrapperView));
    }
    EXPECT_NE(contents[0], contents[1]);
    EXPECT_NE(contents[1], contents[2]);
    EXPECT_NE(contents[0], contents[2]);
    EXPECT_TRUE(logged("Select Tab 1!"));
    EXPECT_TRUE(logged("Select Tab 2!"));
}

TEST_F(ReportsMenuEndToEnd, EveryHistoryRowOpensItsReportAndAMissingReportIsExplained) {
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    // The game's own error road: the popup from the game data's error table.
    struct Presenter : QVCommandPresenter {
        void showErrorPopup(const std::string& reason) override { QVErrorPopup::createWithErrorString(reason)->show(); }
    };
    const auto presenter = std::make_shared<Presenter>();
    const auto previous = QVCommandHost::presenter();
    QVCommandHost::presenter() = presenter;
    struct Restore {
        std::weak_ptr<QVCommandPresenter> previous;
        ~Restore() { QVCommandHost::presenter() = previous; }
    } restore{previous};
    // The server's first reply lacks report 14: the popup says so, with a button to close it.
    giveReply("battles.battle", "get_battle_reports", R"({"battle_reports": []})");
    tapReport(*tab, 14);
    EXPECT_FALSE(shown<QVBattleReportDetailsMenu>());
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup) << "the missing report is explained";
    ASSERT_TRUE(popup->messageLabel && popup->confirmButton);
    EXPECT_EQ(popup->messageLabel->title(), "This battle report is no longer available.");
    EXPECT_EQ(popup->confirmButton->title(), "OK");
    EXPECT_FALSE(popup->confirmButton->isHidden());
    tap(*popup->confirmButton);
    settle();
    EXPECT_FALSE(shown<QVErrorPopup>()) << "OK closes it";

    // The server's own replies: every row but the starvation and the scouts opens the battle details.
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    for (const std::int32_t id : {17, 11, 12, 14, 15, 16, 18, 42, 43, 44}) {
        SCOPED_TRACE(id);
        menu_->show();
        settle();
        tab = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu_->selectedTab());
        ASSERT_TRUE(tab);
        tapReport(*tab, id);
        const bool scout = id == 16;
        if (scout) {
            EXPECT_TRUE(shown<QVScoutingReportDetailsMenu>());
        } else {
            auto details = shown<QVBattleReportDetailsMenu>();
            ASSERT_TRUE(details) << "no details for " << id;
            EXPECT_EQ(details->battleReport()->battleReportId(), id);
        }
        EXPECT_FALSE(shown<QVErrorPopup>());
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    }
}

TEST_F(ReportsMenuEndToEnd, TheScoutedArmyShowsEachUnitInItsOwnPlace) {
    const struct {
        std::int32_t report;
        std::size_t cells;
    } cases[] = {{45, 3}, {46, 1}};  // the full scout's three units; the partial one's unknown line
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        if (c.report != cases[0].report) {
            menu_->show();
            settle();
            tab = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu_->selectedTab());
            ASSERT_TRUE(tab);
        }
        tapReport(*tab, c.report);
        auto scouting = shown<QVScoutingReportDetailsMenu>();
        ASSERT_TRUE(scouting && scouting->unitsButton);
        tap(*scouting->unitsButton);
        settle();
        auto units = std::dynamic_pointer_cast<QVScoutingReportUnitsTab>(scouting->selectedTab());
        ASSERT_TRUE(units);
        auto panel = std::dynamic_pointer_cast<QVArmyInfoPanel>(units->armyInfoPanel);
        ASSERT_TRUE(panel);
        // Each shown line is a name and an amount; all of them in the panel, none over another.
        std::vector<std::shared_ptr<XKLabel>> cells;
        for (std::size_t i = 0; i < panel->unitNameLabels.size(); ++i)
            if (!panel->unitNameLabels[i]->isHidden()) cells.insert(cells.end(), {panel->unitNameLabels[i], panel->unitQuantityLabels[i]});
        ASSERT_EQ(cells.size(), 2 * c.cells);
        const auto pixels = draw();
        const auto panelTop = inWindow(*panel, 0, 0), panelBottom = inWindow(*panel, 1, 1);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto a = inWindow(*cells[i], 0, 0), b = inWindow(*cells[i], 1, 1);
            EXPECT_GT(b.x - a.x, 10) << "cell " << i << " has room for its text";
            EXPECT_GE(a.x, panelTop.x - 0.5) << i;
            EXPECT_GE(a.y, panelTop.y - 0.5) << i;
            EXPECT_LE(b.x, panelBottom.x + 0.5) << i;
            EXPECT_LE(b.y, panelBottom.y + 0.5) << i;
            const auto colour = cells[i]->fontColor().value_or(platform::Color{1, 1, 1, 1});
            const int rgb = static_cast<int>(colour.red * 255 + 0.5) << 16 | static_cast<int>(colour.green * 255 + 0.5) << 8 | static_cast<int>(colour.blue * 255 + 0.5);
            EXPECT_TRUE(drawsColour(pixels, *cells[i], rgb)) << "cell " << i << " draws " << cells[i]->title();
            for (std::size_t j = 0; j < i; ++j) {
                const auto c0 = inWindow(*cells[j], 0, 0), c1 = inWindow(*cells[j], 1, 1);
                const bool apart = b.x <= c0.x + 0.5 || c1.x <= a.x + 0.5 || b.y <= c0.y + 0.5 || c1.y <= a.y + 0.5;
                EXPECT_TRUE(apart) << "cells " << j << " and " << i << " overlap";
            }
        }
        if (c.cells == 1) {
            EXPECT_EQ(cells[1]->title(), "---");
        }
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    }
}

TEST_F(ReportsMenuEndToEnd, TheArmyTabsOpenFromTheirButtonsAndTheIncomingHintMovesTheList) {
    auto tab = openMenu();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(menu_->deployedButton && menu_->incomingButton && menu_->yourBattlesButton);
    const int plain = 0x8A6D2B, selected = 0xE8B82D;
    EXPECT_TRUE(near(pixelIn(draw(), *menu_->yourBattlesButton, 0.04, 0.15), selected));

    tap(*menu_->deployedButton);
    settle();
    auto deployed = std::dynamic_pointer_cast<QVReportsDeployedTab>(menu_->selectedTab());
    ASSERT_TRUE(deployed) << "the deployed button opens the deployed tab";
    auto pixels = draw();
    EXPECT_TRUE(near(pixelIn(pixels, *menu_->deployedButton, 0.04, 0.15), selected));
    EXPECT_TRUE(near(pixelIn(pixels, *menu_->yourBattlesButton, 0.04, 0.15), plain));
    ASSERT_TRUE(deployed->tableView);
    ASSERT_FALSE(deployed->deployedArmies().empty());
    auto row = std::dynamic_pointer_cast<QVReportsDeployedCell>(deployed->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->missionTypeLabel);
    EXPECT_EQ(row->missionTypeLabel->title(), row->deployedArmy()->getBehaviorString());
    EXPECT_TRUE(drawsColour(pixels, *row->missionTypeLabel, 0xFFDD00)) << "the mission in gold";

    tap(*menu_->incomingButton);
    settle();
    auto incoming = std::dynamic_pointer_cast<QVReportsIncomingArmiesTab>(menu_->selectedTab());
    ASSERT_TRUE(incoming) << "the incoming button opens the incoming tab";
    pixels = draw();
    EXPECT_TRUE(near(pixelIn(pixels, *menu_->incomingButton, 0.04, 0.15), selected));
    EXPECT_TRUE(near(pixelIn(pixels, *menu_->deployedButton, 0.04, 0.15), plain));
    ASSERT_FALSE(incoming->incomingArmies().empty());
    // An unidentified army shows the sensor tower hint, and the list moves down to make room for it.
    ASSERT_TRUE(incoming->upgradeSensorTowerLabel && incoming->wrapperView);
    EXPECT_FALSE(incoming->upgradeSensorTowerLabel->isHidden());
    EXPECT_TRUE(drawsColour(pixels, *incoming->upgradeSensorTowerLabel, 0xFFA500)) << "the hint in orange";
    EXPECT_EQ(incoming->wrapperView->location().offset.vertical, incoming->wrapperViewInsetPosition);
    EXPECT_GT(incoming->wrapperViewInsetPosition, incoming->wrapperViewDefaultPosition);
    const auto hintBottom = inWindow(*incoming->upgradeSensorTowerLabel, 0, 1);
    EXPECT_GE(inWindow(*incoming->wrapperView, 0, 0).y, hintBottom.y - 1) << "the list starts below the hint";
    auto first = std::dynamic_pointer_cast<QVReportsIncomingArmyCell>(incoming->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->incomingArmy(), incoming->incomingArmies()[0]);
    EXPECT_GE(inWindow(*first, 0, 0).y, hintBottom.y - 1) << "rows are not drawn over the hint";
}
