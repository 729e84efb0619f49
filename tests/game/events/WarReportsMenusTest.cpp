// The guild war's reports, enemy list and energy store without a server: which reports are listed
// and in what order, the details grid of each kind of war battle, the defense leaders' lock over
// the other enemies and what each row attacks, and one refill per tap.
#include <algorithm>

#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDEnemiesMenu.h"
#include "game/events/QVWDEnergyStoreMenu.h"
#include "game/events/QVWDReportsMenu.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVBaseHUD.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUnit.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Wall-clock value the store test sets so that the refill costs 50; with the clock at 10 the same
// store shows a price of 0.
constexpr double kReportsWarDuring = 2050000;

// Five leaders of whom three stand, two other players, one without a unit value.
const char* kWarInfo = R"({"_explicitType": "QVWorldDominationInfo", "war_id": "war-1",
    "enemies": [{"_explicitType": "QVWDEnemyInfo", "wd_player_id": "n1", "wd_player_name": "Scout %@ %n", "wd_total_unit_value": 40},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "L1", "wd_player_name": "Rival", "wd_total_unit_value": 350},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "n2", "wd_player_name": "Raider"},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "L2", "wd_player_name": "Warden", "wd_total_unit_value": 420},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "L3", "wd_player_name": "Keeper", "wd_total_unit_value": 1},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "L4", "wd_player_name": "Fallen", "wd_total_unit_value": 0},
                {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "L5", "wd_player_name": "Broken", "wd_total_unit_value": 2}],
    "enemy_guild": {"_explicitType": "QVWorldDominationGuild", "name": "Wolves",
                    "standing_defense_leaders": {"L1": true, "L2": true, "L3": true, "L4": false, "L5": false}},
    "enemy_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "level": 3, "current_health": 600, "max_health": 900},
    "player": {"_explicitType": "QVWorldDominationPlayer", "player_id": "1001", "wd_player_id": "w1001", "base_stamina": 15,
               "time_stamina_last_updated": 0}})";

// Stands in for the store's delegate and counts its calls. A counter rather than a flag lets the
// test show that a success calls back once and that a refusal leaves the count at 1.
struct RefillListener : platform::Object, QVWDEnergyStoreProtocol {
    void didRefillStamina() override { ++refills; }
    int refills = 0;
};

