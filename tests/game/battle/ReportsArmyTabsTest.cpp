// The reports menu's army tabs: the deployed and incoming orders in both directions with ties and
// unknown names, the per-frame countdowns on the manual clock, the cells' known and unknown forms,
// the sensor tower hint, rows that follow their armies, and the army info dialogs they open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../ui/GameUITestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/model/ModelTestSupport.h"
#include "game/records/QVUnit.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/reports/QVReportsDeployedTab.h"
#include "game/reports/QVReportsIncomingArmiesTab.h"
#include "game/reports/QVReportsMenu.h"
#include "game/session/QVChatManager.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameUI.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKEncoder.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/ui/Animation.h"
#include "support/TestPaths.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;
using namespace modeltest;

namespace {

// Small layouts for the tabs, cells and dialogs under test, looked up by class name; the inner
// keys must match the members they fill. Rows 100 high in a table of 440 leave room for four whole
// rows, the most a test here fetches. The wrapper positions 0 and 50 and the 2 x 2 info panels are
// figures that the checks below rely on.
const char* kConfigurations = R"({
  "QVReportsDeployedTab": {"view": {"sizesToFit": false, "frame": [0, 0, 900, 500]},
      "tableView": {"_explicitType": "QVTableView", "frame": [0, 60, 900, 440], "rowHeight": 100,
                    "emptyText": {"_explicitType": "XKLabel", "name": "empty", "title": "No armies out."}}},
  "QVReportsDeployedCell": {
      "missionTypeLabel": {"_explicitType": "XKLabel", "name": "mission", "frame": [0, 0, 200, 40]},
      "targetBuildingTypeLabel": {"_explicitType": "XKLabel", "name": "building", "title": "", "frame": [0, 50, 200, 40]},
      "fromLabel": {"_explicitType": "XKLabel", "name": "from", "frame": [210, 0, 200, 40]},
      "targetPlayerNameLabel": {"_explicitType": "XKLabel", "name": "targetPlayer", "frame": [420, 0, 200, 40]},
      "targetTownNameLabel": {"_explicitType": "XKLabel", "name": "targetTown", "frame": [420, 50, 200, 40]},
      "timeRemainingLabel": {"_explicitType": "XKLabel", "name": "time", "frame": [630, 0, 200, 40]},
      "progressBar": {"_explicitType": "QVProgressBar", "name": "bar", "frame": [630, 50, 200, 30],
                      "bar": {"_explicitType": "XKImageView"}, "label": {"_explicitType": "XKLabel", "name": "barText"}},
      "goToSourceButton": {"_explicitType": "QVButton", "name": "goToSourceLocation", "frame": [840, 0, 50, 40]},
      "goToDestinationButton": {"_explicitType": "QVButton", "name": "goToDestinationLocation", "frame": [840, 50, 50, 40]}},
  "QVReportsIncomingArmiesTab": {"view": {"sizesToFit": false, "frame": [0, 0, 900, 500]},
      "wrapperViewDefaultPosition": 0, "wrapperViewInsetPosition": 50,
      "upgradeSensorTowerLabel": {"_explicitType": "XKLabel", "name": "hint", "title": "Upgrade your sensor tower", "frame": [0, 0, 900, 50]},
      "wrapperView": {"_explicitType": "XKWrapperView", "sizesToFit": false, "size": [900, 440]},
      "tableView": {"_explicitType": "QVTableView", "frame": [0, 0, 900, 440], "rowHeight": 100,
                    "emptyText": {"_explicitType": "XKLabel", "name": "empty"}}},
  "QVReportsIncomingArmyCell": {
      "missionTypeLabel": {"_explicitType": "XKLabel", "name": "mission"},
      "targetBuildingTypeLabel": {"_explicitType": "XKLabel", "name": "building", "title": ""},
      "destinationBuildingUnknownLabel": {"_explicitType": "XKLabel", "name": "buildingUnknown", "title": "???"},
      "sourcePlayerNameLabel": {"_explicitType": "XKLabel", "name": "sourcePlayer"},
      "sourcePlayerUnknownLabel": {"_explicitType": "XKLabel", "name": "sourcePlayerUnknown", "title": "???"},
      "sourceTownNameLabel": {"_explicitType": "XKLabel", "name": "sourceTown"},
      "sourceTownUnknownLabel": {"_explicitType": "XKLabel", "name": "sourceTownUnknown", "title": "???"},
      "targetTownNameLabel": {"_explicitType": "XKLabel", "name": "targetTown"},
      "timeRemainingLabel": {"_explicitType": "XKLabel", "name": "time"},
      "timeUnknownLabel": {"_explicitType": "XKLabel", "name": "timeUnknown", "title": "???"},
      "progressBar": {"_explicitType": "QVProgressBar", "name": "bar", "frame": [630, 50, 200, 30],
                      "bar": {"_explicitType": "XKImageView"}, "label": {"_explicitType": "XKLabel", "name": "barText"}},
      "goToSourceButton": {"_explicitType": "QVButton", "name": "goToSourceLocation"},
      "goToDestinationButton": {"_explicitType": "QVButton", "name": "goToDestinationLocation"}},
  "QVDeployedArmyInfoMenu": {"view": {"sizesToFit": false, "size": [600, 400]},
      "titleLabel": {"_explicitType": "XKLabel", "name": "title", "frame": [20, 20, 560, 40]},
      "armyInfoPanel": {"_explicitType": "QVArmyInfoPanel", "frame": [20, 80, 560, 300], "numColumns": 2, "numRows": 2}},
  "QVIncomingArmyInfoMenu": {"view": {"sizesToFit": false, "size": [600, 400]},
      "titleLabel": {"_explicitType": "XKLabel", "name": "title", "frame": [20, 20, 560, 40]},
      "armyInfoPanel": {"_explicitType": "QVArmyInfoPanel", "frame": [20, 80, 560, 300], "numColumns": 2, "numRows": 2}}
})";

// A deployed army of the local player "1001". The extra text starts with its own comma and comes
// last, so a field given there, such as "town_id": 2, takes the place of the default before it.
std::string deployed(std::int32_t id, const std::string& extra) {
    return fmt::format(R"({{"_explicitType": "army.DeployedArmy", "army_id": {}, "town_id": 1, "player_id": "1001"{}}})", id, extra);
}

