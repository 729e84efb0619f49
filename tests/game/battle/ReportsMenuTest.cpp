// The reports menu with the bundle's own layouts: opening it reads every report, the allied
// battles button follows its switch, tabs are made anew by number, the sort buttons and the
// allied list's orders, and what a history row shows of a battle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../ui/GameUITestSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVRecordClasses.h"
#include "game/records/QVPlayerModel.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/reports/QVReportsMenu.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVOverlayView.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Paths.h"
#include "support/TestPaths.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/RGServerResult.h"

using namespace gameuitest;
using platform::Value;
using Reports = std::vector<std::shared_ptr<QVMinimalBattleReport>>;

namespace {

// A local player whose guild can change in mid-test: the fixture keeps the same object it
// installs, so clearing guild takes effect without installing it again.
class GuildPlayer : public gametables::TestPlayer {
public:
    std::string guildId() const override { return guild; }
    std::string guild;
};

class ReportsMenu : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        qvRegisterRecordClasses();  // the summaries are decoded by their record types
        qvRegisterMenuClasses();
        qvRegisterReportsMenuClasses();
        // The HUD stack is a singleton that outlives a test, and the first test counts its
        // entries, so it is reset here and again at the end of TearDown.
        QVHUDStack::resetSharedInstanceForTesting();
        std::string layouts;
        // A fatal failure here leaves SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/Reports.json", layouts));
        configurations(layouts);
        props = QVSharedGameProperties::create();
        // Both limits are far above the four summaries at most that a test uses, so a cap of this
        // size does not shape the lists being compared.
        props->maxStoredBattleReports = 50;
        props->maxStoredGuildBattleReports = 50;
        // The shared pointer is handed over, so a test can still switch enableGuildBattleReports
        // through props before it opens the menu.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        model = QVPlayerModel::create();
        // The JSON below uses "1001" as attacker_player_id for the player's own attacks, and the
        // keys of the read marks contain it too.
        model->setPlayerID("1001");
        RGGameInformation::sharedInstance()->setPlayer(model);
        player = std::make_shared<GuildPlayer>();
        // Matches the attacker_guild_id that allied() writes, which makes those attackers the
        // player's allies. Tests that must not send a request clear it before they build a tab.
        player->guild = "g1";
        QVPlayerCommon::setLocalPlayerCommon(player);
        QVGameCommon::setSharedInstance(game);
        at(1'700'000'000);
    }
    void TearDown() override {
        // The shared game, player and properties are set to null while the fixture's own pointers
        // still hold the objects, so the next test cannot start with these.
        QVGameCommon::setSharedInstance(nullptr);
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        GameUITest::TearDown();
        QVHUDStack::resetSharedInstanceForTesting();
    }
    // Goes through the same game object that SetUp installs as the shared instance, so tests and
    // menus work on one list.
    std::shared_ptr<QVBattleReportList> store() const { return game->battleReportList(); }
    // Summaries from the server's JSON, handed to the store as a reply would.
    void feed(const std::string& list) { store()->takeDownloadedData(xkDecodeJsonValue(R"({"battle_reports": )" + list + "}"), 0); }
    template <class T = QVMinimalBattleReport>
    static std::shared_ptr<T> record(const std::string& json) {
        // The JSON's _explicitType picks the class that is built. A value that does not convert to
        // T gives null, so a caller that dereferences the result has to check it first.
        return xkDecodeJsonValue(json).as<std::shared_ptr<T>>().value_or(nullptr);
    }
    // An allied summary: who attacked whom, what and how long ago.
    static std::shared_ptr<QVMinimalBattleReport> allied(int id, double ago, int attackType, const std::string& attacker,
                                                         const std::string& attackerTown, const std::string& defender = "Foe") {
        // The age is passed as positive seconds and written negated: 300 becomes a delta of -300.
        // Names are pasted in without escaping, so they must not contain quotes or backslashes.
        return record(R"({"_explicitType": "battles.MinimalGuildBattle", "id": )" + std::to_string(id) +
                      R"(, "guild_battle_report_id": 100, "player_id": "3003", "attacker_guild_id": "g1", "attack_type": )" +
                      std::to_string(attackType) + R"(, "delta_time_battle_complete": )" + std::to_string(-ago) +
                      R"(, "attacker_player_name": ")" + attacker + R"(", "attacker_town_name": ")" + attackerTown +
                      R"(", "defender_player_name": ")" + defender + R"(", "defender_town_name": "Foetown"})");
    }
    std::shared_ptr<QVReportsMenu> openByName() {
        // The menu is built from its registered name, so the cast gives null if the registration
        // in SetUp is lacking or names another class. The caller must assert the result. No tab is
        // chosen here, so the menu opens on its default one.
        auto menu = std::dynamic_pointer_cast<QVReportsMenu>(qvMakeMenuNamed("QVReportsMenu"));
        if (menu) menu->show();
        advance(0.5);
        return menu;
    }

    // Created with the fixture, so store() works before SetUp has run. gtest builds a new fixture
    // for each test, but passes of a loop within one test share this store.
    std::shared_ptr<QVGameCommon> game = std::make_shared<QVGameCommon>();
    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVPlayerModel> model;
    std::shared_ptr<GuildPlayer> player;
};