// Fixture shared by these tests. No server answers, so a test calls the serviceDid... methods
// itself, and reads what the menus asked for from the command queues through sent().
class WarReportsMenus : public mapmenutest::MapMenuTest {
protected:
    WarReportsMenus() : MapMenuTest("event_dialog_rows.sql") {}
    void SetUp() override {
        // The base set-up has to come first, because the lines below use index, localPlayer and
        // the shared game information.
        MapMenuTest::SetUp();
        for (const char* file : {"WarMenus.json", "BattleReportDetails.json", "Reports.json", "GameDialogs.json", "WidgetsButtons.json",
                                 "WidgetsScroll.json", "ArmyMenus.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterEventDialogs();
        qvRegisterArmyMenuClasses();
        XKLog::sharedLog();
        // The sink keeps a raw pointer to this fixture, so TearDown must remove it before the
        // object goes away.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        props = QVSharedGameProperties::create();
        // A normal attack costs 1 and a power attack 3; the enemy list test expects the same
        // numbers on the wall cell's two buttons.
        props->wdAttackTypeNormalStaminaLost = 1;
        props->wdAttackTypePowerStaminaLost = 3;
        // How many leaders must fall, not how many may stand. With the five leaders of kWarInfo,
        // the others stay locked while more than 5 - 3 = 2 stand.
        props->wdMinStandingDefenseLeaders = 3;
        // The full store that the stamina bar is measured against: kWarInfo's 15 out of 20 gives
        // the 0.75 expected later.
        props->wdInitialStamina = 20;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        // This id must match the one report() gives the local side and the wd_player_id in
        // kWarInfo, since it marks which participant is the player.
        std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player())->wdPlayerId = "w1001";
        war = QVWorldDominationWar::create();
        localPlayer->setWorldDominationWar(war);
        // Clears whatever set-up queued, so the first sent() of a test shows its own commands
        // alone.
        dropUnsentCommands();
    }
    void TearDown() override {
        // Removed first, so that log lines written during the rest of the teardown no longer reach
        // logLines.
        platform::setLogSink(nullptr);
        localPlayer->setWorldDominationWar(nullptr);
        dropUnsentCommands();
        MapMenuTest::TearDown();
    }
    // Lists the commands still queued, as the method name, a space and the JSON parameters, for
    // example battle_player ["L1","wd_attack_type_power"]. The main queue is read before the war
    // queue, so the result is not in sending order across the two. Reading removes nothing; a test
    // that needs a fresh start calls dropUnsentCommands.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
            for (const auto& batch : dispatch->operations())
                if (!batch->isCancelled())
                    for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Matches a part of a line, so a test need not know the prefix or the rest of the message. The
    // lines have been gathered since SetUp.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // A war report: the local player ("w1001") attacked unless `defended`; each side's units and
    // what remained of them as [unit id, amount] pairs.
    static std::shared_ptr<QVWDBattleReport> report(const char* type, bool defended = false) {
        auto r = QVWDBattleReport::create();
        r->setWdBattleReportTypeString(type);
        r->attacker = QVBattleParticipant::create();
        r->defender = QVBattleParticipant::create();
        // The two ids simply swap sides, so the same test body can run with the player as attacker
        // or as defender.
        r->attacker->playerId = defended ? "w2002" : "w1001";
        r->defender->playerId = defended ? "w1001" : "w2002";
        return r;
    }
    static std::shared_ptr<QVUnit> unit(std::int32_t id, std::int32_t amount) {
        auto u = QVUnit::create();
        u->unitId = id;
        u->amount = amount;
        return u;
    }
    // Returns the text of one grid item. A unit cell, an empty cell or a missing label gives the
    // placeholder, so a wrong cell shows up as a readable mismatch instead of a null access.
    static std::string valueText(QVWDBattleReportDetailsMenu& menu, std::int32_t item) {
        auto cell = std::dynamic_pointer_cast<QVBattleReportDetailsValueCell>(menu.wdCellForItem(item));
        return cell && cell->amountLabel ? cell->amountLabel->title() : std::string("<no value cell>");
    }

    // Replaces the war's information with the decoded record. The ASSERT ends this helper alone:
    // if decoding fails, the calling test carries on with the war unchanged.
    void holdWarInfo(const std::string& json = kWarInfo) {
        auto info = record<QVWorldDominationInfo>(json);
        ASSERT_TRUE(info);
        war->setWorldDominationInfo(info);
    }
    // Asks the menu itself for the cells of a section, as the table would: section 0 holds the
    // barrier or bunker, section 1 the players. The cells are requested anew on every call, so a
    // test must call it again after the data changes.
    std::vector<std::shared_ptr<platform::ui::TableViewCell>> rows(QVWDEnemiesMenu& menu, int section) {
        std::vector<std::shared_ptr<platform::ui::TableViewCell>> out;
        for (int row = 0; row < menu.numberOfRowsInSection(*menu.tableView, section); ++row)
            out.push_back(menu.cellForRow(*menu.tableView, platform::ui::IndexPath{section, row}));
        return out;
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVWorldDominationWar> war;
    std::vector<std::string> logLines;
};

// --- reports ---------------------------------------------------------------------------------------

TEST_F(WarReportsMenus, OnlyBattlesThatHappenedAreListedNewestFirst) {
    // Traced: 3 is the newest but failed, so it goes; 2 at 21:00 leads, 4 and 5 share 20:00 and
    // keep their order, and 1 at 19:00 ends the list. An empty failure code counts as a battle
    // that happened, just like failure_wd_none.
    struct Row {
        const char* failure;
        const char* start;
        std::int32_t id;
    } rows[] = {{"failure_wd_none", "2023-11-14 19:00:00", 1}, {"", "2023-11-14 21:00:00", 2},
                {"failure_wd_target_shielded", "2023-11-14 22:00:00", 3}, {"failure_wd_none", "2023-11-14 20:00:00", 4},
                {"failure_wd_none", "2023-11-14 20:00:00", 5}};
    platform::Array list;
    for (const auto& row : rows) {
        auto r = report("wd_battle_report_type_player");
        r->wdFailureCode = row.failure;
        r->timeBattleStart = row.start;
        r->setBattleReportId(row.id);
        list.push_back(Value(std::static_pointer_cast<platform::Object>(r)));
    }
    // An entry of the wrong type must be skipped; a null report in the result would break the loop
    // below.
    list.push_back(Value("not a report"));
    std::vector<std::int32_t> ids;
    for (const auto& r : qvwdreports::shownReports(Value(list))) ids.push_back(r->battleReportId());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 5, 1})) << "the failed one dropped, equal times in the reply's order";
    // A reply without a value gives an empty list, not an error.
    EXPECT_TRUE(qvwdreports::shownReports(Value()).empty());
}

