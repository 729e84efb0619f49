// The scouting report's menu and tabs and the starvation report, on the bundle's configurations:
// which tabs a report gets, the grid's items per side and level, the morale bar, the location's
// panels, the scouted army's panel and the starved units' rows.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReportMenusTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/reports/QVScoutingReportDetailsMenu.h"
#include "game/reports/QVStarvationReportDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "support/TestPaths.h"
#include "services/RGServerResult.h"

using platform::Value;
using Kind = QVReportGridItem::Kind;

namespace {

// What the units tab told the army panel, in a line: its units, the unknown line, or nothing.
std::string panelShows(const QVArmyInfoPanel& panel) {
    // Units take precedence over the labels: each is written as id, "x", amount, in list order, so
    // units 1 (40) and 3 (2) give "units 1x40 3x2". The labels are looked at when the panel holds
    // no units.
    if (!panel.units().empty()) {
        std::string call = "units";
        for (const auto& u : panel.units()) call += " " + std::to_string(u->unitId) + "x" + std::to_string(u->amount);
        return call;
    }
    std::vector<std::string> shown;
    for (const auto& label : panel.unitNameLabels)
        if (!label->isHidden()) shown.push_back(label->title());
    // The whole list of visible titles is compared, so "unknown" needs exactly one visible label
    // bearing that key. A second visible label, even with the same key, gives "other" and fails
    // the expectation.
    if (shown == std::vector<std::string>{QVArmyInfoPanel::kUnknownUnitKey}) return "unknown";
    return shown.empty() ? "" : "other";
}

std::shared_ptr<QVUnit> unit(std::int32_t id, std::int32_t amount) { return QVUnit::initWithUnitId(id, amount); }

std::shared_ptr<QVCommanderModel> commander(std::int32_t id) {
    auto c = QVCommanderModel::create();
    c->commanderId = id;
    return c;
}

}  // namespace