// Keeps the list's order, since the tests compare orders. Entries are dereferenced unchecked, so
// none may be null.
std::vector<std::int32_t> ids(const Reports& list) {
    std::vector<std::int32_t> out;
    for (const auto& r : list) out.push_back(r->battleReportId());
    return out;
}

TEST_F(ReportsMenu, OpeningReadsEveryReportAndTheAlliedButtonFollowsItsSwitch) {
    // The order of the passes matters: the first must meet unread reports, and the second feeds
    // the same ids again to show that the read marks outlast both the closed menu and a new reply.
    for (const bool guildReports : {false, true}) {
        SCOPED_TRACE(guildReports);
        props->enableGuildBattleReports = guildReports;
        feed(R"([{"_explicitType": "battles.MinimalPlayerBattle", "id": 5, "delta_time_battle_complete": -60, "attack_type": 6,
                  "winner": 0, "attacker_player_id": "1001"},
                 {"_explicitType": "battles.MinimalPlayerBattle", "id": 6, "delta_time_battle_complete": -90, "attack_type": 5,
                  "winner": 0, "attacker_player_id": "2002"}])");
        ASSERT_EQ(store()->unreadReports(), guildReports ? 0 : 2) << "the first pass read them";
        auto menu = openByName();
        ASSERT_TRUE(menu);
        EXPECT_EQ(QVReportsMenu::sharedInstance(), menu);
        EXPECT_EQ(store()->unreadReports(), 0);
        // Both parts reading 1001 match the player ID from SetUp, and the last part is the report
        // id. Report 6, where the player was attacked by 2002, is marked just like the player's
        // own attack 5.
        EXPECT_TRUE(QVLocalData::hasDataBeenRead("1001_REPORTS_1001_5"));
        EXPECT_TRUE(QVLocalData::hasDataBeenRead("1001_REPORTS_1001_6"));
        EXPECT_TRUE(std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu->selectedTab())) << "tab 0";
        ASSERT_TRUE(menu->buttonBar);
        EXPECT_EQ(menu->buttonBar->buttons().size(), guildReports ? 4u : 3u);
        EXPECT_EQ(menu->buttonBar->selectedIndex(), 0);
        const auto* stack = QVHUDStack::sharedInstance()->stackAtIndex(QVHUDStack::kMenuStack);
        // The menu is the upper of two entries. The lower one stays when the menu closes, which is
        // why the size is 1 and not 0 at the end of the pass.
        ASSERT_TRUE(stack && stack->size() == 2);
        EXPECT_EQ((*stack)[1]->dialog, menu);
        EXPECT_TRUE((*stack)[1]->showingHUD);

        // Nothing in the game posts it, but the menu closes on it.
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVEvent>("CLOSE_REPORTS_MENUS"));
        advance(0.5);
        // The local menu pointer still keeps the object alive, so an empty shared instance means
        // that closing cleared it, not that the menu was destroyed.
        EXPECT_FALSE(QVReportsMenu::sharedInstance());
        EXPECT_EQ(QVHUDStack::sharedInstance()->stackAtIndex(QVHUDStack::kMenuStack)->size(), 1u);
    }
}