TEST_F(WarReportsMenus, TheListAsksForTheReportsAndARowOpensItsDetails) {
    auto menu = QVWDReportsMenu::create();
    menu->show();
    // Showing the menu is what sends the request, and it takes no parameters.
    EXPECT_EQ(sent(), std::vector<std::string>{"get_wd_battle_reports []"});
    auto battle = report("wd_battle_report_type_player");
    battle->attacker->wdPlayerBattlePointsGained = 40;
    battle->timeBattleStart = "2023-11-14 21:00:00";
    auto failed = report("wd_battle_report_type_player");
    failed->wdFailureCode = "failure_wd_no_stamina";
    // The failed report is put first on purpose: index 0 of the list must then be the battle,
    // which proves that rows are counted after filtering.
    menu->serviceDidFinishWorldDominationGetBattleReports(Value(platform::Array{
        Value(std::static_pointer_cast<platform::Object>(failed)), Value(std::static_pointer_cast<platform::Object>(battle))}));
    ASSERT_EQ(menu->wdBattleReports().size(), 1u);
    auto cell = std::dynamic_pointer_cast<QVWDReportsPlayerBattleCell>(
        menu->cellForItem(*menu->collectionView->collectionView(), platform::ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell && cell->battlePointsGainedTextRun && cell->battlePointsLabel);
    // The leading space belongs to the run itself and sets the number apart from the caption
    // before it.
    EXPECT_EQ(cell->battlePointsGainedTextRun->text(), " +40");
    EXPECT_EQ(cell->battlePointsLabel->formatRuns().size(), 2u) << "the caption, then the points, once";
    // Setting the same report again imitates a recycled cell. A setter that appended its run
    // without replacing the old one would leave more than two.
    cell->setMinimalBattleReport(battle);
    EXPECT_EQ(cell->battlePointsLabel->formatRuns().size(), 2u) << "a reused row adds no second run";

    // The selection opens the details as a further dialog, so the test looks for it among the
    // manager's active ones and expects the list to stay open.
    menu->collectionViewDidSelectItem(*menu->collectionView->collectionView(), platform::ui::IndexPath{0, 0});
    std::shared_ptr<QVWDBattleReportDetailsMenu> details;
    for (const auto& d : manager->activeDialogs())
        if (auto m = std::dynamic_pointer_cast<QVWDBattleReportDetailsMenu>(d)) details = m;
    ASSERT_TRUE(details);
    EXPECT_EQ(details->battleReport(), battle);
    EXPECT_TRUE(menu->isOpen());

    // A failed request leaves the list as it was.
    menu->serviceDidFinishWorldDominationGetBattleReportsWithError("WD_ERROR");
    EXPECT_EQ(menu->wdBattleReports().size(), 1u);
}

// The grid has two columns: even items belong to the attacker, odd ones to the defender. Items 0
// to 5 are the three value rows, 6 to 9 the two unit rows.
TEST_F(WarReportsMenus, APlayerBattlesGridPutsTheAttackerLeftAndHidesTheEnemysLossesBelowAFullReport) {
    for (const bool defended : {false, true}) {
        SCOPED_TRACE(defended ? "the player defended" : "the player attacked");
        auto r = report("wd_battle_report_type_player", defended);
        // References into the report's own members, so whatever is written through mine and theirs
        // lands on the correct side of r.
        auto& mine = defended ? r->defender : r->attacker;
        auto& theirs = defended ? r->attacker : r->defender;
        mine->wdPlayerBattlePointsGained = 40;
        theirs->wdPlayerBattlePointsGained = 5;
        // The fraction is cut off, not rounded: 500.9 must read 500, where rounding would give
        // 501.
        mine->unitValueLost = 500.9f;
        theirs->unitValueLost = 800;
        // The rate is a fraction shown as a whole percentage, also cut off: 0.357 becomes 35%, not
        // 36%.
        mine->unitsReviveRate = 0.357f;
        theirs->unitsReviveRate = 0.2f;
        // Two stacks against one; the second of the player's has no remaining entry, the first two.
        mine->units = {unit(1, 30), unit(2, 10)};
        mine->unitsRemaining = {unit(1, 25), unit(1, 24)};
        theirs->units = {unit(3, 10)};
        theirs->unitsRemaining = {unit(3, 2)};
        auto menu = QVWDBattleReportDetailsMenu::initWithBattleReport(r);
        menu->show();
        EXPECT_EQ(menu->collectionViewTopRowsCount(), 3);
        // Ten items: three value rows plus as many unit rows as the longer side has stacks, here
        // two, each row two cells wide.
        EXPECT_EQ(menu->wdNumberOfItems(), 2 * (3 + 2 + 0));
        // Column of the player's side, 0 when attacking and 1 when defending. Adding it to an even
        // item number picks the cell in that row: when defending, 2 + me is item 3.
        const int me = defended ? 1 : 0, them = 1 - me;
        EXPECT_EQ(valueText(*menu, me), "POINTS GAINED: 40");
        EXPECT_EQ(valueText(*menu, them), "POINTS GAINED: 5");
        EXPECT_EQ(valueText(*menu, 2 + me), "UNIT VALUE LOST: 500");
        // At level 0 the enemy's lost unit value is masked, while the points and the rebuilt rate
        // of the same side stay readable.
        EXPECT_EQ(valueText(*menu, 2 + them), "???") << "report level 0";
        EXPECT_EQ(valueText(*menu, 4 + me), "UNITS REBUILT: 35%");
        EXPECT_EQ(valueText(*menu, 4 + them), "UNITS REBUILT: 20%");
        // Item 4 lies in the last value row and item 6 in the first unit row, so the two checks
        // pin the place where the row height changes.
        EXPECT_EQ(menu->wdSizeForItem(4).height, menu->valueRowHeight);
        EXPECT_EQ(menu->wdSizeForItem(6).height, menu->unitRowHeight);

        // Unit lines: the last remaining entry of the id; none gives 0; the shorter side is empty.
        auto first = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(menu->wdCellForItem(6 + me));
        auto second = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(menu->wdCellForItem(8 + me));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(qvwdreports::remainingAmount(*mine->units[0], mine->unitsRemaining), 24);
        EXPECT_EQ(qvwdreports::remainingAmount(*mine->units[1], mine->unitsRemaining), 0);
        EXPECT_TRUE(std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(menu->wdCellForItem(6 + them)));
        // The enemy has one stack, so its second line is filled with an empty cell. Without it the
        // following items would slip into the wrong column.
        EXPECT_TRUE(std::dynamic_pointer_cast<QVEmptyCollectionViewCell>(menu->wdCellForItem(8 + them)));

        // A full report shows what the enemy lost.
        r->reportLevel = 2;
        // The level was raised after the menu was made and shown, so the text must come from the
        // report at the moment the cell is requested.
        EXPECT_EQ(valueText(*menu, 2 + them), "UNIT VALUE LOST: 800");
        menu->hide();
    }
}

TEST_F(WarReportsMenus, BarrierAndBunkerBattlesHaveOneValueLineAndAnUnknownTypeNone) {
    auto barrier = report("wd_battle_report_type_fortification");
    // For a barrier battle unitsReviveRate carries other amounts: the damage on the attacker's
    // side and the remaining hitpoints on the defender's. They are printed as whole numbers
    // without a percent sign, so 1250.7 reads 1250.
    barrier->attacker->unitsReviveRate = 1250.7f;
    barrier->defender->unitsReviveRate = 3750;
    auto b = QVWDBattleReportDetailsMenu::initWithBattleReport(barrier);
    b->show();
    EXPECT_EQ(b->collectionViewTopRowsCount(), 1);
    EXPECT_EQ(valueText(*b, 0), "DAMAGE DEALT: 1250");
    EXPECT_EQ(valueText(*b, 1), "REMAINING HITPOINTS: 3750");

    auto bunker = report("wd_battle_report_type_bunker");
    bunker->attacker->wdPlayerBattlePointsGained = 12;
    auto k = QVWDBattleReportDetailsMenu::initWithBattleReport(bunker);
    k->show();
    EXPECT_EQ(valueText(*k, 0), "POINTS GAINED: 12");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVEmptyCollectionViewCell>(k->wdCellForItem(1))) << "the bunker has no values";

    // An unknown type is logged and gets no value rows, but its units are still shown: one stack
    // makes one row, hence two items.
    auto odd = report("wd_battle_report_type_unknown");
    odd->attacker->units = {unit(1, 5)};
    auto o = QVWDBattleReportDetailsMenu::initWithBattleReport(odd);
    o->show();
    EXPECT_TRUE(logged("Invalid wdBattleType"));
    EXPECT_EQ(o->collectionViewTopRowsCount(), 0);
    EXPECT_EQ(o->wdNumberOfItems(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(o->wdCellForItem(0))) << "the units start at the top";

    // The clone shows the same report.
    EXPECT_EQ(o->debugCloneDialog()->battleReport(), odd);
}

// --- enemies ---------------------------------------------------------------------------------------

TEST_F(WarReportsMenus, TheLockHoldsWhileMoreLeadersStandThanMayRemain) {
    // The expected values follow two steps: required is the smaller of minimum and total, and the
    // lock holds while standing is above total - required. For 3 of 5 with minimum 3, 3 > 2 locks;
    // for 1 of 5 with minimum 7, required drops to 5 and 1 > 0 locks.
    struct Case {
        std::int32_t standing, total, minimum;
        bool locked;
        std::int32_t required;
    } cases[] = {
        {3, 5, 3, true, 3},   // two must still fall
        {2, 5, 3, false, 3},  // enough have fallen
        {1, 5, 7, true, 5},   // a minimum above the leaders: every one must fall
        {0, 5, 7, false, 5},
        {0, 0, 3, false, 0},  // no leaders, nobody locked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.standing << " of " << c.total << ", minimum " << c.minimum);
        const auto lock = qvwdenemies::defenseLock(c.standing, c.total, c.minimum);
        EXPECT_EQ(lock.locked, c.locked);
        EXPECT_EQ(lock.required, c.required);
        EXPECT_EQ(lock.total, c.total);
    }
    EXPECT_FLOAT_EQ(qvwdenemies::wallFraction(600, 900), 600.f / 900.f);
    // A maximum of 0 must be caught before the division, which would otherwise give the bar an
    // infinite value.
    EXPECT_EQ(qvwdenemies::wallFraction(5, 0), 0.f) << "no maximum: an empty bar";
}

TEST_F(WarReportsMenus, LeadersComeFirstInAStableOrderAndTheOthersAreCoveredUntilEnoughFall) {
    holdWarInfo();
    auto menu = QVWDEnemiesMenu::create();
    menu->show();
    std::vector<std::string> order;
    for (const auto& e : menu->enemies) order.push_back(e->wdPlayerId);
    // The record lists n1, L1, n2, L2 and so on; leaders move forward without changing places
    // among themselves. L4 and L5 are marked false, yet stay in the leader group, because being
    // named in standing_defense_leaders is what counts.
    EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "n1", "n2"}));
    ASSERT_TRUE(menu->descriptionLabel && menu->battleStaminaBar);
    EXPECT_FALSE(menu->descriptionLabel->isHidden());
    EXPECT_EQ(menu->descriptionLabel->title(), "Defeat 3 of the 5 defense leaders to attack other enemies");
    EXPECT_EQ(menu->battleStaminaBar->text(), "15");
    EXPECT_FLOAT_EQ(menu->battleStaminaBar->percent(), 0.75f);

    // Barrier first, with its health.
    auto top = rows(*menu, 0);
    ASSERT_EQ(top.size(), 1u);
    auto wall = std::dynamic_pointer_cast<QVWDEnemyListWallCell>(top[0]);
    ASSERT_TRUE(wall && wall->progressBar && wall->normalAttackButton && wall->powerAttackButton);
    EXPECT_EQ(wall->progressBar->text(), "600/900");
    EXPECT_FLOAT_EQ(wall->normalAttackButton->energy(), 1);
    EXPECT_FLOAT_EQ(wall->powerAttackButton->energy(), 3);

    auto players = rows(*menu, 1);
    ASSERT_EQ(players.size(), 7u);
    // Captures players by reference, so after the vector is filled again below, the same lambda
    // returns the new cells.
    const auto cell = [&](std::size_t i) { return std::dynamic_pointer_cast<QVWDEnemyListPlayerCell>(players[i]); };
    for (std::size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(menu->enemies[i]->wdPlayerId);
        auto c = cell(i);
        ASSERT_TRUE(c && c->modalView && c->decriptionLabel);
        const bool leader = i < 5;
        EXPECT_EQ(c->reuseIdentifier(), leader ? QVWDEnemiesMenu::kDefenseLeaderCellIdentifier : QVWDEnemiesMenu::kNormalPlayerCellIdentifier);
        EXPECT_EQ(*menu->heightForRow(*menu->tableView, platform::ui::IndexPath{1, static_cast<int>(i)}),
                  leader ? 130.0 : menu->tableView->rowHeight);
        EXPECT_FALSE(c->modalView->isHidden()) << "leaders show their mark, the others are covered";
        if (leader) {
            // The mark follows the leaders' map, not the unit value: L3 stands with a value of 1,
            // while L5 counts as defeated with 2.
            EXPECT_EQ(c->decriptionLabel->title(), i < 3 ? "DEFENSE LEADER" : "DEFENSE LEADER - DEFEATED");
        }
    }
    EXPECT_EQ(cell(5)->modalView->frame(), cell(5)->contentView()->bounds()) << "the cover lies over the whole row";
    // The name contains format specifiers on purpose; passing it through a formatter would change
    // it or read arguments that are not there.
    EXPECT_EQ(cell(5)->titleLabel->title(), "Scout %@ %n") << "a name is shown as it is";
    EXPECT_EQ(cell(5)->unitValueTextRun->text(), "40");
    EXPECT_EQ(cell(6)->unitValueTextRun->text(), "---") << "no unit value";
    // A known value of 0 is printed as 0, in contrast to the dashes for a player whose record has
    // no value at all.
    EXPECT_EQ(cell(3)->unitValueTextRun->text(), "0");

    // A fourth leader falls: the war tells the list, which lifts the lock.
    war->notifyDataDownloaded(decode(R"({"wd_guild_defense_leaders": {"L1": true, "L2": true, "L3": false, "L4": false, "L5": false}})"),
                              qvservicetype::kOrdinary);
    // L3 has now joined L4 and L5, so two of five stand. 2 is no longer above 5 - 3, and the text
    // about the lock disappears.
    EXPECT_TRUE(menu->descriptionLabel->isHidden());
    EXPECT_FALSE(menu->othersLocked());
    // Fetched again, since the covers are checked on the cells the menu hands out after the
    // change.
    players = rows(*menu, 1);
    EXPECT_TRUE(cell(5)->modalView->isHidden());
    EXPECT_TRUE(cell(6)->modalView->isHidden());
    EXPECT_EQ(cell(2)->decriptionLabel->title(), "DEFENSE LEADER - DEFEATED");
}

