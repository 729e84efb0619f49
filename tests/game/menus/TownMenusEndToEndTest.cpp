// The town menus after a real log-in against the development server, drawn headless with the
// bundle's layouts: the barracks' training strip, the headquarters' menu leading to the morale
// items, the reserves and their dismissal, and the reinforcement; the marching army's dialog; the
// capture details, the capture of a base short of items and an outpost's teleport. Taps go through the window's
// touch path; waits are on recorded requests and states, and countdowns on the stepped clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/MenuWindowTestSupport.h"
#include "game/hud/QVHUDClasses.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVAddMoraleMenu.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/menus/QVCaptureMenus.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVReservesMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVTeleportMenus.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "scenegraph/SPTouch.h"
#include "support/TestPaths.h"

using namespace logintest;

namespace {

// Fixture for the menus' whole road from a tap to the server and back. SetUp logs in, openMenuAt
// or openCaptureDetails opens a menu for a hex, and a test then clears the recorded requests,
// taps, reads the one body sent and waits until the reply has changed what the menu shows.
class TownMenusEndToEnd : public MenuWindowTest {
protected:
    // The order matters. The opener is reset before the menus are registered, since a reset
    // afterwards would drop them again, and the model's receivers are in place before the log-in
    // so that its reply reaches them. An ASSERT inside a helper returns from that helper alone,
    // hence the HasFatalFailure checks after the two set-up calls.
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();  // the deployed armies too
        // The stepped clock starts at the machine's present time; from then on the tests move it
        // themselves with advance(), as the strip and the march do below.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        QVMapMenuOpener::reset();
        qvRegisterBuildingMenus();
        qvRegisterSpeedUpMenuClasses();
        qvRegisterArmyMenuClasses();
        qvRegisterUnitMenus();
        qvRegisterTownMenus();
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r.menuClass); });
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "TownMenus.json", "ArmyMenus.json", "UnitMenus.json",
                     "HUD.json", "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        // The returned object is kept in a local so that it lasts until the wait is over. The
        // log-in counts as done when the game object has been told of it; the town, building and
        // army look-ups in the tests rely on records from its reply.
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    // The window goes first and the model last. The popup manager is a shared instance that
    // outlives the fixture, so its reset is handed to tearDownModel as a step of its own.
    void TearDown() override {
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // As the map does for a tapped hex of the home town.
    void openMenuAt(std::int32_t x, std::int32_t y) {
        // The tile is made by hand instead of being loaded by a map: its loading flag is cleared,
        // and the town and building are looked up among the records held. A failed ASSERT below
        // ends this helper but not the test, so each test checks with shown<> that the menu it
        // wants is really there.
        tile = QVTile::initWithHexX(x, y, 0, {}, world.get());
        tile->setIsLoading(false);
        tile->setTown(QVTown::townForHexX(x, y));
        tile->setBuilding(QVBuilding::buildingForHexX(x, y));
        const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
        ASSERT_EQ(choice.kind, QVMapMenuChoice::Kind::Menu);
        ASSERT_TRUE(QVMapMenuOpener::open(choice.request));
        settle();
    }
    // Gives the first button of the grid with that name, or null when none has it.
    static std::shared_ptr<XKButton> gridButton(const XKButtonGridView& grid, const std::string& name) {
        for (const auto& b : grid.buttons())
            if (b->name() == name) return b;
        return nullptr;
    }
    // Waits for one gateway request whose body names the method. The closing quote is part of the
    // text looked for, so "buy" does not match a longer method name that begins the same way.
    // Earlier requests would count too, which is why the tests send DELETE to the recorded
    // requests right before the tap they examine.
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    // The visible cell of a grid with that name.
    template <class C>
    static std::shared_ptr<C> cellNamed(const QVCollectionView& grid, const std::string& name) {
        // A cell of another type is passed over by the cast, and a row scrolled out of view is not
        // found, so the answer can be null in both cases.
        for (const auto& c : grid.collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<C>(c); cell && cell->name() == name) return cell;
        return nullptr;
    }
    // The capture details of the raider's camp the player occupies, opened from its tile menu's
    // capture strip; its command centre is held as the map's segments would hold it.
    std::shared_ptr<QVCaptureInProgressMenu> openCaptureDetails() {
        // The record is decoded by its _explicitType; if that fails, value_or turns it into null
        // and the check below gives up. This helper returns a value, so it can't use the ASSERT
        // macros: each step that fails returns null and the calling test's ASSERT_TRUE(menu)
        // reports it.
        auto centre = QVBuilding::updateBuildingFromModel(xkDecodeJsonValue(R"({"_explicitType": "QVWorldBuildingModel",
            "building_id": 60001, "building_type": 12005, "hex_x": -2, "hex_y": -3, "town_id": 601, "player_id": "3003", "upgrade_rank": 1})")
                                                          .as<std::shared_ptr<QVBuildingModel>>()
                                                          .value_or(nullptr));
        tile = QVTile::initWithHexX(-2, -3, 0, {}, world.get());
        tile->setIsLoading(false);
        tile->setTown(QVTown::townForHexX(-2, -3));
        tile->setBuilding(centre);
        if (!tile->town() || !centre) return nullptr;
        // SetUp leaves the tile context menus out, so they are registered here, before the opener
        // is asked for one.
        qvRegisterMapContextMenus();
        if (!QVMapMenuOpener::open(qvMenuForSelectedTile(tile).request)) return nullptr;
        settle();
        auto context = shown<QVTileContextMenu>();
        if (!context || !context->captureExtensionPanel || !context->captureExtensionPanel->detailsButton) return nullptr;
        EXPECT_FALSE(context->captureExtensionPanel->isHidden());
        // The requests are cleared before the tap because opening the details is what sends
        // get_capture_details; clearing later could lose the request waited for.
        control("DELETE", "requests");
        tap(*context->captureExtensionPanel->detailsButton);
        auto bodies = sent("get_capture_details");
        if (bodies.size() != 1u) return nullptr;
            // The request names the owner of the occupied town, "3003" as a string, and the town's
            // number 601. It is not the id of the player who is looking.
            EXPECT_NE(bodies[0].find(R"("params":["3003",601])"), std::string::npos) << bodies[0];
        return shown<QVCaptureInProgressMenu>();
    }
    std::shared_ptr<QVWorld> world = QVWorld::create();
    std::shared_ptr<QVTile> tile;
    std::vector<std::string> unavailable;
};