TEST_F(ReportsMenu, EachVisitBuildsItsTabAnewAndAnUnknownNumberIsIgnored) {
    player->guild.clear();  // the allied tab then sends nothing
    auto menu = std::dynamic_pointer_cast<QVReportsMenu>(qvMakeMenuNamed("QVReportsMenu"));
    ASSERT_TRUE(menu);
    // Called by its runtime name before show(), so the menu opens straight on tab 3. The compiler
    // does not check the string, so a renamed method would show up only when the test runs.
    platform::callMethod(*menu, "initWithTab:", {Value(3)});
    menu->show();
    advance(0.5);
    // Holding the first tab keeps its address in use, so the pointer comparison below cannot be
    // fooled by a new tab allocated in the same place.
    auto first = menu->selectedTab();
    EXPECT_TRUE(std::dynamic_pointer_cast<QVReportsAlliedBattleHistoryTab>(first));
    EXPECT_EQ(menu->buttonBar->selectedIndex(), 3);
    menu->selectTab(3);
    EXPECT_NE(menu->selectedTab(), first);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVReportsAlliedBattleHistoryTab>(menu->selectedTab()));
    const auto shown = menu->selectedTab();
    // One number below the range, the first one past the last tab, 3, and one far outside. The
    // same tab object must remain, so a rebuild of the current tab would fail as well.
    for (int tab : {-1, 4, 99}) {
        menu->selectTab(tab);
        EXPECT_EQ(menu->selectedTab(), shown) << tab;
    }
    menu->didTapYourBattlesButton();
    EXPECT_TRUE(std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu->selectedTab()));
    menu->hide();
    EXPECT_FALSE(QVReportsMenu::sharedInstance());
}

TEST_F(ReportsMenu, SortButtonsTurnTheDirectionAndShowTheirState) {
    player->guild.clear();
    auto tab = QVReportsAlliedBattleHistoryTab::create();
    // Called for its effect, not its result: the layout is loaded here, and the buttons are
    // checked right after it.
    tab->view();
    ASSERT_TRUE(tab->actionButton && tab->fromButton && tab->toButton && tab->timeButton);
    // Ordered by sorting field, so field f is buttons[f - 1]: 1 action, 2 from, 3 to, 4 time.
    const std::shared_ptr<QVMultiImageButton> buttons[] = {tab->actionButton, tab->fromButton, tab->toButton, tab->timeButton};
    // True when the button of the given field shows image1 for ascending or image2 for descending,
    // and the other three show image3. With field 2 descending, fromButton must show image2.
    const auto shows = [&](int field, bool descending) {
        for (int f = 1; f <= 4; ++f) {
            const auto& b = buttons[f - 1];
            const auto& wanted = f != field ? b->image3 : (descending ? b->image2 : b->image1);
            if (b->image() != wanted) return false;
        }
        return true;
    };
    EXPECT_EQ(tab->sortingField(), 4);
    EXPECT_FALSE(tab->sortingDescending());
    EXPECT_TRUE(shows(4, false));
    // The steps build on each other and on the initial state, field 4 ascending. A tap on the
    // current field turns the direction, so the first step gives 4 descending; a tap on another
    // field starts it ascending. The last step leaves field 1 descending, which the final check
    // relies on.
    struct Step {
        void (QVReportsTab::*tap)();
        int field;
        bool descending;
    } steps[] = {{&QVReportsTab::didTapTimeRemainingButton, 4, true}, {&QVReportsTab::didTapFromButton, 2, false},
                 {&QVReportsTab::didTapFromButton, 2, true},          {&QVReportsTab::didTapToButton, 3, false},
                 {&QVReportsTab::didTapActionButton, 1, false},       {&QVReportsTab::didTapActionButton, 1, true}};
    for (const auto& s : steps) {
        (tab.get()->*s.tap)();
        EXPECT_EQ(tab->sortingField(), s.field);
        EXPECT_EQ(tab->sortingDescending(), s.descending);
        EXPECT_TRUE(shows(s.field, s.descending)) << s.field << " " << s.descending;
    }
    // A field outside the four changes no button.
    tab->didChangeSortingField(9);
    EXPECT_TRUE(shows(1, true));
}