// Fixture for the scouting and starvation tests. Each test builds a report in memory, hands it to
// a tab or menu, loads the view, and then reads the public labels, panels and item list. The rows
// that reports refer to by id, such as units and buildings, come from the database script named in
// the constructor.
class ScoutingReports : public reportmenutest::ReportMenuTest {
protected:
    ScoutingReports() : ReportMenuTest("report_rows.sql") {}
    void SetUp() override {
        ReportMenuTest::SetUp();
        qvRegisterScoutingReportClasses();
        // The units tab's configuration below names this class in "_explicitType", so it has to be
        // registered by name before a tab is loaded. The units test then casts the tab's panel to
        // it.
        platform::ClassRegistry::shared().registerClass(QVArmyInfoPanel::staticClassInfo());
        const std::filesystem::path bundle = std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations";
        index_->loadConfigurationsFromFile(bundle / "ScoutingReports.json");
        index_->loadConfigurationsFromFile(bundle / "BattleReportDetails.json");  // the grid cells
        index_->loadConfigurationsFromFile(bundle / "WidgetsButtons.json");       // the morale bar
        // The units tab gets its layout here rather than from the bundle. The message label's
        // title, "COULD NOT COUNT", is what the units test expects to read back at levels 1 and 2,
        // where the tab leaves the configured text alone.
        configurations(R"({"QVScoutingReportUnitsTab": {"view": {"sizesToFit": false, "frame": [0, 0, 880, 480]},
            "armyInfoPanel": {"_explicitType": "QVArmyInfoPanel", "frame": [20, 60, 840, 330]},
            "messageLabel": {"_explicitType": "XKLabel", "title": "COULD NOT COUNT", "frame": [20, 400, 620, 70]},
            "broadcastBattleReportButton": {"_explicitType": "QVButton", "name": "broadcastScoutReport", "frame": [660, 400, 200, 70]}}})");
        // The location test sees these names in upper case: a patch of type 1 reads "IRON PATCH"
        // and one of type 2 "OIL LEFT:".
        QVResourceTypes::registerResourceName("iron", "Iron", QVResourceType::Iron);
        QVResourceTypes::registerResourceName("oil", "Oil", QVResourceType::Oil);
    }

    // A scouting report on a target; "1001" (the local player) on the side that `playerAttacked` says.
    static std::shared_ptr<QVBattleReport> scoutReport(bool playerAttacked, std::int32_t level, std::int32_t winner = 0) {
        auto r = QVBattleReport::create();
        r->attackType = 8;
        r->reportLevel = level;
        r->winner = winner;
        r->attacker = QVBattleParticipant::create();
        r->defender = QVBattleParticipant::create();
        r->attacker->playerId = playerAttacked ? "1001" : "2002";
        r->defender->playerId = playerAttacked ? "2002" : "1001";
        r->attacker->townHexX = 4, r->attacker->townHexY = 6;
        r->defender->townHexX = -3, r->defender->townHexY = 9;
        return r;
    }
    // Three scouts and one commander a side, the player defending: column 0 is still the player's.
    static std::shared_ptr<QVBattleReport> gridReport() {
        auto r = scoutReport(false, 1);
        // The values lost have fractions on purpose: 12.7 must show as 12 and 30.2 as 30, so a
        // change from cutting off to rounding shows up in the first one.
        r->defender->unitValueLost = 12.7f;
        r->attacker->unitValueLost = 30.2f;
        r->defender->attackPointsGained = 3;
        r->attacker->attackPointsGained = 4;
        r->defender->commanders = {commander(11)};
        r->attacker->commanders = {commander(22)};
        // Both sides send the same three unit ids in different orders, so a row filled from the
        // wrong side, or sorted by id, gets the wrong unit.
        r->defender->units = {unit(2, 10), unit(3, 20), unit(4, 30)};
        r->attacker->units = {unit(4, 5), unit(2, 6), unit(3, 7)};
        // Unit 3 is listed twice, with 1 and then 15, and unit 4 is missing. That covers both a
        // repeated id and an absent one; the grid test expects 15 and 0 for them.
        r->defender->unitsRemaining = {unit(3, 1), unit(2, 9), unit(3, 15)};
        r->attacker->unitsRemaining = {unit(4, 2)};
        return r;
    }
    // Asking for the view is what loads it and fills the labels, so a test must go through here
    // before it reads them. The returned view itself is not needed.
    template <class T>
    std::shared_ptr<T> loaded(std::shared_ptr<T> controller) {
        controller->view();
        return controller;
    }
    // The report is given before the view loads, because loading fills the tab from it. Tests that
    // change a report call this again for a fresh tab instead of refreshing an old one.
    std::shared_ptr<QVScoutingReportBattleTab> battleTab(const std::shared_ptr<QVBattleReport>& r) {
        auto tab = QVScoutingReportBattleTab::create();
        tab->initWithBattleReport(r);
        return loaded(tab);
    }
};