TEST_F(TownMenusEndToEnd, TheBarracksStripCountsItsTrainingDownAndItsButtonOpensTheTraining) {
    openMenuAt(-1, 0);
    auto menu = shown<QVFactoryMenu>();
    ASSERT_TRUE(menu);
    auto strip = menu->progressExtensionPanel;
    ASSERT_TRUE(strip && !strip->isHidden());
    // rfind from position 0 asks whether the text begins with these words; the amount and the unit
    // that follow are left open.
    EXPECT_EQ(strip->text().rfind("TRAINING x", 0), 0u) << strip->text();
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *strip->descriptionLabel, 0xFFDC00)) << "the training line in yellow";
    const std::int32_t before = strip->timeleft();
    // A frame is drawn after the clock's step and before the strip is read again. The check asks
    // for a fall and not for exactly 30 seconds, so it holds whatever time the training had left
    // at the log-in.
    game.env.clock->advance(30);
    draw();
    EXPECT_LT(strip->timeleft(), before) << "counted down on the stepped clock";

    tap(*menu->trainButton);
    settle();
    EXPECT_TRUE(shown<QVTrainUnitsMenu>());
    EXPECT_TRUE(menu->isOpen()) << "the info menu stays under the training";
}

TEST_F(TownMenusEndToEnd, TheHeadquartersLeadToMoraleReservesAndReinforcement) {
    openMenuAt(0, 0);
    auto menu = shown<QVCommandCenterMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->moraleLabel->title(), "MORALE 37/100") << "37.6 rounded down";

    // Morale: the owned flags' cell uses one on the town; the bar moves with the reply.
    tap(*menu->addMoraleButton);
    settle();
    auto morale = shown<QVAddMoraleMenu>();
    ASSERT_TRUE(morale);
    EXPECT_EQ(morale->progressBar->text(), "37/100");
    auto flag = cellNamed<QVAddMoraleCell>(*morale->collectionView, "morale_flag");
    ASSERT_TRUE(flag);
    EXPECT_FALSE(flag->qtyLabel->isHidden()) << "two owned";
    control("DELETE", "requests");
    tap(*flag);
    auto bodies = sent("consume_item");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("service":"towns.towns")"), std::string::npos) << bodies[0];
    // The parameters are the town's id, 1, and the item's id, 121. The quantity is not sent: one
    // tap uses one item.
    EXPECT_NE(bodies[0].find(R"("params":[1,121])"), std::string::npos) << bodies[0];
    // Only the bar is waited for. Both menus show the morale of the same town, so once the bar has
    // gone from 37 to 47 the headquarters' label underneath must have changed as well, and it is
    // checked without a wait.
    ASSERT_TRUE(runUntil([&] { return morale->progressBar->text() == "47/100"; })) << morale->progressBar->text();
    EXPECT_TRUE(morale->isOpen());
    EXPECT_EQ(menu->moraleLabel->title(), "MORALE 47/100");
    // Hidden so that the headquarters is on top again and the next tap, which goes through the
    // window, can reach its buttons.
    morale->hide();

    // Reserves: the riflemen's dismissal sends the chosen amount, closes on the reply, and the tab
    // shows what is left.
    tap(*gridButton(*menu->buttonGrid, "viewArmies"));
    settle();
    auto reserves = shown<QVReservesMenu>();
    ASSERT_TRUE(reserves && reserves->selectedTab());
    // A reserves cell is named by the slot's prefix and the unit's own name, not by the name the
    // player reads.
    auto row = cellNamed<QVReservesCell>(*reserves->selectedTab()->collectionView, "QVReservesUnitSlot_rifleman");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unitAmountLabel->title(), "x5");
    tap(*row->dismissButton);
    settle();
    auto dismissal = shown<QVDismissUnitsConfirmationMenu>();
    ASSERT_TRUE(dismissal);
    EXPECT_EQ(dismissal->unitsSelected(), 2) << "half of 5, rounded down";
    control("DELETE", "requests");
    tap(*dismissal->dismissButton);
    bodies = sent("dismiss_units");
    ASSERT_EQ(bodies.size(), 1u);
    // Town 1, unit 1, amount 2: the amount is the one the slider stood at when the dialog opened,
    // as the test does not move it.
    EXPECT_NE(bodies[0].find(R"("params":[1,1,2])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !dismissal->isOpen(); }));
    settle();
    // The cell is looked up again because the change of the town rebuilds the tab, and the old
    // pointer may be a cell no longer on show. Of five riflemen two were dismissed, so x3 is left.
    row = cellNamed<QVReservesCell>(*reserves->selectedTab()->collectionView, "QVReservesUnitSlot_rifleman");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unitAmountLabel->title(), "x3");
    reserves->hide();

    // Reinforcement: the town selection lists the outpost, not the home base itself.
    tap(*menu->reinforceButton);
    settle();
    auto select = shown<QVTownSelectMenu>();
    ASSERT_TRUE(select);
    EXPECT_EQ(select->attackParameters->attackType(), QVAttackType::Move);
    // A button without a town would add an empty name, so the comparison fails for a stray button
    // as well as for a wrong or a second town.
    std::vector<std::string> towns;
    for (const auto& b : select->townButtons()) towns.push_back(b->town ? b->town->displayName() : "");
    EXPECT_EQ(towns, std::vector<std::string>{"Outpost Alpha"});
}