TEST_F(WarReportsMenus, EachRowAttacksItsTargetAndClosesTheList) {
    holdWarInfo();
    // An attack on the barrier needs just the attack type, while a player attack names the target
    // first. The player row used is L1, a leader, which can be attacked although the lock on the
    // others still holds.
    struct Case {
        const char* name;
        std::function<void(QVWDEnemiesMenu&)> tap;
        const char* sends;
    } cases[] = {
        {"barrier, normal", [&](QVWDEnemiesMenu& m) { std::dynamic_pointer_cast<QVWDEnemyListWallCell>(rows(m, 0)[0])->didTapNormalAttackButton(); },
         R"(battle_fortification ["wd_attack_type_normal"])"},
        {"barrier, power", [&](QVWDEnemiesMenu& m) { std::dynamic_pointer_cast<QVWDEnemyListWallCell>(rows(m, 0)[0])->didTapPowerAttackButton(); },
         R"(battle_fortification ["wd_attack_type_power"])"},
        {"leader, power", [&](QVWDEnemiesMenu& m) { std::dynamic_pointer_cast<QVWDEnemyListPlayerCell>(rows(m, 1)[0])->didTapPowerAttackButton(); },
         R"(battle_player ["L1","wd_attack_type_power"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands stay queued from one case to the next, so the queue is emptied to let sent()
        // hold this case's attack alone.
        dropUnsentCommands();
        // A new menu for every case, because the attack closes the list.
        auto menu = QVWDEnemiesMenu::create();
        menu->show();
        c.tap(*menu);
        EXPECT_FALSE(menu->isOpen());
        EXPECT_EQ(sent(), std::vector<std::string>{c.sends});
    }
}

TEST_F(WarReportsMenus, TheTopRowFollowsTheBarriersHealth) {
    // The edge cases of the top row: health of exactly 0 or no barrier record gives the bunker,
    // while a negative health keeps the wall cell with its own title. A barrier with health 7 and
    // maximum 0 still counts as standing.
    struct Case {
        const char* fortification;
        bool wall;
        const char* title;
        const char* bar;
    } cases[] = {
        {R"("enemy_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "current_health": 0, "max_health": 900})", false,
         "BUNKER", ""},
        {R"("enemy_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "current_health": -5, "max_health": 900})", true,
         "BARRIER DOWN", "-5/900"},
        {R"("enemy_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "current_health": 7, "max_health": 0})", true,
         "ENERGY BARRIER", "7/0"},
        {R"("war_id": "no barrier")", false, "BUNKER", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fortification);
        // Each case supplies one JSON member that is put into an otherwise bare record. There are
        // no enemies and no leaders in it, which is why the lock's text must be hidden as well.
        holdWarInfo(std::string(R"({"_explicitType": "QVWorldDominationInfo", )") + c.fortification + "}");
        auto menu = QVWDEnemiesMenu::create();
        menu->show();
        auto top = rows(*menu, 0)[0];
        if (c.wall) {
            auto wall = std::dynamic_pointer_cast<QVWDEnemyListWallCell>(top);
            ASSERT_TRUE(wall);
            EXPECT_EQ(wall->titleLabel->title(), c.title);
            EXPECT_EQ(wall->progressBar->text(), c.bar);
            // Both wall cases end at an empty bar: -5/900 must not become a negative fraction, and
            // 7/0 has no maximum to divide by. The text beside it keeps the raw numbers.
            EXPECT_EQ(wall->progressBar->percent(), 0.f);
        } else {
            auto bunker = std::dynamic_pointer_cast<QVWDEnemyListBunkerCell>(top);
            ASSERT_TRUE(bunker);
            EXPECT_EQ(bunker->titleLabel->title(), c.title);
            dropUnsentCommands();
            bunker->didTapNormalAttackButton();
            EXPECT_EQ(sent(), std::vector<std::string>{R"(battle_bunker ["wd_attack_type_normal"])"});
        }
        EXPECT_TRUE(menu->descriptionLabel->isHidden()) << "no leaders, nobody locked";
        menu->hide();
    }
}