// An enemy army on its way to the town "Home" unless the extra fields say otherwise.
std::string incoming(const std::string& key, const std::string& extra) {
    // The army id is 1 in every record, so the entity id alone tells these armies apart. A later
    // reply with the same key updates the army instead of adding one.
    return fmt::format(R"({{"_explicitType": "army.IncomingArmy", "entity_id": "{}", "army_id": 1{}}})", key, extra);
}
// Seconds left and seconds of the whole march. A record without this field is an army whose
// arrival time is unknown, which is not the same as one with 0 left.
std::string arrival(double left, double total) {
    return fmt::format(R"(, "arrival_time": {{"delta_time_to_destination": {}, "delta_total_time_to_destination": {}}})", left, total);
}
// The id differs from the local player's "1001", and the town has a location, which gives the
// go-to-source button somewhere to go.
std::string source(const std::string& player, const std::string& town) {
    return fmt::format(R"(, "source": {{"id": "2002", "name": "{}"}}, "source_town": {{"name": "{}", "location": {{"x": 9, "y": -4}}}})",
                       player, town);
}
// The behaviour is written on the army and inside its mission. The default building reads as
// HEADQUARTERS in these tests, and stronghold missions pass 0 for none. The location is what the
// go-to-destination button needs.
std::string mission(int behavior, int building = 12005) {
    return fmt::format(R"(, "behavior": {0}, "mission": {{"behavior": {0}, "building": {1}, "location": {{"x": 3, "y": 2}}}})", behavior,
                       building);
}
std::string destination(const std::string& town) { return fmt::format(R"(, "destination_town": {{"name": "{}", "town_id": 1}})", town); }

class ArmyTabs : public ModelTest {
protected:
    // The base comes first because the scaffold needs its main loop. The tab classes are
    // registered and the layouts loaded before a test makes its first tab. TearDown undoes this in
    // the opposite order.
    void SetUp() override {
        ModelTest::SetUp();
        qvRegisterReportsArmyTabs();
        scaffold_.setUp(env.loop);
        index_->loadConfigurationsFromData(kConfigurations);
    }
    void TearDown() override {
        scaffold_.tearDown();
        ModelTest::TearDown();
    }

    // Hands one decoded reply to both army classes, so a test can mix deployed and incoming
    // records in it. Each class picks out its own keys. An assertion that fails here ends this
    // helper but not the calling test.
    static void reply(const std::string& json) {
        const Value r = decode(json);
        ASSERT_TRUE(r.isDictionary()) << json;
        QVArmyCommon::notifyDataDownloaded(r, 0);
        QVIncomingArmy::notifyDataDownloaded(r, 0);
    }
    // Sends the one event the countdowns redraw on. It does not move the clock: a test first calls
    // advance for the time and then this for the picture, and can check the state between the two.
    static void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30)); }

    // Lays out the view and then its table, since the rows are made during layout and not when the
    // tab is created.
    template <class Tab>
    static std::shared_ptr<Tab> openTab() {
        auto tab = Tab::create();
        tab->view()->layoutIfNeeded();
        tab->tableView->layoutIfNeeded();
        return tab;
    }
    // Lays the table out again first, because a refresh makes its new rows only at the next
    // layout. The result is null when the row has no cell or a cell of another class.
    template <class Cell, class Tab>
    static std::shared_ptr<Cell> cellAt(const Tab& tab, int row) {
        tab->tableView->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(tab->tableView->cellForRow(platform::ui::IndexPath{0, row}));
    }
    static std::vector<std::string> keys(const std::vector<std::shared_ptr<QVIncomingArmy>>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a->key());
        return out;
    }
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<QVArmyCommon>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& a : list) out.push_back(a->armyId());
        return out;
    }
    // A label the layout left out counts as not shown. The check reads the view's own flag and
    // does not look at its parents.
    static bool shown(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }

    gameuitest::DialogScaffold scaffold_;
    // References and not copies: the scaffold fills these pointers in its set-up, after the
    // fixture has been constructed, and the names here then show the current objects.
    std::shared_ptr<XKConfigurationIndex>& index_ = scaffold_.index;
    std::shared_ptr<XKDialogManager>& manager_ = scaffold_.manager;
};

}  // namespace

