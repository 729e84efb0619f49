// The holdout screens without a server: the stronghold menu's league rule and buttons, the dialog's
// tabs with and without a stronghold, which armies each stronghold tab lists and in what order, the
// send-home question, the ranking's own row and pages, the prizes' place bands and the list of
// strongholds a league sees.
#include <fmt/format.h>

#include "game/events/QVHoldoutMenus.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/mapview/QVMapOrders.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/ui/QVButton.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using mapviewtest::townJson;
using platform::Value;

// Wall-clock seconds for the test clock. SetUp puts the clock at kDuring, and the prizes test
// moves it back to kPre before it asks for the active event and builds the pre-event dialog.
constexpr double kPre = 3990000, kDuring = 4050000;

// The extra text is pasted straight after the last member, so it must be empty or start with a
// comma. With no extra the record carries no has_reached_destination, which the tabs read as an
// army still marching. Owner 1001 and target koh1 are fixed.
std::string deployed(std::int32_t id, const std::string& extra) {
    return fmt::format(R"({{"_explicitType": "army.DeployedArmy", "army_id": {}, "town_id": 1, "player_id": "1001", "behavior": 11,
                           "target_player_id": "koh1"{}}})",
                       id, extra);
}

// Whether the army is an ally or an enemy depends on the list the caller puts it in, not on this
// record. Without an arrival_time in extra it counts as already arrived, as army 7 does further
// down.
std::string incoming(const std::string& key, std::int32_t id, const std::string& extra, const char* source = "2002") {
    return fmt::format(R"({{"_explicitType": "army.IncomingArmy", "entity_id": "{}", "army_id": {}, "source": {{"id": "{}", "name": "Ann"}},
                           "destination_town": {{"town_id": 1, "name": "Summit"}}, "behavior": 11, "stronghold_id": "koh1"{}}})",
                       key, id, source, extra);
}

// Starts with a comma because it is meant as the extra argument of incoming().
std::string marching(double seconds) { return fmt::format(R"(, "arrival_time": {{"delta_time_to_destination": {}}})", seconds); }

