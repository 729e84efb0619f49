// The menus of the player's own buildings over the game's tables: the info menu's titles and taps
// in every building state, its redraw and closing rules, the progress strip, the level cards and
// the upgrade, repair and demolish dialogs with what they send and float.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/model/QVResourceRecord.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Fixture for these tests. A test puts a building in the world with own(), drives a menu by
// tapping its buttons or calling its reply methods directly, then reads what came of it: commands
// in the dispatch queue, floats in floated, log lines in logLines, and the counters of the base
// class's recording.
class BuildingMenus : public mapmenutest::MapMenuTest {
protected:
    BuildingMenus() : MapMenuTest("building_menu_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // These layouts are loaded before a test makes a menu, since the tests reach straight for
        // the labels and buttons that the layouts provide.
        for (const char* file : {"BuildingMenus.json", "HUD.json", "GameDialogs.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterBuildingMenus();
        ownTowns(1);
        // The last column is the number the server uses for the resource; it goes through
        // qvResourceTypeFromWire, so the names are tied to the same types that records and patches
        // carry.
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"oil", "Oil", 2}, {"titanium", "Titanium", 3}, {"uranium", "Uranium", 4}, {"money", "Money", 5}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, qvResourceTypeFromWire(type));
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                // Floats are kept in order of arrival and are not cleared within a test, so tests
                // index them: floated[0] is the first reply's, floated[1] the second's.
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // Made first: the kit's log takes the lines over when it is made.
        XKLog::sharedLog();
        // The sink captures this fixture, which is why TearDown takes it away again.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        // Removed before the base class tears down: lines logged from then on no longer reach
        // logLines, and no sink is left pointing at a fixture that is about to be destroyed.
        platform::setLogSink(nullptr);
        MapMenuTest::TearDown();
    }

    // One of the player's buildings, at its own hex, from a log-in record.
    std::shared_ptr<QVBuilding> own(std::int32_t id, std::int32_t type, const std::string& extra = "") {
        // The text in extra comes after the default fields, so a key it repeats, such as
        // current_health, stands twice in the record and the later one is expected to win. The hex
        // column is id % 1000, so buildings whose ids differ in the last three digits get
        // different hexes. Calling this again with the same id changes the existing building,
        // which its open menus then notice.
        apply(fmt::format(R"({{"player_buildings": [{{"_explicitType": "QVPlayerBuildingModel", "building_id": {}, "building_type": {},
                           "town_id": 100, "player_id": "1001", "hex_x": {}, "hex_y": 30, "upgrade_rank": 1,
                           "current_health": 1000, "max_health": 1000{}}}]}})",
                          id, type, id % 1000, extra),
              qvservicetype::kLoadGame);
        // Null when the record made no building; tests that depend on the result assert it.
        return QVBuilding::buildingForBuildingId(id);
    }
    // The building commands waiting to be sent, as the server reads them.
    static std::vector<std::string> sentBuildingCommands() {
        // Walks the main dispatch's queue in order, passing over cancelled batches and commands of
        // other services. The queue keeps growing until dropUnsentCommands(), so a test empties it
        // before the tap it wants to observe.
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->serviceName == "buildings.buildings") out.push_back(XKJsonEncoder::jsonEncodedData(Value(c)));
        return out;
    }
    // A fragment to search for inside an encoded command: call("repair_building", 833) gives the
    // service, the method repair_building and params [833]. The search needs these three keys side
    // by side in this order with no spaces, so a change of the encoder's key order would fail the
    // tests.
    static std::string call(const std::string& method, std::int32_t id) {
        return fmt::format(R"("service":"buildings.buildings","method":"{}","params":[{}])", method, id);
    }
    // Finds an open dialog by type. A base type matches its subclasses too, and with several
    // matches the last in the manager's list wins; null means none is open.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    // Tells a label that is missing or hidden, "(hidden)", from one that is shown with no text,
    // "". The card tests rely on the difference.
    static std::string title(const std::shared_ptr<XKLabel>& label) { return label && !label->isHidden() ? label->title() : "(hidden)"; }
    // True when some line since the last clear contains the text; tests clear logLines first when
    // an earlier line could match.
    bool logged(const std::string& text) const {
        for (const auto& l : logLines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The owner under which the float listener is registered with the broadcaster.
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
    std::vector<std::string> logLines;
};

// Runs one fresh building per state through both buttons of the info menu. The action button is
// tapped first and must leave the menu open, because the same menu is then used for the other
// button.
TEST_F(BuildingMenus, EachBuildingStateTitlesTheButtonsAndEachTapOpensOrSendsItsOwnThing) {
    struct Row {
        const char* what;
        const char* record;
        const char *action, *other;  // the two buttons' titles
        const char *onAction, *onOther;
    };
    // The rows pin how a state and the destroyed flag combine. A running repair or demolition
    // keeps SPEED UP although the building is destroyed, but a destroyed building under
    // construction or upgrade offers REPAIR instead. The second button ignores the flag: it is
    // CANCEL while any of the four works runs and DEMOLISH when idle. "speed-up 4" means a
    // speed-up request whose first value is 4.
    const Row rows[] = {
        {"idle", "", "UPGRADE", "DEMOLISH", "QVUpgradeBuildingMenu", "QVDemolishBuildingMenu"},
        {"constructing", R"(, "state": "constructing")", "SPEED UP", "CANCEL", "speed-up 1", "cancel_construct_building"},
        {"upgrading", R"(, "state": "upgrading")", "SPEED UP", "CANCEL", "speed-up 4", "cancel_upgrade_building"},
        {"repairing", R"(, "state": "repairing", "destroyed": true)", "SPEED UP", "CANCEL", "speed-up 2", "cancel_repair_building"},
        {"demolishing", R"(, "state": "demolishing", "destroyed": true)", "SPEED UP", "CANCEL", "speed-up 3", "cancel_demolish_building"},
        {"destroyed, idle", R"(, "destroyed": true)", "REPAIR", "DEMOLISH", "QVRepairBuildingMenu", "QVDemolishBuildingMenu"},
        {"destroyed, constructing", R"(, "destroyed": true, "state": "constructing")", "REPAIR", "CANCEL", "QVRepairBuildingMenu",
         "cancel_construct_building"},
        {"destroyed, upgrading", R"(, "destroyed": true, "state": "upgrading")", "REPAIR", "CANCEL", "QVRepairBuildingMenu",
         "cancel_upgrade_building"},
    };
    // Counted up before use, so the rows get ids 702 to 709 and no state is carried from one row
    // to the next.
    std::int32_t id = 701;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto building = own(++id, 12003, row.record);
        ASSERT_TRUE(building);
        auto menu = QVBuildingInfoMenu::createWithBuilding<QVResourceBuildingMenu>(building);
        menu->show();
        ASSERT_TRUE(menu->upgradeOrRepairOrSpeedupButton && menu->demolishOrCancelButton);
        EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), row.action);
        EXPECT_EQ(menu->demolishOrCancelButton->title(), row.other);

        // The action button: a dialog over the menu, or the speed-up menu by name with its action.
        unavailable.clear();
        menu->upgradeOrRepairOrSpeedupButton->sendActionToTarget();
        std::string got;
        // The speed-up menu does not open in this test; the request for it is recorded in
        // unavailable with its class name, values and building, and is read from there.
        if (!unavailable.empty() && unavailable.back().menuClass == "QVSpeedUpMenu") {
            got = "speed-up " + std::to_string(unavailable.back().values.at(0).intValue());
            EXPECT_EQ(unavailable.back().building, building);
        } else if (shown<QVUpgradeBuildingMenu>()) {
            got = "QVUpgradeBuildingMenu";
        } else if (shown<QVRepairBuildingMenu>()) {
            got = "QVRepairBuildingMenu";
        }
        // If the tap opened nothing, got is still empty and the comparison fails with the row's
        // name in the trace.
        EXPECT_EQ(got, row.onAction);
        EXPECT_TRUE(menu->isOpen()) << "the info menu stays under what it opened";
        // Clears away what the action button opened, so that the second tap starts from the info
        // menu alone and the later count of one active dialog means that no confirmation appeared.
        for (const auto& d : manager->activeDialogs())
            if (d != menu) d->hide();

        // The other button: the demolish menu (closing this one), or the cancel with no dialog between.
        const int deselections = recording->deselections, previewHides = recording->previewHides;
        // Anything queued so far is dropped, so the list read after the tap holds that tap's
        // commands and nothing else.
        dropUnsentCommands();
        menu->demolishOrCancelButton->sendActionToTarget();
        const auto sent = sentBuildingCommands();
        // onOther is either a dialog's class or a command's method name, and this comparison picks
        // which set of expectations applies.
        if (std::string(row.onOther) == "QVDemolishBuildingMenu") {
            EXPECT_TRUE(shown<QVDemolishBuildingMenu>());
            EXPECT_FALSE(menu->isOpen());
            EXPECT_EQ(recording->deselections, deselections + 1);
            EXPECT_EQ(recording->previewHides, previewHides) << "the town preview stays";
            EXPECT_TRUE(sent.empty());
        } else {
            // Asserted rather than expected, since the next line reads the first element.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_NE(sent[0].find(call(row.onOther, id)), std::string::npos) << sent[0];
            EXPECT_TRUE(menu->isOpen()) << "open until the reply";
            EXPECT_EQ(manager->activeDialogs().size(), 1u) << "no confirmation";
        }
        dropUnsentCommands();
        // Without animations the dialogs are gone at once, and the next row starts with an empty
        // manager.
        manager->dismissAllDialogsWithAnimations(false);
    }
}