// Runs the whole menu twice, once with the player as the scout and once as the target, and checks
// the layout, the buttons and what a tap on a tab does in each.
TEST_F(ScoutingReports, ThePlayerWhoScoutedGetsThreeTabsThePlayerScoutedOneAndItsOwnConfiguration) {
    for (const bool playerAttacked : {true, false}) {
        SCOPED_TRACE(playerAttacked ? "scouted" : "was scouted");
        // Made by name and given the report as the history tabs do.
        auto menu = std::dynamic_pointer_cast<QVScoutingReportDetailsMenu>(qvMakeMenuNamed("QVScoutingReportDetailsMenu"));
        ASSERT_TRUE(menu);
        // The method is called by its name, colon included, with the report wrapped in a Value.
        // The assertion ends the test here if the call does not go through, before a menu without
        // a report is shown.
        ASSERT_TRUE(platform::callMethod(*menu, "initWithBattleReport:", {Value(scoutReport(playerAttacked, 2))}));
        manager_->showDialog(menu);
        ASSERT_TRUE(menu->isViewLoaded());
        EXPECT_EQ(menu->tabDialogs().size(), playerAttacked ? 3u : 1u);
        EXPECT_EQ(menu->configuration()->name(), playerAttacked ? "QVScoutingReportDetailsMenu" : "Scouting Report Details Player Scouted Menu");
        EXPECT_EQ(menu->unitsButton->isHidden(), !playerAttacked);
        EXPECT_EQ(menu->locationButton->isHidden(), !playerAttacked);
        // The view's own buttons are laid out once, whichever layout it has.
        for (const std::string name : {"watchBattle", "goToBase", "goToEnemyBase"}) {
            const auto& subviews = menu->view()->subviews();
            EXPECT_EQ(std::count_if(subviews.begin(), subviews.end(),
                                    [&](const auto& v) {
                                        // Subviews that are not buttons cast to null and are not
                                        // counted. Counting, rather than finding the first match,
                                        // also catches a button that was added twice.
                                        const auto* button = dynamic_cast<const XKButton*>(v.get());
                                        return button && button->name() == name;
                                    }),
                      1)
                << name;
        }
        // Either layout is scaled to half on the phone like every dialog, so it fits the screen.
        EXPECT_EQ(menu->view()->frame().width, 460);
        // At half scale, 460 by 300 stands for a layout of 920 by 600, and both configurations
        // must come out at this size.
        EXPECT_EQ(menu->view()->frame().height, 300);
        ASSERT_TRUE(std::dynamic_pointer_cast<QVScoutingReportBattleTab>(menu->selectedTab()));
        EXPECT_EQ(menu->wrapperView->wrappedView(), menu->selectedTab()->view());

        // This copy keeps the first tab alive after the menu drops it. Its view can then still be
        // asked for its superview, and a new tab cannot land at the same address and pass for the
        // old one.
        const auto battle = menu->selectedTab();
        // The handler is called directly, so it runs even when the player was scouted and the
        // button is hidden. Both passes log the request; the check of the index against the tab
        // list comes on top of that.
        platform::callMethod(*menu, "didTapLocationButton:", {});
        EXPECT_TRUE(logged("Select Tab 2!"));
        if (playerAttacked) {
            EXPECT_TRUE(std::dynamic_pointer_cast<QVScoutingReportLocationTab>(menu->selectedTab()));
            EXPECT_EQ(menu->wrapperView->wrappedView(), menu->selectedTab()->view());
            EXPECT_EQ(battle->view()->superview(), nullptr) << "the previous tab's view leaves the wrapper";
            menu->didTapBattleButton();
            EXPECT_NE(menu->selectedTab(), battle) << "a tab is built anew at every visit";
        } else {
            // No such tab: the request is ignored rather than read past the list.
            EXPECT_EQ(menu->selectedTab(), battle);
            EXPECT_TRUE(logged("Scouting tab 2 ignored: 1 tabs"));
        }
        manager_->hideDialog(menu);
        // Both passes expect "Select Tab 2!" in the log, so the lines of the first must go, or
        // they would satisfy the second.
        lines.clear();
    }
}