// Fixture that runs the holdout screens against local records. Requests are read from the dispatch
// queue through sent(), and replies are handed to the tabs by calling their serviceDidFinish
// methods directly, so a test decides exactly when an answer arrives.
class Holdout : public mapmenutest::MapMenuTest {
protected:
    Holdout() : MapMenuTest("holdout_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // The layouts are loaded before a test builds a menu, since the tests go straight to the
        // buttons and labels these files lay out.
        for (const char* file : {"Holdout.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsText.json",
                                 "ReportsArmies.json", "Reports.json", "EventDialogs.json", "Leaderboards.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterLeaderboardMenu();
        qvRegisterHoldoutMenus();
        QVMapMenuOpener::unregisterMenu("QVHoldoutContextMenu");
        props = QVSharedGameProperties::create();
        props->enableGnrLeaderboard = true;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        env.clock->setWallTime(kDuring);
        // g1 is also the occupant in the first town below. That makes 10,0 the player's own
        // stronghold, while 20,0 belongs to g9 with league_tier 1 and 30,0 has no occupant and
        // league_tier 4.
        localPlayer->guild = "g1";
        tier(3);
        // Hills 1 to 4 are of tiers 1 to 4: held by the player's alliance, by another, by nobody.
        mapData({townJson(1, 10, 0, "koh1", "QVStrongholdModel", R"(, "koh_occupying_guild_id": "g1", "koh_occupying_guild_name": "Mine", "league_tier": 3)"),
                 townJson(2, 20, 0, "koh2", "QVStrongholdModel", R"(, "koh_occupying_guild_id": "g9", "league_tier": 1)"),
                 townJson(3, 30, 0, "koh3", "QVStrongholdModel", R"(, "league_tier": 4)")},
                {});
        // Has to come last in the set-up: the tests compare the complete result of sent(), so a
        // command queued while preparing the fixture would show up in their expected lists.
        dropUnsentCommands();
    }
    // Zero removes the league record altogether instead of storing a tier of 0, which is how an
    // alliance without a league is set up.
    void tier(std::int32_t t) {
        localPlayer->league =
            t ? record<QVLeaderboardInfo>(fmt::format(R"({{"_explicitType": "QVLeaderboardInfo", "league_tier": {}}})", t)) : nullptr;
    }
    // Gives the JSON parameters of the queued commands with this method name, in queue order and
    // without cancelled batches. Reading does not empty the queue, so results add up over a test:
    // a second page request appears after the first one.
    static std::vector<std::string> sent(const std::string& method) {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->methodName == method) out.push_back(XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The whole reply goes to both army classes, so one JSON text can hold stationed and incoming
    // armies together. ASSERT_TRUE needs a function returning void, hence no result here.
    static void armies(const std::string& json) {
        const Value r = decode(json);
        ASSERT_TRUE(r.isDictionary()) << json;
        QVArmyCommon::notifyDataDownloaded(r, 0);
        QVIncomingArmy::notifyDataDownloaded(r, 0);
    }
    // Returns the first active dialog of the type, or null when there is none. A dialog of the
    // same type left open earlier in the test could be found instead of the new one, so close it
    // first.
    template <class D>
    std::shared_ptr<D> shownDialog() const {
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) return x;
        return nullptr;
    }
    std::shared_ptr<QVSharedGameProperties> props;
};

TEST_F(Holdout, TheLeagueRuleRefusesInItsOrderAndNeverReachesTheServer) {
    // No alliance gives 0 and wins over the other reasons, even with tier 0 and hill 4. An
    // alliance without a league gives 1. A hill tier number greater than the player's gives 2, as
    // 4 against 3; equal or smaller numbers pass with no code.
    struct Case {
        bool guild;
        std::int32_t playerTier, hill;
        std::optional<std::int32_t> code;
    } cases[] = {
        {false, 3, 1, 0}, {false, 0, 4, 0}, {true, 0, 1, 1}, {true, 3, 3, std::nullopt}, {true, 3, 1, std::nullopt}, {true, 3, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("guild {} tier {} hill {}", c.guild, c.playerTier, c.hill));
        EXPECT_EQ(qvholdout::leagueError(c.guild, c.playerTier, c.hill), c.code);
    }

    // Through the menu: the tier-4 stronghold is above a tier-3 alliance; without an alliance even tier 1 is refused.
    auto menu = QVHoldoutContextMenu::initWithTile(tile(30, 0));
    menu->show();
    menu->didTapAttackButton();
    auto refusal = shownDialog<QVHoldoutLeagueTooLowMenu>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->leagueError, 2);
    EXPECT_EQ(refusal->errorLabel->title(),
              "You can only attack or control a stronghold that's in your league or a higher league. Find a higher-league stronghold to attack.");
    // Closed before the next attempt, because shownDialog returns the first match and must not
    // pick up this refusal again.
    refusal->didTapOkayButton();
    // The stronghold at 20,0 has tier 1, which a tier-3 alliance may attack, so the missing
    // alliance is the one reason left for the second refusal.
    localPlayer->guild.clear();
    menu = QVHoldoutContextMenu::initWithTile(tile(20, 0));
    menu->show();
    menu->didTapAttackButton();
    refusal = shownDialog<QVHoldoutLeagueTooLowMenu>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->titleLabel()->title(), "NOT IN AN ALLIANCE!");
    // The refusal comes before the town selection is requested, so both the opener's count and the
    // command queue stay empty.
    EXPECT_EQ(requestCount(), 0u) << "no order menu opened";
    EXPECT_TRUE(sent("send_army_to_attack_hill").empty());
}