// One menu is kept open while its building changes under it, then three more are made, one for
// each way of closing.
TEST_F(BuildingMenus, TheInfoMenuRedrawsEveryFrameAndClosesByItsRules) {
    // Health is given with a fraction on purpose: 400.9 must read as 400, where rounding to the
    // nearest would give 401.
    const auto building = own(801, 12008, R"(, "current_health": 400.9, "max_health": 1000)");
    auto menu = QVBuildingInfoMenu::createWithBuilding<QVSensorTowerMenu>(building);
    menu->show();
    ASSERT_TRUE(menu->buildingInfoLabel && menu->buildingLevelLabel && menu->healthLabel);
    EXPECT_EQ(menu->buildingInfoLabel->title(), "Sensor tower");
    EXPECT_EQ(menu->buildingLevelLabel->title(), "Level 1");
    // Both positions are lambdas because a redraw moves the label; they are measured again after
    // the record changes.
    const auto levelX = [&] { return menu->buildingLevelLabel->location().offset.horizontal; };
    // The level stands 5 points after the end of the name's text, not of its frame: a name at 10
    // whose text is 80 wide puts the level at 95. The width therefore has to be measured after the
    // new title is set, or the level would overlap a longer name.
    const auto expectedX = [&] {
        return menu->buildingInfoLabel->location().offset.horizontal + static_cast<float>(menu->buildingInfoLabel->getTitleSize().width) + 5;
    };
    EXPECT_FLOAT_EQ(levelX(), expectedX());
    EXPECT_EQ(menu->healthLabel->title(), "HEALTH 400/1000") << "the simulated health, rounded down";

    // A change of the record redraws at once: destroyed, the name takes its red look and a longer
    // text, and the level follows it.
    const float before = levelX();
    // Same id, so the building that the menu already shows is updated. No frame event is sent
    // before the next checks, which proves that the change itself redraws the menu.
    own(801, 12008, R"(, "destroyed": true, "upgrade_rank": 2, "current_health": 0)");
    EXPECT_EQ(menu->buildingInfoLabel->title(), "Destroyed Sensor tower");
    EXPECT_EQ(menu->buildingLevelLabel->title(), "Level 2");
    EXPECT_GT(levelX(), before);
    EXPECT_FLOAT_EQ(levelX(), expectedX());
    ASSERT_TRUE(menu->buildingInfoLabel->fontColor());
    // Colour channels are compared with a tolerance, as they are fractions of 255; the green of
    // 0x30 is 48 / 255, about 0.188.
    EXPECT_NEAR(menu->buildingInfoLabel->fontColor()->red, 1.0, 0.01) << "red";
    EXPECT_NEAR(menu->buildingInfoLabel->fontColor()->green, 0x30 / 255.0, 0.01);
    EXPECT_EQ(menu->upgradeOrRepairOrSpeedupButton->title(), "REPAIR");

    // The frame event redraws too: a title someone changed comes back.
    menu->demolishOrCancelButton->setTitle("?");
    // The frame event is sent by hand here. It must set the titles again from the building's
    // state, whatever the button currently says.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_EQ(menu->demolishOrCancelButton->title(), "DEMOLISH");

    // Closing: the close button hides the preview; a cancel's success and the deletion keep it.
    // (A menu the player closed is released; only a live one hears of the building.)
    menu.reset();
    // previewHides is how many more times the town preview must be hidden by the act, not a total.
    struct Close {
        const char* what;
        std::function<void(QVBuildingInfoMenu&)> act;
        int previewHides;
    };
    // The deletion has to stay last: the two rows before it need the building to be alive, and all
    // three share it.
    const Close closes[] = {
        {"close", [](QVBuildingInfoMenu& m) { m.closeButton()->sendActionToTarget(); }, 1},
        {"cancel", [](QVBuildingInfoMenu& m) { m.serviceDidFinishCancelUpgradeBuilding(); }, 0},
        {"deleted", [&](QVBuildingInfoMenu&) { building->forceDelete(); }, 0},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.what);
        auto m = QVBuildingInfoMenu::createWithBuilding<QVSensorTowerMenu>(building);
        m->show();
        // Read after show(), so that only the effect of the act is counted.
        const int deselections = recording->deselections, previewHides = recording->previewHides;
        c.act(*m);
        EXPECT_FALSE(m->isOpen());
        EXPECT_EQ(recording->deselections, deselections + 1);
        EXPECT_EQ(recording->previewHides, previewHides + c.previewHides);
    }
}