TEST(ArmyRows, FillsAndWholeSecondsNeverLeaveTheirRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double left, total;
        float fill;
    };
    for (const auto& c : std::vector<Case>{{30, 60, 0.5f},
                                           {0, 60, 1},
                                           {60, 60, 0},
                                           {90, 60, 0},     // more left than the whole march
                                           {-5, 60, 1},     // past its time
                                           {5, 0, 1},       // a total not above 0 is done
                                           {5, -10, 1},
                                           {nan, 60, 1},
                                           {5, nan, 1},
                                           {inf, inf, 1}}) {
        // The fill is the part of the march already done, 1 - left / total, held between 0 and 1.
        // 30 of 60 gives 0.5, while 90 of 60 would give -0.5 and becomes 0. Where the division has
        // no meaning the march counts as done, so the bar never receives a NaN.
        const float f = qvreports::elapsedFraction(c.left, c.total);
        EXPECT_FLOAT_EQ(f, c.fill) << c.left << " of " << c.total;
    }
    // Fractions are cut off, not rounded: 29.9 s reads as 29.
    EXPECT_EQ(qvreports::wholeSeconds(29.9), 29);
    EXPECT_EQ(qvreports::wholeSeconds(nan), 0);
    // Values beyond the integer's range stop at its ends, since converting such a double directly
    // is undefined in C++.
    EXPECT_EQ(qvreports::wholeSeconds(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(qvreports::wholeSeconds(-inf), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(qvreports::compareTextsIgnoringCase("bobKeep", "BOBKEEP"), 0);
    EXPECT_EQ(qvreports::compareTextsIgnoringCase("??", "Ann"), -1);
}

TEST_F(ArmyTabs, DeployedOrdersWithTiesInBothDirections) {
    // The mission column sorts by the translated words and not by the behaviour numbers. Attack,
    // Capture, Reinforce is the reverse of their numbers 5, 4, 3.
    translate({{"ATTACK", "Attack"}, {"CAPTURE", "Capture"}, {"REINFORCE", "Reinforce"}});
    // 1 and 3 march equally long; 1 and 2 head for the same target, written in other cases.
    reply("{\"player_deployed_armies\": [" +
          deployed(1, R"(, "town_id": 2, "behavior": 5, "target_player_name": "Bob", "target_town_name": "Keep", "delta_time_to_destination": 50)") +
          ", " +
          deployed(2, R"(, "behavior": 3, "target_player_name": "bob", "target_town_name": "keep", "delta_time_to_destination": 100)") +
          ", " + deployed(3, R"(, "behavior": 5, "target_player_name": "Ann", "target_town_name": "X", "delta_time_to_destination": 50)") +
          ", " + deployed(4, R"(, "town_id": 2, "behavior": 4, "target_player_name": "Zed", "delta_time_to_destination": 20)") + "]}");
    // Fixes the order the list has before sorting. The ties below are expected to keep it.
    ASSERT_EQ(ids(localPlayer->deployedArmies()), (std::vector<std::int32_t>{1, 2, 3, 4}));
    struct Case {
        std::int32_t field;
        std::vector<std::int32_t> ascending, descending;
    };
    // Equal armies keep the list order in both directions; every other pair turns round.
    for (const auto& c : std::vector<Case>{{4, {4, 1, 3, 2}, {2, 1, 3, 4}},
                                           {1, {1, 3, 4, 2}, {2, 4, 1, 3}},  // ATTACK, CAPTURE, REINFORCE
                                           {2, {3, 2, 4, 1}, {1, 4, 2, 3}},
                                           {3, {3, 1, 2, 4}, {4, 2, 1, 3}},
                                           {9, {1, 2, 3, 4}, {1, 2, 3, 4}}}) {
        for (const bool descending : {false, true}) {
            auto list = localPlayer->deployedArmies();
            // The direction goes into the comparison instead of turning the sorted list round.
            // Reversing the list would also swap equal armies: by time descending, 1 and 3 must
            // still stand as 1, 3 in 2, 1, 3, 4. A field without a comparison, such as 9, leaves
            // the list as it was.
            QVReportsTab::sortStably(list, [&](const auto& a, const auto& b) {
                return QVReportsDeployedTab::compareArmies(*a, *b, c.field, descending);
            });
            // Field 2 goes by the source town and, within one town, by time: 3 (50 s) and 2 (100
            // s) from town 1, then 4 (20 s) and 1 (50 s) from town 2. Here descending turns the
            // times round as well, giving 1, 4, 2, 3.
            EXPECT_EQ(ids(list), descending ? c.descending : c.ascending) << "field " << c.field << (descending ? " descending" : "");
        }
    }

    // The tab sorts the same way as its buttons choose: the time button turns a fresh tab round.
    auto tab = openTab<QVReportsDeployedTab>();
    // A fresh tab is sorted by time, soonest first, without a tap. The first tap on the time
    // button therefore reverses it.
    EXPECT_EQ(ids(tab->deployedArmies()), (std::vector<std::int32_t>{4, 1, 3, 2}));
    tab->didTapTimeRemainingButton();
    EXPECT_EQ(ids(tab->deployedArmies()), (std::vector<std::int32_t>{2, 1, 3, 4}));
    tab->didTapToButton();
    // Choosing another column starts it ascending again, although the last one was descending.
    // Armies 1 and 2 tie here and stand as 1, 2, while the tab had just shown 2 before 1, so ties
    // go by the army list and not by the order last on screen.
    EXPECT_EQ(ids(tab->deployedArmies()), (std::vector<std::int32_t>{3, 1, 2, 4}));
    ASSERT_EQ(tab->tableView->numberOfRowsInSection(0), 4);
    EXPECT_EQ(cellAt<QVReportsDeployedCell>(tab, 0)->deployedArmy()->armyId(), 3);
}

TEST_F(ArmyTabs, IncomingOrdersGroupUnknownSourcesAndKeepTimeTiesSoonestFirst) {
    // a and e both arrive in 50 s, a and d come from one source written in different cases, and c
    // has neither a time nor a name. These are the ties and gaps the orders below turn on.
    reply(R"({"incoming": {"enemies": [)" +
          incoming("a", arrival(50, 100) + source("bob", "Keep") + mission(5) + destination("Home")) + ", " +
          incoming("b", arrival(100, 100) + source("Ann", "Fort") + mission(4) + destination("home")) + ", " +
          incoming("c", R"(, "source": {"id": "2002"})" + destination("Alpha")) + ", " +
          incoming("d", arrival(80, 100) + source("BOB", "keep") + mission(5) + destination("Home")) + ", " +
          incoming("e", arrival(50, 100) + source("Zed", "Z") + mission(5) + destination("Zulu")) + "]}}");
    ASSERT_EQ(keys(localPlayer->incomingArmyList()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    struct Case {
        std::int32_t field;
        std::vector<std::string> ascending, descending;
    };
    for (const auto& c : std::vector<Case>{
             // Known times first; a and e arrive together and stay in list order.
             {4, {"a", "e", "d", "b", "c"}, {"c", "b", "d", "a", "e"}},
             // Behaviour 4 before 5 (then by time); no destination building last.
             {1, {"b", "a", "e", "d", "c"}, {"c", "d", "a", "e", "b"}},
             // "??" (nothing known) first; "bobKeep" and "BOBkeep" tie and stay soonest first either way.
             {2, {"c", "b", "a", "d", "e"}, {"e", "a", "d", "b", "c"}},
             {3, {"c", "a", "d", "b", "e"}, {"e", "a", "d", "b", "c"}},
             {0, {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}}}) {
        for (const bool descending : {false, true}) {
            auto list = localPlayer->incomingArmyList();
            // A tie in source or destination falls back to the arrival time, and this second step
            // ignores the direction: a (50 s) stays before d (80 s) whether the sources run up or
            // down. In the mission column the times do turn round with the direction, so d comes
            // before a there.
            QVReportsTab::sortStably(list, [&](const auto& x, const auto& y) {
                return QVReportsIncomingArmiesTab::compareIncomingArmies(*x, *y, c.field, descending);
            });
            // By destination the three armies for "Home" stand as a, d, b, at 50, 80 and 100 s, in
            // both directions. Only the groups around them, Alpha and Zulu, change places.
            EXPECT_EQ(keys(list), descending ? c.descending : c.ascending) << "field " << c.field << (descending ? " descending" : "");
        }
    }
    auto& m = QVIncomingArmy::manager();
    // Both argument orders must give 0. If either army counted as the earlier one, the sort would
    // no longer keep such a pair in list order.
    EXPECT_EQ(QVReportsIncomingArmiesTab::compareIncomingArmyTimes(*m.incomingArmyForKey("a"), *m.incomingArmyForKey("e")), 0)
        << "equal times are equal, whichever comes first";
    EXPECT_EQ(QVReportsIncomingArmiesTab::compareIncomingArmyTimes(*m.incomingArmyForKey("e"), *m.incomingArmyForKey("a")), 0);
    // This army has a source id but neither a player name nor a town, and the id alone does not
    // count as knowing the source.
    EXPECT_EQ(QVReportsIncomingArmiesTab::sourceSortKey(*m.incomingArmyForKey("c")), "??");
}

// The march looks the same for the four behaviours; the arrived forms differ. 9 and 4 show an
// occupation with a bar, 3 shows the word for stationed troops, and 5 shows neither label nor bar.
TEST_F(ArmyTabs, DeployedCountdownOnTheManualClockAndTheArrivedForms) {
    translate({{"ARRIVING", "Arriving in"}, {"OCCUPYING:", "Occupying:"}, {"STATIONED", "Stationed"}});
    struct Case {
        int behavior;
        const char* label;  // null: hidden
        bool bar;
    };
    for (const auto& c : std::vector<Case>{{9, "Occupying:", true}, {4, "Occupying:", true}, {3, "Stationed", false}, {5, nullptr, false}}) {
        SCOPED_TRACE(c.behavior);
        // Both replies use these same fields, so the second differs from the first only in its
        // time and in the arrival flag.
        const std::string fields = fmt::format(R"(, "behavior": {}, "target_building_type": 12005, "delta_total_time_to_destination": 60)",
                                               c.behavior);
        reply("{\"player_deployed_armies\": [" + deployed(7, fields + R"(, "delta_time_to_destination": 60)") + "]}");
        auto tab = openTab<QVReportsDeployedTab>();
        auto cell = cellAt<QVReportsDeployedCell>(tab, 0);
        ASSERT_TRUE(cell);
        // Troops that reinforce are not sent against a building, so behaviour 3 hides that label
        // even when the record names a building type.
        EXPECT_EQ(cell->targetBuildingTypeLabel->isHidden(), c.behavior == 3);
        if (c.behavior != 3) {
            // No translation is set for this word, so the label shows the key itself.
            EXPECT_EQ(cell->targetBuildingTypeLabel->title(), "HEADQUARTERS");
        }

        // 30 of the 60 s have passed, which makes the fill 1 - 30 / 60 = 0.5. The cell was fetched
        // before and is not fetched again: the frame event must update the row already on screen.
        advance(30);
        frame();
        EXPECT_FLOAT_EQ(cell->progressBar->percent(), 0.5f) << "half way";
        EXPECT_EQ(cell->progressBar->text(), QVUtilsCommon::formattedStringFromSeconds(30));
        EXPECT_EQ(cell->timeRemainingLabel->title(), "Arriving in");
        EXPECT_TRUE(shown(cell->progressBar));

        // The server's word of the arrival; the next frame shows the arrived form.
        advance(30);
        // The clock has reached the end of the march, but the cell takes the arrived form from the
        // record's flag. This reply replaces the record under the same army id, and the frame
        // after it redraws the row.
        reply("{\"player_army\": " + deployed(7, fields + R"(, "has_reached_destination": true)") + "}");
        frame();
        EXPECT_EQ(shown(cell->timeRemainingLabel), c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(cell->timeRemainingLabel->title(), c.label);
        }
        EXPECT_EQ(shown(cell->progressBar), c.bar);
        // No occupied town to read: the occupation counts as done rather than a NaN fill.
        EXPECT_FLOAT_EQ(cell->progressBar->percent(), 1.0f);
        // Removes army 7, so the next behaviour starts from an empty list and its army is a new
        // one.
        reply(R"({"deleted_army": 7})");
    }
}

TEST_F(ArmyTabs, DeployedListFollowsItsArmiesAndOpensTheirInfo) {
    // Opened before any army exists, so the list below can fill only if the tab hears of the new
    // armies by itself.
    auto tab = openTab<QVReportsDeployedTab>();
    EXPECT_TRUE(shown(tab->tableView->emptyText));
    // An empty table does not bounce; that returns together with the first row.
    EXPECT_FALSE(tab->tableView->bounces());

    // A new army refreshes the tab; a stronghold attack names its target hex.
    reply("{\"player_deployed_armies\": [" +
          deployed(5, R"(, "behavior": 11, "target_hex_x": 10, "target_hex_y": 4, "delta_time_to_destination": 40)") + ", " +
          deployed(6, R"(, "behavior": 5, "target_player_name": "Raider", "delta_time_to_destination": 20)") + "]}");
    // Sorted by time as the tab does by default: 20 s before 40 s, though army 5 came first in the
    // reply.
    ASSERT_EQ(ids(tab->deployedArmies()), (std::vector<std::int32_t>{6, 5}));
    EXPECT_FALSE(shown(tab->tableView->emptyText));
    EXPECT_TRUE(tab->tableView->bounces());
    auto stronghold = cellAt<QVReportsDeployedCell>(tab, 1);
    // A stronghold has no owner to name here, so the player label carries the hex. The expected
    // text comes from the army itself, which keeps this check free of the hex format.
    EXPECT_EQ(stronghold->targetPlayerNameLabel->title(), QVArmyCommon::armyFromId(5)->getTargetFriendlyHexString());
    EXPECT_EQ(cellAt<QVReportsDeployedCell>(tab, 0)->targetPlayerNameLabel->title(), "Raider");

    // A changed army redraws its row; a deleted one leaves the list through its row.
    reply("{\"player_army\": " + deployed(6, R"(, "behavior": 5, "target_player_name": "Raider II", "delta_time_to_destination": 20)") + "}");
    // The time is unchanged, so army 6 keeps the first row and only its text is new.
    EXPECT_EQ(cellAt<QVReportsDeployedCell>(tab, 0)->targetPlayerNameLabel->title(), "Raider II");
    reply(R"({"deleted_army": 6})");
    EXPECT_EQ(ids(tab->deployedArmies()), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(tab->tableView->numberOfRowsInSection(0), 1);

    // A row opens the info dialog of its army.
    tab->didSelectRow(*tab->tableView, platform::ui::IndexPath{0, 0});
    ASSERT_FALSE(manager_->activeDialogs().empty());
    // The last active dialog is the one on top, the one this tap has just opened.
    auto menu = std::dynamic_pointer_cast<QVDeployedArmyInfoMenu>(manager_->activeDialogs().back());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->deployedArmy(), QVArmyCommon::armyFromId(5));
}

TEST_F(ArmyTabs, IncomingCellsShowWhatIsKnownAndCountDownEachFrame) {
    translate({{"NPC", "Invaders"}, {"ARRIVING:", "Arriving:"}, {"STRONGHOLD", "Stronghold"}});
    // The four records cover what a cell tells apart: a known enemy, an enemy with nothing but a
    // source id, an invasion whose source id is "npc", and an ally. The digits in the keys number
    // the rows they are expected in.
    reply(R"({"incoming": {"enemies": [)" +
          incoming("1enemy", arrival(60, 60) + source("Raider", "Raider Keep") + mission(5) + destination("Home")) + ", " +
          incoming("2unknown", R"(, "source": {"id": "2002"})" + destination("Home")) + ", " +
          incoming("3invasion", arrival(100, 100) + R"(, "source": {"id": "npc", "name": "Horde"}, "source_town": {"location": {"x": 1, "y": 1}})" +
                                    mission(10) + destination("Home")) +
          R"(], "allies": [)" +
          incoming("4ally", arrival(200, 200) + R"(, "source": {"id": "3003", "name": "Friend"}, "source_town": {"name": "Den", "location": {"x": 2, "y": 2}})" +
                                mission(11, 0) + destination("Hill")) +
          "]}}");
    auto tab = openTab<QVReportsIncomingArmiesTab>();
    // Field 0 has no comparison, so the rows follow the army list. Sorted by time, the unknown
    // army would come last and not second.
    tab->didChangeSortingField(0);  // the list's own order
    ASSERT_EQ(keys(tab->incomingArmies()), (std::vector<std::string>{"1enemy", "2unknown", "3invasion", "4ally"}));
    // The cells are kept through the frames below, so the later checks show that the same rows are
    // updated in place.
    auto enemy = cellAt<QVReportsIncomingArmyCell>(tab, 0), unknown = cellAt<QVReportsIncomingArmyCell>(tab, 1),
         invasion = cellAt<QVReportsIncomingArmyCell>(tab, 2), ally = cellAt<QVReportsIncomingArmyCell>(tab, 3);
    ASSERT_TRUE(enemy && unknown && invasion && ally);

    EXPECT_EQ(enemy->targetBuildingTypeLabel->title(), "HEADQUARTERS");
    EXPECT_EQ(enemy->sourcePlayerNameLabel->title(), "Raider");
    // The name's colour tells the side: red for an enemy here, the ally colour for the friend
    // further down.
    EXPECT_EQ(enemy->sourcePlayerNameLabel->fontColor(), *QVColor::redSecondaryColor());
    EXPECT_EQ(enemy->sourceTownNameLabel->title(), "Raider Keep");
    EXPECT_FALSE(shown(enemy->destinationBuildingUnknownLabel));
    EXPECT_TRUE(enemy->goToSourceButton->isEnabled());

    // Nothing known: the unknown marks, buttons off.
    for (const auto& v : {unknown->missionTypeLabel, unknown->targetBuildingTypeLabel, unknown->sourcePlayerNameLabel,
                          unknown->sourceTownNameLabel, unknown->timeRemainingLabel})
        EXPECT_FALSE(shown(v)) << v->name();
    for (const auto& v : {unknown->destinationBuildingUnknownLabel, unknown->sourcePlayerUnknownLabel, unknown->sourceTownUnknownLabel,
                          unknown->timeUnknownLabel})
        EXPECT_TRUE(shown(v)) << v->name();
    // Without an arrival time there is no fraction to show, so the bar is hidden and not drawn
    // empty or full.
    EXPECT_FALSE(shown(unknown->progressBar));
    EXPECT_FALSE(unknown->goToSourceButton->isEnabled());
    // The destination town is known, but the record has no mission and thus no location to go to.
    EXPECT_FALSE(unknown->goToDestinationButton->isEnabled());

    // An invasion names no player and no town, and has no source button.
    EXPECT_EQ(invasion->sourcePlayerNameLabel->title(), "Invaders");
    EXPECT_FALSE(shown(invasion->sourceTownNameLabel));
    // The town's unknown mark is hidden too: an invasion has no town to find out about, which
    // differs from a town the player does not know.
    EXPECT_FALSE(shown(invasion->sourceTownUnknownLabel));
    // Hidden, not just disabled, although the record does give a location for the source.
    EXPECT_FALSE(shown(invasion->goToSourceButton));

    // An ally heading for a stronghold: the stronghold word, in the ally colour.
    EXPECT_EQ(ally->targetBuildingTypeLabel->title(), "Stronghold");
    EXPECT_EQ(ally->sourcePlayerNameLabel->fontColor(), *QVColor::allyColor());

    // Half way the bar is half full; the frame after the arrival hides the time and the bar.
    advance(30);
    frame();
    // 30 of 60 s are left. The other rows count down on the same clock with totals of their own.
    EXPECT_FLOAT_EQ(enemy->progressBar->percent(), 0.5f);
    EXPECT_EQ(enemy->progressBar->text(), QVUtilsCommon::formattedStringFromSeconds(30));
    EXPECT_EQ(enemy->timeRemainingLabel->title(), "Arriving:");
    EXPECT_TRUE(shown(enemy->progressBar));
    // The march ends on the clock here, yet nothing is redrawn until a frame event arrives.
    advance(30);
    EXPECT_TRUE(shown(enemy->progressBar)) << "until the next frame";
    frame();
    EXPECT_FALSE(shown(enemy->progressBar));
    EXPECT_FALSE(shown(enemy->timeRemainingLabel));
    // An arrival that has passed is still a known one, so the time disappears without the unknown
    // mark taking its place.
    EXPECT_FALSE(shown(enemy->timeUnknownLabel));
    // The arrived army keeps its row, so rows do not shift in the middle of a countdown.
    EXPECT_EQ(keys(tab->incomingArmies()).size(), 4u) << "the list is re-sorted only on a refresh";
}

TEST_F(ArmyTabs, IncomingHintMovesTheListAndArrivedStrongholdAttackersLeave) {
    auto tab = openTab<QVReportsIncomingArmiesTab>();
    EXPECT_TRUE(shown(tab->tableView->emptyText));
    EXPECT_EQ(tab->tableView->emptyText->title(), "There are currently no incoming armies.");
    EXPECT_FALSE(tab->tableView->bounces());
    EXPECT_FALSE(shown(tab->upgradeSensorTowerLabel));
    // The list's place without the hint. The later checks measure against it, so they hold
    // wherever the layout puts the wrapper.
    const double top = tab->wrapperView->frame().y;

    const std::string known = incoming("known", arrival(60, 60) + source("Raider", "Keep") + mission(5) + destination("Home"));
    // A stronghold attacker comes in a group of its own, "hills_incoming", and has no destination
    // town. Its march of 10 s is the one that ends during this test.
    const std::string hill = incoming("hill", arrival(10, 10) + source("Raider", "Keep") + mission(11, 0));
    reply(R"({"incoming": {"enemies": [)" + known + ", " + incoming("spy", R"(, "source": {"id": "2002"})" + destination("Home")) +
          R"(]}, "hills_incoming": {"enemies": [)" + hill + "]}}");
    // The two groups are shown as one list, 10 s before 60 s, with the unknown time last.
    ASSERT_EQ(keys(tab->incomingArmies()), (std::vector<std::string>{"hill", "known", "spy"}));
    // The next change must reach the tab through the row of the unidentified army, so that row has
    // to exist before the army is removed.
    tab->tableView->layoutIfNeeded();  // the rows that follow the armies
    EXPECT_TRUE(tab->tableView->bounces());
    // One army whose source and time are unknown is enough to bring up the hint, even next to
    // armies that are fully known.
    EXPECT_TRUE(shown(tab->upgradeSensorTowerLabel));
    // The inset of 50 comes from the test's layout. The list is moved down by the height of the
    // hint, so the two do not overlap.
    EXPECT_FLOAT_EQ(tab->wrapperView->location().offset.vertical, 50);
    EXPECT_DOUBLE_EQ(tab->wrapperView->frame().y, top + 50);

    // The unidentified army goes (its row refreshes the tab): the hint hides, the list moves back.
    // The stronghold attacker has arrived meanwhile and leaves at the same refresh.
    advance(10);
    // The same key as before with 0 s left, so this updates the attacker and does not announce a
    // second one.
    const std::string arrived = incoming("hill", arrival(0, 10) + source("Raider", "Keep") + mission(11, 0));
    // The reply lists the armies that remain. "spy" is absent from it and is thereby deleted.
    reply(R"({"incoming": {"enemies": [)" + known + R"(]}, "hills_incoming": {"enemies": [)" + arrived + "]}}");
    // "hill" is still in the reply but has arrived, so the tab filters it out as it rebuilds the
    // list. The ordinary attacker "known" stays.
    EXPECT_EQ(keys(tab->incomingArmies()), (std::vector<std::string>{"known"}));
    EXPECT_FALSE(shown(tab->upgradeSensorTowerLabel));
    // The wrapper returns to its first place exactly; the inset is set anew and not added up from
    // refresh to refresh.
    EXPECT_DOUBLE_EQ(tab->wrapperView->frame().y, top);

    // A row opens the info dialog naming its army.
    tab->didSelectRow(*tab->tableView, platform::ui::IndexPath{0, 0});
    ASSERT_FALSE(manager_->activeDialogs().empty());
    auto menu = std::dynamic_pointer_cast<QVIncomingArmyInfoMenu>(manager_->activeDialogs().back());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->incomingArmy()->key(), "known");
    EXPECT_EQ(menu->title(), "ENEMY ARMY");
}

TEST_F(ArmyTabs, TheMenuShowsBothTabsWithTheBundleLayouts) {
    // Loads the game's own layout files after the test's small ones, so this test also checks that
    // their names fit the members of the tabs.
    for (const char* file : {"Reports.json", "ReportsArmies.json"}) {
        std::string layouts;
        ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file, layouts));
        index_->loadConfigurationsFromData(layouts);
    }
    qvRegisterReportsMenuClasses();
    // The HUD stack is a shared instance. It is reset so that nothing left by an earlier test
    // affects the menu opened here.
    QVHUDStack::resetSharedInstanceForTesting();
    QVSharedGameProperties::sharedGamePropertiesDownloaded(QVSharedGameProperties::create());
    // Both deployed armies have arrived already. They must still be listed, one as stationed and
    // one as occupying.
    reply("{\"player_deployed_armies\": [" + deployed(3, R"(, "behavior": 3, "has_reached_destination": true)") + ", " +
          deployed(9, R"(, "behavior": 9, "has_reached_destination": true)") + "], \"incoming\": {\"enemies\": [" +
          incoming("spy", R"(, "source": {"id": "2002"})" + destination("Home")) + "]}}");

    // Opened on the incoming tab as the sensor tower's menu does: the hint shows and the list sits lower.
    auto menu = QVReportsMenu::initWithTab(2);
    menu->show();
    auto incomingTab = std::dynamic_pointer_cast<QVReportsIncomingArmiesTab>(menu->selectedTab());
    ASSERT_TRUE(incomingTab);
    EXPECT_EQ(incomingTab->incomingArmies().size(), 1u);
    EXPECT_TRUE(shown(incomingTab->upgradeSensorTowerLabel));
    // The bundle's layout sets this inset, so the check below asks only that the list moves up and
    // does not expect a fixed distance.
    const double inset = incomingTab->wrapperView->frame().y;
    incomingTab->tableView->layoutIfNeeded();  // the rows, as the next frame draws them
    // An empty list of enemies deletes the one army, and the tab has to change from the hint to
    // the empty text without being opened again.
    reply(R"({"incoming": {"enemies": []}})");
    EXPECT_FALSE(shown(incomingTab->upgradeSensorTowerLabel));
    EXPECT_TRUE(shown(incomingTab->tableView->emptyText));
    EXPECT_LT(incomingTab->wrapperView->frame().y, inset) << "the list moves back up without the hint";

    menu->didTapDeployedButton();
    auto deployedTab = std::dynamic_pointer_cast<QVReportsDeployedTab>(menu->selectedTab());
    ASSERT_TRUE(deployedTab);
    // The armies came before this tab was first shown, so it must read the present list when it is
    // made and not wait for a change.
    EXPECT_EQ(ids(deployedTab->deployedArmies()).size(), 2u);
    EXPECT_FALSE(shown(deployedTab->tableView->emptyText));
    EXPECT_TRUE(deployedTab->timeButton && deployedTab->timeButton->superview()) << "the sort buttons of the tab base";
    menu->hide();
}

TEST_F(ArmyTabs, InfoPanelListsUnitsColumnByColumnOrOneUnknownLine) {
    // Lists the visible cells as "name|quantity" in the order of the labels, so one comparison
    // checks the texts, their order and the number of cells in use.
    const auto shownCells = [](const QVArmyInfoPanel& p) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < p.unitNameLabels.size(); ++i)
            if (!p.unitNameLabels[i]->isHidden()) out.push_back(p.unitNameLabels[i]->title() + "|" + p.unitQuantityLabels[i]->title());
        return out;
    };
    const auto red = *QVColor::redTertiaryColor();

    // Made by class name with no army (as the developer tools do): the unknown line, no crash.
    auto bare = std::dynamic_pointer_cast<QVIncomingArmyInfoMenu>(qvMakeMenuNamed("QVIncomingArmyInfoMenu"));
    ASSERT_TRUE(bare);
    bare->show();
    EXPECT_EQ(bare->title(), "ENEMY ARMY");
    // The cells are made in full from the layout's columns and rows, 2 * 2 = 4, and those not
    // needed are hidden. Their number does not depend on the army.
    ASSERT_EQ(bare->armyInfoPanel->unitNameLabels.size(), 4u) << "2 x 2 cells, made once";
    EXPECT_EQ(shownCells(*bare->armyInfoPanel), (std::vector<std::string>{"Unknown Unit|---"}));
    EXPECT_EQ(bare->armyInfoPanel->unitNameLabels[0]->fontColor(), red);

    // Unit types whose amounts are hidden: every type with a red "---".
    reply(R"({"incoming": {"enemies": [)" + incoming("scouted", R"(, "unit_types": [1, 2])" + destination("Home")) + "]}}");
    auto scouted = QVIncomingArmyInfoMenu::initWithIncomingArmy(QVIncomingArmy::manager().incomingArmyForKey("scouted"));
    scouted->show();
    const auto types = scouted->incomingArmy()->units();
    ASSERT_EQ(types.size(), 2u);
    // The names are taken from the unit records, so the test does not depend on the wording of the
    // game's tables.
    EXPECT_EQ(shownCells(*scouted->armyInfoPanel), (std::vector<std::string>{types[0]->plural() + "|---", types[1]->plural() + "|---"}));
    EXPECT_EQ(scouted->armyInfoPanel->unitQuantityLabels[1]->fontColor(), red);

    // Five units in four cells: the first four in order, filling a column before the next.
    reply("{\"player_deployed_armies\": [" +
          deployed(8, R"(, "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 4},
                                     {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 3},
                                     {"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 7},
                                     {"_explicitType": "units.PlayerUnit", "unit_id": 4, "amount": 1},
                                     {"_explicitType": "units.PlayerUnit", "unit_id": 5, "amount": 9}])") +
          "]}");
    auto menu = QVDeployedArmyInfoMenu::initWithDeployedArmy(QVArmyCommon::armyFromId(8));
    menu->show();
    const auto units = QVArmyCommon::armyFromId(8)->units();
    // The army keeps its five units; the limit of four belongs to the panel. The fifth is left out
    // of the picture and not out of the record.
    ASSERT_EQ(units.size(), 5u);
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < 4; ++n) expected.push_back(units[n]->plural() + "|" + std::to_string(units[n]->amount));
    EXPECT_EQ(shownCells(*menu->armyInfoPanel), expected);
    // Cell n stands in column n / 2 and row n % 2 of the two rows: 0 and 1 fill the first column,
    // 2 starts the second at the height of 0.
    const auto& names = menu->armyInfoPanel->unitNameLabels;
    EXPECT_EQ(names[1]->frame().x, names[0]->frame().x) << "the second unit under the first";
    EXPECT_GT(names[1]->frame().y, names[0]->frame().y);
    EXPECT_GT(names[2]->frame().x, names[0]->frame().x) << "the third starts the next column";
    EXPECT_EQ(names[2]->frame().y, names[0]->frame().y);

    // The map's army markers reach the same dialog through the menu opener, with the tapped army.
    QVMapMenuRequest request;
    request.menuClass = "QVDeployedArmyInfoMenu";
    request.initializer = "initWithDeployedArmy:";
    request.deployedArmy = QVArmyCommon::armyFromId(8);
    ASSERT_TRUE(QVMapMenuOpener::open(request));
    auto opened = std::dynamic_pointer_cast<QVDeployedArmyInfoMenu>(manager_->activeDialogs().back());
    ASSERT_TRUE(opened);
    // The pointers are compared, so the dialog must hold the very army that was tapped and not
    // another one made from the same record.
    EXPECT_EQ(opened->deployedArmy(), request.deployedArmy);
}

