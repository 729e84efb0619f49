// The own building menus after a real log-in against the development server, drawn headless with
// the bundle's layouts and generated pictures: the map's choice opens a building's menu, and taps
// through the window's touch path upgrade, cancel, repair and demolish, each sending its command
// and the menus following the model the reply updates. Waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/records/QVWorld.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "kit/DynamicStrings.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"

using namespace logintest;

namespace {

// Runs the building menus against a logged-in model and a headless window. A test opens a menu
// with openMenuAt(), taps its buttons, reads the request the server recorded with sent(), and then
// waits with runUntil() until the reply has changed the model or closed a menu. Clearing the
// recorded requests before a tap is what makes the counts after it meaningful. The fixture also
// keeps the selected tile and the names of menus that could not be opened.
class BuildingMenusEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A fatal assertion inside a helper returns from that helper alone, so SetUp has to check
        // for it before going on.
        ASSERT_FALSE(HasFatalFailure());
        // Remaining times such as secondsUntilActionComplete() depend on the current time, so the
        // game's clock is brought to the real time before the log-in.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        // Clears what an earlier test left in the shared opener; it has to come before the
        // registrations and the observer below.
        QVMapMenuOpener::reset();
        qvRegisterBuildingMenus();
        qvRegisterSpeedUpMenuClasses();
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r.menuClass); });
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "HUD.json", "WidgetsButtons.json"});
        ASSERT_FALSE(HasFatalFailure());

        auto login = startLogin();
        // Tests look up towns and buildings straight away, so SetUp ends once the game object has
        // been told of the log-in.
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    void TearDown() override {
        tearDownWindow();
        // The observer set in SetUp captures this fixture, so the opener is reset before the
        // fixture goes away.
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // As the map does for a tapped hex of the home town: its menu by the map's choice.
    std::shared_ptr<QVBuildingInfoMenu> openMenuAt(std::int32_t x, std::int32_t y) {
        // The tile is built by hand and marked as loaded, with its town and building looked up in
        // the model at the same hex. It is kept in the fixture, so it outlives this call.
        tile = QVTile::initWithHexX(x, y, 0, {}, world.get());
        tile->setIsLoading(false);
        tile->setTown(QVTown::townForHexX(x, y));
        tile->setBuilding(QVBuilding::buildingForHexX(x, y));
        const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
        // Null means that the map chose something other than a menu or that the opener could not
        // open it. The final lookup also gives null if the opened menu is not a building info
        // menu, so callers assert on the result.
        if (choice.kind != QVMapMenuChoice::Kind::Menu || !QVMapMenuOpener::open(choice.request)) return nullptr;
        settle();
        return shown<QVBuildingInfoMenu>();
    }
    // The bodies of the gateway's calls of that method, waited for.
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    long upgradeSounds() const { return sounds->count("upgrade_building.aifc"); }
    std::shared_ptr<QVWorld> world = QVWorld::create();
    std::shared_ptr<QVTile> tile;
    // Classes the opener was asked for but could not provide; a test expects this to stay empty
    // after following a button to another menu.
    std::vector<std::string> unavailable;
};