// Guards the walk over a building's delegates. Closing a menu during that walk can release it and
// take it off the list, and a walk that did not allow for this could skip the delegate behind it
// or call one twice.
TEST_F(BuildingMenus, EveryDelegateHearsOfADeletionOnceWhenAMenuClosesDuringTheCalls) {
    const auto building = own(802, 12003);
    auto first = QVBuildingInfoMenu::createWithBuilding<QVResourceBuildingMenu>(building);
    first->show();
    // Showing a context dialog closes the other, so the second stays made but not shown.
    auto second = QVBuildingInfoMenu::createWithBuilding<QVResourceBuildingMenu>(building);
    // A plain listener that closes nothing. It is added after the two menus, so it sits where a
    // shortened list would make the walk miss it.
    struct Counter : platform::Object, QVBuildingDelegate {
        int deleted = 0;
        void buildingDeleted(const std::shared_ptr<QVBuilding>&) override { ++deleted; }
    };
    auto counter = std::make_shared<Counter>();
    building->addDelegate(counter);
    const int deselections = recording->deselections;
    first.reset();  // only the dialog manager holds it now
    // The manager lets go of the first menu when it closes, so that menu can be destroyed in the
    // middle of the calls; the second survives through the local pointer.
    building->forceDelete();
    EXPECT_EQ(counter->deleted, 1);
    // Two more deselections, one from each menu: the one that was never shown hears of the
    // deletion as well.
    EXPECT_EQ(recording->deselections, deselections + 2) << "both menus closed";
}

// Two separate matters: the arithmetic of the fill, which must give a usable number for any input,
// and values handed to the panel before it has any views to show them.
TEST_F(BuildingMenus, TheProgressStripFillsSafelyAndShowsValuesSetBeforeItsViews) {
    struct Row {
        double total, left;
        float fill;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fill is the share already done, 1 - left / total, held between 0 and 1. With 600 in
    // total and 150 left it is 1 - 0.25 = 0.75. With 100 and 250 the result would be -1.5 and is
    // raised to 0; with 100 and -50 it would be 1.5 and is lowered to 1. A total that is zero,
    // negative or not a number counts as finished, and so does a time left that is not a number.
    for (const Row& r : {Row{600, 150, 0.75f}, Row{600, 600, 0}, Row{0, 0, 1}, Row{-5, 3, 1}, Row{nan, 3, 1}, Row{600, nan, 1},
                         Row{100, 250, 0}, Row{100, -50, 1}}) {
        const float got = QVProgressExtensionPanel::fillFor(r.total, r.left);
        EXPECT_FALSE(std::isnan(got));
        EXPECT_FLOAT_EQ(got, r.fill) << r.total << " " << r.left;
    }
    // Created bare, with no label or bar yet, so the three setters have to remember their values.
    auto panel = QVProgressExtensionPanel::create();
    panel->setText("TRAINING x10 RIFLES:");
    panel->setPercent(0.25f);
    panel->setTimeleft(75);
    // The views are attached by hand after the values were set, in place of a layout doing it.
    panel->descriptionLabel = XKLabel::create();
    panel->countdownProgressBar = QVProgressBar::create();
    panel->countdownProgressBar->setLabel(XKLabel::create());
    // This is the step that carries the remembered text, fill and time over to the views.
    panel->layoutSubviews();
    EXPECT_EQ(panel->descriptionLabel->title(), "TRAINING x10 RIFLES:");
    EXPECT_FLOAT_EQ(panel->countdownProgressBar->percent(), 0.25f);
    // Compared through the shared formatter, so the check is that 75 seconds reach the bar, not
    // how they are written.
    EXPECT_EQ(panel->countdownProgressBar->text(), QVUtilsCommon::formattedStringFromSeconds(75));
}

// Time scales stretch or shrink a job's duration, while the card speaks of speed, so the
// percentage is the inverse of the scale.
TEST_F(BuildingMenus, ADamagedBuildingsCardKeepsTheSpeedItsTimeScaleLeaves) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        float scale;
        std::int32_t percent;
        bool logs;
    };
    // The speed is 100 / scale with the fraction dropped: 2.0 gives 50, and 0.75 gives 133.3,
    // shown as 133. Zero, negative, infinite and NaN scales fall back to 100 and leave a log line.
    // The tiny 1e-30 is a valid positive number, so it logs nothing, but its result is far beyond
    // 32 bits and stops at the largest value instead of overflowing.
    for (const Row& r : {Row{2.0f, 50, false}, Row{0.75f, 133, false}, Row{1.0f, 100, false}, Row{0, 100, true}, Row{-2, 100, true},
                         Row{nan, 100, true}, Row{inf, 100, true}, Row{1e-30f, std::numeric_limits<std::int32_t>::max(), false}}) {
        // Cleared for each row, or the line of an earlier bad scale would count for a later good
        // one.
        logLines.clear();
        EXPECT_EQ(QVBuildingLevelView::keptSpeedPercent(r.scale), r.percent) << r.scale;
        EXPECT_EQ(logged("not a positive number"), r.logs) << r.scale;
    }
    // As a card shows it.
    auto props = QVSharedGameProperties::create();
    // Two different scales, so that a card reading the other kind's scale shows the wrong
    // percentage.
    props->destroyedBuildingTrainingTimeScale = 0.75f;
    props->destroyedBuildingResearchTimeScale = 2.0f;
    // Makes these the shared properties, which has to happen before the cards below are built.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    const auto factory = own(803, 12001, R"(, "destroyed": true)");
    const auto lab = own(804, 12002, R"(, "destroyed": true)");
    // The state chooses what a card describes: 0 the current level, 1 the next, 2 the damaged
    // building, 3 the repaired one. The call to view() matters although its result is unused: the
    // labels are read straight afterwards.
    const auto card = [](const std::shared_ptr<QVBuilding>& b, std::int32_t state) {
        auto c = QVBuildingLevelView::initWithBuilding(b, state);
        c->view();
        return c;
    };
    // The factory takes the training scale of 0.75, giving 133%. Its repaired card ignores the
    // scale and shows the full 100%, and the lab takes the research scale of 2.0, giving 50%.
    EXPECT_EQ(title(card(factory, 2)->benefitItemLabel), "133% Unit Training Speed");
    EXPECT_EQ(title(card(factory, 3)->benefitItemLabel), "100% Unit Training Speed");
    EXPECT_EQ(title(card(lab, 2)->benefitItemLabel), "50% Research Speed");
}