TEST_F(Holdout, TheStrongholdMenuOffersWhatTheHolderAllowsAndStartsTheOrders) {
    auto held = QVHoldoutContextMenu::initWithTile(tile(10, 0));
    held->show();
    EXPECT_FALSE(held->viewButton->isHidden());
    EXPECT_FALSE(held->reinforceButton->isHidden());
    EXPECT_TRUE(held->attackButton->isHidden());
    // One is held by another alliance and one by nobody, yet both offer the same single choice:
    // attack.
    for (std::int32_t x : {20, 30}) {
        auto other = QVHoldoutContextMenu::initWithTile(tile(x, 0));
        other->show();
        EXPECT_TRUE(other->viewButton->isHidden()) << x;
        EXPECT_TRUE(other->reinforceButton->isHidden()) << x;
        EXPECT_FALSE(other->attackButton->isHidden()) << x;
    }
    // Tier 1 under a tier-3 alliance: the attack goes on as a capture order with this menu to go back to.
    auto open = QVHoldoutContextMenu::initWithTile(tile(20, 0));
    open->show();
    open->didTapAttackButton();
    // The count runs on through the test: the capture order makes it 1, the reinforcement 2, and
    // the taps without a stronghold must leave it at 2.
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(lastRequest().menuClass, "QVTownSelectMenu");
    auto order = std::dynamic_pointer_cast<QVKRVAttackParameters>(lastRequest().attackParameters);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->attackType(), QVAttackType::Capture);
    // The request refers to its back dialog weakly, so the menu must still be held here for lock()
    // to return it.
    EXPECT_EQ(lastRequest().backDialog.lock(), open);
    // Reinforcing asks no league: an alliance without one may still reinforce its own stronghold.
    tier(0);
    held = QVHoldoutContextMenu::initWithTile(tile(10, 0));
    held->show();
    held->didTapReinforceButton();
    ASSERT_EQ(requestCount(), 2u);
    order = std::dynamic_pointer_cast<QVKRVAttackParameters>(lastRequest().attackParameters);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->attackType(), QVAttackType::Reinforce);
    // The stronghold going away closes its menu; a tap after that acts on nothing.
    held->townDeleted(nullptr);
    tiles.clear();
    // A menu without a tile has no stronghold to act on, and its tap handlers must return without
    // dereferencing one or opening an order.
    auto orphan = QVHoldoutContextMenu::initWithTile(nullptr);
    orphan->didTapAttackButton();
    orphan->didTapViewButton();
    EXPECT_EQ(requestCount(), 2u);
}

TEST_F(Holdout, TheDialogHasFourTabsWithAStrongholdAndThreeWithout) {
    // Without a stronghold, tab numbers 2 and 3 move down by one, to 1 and 2, while 1 stays at 1;
    // tabs 1 and 2 therefore share an index. With a stronghold the number 2 is kept.
    EXPECT_EQ(qvholdout::tabToIndex(2, false), 1);
    EXPECT_EQ(qvholdout::tabToIndex(3, false), 2);
    EXPECT_EQ(qvholdout::tabToIndex(1, false), 1);
    EXPECT_EQ(qvholdout::tabToIndex(2, true), 2);

    // The HUD's way in: tab 2 without a stronghold is the ranking.
    auto hud = QVHoldoutMainMenu::initWithTab(2, nullptr);
    hud->show();
    EXPECT_EQ(hud->tabs().size(), 3u);
    ASSERT_TRUE(hud->selectedTab());
    EXPECT_EQ(hud->selectedTab()->className(), "QVHoldoutRankingTab");
    EXPECT_TRUE(hud->reinforceButton->isHidden());
    EXPECT_TRUE(hud->alliesTabButton->isHidden());
    EXPECT_FALSE(hud->locationsTabButton->isHidden());
    hud->hide();

    auto view = QVHoldoutMainMenu::initWithTile(tile(10, 0));
    view->show();
    EXPECT_EQ(view->tabs().size(), 4u);
    EXPECT_EQ(view->selectedTab()->className(), "QVHoldoutAlliesTab");
    // The dialog passes the stronghold to its tabs through the options, and the presence of this
    // key goes with the fourth tab.
    EXPECT_TRUE(view->options().contains("stronghold"));
    EXPECT_TRUE(view->reinforceButton->isEnabled());
    // Holding the old tab keeps its address from being reused, so the comparison after selectTab
    // really tells two objects apart.
    auto first = view->selectedTab();
    view->selectTab(0);
    EXPECT_NE(view->selectedTab(), first) << "a tab is made anew at each selection";
    // The alliance loses the stronghold while the dialog is open.
    apply("{\"hills\": [{\"hex_x\": 10, \"hex_y\": 0, \"guild_id\": \"g9\", \"guild_name\": \"Them\"}]}", qvservicetype::kGetMapData);
    EXPECT_FALSE(view->reinforceButton->isEnabled());
    auto allies = std::dynamic_pointer_cast<QVHoldoutAlliesTab>(view->selectedTab());
    ASSERT_TRUE(allies);
    EXPECT_EQ(allies->tableView->emptyText->title(), "Your alliance has lost control of this Stronghold!");
    EXPECT_FALSE(allies->tableView->emptyText->isHidden());
}

