// The town menus over the game's tables: what each building kind's menu adds (the production strip,
// the hourly rate, the status and incoming roads) and the command centre's menu.
#include <fmt/format.h>

#include <cmath>
#include <tuple>

#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/menus/QVAddMoraleMenu.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/menus/QVCaptureMenus.h"
#include "game/records/QVCommanderModel.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVOutpostMenus.h"
#include "game/menus/QVReservesMenus.h"
#include "game/menus/QVTeleportMenus.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapEffects.h"
#include "scenegraph/SPStage.h"
#include "game/menus/QVResearchMenus.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/menus/QVUnitQueueMenu.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVSlider.h"
#include "kit/coding/XKEncoder.h"
#include "services/QVCommand.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "scenegraph/QVFrameEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "platform/Log.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;
using mapviewtest::buildingJson;
using mapviewtest::townJson;

// Fixture that works without a server: log-in records are put in by hand, menus are made directly
// from a building or a tile, and what they would send or open is read from the queue of commands
// and from the opener's list of requests. The later fixtures build on it, each adding the towns,
// reserves or items its tests need.
class TownMenus : public mapmenutest::MapMenuTest {
protected:
    TownMenus() : MapMenuTest("town_menu_rows.sql") {}
    // The reset must come after the two register calls: it leaves the opener without any menu, so
    // a request by class name ends up in unavailable, where a test can read its class, initializer
    // and values. The watcher is set after the reset.
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"BuildingMenus.json", "TownMenus.json", "UnitMenus.json", "HUD.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterBuildingMenus();
        qvRegisterTownMenus();
        QVMapMenuOpener::reset();  // every menu asked for by name is recorded
        watchUnavailableMenus();
        // Each resource has an internal name and the one the player reads. They differ for
        // "power", shown as "Fuel", and the picture's layout name follows the shown one, as in
        // "Resource Fuel Image".
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"oil", "Oil", 2}, {"money", "Money", 5}, {"power", "Fuel", 6}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, qvResourceTypeFromWire(type));
    }

    // One of the player's buildings in the home town, from a log-in record.
    std::shared_ptr<QVBuilding> own(std::int32_t id, std::int32_t type, const std::string& extra = "", std::int32_t hexX = -1,
                                    std::int32_t hexY = 30) {
        // Puts in one building as a log-in record would and looks it up again. Calling it twice
        // with the same id changes the building already held, which the tests use to start or end
        // work. Without a hexX the column comes from the id, so 301 stands at 301,30 and different
        // buildings don't share a hex. The extra text goes inside the record and must begin with
        // its own comma.
        apply(fmt::format(R"({{"player_buildings": [{{"_explicitType": "QVPlayerBuildingModel", "building_id": {}, "building_type": {},
                           "town_id": 100, "player_id": "1001", "hex_x": {}, "hex_y": {}, "upgrade_rank": 1,
                           "current_health": 1000, "max_health": 1000{}}}]}})",
                          id, type, hexX < 0 ? id % 1000 : hexX, hexY, extra),
              qvservicetype::kOrdinary);
        return QVBuilding::buildingForBuildingId(id);
    }
    template <class D>
    std::shared_ptr<D> shown() const {
        // The search runs through all active dialogs and keeps the last match, so with two of one
        // type the later in the list is returned; null when there is none.
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    // Sends the event that comes before a drawn frame, on which the strips bring themselves up to
    // date. It does not move the clock: a countdown test steps the clock first and then calls
    // this.
    void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30)); }
    // A missing strip and a hidden one read the same, so a test that must tell them apart asserts
    // the pointer first.
    static std::string panelText(const std::shared_ptr<QVProgressExtensionPanel>& p) { return p && !p->isHidden() ? p->text() : "(hidden)"; }
    void closeOthers(const std::shared_ptr<XKDialog>& keep) {
        for (const auto& d : manager->activeDialogs())
            if (d != keep) d->hide();
    }
};

TEST_F(TownMenus, TheFactoryAndLabStripsShowWhatRunsAndTheirButtonsWaitForConstruction) {
    struct Row {
        const char* what;
        std::int32_t type;
        const char* record;
        const char* strip;
        float percent;
        std::int32_t left;
        bool warning, enabled;
    };
    // The share done is the total less what is left, over the total. The training gives (600 -
    // 150) / 600 = 0.75 and the research (1000 - 250) / 1000 = 0.75.
    const char* training = R"(, "unit_production_queue": [{"_explicitType": "QVUnitQueue", "queue_id": 4, "unit_id": 1, "amount": 5}],
                             "unit_production_total_time": 600, "delta_unit_production_end_time": 150)";
    const char* research = R"(, "tech_research": {"_explicitType": "QVQueuedTech", "tech_id": 1},
                             "tech_production_total_time": 1000, "delta_tech_production_end_time": 250)";
    // The joined text needs a name of its own because the row below keeps only its c_str(); a
    // temporary would be gone before the loop reads it.
    const std::string destroyedTraining = std::string(training) + R"(, "destroyed": true)";
    // Construction hides the strip and disables both buttons, while running work leaves them
    // enabled. A destroyed factory goes on showing its training, with the warning on the bar, and
    // its buttons can still be tapped.
    const Row rows[] = {
        {"an idle factory", 12001, "", "(hidden)", 0, 0, false, true},
        {"a factory under construction", 12001, R"(, "state": "constructing")", "(hidden)", 0, 0, false, false},
        {"a training factory", 12001, training, "TRAINING x5 RIFLEMAN:", 0.75f, 150, false, true},
        {"a destroyed factory still training", 12001, destroyedTraining.c_str(), "TRAINING x5 RIFLEMAN:",
         0.75f, 150, true, true},
        {"an idle lab", 12002, "", "(hidden)", 0, 0, false, true},
        {"a researching lab", 12002, research, "RESEARCHING BALLISTICS:", 0.75f, 250, false, true},
        {"a lab under construction", 12002, R"(, "state": "constructing")", "(hidden)", 0, 0, false, false},
    };
    std::int32_t id = 300;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto b = own(++id, row.type, row.record);
        ASSERT_TRUE(b);
        std::shared_ptr<QVBuildingInfoMenu> menu;
        std::shared_ptr<QVProgressExtensionPanel> strip;
        std::vector<std::shared_ptr<QVButton>> buttons;
        // The two menu classes have the strip and the buttons as members of their own, so each
        // branch copies them into common variables and the checks below are written once.
        if (row.type == 12001) {
            auto f = QVBuildingInfoMenu::createWithBuilding<QVFactoryMenu>(b);
            f->show();
            menu = f, strip = f->progressExtensionPanel, buttons = {f->trainButton, f->viewQueueButton};
        } else {
            auto l = QVBuildingInfoMenu::createWithBuilding<QVResearchLabMenu>(b);
            l->show();
            menu = l, strip = l->progressExtensionPanel, buttons = {l->researchButton, l->viewQueueButton};
        }
        ASSERT_TRUE(strip);
        EXPECT_EQ(panelText(strip), row.strip);
        // A hidden strip has no share or time worth comparing, so those columns of the table count
        // only for rows whose strip is on show.
        if (!strip->isHidden()) {
            EXPECT_NEAR(strip->percent(), row.percent, 0.01);
            EXPECT_EQ(strip->timeleft(), row.left);
            ASSERT_TRUE(strip->countdownProgressBar);
            EXPECT_EQ(strip->countdownProgressBar->hasWarning(), row.warning);
        }
        for (const auto& button : buttons) {
            ASSERT_TRUE(button);
            EXPECT_EQ(button->isEnabled(), row.enabled);
            EXPECT_EQ(button->superview(), menu->buttonGrid) << "the kind's buttons join the grid";
        }
        // Two buttons of the kind and two that every building's menu has here make four; a button
        // added twice or lost would show.
        EXPECT_EQ(menu->buttonGrid->buttons().size(), 4u);
        manager->dismissAllDialogsWithAnimations(false);
    }

    // The countdown runs on the clock; a research that ends hides the strip on the next frame.
    const auto lab = own(++id, 12002, research);
    auto menu = QVBuildingInfoMenu::createWithBuilding<QVResearchLabMenu>(lab);
    menu->show();
    // 50 seconds on, 200 of the 250 are left, and (1000 - 200) / 1000 gives 0.8.
    env.clock->advance(50);
    frame();
    EXPECT_EQ(menu->progressExtensionPanel->timeleft(), 200);
    EXPECT_NEAR(menu->progressExtensionPanel->percent(), 0.8, 0.01);
    // The same id without the research ends the work on the building already held. The strip is
    // read after a frame, because it is on the frame that it notices and hides.
    own(id, 12002, "");
    frame();
    EXPECT_TRUE(menu->progressExtensionPanel->isHidden());
}