// Goes through the kinds of building with their different benefit lines, checking for each which
// rank's row the card was read from.
TEST_F(BuildingMenus, EachKindsCardShowsItsBenefitsFromTheRowOfItsState) {
    const auto card = [](const std::shared_ptr<QVBuilding>& b, std::int32_t state) {
        auto c = QVBuildingLevelView::initWithBuilding(b, state);
        c->view();
        return c;
    };
    // A sensor tower at rank 2: the next row's 90 minutes of warning read as hours.
    const auto tower = own(805, 12008, R"(, "upgrade_rank": 2)");
    // State 1 reads rank 2 + 1 = 3, and its 90 minutes become 90 / 60 = 1.5 hours for the
    // formatter.
    auto next = card(tower, 1);
    EXPECT_EQ(title(next->levelLabel), "Level 3");
    EXPECT_EQ(title(next->subTextLabel), "(NEXT)");
    EXPECT_EQ(title(next->benefitItemLabel1), "Rank 3 of the Sensor tower.");
    EXPECT_EQ(title(next->benefitItemLabel2), "Advance Warning: " + QVUtilsCommon::formattedStringFromHours(1.5));
    // Pins the formatter's own output once, so the line above does not merely compare the
    // formatter with itself.
    EXPECT_EQ(QVUtilsCommon::formattedStringFromHours(1.5), "1 h 30 min");
    EXPECT_EQ(title(card(tower, 0)->benefitItemLabel2), "Advance Warning: 1 h 0 min") << "the current row in state 0";

    // The headquarters reads the next row in every state but 0.
    const auto hq = own(806, 12005);
    // This building is at rank 1, so state 0 reads rank 1 and the other three states below read
    // rank 2.
    EXPECT_EQ(title(card(hq, 0)->benefitItemLabel1), "Max Armies: 2");
    for (std::int32_t state : {1, 2, 3}) EXPECT_EQ(title(card(hq, state)->benefitItemLabel4), "Max Army Size: 200") << state;

    // A damaged card: its title in red, its sub-title moved right; a repaired card has none.
    const auto bunkerRange = own(807, 12007, R"(, "destroyed": true)");
    // All three cards show the same destroyed building; the state argument alone decides between
    // damaged, repaired and current.
    auto damaged = card(bunkerRange, 2), repaired = card(bunkerRange, 3), current = card(bunkerRange, 0);
    EXPECT_EQ(title(damaged->levelLabel), "DAMAGED");
    EXPECT_EQ(*damaged->levelLabel->fontColor(), *QVColor::redSecondaryColor());
    // Measured against the current card instead of a fixed position, so moving the sub-title in
    // the layout does not break the test; only the shift of 20 is fixed.
    EXPECT_FLOAT_EQ(damaged->subTextLabel->location().offset.horizontal, current->subTextLabel->location().offset.horizontal + 20);
    EXPECT_EQ(title(damaged->benefitItemLabel), "Battles start at short range.");
    EXPECT_EQ(title(repaired->levelLabel), "REPAIRED");
    EXPECT_EQ(title(repaired->subTextLabel), "(hidden)");
    EXPECT_EQ(title(repaired->benefitItemLabel), "Battles start at long range.");
    EXPECT_EQ(title(current->benefitItemLabel1), "Health: 1000");
    // The same half hour that the repair dialog shows for this type in a later test.
    EXPECT_EQ(title(current->benefitItemLabel2), "Repair Time: 30 min");

    // Storage and output; a row the table lacks leaves the texts empty, with a log line.
    EXPECT_EQ(title(card(own(808, 12004), 1)->benefitItemLabel), "Storage: " + QVUtilsCommon::formattedStringFromResourceAmount(20000));
    // The mine's repaired card writes its hourly output into benefitAmountLabel, a different label
    // from the one used for the storage text.
    EXPECT_EQ(title(card(own(809, 12003), 3)->benefitAmountLabel), QVUtilsCommon::formattedStringFromResourceAmount(2.5) + "/Hour");
    const auto factory = own(810, 12001, R"(, "upgrade_rank": 3)");
    // Emptied so that the missing-row line found below can only come from the card made next.
    logLines.clear();
    // The factory is at rank 3, so its next card asks for rank 4, which has no row.
    auto beyond = card(factory, 1);
    // The labels are expected to be empty but still shown; a hidden one would read "(hidden)" and
    // fail here.
    EXPECT_EQ(title(beyond->benefitItemLabel1), "");
    EXPECT_EQ(title(beyond->benefitItemLabel2), "");
    EXPECT_TRUE(logged("no level row of building type 12001 at rank 4"));
}