TEST_F(Holdout, AlliesAreTheArmiesStationedThereAndIncomingTheOnesStillOnTheirWay) {
    // Own armies 1 and 2 have arrived; 3 has not, and 4 and 5 have arrived but carry a direction,
    // which rules them out. Of the incoming ones, ally 7 has no arrival time, ally 8 is 300
    // seconds away and enemy 9 is 100 seconds away.
    armies("{\"player_deployed_armies\": [" + deployed(1, R"(, "has_reached_destination": true)") + ", " +
           deployed(2, R"(, "has_reached_destination": true)") + ", " + deployed(3, "") + ", " +
           deployed(4, R"(, "has_reached_destination": true, "direction": 2)") + ", " +
           deployed(5, R"(, "has_reached_destination": true, "direction": 1)") +
           "], \"hills_incoming\": {\"allies\": [" + incoming("arrived", 7, "") + ", " + incoming("late", 8, marching(300)) +
           "], \"enemies\": [" + incoming("enemy", 9, marching(100), "3003") + "]}}");
    auto stronghold = tile(10, 0)->town();
    std::vector<std::pair<std::string, std::int32_t>> rows;
    for (const auto& s : qvholdout::alliedSlots(stronghold.get())) rows.emplace_back(s->playerId, s->armyId);
    // Own armies come first, then the ally's arrived army, which is listed under its owner's id
    // 2002.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int32_t>>{{"1001", 1}, {"1001", 2}, {"2002", 7}}))
        << "the marching army, the one redirected home and the returning one are not stationed";
    std::vector<std::int32_t> marchingIds;
    // Field 4 sorts by time to arrival, ascending here, so enemy 9 at 100 seconds precedes ally 8
    // at 300. Friend and foe share one list, and own army 3 is absent because it is not among the
    // hills_incoming records.
    for (const auto& a : qvholdout::incomingArmies(stronghold.get(), 4, false)) marchingIds.push_back(a->armyId());
    EXPECT_EQ(marchingIds, (std::vector<std::int32_t>{9, 8}));
    EXPECT_TRUE(qvholdout::alliedSlots(tile(20, 0)->town().get()).empty()) << "another alliance's stronghold lists nobody";

    // The tab shows them with the armies label's fixed 50.
    auto menu = QVHoldoutMainMenu::initWithTile(tile(10, 0));
    menu->show();
    auto tab = std::dynamic_pointer_cast<QVHoldoutAlliesTab>(menu->selectedTab());
    ASSERT_TRUE(tab);
    // Two own armies plus ally 7, the same three rows as alliedSlots gave above.
    EXPECT_EQ(tab->slots.size(), 3u);
    EXPECT_EQ(tab->armiesLabel->title(), "ARMIES: 3/50");
    EXPECT_EQ(tab->locationLabel->title(), "STRONGHOLD AT 10,0");
}