TEST_F(TownMenusEndToEnd, TheMarchingArmysMarkerOpensItsDialogWithSpeedUpRecallAndGoTo) {
    // The game gets its camera before the dialog opens, as no map is set up here to bring one; the
    // go-to button at the end of the test moves this camera.
    auto camera = QVCamera::initWithScreenWidth(480, 320);
    gameObject->useCamera(camera);
    auto army = QVArmyCommon::armyFromId(10);
    ASSERT_TRUE(army && !army->hasReachedDestination());
    // There is no map in the window to tap on, so the marker is made directly for army 10 and an
    // ended touch is dispatched to it. This is the one tap here that does not go through the
    // window; the taps on the dialog do.
    auto marker = QVIsoArmy::initWithArmy(army);
    auto touch = SPTouch::create();
    touch->setTarget(marker);
    touch->setPhase(SPTouchPhaseEnded);
    touch->setTimestamp(1);
    marker->dispatchEvent(SPTouchEvent::create(SPEventType::kTouch, {touch}));
    settle();
    auto menu = shown<QVDeployedArmyInfoMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->missionTypeLabel->title(), army->getBehaviorString());
    ASSERT_FALSE(army->units().empty());
    auto pixels = draw();
    EXPECT_EQ(menu->armyInfoPanel->unitNameLabels[0]->title(), army->units()[0]->plural());
    EXPECT_EQ(menu->armyInfoPanel->unitQuantityLabels[0]->title(), "3");
    EXPECT_TRUE(drawsColour(pixels, *menu->armyInfoPanel->unitQuantityLabels[0], 0xFFDC00)) << "the amount in gold";
    EXPECT_TRUE(drawsColour(pixels, *menu->armyInfoPanel->unitNameLabels[0], 0xFFFFFF)) << "the name in white";
    EXPECT_FALSE(menu->progressBar->isHidden());
    const std::string before = menu->progressBar->text();
    // A step of 61 seconds is longer than a minute, so the text has to change even where it shows
    // nothing finer than minutes.
    game.env.clock->advance(61);
    draw();
    EXPECT_NE(menu->progressBar->text(), before) << "the march counts down on the stepped clock";

    // Speed-up: the march's item is on offer; the instant line finishes the march for gold.
    ASSERT_TRUE(menu->speedupButton->isEnabled());
    tap(*menu->speedupButton);
    settle();
    auto speedup = shown<QVSpeedUpMenu>();
    ASSERT_TRUE(speedup);
    // The two cells are told apart by name: the instant line goes by its caption, the item by the
    // name it has in the item table. The loop does not stop at a match, so each pointer holds the
    // last cell of its name.
    std::shared_ptr<QVSpeedUpCell> instant, march;
    for (const auto& c : speedup->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVSpeedUpCell>(c)) {
            if (cell->name() == "INSTANT FINISH") instant = cell;
            if (cell->name() == "speedup_march") march = cell;
        }
    ASSERT_TRUE(march) << "the armytravel item";
    ASSERT_TRUE(instant);
    control("DELETE", "requests");
    tap(*instant);
    auto bodies = sent("speedup");
    ASSERT_EQ(bodies.size(), 1u);
    // The 10 is the marching army's id and "armytravel" the kind of countdown to shorten, the same
    // kind the march's item is on offer for.
    EXPECT_NE(bodies[0].find(R"("params":["none","armytravel",10,0])"), std::string::npos) << bodies[0];
    speedup->hide();
    settle();

    // Recall: the returning army comes back with the reply, the sound plays, recall goes off.
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(menu->recallButton->isEnabled());
    control("DELETE", "requests");
    // Earlier taps may have played sounds too, so the count is taken just before the tap and the
    // wait is for any sound beyond it.
    const auto soundsBefore = sounds->played.size();
    tap(*menu->recallButton);
    bodies = sent("send_army_home");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[10])"), std::string::npos) << bodies[0];
    // Two separate waits, as the army's change and the sound need not come in the same step. The
    // button is read after both, when the recall must already have been taken in.
    ASSERT_TRUE(runUntil([&] { return army->isReturningHome(); }));
    ASSERT_TRUE(runUntil([&] { return sounds->played.size() > soundsBefore; }));
    EXPECT_FALSE(menu->recallButton->isEnabled());
    EXPECT_TRUE(menu->isOpen());

    // Go to: the camera stands over the army's hex and the dialog closes.
    army->currentHexX = 4;
    army->currentHexY = 2;
    tap(*menu->goToArmyButton);
    settle();
    EXPECT_FLOAT_EQ(camera->position().x, 4 + 0.5f * 2);
    EXPECT_FLOAT_EQ(camera->position().y, static_cast<float>(0.8660254037844386 * 2));
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(TownMenusEndToEnd, TheOccupiedBasesCaptureDetailsShowBothSidesInTwoColumns) {
    auto menu = openCaptureDetails();
    ASSERT_TRUE(menu);
    // The menu opens before its details arrive; captureDetails stays null until the reply has been
    // read, so nothing about the two sides can be checked earlier.
    ASSERT_TRUE(runUntil([&] { return menu->captureDetails != nullptr; }));
    settle();
    EXPECT_EQ(menu->currentMoraleLabel->title().rfind("CURRENT MORALE: ", 0), 0u) << "the attacker's line, no maximum";
    EXPECT_EQ(menu->currentMoraleLabel->title().find('/'), std::string::npos);
    EXPECT_TRUE(menu->addMoraleButton->isHidden());
    EXPECT_FALSE(menu->reinforceButton->isHidden());
    // The player's commander and troops on the left, the camp's defender, troops and ally on the right.
    std::vector<std::shared_ptr<QVCaptureInProgressArmyCell>> left, right;
    std::shared_ptr<QVCaptureInProgressCommanderCell> ownCommander;
    const auto cells = menu->collectionView->collectionView()->visibleCells();
    // The columns are found from the drawn places and not from item numbers: the smallest and
    // largest x of the visible cells give the two edges, and a cell left of their middle belongs
    // to the left side. The spread of more than 50 guards against a single column, where the
    // middle would mean nothing.
    double lowest = 1e9, highest = -1e9;
    for (const auto& c : cells) {
        lowest = std::min(lowest, inWindow(*c, 0, 0).x);
        highest = std::max(highest, inWindow(*c, 0, 0).x);
    }
    ASSERT_GT(highest - lowest, 50) << "two columns";
    const double middle = (lowest + highest) / 2;
    for (const auto& c : cells) {
        const bool onLeft = inWindow(*c, 0, 0).x < middle;
        // Cells for empty places carry no unit or commander and are left out here, so the amounts
        // below are those of real troops.
        if (auto cell = std::dynamic_pointer_cast<QVCaptureInProgressArmyCell>(c); cell && cell->playerUnit()) (onLeft ? left : right).push_back(cell);
        if (auto cell = std::dynamic_pointer_cast<QVCaptureInProgressCommanderCell>(c); cell && cell->commanderModel() && onLeft) ownCommander = cell;
    }
    ASSERT_TRUE(ownCommander);
    EXPECT_EQ(ownCommander->commanderModel()->commanderId, 8);
    // A multiset compares the amounts without regard to the order of the rows, yet still notices
    // one that appears twice.
    const auto amounts = [](const std::vector<std::shared_ptr<QVCaptureInProgressArmyCell>>& cells) {
        std::multiset<std::string> out;
        for (const auto& c : cells) out.insert(c->amountLabel->title());
        return out;
    };
    EXPECT_EQ(amounts(left), (std::multiset<std::string>{"x30", "x4"})) << "25 + 5 riflemen merged";
    EXPECT_EQ(amounts(right), (std::multiset<std::string>{"x12", "x6"})) << "the defender's and the ally's";
    const auto pixels = draw();
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(drawsColour(pixels, *left.front()->amountLabel, 0xFFDC00)) << "the amount in gold";
}