TEST_F(BuildingMenusEndToEnd, AnUpgradeIsSentFollowedAndCancelledThroughTheMenus) {
    // The home town's iron mine, idle.
    auto menu = openMenuAt(1, 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->className(), "QVResourceBuildingMenu");
    // The building is held from before the upgrade, so the later checks on it also show that
    // replies update this same object.
    const auto mine = menu->building();
    ASSERT_TRUE(mine && mine->buildingId() == 12006);
    EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), kit::translateString("UPGRADE"));
    EXPECT_EQ(menu->demolishOrCancelButton->title(), kit::translateString("DEMOLISH"));
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *menu->buildingInfoLabel, 0xFFFFFF)) << "the name in white";
    EXPECT_TRUE(drawsColour(pixels, *menu->buildingLevelLabel, 0xFFDC00)) << "the level in yellow";

    tap(*menu->upgradeOrRepairOrSpeedupButton);
    settle();
    auto upgrade = shown<QVUpgradeBuildingMenu>();
    ASSERT_TRUE(upgrade) << "UPGRADE opens the upgrade menu over the info menu";
    EXPECT_TRUE(menu->isOpen());
    ASSERT_TRUE(upgrade->upgradeInstantlyButton) << "the iron mine's type sells the instant upgrade";
    pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *upgrade->upgradeInstantlyButton->priceLabel(), 0xFFDC00)) << "the gold price";
    // Forgets the requests recorded so far, so that sent() below sees just those caused by the
    // tap.
    control("DELETE", "requests");
    tap(*upgrade->upgradeButton);
    auto bodies = sent("upgrade_building");
    // sent() waits for at least one request; the exact size then shows that the tap did not send a
    // second one.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[12006])"), std::string::npos) << bodies[0];
    // The request being recorded does not mean the reply has been handled. The menu closes on the
    // reply, so the model is checked after this wait.
    ASSERT_TRUE(runUntil([&] { return !upgrade->isOpen(); }));
    EXPECT_TRUE(mine->isUpgrading()) << "the reply's record";
    EXPECT_EQ(upgradeSounds(), 1);
    EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), "SPEED UP");  // not the store category's "Speed-ups"
    EXPECT_EQ(menu->demolishOrCancelButton->title(), kit::translateString("CANCEL"));

    // SPEEDUP opens the speed-up menu of the upgrade, asked for by name.
    tap(*menu->upgradeOrRepairOrSpeedupButton);
    EXPECT_TRUE(unavailable.empty());
    auto speedup = shown<QVSpeedUpMenu>();
    ASSERT_TRUE(speedup);
    auto params = std::dynamic_pointer_cast<QVBuildingSpeedUpParams>(speedup->params());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->building, mine);
    EXPECT_EQ(params->speedupAction, qvspeedup::kUpgrade);
    // Its item line (guild help and the instant line come first): the server gets the mine's
    // upgrade and answers with the mine's shorter time.
    ASSERT_EQ(speedup->slots().size(), 3u);
    auto& grid = *speedup->collectionView->collectionView();
    // The item line is the third, index 2. Scrolling without animation and laying out at once
    // makes its cell available to the lookup and the tap below.
    grid.scrollToItem({0, 2}, platform::ui::ScrollPosition::Top, false);
    grid.layoutIfNeeded();
    auto itemLine = grid.cellForItem({0, 2});
    ASSERT_TRUE(itemLine);
    control("DELETE", "requests");
    tap(*itemLine);
    bodies = sent("speedup");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":["absolute","upgrade",12006,104])"), std::string::npos) << bodies[0];
    // The time left is compared with an upper bound of ten minutes, not an exact value. The check
    // after it makes sure the upgrade was shortened rather than finished.
    ASSERT_TRUE(runUntil([&] { return mine->secondsUntilActionComplete() <= 600; }));
    EXPECT_TRUE(mine->isUpgrading());
    // The speed-up menu has to be gone before the dialogs are counted below.
    speedup->hideWithAnimation(false);
    ASSERT_TRUE(runUntil([&] { return !shown<QVSpeedUpMenu>(); }));

    // CANCEL is sent with no dialog between; the reply makes the mine idle and closes the menu.
    control("DELETE", "requests");
    tap(*menu->demolishOrCancelButton);
    // The one dialog left is the info menu, so no question was put in between. This is checked
    // before waiting for the reply, which closes that menu too.
    EXPECT_EQ(XKDialogManager::sharedDialogManager()->activeDialogs().size(), 1u);
    bodies = sent("cancel_upgrade_building");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[12006])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); }));
    EXPECT_FALSE(mine->actionInProgress());
}