TEST_F(Holdout, SendingHomeAsksFirstAndSendsOncePerConfirmation) {
    armies("{\"player_deployed_armies\": [" + deployed(1, R"(, "has_reached_destination": true)") + "], \"hills_incoming\": {\"allies\": [" +
           incoming("arrived", 7, "") + "]}}");
    auto menu = QVHoldoutMainMenu::initWithTile(tile(10, 0));
    menu->show();
    auto tab = std::dynamic_pointer_cast<QVHoldoutAlliesTab>(menu->selectedTab());
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->slots.size(), 2u);
    // The cell is made by hand and given its slot and tab, so the buttons can be tapped without
    // laying out the table.
    auto own = QVHoldoutAlliesCell::create();
    own->setSlot(tab->slots[0], tab);
    own->didTapSendHomeButton();
    own->didTapSendHomeButton();
    // The two active dialogs are the holdout dialog itself and a single question.
    EXPECT_EQ(manager->activeDialogs().size(), 2u) << "one question for two taps";
    auto question = shownDialog<QVGenericConfirmationDialog>();
    ASSERT_TRUE(question);
    question->didTapNoButton();
    EXPECT_TRUE(sent("send_army_home").empty()) << "a cancelled send-home sends nothing";
    // Answering no leaves the cell usable, so the question can be asked again. The second
    // confirmed(true) stands for a repeated answer and must not queue another command: the list
    // holds one [1].
    own->didTapSendHomeButton();
    own->confirmed(true);
    own->confirmed(true);
    EXPECT_EQ(sent("send_army_home"), (std::vector<std::string>{"[1]"}));

    // Another member's army needs the rank's permission and names its owner.
    auto ally = QVHoldoutAlliesCell::create();
    ally->setSlot(tab->slots[1], tab);
    EXPECT_FALSE(ally->sendHomeButton->isEnabled()) << "no guild rank here, so no permission";
    // Calls the confirmation directly, past the disabled button, to check the request: an ally's
    // army goes through its own method and carries the owner's id before the army id, where an own
    // army needs just the latter.
    ally->confirmed(true);
    EXPECT_EQ(sent("send_allied_koh_army_home"), (std::vector<std::string>{"[\"2002\",7]"}));
}

TEST_F(Holdout, IncomingSortsByTheChosenFieldAndTiesStayInAFixedOrder) {
    // Army 12 is put before 11 in the reply although both are 50 seconds away, so the expected
    // order cannot come from the input order by accident.
    armies("{\"hills_incoming\": {\"enemies\": [" + incoming("b", 12, marching(50), "3003") + ", " + incoming("a", 11, marching(50), "3003") +
           ", " + incoming("c", 13, marching(20), "3003") + "]}}");
    auto stronghold = tile(10, 0)->town();
    auto ids = [&](std::int32_t field, bool descending) {
        std::vector<std::int32_t> out;
        for (const auto& a : qvholdout::incomingArmies(stronghold.get(), field, descending)) out.push_back(a->armyId());
        return out;
    };
    EXPECT_EQ(ids(4, false), (std::vector<std::int32_t>{13, 11, 12})) << "equal times by army id";
    // Descending by time is the full reverse of ascending, including the tie: 12 now stands before
    // 11.
    EXPECT_EQ(ids(4, true), (std::vector<std::int32_t>{12, 11, 13}));
    // The same origin for all: the soonest first whichever the direction.
    EXPECT_EQ(ids(2, true), (std::vector<std::int32_t>{13, 11, 12}));
    // Field 2 is the origin. It is equal for the three armies, so arrival time and then army id
    // decide: 13 at 20 seconds, then 11 and 12 at 50. The direction does not touch these
    // tie-breakers.
    EXPECT_EQ(ids(2, false), (std::vector<std::int32_t>{13, 11, 12}));
}