// Two rules are checked together: the production and research dialogs open above the info menu,
// which stays, while the status and incoming roads close it. A status road also deselects the tile
// and hides the preview; the incoming road does neither.
TEST_F(TownMenus, EachKindsButtonOpensItsDialogOverTheMenuOrClosesItByItsRule) {
    struct Row {
        const char* what;
        std::int32_t type;
        std::function<std::shared_ptr<QVBuildingInfoMenu>(const std::shared_ptr<QVBuilding>&)> make;
        const char* button;
        const char* opens;  // the dialog shown, or the class asked of the opener
        bool stays;         // the info menu stays open under it
        int deselected, previewHidden;
    };
    // A menu class can't be passed as an ordinary argument, so an empty type_identity object
    // carries it and the lambda reads the type from it. What comes back has one signature for all
    // classes, and the table can hold it.
    const auto made = [](auto tag) {
        using M = typename decltype(tag)::type;
        return [](const std::shared_ptr<QVBuilding>& b) -> std::shared_ptr<QVBuildingInfoMenu> { return QVBuildingInfoMenu::createWithBuilding<M>(b); };
    };
    const auto factory = made(std::type_identity<QVFactoryMenu>{});
    const auto lab = made(std::type_identity<QVResearchLabMenu>{});
    const auto resource = made(std::type_identity<QVResourceBuildingMenu>{});
    const auto sensor = made(std::type_identity<QVSensorTowerMenu>{});
    const Row rows[] = {
        {"train", 12001, factory, "train", "QVTrainUnitsMenu", true, 0, 0},
        {"training queue", 12001, factory, "viewQueue", "QVUnitQueueMenu", true, 0, 0},
        {"research", 12002, lab, "research", "QVChooseResearchMenu", true, 0, 0},
        {"research queue", 12002, lab, "viewQueue", "QVViewResearchQueueMenu", true, 0, 0},
        {"a mine's status", 12003, resource, "viewStatus", "QVBuildingViewStatusMenu", false, 1, 1},
        {"the artillery range's status", 12007, resource, "viewStatus", "Defense View Status Menu Defense Grid", false, 1, 1},
        {"the tower's status", 12008, sensor, "viewStatus", "Defense View Status Menu Sensor Tower", false, 1, 1},
        {"the tower's incoming armies", 12008, sensor, "viewIncoming", "QVReportsMenu", false, 0, 0},
    };
    std::int32_t id = 400;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto b = own(++id, row.type);
        auto menu = row.make(b);
        menu->show();
        std::shared_ptr<XKButton> button;
        for (const auto& g : menu->buttonGrid->buttons())
            if (g->name() == row.button) button = g;
        ASSERT_TRUE(button);
        // The recorder counts on through the whole test, so each row compares with the counts
        // taken just before its tap.
        const int deselections = recording->deselections, previewHides = recording->previewHides;
        unavailable.clear();
        button->sendActionToTarget();
        std::string got;
        // The opened dialog is found in one of three ways: from the opener's record when it was
        // asked for by name, from the layout name when it is the generic building menu, whose
        // class alone would not tell the kinds apart, and otherwise from the class of the dialog
        // that isn't the info menu. Only the incoming armies take the first way, hence the tab
        // number checked there.
        if (!unavailable.empty()) {
            got = unavailable.back().menuClass;
            EXPECT_EQ(unavailable.back().values.at(0).intValue(), 2) << "the incoming armies tab";
        } else if (auto generic = shown<QVGenericBuildingMenu>()) {
            got = generic->defaultConfigurationName();
            EXPECT_EQ(generic->building(), b);
        } else {
            for (const auto& d : manager->activeDialogs())
                if (d != menu) got = d->className();
        }
        EXPECT_EQ(got, row.opens);
        EXPECT_EQ(menu->isOpen(), row.stays);
        EXPECT_EQ(recording->deselections - deselections, row.deselected);
        EXPECT_EQ(recording->previewHides - previewHides, row.previewHidden);
        manager->dismissAllDialogsWithAnimations(false);
    }
}

TEST_F(TownMenus, TheResourceMenuShowsTheRateRoundedDownWithThePictureOfItsResource) {
    struct Row {
        const char* what;
        std::int32_t type;
        const char* record;
        const char* text;
        const char* picture;
    };
    // The rate is cut to whole units: 12.9 an hour reads +12. A building that harvests nothing has
    // an empty text and no picture, which is different from a mint under construction: that one
    // keeps its picture and reads +0.
    const Row rows[] = {
        {"a mint at 12.9 an hour", 12030, "", "+12 PER HOUR", "Resource Money Image"},
        {"a generator: power is Fuel to the player", 12031, "", "+3 PER HOUR", "Resource Fuel Image"},
        {"a warehouse stores", 12004, "", "", nullptr},
        {"the artillery range harvests nothing", 12007, "", "", nullptr},
        {"a mint under construction makes nothing yet", 12030, R"(, "state": "constructing")", "+0 PER HOUR", "Resource Money Image"},
    };
    std::int32_t id = 500;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto b = own(++id, row.type, row.record);
        auto menu = QVBuildingInfoMenu::createWithBuilding<QVResourceBuildingMenu>(b);
        menu->show();
        ASSERT_TRUE(menu->resourceProductionLabel && menu->productionResourceImageView && menu->viewStatusButton);
        EXPECT_EQ(menu->resourceProductionLabel->title(), row.text);
        if (row.picture) {
            EXPECT_EQ(QVResourceBuildingMenu::resourceImageConfigurationName(b->resourceHarvested()), row.picture);
            EXPECT_TRUE(menu->productionResourceImageView->image());
        }
        // The only record used in this table is the one under construction, so an empty record
        // here means a finished building, whose status button must be enabled.
        EXPECT_EQ(menu->viewStatusButton->isEnabled(), std::string(row.record).empty());
        manager->dismissAllDialogsWithAnimations(false);
    }
}

// The home town's command centre stands on the town's own hex.
class CommandCentre : public TownMenus {
protected:
    // The town is put in first, then the centre on the town's own hex 0,-20, and last the town is
    // looked up by that hex. The morale of 99.7 is chosen so that rounding down (99) and rounding
    // to nearest (100) give different texts.
    void SetUp() override {
        TownMenus::SetUp();
        ownTowns(1, R"(, "morale": 99.7)");
        centre = own(900, 12005, "", 0, -20);
        ASSERT_TRUE(centre);
        home = QVTown::townForHexX(0, -20);
        ASSERT_TRUE(home);
    }
    // Makes a new menu each time, so state that an earlier one kept, such as the capture warning,
    // does not carry over.
    std::shared_ptr<QVCommandCenterMenu> open() {
        auto menu = QVCommandCenterMenu::initWithTile(tile(0, -20));
        menu->show();
        return menu;
    }
    void homeRecord(const std::string& extra) {
        // Changes the home town's record while menus are open. They hear of it at once: the tests
        // read the new morale straight afterwards without drawing a frame. As in own(), the extra
        // text must begin with a comma.
        apply(fmt::format(R"({{"player_towns": [{{"_explicitType": "QVPlayerTownModel", "town_id": 100, "player_id": "1001", "hex_x": 0,
                           "hex_y": -20, "type": 2, "radius": 1{}}}]}})",
                          extra),
              qvservicetype::kOrdinary);
    }
    std::shared_ptr<QVBuilding> centre;
    std::shared_ptr<QVTown> home;
};

TEST_F(CommandCentre, MoraleIsRoundedDownAndTheCaptureWarningStaysOnceShown) {
    auto menu = open();
    ASSERT_TRUE(menu->nameLabel && menu->levelLabel && menu->moraleLabel && menu->captureExtensionPanel);
    EXPECT_EQ(menu->nameLabel->title(), "Headquarters");
    EXPECT_EQ(menu->levelLabel->title(), "Level 1");
    // The level has no fixed place of its own: it starts 5 units after the measured end of the
    // name, so a longer name pushes it to the right.
    EXPECT_FLOAT_EQ(menu->levelLabel->location().offset.horizontal,
                    menu->nameLabel->location().offset.horizontal + static_cast<float>(menu->nameLabel->getTitleSize().width) + 5);
    EXPECT_EQ(menu->moraleLabel->title(), "MORALE 99/100");
    EXPECT_TRUE(menu->captureExtensionPanel->isHidden());
    EXPECT_EQ(menu->upgradeOrSpeedupButton->title(), "UPGRADE");

    homeRecord(R"(, "morale": 12.2, "occupied_player_id": "2002")");
    EXPECT_EQ(menu->moraleLabel->title(), "MORALE 12/100");
    EXPECT_FALSE(menu->captureExtensionPanel->isHidden());
    EXPECT_EQ(menu->captureExtensionPanel->text(), "YOUR BASE IS BEING CAPTURED!");
    // This record no longer names an occupier, yet the strip stays on the open menu. Hiding it is
    // left to the next opening, which the last two lines of the test check with a new menu.
    homeRecord(R"(, "morale": 40)");
    EXPECT_FALSE(menu->captureExtensionPanel->isHidden()) << "kept until the menu opens again";
    menu->hide();
    EXPECT_TRUE(open()->captureExtensionPanel->isHidden());
}