TEST_F(BuildingMenusEndToEnd, ARefusedUpgradeShowsTheReasonAndLeavesTheInfoMenuOpen) {
    auto menu = openMenuAt(1, 0);
    ASSERT_TRUE(menu);
    // The refusal is set up before the menus are used, so it is in place when the upgrade is sent.
    giveReply("buildings.buildings", "upgrade_building", R"({"success": 0, "reason": "INSUFFICIENT_OIL"})");
    tap(*menu->upgradeOrRepairOrSpeedupButton);
    settle();
    auto upgrade = shown<QVUpgradeBuildingMenu>();
    ASSERT_TRUE(upgrade);
    tap(*upgrade->upgradeButton);
    // The upgrade menu closes on a refusal as well, so its closing alone does not tell success;
    // the popup, the missing sound and the idle building below do.
    ASSERT_TRUE(runUntil([&] { return !upgrade->isOpen(); }));
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup && popup->messageLabel);
    EXPECT_EQ(popup->messageLabel->title(), "You do not have enough oil.");
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(upgradeSounds(), 0);
    EXPECT_FALSE(menu->building()->actionInProgress());
}

// An upgrade the server accepted with a building record of the wrong shape: the model cannot take
// it, so the line names the field and a sync brings the mine's upgrade to the screens.
TEST_F(BuildingMenusEndToEnd, AnUpgradeWithAMalformedBuildingRecordSyncsThePlayer) {
    // Each value is valid JSON, so the reply itself parses and the fault lies in the record: a
    // string, an array, an object with just an id and a rank, and a number.
    for (const char* record : {R"("upgrading")", "[12006]", R"({"building_id": 12006, "upgrade_rank": 2})", "12006"}) {
        SCOPED_TRACE(record);
        auto menu = openMenuAt(1, 0);
        ASSERT_TRUE(menu);
        giveReply("buildings.buildings", "upgrade_building", std::string(R"({"player_building": )") + record + "}");
        tap(*menu->upgradeOrRepairOrSpeedupButton);
        settle();
        auto upgrade = shown<QVUpgradeBuildingMenu>();
        ASSERT_TRUE(upgrade);
        control("DELETE", "requests");
        // Without this, the line logged in the previous pass would satisfy the wait at once.
        lines.clear();
        tap(*upgrade->upgradeButton);
        ASSERT_TRUE(runUntil([&] { return logged(R"(upgrade_building: the reply's "player_building" is malformed)"); }));
        EXPECT_EQ(sent("sync").size(), 1u) << "the player is synced to catch up";
        // Closes the info menu and whatever else is open, so the next pass finds its own menus.
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        settle();
    }
}