TEST_F(Holdout, TheRankingShowsTheOwnAllianceUntilAPageHoldsItAndAsksOnePageAtATime) {
    auto tab = QVHoldoutRankingTab::create();
    tab->initWithDictionary({});
    tab->view();
    // Building the view sends the first request. The second parameter is the offset, 0 for the
    // first page.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[5,0,null]"}));
    // Builds a reply with ranks from to from + count - 1. Rank 57 alone carries the player's guild
    // g1, so page(1, 50) lacks the own alliance and page(51, 50), ranks 51 to 100, contains it.
    auto page = [](std::int32_t from, std::int32_t count) {
        std::string rows;
        for (std::int32_t r = from; r < from + count; ++r)
            rows += fmt::format(R"({}{{"_explicitType": "QVGuildLeaderboardEntry", "guild_id": "{}", "guild_name": "G{}", "rank": {}}})",
                                r > from ? ", " : "", r == 57 ? std::string("g1") : "x" + std::to_string(r), r, r);
        return record<QVLeaderboardInfo>(
            fmt::format(R"({{"_explicitType": "QVLeaderboardInfo", "league_tier": 2, "player_rank": 57, "player_score": 1234.9, "leaderboard": [{}]}})",
                        rows));
    };
    // A second tap while the page is on its way asks nothing more.
    tab->didTapShowMoreButton();
    EXPECT_EQ(sent("get_leaderboard_info").size(), 1u);
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(1, 50));
    using Row = QVLeaderboardPagedList::Row;
    // Fifty entries at indexes 0 to 49, the separator at 50, the own alliance at 51 and one
    // closing row make 53. After the second page it is 100 entries and the closing row, 101.
    EXPECT_EQ(tab->list()->rowCount(), 53u);
    EXPECT_EQ(tab->list()->rowAt(50), Row::Separator);
    EXPECT_EQ(tab->list()->rowAt(51), Row::Own);
    EXPECT_EQ(*tab->heightForRow(*tab->tableView, platform::ui::IndexPath{0, 50}), 20.0);
    EXPECT_EQ(tab->leagueNameLabel->title(), "SILVER LEAGUE");
    tab->didTapShowMoreButton();
    tab->didTapShowMoreButton();
    // The offset of 50 equals the number of entries already loaded. The first reply allowed a new
    // request, and the second of the two taps fell while that one was pending.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[5,0,null]", "[5,50,null]"}));
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(51, 50));
    EXPECT_EQ(tab->list()->rowCount(), 101u) << "the page holding rank 57 takes the separator and the own row away";
    // The score of 1234.9 is cut down to a whole number, not rounded up to 1235.
    EXPECT_EQ(tab->list()->playerScore(), 1234);
}

TEST_F(Holdout, PrizesComeInPlaceBandsOfTheLeague) {
    auto tab = QVHoldoutRewardsTab::create();
    tab->initWithDictionary({});
    tab->view();
    // Unlike the ranking, which sends null as its third parameter, the prizes tab sends a time
    // there.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[5,0,4100000.000]"}));
    EXPECT_FALSE(tab->blockingView->isHidden());
    // The reply's tier 2 differs from the player's tier 3 on purpose: the silver title and the two
    // bands below show that this tab follows the board.
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(record<QVLeaderboardInfo>(R"({"_explicitType": "QVLeaderboardInfo", "league_tier": 2})"));
    EXPECT_TRUE(tab->blockingView->isHidden());
    ASSERT_EQ(tab->rankings.size(), 2u);
    EXPECT_EQ(tab->rankings[0], (qveventdialogs::Band{1, 0}));
    // A band is its first place and the number of further places: {2, 8} runs from 2 to 2 + 8 =
    // 10, and {1, 0} is first place alone.
    EXPECT_EQ(tab->rankings[1], (qveventdialogs::Band{2, 8}));
    EXPECT_EQ(qveventdialogs::placeText(tab->rankings[0]), "1st PLACE");
    EXPECT_EQ(qveventdialogs::placeText(tab->rankings[1]), "2nd TO 10th PLACE");
    EXPECT_EQ(tab->leagueLabel->title(), "PRIZES OF THE SILVER LEAGUE");

    // The pre-event dialog takes the player's own league, not the board's.
    env.clock->setWallTime(kPre);
    // With the league removed, the dialog must fall back to the default tier 3. The reply says 2,
    // so taking the board's tier would be noticed.
    tier(0);
    auto pre = QVHoldoutPreEventMenu::initWithEventLeaderboardStaticObject(QVEventLeaderboardStaticObject::getActiveEvent());
    pre->show();
    pre->serviceDidFinishGetLeaderboardInfoWithInfo(record<QVLeaderboardInfo>(R"({"_explicitType": "QVLeaderboardInfo", "league_tier": 2})"));
    ASSERT_TRUE(pre->eventLeagueStaticObject);
    EXPECT_EQ(pre->eventLeagueStaticObject->tier, 3) << "the family's default tier";
    EXPECT_EQ(pre->rankings, (std::vector<qveventdialogs::Band>{{1, 0}}));
}