// Follows the upgrade dialog through its layouts: with the instant button, without it, and at the
// top rank where nothing can be bought.
TEST_F(BuildingMenus, TheUpgradeMenuPricesTheNextLevelAndOffersTheInstantUpgradeOnlyToAbsoluteSpeedUps) {
    struct Minutes {
        double hours;
        std::int32_t minutes;
    };
    // Hours become whole minutes, rounded up so that a started minute is paid for: 0.51 hours is
    // 30.6 minutes and counts as 31, and 1.01 hours is 60.6 and counts as 61. The huge value would
    // be 6e13 minutes and stops at the 32-bit maximum.
    for (const Minutes& m : {Minutes{0.5, 30}, Minutes{0.51, 31}, Minutes{1.0, 60}, Minutes{1.01, 61}, Minutes{0, 0},
                             Minutes{1e12, std::numeric_limits<std::int32_t>::max()}})
        EXPECT_EQ(QVUpgradeBuildingMenu::instantMinutesForHours(m.hours), m.minutes) << m.hours;

    // The iron mine (absolute speed-ups only) at rank 1: rank 2 costs oil 100, money 400 and
    // 2 hours, which the instant row of 61 to 120 minutes prices at 10 gold.
    const auto mine = own(811, 12003);
    auto menu = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(mine);
    menu->show();
    ASSERT_TRUE(menu->upgradeInstantlyButton && menu->resourceView && menu->upgradeTimeLabel);
    EXPECT_EQ(menu->buildingNameLabel->title(), "IRON MINE");
    // Two hours are exactly 120 minutes, the upper end of the row from 61 to 120, so this also
    // checks that the end belongs to the range.
    EXPECT_FLOAT_EQ(menu->upgradeInstantlyButton->price(), 10);
    ASSERT_TRUE(menu->instantSpeedupCostStaticObject());
    EXPECT_EQ(menu->upgradeTimeLabel->title(), "Upgrade Time: " + QVUtilsCommon::formattedStringFromHours(2.0));
    // Only resources with a cost take a place in the view, filled from the first label on: oil,
    // then money.
    EXPECT_EQ(menu->resourceView->entriesUsed(), 2);
    EXPECT_EQ(menu->resourceView->label1->title(), QVUtilsCommon::formattedStringFromResourceAmount(100)) << "oil";
    EXPECT_EQ(menu->resourceView->label2->title(), QVUtilsCommon::formattedStringFromResourceAmount(400)) << "money";
    EXPECT_TRUE(menu->levelMaxedLabel->isHidden());
    EXPECT_TRUE(menu->infoButton->isHidden()) << "only a sensor tower's";
    menu->hide();

    // Speed-up types 0, 2 and 3 get the layout without the instant button.
    for (std::int32_t type : {12020, 12021, 12002}) {
        SCOPED_TRACE(type);
        // The last digit of the type keeps the ids apart: 12020, 12021 and 12002 give 812, 813 and
        // 814.
        auto m = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(own(812 + type % 10, type));
        m->show();
        // The button must be absent, not just hidden: this layout has no such view, so code that
        // touches it has to check for null first.
        EXPECT_FALSE(m->upgradeInstantlyButton);
        EXPECT_TRUE(m->upgradeButton && !m->upgradeButton->isHidden());
        EXPECT_FALSE(m->instantSpeedupCostStaticObject());
        m->hide();
    }

    // At the top rank: the maxed text and nothing to buy; a sensor tower there loses its info button.
    for (std::int32_t type : {12003, 12008}) {
        // Ids 823 and 828. Rank 3 is the last one for both types, so there is no next level to
        // price.
        auto top = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(own(820 + type % 10, type, R"(, "upgrade_rank": 3)"));
        top->show();
        EXPECT_FALSE(top->levelMaxedLabel->isHidden());
        // Cast to the common view type so that one loop can check them all. Each must exist and be
        // hidden; a view missing from the layout fails the test too.
        for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(top->upgradeButton),
                                                             std::shared_ptr<platform::ui::View>(top->upgradeInstantlyButton),
                                                             std::shared_ptr<platform::ui::View>(top->costLabel),
                                                             std::shared_ptr<platform::ui::View>(top->upgradeTimeLabel),
                                                             std::shared_ptr<platform::ui::View>(top->nextBuildingLevelWrapper),
                                                             std::shared_ptr<platform::ui::View>(top->infoButton)})
            EXPECT_TRUE(v && v->isHidden());
        top->hide();
    }
    // A tower below the top rank, where the info button is still offered.
    auto tower = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(own(830, 12008));
    tower->show();
    EXPECT_FALSE(tower->infoButton->isHidden());
    unavailable.clear();
    tower->infoButton->sendActionToTarget();
    // Nothing recorded here means the detail menu really opened and was not turned away as an
    // unknown class.
    EXPECT_TRUE(unavailable.empty());
    auto detail = shown<QVSensorTowerDetailMenu>();
    ASSERT_TRUE(detail) << "the info button opens the tower's levels";
    EXPECT_EQ(detail->building(), tower->building());
}

// Taps are checked first, then the replies are played by calling the service callbacks on the
// menus directly, with no server behind them. The counts of sounds and floats run on through the
// whole test.
TEST_F(BuildingMenus, AnUpgradeSendsItsCommandAndItsReplyPlaysFloatsAndCloses) {
    const auto mine = own(831, 12003);
    auto menu = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(mine);
    menu->show();
    dropUnsentCommands();
    // Both buttons are tapped on one dialog, and the commands are expected in the order of the
    // taps.
    menu->upgradeButton->sendActionToTarget();
    menu->upgradeInstantlyButton->sendActionToTarget();
    const auto sent = sentBuildingCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find(call("upgrade_building", 831)), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find(call("upgrade_building_instant", 831)), std::string::npos) << sent[1];
    dropUnsentCommands();

    // Success: the sound, then what rank 2 cost, spent, over the dialog's centre.
    menu->serviceDidFinishUpgradeBuilding();
    EXPECT_FALSE(menu->isOpen());
    // Counts from the start of the test: 1 after the first success, 2 after the instant one, and
    // unchanged by the refusal.
    const auto upgradeSounds = [&] { return std::count(sounds->played.begin(), sounds->played.end(), "upgrade_building.aifc"); };
    EXPECT_EQ(upgradeSounds(), 1);
    ASSERT_EQ(floated.size(), 1u);
    // The float is anchored to a view of the dialog that has just closed, so the event has to hold
    // on to the view it points at.
    EXPECT_EQ(floated[0]->targetView(), menu->centerOfDialog);
    // Reduced to pairs of image and amount so that the whole list, its order included, is compared
    // in one step.
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const auto& e : floated[0]->entries())
        entries.emplace_back(e.dictionary().find("image")->stringValue(), e.dictionary().find("value")->intValue());
    // Money comes before oil here, the reverse of the order in which the dialog's price list shows
    // them.
    const std::vector<std::pair<std::string, std::int64_t>> spent = {{QVResourceTypes::resourceIconImageNameFromResourceName("money"), 400},
                                                                     {QVResourceTypes::resourceIconImageNameFromResourceName("oil"), 100}};
    EXPECT_EQ(entries, spent);
    for (const auto& e : floated[0]->entries()) EXPECT_EQ(e.dictionary().find("format")->intValue(), 1);

    // The instant upgrade floats its gold; a failure only closes.
    auto instant = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(mine);
    instant->show();
    instant->serviceDidFinishUpgradeBuildingInstant();
    ASSERT_EQ(floated.size(), 2u);
    ASSERT_EQ(floated[1]->entries().size(), 1u);
    // The same 10 gold that the instant button asks for this upgrade.
    EXPECT_EQ(floated[1]->entries()[0].dictionary().find("value")->intValue(), 10);
    auto refused = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(mine);
    refused->show();
    // A refusal takes another path from success: the dialog closes, but the counts of sounds and
    // floats stay as they were.
    refused->serviceDidFinishUpgradeBuildingWithError("NOT_ENOUGH_RESOURCES");
    EXPECT_FALSE(refused->isOpen());
    EXPECT_EQ(upgradeSounds(), 2) << "a refusal plays nothing";
    EXPECT_EQ(floated.size(), 2u);

    // A depot whose rank 3 has no row: the sound plays, nothing floats, a line says why.
    auto depot = QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(own(832, 12020, R"(, "upgrade_rank": 2)"));
    depot->show();
    // Without a row for rank 3 there is no time to show, yet the dialog still opens.
    EXPECT_EQ(depot->upgradeTimeLabel->title(), "");
    depot->serviceDidFinishUpgradeBuilding();
    // The missing cost must not turn into an empty float, so the count stays at 2.
    EXPECT_EQ(floated.size(), 2u);
    EXPECT_TRUE(logged("no level row of building type 12020 at rank 3"));
}