// Items run row by row in two columns, even indices for the player and odd ones for the enemy. In
// gridReport the player is the defender, so this also shows that the columns follow the player and
// not the attacker.
TEST_F(ScoutingReports, TheGridPutsThePlayerLeftAndSizesItByTheLargerSidesUnitsAndCommanders) {
    auto r = gridReport();

    struct Expect {
        Kind kind;
        const char* configuration;
        std::string text;
        std::int32_t unitId = 0, remaining = 0;  // unitId: the commander's id in commander rows
    };
    const char* yourValue = "Battle Report Details Value Panel Your Unit Cell";
    const char* enemyValue = "Battle Report Details Value Panel Enemy Unit Cell";
    const std::vector<Expect> levelOne = {
        {Kind::Value, yourValue, "UNIT VALUE LOST: 12"},
        {Kind::Value, enemyValue, "???"},
        {Kind::Value, yourValue, "BATTLE POINTS: 3"},
        {Kind::Value, enemyValue, "BATTLE POINTS: 4"},
        {Kind::Commander, "Battle Report Details Your Commander Cell", "", 11},
        {Kind::UnknownCommander, "Battle Report Details Unknown Commander Cell", ""},
        // The remaining amount is the last entry of the unit's id, 0 without one.
        {Kind::Unit, "Battle Report Details Your Unit Cell", "", 2, 9},
        {Kind::UnknownUnit, "QVBattleReportDetailsUnknownUnitCell", ""},
        {Kind::Unit, "Battle Report Details Your Unit Cell", "", 3, 15},
        {Kind::Empty, "", ""},
        {Kind::Unit, "Battle Report Details Your Unit Cell", "", 4, 0},
        {Kind::Empty, "", ""},
    };
    // The player's items are the same at both levels; the changes are all at odd indices. The
    // enemy's units follow their own list order, 4, 2, 3, and unit 4 alone has a remaining entry,
    // so the others show 0.
    std::vector<Expect> levelTwo = levelOne;
    levelTwo[1].text = "UNIT VALUE LOST: 30";
    levelTwo[5] = {Kind::Commander, "Battle Report Details Enemy Commander Cell", "", 22};
    levelTwo[7] = {Kind::Unit, "Battle Report Details Enemy Unit Cell", "", 4, 2};
    levelTwo[9] = {Kind::Unit, "Battle Report Details Enemy Unit Cell", "", 2, 0};
    levelTwo[11] = {Kind::Unit, "Battle Report Details Enemy Unit Cell", "", 3, 0};

    // The same report is used for both levels, so its level must be set before the tab is built
    // from it.
    for (const auto& [level, expected] : {std::pair{1, levelOne}, std::pair{2, levelTwo}}) {
        r->reportLevel = level;
        auto tab = battleTab(r);
        // Twelve items are six rows of two: two value rows, then one commander and three units on
        // each side. It is an assertion because the loop below indexes the expected list up to 11.
        ASSERT_EQ(tab->itemCount(), 12) << "level " << level;
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE("level " + std::to_string(level) + " item " + std::to_string(i));
            const auto item = tab->itemAt(i);
            EXPECT_EQ(item.kind, expected[i].kind);
            EXPECT_EQ(item.configuration, expected[i].configuration);
            EXPECT_EQ(item.text, expected[i].text);
            // Outside commander rows the id must be 0, so this also checks that the unknown
            // commander's item does not carry the real commander with it.
            EXPECT_EQ(item.commanderModel ? item.commanderModel->commanderId : 0, item.kind == Kind::Commander ? expected[i].unitId : 0);
            if (item.kind == Kind::Unit) {
                ASSERT_TRUE(item.unitEntry);
                EXPECT_EQ(item.unitEntry->unitId, expected[i].unitId);
                EXPECT_EQ(item.remaining, expected[i].remaining);
            }
        }
        // Value rows, then one commander row, then the scout rows, at the configured heights.
        EXPECT_EQ(tab->itemHeight(3), tab->valueRowHeight);
        EXPECT_EQ(tab->itemHeight(5), tab->commanderRowHeight);
        EXPECT_EQ(tab->itemHeight(6), tab->unitRowHeight);
        // With equal heights, the two checks above could not tell a commander row from a unit row.
        EXPECT_NE(tab->commanderRowHeight, tab->unitRowHeight);
        // Index 12 is one past the end and must give an empty item.
        EXPECT_EQ(tab->itemAt(12).kind, Kind::Empty);
    }

    // An empty report has only its value rows; other report levels reveal nothing of the enemy.
    auto bare = scoutReport(true, 3);
    bare->defender->commanders = {commander(1), commander(2)};
    bare->attacker->units = {unit(4, 1)};
    auto tab = battleTab(bare);
    // Eight items are four rows: two value rows plus the larger side's total of commanders and
    // units. The player has 0 + 1 and the enemy 2 + 0, so 2 is added.
    EXPECT_EQ(tab->itemCount(), 8);
    EXPECT_EQ(tab->itemAt(1).text, "???");
    EXPECT_EQ(tab->itemAt(5).kind, Kind::Empty) << "no enemy commander is shown at level 3";
    // The enemy's two commander rows push the player's only scout past the count: it is not shown.
    EXPECT_EQ(tab->itemAt(8).kind, Kind::Empty);
    // Without units or commanders, the two value rows of two items are left.
    EXPECT_EQ(battleTab(scoutReport(true, 2))->itemCount(), 4);
}