TEST_F(CommandCentre, ItsButtonsLeadToTheTownsMenusAndTheCaptureDetailsCloseIt) {
    auto menu = open();
    struct Row {
        const char* what;
        std::function<void()> tap;
        const char* cls;
        const char* initializer;
        bool back, stays;
    };
    // The row order is part of the test: the capture details close the menu and must come last,
    // since the four before them need it open. The lambdas read the variable menu when they are
    // called, not when the table is made.
    const Row rows[] = {
        {"commanders", [&] { menu->didTapCommandersButton(); }, "QVCommandersInventoryMenu", "initWithCommanderContainer:", true, true},
        {"armies", [&] { menu->didTapViewArmiesButton(); }, "QVReservesMenu", "initWithTown:", true, true},
        {"morale", [&] { menu->didTapAddMoraleButton(); }, "QVAddMoraleMenu", "initWithTown:", true, true},
        {"reinforce", [&] { menu->didTapReinforceButton(); }, "QVTownSelectMenu", "initWithAttackParameters:backDialog:", true, true},
        {"capture details", [&] { menu->captureExtensionPanel->detailsButton->sendActionToTarget(); }, "QVCaptureInProgressMenu",
         "initWithTown:", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        unavailable.clear();
        const int deselections = recording->deselections, previewHides = recording->previewHides;
        row.tap();
        ASSERT_EQ(unavailable.size(), 1u);
        const auto& r = unavailable.back();
        EXPECT_EQ(r.menuClass, row.cls);
        EXPECT_EQ(r.initializer, row.initializer);
        EXPECT_EQ(r.town, home);
        // The back dialog is a weak reference, so it is locked before it is compared. It is set
        // where the menu stays open underneath and not for the capture details, which replace the
        // menu.
        EXPECT_EQ(r.backDialog.lock() == menu, row.back);
        EXPECT_EQ(menu->isOpen(), row.stays);
        EXPECT_EQ(recording->deselections - deselections, row.stays ? 0 : 1);
        EXPECT_EQ(recording->previewHides, previewHides) << "the town preview stays";
    }
    // The own command centre is reinforced as a move (1), an ally's as a reinforcement (3).
    menu = open();
    menu->didTapReinforceButton();
    ASSERT_TRUE(unavailable.back().attackParameters);
    EXPECT_EQ(unavailable.back().attackParameters->attackType(), QVAttackType::Move);
    // An allied player's town and its centre are put on the map at 60,0. The same button then
    // orders a reinforcement instead of a move, because the town isn't the player's own.
    mapData({townJson(7, 60, 0, "4004")}, {buildingJson(71, 12005, 60, 0, "4004", 7)});
    auto allied = QVCommandCenterMenu::initWithTile(tile(60, 0));
    allied->show();
    allied->didTapReinforceButton();
    ASSERT_TRUE(unavailable.back().attackParameters);
    EXPECT_EQ(unavailable.back().attackParameters->attackType(), QVAttackType::Reinforce);
}

TEST_F(CommandCentre, TheUpgradeButtonSpeedsUpWhatRunsAndTheMenuClosesWithItsTownOrBuilding) {
    auto menu = open();
    menu->upgradeOrSpeedupButton->sendActionToTarget();
    EXPECT_TRUE(shown<QVUpgradeBuildingMenu>());
    EXPECT_TRUE(menu->isOpen());
    closeOthers(menu);

    // The same building id again, now upgrading with 600 of 1200 seconds left. The open menu
    // changes its button's title on the record itself, without a frame, and the same tap now leads
    // to the speed-up instead of the upgrade.
    own(900, 12005, R"(, "state": "upgrading", "delta_time_action_complete": 600, "time_action_total_time": 1200)", 0, -20);
    EXPECT_EQ(menu->upgradeOrSpeedupButton->title(), "SPEED UP");
    unavailable.clear();
    menu->upgradeOrSpeedupButton->sendActionToTarget();
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable.back().menuClass, "QVSpeedUpMenu");
    EXPECT_EQ(unavailable.back().values.at(0).intValue(), 4) << "the upgrade's speed-up";

    // Close, and the deletion of the building, deselect the tile and keep the preview.
    const int previewHides = recording->previewHides;
    menu->closeButton()->sendActionToTarget();
    EXPECT_FALSE(menu->isOpen());
    menu = open();
    // The menu listens for the end of its building: without closing here it would go on showing
    // one that is no longer held.
    centre->forceDelete();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(recording->previewHides, previewHides);
    // The clone is made for the same tile as the menu it came from; the tile is all it is asked to
    // share.
    auto clone = open()->debugCloneDialog();
    EXPECT_EQ(clone->tile(), tile(0, -20));
}

// The home town's reserves, and what the dismissal and the morale items send.
class Reserves : public CommandCentre {
protected:
    void reserves(const std::string& units) {
        // Replaces the whole reserves of town 100: units left out of the new list are gone, and an
        // empty text leaves none. Several units are joined with commas by the caller.
        apply(R"({"player_town_reserves": [{"_explicitType": "QVReserves", "town_id": 100, "player_id": "1001", "units": [)" + units + "]}]}",
              qvservicetype::kOrdinary);
    }
    static std::string unit(std::int32_t id, std::int32_t amount) {
        return fmt::format(R"({{"_explicitType": "units.PlayerUnit", "unit_id": {}, "amount": {}}})", id, amount);
    }
    // The commands of a service waiting to be sent, as the server reads them.
    static std::vector<std::string> sent(const std::string& service) {
        // Reads the commands still queued, skipping cancelled batches, and encodes them in the
        // form in which they would be sent. Nothing empties the queue by itself here, so a test
        // calls dropUnsentCommands() before the step it examines; otherwise older commands would
        // be counted too.
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->serviceName == service) out.push_back(XKJsonEncoder::jsonEncodedData(Value(c)));
        return out;
    }
    std::shared_ptr<QVReservesMenu> openReserves() {
        auto menu = QVReservesMenu::initWithTown(home);
        menu->show();
        return menu;
    }
    std::shared_ptr<QVDismissUnitsConfirmationMenu> dismissal(std::int32_t unitId) {
        // The unit comes from the static table by its id. It need not be among the town's
        // reserves, so a dialog for a unit the town lacks can be made as well.
        auto d = QVDismissUnitsConfirmationMenu::initWithTown(home, QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId), nullptr);
        d->show();
        return d;
    }
    std::string errorShown() const {
        // An empty text means that no error popup is open, so one comparison covers both the
        // message and its absence.
        auto popup = shown<QVErrorPopup>();
        return popup ? popup->errorString() : "";
    }
};