// Checks what reaches the queue at each step: instant repair queues nothing, a repair goes out on
// its tap, and a demolition waits until the question has been answered with yes.
TEST_F(BuildingMenus, RepairAndDemolitionSendOnlyWhatThePlayerConfirmed) {
    // The destroyed flag alone makes this a ruin; its record still carries full health.
    const auto ruin = own(833, 12007, R"(, "destroyed": true)");
    auto repair = QVBuildingActionMenu::createWithBuilding<QVRepairBuildingMenu>(ruin);
    repair->show();
    EXPECT_EQ(repair->repairTimeLabel->title(), "Repair Time: " + QVUtilsCommon::formattedStringFromHours(0.5));
    dropUnsentCommands();
    repair->instantRepairButton->sendActionToTarget();
    EXPECT_FALSE(repair->isOpen());
    EXPECT_TRUE(sentBuildingCommands().empty()) << "instant repair sends nothing";
    // The same dialog object is shown a second time, so closing it must leave it fit for use.
    repair->show();
    repair->repairButton->sendActionToTarget();
    auto sent = sentBuildingCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(call("repair_building", 833)), std::string::npos) << sent[0];
    repair->serviceDidFinishRepairBuildingWithError("NOT_ENOUGH_RESOURCES");
    EXPECT_FALSE(repair->isOpen());
    // The repair command is dropped here because the demolition below expects an empty queue after
    // the player says no.
    dropUnsentCommands();

    // The refund of the current rank, in light blue: iron 150, oil 150 and money 300 of the range.
    const auto range = own(834, 12007);
    auto demolish = QVBuildingActionMenu::createWithBuilding<QVDemolishBuildingMenu>(range);
    demolish->show();
    // The label has a space before the colon, unlike the repair and upgrade times; the text is
    // matched exactly.
    EXPECT_EQ(demolish->timeLabel->title(), "Demolish Time : " + QVUtilsCommon::formattedStringFromHours(0.25));
    // The count is asserted first, since the checks below read all three labels.
    ASSERT_EQ(demolish->resourceView->entriesUsed(), 3);
    for (const auto& label : {demolish->resourceView->label1, demolish->resourceView->label2, demolish->resourceView->label3})
        EXPECT_EQ(*label->fontColor(), *QVColor::lightBluePrimaryColor());
    EXPECT_EQ(demolish->resourceView->label3->title(), QVUtilsCommon::formattedStringFromResourceAmount(300)) << "money";

    // The tap only asks. The texts of the question are handed to the generic dialog as parameters,
    // with the building's name in capitals as the body.
    demolish->demolishButton->sendActionToTarget();
    auto ask = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->params().find("title_text")->stringValue(), "Are you sure you want to demolish?");
    EXPECT_EQ(ask->params().find("body_text")->stringValue(), "ARTILLERY RANGE");
    EXPECT_EQ(ask->params().find("yes_text")->stringValue(), "DEMOLISH");
    EXPECT_EQ(ask->params().find("no_text")->stringValue(), "CANCEL");
    // Saying no closes nothing but the question: the demolish dialog stays open and the queue
    // stays empty.
    ask->didTapNoButton();
    EXPECT_TRUE(demolish->isOpen());
    EXPECT_TRUE(sentBuildingCommands().empty());
    // The first question has been answered, so the button has to be tapped again to get a new one,
    // which is then looked up afresh.
    demolish->demolishButton->sendActionToTarget();
    shown<QVGenericConfirmationDialog>()->didTapYesButton();
    EXPECT_FALSE(demolish->isOpen()) << "closed before the reply";
    sent = sentBuildingCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(call("demolish_building", 834)), std::string::npos) << sent[0];
}

// The map names a menu by its class, so each name must lead to a registered class. Clones are
// checked for class and building, since a clone made as the base class would lose what its kind
// shows.
TEST_F(BuildingMenus, TheKindsMenusOpenFromTheMapAndEveryDialogClonesItself) {
    // Three types share the resource menu: mine, warehouse and artillery range.
    const std::pair<std::int32_t, const char*> kinds[] = {
        {12001, "QVFactoryMenu"}, {12002, "QVResearchLabMenu"}, {12003, "QVResourceBuildingMenu"}, {12004, "QVResourceBuildingMenu"},
        {12007, "QVResourceBuildingMenu"}, {12008, "QVSensorTowerMenu"}};
    std::int32_t id = 840;
    for (const auto& [type, cls] : kinds) {
        SCOPED_TRACE(cls);
        const auto b = own(++id, type);
        // Filled in as the map does it: a class name, the name of the initializer and the
        // building, with no compile-time link to the menu's type.
        QVMapMenuRequest r;
        r.menuClass = cls;
        r.initializer = "initWithBuilding:";
        r.building = b;
        ASSERT_TRUE(QVMapMenuOpener::open(r));
        // Looked up by the base type, so it finds whichever kind was opened; className() below
        // then tells which one it is.
        auto menu = shown<QVBuildingInfoMenu>();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->className(), cls);
        EXPECT_EQ(menu->building(), b);
        auto clone = std::dynamic_pointer_cast<QVBuildingInfoMenu>(menu->debugCloneDialog());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->className(), cls);
        EXPECT_EQ(clone->building(), b);
        manager->dismissAllDialogsWithAnimations(false);
    }
    const auto b = own(850, 12003);
    for (const char* cls : {"QVUpgradeBuildingMenu", "QVRepairBuildingMenu", "QVDemolishBuildingMenu"}) {
        // Made through the registry by name, then given its building in a second step, because a
        // registered class is created without arguments.
        auto made = std::dynamic_pointer_cast<QVBuildingActionMenu>(platform::ClassRegistry::shared().find(cls)->create());
        ASSERT_TRUE(made) << cls;
        made->initWithBuilding(b);
        // The method is called by name as well. If it is unknown, or returns something other than
        // an object, the chain ends in a null pointer and the assertion below fails instead of the
        // test crashing.
        auto clone = std::dynamic_pointer_cast<QVBuildingActionMenu>(platform::callMethod(*made, "debugCloneDialog", {}).value_or(Value()).as<std::shared_ptr<platform::Object>>().value_or(nullptr));
        ASSERT_TRUE(clone) << cls;
        EXPECT_EQ(clone->className(), cls);
        EXPECT_EQ(clone->building(), b);
    }
}