TEST_F(ScoutingReports, TheGridsCellsAreTheClassesTheirItemsNameFilledFromThem) {
    auto r = gridReport();
    auto tab = battleTab(r);
    auto& grid = *tab->collectionView->collectionView();
    // The grid has a single section, 0, and the item index is the one used by itemAt. gridReport
    // is at level 1, so items 5 and 7 are the unknown cells and item 9 is empty.
    const auto cell = [&](int i) { return tab->cellForItem(grid, {0, i}); };
    auto value = std::dynamic_pointer_cast<QVBattleReportDetailsValueCell>(cell(0));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->amountLabel->title(), "UNIT VALUE LOST: 12");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBattleReportDetailsCommanderCell>(cell(4)));
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBattleReportDetailsUnknownCommanderCell>(cell(5)));
    auto scout = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(cell(6));
    ASSERT_TRUE(scout);
    // Item 6 is the player's unit 2: 10 were sent and 9 remain, so 1 was lost.
    EXPECT_EQ(scout->amountLabel->title(), "SENT 10");
    EXPECT_EQ(scout->killedLabel->title(), "LOST 1");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBattleReportDetailsUnknownUnitCell>(cell(7)));
    EXPECT_TRUE(std::dynamic_pointer_cast<QVEmptyCollectionViewCell>(cell(9)));
    EXPECT_FALSE(logged("no cell class registered"));
}