TEST_F(ReportsMenu, TheAlliedListSortsByEachFieldAndKeepsTiesInListOrder) {
    // 5 and 6 share a mission word ("ATTACK"); 7 and 8 ended at the same moment; "bob" and "Bob"
    // differ only in case.
    const Reports list = {allied(5, 300, 5, "bob", "Zed"), allied(6, 100, 6, "Ann", "Keep"), allied(7, 200, 8, "Bob", "Alpha"),
                          allied(8, 200, 2, "Cy", "Den", "Ace")};
    // Descending is not the ascending list read backwards. By time, {6, 7, 8, 5} becomes {5, 7, 8,
    // 6}, because 7 and 8 both ended 200 seconds ago and stay in list order. By mission word the
    // time order within "ATTACK" does turn: 6 (100 seconds ago) before 5 (300) when ascending, 5
    // before 6 when descending.
    struct Case {
        int field;
        bool descending;
        std::vector<std::int32_t> order;
    } cases[] = {
        {4, false, {6, 7, 8, 5}},  // newest first; 7 and 8 keep their order
        {4, true, {5, 7, 8, 6}},
        {2, false, {6, 7, 5, 8}},  // "BOBALPHA" before "BOBZED": case is ignored
        {2, true, {8, 5, 7, 6}},
        {3, false, {8, 6, 7, 5}},  // "Ace" first, then the same defender by time
        {1, false, {6, 5, 8, 7}},  // "ATTACK" (newest first), "BUILD OUTPOST", "SCOUT"
        {1, true, {7, 8, 5, 6}},
        {0, false, {5, 6, 7, 8}},  // no such field: the list order
    };
    // Without a guild the tabs ask for no list, so the one handed over below is all they have to
    // sort.
    player->guild.clear();
    for (const auto& c : cases) {
        // A new tab for each case, so that every case starts from field 4 ascending and not from
        // the previous case's choice.
        auto tab = QVReportsAlliedBattleHistoryTab::create();
        tab->view();
        // Makes one call, for the case's own field. For field 4, already current, that call turns
        // the direction to descending, so {4, false} needs the second call below to turn it back;
        // {2, false} is right after one.
        for (int f : {1, 2, 3, 4, 0})
            if (f == c.field) tab->didChangeSortingField(f);
        if (tab->sortingDescending() != c.descending) tab->didChangeSortingField(c.field);
        // The list arrives after the sort was chosen, so the tab has to apply its current field
        // and direction to newly received reports.
        tab->minimalAlliedReportsReceived(list);
        EXPECT_EQ(ids(tab->minimalReports()), c.order) << c.field << (c.descending ? " descending" : "");
    }
}