// The capture report with each list of another type and each player id a number: refused with a
// line naming the field, never drawn with the sides swapped or emptied.
TEST_F(TownMenusEndToEnd, AMalformedCaptureReportIsRefusedByTheFieldItGotWrong) {
    std::string text;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands/battles.battle.get_capture_details.json", text));
    const auto fixture = nlohmann::json::parse(text);
    struct Case {
        const char* field;
        nlohmann::json value;
    };
    // The wrong values are of several kinds: a number for an id, and a text, a number, a truth
    // value or a single object where a list belongs. The double braces make a JSON object, not a
    // list of one.
    const Case cases[] = {{"attacker_id", 1001},         {"defender_id", 3003},        {"attacker_units", "25 riflemen"},
                          {"defender_units", {{"unit_id", 1}}}, {"allied_units", 6},   {"attacker_commanders", "Hart"},
                          {"defender_commanders", true}, {"allied_commanders", {{"id", 8}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case starts from a fresh copy of the good report, so exactly one field is wrong at
        // a time and the line in the log can be tied to it.
        auto reply = fixture;
        reply.erase("success");
        reply["capture_report"][c.field] = c.value;
        // The prepared reply and the emptied log must both be in place before the details open,
        // because the opening itself sends the request. A line left from the case before could
        // otherwise end the wait too early.
        control("POST", "replies", nlohmann::json{{"service", "battles.battle"}, {"method", "get_capture_details"}, {"reply", reply}}.dump());
        lines.clear();
        auto menu = openCaptureDetails();
        ASSERT_TRUE(menu);
        const std::string named = std::string("\"") + c.field + "\" is malformed";
        ASSERT_TRUE(runUntil([&] { return logged(named); }));
        settle();
        EXPECT_FALSE(menu->captureDetails) << "nothing drawn from it";
        EXPECT_TRUE(menu->addMoraleButton->isHidden()) << "no morale to add on another's town";
        EXPECT_TRUE(menu->blockingView->isHidden());
        // Everything is closed between cases, so that shown<> in the next round finds the new
        // dialog and not this one.
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        settle();
    }
}

TEST_F(TownMenusEndToEnd, ACaptureShortOfChartersBuysThemThenChoosesTheBaseToCaptureFrom) {
    // The rival's base and its outpost centre, held as the map's segments would hold them; a third
    // base asks three charters and the player owns two.
    auto rival = QVTown::updateTownFromModel(xkDecodeJsonValue(R"({"_explicitType": "QVWorldTownModel", "town_id": 501,
        "player_id": "2002", "player_name": "Rival", "hex_x": 5, "hex_y": 3, "type": 1, "radius": 1, "display_name": "Rival Base"})")
                                                 .as<std::shared_ptr<QVTownModel>>()
                                                 .value_or(nullptr));
    auto centre = QVBuilding::updateBuildingFromModel(xkDecodeJsonValue(R"({"_explicitType": "QVWorldBuildingModel",
        "building_id": 50009, "building_type": 12010, "hex_x": 5, "hex_y": 3, "town_id": 501, "player_id": "2002", "upgrade_rank": 1})")
                                                      .as<std::shared_ptr<QVBuildingModel>>()
                                                      .value_or(nullptr));
    tile = QVTile::initWithHexX(5, 3, 0, {}, world.get());
    tile->setIsLoading(false);
    tile->setTown(QVTown::townForHexX(5, 3));
    tile->setBuilding(centre);
    ASSERT_TRUE(rival && tile->town() == rival && centre);
    // A base's centre counts as a command centre without being a headquarters; that pair of
    // answers marks this tile as another player's outpost and not a home base.
    ASSERT_TRUE(centre->isCommandCenter() && !centre->isHeadquarters());
    qvRegisterMapContextMenus();
    ASSERT_TRUE(QVMapMenuOpener::open(qvMenuForSelectedTile(tile).request));
    settle();
    auto context = shown<QVTileContextMenu>();
    ASSERT_TRUE(context && context->captureButton && context->captureButton->superview());
    tap(*context->captureButton);
    settle();
    auto menu = shown<QVCaptureBaseMenu>();
    ASSERT_TRUE(menu);
    // Two of three charters are owned, so one is missing, and the cost shown is for that one: 1 ×
    // 40 gold.
    EXPECT_EQ(menu->inventoryLabel->title(), "YOU HAVE 2/3");
    EXPECT_EQ(menu->buyCostLabel->title(), "40") << "one charter at 40 gold";
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *menu->inventoryLabel, 0xE82A2A)) << "short: in red";
    ASSERT_FALSE(menu->buyButton->isHidden());

    // The reply is prepared before the tap that asks for it. It raises item 501 to three, the
    // number this base demands.
    giveReply("items.items", "buy", R"({"player_item": {"_explicitType": "QVItem", "item_type": 501, "player_id": "1001", "item_id": 2,
                                        "quantity": 3}, "gold": 400})");
    control("DELETE", "requests");
    tap(*menu->buyButton);
    const auto bodies = sent("buy");
    ASSERT_EQ(bodies.size(), 1u);
    // Item 501 and the missing amount 1, not the full three the capture needs.
    EXPECT_NE(bodies[0].find(R"("params":[501,1])"), std::string::npos) << bodies[0];
    // The selection opens only once the reply has come, so its appearance is the sign to wait for.
    // It is fetched again after settle() and then checked for the hex it was opened for, 5,3.
    ASSERT_TRUE(runUntil([&] { return shown<QVTownSelectMenu>() != nullptr; }));
    settle();
    auto select = shown<QVTownSelectMenu>();
    EXPECT_FALSE(menu->isOpen());
    ASSERT_TRUE(select->attackParameters);
    EXPECT_EQ(select->attackParameters->attackType(), QVAttackType::Capture);
    EXPECT_EQ(select->attackParameters->targetHexX(), 5);
    EXPECT_EQ(select->attackParameters->targetHexY(), 3);
}