TEST_F(Holdout, TheLocationsListTheStrongholdsOfTheLeagueAndBelow) {
    // The records share one hex and have no guild name; the hill id is what varies. The size check
    // adds a comma once the text is longer than the opening bracket.
    auto hills = [](std::initializer_list<int> ids) {
        std::string json = "[";
        for (int id : ids) json += fmt::format(R"({}{{"player_id": "koh{}", "hill_id": {}, "hex_x": -3, "hex_y": 5}})", json.size() > 1 ? ", " : "", id, id);
        return decode(json + "]");
    };
    // Tier 2 sees hills 1 and 2 but not 3: the hill's tier number may be at most the league's.
    EXPECT_EQ(qvholdout::visibleStrongholds(hills({1, 2, 3}), true, 2).size(), 2u);
    EXPECT_TRUE(qvholdout::visibleStrongholds(hills({3}), true, 2).empty());
    EXPECT_TRUE(qvholdout::visibleStrongholds(hills({1}), false, 2).empty());
    EXPECT_EQ(qvholdout::visibleStrongholds(hills({99}), true, 1).size(), 1u) << "a hill without a row has tier 0";
    // The checks run in order: no alliance, then no league, then whether rows are left to show.
    // With rows there is no text; without them, the sent flag picks between nothing for this
    // league and nothing on the map.
    struct Case {
        bool guild;
        std::int32_t tier;
        bool slots, sent;
        std::optional<std::string> text;
    } cases[] = {
        {false, 2, false, true, "You must be part of an alliance in order to see and attack Strongholds!"},
        {true, 0, false, true, "Your alliance is not part of a league, yet!"},
        {true, 2, true, true, std::nullopt},
        {true, 2, false, true, "No strongholds found for your league!"},
        {true, 2, false, false, "No strongholds found on map!"},
    };
    for (const auto& c : cases) EXPECT_EQ(qvholdout::locationsEmptyText(c.guild, c.tier, c.slots, c.sent), c.text);

    // Bad members read as nothing; the player reads (-3, 5) as -1,5.
    platform::Dictionary odd = decode(R"({"player_id": 7, "guild_name": 3, "hill_id": "x", "hex_x": -3, "hex_y": 5})").dictionary();
    auto slot = QVStrongholdSlot::initWithDictionary(odd);
    EXPECT_EQ(slot->hillId, 0);
    EXPECT_FALSE(slot->guildName);
    // The shown x is the hex x plus half of y, with half of 5 taken as 2: -3 + 2 = -1. The y stays
    // 5.
    EXPECT_EQ(qvholdout::locationText(slot->hexX, slot->hexY), "-1,5");

    tier(2);
    auto tab = QVHoldoutLocationsTab::create();
    tab->initWithDictionary({});
    tab->view();
    EXPECT_EQ(sent("get_hills"), (std::vector<std::string>{"[5,0]"}));
    EXPECT_TRUE(tab->tableView->emptyText->isHidden()) << "nothing is said while the list is asked for";
    // Hill 3 lies outside tier 2, so the reply has a stronghold but the list stays empty, and the
    // text blames the league rather than the map.
    tab->serviceDidFinishGetStrongholds(hills({3}));
    EXPECT_FALSE(tab->tableView->emptyText->isHidden());
    EXPECT_EQ(tab->tableView->emptyText->title(), "No strongholds found for your league!");
    // A later reply replaces the earlier result: the list fills up with two of the three hills.
    tab->serviceDidFinishGetStrongholds(hills({1, 2, 3}));
    ASSERT_EQ(tab->slots.size(), 2u);
    auto cell = QVHoldoutLocationsCell::create();
    cell->setEventLeaderboardStaticObject(tab->eventLeaderboardStaticObject, tab->slots[0]);
    // The record has no guild name, so the cell falls back to this one.
    EXPECT_EQ(cell->guildNameLabel->title(), "Renegade Army");
    EXPECT_EQ(cell->locationLabel->title(), "-1,5");
    // Gold is tier 1 and silver tier 2, so a smaller tier number means a higher league, and the
    // first row here is hill 1.
    EXPECT_EQ(cell->leagueLabel->title(), "GOLD LEAGUE");
}

}  // namespace