TEST_F(ScoutingReports, MoraleShowsOverACapitalOnlyAndNeverReadsPastItsMaximum) {
    const auto red = *QVColor::redTertiaryColor();
    struct Case {
        const char* name;
        bool playerAttacked;
        std::int32_t winner, building, buildingLevel, morale;
        bool hidden;
        float fill;
        const char* text;
        bool isRed;
        const char* resultConfiguration;
    };
    const Case cases[] = {
        {"scout succeeded on a capital", true, 0, 12005, 2, 40, false, 0.4f, "40", false, "Scouting Report Result Success Label"},
        {"negative morale counts as 0", true, 0, 12005, 1, -5, false, 0, "0", false, "Scouting Report Result Success Label"},
        {"morale above the maximum fills the bar", true, 0, 12005, 1, 250, false, 1, "250", false, "Scouting Report Result Success Label"},
        {"no rank row: an empty bar", true, 0, 12005, 9, 40, false, 0, "40", false, "Scouting Report Result Success Label"},
        {"scout lost on a capital", true, 1, 12005, 2, 40, false, 0, "???", true, "Scouting Report Result Defeat Label"},
        {"scout on a barracks", true, 0, 12001, 2, 40, true, 0, "", false, "Scouting Report Result Success Label"},
        {"scouted and lost", false, 0, 12005, 2, 40, true, 0, "", false, "Scouting Report Result Defeat Label"},
        {"scouted and won", false, 1, 12005, 2, 40, false, 0.4f, "40", false, "Scouting Report Result Success Label"},
        {"no building row", true, 0, 99, 2, 40, true, 0, "", false, "Scouting Report Result Success Label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = scoutReport(c.playerAttacked, 2, c.winner);
        r->buildingType = c.building;
        r->buildingLevel = c.buildingLevel;
        r->townMorale = c.morale;
        auto tab = battleTab(r);
        EXPECT_EQ(tab->moraleProgressBar->isHidden(), c.hidden);
        EXPECT_EQ(tab->baseMoraleStaticLabel->isHidden(), c.hidden);
        EXPECT_EQ(tab->battleResultLabel->configuration()->name(), c.resultConfiguration);
        // The building's picture depends on its row in the data and not on morale: the barracks
        // keeps its picture although the bar is hidden, and type 99, which has no row, has none.
        EXPECT_EQ(tab->itemImageView->isHidden(), c.building == 99);
        // For a hidden bar the fill and text in the table are placeholders and are not compared.
        if (c.hidden) continue;
        EXPECT_FLOAT_EQ(tab->moraleProgressBar->percent(), c.fill);
        EXPECT_EQ(tab->moraleProgressBar->text(), c.text);
        ASSERT_TRUE(tab->moraleProgressBar->label());
        EXPECT_EQ(tab->moraleProgressBar->label()->fontColor() == red, c.isRed);
    }
}

TEST_F(ScoutingReports, AFailedScoutShowsItsFailureInRed) {
    auto r = scoutReport(true, 2, 1);
    // Winner 1 makes the scouting player the loser, and the code selects the description. The
    // expected text is taken from the report, so the test does not depend on its wording.
    r->failureCode = 1;
    auto tab = battleTab(r);
    EXPECT_FALSE(tab->battleDetailsLabel->isHidden());
    EXPECT_EQ(tab->battleDetailsLabel->title(), r->getFailureDescription());
    EXPECT_EQ(tab->battleDetailsLabel->fontColor(), *QVColor::redTertiaryColor());
}

TEST_F(ScoutingReports, TheLocationTabShowsTheBuildingAndThePatchWhereTheBuildingWouldBe) {
    const auto red = *QVColor::redTertiaryColor();
    struct Case {
        const char* name;
        std::int32_t building, level, health, morale;
        bool occupied;
        std::int32_t patchType, patchLevel;
        const char* buildingName;
        const char* staticText;
        const char* value;
        bool valueRed, stealableShown, resourceShown, resourceLeftShown;
    };
    // A capital shows morale and nothing to steal; the other buildings show health against the
    // maximum for their level, such as 1500/2000. The occupation note is added to the capital's
    // name but not to the occupied barracks. Without a rank row, or at level 0, the value is a red
    // "?/?" while the name still shows.
    const Case cases[] = {
        {"occupied capital", 12005, 2, 0, 40, true, 0, 0, "HEADQUARTERS (UNDER OCCUPATION)", "MORALE:", "40/100", false, false, false, false},
        {"free capital", 12005, 2, 0, 40, false, 0, 0, "HEADQUARTERS", "MORALE:", "40/100", false, false, false, false},
        {"occupied barracks", 12001, 2, 1500, 0, true, 1, 1, "BARRACKS", "HEALTH:", "1500/2000", false, true, true, false},
        {"mine on a depletable patch", 12003, 1, 700, 0, false, 2, 2, "IRON MINE", "HEALTH:", "700/1000", false, true, true, true},
        {"no rank row", 12011, 1, 300, 0, false, 0, 0, "DEPOT", "HEALTH:", "?/?", true, true, false, false},
        {"unknown level", 12001, 0, 300, 0, false, 0, 0, "BARRACKS", "HEALTH:", "?/?", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = scoutReport(true, 2);
        r->buildingType = c.building;
        r->buildingLevel = c.level;
        r->buildingCurrentHealth = c.health;
        r->townMorale = c.morale;
        r->isOccupied = c.occupied;
        r->resourcePatchType = c.patchType;
        r->resourcePatchLevel = c.patchLevel;
        // Both amounts are set in every case, so whether they appear is decided by the building
        // and the patch. The iron patch of the barracks keeps its "left" labels hidden although
        // 2000 is stored.
        r->stealableAmount = 12345;
        r->depletableResourceLeft = 2000;
        auto tab = QVScoutingReportLocationTab::create();
        tab->initWithBattleReport(r);
        loaded(tab);
        EXPECT_FALSE(tab->buildingPanelImageView->isHidden());
        EXPECT_EQ(tab->buildingNameLabel->title(), c.buildingName);
        EXPECT_EQ(tab->buildingHealthOrMoraleStaticLabel->title(), c.staticText);
        EXPECT_EQ(tab->buildingHealthOrMoraleLabel->title(), c.value);
        EXPECT_EQ(tab->buildingHealthOrMoraleLabel->fontColor() == red, c.valueRed);
        EXPECT_EQ(tab->buildingLevelLabel->title(), c.level >= 1 ? "LEVEL " + std::to_string(c.level) : "LEVEL ?");
        EXPECT_EQ(tab->buildingStealableAmountLabel->isHidden(), !c.stealableShown);
        EXPECT_EQ(tab->buildingStealableAmountStaticLabel->isHidden(), !c.stealableShown);
        if (c.stealableShown) {
            EXPECT_EQ(tab->buildingStealableAmountLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(12345));
        }
        EXPECT_EQ(tab->resourcePanelImageView->isHidden(), !c.resourceShown);
        // The "left" labels belong to the resource panel, so they are not checked when that panel
        // is hidden.
        if (!c.resourceShown) continue;
        EXPECT_EQ(tab->resourceLeftNameLabel->isHidden(), !c.resourceLeftShown);
        EXPECT_EQ(tab->resourceLeftAmountLabel->isHidden(), !c.resourceLeftShown);
        if (c.resourceLeftShown) {
            EXPECT_EQ(tab->resourceLeftNameLabel->title(), "OIL LEFT:");
            EXPECT_EQ(tab->resourceLeftAmountLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(2000));
        }
    }

    // A patch without a building takes the building panel's place.
    auto r = scoutReport(true, 2);
    // No building type is set here, which is what makes the tab leave out the building panel.
    r->resourcePatchType = 1;
    r->resourcePatchLevel = 2;
    auto tab = QVScoutingReportLocationTab::create();
    tab->initWithBattleReport(r);
    loaded(tab);
    EXPECT_TRUE(tab->buildingPanelImageView->isHidden());
    ASSERT_FALSE(tab->resourcePanelImageView->isHidden());
    // The hidden building panel keeps its frame, which serves as the expected position of the
    // resource panel.
    EXPECT_EQ(tab->resourcePanelImageView->frame(), tab->buildingPanelImageView->frame());
    EXPECT_EQ(tab->resourceNameLabel->title(), "IRON PATCH");
    EXPECT_EQ(tab->resourceLevelLabel->title(), "LEVEL 2");
    EXPECT_EQ(tab->resourceImageView->imagePath(), QVResourceTypes::resourceImagePath(QVResourceType::Iron));
}

TEST_F(ScoutingReports, TheUnitsTabShowsTheScoutedArmyByLevelAndOffersTheBroadcastToAGuildOnly) {
    auto r = scoutReport(true, 2);
    // The defender has two lists with different amounts for unit 1. The panel must show the 40
    // from scoutUnits; a 99 would mean it had read the units of the battle instead.
    r->defender->scoutUnits = {unit(1, 40), unit(3, 2)};
    r->defender->units = {unit(1, 99)};
    struct Case {
        std::int32_t level;
        std::string guild;
        bool broadcastOn;
        bool messageHidden;
        const char* panel;
        bool broadcastShown;
    };
    // The broadcast button needs both a guild and the switched-on property, and each is missing
    // once. It does not depend on the level, as the unknown level 3 still offers it. The message
    // is hidden at level 2 alone, where the army itself is shown.
    const Case cases[] = {
        {2, "g1", true, true, "units 1x40 3x2", true},
        {1, "g1", false, false, "unknown", false},
        {1, "", true, false, "unknown", false},
        {3, "g1", true, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " guild '" + c.guild + "'");
        // Level, guild and property must all be in place before the tab loads, since that is when
        // it reads them.
        r->reportLevel = c.level;
        local->guild = c.guild;
        props->enableBroadcastBattleReports = c.broadcastOn;
        auto tab = QVScoutingReportUnitsTab::create();
        tab->initWithBattleReport(r);
        loaded(tab);
        auto panel = std::dynamic_pointer_cast<QVArmyInfoPanel>(tab->armyInfoPanel);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panelShows(*panel), c.panel);
        EXPECT_EQ(tab->messageLabel->isHidden(), c.messageHidden);
        EXPECT_EQ(tab->messageLabel->title(), c.level == 3 ? "UNKNOWN REPORT LEVEL!" : "COULD NOT COUNT");
        EXPECT_EQ(tab->broadcastBattleReportButton->isHidden(), !c.broadcastShown);
    }
    EXPECT_TRUE(logged("Scouting report level 3 is not known"));
}

TEST_F(ScoutingReports, StarvedUnitsShowTheAmountBeforeAndWhatTheLostEntrySays) {
    auto r = QVBattleReport::create();
    r->isStarvation = true;
    r->starvation = QVBattleStarvation::create();
    r->starvation->units = {unit(1, 10), unit(2, 8), unit(3, 5)};
    // Unit 1 has two lost entries, unit 2 has none, and unit 3 lost 9 of 5, which must stop at 0
    // remaining and not become -4.
    r->starvation->unitsLost = {unit(1, 4), unit(1, 3), unit(3, 9)};
    auto menu = std::dynamic_pointer_cast<QVStarvationReportDetailsMenu>(qvMakeMenuNamed("QVStarvationReportDetailsMenu"));
    ASSERT_TRUE(menu);
    platform::callMethod(*menu, "initWithBattleReport:", {Value(r)});
    manager_->showDialog(menu);
    ASSERT_EQ(menu->itemCount(), 3);
    // 3 of 10 lost (the last entry counts); no entry: all lost; more lost than there were: none left.
    const std::int32_t remaining[] = {7, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const auto item = menu->itemAt(i);
        EXPECT_EQ(item.kind, Kind::Unit);
        EXPECT_EQ(item.configuration, "Battle Report Details Your Unit Cell");
        // This compares pointers: the item must hold the report's own unit entry, not a copy with
        // equal numbers.
        EXPECT_EQ(item.unitEntry, r->starvation->units[i]);
        EXPECT_EQ(item.remaining, remaining[i]) << i;
    }
    EXPECT_EQ(menu->itemAt(3).kind, Kind::Empty);
    auto first = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(menu->cellForItem(*menu->collectionView->collectionView(), {0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->amountLabel->title(), "SENT 10");
    // The cell works back from the remaining amount: 10 sent less 7 left gives 3 lost.
    EXPECT_EQ(first->killedLabel->title(), "LOST 3");

    // An empty list, and a report without its starvation part, show no rows.
    r->starvation->units.clear();
    // Each check makes a new menu from the changed report and asks for the count without showing
    // it, so the count must work before a view is loaded.
    EXPECT_EQ(QVStarvationReportDetailsMenu::initWithBattleReport(r)->itemCount(), 0);
    r->starvation = nullptr;
    EXPECT_EQ(QVStarvationReportDetailsMenu::initWithBattleReport(r)->itemCount(), 0);
    // The missing part is reported in the log and handled as an empty list, so the menu can still
    // be made.
    EXPECT_TRUE(logged("without its starvation part"));
}