TEST_F(Reserves, SlotsSumEachUnitAndFollowTheDisplayOrderStably) {
    using U = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Turns pairs of unit id and amount into "name sum" texts in the order of the slots, so a
    // single comparison checks merging, order and limits.
    const auto slots = [](const U& units) {
        std::vector<std::shared_ptr<QVUnit>> list;
        for (const auto& [id, amount] : units) list.push_back(QVUnit::initWithUnitId(id, amount));
        std::vector<std::string> out;
        for (const auto& s : QVReservesUnitSlot::createUnitSlots(list)) out.push_back(s->unitStaticObject->displayName + " " + std::to_string(s->amount));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(slots({{1, 10}, {1, 5}}), V{"Rifleman 15"});
    // The two rifleman entries, 4 and 1, become one slot of 5 although others stand between them,
    // and the slots come out in display order and not in the order received.
    EXPECT_EQ(slots({{3, 2}, {1, 4}, {2, 1}, {1, 1}}), (V{"Rifleman 5", "Sniper 1", "Tank 2"})) << "by display order";
    EXPECT_EQ(slots({{99, 4}, {2, 3}, {99, 1}}), V{"Sniper 3"}) << "a unit without a row is left out";
    // 2147483000 + 2000 is 2147485000, past the largest 32-bit number. The slot stops at
    // 2147483647 and does not wrap to a negative amount.
    EXPECT_EQ(slots({{1, 2147483000}, {1, 2000}}), V{"Rifleman 2147483647"}) << "the sum holds at the 32-bit edge";
}

TEST_F(Reserves, EachTabListsItsUnitsAndOnlyTheOwnTabDismissesAndCountsPower) {
    reserves(unit(2, 3) + ", " + unit(1, 10) + ", " + unit(1, 5));
    auto menu = openReserves();
    ASSERT_TRUE(menu->selectedTab());
    // Each call asks for the selected tab anew, since the tests switch tabs between calls, and
    // lays the grid out before asking for cells. A line gains " dismiss" and the fuel only when
    // those parts are visible, so the text also shows what a tab leaves out.
    const auto rows = [&] {
        auto tab = menu->selectedTab();
        tab->collectionView->layoutIfNeeded();
        std::vector<std::string> out;
        for (int i = 0; i < tab->numberOfItemsInSection(*tab->collectionView->collectionView(), 0); ++i) {
            auto cell = std::dynamic_pointer_cast<QVReservesCell>(tab->cellForItem(*tab->collectionView->collectionView(), {0, i}));
            out.push_back(cell->name() + " " + cell->unitTypeLabel->title() + " " + cell->unitAmountLabel->title() +
                          (cell->dismissButton->isHidden() ? "" : " dismiss") +
                          (cell->powerConsumedLabel->isHidden() ? "" : " " + cell->powerConsumedLabel->title()));
        }
        return out;
    };
    using V = std::vector<std::string>;
    // Riflemen 10 and 5 share one row of 15, and they stand before the snipers although the
    // snipers were first in the record.
    EXPECT_EQ(rows(), (V{"QVReservesUnitSlot_rifleman Rifleman x15 dismiss FUEL 15/H", "QVReservesUnitSlot_sniper Sniper x3 dismiss FUEL 4/H"}));
    EXPECT_TRUE(menu->selectedTab()->collectionView->emptyText->isHidden());
    menu->didTapAlliedUnitsTabButton();
    EXPECT_EQ(menu->selectedTab()->category(), 1);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(menu->selectedTab()->collectionView->emptyText->isHidden());
    EXPECT_EQ(menu->selectedTab()->collectionView->emptyText->title(), "No allied units at this base.");
    menu->didTapTotalUnitsTabButton();
    // The total lists the same amounts as the player's own tab, as no ally is here, but without
    // dismissal and fuel: those two belong to the player's own units alone.
    EXPECT_EQ(rows(), (V{"QVReservesUnitSlot_rifleman Rifleman x15", "QVReservesUnitSlot_sniper Sniper x3"}));

    // A change of the town rebuilds the open tab.
    menu->didTapYourUnitsTabButton();
    reserves(unit(1, 7));
    EXPECT_EQ(rows(), (V{"QVReservesUnitSlot_rifleman Rifleman x7 dismiss FUEL 7/H"}));
    reserves("");
    EXPECT_EQ(menu->selectedTab()->collectionView->emptyText->title(), "You have no units at this base.");
    EXPECT_FALSE(menu->selectedTab()->collectionView->emptyText->isHidden());

    unavailable.clear();
    menu->didTapViewDeployedButton();
    menu->didTapViewAlliedButton();
    ASSERT_EQ(unavailable.size(), 2u);
    // Both buttons ask the opener for a dialog, and the first value tells it which list to start
    // on: 1 for the deployed armies, 2 for the allied ones.
    EXPECT_EQ(unavailable[0].values.at(0).intValue(), 1);
    EXPECT_EQ(unavailable[1].values.at(0).intValue(), 2);
    EXPECT_TRUE(menu->isOpen());
}

// An allied army that has arrived with unit types but no amounts (-1): the player does not know its
// size. Its rows show the army info's red dashes, and the total adds nothing for it.
TEST_F(Reserves, AnAlliedArmyOfUnknownSizeShowsDashesAndAddsNothingToTheTotal) {
    // The five riflemen are there to give the tab one cell. The lambda below borrows that cell and
    // sets each slot on it, so the unknown amounts can be tried without putting an allied army on
    // the map.
    reserves(unit(1, 5));
    auto menu = openReserves();
    ASSERT_TRUE(menu->selectedTab());
    auto tab = menu->selectedTab();
    tab->collectionView->layoutIfNeeded();
    const auto rows = [&](const std::vector<std::pair<std::int32_t, std::int32_t>>& units) {
        std::vector<std::shared_ptr<QVUnit>> list;
        for (const auto& [id, amount] : units) list.push_back(QVUnit::initWithUnitId(id, amount));
        std::vector<std::string> out;
        for (const auto& slot : QVReservesUnitSlot::createUnitSlots(list)) {
            auto cell = std::dynamic_pointer_cast<QVReservesCell>(tab->cellForItem(*tab->collectionView->collectionView(), {0, 0}));
            cell->setUnitSlot(slot, home, false);
            // The colours are compared by value, not by pointer, so a cell that holds a copy of
            // the red still counts.
            const bool red = cell->unitAmountLabel->fontColor() == *QVColor::redTertiaryColor();
            out.push_back(cell->unitTypeLabel->title() + " " + cell->unitAmountLabel->title() + (red ? " red" : ""));
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(rows({{1, -1}, {2, -1}}), (V{"Rifleman --- red", "Sniper --- red"})) << "the allied tab";
    // An amount of -1 means unknown and must not enter a sum: 5 and -1 give 5, not 4. A unit for
    // which nothing but unknown amounts came keeps its dashes, as the sniper does here.
    EXPECT_EQ(rows({{1, 5}, {1, -1}, {2, -1}}), (V{"Rifleman x5", "Sniper --- red"})) << "the total: the own five, not five and minus one";
    EXPECT_EQ(rows({{1, -1}, {1, 5}}), (V{"Rifleman x5"})) << "whichever comes first";
}

TEST_F(Reserves, TheDismissalSliderRunsFromOneToTheReservesAndNothingToDismissSendsNothing) {
    struct Row {
        std::int32_t count;
        float minimum, maximum, value;
        bool enabled;
    };
    // The slider starts at half the reserves, rounded down, but at least 1: 9 gives 4, 2 gives 1,
    // and 1 gives 1 instead of 0. With nothing in reserve, or a negative count, the range shrinks
    // to 1 and is disabled, so minimum and maximum stay in order.
    for (const Row& r : {Row{9, 1, 9, 4, true}, Row{1, 1, 1, 1, true}, Row{2, 1, 2, 1, true}, Row{0, 1, 1, 1, false}, Row{-3, 1, 1, 1, false}}) {
        const auto got = qvreserves::dismissRange(r.count);
        EXPECT_EQ(std::tuple(got.minimum, got.maximum, got.value, got.enabled), std::tuple(r.minimum, r.maximum, r.value, r.enabled)) << r.count;
    }
    // The reserves hold 9 riflemen and no tank: the tank's dialog can send nothing.
    reserves(unit(1, 9));
    auto tank = dismissal(3);
    EXPECT_FALSE(tank->unitAmountSlider->isEnabled());
    EXPECT_FALSE(tank->dismissButton->isEnabled());
    // The field reads 0 although the disabled range has the value 1; what the player sees is the
    // true count of the reserves.
    EXPECT_EQ(tank->unitAmountTextField->text(), "0");
    dropUnsentCommands();
    // The handler is called directly, past the disabled button, to show that it refuses by itself
    // and does not rely on the button.
    tank->didTapDismissButton();
    EXPECT_TRUE(sent("townreserves.townreserves").empty());
    tank->hide();

    auto d = dismissal(1);
    EXPECT_EQ(d->unitTypeLabel->title(), "RIFLEMAN");
    EXPECT_EQ(d->unitAmountSlider->value(), 4);
    EXPECT_EQ(d->unitAmountTextField->text(), "4");
    // Typing is imitated by setting the text and then calling the delegate's method, as setting
    // the text is not itself treated as an edit. 50 is brought down to the 9 held, and the
    // selected amount follows.
    auto& field = *d->unitAmountTextField->textField();
    field.setText("50");
    d->textFieldDidChange(field);
    EXPECT_EQ(field.text(), "9") << "held at the reserves";
    EXPECT_EQ(d->unitsSelected(), 9);
    // The method may give no answer at all. value_or(true) counts that as allowing the characters,
    // so the check passes only on a clear refusal of the minus sign.
    EXPECT_FALSE(d->textFieldShouldChangeCharacters(field, {0, 0}, "-1").value_or(true));

    // A cleared field is refused with its error and nothing is sent; the end of the edit makes it 1.
    field.setText("");
    d->textFieldDidChange(field);
    EXPECT_FALSE(d->unitAmountIsValid());
    d->didTapDismissButton();
    EXPECT_EQ(errorShown(), "INVALID_DISMISS_UNIT_AMOUNT");
    EXPECT_TRUE(sent("townreserves.townreserves").empty());
    d->textFieldDidEndEditing(field);
    EXPECT_EQ(field.text(), "1");
    EXPECT_TRUE(d->unitAmountIsValid());

    // The amount shown is the amount sent; the dialog waits for the town's change to close.
    d->unitAmountSlider->setValue(6.7f);
    d->changedNumberOfUnits();
    EXPECT_EQ(field.text(), "6");
    d->didTapDismissButton();
    const auto out = sent("townreserves.townreserves");
    ASSERT_EQ(out.size(), 1u);
    // Town 100, unit 1, amount 6. The dialog does not close with the tap; it closes when the
    // town's record changes, here to the 9 - 6 = 3 riflemen left.
    EXPECT_NE(out[0].find(R"("method":"dismiss_units","params":[100,1,6])"), std::string::npos) << out[0];
    EXPECT_TRUE(d->isOpen());
    reserves(unit(1, 3));
    EXPECT_FALSE(d->isOpen());
    dropUnsentCommands();
}

TEST_F(Reserves, TheMoraleMenuShowsRoundedMoraleAndEachTapUsesItsItemOnTheTown) {
    struct Row {
        double morale, maximum;
        const char* text;
        float fill;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Text and fill treat odd values differently. The text rounds both numbers down and limits
    // neither, so 150 of 100 is written out and -0.5 reads -1. The fill uses the unrounded
    // numbers, 37.99 / 99.5 = 0.381809, and is held between 0 and 1; a maximum of 0 or a morale
    // that is not a number gives an empty bar.
    for (const Row& r : {Row{37.6, 100, "37/100", 0.376f}, Row{37.99, 99.5, "37/99", 0.381809f}, Row{150, 100, "150/100", 1},
                         Row{10, 0, "10/0", 0}, Row{-5, 100, "-5/100", 0}, Row{-0.5, 100, "-1/100", 0},
                         Row{nan, 100, "nan/100", 0}}) {
        EXPECT_EQ(qvmorale::moraleText(r.morale, r.maximum), r.text);
        EXPECT_FLOAT_EQ(qvmorale::moraleFill(r.morale, r.maximum), r.fill) << r.text;
    }

    homeRecord(R"(, "morale": 37.6)");
    auto menu = QVAddMoraleMenu::createWithTown(home);
    menu->show();
    ASSERT_TRUE(menu->progressBar);
    EXPECT_EQ(menu->progressBar->text(), "37/100") << "rounded down, as the command centre shows it";
    EXPECT_NEAR(menu->progressBar->percent(), 0.376, 1e-6);
    EXPECT_EQ(menu->townNameLabel->title(), home->displayName());
    ASSERT_FALSE(menu->items().empty());
    // The menu takes its items from the static table by type, so every one offered must be of the
    // kind used on a base, whether the player owns it or not.
    for (const auto& item : menu->items()) EXPECT_EQ(item->type, "baseconsumable");
    EXPECT_TRUE(menu->collectionView->emptyText->isHidden());

    // The first item: three owned show their quantity; none shows the price.
    const auto first = menu->items().front();
    // The cell is asked for again after each change of the owned items, because its quantity and
    // price are filled in when it is made.
    const auto cell = [&] {
        return std::dynamic_pointer_cast<QVAddMoraleCell>(menu->cellForItem(*menu->collectionView->collectionView(), {0, 0}));
    };
    // Puts in the player's items as a download would. The list replaces what was held: the empty
    // one below takes away the three owned before it.
    const auto items = [](const std::string& list) {
        QVPlayerCommon::notifyDataDownloaded(decode(R"({"player_items": [)" + list + "]}"), qvservicetype::kOrdinary);
    };
    items(fmt::format(R"({{"_explicitType": "QVItem", "item_type": {}, "player_id": "1001", "quantity": 3}})", first->objectID));
    auto c = cell();
    EXPECT_FALSE(c->qtyLabel->isHidden());
    EXPECT_TRUE(c->goldCostLabel->isHidden());
    EXPECT_EQ(c->name(), first->name);
    // The {:g} format drops needless zeros, so a gain of 10.0 is written +10 MORALE.
    EXPECT_EQ(c->moraleDescriptionLabel->title(), fmt::format("+{:g} MORALE", first->moraleAbs));
    EXPECT_EQ(c->qtyLabel->title(), "OWNED: 3");
    items("");
    c = cell();
    EXPECT_TRUE(c->qtyLabel->isHidden());
    EXPECT_FALSE(c->goldCostLabel->isHidden());
    EXPECT_EQ(c->goldCostLabel->title(), std::to_string(first->goldCost()));

    // A tap sends at once, with no check, and the menu stays; the reply's morale shows at once.
    dropUnsentCommands();
    // Two taps in a row with no reply between them must give two commands: they are neither merged
    // nor held back. The menu also does not ask whether an item is owned before it sends.
    menu->collectionViewDidSelectItem(*menu->collectionView->collectionView(), {0, 0});
    menu->collectionViewDidSelectItem(*menu->collectionView->collectionView(), {0, 0});
    const auto out = sent("towns.towns");
    ASSERT_EQ(out.size(), 2u) << "one command per tap";
    EXPECT_NE(out[0].find(fmt::format(R"("method":"consume_item","params":[100,{}])", first->objectID)), std::string::npos) << out[0];
    EXPECT_TRUE(menu->isOpen());
    dropUnsentCommands();
    homeRecord(R"(, "morale": 61.2)");
    EXPECT_EQ(menu->progressBar->text(), "61/100");
}

TEST_F(TownMenus, TheMaxBasesWarningHidesThenAnswersItsDelegate) {
    // Notes at the moment of each answer whether the dialog is still open. An answer given before
    // the dialog had hidden would be recorded with ", open" and fail the comparison at the end.
    struct Delegate : QVBuildOutpostMaxBasesMenuProtocal {
        std::vector<std::string> heard;
        std::shared_ptr<XKDialog> menu;
        void maxBaseDialogContinue() override { heard.push_back(menu->isOpen() ? "continue, open" : "continue"); }
        void maxBaseDialogCancel() override { heard.push_back(menu->isOpen() ? "cancel, open" : "cancel"); }
    };
    auto delegate = std::make_shared<Delegate>();
    for (const char* button : {"attackAnyway", "cancel"}) {
        // The tile menu is the delegate in the game; here a stand-in.
        auto menu = QVBuildOutpostMaxBasesMenu::initWithDelegate(delegate);
        delegate->menu = menu;
        menu->show();
        std::shared_ptr<XKButton> tapped;
        // The button is found by its layout name among the direct subviews of the dialog's view;
        // one nested deeper would not be found and the ASSERT would say which name is missing.
        for (const auto& v : menu->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && b->name() == button) tapped = b;
        ASSERT_TRUE(tapped) << button;
        tapped->sendActionToTarget();
        EXPECT_FALSE(menu->isOpen());
    }
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"continue", "cancel"})) << "each answer after the dialog hid";
    // The delegate holds the last dialog by a strong pointer; letting go of it here ends that hold
    // before the delegate itself goes.
    delegate->menu.reset();
}

TEST_F(Reserves, TheOutpostMenuBuysWhatIsMissingThenLeadsToTheTownSelection) {
    // What is missing is the need less the owned, but not below zero: 5 - 3 = 2, and owning 7 of 5
    // leaves nothing to buy. The price is worked out in 64 bits, as 2147483647 × 2000 is far past
    // the 32-bit range.
    EXPECT_EQ(qvoutpost::shortfall(3, 5), 2);
    EXPECT_EQ(qvoutpost::shortfall(7, 5), 0);
    EXPECT_EQ(qvoutpost::price(2147483647, 2000), 4294967294000LL) << "64 bits";

    // The first town needs five iron packs; three are owned.
    const auto packs = [](std::int32_t n) {
        QVPlayerCommon::notifyDataDownloaded(
            decode(fmt::format(R"({{"player_items": [{{"_explicitType": "QVItem", "item_type": 102, "player_id": "1001", "quantity": {}}}]}})", n)),
            qvservicetype::kOrdinary);
    };
    // The packs are owned before the menu is made, since its colours, price and choice of button
    // follow from the count at the time it is shown.
    packs(3);
    auto order = QVKRVAttackParameters::initWithTile(tile(40, 0), QVAttackType::BuildOutpost);
    auto menu = QVBuildOutpostMenu::initWithAttackParameters(order, nullptr);
    menu->show();
    ASSERT_TRUE(menu->inventoryLabel && menu->buyItemButton && menu->establishOutpostButton);
    EXPECT_EQ(menu->requirementsLabel->title(), "5 Iron pack");
    EXPECT_EQ(menu->descriptionLabel->title(), "A new base needs 5 Iron pack.");
    EXPECT_EQ(menu->inventoryLabel->title(), "YOU HAVE 3/5");
    EXPECT_EQ(*menu->inventoryLabel->fontColor(), *QVColor::redSecondaryColor());
    EXPECT_EQ(menu->quantity, 2);
    EXPECT_FLOAT_EQ(menu->buyItemButton->price(), 40) << "2 x 20 gold";
    EXPECT_FALSE(menu->buyItemButton->isHidden());
    EXPECT_TRUE(menu->establishOutpostButton->isHidden());

    // The command asks for the two missing packs, not for the five that the outpost needs.
    dropUnsentCommands();
    menu->buyItemButton->sendActionToTarget();
    const auto out = sent("items.items");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find(R"("method":"buy","params":[102,2])"), std::string::npos) << out[0];
    dropUnsentCommands();
    // The items are updated first and the purchase's result is delivered afterwards with nothing
    // in it. The menu therefore has to count the owned items again: at 5 of 5 the buy button gives
    // way to the establish button, and the player stays on this menu.
    packs(5);
    menu->serviceDidFinishPurchaseItemWithResult(nullptr);
    EXPECT_EQ(*menu->inventoryLabel->fontColor(), *QVColor::lightBluePrimaryColor());
    EXPECT_FALSE(menu->establishOutpostButton->isHidden());
    EXPECT_TRUE(menu->buyItemButton->isHidden());

    unavailable.clear();
    // The order object made at the start is passed on as it is, target hex and all, and this menu
    // is named as the way back. The way back is a weak reference, kept alive here by the local
    // pointer.
    menu->establishOutpostButton->sendActionToTarget();
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable[0].menuClass, "QVTownSelectMenu");
    EXPECT_EQ(unavailable[0].attackParameters, order);
    EXPECT_EQ(unavailable[0].backDialog.lock(), menu);

    // A refused purchase closes the menu.
    packs(3);
    menu = QVBuildOutpostMenu::initWithAttackParameters(order, nullptr);
    menu->show();
    menu->serviceDidFinishPurchaseItemWithError("NOT_ENOUGH_GOLD");
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(TownMenus, TheNeutralArmyShowsTheHexsGuardsAndLeadsToAnOutpostThere) {
    const auto packs = [](std::int32_t n) {
        QVPlayerCommon::notifyDataDownloaded(
            decode(fmt::format(R"({{"player_items": [{{"_explicitType": "QVItem", "item_type": 102, "player_id": "1001", "quantity": {}}}]}})", n)),
            qvservicetype::kOrdinary);
    };
    const auto hex = tile(40, 0);
    auto menu = QVNPCArmyInfoMenu::initWithTile(hex);
    menu->show();
    // The guards depend on how far the hex is from the middle of the map, so the hex 40,0 decides
    // which row of the table is found. With a single kind of guard the panel fills its first line
    // and hides the second.
    ASSERT_EQ(menu->npcUnits.size(), 1u) << "the guards of the ring 40 hexes out";
    const auto& panel = *menu->armyInfoPanel;
    EXPECT_FALSE(panel.unitNameLabels[0]->isHidden());
    EXPECT_EQ(panel.unitNameLabels[0]->title(), menu->npcUnits[0]->plural());
    EXPECT_EQ(panel.unitQuantityLabels[0]->title(), "500");
    EXPECT_TRUE(panel.unitNameLabels[1]->isHidden());
    // The clone is asked for by method name, so the answer is a general value that has to be
    // checked for an object and cast before its tile can be read.
    const auto clone = platform::callMethod(*menu, "debugCloneDialog");
    auto copy = clone && clone->isObject() ? std::dynamic_pointer_cast<QVNPCArmyInfoMenu>(clone->object()) : nullptr;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tile(), hex);

    // Short of the next town's items: the outpost menu; with them: the town selection. Both with
    // a settling order for the hex and this menu to go back to.
    for (const auto& [owned, next] : std::vector<std::pair<std::int32_t, std::string>>{{3, "QVBuildOutpostMenu"}, {5, "QVTownSelectMenu"}}) {
        SCOPED_TRACE(next);
        packs(owned);
        menu->show();
        std::shared_ptr<XKButton> button;
        for (const auto& v : menu->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && b->name() == "buildOutpost") button = b;
        ASSERT_TRUE(button);
        unavailable.clear();
        button->sendActionToTarget();
        EXPECT_FALSE(menu->isOpen());
        ASSERT_EQ(unavailable.size(), 1u);
        EXPECT_EQ(unavailable[0].menuClass, next);
        ASSERT_TRUE(unavailable[0].attackParameters);
        EXPECT_EQ(unavailable[0].attackParameters->attackType(), QVAttackType::BuildOutpost);
        EXPECT_EQ(unavailable[0].backDialog.lock(), menu);
    }
}