// --- status menus ------------------------------------------------------------------------------------

TEST_F(BuildingMenus, TheStatusMenuShowsWhatEachKindOfBuildingDoes) {
    QVResourceTypes::registerResourceName("oil", "Oil", QVResourceType::Oil);
    // Builds the patch a building stands on. The reservoir and the pool are separate amounts, and
    // what is left in the patch is their sum.
    const auto patch = [](std::int32_t type, std::int32_t level, double reservoir, double pool) {
        auto r = QVResourceRecord::create();
        r->resourceType = type, r->patchLevel = level, r->currentReservoirSize = reservoir, r->poolAmount = pool;
        return r;
    };
    // The same idea as title() in the fixture, but generic, so it takes labels of whatever type
    // the status menu declares.
    const auto text = [](const auto& label) { return label && !label->isHidden() ? label->title() : std::string("(hidden)"); };
    struct Row {
        const char* what;
        std::int32_t type;
        std::shared_ptr<QVResourceRecord> patch;
        const char *efficiency, *rate, *patchLabel, *left, *storage;
    };
    // The rows show which lines belong to which kind. An extractor shows efficiency and rate, and
    // its patch line appears only above level 0. The oil rows alone show what is left: a reservoir
    // of 100 and a pool of 50 give 150. On the depleted patch, efficiency and rate fall to 0 as
    // well. The warehouse shows its storage and nothing else of the five.
    const Row rows[] = {
        {"iron on a patch of level 2", 12003, patch(1, 2, 0, 0), "Efficiency: 100%", "600 / Hour", "Iron Patch Level 2", "(hidden)",
         "(hidden)"},
        {"iron on a patch of level 0: no patch line", 12003, patch(1, 0, 0, 0), "Efficiency: 100%", "2 / Hour", "(hidden)", "(hidden)",
         "(hidden)"},
        {"oil with 150 left", 12022, patch(2, 1, 100, 50), "Efficiency: 100%", "160 / Hour", "Oil Patch Level 1", "Oil left: 150",
         "(hidden)"},
        {"oil on a depleted patch: 0 left, never less", 12022, patch(2, 1, 0, 0), "Efficiency: 0%", "0 / Hour", "Oil Patch Level 1",
         "Oil left: 0", "(hidden)"},
        {"a warehouse: its capacity alone", 12004, nullptr, "(hidden)", "(hidden)", "(hidden)", "(hidden)", "Storage: 10k"},
        {"barracks: name, level and picture only", 12001, nullptr, "(hidden)", "(hidden)", "(hidden)", "(hidden)", "(hidden)"},
    };
    std::int32_t id = 900;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto building = own(++id, row.type);
        ASSERT_TRUE(building);
        // Rows without a patch leave the building as the record made it, which must not disturb
        // the menu.
        if (row.patch) building->setResource(row.patch);
        auto menu = QVBuildingViewStatusMenu::initWithBuilding(building);
        menu->show();
        EXPECT_EQ(text(menu->titleLabel()), platform::uppercaseStringGetter(building->name()));
        EXPECT_EQ(text(menu->levelLabel), "Level 1");
        EXPECT_EQ(text(menu->efficiencyLabel), row.efficiency);
        EXPECT_EQ(text(menu->resourceRateLabel), row.rate);
        EXPECT_EQ(text(menu->resourcePatchLabel), row.patchLabel);
        EXPECT_EQ(text(menu->leftAmountLabel), row.left);
        EXPECT_EQ(text(menu->storageAmountLabel), row.storage);
        EXPECT_EQ(menu->buildingImageView->imagePath(), building->imagePath());
        // Hidden before the next row, so that each menu is checked on its own.
        menu->hide();
    }
}

// The amount left is worked out from the game's clock and drawn again on each frame event, so time
// and frame are moved on separately here.
TEST_F(BuildingMenus, TheAmountLeftInADepletablePatchCountsDownEveryFrameAndDeletionCloses) {
    QVResourceTypes::registerResourceName("oil", "Oil", QVResourceType::Oil);
    const auto well = own(950, 12022);
    auto pool = QVResourceRecord::create();
    pool->resourceType = 2, pool->patchLevel = 1, pool->currentReservoirSize = 100, pool->poolAmount = 50;
    well->setResource(pool);
    auto menu = QVBuildingViewStatusMenu::initWithBuilding(well);
    menu->show();
    EXPECT_EQ(menu->leftAmountLabel->title(), "Oil left: 150");
    // Half an hour at 160 an hour.
    advance(1800);
    // At 160 an hour, half an hour takes 80 from the 150, which leaves 70. The label shows it once
    // this frame event has been handled.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_EQ(menu->leftAmountLabel->title(), "Oil left: 70");

    EXPECT_EQ(menu->debugCloneDialog()->building(), well);

    // Read just before the deletion, so that the differences below belong to it alone.
    const int deselections = recording->deselections, previewHides = recording->previewHides;
    well->forceDelete();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(recording->deselections, deselections + 1) << "the tile deselected";
    EXPECT_EQ(recording->previewHides, previewHides) << "the town preview kept";

    // This menu is made with a layout chosen by the caller, so its clone has to take over the
    // layout's name along with the building.
    auto grid = QVGenericBuildingMenu::initWithBuilding(own(951, 12006), QVGenericBuildingMenu::kDefenseGridConfiguration);
    auto gridClone = grid->debugCloneDialog();
    EXPECT_EQ(gridClone->building(), grid->building());
    EXPECT_EQ(gridClone->defaultConfigurationName(), "Defense View Status Menu Defense Grid");
}