TEST_F(ReportsMenu, APlayerRowShowsTheResultAndWhatAnAttackWon) {
    struct Case {
        const char* what;
        const char* json;
        bool won;
        // One horizontal offset for each expected slot, so the size is also the expected number of
        // slots.
        std::vector<double> slotOffsets;
    } cases[] = {
        {"lost defence",
         R"({"_explicitType": "battles.MinimalPlayerBattle", "id": 44, "delta_time_battle_complete": -7200, "attack_type": 5,
             "winner": 0, "attacker_player_id": "2002", "attacker_player_name": "Rival", "building_id": 12001,
             "attacker_resources_gained": {"1": 80}, "loot_ids": [101]})",
         false,
         {}},
        {"won attack",
         R"({"_explicitType": "battles.MinimalPlayerBattle", "id": 14, "delta_time_battle_complete": -2400, "attack_type": 6,
             "winner": 0, "attacker_player_id": "1001", "attacker_resources_gained": {"1": 100, "2": 0, "x": 5, "3": -2},
             "loot_ids": [101]})",
         true,
         {0, 56}},
    };
    // Both battles have winner 0, the attacker. The player, 1001, therefore lost the first,
    // attacked by 2002, and won the second. The first shows no slots although its attacker gained
    // resources and loot. In the second, resource 1 with 100 and loot 101 get slots; the amounts 0
    // and -2 and the key "x" get none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = QVReportsPlayerBattleHistoryCell::create();
        cell->setMinimalBattleReport(record(c.json));
        ASSERT_TRUE(cell->thumbsUpImageView && cell->thumbsDownImageView && cell->timeAgoLabel);
        EXPECT_EQ(cell->thumbsUpImageView->isHidden(), !c.won);
        EXPECT_EQ(cell->thumbsDownImageView->isHidden(), c.won);
        EXPECT_EQ(cell->name(), "BattleReportCell");
        const auto slots = cell->lootSlots();
        ASSERT_EQ(slots.size(), c.slotOffsets.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_FLOAT_EQ(slots[i]->location().offset.horizontal, c.slotOffsets[i]) << i;
            EXPECT_FLOAT_EQ(slots[i]->location().offset.vertical, 0) << i;
            // The label stays hidden although its text is filled in, as the "x100" below shows.
            EXPECT_TRUE(slots[i]->amountLabel->isHidden()) << i;
        }
        // Guards the indexing for the case without slots. Slot 0 is the resource and shows its
        // icon; slot 1 is the loot item and shows its picture instead.
        if (slots.size() == 2) {
            EXPECT_EQ(slots[0]->amountLabel->title(), "x100");
            EXPECT_TRUE(slots[0]->lootImageView->isHidden());
            EXPECT_FALSE(slots[0]->iconImageView->isHidden());
            EXPECT_TRUE(slots[1]->iconImageView->isHidden());
            EXPECT_EQ(slots[1]->lootImageView->imagePath(), "images/Items/attack_boost.png");
        }
        // A reused row drops the slots of the report it showed before.
        cell->setMinimalBattleReport(nullptr);
        EXPECT_TRUE(cell->lootSlots().empty());
    }
}

TEST_F(ReportsMenu, AnAlliedRowNamesTheTargetAndColoursTheSides) {
    struct Case {
        const char* json;
        const char* target;
        // True when the attacker's guild is the player's "g1". It decides which name is expected
        // in the ally colour and which in the enemy colour.
        bool allyAttacked;
    } cases[] = {
        {R"({"_explicitType": "battles.MinimalGuildBattle", "id": 1, "attack_type": 5, "building_id": 12001, "winner": 0,
             "attacker_guild_id": "g1", "attacker_player_name": "Mate", "defender_player_name": "Foe"})",
         "BARRACKS", true},
        {R"({"_explicitType": "battles.MinimalGuildBattle", "id": 2, "attack_type": 5, "building_id": 99999, "winner": 1,
             "attacker_guild_id": "g7", "attacker_player_name": "Foe", "defender_player_name": "Mate"})",
         "", false},
    };
    // The guild's side wins both times, once as attacker with winner 0 and once as defender with
    // winner 1, so the thumb must depend on the side as well as on the winner. Building 99999
    // yields an empty target name, not an error.
    for (const auto& c : cases) {
        auto cell = QVReportsAlliedBattleHistoryCell::create();
        cell->setMinimalBattleReport(record(c.json));
        EXPECT_EQ(cell->targetBuildingTypeLabel->title(), c.target);
        EXPECT_EQ(cell->missionTypeLabel->title(), "ATTACK");
        // The colours are dereferenced, so the labels are compared by colour value and not by
        // pointer.
        const auto ally = *QVColor::allyColor(), enemy = *QVColor::enemyColor();
        EXPECT_EQ(cell->attackerPlayerNameLabel->fontColor(), c.allyAttacked ? ally : enemy);
        EXPECT_EQ(cell->defenderPlayerNameLabel->fontColor(), c.allyAttacked ? enemy : ally);
        EXPECT_FALSE(cell->thumbsUpImageView->isHidden()) << "the guild's side won";
    }
}