// --- energy store ----------------------------------------------------------------------------------

TEST_F(WarReportsMenus, TheStoreSendsOneRefillPerTapAndTellsOnlyItsDelegate) {
    // The clock is set before the store is made, because the price shown depends on the current
    // time.
    env.clock->setWallTime(kReportsWarDuring);
    auto listener = std::make_shared<RefillListener>();
    auto store = QVWDEnergyStoreMenu::initWithNoEnergy(true, listener);
    // The first argument selects the layout: true for a player who ran out of energy, false for
    // one who still has some.
    EXPECT_EQ(store->defaultConfiguration(), XKConfiguration::configurationNamed(QVWDEnergyStoreMenu::kOutOfEnergyConfiguration));
    store->show();
    ASSERT_TRUE(store->refillButton);
    EXPECT_FLOAT_EQ(store->refillButton->price(), 50) << "the war event's refill price";
    store->didTapRefillButton();
    store->didTapRefillButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"refill_stamina []"}) << "a second tap waits for the first answer";
    // The answer is delivered by hand; an empty dictionary is enough for a success, which tells
    // the delegate and closes the store.
    store->serviceDidFinishRefillStamina(Value(platform::Dictionary{}));
    EXPECT_EQ(listener->refills, 1);
    EXPECT_FALSE(store->isOpen());

    // A refused refill closes the store and repeats nothing.
    dropUnsentCommands();
    // Shares the listener with the first store, so a count that stays at 1 shows that the refusal
    // did not call the delegate.
    auto refused = QVWDEnergyStoreMenu::initWithNoEnergy(true, listener);
    refused->show();
    refused->didTapRefillButton();
    refused->serviceDidFinishRefillStaminaWithError("NOT_ENOUGH_GOLD");
    EXPECT_EQ(listener->refills, 1);
    EXPECT_FALSE(refused->isOpen());

    // The HUD's store, made by name with no delegate, outside any event: price 0, no attack after.
    env.clock->setWallTime(10);
    auto plain = std::dynamic_pointer_cast<QVWDEnergyStoreMenu>(qvMakeMenuNamed("QVWDEnergyStoreMenu"));
    ASSERT_TRUE(plain);
    // A menu made by name has not been through initWithNoEnergy, so the initializer is called here
    // by its selector, with boxed arguments and an empty Value as the delegate.
    platform::callMethod(*plain, "initWithNoEnergy:delegate:", {Value(false), Value()});
    EXPECT_EQ(plain->defaultConfiguration(), XKConfiguration::configurationNamed(QVWDEnergyStoreMenu::kWithEnergyConfiguration));
    plain->show();
    EXPECT_FLOAT_EQ(plain->refillButton->price(), 0);
    // With no delegate to tell, the success must still close the store and not call through a null
    // pointer.
    plain->serviceDidFinishRefillStamina(Value(platform::Dictionary{}));
    EXPECT_FALSE(plain->isOpen());
}

}  // namespace