// First the rule for a level's state as plain numbers, then the colours in which the table's cells
// show it, and last the sub-title for destroyed, damaged and whole towers.
TEST_F(BuildingMenus, SensorLevelsAreColouredByWhatTheTowerGivesNowHasLostOrHasYetToReach) {
    // One-letter names keep the expected states below readable as a strip of seven levels.
    constexpr auto P = QVSensorTowerDetailCell::kProvided, L = QVSensorTowerDetailCell::kLostWhileDestroyed,
                   N = QVSensorTowerDetailCell::kNotReached;
    struct Row {
        const char* what;
        std::int32_t rank;
        bool destroyed;
        std::int32_t deduction;
        std::vector<std::int32_t> states;  // levels 1 to 7
    };
    // A standing tower provides all levels up to its rank. A destroyed one provides up to rank
    // minus deduction, but at least level 1; the levels from there to its rank are lost, and those
    // above were never reached. Rank 5 with a deduction of 2 keeps 1 to 3 and loses 4 and 5. Rank
    // 1 with a deduction of 4 would give -3 and keeps level 1. The largest 32-bit deduction must
    // do the same without wrapping round.
    const Row rows[] = {
        {"destroyed at 5, deduction 2", 5, true, 2, {P, P, P, L, L, N, N}},
        {"destroyed at 1: the first level stays", 1, true, 4, {P, N, N, N, N, N, N}},
        {"standing at 3", 3, false, 2, {P, P, P, N, N, N, N}},
        {"a deduction beyond the rank", 3, true, 2147483647, {P, L, L, N, N, N, N}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::int32_t> got;
        for (std::int32_t level = 1; level <= 7; ++level)
            got.push_back(QVSensorTowerDetailMenu::stateForLevel(row.rank, row.destroyed, level, row.deduction));
        EXPECT_EQ(got, row.states);
    }

    auto props = QVSharedGameProperties::sharedInstance();
    ASSERT_TRUE(props);
    // The shared properties are changed in place, so the old deduction is kept and put back at the
    // end of the test.
    const std::int32_t savedDeduction = props->sensorTowerLevelDestroyedDeduction;
    props->sensorTowerLevelDestroyedDeduction = 2;
    // A label without a colour yields a default one, so it shows up as a mismatch in the
    // comparison and not as a read of an empty optional.
    const auto colours = [](const QVSensorTowerDetailCell& c) {
        return std::make_pair(c.levelLabel->fontColor().value_or(platform::Color{}), c.detailLabel->fontColor().value_or(platform::Color{}));
    };
    const auto yellow = *QVColor::yellowPrimaryColor(), blue = *QVColor::lightBluePrimaryColor(), red = *QVColor::redSecondaryColor(),
               grey = *QVColor::gray4Color(), white = *QVColor::whitePrimaryColor();

    // Destroyed at rank 5: the rows as the table gives them, the top rank first.
    auto menu = QVSensorTowerDetailMenu::initWithBuilding(own(960, 12023, R"(, "upgrade_rank": 5, "current_health": 0, "destroyed": true)"));
    menu->show();
    ASSERT_TRUE(menu->upgradeTableView && menu->subtitleLabel);
    // A reference into the menu, used while the menu is alive, because the data source methods
    // take the table as an argument.
    auto& table = *menu->upgradeTableView;
    ASSERT_EQ(menu->numberOfRowsInSection(table, 0), 7);
    std::vector<std::string> levels;
    std::vector<std::pair<platform::Color, platform::Color>> painted;
    for (int row = 0; row < 7; ++row) {
        // Cells are asked for directly from the menu by section and row, so the test does not
        // depend on which rows are scrolled into view.
        auto cell = std::dynamic_pointer_cast<QVSensorTowerDetailCell>(menu->cellForRow(table, {0, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), "SensorTowerDetailCell");
        levels.push_back(cell->levelLabel->title() + " " + cell->detailLabel->title());
        painted.push_back(colours(*cell));
    }
    // The first row is level 7 and the second is level 1: the table's own order is kept, not
    // sorted.
    EXPECT_EQ(levels[0], "Level 7 Sees the commander.");
    EXPECT_EQ(levels[1], "Level 1 Sees an army coming.");
    // In row order, so the leading grey pair is level 7. Levels 1 to 3 follow in yellow and blue,
    // 4 and 5 in red, and level 6 in grey. A cell coloured by its row number instead of its level
    // would fail at the first row.
    const std::vector<std::pair<platform::Color, platform::Color>> expected = {
        {grey, grey}, {yellow, blue}, {yellow, blue}, {yellow, blue}, {red, red}, {red, red}, {grey, grey}};
    EXPECT_EQ(painted, expected);
    EXPECT_EQ(menu->subtitleLabel->title(), "REPAIR YOUR SENSOR TOWER TO VIEW ADDITIONAL INFORMATION") << "a destroyed tower is repaired first";
    EXPECT_EQ(menu->subtitleLabel->fontColor(), red);
    menu->hide();

    // Damaged, not destroyed: every level reached stays given, and the repair sub-title in red.
    auto damaged = QVSensorTowerDetailMenu::initWithBuilding(own(961, 12023, R"(, "upgrade_rank": 2, "current_health": 600)"));
    damaged->show();
    EXPECT_EQ(damaged->subtitleLabel->title(), "REPAIR YOUR SENSOR TOWER TO VIEW ADDITIONAL INFORMATION");
    EXPECT_EQ(damaged->subtitleLabel->fontColor(), red);
    // Row 2 is level 2, as level 7 takes row 0. The tower has 600 of 1000 health but is not
    // destroyed, so the deduction of 2 does not apply and its own rank stays provided.
    auto second = std::dynamic_pointer_cast<QVSensorTowerDetailCell>(damaged->cellForRow(*damaged->upgradeTableView, {0, 2}));
    EXPECT_EQ(colours(*second), std::make_pair(yellow, blue));
    damaged->hide();

    auto whole = QVSensorTowerDetailMenu::initWithBuilding(own(962, 12023, R"(, "upgrade_rank": 3)"));
    whole->show();
    // With full health the sub-title speaks of upgrading and is white; the two towers before it
    // were told to repair, in red.
    EXPECT_EQ(whole->subtitleLabel->title(), "UPGRADE YOUR SENSOR TOWER TO VIEW ADDITIONAL INFORMATION");
    EXPECT_EQ(whole->subtitleLabel->fontColor(), white);
    EXPECT_EQ(whole->debugCloneDialog()->building(), whole->building());
    whole->hide();
    // Later readers of the shared properties see the earlier deduction again.
    props->sensorTowerLevelDestroyedDeduction = savedDeduction;
}

}  // namespace