TEST_F(ArmyTabs, IncomingArmyDialogSaysWhatTheSensorTowerLetsTheTownKnow) {
    std::string layouts;
    // This dialog has more parts than the test's small layout gives it, such as the hint, the bar
    // and the recall button, so the game's own layout is loaded for it.
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/TownMenus.json", layouts));
    index_->loadConfigurationsFromData(layouts);
    translate({{"TRAVELING", "Traveling"}});
    // Here the units map an id to an amount, so the amounts are known, unlike a bare list of unit
    // types.
    const std::string units = R"(, "units": {"1": 5, "2": 3})";
    // The records step from nothing known to everything known. "nameless" is the one in between:
    // it has a time, a source and units, but no mission, and a commander without a name.
    reply(R"({"incoming": {"enemies": [)" + incoming("spy", R"(, "source": {"id": "2002"})" + destination("Home")) + ", " +
          incoming("raid", arrival(60, 120) + source("Raider", "Keep") + mission(5) + destination("Home") + units) + ", " +
          incoming("nameless", arrival(60, 120) + source("Raider", "Keep") + destination("Home") + units + R"(, "commander": {"level": 3})") + ", " +
          incoming("horde", arrival(30, 30) + R"(, "source": {"id": "npc", "name": "Horde"}, "source_town": {"location": {"x": 1, "y": 1}})" +
                                mission(10) + destination("Home") + units) +
          R"(], "allies": [)" +
          incoming("friend", arrival(200, 200) + R"(, "source": {"id": "3003", "name": "Friend"}, "source_town": {"name": "Den", "location": {"x": 2, "y": 2}})" +
                                 mission(3) + destination("Home") + units) +
          "]}}");
    const struct Case {
        const char* key;
        const char* title;
        bool hint, mission, recall, goTo, bar;
        // The part of the march done when the dialog opens: 60 s left of 120 gives 0.5, while 30
        // of 30 and 200 of 200 give 0.
        float fill;
    } cases[] = {
        // Nothing known: the hint, the unknown line, no mission, no time, nowhere to go.
        {"spy", "ENEMY ARMY", true, false, false, false, false, 0},
        // Time, units and a commander (not named by the record, but there): all known.
        {"raid", "ENEMY ARMY", false, true, false, true, true, 0.5f},
        // A commander record without a name: the hint stays; no destination building, no mission.
        {"nameless", "ENEMY ARMY", true, false, false, true, true, 0.5f},
        {"horde", "INVASION ARMY", false, true, false, true, true, 0},
        {"friend", "ALLIED ARMY", false, true, true, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto army = QVIncomingArmy::manager().incomingArmyForKey(c.key);
        ASSERT_TRUE(army);
        auto menu = QVIncomingArmyInfoMenu::initWithIncomingArmy(army);
        menu->show();
        // These parts come from the bundle's layout. They are checked together first, because the
        // lines below use them without looking.
        ASSERT_TRUE(menu->upgradeSensorTowerLabel && menu->missionTypeLabel && menu->recallButton && menu->goToArmyButton && menu->progressBar);
        EXPECT_EQ(menu->title(), c.title);
        EXPECT_EQ(!menu->upgradeSensorTowerLabel->isHidden(), c.hint);
        EXPECT_EQ(!menu->missionTypeLabel->isHidden(), c.mission);
        // The background belongs to the mission label and must go with it, or an empty plate would
        // be left behind.
        EXPECT_EQ(!menu->behaviorBackground->isHidden(), c.mission);
        // Only an army of an ally can be sent home from here, so the button is hidden for the
        // enemies and the invasion.
        EXPECT_EQ(!menu->recallButton->isHidden(), c.recall);
        // The button stays visible in each case and is merely disabled when the army has neither a
        // time nor a place to show.
        EXPECT_EQ(menu->goToArmyButton->isEnabled(), c.goTo);
        EXPECT_EQ(!menu->progressBar->isHidden(), c.bar);
        if (c.bar) {
            EXPECT_FLOAT_EQ(menu->progressBar->percent(), c.fill);
        }
        const bool unknownLine = menu->armyInfoPanel->unitNameLabels[0]->title() == "Unknown Unit";
        // Of these five records only "spy" has no units, so the unknown line must not appear for
        // the others.
        EXPECT_EQ(unknownLine, std::string(c.key) == "spy");
        if (std::string(c.key) == "friend") {
            EXPECT_EQ(menu->missionTypeLabel->title(), "Traveling");
            // Clears the queue before the tap, so a command found afterwards can come only from
            // the recall button.
            dropUnsentCommands();
            menu->recallButton->sendActionToTarget();
            bool sent = false;
            // Commands wait in batches in the main dispatch. Each is encoded as it would be sent,
            // so the check covers the order and the types of the parameters: the player id as
            // text, the army id as a number.
            for (const auto& batch : ServiceManager::mainDispatch()->operations())
                for (const auto& command : batch->commands) {
                    const std::string body = XKJsonEncoder::jsonEncodedData(Value(command));
                    sent = sent || body.find(R"("method":"send_allied_army_home","params":["3003",1])") != std::string::npos;
                }
            EXPECT_TRUE(sent) << "the ally's player and army";
            dropUnsentCommands();
            // The recall is only a request at this point. The dialog stays open and does not treat
            // the army as gone.
            EXPECT_TRUE(menu->isOpen());
        }
        if (std::string(c.key) == "raid") {
            EXPECT_EQ(menu->missionTypeLabel->title(), QVArmyCommon::getBehaviorStringFromBehavior(QVAttackType::Attack));
        }
        // Closed before the next case, so that one dialog at a time follows the armies and the
        // clock.
        menu->hide();
    }

    // The raid's time runs out: its bar goes with the next frame.
    auto menu = QVIncomingArmyInfoMenu::initWithIncomingArmy(QVIncomingArmy::manager().incomingArmyForKey("raid"));
    menu->show();
    advance(30);
    frame();
    // 30 s are left of 120, so the fill is 1 - 30 / 120 = 0.75.
    EXPECT_FLOAT_EQ(menu->progressBar->percent(), 0.75f);
    advance(30);
    frame();
    // The bar does not stay on screen full. It goes on the frame that finds no time left, as it
    // does in the tab's cells.
    EXPECT_TRUE(menu->progressBar->isHidden());
    // Its deletion closes the dialog.
    reply(R"({"incoming": {"enemies": []}})");
    // The dialog closes itself when its army is deleted; nothing here calls hide. Otherwise it
    // would go on showing an army the game no longer has.
    EXPECT_FALSE(menu->isOpen());
}