TEST_F(Reserves, CaptureDetailsStandInTwoColumnsWithTheAlliesUnderTheDefender) {
    // Builds the general list that a decoded report would hold. Level and id are the same number,
    // and the ids 11 to 13, 21 and 31 to 32 tell the attacker's, the defender's and the allies'
    // commanders apart in the lines below.
    const auto commanders = [](std::initializer_list<std::int32_t> ids) {
        platform::Array list;
        for (const auto id : ids) {
            auto c = QVCommanderModel::create();
            c->commanderId = id;
            c->level = id;
            list.push_back(Value(std::static_pointer_cast<platform::Object>(c)));
        }
        return list;
    };
    const auto units = [](std::initializer_list<std::pair<std::int32_t, std::int32_t>> entries) {
        platform::Array list;
        for (const auto& [id, amount] : entries) list.push_back(Value(std::static_pointer_cast<platform::Object>(QVUnit::initWithUnitId(id, amount))));
        return list;
    };
    // Three attacker commanders against one defender and two allies; 25 + 5 riflemen merge.
    const auto report = [&](const std::string& attacker) {
        // The report is written from the attacker's and the defender's side, without saying which
        // one the player is on. Only the attacker's id changes between the cases; the same troops
        // must then change columns.
        auto r = QVCaptureReport::create();
        r->attackerId = attacker;
        r->setAttackerCommanders(commanders({11, 12, 13}));
        r->setDefenderCommanders(commanders({21}));
        r->setAlliedCommanders(commanders({31, 32}));
        r->setAttackerUnits(units({{1, 25}, {3, 4}, {1, 5}}));
        r->setDefenderUnits(units({{1, 12}}));
        r->setAlliedUnits(units({{2, 6}}));
        r->timeToNextOccupyBattle = 1800;
        return r;
    };
    // Each line as "left|right": commander ids, "unit x amount", "-" for an empty place.
    const auto lines = [](const QVCaptureInProgressMenu& m) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i + 1 < m.numberOfItems(); i += 2) {
            std::string line;
            for (const auto& item : {m.itemAt(i), m.itemAt(i + 1)}) {
                line += line.empty() ? "" : "|";
                line += item.commander ? "c" + std::to_string(item.commander->commanderId)
                        : item.unit    ? std::to_string(item.unit->unitId) + "x" + std::to_string(item.unit->amount)
                                       : "-";
            }
            out.push_back(line);
        }
        return out;
    };
    const std::string maxMorale = std::to_string(static_cast<std::int32_t>(std::floor(home->maxMoraleAmount())));
    const struct Case {
        const char* attacker;
        std::vector<std::string> lines;
        std::string morale;
        bool addMorale;
    } cases[] = {
        {"1001", {"c11|c21", "c12|c31", "c13|c32", "1x30|1x12", "3x4|2x6", "-|-"}, "CURRENT MORALE: 99", false},
        {"2002", {"c21|c11", "c31|c12", "c32|c13", "1x12|1x30", "2x6|3x4", "-|-"}, "CURRENT MORALE: 99/" + maxMorale, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attacker);
        auto menu = QVCaptureInProgressMenu::initWithTown(home);
        // The queue is emptied before show(), because showing the menu is what sends the request.
        // The parameters are then the town's owner and the town's id.
        dropUnsentCommands();
        menu->show();
        const auto asked = sent("battles.battle");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(R"("method":"get_capture_details","params":["1001",100])"), std::string::npos) << asked[0];
        dropUnsentCommands();
        EXPECT_TRUE(menu->reinforceButton->isHidden()) << "until the details come";
        menu->serviceDidFinishGetCaptureReport(Value(std::static_pointer_cast<platform::Object>(report(c.attacker))));
        // The larger side sets the number of commander rows: 3 attackers against 1 defender with 2
        // allies is 3 either way.
        EXPECT_EQ(menu->maxCommandersCount, 3);
        EXPECT_EQ(lines(*menu), c.lines);
        EXPECT_EQ(menu->currentMoraleLabel->title(), c.morale);
        EXPECT_EQ(!menu->addMoraleButton->isHidden(), c.addMorale);
        EXPECT_FALSE(menu->reinforceButton->isHidden());
        EXPECT_NE(menu->descriptionLabel->title().find('\n'), std::string::npos) << "two lines";
        // The report gives seconds while the formatter takes hours: 1800 s is 0.5 hours.
        EXPECT_EQ(menu->nextBattleTimeLabel->title(), "NEXT BATTLE: " + QVUtilsCommon::formattedStringFromHours(0.5));
        menu->hide();
    }

    // A reply without a report, and a refusal: the failure road, the menu still usable.
    std::vector<std::string> logLines;
    // The sink writes into a local vector, so it is taken off again at the end of the loop, before
    // that vector is gone.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
    for (const bool refused : {false, true}) {
        auto menu = QVCaptureInProgressMenu::initWithTown(home);
        menu->show();
        dropUnsentCommands();
        logLines.clear();
        // An empty value and an error are two different calls, but both must end the same way: a
        // line in the log, no items, and the reinforce button shown, which was hidden while
        // waiting.
        if (refused) menu->serviceDidFinishGetCaptureReportWithError("NO");
        else menu->serviceDidFinishGetCaptureReport(Value());
        EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
                                [](const std::string& l) { return l.find("Failed to retreive capture report") != std::string::npos; }))
            << refused;
        EXPECT_FALSE(menu->reinforceButton->isHidden());
        EXPECT_EQ(menu->numberOfItems(), 0);
        menu->hide();
    }
    platform::setLogSink(nullptr);

    // Merging sums in 64 bits and holds at the edge.
    const auto merged = qvcapture::mergeUnits({QVUnit::initWithUnitId(1, 2147483647), QVUnit::initWithUnitId(2, 1), QVUnit::initWithUnitId(1, 5)});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0]->amount, 2147483647);
    EXPECT_EQ(merged[1]->unitId, 2);
}