TEST_F(TownMenusEndToEnd, AnOutpostTeleportsToAnOpenHexWithTheItemBoughtOnTheWay) {
    // The server's switch for teleports; the player holds two bases and no teleport item.
    QVSharedGameProperties::sharedInstance()->enableOutpostTeleport = true;
    qvRegisterMapContextMenus();
    openMenuAt(6, 2);
    auto outpost = shown<QVEstablishOutpostMenu>();
    ASSERT_TRUE(outpost);
    auto teleportButton = gridButton(*outpost->buttonGrid, "teleportOutpost");
    ASSERT_TRUE(teleportButton);
    tap(*teleportButton);
    settle();
    auto select = shown<QVTeleportOutpostSelectMenu>();
    ASSERT_TRUE(select);
    const auto buttons = select->townButtons();
    ASSERT_EQ(buttons.size(), 1u) << "the outpost, never the home base";
    EXPECT_EQ(buttons[0]->town->displayName(), "Outpost Alpha");

    tap(*buttons[0]);
    settle();
    auto detail = shown<QVTeleportOutpostDetailMenu>();
    ASSERT_TRUE(detail);
    EXPECT_FALSE(select->isOpen());
    EXPECT_EQ(detail->teleportBaseLabel->title(), "TELEPORT OUTPOST ALPHA HERE");
    EXPECT_TRUE(detail->teleportItemLabel->isHidden()) << "none owned";
    EXPECT_TRUE(detail->useButton->isHidden());
    ASSERT_FALSE(detail->buyButton->isHidden());
    EXPECT_EQ(detail->buyButton->priceLabel()->title(), "TELEPORT FOR 150 GOLD");
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *detail->buyButton->priceLabel(), 0xFFDC00)) << "the price in gold";

    // The reply carries the moved outpost with its buildings.
    giveReply("towns.towns", "teleport_outpost", R"({"player_town": {"_explicitType": "QVPlayerTownModel", "town_id": 2, "player_id": "1001",
        "player_name": "Commander", "type": 1, "radius": 1, "hex_x": 6, "hex_y": 2, "display_name": "Outpost Alpha"},
        "player_buildings": [{"_explicitType": "QVPlayerBuildingModel", "building_id": 12011, "building_type": 12005, "town_id": 2,
        "player_id": "1001", "hex_x": 6, "hex_y": 2, "upgrade_rank": 1, "current_health": 1000, "max_health": 1000}]})");
    control("DELETE", "requests");
    tap(*detail->buyButton);
    const auto bodies = sent("teleport_outpost");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("service":"towns.towns")"), std::string::npos) << bodies[0];
    // Town 2, the target hex 6,2 and the teleport item 114. The purchase and the teleport travel
    // in this one request; no separate buy is sent first.
    EXPECT_NE(bodies[0].find(R"("params":[2,6,2,114])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !detail->isOpen(); })) << "closed on the reply";
}

}  // namespace