TEST_F(BuildingMenusEndToEnd, TheDestroyedRangeRepairsAndTheMineIsDemolishedOnlyAfterTheQuestion) {
    auto menu = openMenuAt(1, -1);
    ASSERT_TRUE(menu);
    // Held across the repair, so isRepairing() below is read from the same object the menu showed
    // as destroyed.
    const auto range = menu->building();
    ASSERT_TRUE(range && range->destroyed());
    EXPECT_EQ(menu->buildingInfoLabel->title(), "Destroyed Artillery range");
    EXPECT_TRUE(drawsColour(draw(), *menu->buildingInfoLabel, 0xFF3030)) << "a destroyed building's name in red";
    EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), kit::translateString("REPAIR"));
    tap(*menu->upgradeOrRepairOrSpeedupButton);
    settle();
    auto repair = shown<QVRepairBuildingMenu>();
    ASSERT_TRUE(repair);
    control("DELETE", "requests");
    tap(*repair->repairButton);
    auto bodies = sent("repair_building");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[12012])"), std::string::npos) << bodies[0];
    // As with an upgrade, the menu closing marks the reply as handled; the range's state and the
    // info menu's button are read after it.
    ASSERT_TRUE(runUntil([&] { return !repair->isOpen(); }));
    EXPECT_TRUE(range->isRepairing());
    EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), "SPEED UP");  // not the store category's "Speed-ups"
    // Removes the range's info menu before the mine's is opened, since menus are looked up by
    // type.
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);

    // DEMOLISH closes the info menu and asks before anything is sent.
    menu = openMenuAt(1, 0);
    ASSERT_TRUE(menu);
    tap(*menu->demolishOrCancelButton);
    settle();
    EXPECT_FALSE(menu->isOpen());
    auto demolish = shown<QVDemolishBuildingMenu>();
    ASSERT_TRUE(demolish);
    control("DELETE", "requests");
    tap(*demolish->demolishButton);
    settle();
    auto ask = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(ask && ask->yesButton);
    EXPECT_EQ(ask->params().find("body_text")->stringValue(), "IRON MINE");
    // This reads the recorded requests without waiting, because sent() would wait for one that
    // must not come. The settle above has given a request sent too early the time to appear.
    EXPECT_TRUE(bodiesWith("json_gateway", "demolish_building").empty());
    tap(*ask->yesButton);
    // The menu closes on the answer to the question, so its closing says nothing about the reply;
    // the last check waits on the model instead.
    EXPECT_FALSE(demolish->isOpen()) << "closed before the reply";
    bodies = sent("demolish_building");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[12006])"), std::string::npos) << bodies[0];
    // The building is looked up by id on each try, and a missing one counts as not yet
    // demolishing.
    ASSERT_TRUE(runUntil([&] { return QVBuilding::buildingForBuildingId(12006) && QVBuilding::buildingForBuildingId(12006)->isDemolishing(); }));
}

TEST_F(BuildingMenusEndToEnd, TheDamagedSensorTowersLevelsShowTheirColours) {
    // The tower at rank 2 of 3 and short of health: UPGRADE, then the upgrade menu's info button.
    auto menu = openMenuAt(2, -1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->className(), "QVSensorTowerMenu");
    ASSERT_TRUE(menu->building() && menu->building()->isDamaged());
    tap(*menu->upgradeOrRepairOrSpeedupButton);
    settle();
    auto upgrade = shown<QVUpgradeBuildingMenu>();
    // The info button is tapped next, so it has to be both present and visible.
    ASSERT_TRUE(upgrade && upgrade->infoButton && !upgrade->infoButton->isHidden());
    tap(*upgrade->infoButton);
    settle();
    EXPECT_TRUE(unavailable.empty());
    auto detail = shown<QVSensorTowerDetailMenu>();
    ASSERT_TRUE(detail && detail->upgradeTableView && detail->subtitleLabel);
    // Lays the table out now, so that its rows can be fetched without waiting for a frame.
    detail->upgradeTableView->layoutIfNeeded();
    std::vector<std::shared_ptr<QVSensorTowerDetailCell>> rows;
    for (int row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<QVSensorTowerDetailCell>(detail->upgradeTableView->cellForRow({0, row}));
        ASSERT_TRUE(cell) << row;
        rows.push_back(cell);
    }
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *detail->subtitleLabel, 0xE82A2A)) << "the repair sub-title in red";
    // The tower has rank 2, so rows 0 and 1 are levels 1 and 2, already reached, and row 2 is
    // level 3, still to come.
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(drawsColour(pixels, *rows[row]->levelLabel, 0xDFA812)) << "level " << row + 1 << " given: yellow";
        EXPECT_TRUE(drawsColour(pixels, *rows[row]->detailLabel, 0xA8B8CB)) << "level " << row + 1 << " given: light blue";
    }
    EXPECT_TRUE(drawsColour(pixels, *rows[2]->levelLabel, 0x606060)) << "level 3 not reached: grey";
    // Finding grey does not rule out yellow in the same label, so the colour of a reached level is
    // checked to be absent as well.
    EXPECT_FALSE(drawsColour(pixels, *rows[2]->levelLabel, 0xDFA812));
}

}  // namespace