TEST_F(Reserves, TheCaptureBaseBuysWhatIsMissingThenOrdersTheCapture) {
    const auto packs = [](std::int32_t n) {
        QVPlayerCommon::notifyDataDownloaded(
            decode(fmt::format(R"({{"player_items": [{{"_explicitType": "QVItem", "item_type": 102, "player_id": "1001", "quantity": {}}}]}})", n)),
            qvservicetype::kOrdinary);
    };
    const auto target = tile(40, 0);
    // The packs come before the menu, as its texts and buttons follow from the owned count. With 3
    // of 5, two are missing at 20 gold each.
    packs(3);
    auto menu = QVCaptureBaseMenu::initWithTile(target, nullptr);
    menu->show();
    ASSERT_TRUE(menu->inventoryLabel && menu->buyButton && menu->buyCostLabel && menu->attackCommandButton);
    EXPECT_EQ(menu->requirementsLabel->title(), "5 Iron pack");
    EXPECT_EQ(menu->inventoryLabel->title(), "YOU HAVE 3/5");
    EXPECT_EQ(*menu->inventoryLabel->fontColor(), *QVColor::redSecondaryColor());
    EXPECT_EQ(menu->buyCostLabel->title(), "40") << "2 x 20 gold";
    EXPECT_FALSE(menu->buyButton->isHidden());
    dropUnsentCommands();
    menu->buyButton->sendActionToTarget();
    const auto out = sent("items.items");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find(R"("method":"buy","params":[102,2])"), std::string::npos) << out[0];
    dropUnsentCommands();
    unavailable.clear();
    // The owned packs are still 3 here, as no new items were put in. The result of the purchase
    // alone moves the player on to the choice of a town, unlike the outpost menu, which counts
    // again and waits for another tap.
    menu->serviceDidFinishPurchaseItemWithResult(nullptr);
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable[0].menuClass, "QVTownSelectMenu");
    ASSERT_TRUE(unavailable[0].attackParameters);
    EXPECT_EQ(unavailable[0].attackParameters->attackType(), QVAttackType::Capture);
    EXPECT_EQ(unavailable[0].backDialog.lock(), menu);

    // Enough owned: light blue, no purchase, straight on; a refused purchase closes the menu.
    packs(5);
    menu = QVCaptureBaseMenu::initWithTile(target, nullptr);
    menu->show();
    EXPECT_EQ(*menu->inventoryLabel->fontColor(), *QVColor::lightBluePrimaryColor());
    EXPECT_TRUE(menu->buyButton->isHidden());
    unavailable.clear();
    menu->attackCommandButton->sendActionToTarget();
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable[0].attackParameters->attackType(), QVAttackType::Capture);
    // Back to three packs for the refusal. An error closes the menu instead of leaving it open for
    // another try.
    packs(3);
    menu = QVCaptureBaseMenu::initWithTile(target, nullptr);
    menu->show();
    menu->serviceDidFinishPurchaseItemWithError("NOT_ENOUGH_GOLD");
    EXPECT_FALSE(menu->isOpen());
}