TEST_F(ReportsMenu, TheAlliedTabOfAPlayerWithoutAGuildAsksForNothing) {
    player->guild.clear();
    auto tab = QVReportsAlliedBattleHistoryTab::create();
    tab->view();
    ASSERT_TRUE(tab->collectionView && tab->collectionView->emptyText);
    EXPECT_EQ(tab->collectionView->emptyText->title(), "Join an alliance to see ally battle reports.");
    EXPECT_FALSE(tab->collectionView->emptyText->isHidden());
    EXPECT_FALSE(tab->isBlocking());
    // The list itself is absent, which tells a request never made apart from a reply with no
    // battles.
    EXPECT_FALSE(store()->sortedMinimalAlliedBattles()) << "no list was asked for";
}

TEST_F(ReportsMenu, ThePlayerTabListsNewestFirstAndChoosesTheDetailsByKind) {
    feed(R"([{"_explicitType": "battles.MinimalPlayerBattle", "id": 5, "delta_time_battle_complete": -600, "attacker_player_id": "1001"},
             {"_explicitType": "battles.MinimalPlayerBattle", "id": 6, "delta_time_battle_complete": -60, "attacker_player_id": "1001"}])");
    auto tab = QVReportsPlayerBattleHistoryTab::create();
    tab->view();
    // The reports were in the store before the tab existed, so building the view has to pick them
    // up. Report 6 ended 60 seconds ago and comes before 5, at 600.
    EXPECT_EQ(ids(tab->minimalReports()), (std::vector<std::int32_t>{6, 5}));
    EXPECT_TRUE(tab->collectionView->emptyText->isHidden());
    // A later reply reaches the open tab.
    feed(R"([{"_explicitType": "battles.MinimalPlayerBattle", "id": 7, "delta_time_battle_complete": -1, "attacker_player_id": "1001"}])");
    // No call is made on the tab between the reply and this check. Report 7, one second old, goes
    // to the front, and 6 and 5 remain, so a reply adds to the stored reports and does not replace
    // them.
    EXPECT_EQ(ids(tab->minimalReports()), (std::vector<std::int32_t>{7, 6, 5}));

    // The first case is both a scouting mission, type 8, and marked as starvation, and scouting
    // takes precedence. With type 5 the starvation flag decides, and without it the ordinary
    // battle details are used.
    struct Case {
        const char* json;
        const char* menu;
    } cases[] = {
        {R"({"_explicitType": "battles.PlayerBattle", "id": 1, "attack_type": 8, "is_starvation": true})", "QVScoutingReportDetailsMenu"},
        {R"({"_explicitType": "battles.PlayerBattle", "id": 1, "attack_type": 5, "is_starvation": true})", "QVStarvationReportDetailsMenu"},
        {R"({"_explicitType": "battles.PlayerBattle", "id": 1, "attack_type": 5})", "QVBattleReportDetailsMenu"},
    };
    for (const auto& c : cases) {
        // The choice takes a full report, not a summary, hence the explicit record type; the
        // assertion guards the dereference below.
        auto full = record<QVBattleReport>(c.json);
        ASSERT_TRUE(full);
        // Compares the characters of the class names; EXPECT_EQ on two C strings would compare
        // their addresses.
        EXPECT_STREQ(QVReportsPlayerBattleHistoryTab::detailsMenuClassFor(*full), c.menu);
    }
}

}  // namespace