// The capture strip hands its tapped button to whoever listens, and shows a text set before its
// label was laid out.
TEST_F(CommandCentre, TheCaptureStripHandsItsButtonToItsDelegate) {
    // Keeps each button it is handed, so the test can check both that one tap makes one call and
    // that the button passed is the panel's own.
    struct Listener : QVCaptureExtensionPanelDelegate {
        std::vector<std::shared_ptr<QVButton>> taps;
        void didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button) override { taps.push_back(button); }
    };
    auto menu = open();
    auto panel = menu->captureExtensionPanel;
    ASSERT_TRUE(panel && panel->detailsButton && panel->descriptionLabel);
    auto listener = std::make_shared<Listener>();
    // The menu that made the panel acts on its taps until now; from here on the listener gets them
    // in its place.
    panel->setDelegate(listener);
    panel->detailsButton->sendActionToTarget();
    ASSERT_EQ(listener->taps.size(), 1u);
    EXPECT_EQ(listener->taps[0], panel->detailsButton);

    // The text is set while the panel has no label to put it on. The panel has to remember it and
    // write it to the label during the layout, so assemble and layoutSubviews come after the label
    // is attached.
    auto bare = QVCaptureExtensionPanel::create();
    bare->setText("HELD");
    bare->descriptionLabel = XKLabel::create();
    bare->assemble();
    bare->layoutSubviews();
    EXPECT_EQ(bare->descriptionLabel->title(), "HELD");
    listener.reset();
    panel->detailsButton->sendActionToTarget();  // a delegate gone is no fault
}

TEST_F(CommandCentre, APlayerWithTheHomeBaseAloneHasNoOutpostToTeleport) {
    // Reaches the empty case through the fixture's set-up, which gives the player the home town
    // and nothing else. The list stays empty and does not fall back on the home base.
    auto menu = QVTeleportOutpostSelectMenu::initWithTile(tile(40, 0), nullptr);
    menu->show();
    EXPECT_TRUE(menu->townButtons().empty());
}

// The towns needed to tell the teleport's rules apart: a home base that may not move, an outpost
// small enough to move and one too large. The tests open the choice of an outpost or its detail
// for a target hex and read the command, the tile's deselection and the preview on the map.
class Teleport : public Reserves {
protected:
    // The larger outpost stands before the smaller in the record although its id is higher. The
    // record comes in as a loaded game, which carries the player's towns as a whole.
    void SetUp() override {
        Reserves::SetUp();
        index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/ArmyMenus.json");
        // The home base, an outpost of radius 1 and one of radius 2; the names sort them.
        apply(R"({"player_towns": [
            {"_explicitType": "QVPlayerTownModel", "town_id": 100, "player_id": "1001", "hex_x": 0, "hex_y": -20, "type": 2, "radius": 1},
            {"_explicitType": "QVPlayerTownModel", "town_id": 102, "player_id": "1001", "hex_x": 10, "hex_y": -20, "type": 1, "radius": 2,
             "display_name": "Big Outpost"},
            {"_explicitType": "QVPlayerTownModel", "town_id": 101, "player_id": "1001", "hex_x": 5, "hex_y": -20, "type": 1, "radius": 1,
             "display_name": "Small Outpost"}]})",
              qvservicetype::kLoadGame);
    }
    void teleportItems(std::int32_t n) {
        QVPlayerCommon::notifyDataDownloaded(
            decode(fmt::format(R"({{"player_items": [{{"_explicitType": "QVItem", "item_type": 114, "player_id": "1001", "quantity": {}}}]}})", n)),
            qvservicetype::kOrdinary);
    }
    // The default target 40,0 is an open hex for which the tables hold a teleport item; a test
    // that wants none passes another hex.
    std::shared_ptr<QVTeleportOutpostSelectMenu> openSelect(std::int32_t x = 40, std::int32_t y = 0) {
        auto menu = QVTeleportOutpostSelectMenu::initWithTile(tile(x, y), nullptr);
        menu->show();
        return menu;
    }
    std::shared_ptr<QVTeleportOutpostDetailMenu> openDetail(std::int32_t x = 40, std::int32_t y = 0, std::int32_t townAtX = 5) {
        // The outpost is looked up by its column in row -20: 5 is the small one, which is the
        // default, and 10 the big one.
        auto menu = QVTeleportOutpostDetailMenu::initWithTile(tile(x, y), QVTown::townForHexX(townAtX, -20), nullptr);
        menu->show();
        return menu;
    }
};

TEST_F(Teleport, OnlyOutpostsOfRadiusBelowTwoMoveAndTheHomeBaseIsNeverOffered) {
    auto menu = openSelect();
    std::vector<std::string> names;
    for (const auto& b : menu->townButtons()) names.push_back(b->town->displayName());
    // Both outposts are listed, also the one that can't move; the rule on its radius is applied
    // only when its button is tapped. The home base is missing from the list altogether.
    EXPECT_EQ(names, (std::vector<std::string>{"Big Outpost", "Small Outpost"}));
    struct Row {
        const char* town;
        bool opens;
    };
    for (const Row& row : {Row{"Big Outpost", false}, Row{"Small Outpost", true}}) {
        SCOPED_TRACE(row.town);
        // Each row starts with a new selection, since the dialogs of the row before were dismissed
        // at its end, an error popup among them.
        menu = openSelect();
        for (const auto& b : menu->townButtons())
            if (b->town->displayName() == row.town) b->sendActionToTarget();
        auto detail = shown<QVTeleportOutpostDetailMenu>();
        EXPECT_EQ(detail != nullptr, row.opens);
        // For the outpost that may move, the empty text checks that no error came up beside the
        // detail menu.
        EXPECT_EQ(errorShown(), row.opens ? "" : "OUTPOST_TELEPORT_CANT_TP_2RING_TOWN");
        if (detail) {
            EXPECT_EQ(detail->backDialog, menu);
            EXPECT_EQ(detail->teleportingTown->townId(), 101);
        }
        manager->dismissAllDialogsWithAnimations(false);
    }
    EXPECT_TRUE(qvteleport::canTeleport(1));
    EXPECT_FALSE(qvteleport::canTeleport(2));

}

TEST_F(Teleport, TheDetailOffersTheOwnedItemOrItsPurchaseAndBothSendTheTeleport) {
    struct Row {
        std::int32_t owned;
        bool use;
        const char* itemLine;  // null: hidden
    };
    // With none owned the item line is hidden and the purchase offered; with one or more the use
    // button takes its place. The item's name is singular for 1 and plural for 3.
    for (const Row& row : {Row{0, false, nullptr}, Row{1, true, "YOU HAVE 1 Outpost teleport"}, Row{3, true, "YOU HAVE 3 Outpost teleports"}}) {
        SCOPED_TRACE(row.owned);
        teleportItems(row.owned);
        auto menu = openDetail();
        ASSERT_TRUE(menu->itemStaticObject);
        EXPECT_EQ(menu->itemStaticObject->objectID, 114);
        EXPECT_EQ(menu->teleportBaseLabel->title(), "TELEPORT SMALL OUTPOST HERE");
        EXPECT_EQ(menu->buyButton->price(), 150);
        EXPECT_EQ(menu->useButton->isHidden(), !row.use);
        // Hidden and untappable go together: the button that is out of sight must also not take
        // touches, since the two offers exclude each other.
        EXPECT_EQ(menu->useButton->isUserInteractionEnabled(), row.use);
        EXPECT_EQ(menu->buyButton->isHidden(), row.use);
        EXPECT_EQ(menu->buyButton->isUserInteractionEnabled(), !row.use);
        EXPECT_EQ(menu->teleportItemLabel->isHidden(), row.itemLine == nullptr);
        if (row.itemLine) {
            EXPECT_EQ(menu->teleportItemLabel->title(), row.itemLine);
        }
        // Whichever button is on show is tapped. The cast gives both sides of the choice the same
        // pointer type. Using an owned item and buying one send the same command, with town 101,
        // hex 40,0 and item 114, and no separate purchase.
        dropUnsentCommands();
        (row.use ? menu->useButton : std::static_pointer_cast<QVButton>(menu->buyButton))->sendActionToTarget();
        const auto out = sent("towns.towns");
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NE(out[0].find(R"("method":"teleport_outpost","params":[101,40,0,114])"), std::string::npos) << out[0];
        dropUnsentCommands();
        // The refusal is tried first on the same menu, because the success that follows closes it.
        // The counts are taken between the two, so the one deselection and the one hidden preview
        // belong to the success alone.
        menu->serviceDidFinishTeleportOutpostWithError("NO");
        EXPECT_TRUE(menu->isOpen()) << "a refusal leaves it open";
        const int deselections = recording->deselections, previewHides = recording->previewHides;
        menu->serviceDidFinishTeleportOutpost();
        EXPECT_FALSE(menu->isOpen());
        EXPECT_EQ(recording->deselections, deselections + 1);
        EXPECT_EQ(recording->previewHides, previewHides + 1);
    }
    // A name with an accented letter is upper-cased letter by letter.
    apply(R"({"player_towns": [
        {"_explicitType": "QVPlayerTownModel", "town_id": 100, "player_id": "1001", "hex_x": 0, "hex_y": -20, "type": 2, "radius": 1},
        {"_explicitType": "QVPlayerTownModel", "town_id": 102, "player_id": "1001", "hex_x": 10, "hex_y": -20, "type": 1, "radius": 2,
         "display_name": "Big Outpost"},
        {"_explicitType": "QVPlayerTownModel", "town_id": 101, "player_id": "1001", "hex_x": 5, "hex_y": -20, "type": 1, "radius": 1,
         "display_name": "For\u00eat"}]})",
          qvservicetype::kLoadGame);
    EXPECT_EQ(openDetail()->teleportBaseLabel->title(), "TELEPORT FOR\xc3\x8aT HERE");
    manager->dismissAllDialogsWithAnimations(false);
}

TEST_F(Teleport, AHexNoRestrictionCoversOffersNothingAndSendsNothing) {
    std::vector<std::string> logLines;
    // The sink is on only while the detail opens, as the line about the missing item is written
    // then. It is taken off right after, before the checks that could leave the test early.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
    // Two teleport items are owned, so the hidden use button below is due to the hex and not to an
    // empty store.
    teleportItems(2);
    auto menu = openDetail(200, 0);
    platform::setLogSink(nullptr);
    EXPECT_FALSE(menu->itemStaticObject);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(menu->buyButton->isHidden());
    EXPECT_TRUE(menu->useButton->isHidden());
    EXPECT_TRUE(menu->teleportItemLabel->isHidden());
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) { return l.find("no teleport item for hex 200,0") != std::string::npos; }));
    dropUnsentCommands();
    // The handlers are called directly, past the hidden buttons: without an item for this hex they
    // must send nothing by themselves.
    menu->didTapUseTeleportButton();
    menu->didTapBuyTeleportButton();
    EXPECT_TRUE(sent("towns.towns").empty());
}

TEST_F(Teleport, ThePreviewShowsWithTheDetailAndGoesWithIt) {
    // The detail menu looks for the map that is on the stage, so the map has to be added to one
    // before the menu is shown. The ASSERT makes sure it is found; without it there would be
    // nowhere to put the preview.
    auto map = QVIsoWorld::initWithWidth(480, 320);
    auto stage = SPStage::create(480, 320);
    stage->addChild(map);
    ASSERT_EQ(QVIsoWorld::onStage(), map);
    auto select = openSelect();
    auto menu = QVTeleportOutpostDetailMenu::initWithTile(tile(40, 0), QVTown::townForHexX(5, -20), select);
    menu->show();
    ASSERT_TRUE(map->outpostPreview());
    EXPECT_EQ(map->outpostPreview()->tile(), tile(40, 0));
    EXPECT_EQ(map->outpostPreview()->outpost(), QVTown::townForHexX(5, -20));
    // The preview belongs to the map's world space and not to the dialog, so it has its place on
    // the hex. It is therefore not removed along with the dialog's views, and each way of closing
    // has to take it away.
    EXPECT_EQ(map->outpostPreview()->parent(), map->worldSpaceView().get());
    // Back to the list: the preview goes with the menu; the list is open again.
    menu->didTapBackButton();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(select->isOpen());
    EXPECT_FALSE(map->outpostPreview());
    // Closing and cancelling are separate handlers, and each is tried on a menu of its own after
    // making sure that its preview was there to begin with.
    for (const auto& close : std::vector<std::function<void(QVTeleportOutpostDetailMenu&)>>{
             [](auto& m) { m.didTapCloseButton(); }, [](auto& m) { m.didTapCancelButton(); }}) {
        menu = openDetail();
        ASSERT_TRUE(map->outpostPreview());
        close(*menu);
        EXPECT_FALSE(menu->isOpen());
        EXPECT_FALSE(map->outpostPreview());
    }
    // Dropped without being closed, it takes its preview along.
    menu = QVTeleportOutpostDetailMenu::initWithTile(tile(40, 0), QVTown::townForHexX(5, -20), nullptr);
    // The preview is put up without show(), so no dialog manager holds the menu and the local
    // pointer is its only owner. The reset then destroys it at once, and the destruction itself
    // has to clear the preview.
    menu->showPreview();
    ASSERT_TRUE(map->outpostPreview());
    menu.reset();
    EXPECT_FALSE(map->outpostPreview());
}

}  // namespace
