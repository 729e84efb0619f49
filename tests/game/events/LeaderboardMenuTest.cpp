// The leaderboards dialog without a server: which tabs an event's phase gives and where an initial
// tab beyond them lands, what the rows show (unranked rows, the player's own row), the guild search
// replacing the rows and keeping the list's flags, and the event tab's panels and taps.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "game/events/QVEventDialogs.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVWDMenu.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVTextField.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Server times before, during and after one event of the rows, used to move through its phases.
constexpr double kContestPre = 90000, kContestDuring = 150000, kContestPost = 210000;
// One time inside each of two other events and one when none runs. The event at 4050000 ends at
// 4100000, which the event tab's test relies on.
constexpr double kBoardWarDuring = 2050000, kHoldoutDuring = 4050000, kBoardNoEvent = 5000000;

// Runs the leaderboards dialog on its own event rows with the real layouts. There is no server:
// tests look at the queued requests and call the reply handlers themselves.
class LeaderboardMenu : public mapmenutest::MapMenuTest {
protected:
    LeaderboardMenu() : MapMenuTest("boards_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Leaderboards.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsText.json",
                                 "Chat.json", "ChatScreens.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterLeaderboardMenu();
        props = QVSharedGameProperties::create();
        props->enableGnrLeaderboard = true;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        // The clock starts where no event runs, so a test that needs one has to call at() before
        // it builds its menu or tab.
        at(kBoardNoEvent);
        dropUnsentCommands();
    }
    void at(double serverTime) { env.clock->setWallTime(serverTime); }
    // Gives the parameters in JSON of the queued commands with this method name. Other commands
    // and cancelled batches are left out, so the tests need not know what else a tab sends.
    static std::vector<std::string> sent(const std::string& method) {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->methodName == method) out.push_back(XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Builds a tab by itself, without the menu around it. Asking for the view loads the layout and
    // starts the first request, so flags and the clock have to be set before.
    template <class T>
    static std::shared_ptr<T> loaded() {
        auto tab = T::create();
        tab->view();
        return tab;
    }
    // Decodes a board page from JSON row texts joined by commas, as a reply would carry it. The
    // rank is the player's own and need not match a row; the score is fixed at 99.
    static std::shared_ptr<QVLeaderboardInfo> page(int rank, const std::string& rows) {
        return record<QVLeaderboardInfo>(
            fmt::format(R"({{"_explicitType": "QVLeaderboardInfo", "player_rank": {}, "player_score": 99, "leaderboard": [{}]}})", rank, rows));
    }
    // One guild row in JSON, named after its id: "601" gives "G601". It carries no score.
    static std::string guildRow(const std::string& id, int rank) {
        return fmt::format(R"({{"_explicitType": "QVGuildLeaderboardEntry", "guild_id": "{}", "guild_name": "G{}", "rank": {}, "member_count": 4}})",
                           id, id, rank);
    }
    // Finds the first open dialog of the given type, or null when none is open.
    template <class D>
    std::shared_ptr<D> shownDialog() const {
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) return x;
        return nullptr;
    }
    std::shared_ptr<QVSharedGameProperties> props;
};

// The third tab appears while an event runs and after it, but not during the announcement, and not
// for a war at all.
TEST_F(LeaderboardMenu, TheEventTabIsThereOnlyForAnEventPastItsAnnouncementThatIsNoWar) {
    struct Case {
        double time;
        std::size_t tabs;
        // The tab that is opened when index 2 is asked for: 2 when there are three tabs, and 0
        // when there are only two.
        std::int32_t askedTwoOpens;
    } cases[] = {
        {kBoardNoEvent, 2, 0}, {kContestPre, 2, 0}, {kContestDuring, 3, 2}, {kContestPost, 3, 2}, {kBoardWarDuring, 2, 0}, {kHoldoutDuring, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        at(c.time);
        auto menu = QVLeaderboardMenu::initWithInitialTabIndex(2);
        EXPECT_EQ(menu->tabClasses().size(), c.tabs);
        EXPECT_EQ(menu->selectedTabIndex, c.askedTwoOpens) << "an index beyond the tabs opens the first";
        menu->view();
        ASSERT_TRUE(menu->eventTabButton);
        EXPECT_EQ(menu->eventTabButton->isHidden(), c.tabs == 2);
        ASSERT_TRUE(menu->selectedTab());
        // The selected index and the tab actually built have to agree, so the built tab's class is
        // compared with the class listed at that index.
        EXPECT_EQ(menu->selectedTab()->className(), menu->tabClasses()[static_cast<std::size_t>(c.askedTwoOpens)]);
        dropUnsentCommands();
    }
    // A negative index falls back to the first tab as well, while 1 of 2 tabs is within range and
    // is kept.
    EXPECT_EQ(qvleaderboards::initialTab(-1, 3), 0);
    EXPECT_EQ(qvleaderboards::initialTab(1, 2), 1);
}

TEST_F(LeaderboardMenu, EachSelectionBuildsAFreshTabThatAsksForItsFirstPage) {
    auto menu = QVLeaderboardMenu::create();
    menu->view();
    // Holding the first tab keeps it alive, so the later one cannot be given its address and pass
    // for the same object in the comparison.
    auto first = menu->selectedTab();
    menu->didTapGuildTabButton();
    menu->didTapPlayerTabButton();
    EXPECT_NE(menu->selectedTab(), first);
    // Board 1 belongs to the player tab and board 2 to the guild tab. Each request starts at row
    // 0, and the end is null because no event is involved. Going back to the player tab asks
    // again, since its rows went with the old tab.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[1,0,null]", "[2,0,null]", "[1,0,null]"}));
    // Switched off, the tabs ask nothing and show no wait.
    dropUnsentCommands();
    props->enableGnrLeaderboard = false;
    auto tab = loaded<QVLeaderboardsPlayerTab>();
    EXPECT_TRUE(sent("get_leaderboard_info").empty());
    ASSERT_TRUE(tab->blockingView);
    EXPECT_TRUE(tab->blockingView->isHidden());
    // The show-more row is counted even when no entries are loaded, so an empty list has one row
    // and not none.
    EXPECT_EQ(tab->list()->rowCount(), 1u) << "only the show-more row";
}

// Checks how loaded rows become cells, and what a tap on a player's row opens.
TEST_F(LeaderboardMenu, RowsShowRanksAndThePlayersOwnRowIsHighlightedWithItsStanding) {
    auto tab = loaded<QVLeaderboardsPlayerTab>();
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(57, R"(
        {"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "2002", "player_name": "Rival", "rank": 0, "score": 1500, "level": 12, "bases": 3},
        {"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "1001", "player_name": "%@ %n", "rank": 2, "score": 1200, "level": 9, "bases": 2})"));
    // The player is recognised by the id 1001 and not by the rank: the page gives 57 as the
    // player's rank and the row says 2, yet no separate own row is added.
    ASSERT_EQ(tab->list()->rowCount(), 3u) << "the player is on the page: the two rows and show more, no own row";
    auto& table = *tab->tableView;
    auto rival = std::dynamic_pointer_cast<QVLeaderboardsPlayerCell>(tab->cellForRow(table, platform::ui::IndexPath{0, 0}));
    auto me = std::dynamic_pointer_cast<QVLeaderboardsPlayerCell>(tab->cellForRow(table, platform::ui::IndexPath{0, 1}));
    ASSERT_TRUE(rival && me);
    // Rank 0 becomes a dash here, where the invasion ranking writes it as the number 0.
    EXPECT_EQ(rival->rankLabel->title(), "-") << "unranked";
    EXPECT_EQ(rival->levelLabel->title(), "12");
    EXPECT_FALSE(rival->highlighted());
    EXPECT_TRUE(me->highlighted());
    // The name holds format specifiers on purpose; if it were used as a format string, the text
    // would come out changed.
    EXPECT_EQ(me->nameLabel->title(), "%@ %n") << "a name is shown as written";

    // A player row opens the participant's card, without a report address.
    tab->didSelectRow(table, platform::ui::IndexPath{0, 0});
    auto card = shownDialog<QVChatInfoDialog>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->playerId, "2002");
    EXPECT_FALSE(card->reportEmailString.has_value());
}

// The guild search shares its list with the board, so the test checks what a search replaces, what
// it leaves alone, and what show more asks afterwards.
TEST_F(LeaderboardMenu, AGuildSearchReplacesTheRowsAndKeepsTheOwnRowAndShowMore) {
    auto tab = loaded<QVLeaderboardsGuildTab>();
    ASSERT_TRUE(tab->textField);
    // The player has no guild here: a first page without the own row, show-more on.
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(57, guildRow("601", 1) + ", " + guildRow("602", 2)));
    // Both flags are noted from the first page and compared after the search, which brings rows
    // but no paging information of its own.
    const bool own = tab->list()->showOwnRow(), more = tab->list()->showMore();
    dropUnsentCommands();

    tab->didTapSearchButton();
    EXPECT_TRUE(sent("find_guild_by_guildname").empty()) << "an empty field searches nothing";
    tab->textField->setText("Wolves");
    tab->didTapSearchButton();
    EXPECT_EQ(sent("find_guild_by_guildname"), (std::vector<std::string>{"[\"Wolves\"]"}));
    EXPECT_FALSE(tab->blockingView->isHidden());

    tab->serviceDidFinishFindGuildByName(xkDecodeJsonValue(R"([{"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves",
        "member_count": 3, "rank": 14}])"));
    EXPECT_TRUE(tab->blockingView->isHidden());
    // The single result takes the place of the two rows loaded before; it is not added to them.
    ASSERT_EQ(tab->list()->entries().size(), 1u);
    EXPECT_EQ(tab->list()->showOwnRow(), own);
    EXPECT_EQ(tab->list()->showMore(), more);
    auto cell = std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(tab->cellForRow(*tab->tableView, platform::ui::IndexPath{0, 0}));
    // The cell keeps the guild's summary from the result, and the tap further down opens the
    // details for that same guild.
    ASSERT_TRUE(cell && cell->guildSummary);
    EXPECT_EQ(cell->nameLabel->title(), "Wolves");

    // Show more after a search asks the general board from the results held.
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    // The start row is the number of entries held now: 1 after the search, not the 2 from the page
    // before it.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[2,1,null]"}));

    // A guild row opens its details, not the war's.
    tab->tableView->reloadData();
    // The table was reloaded just before, so row 0 is the search result when it is tapped.
    tab->didSelectRow(*tab->tableView, platform::ui::IndexPath{0, 0});
    auto details = shownDialog<QVJoinGuildDetailsMenu>();
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->isWD());
    EXPECT_EQ(details->summary()->guildId, "501");
    EXPECT_EQ(details->title(), "ALLIANCE");

    // A failed search empties the rows.
    tab->serviceDidFinishFindGuildByNameWithError("FAILED");
    // Rows of an earlier search must not stand as the answer to one that failed, so they are
    // dropped while the show-more flag stays as it was.
    EXPECT_TRUE(tab->list()->entries().empty());
    EXPECT_EQ(tab->list()->showMore(), more);
}

// The event here ranks guilds and the player has none, which decides the panel, the own row and
// the kind of cell together.
TEST_F(LeaderboardMenu, TheEventTabShowsItsBoardAndTheNoGuildPanelForAGuildEventWithoutAGuild) {
    at(kHoldoutDuring);
    auto tab = loaded<QVLeaderboardsEventTab>();
    // An event's board is asked for with the event's end, 4100000, where the general boards send
    // null.
    EXPECT_EQ(sent("get_leaderboard_info"), (std::vector<std::string>{"[5,0,4100000.000]"}));
    EXPECT_EQ(tab->timeWidget->timeLabel->title().empty(), false);
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(3, guildRow("601", 1)));
    EXPECT_FALSE(tab->noGuildPanelImageView->isHidden());
    EXPECT_TRUE(tab->leaguePanelImageView->isHidden());
    // The page gives rank 3 and that row is not loaded, which for a ranked player would bring up
    // the own row.
    EXPECT_FALSE(tab->list()->showOwnRow()) << "no guild, no own row";
    EXPECT_TRUE(std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(tab->cellForRow(*tab->tableView, platform::ui::IndexPath{0, 0})));

    // The countdown turns to "EVENT OVER" once the event's time is out, and stays.
    env.clock->advance(4100001 - kHoldoutDuring);
    // The clock now stands at 4100001, one second past the end. The text is refreshed on the
    // pre-render message, so the test sends that message itself.
    tab->onPreRender(*QVEvent::create("qvMsgPreRender"));
    EXPECT_TRUE(tab->isEventOver);
    EXPECT_EQ(tab->timeWidget->timeLabel->title(), "EVENT OVER");
}

// On the event tab a tap on a player's row opens no dialog, unlike on the player tab, where the
// same row brings up the player's card.
TEST_F(LeaderboardMenu, APlayerEventsRowsOpenNothing) {
    at(kContestDuring);
    auto tab = loaded<QVLeaderboardsEventTab>();
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(
        page(1, R"({"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "2002", "player_name": "Rival", "rank": 1})"));
    tab->tableView->reloadData();
    tab->didSelectRow(*tab->tableView, platform::ui::IndexPath{0, 0});
    EXPECT_TRUE(manager->activeDialogs().empty());
}

}  // namespace

// Every ranking cell as its layout builds it shows a row of either kind (an event board lists
// players or guilds) by its rank, name and score, leaves the columns the row lacks empty, and
// empties itself for a value that is no row: no column ever shows its layout name.
TEST_F(LeaderboardMenu, EveryRankingCellShowsARowOfEitherKindAndNeverALayoutName) {
    // SetUp loads only the layouts of the leaderboards dialog, so the war and invasion cells need
    // theirs loaded, and their classes registered, before they are created.
    for (const char* file : {"WarMenus.json", "Invasions.json"})
        index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
    qvRegisterWarMenu();
    qvRegisterInvasionsMenus();
    auto player = QVPlayerLeaderboardEntry::create();
    player->playerId = "2002", player->playerName = "Rival", player->rank = 4, player->score = 1500;
    auto guild = QVGuildLeaderboardEntry::create();
    guild->guildId = "77", guild->guildName = "Bears", guild->rank = 9, guild->score = 2500, guild->memberCount = 12, guild->worldId = "w1003";
    // The rows are wrapped as plain objects, the form in which a board's entries reach a cell, so
    // the cell has to find out for itself which kind it got.
    const Value playerRow(std::static_pointer_cast<platform::Object>(player)), guildRow(std::static_pointer_cast<platform::Object>(guild));

    // Puts the four cell classes under one form, since they have different setters and label
    // members. The first three labels have to be rank, name and score, because the loop below
    // checks them by position.
    struct Cell {
        const char* what;
        std::function<void(const Value&)> set;
        std::vector<std::shared_ptr<XKLabel>> labels;  // rank, name, score, then the kind's own
    };
    auto playerCell = QVLeaderboardsPlayerCell::create();
    auto guildCell = QVLeaderboardsGuildCell::create();
    auto warCell = QVWDRankingsCell::create();
    auto invasionCell = QVInvasionsRankingCell::create();
    // The setters capture the cells by reference, so the cells above have to outlive this list.
    const std::vector<Cell> cells = {
        {"player board", [&](const Value& v) { playerCell->setLeaderboardCell(v); },
         {playerCell->rankLabel, playerCell->nameLabel, playerCell->strengthLabel, playerCell->levelLabel, playerCell->basesLabel}},
        {"guild board", [&](const Value& v) { guildCell->setLeaderboardCell(v); },
         {guildCell->rankLabel, guildCell->nameLabel, guildCell->strengthLabel, guildCell->membersLabel}},
        {"war rankings", [&](const Value& v) { warCell->setLeaderboardCell(v); },
         {warCell->rankLabel, warCell->nameLabel, warCell->strengthLabel, warCell->worldLabel}},
        {"invasion ranking", [&](const Value& v) { invasionCell->setPlayerLeaderboardEntry(v); },
         {invasionCell->rankLabel, invasionCell->playerNameLabel, invasionCell->survivalPointsLabel}},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.what);
        for (const auto& l : c.labels) {
            ASSERT_TRUE(l);
            // A label that was never set could show its own layout name as its text. This is
            // checked before the first row is set, when no setter could have hidden it.
            EXPECT_NE(l->title(), l->name()) << "untouched, " << l->name() << " shows no layout name";
        }
        // Each cell gets a player's row and then a guild's, whatever its board normally lists, so
        // the second row also has to replace the texts of the first.
        for (const auto& [row, name, rank, score] : {std::tuple{playerRow, "Rival", "4", 1500.0}, std::tuple{guildRow, "Bears", "9", 2500.0}}) {
            c.set(row);
            EXPECT_EQ(c.labels[0]->title(), rank);
            EXPECT_EQ(c.labels[1]->title(), name);
            // The expected text comes from the same formatter the boards use, so a change of the
            // number format does not break this check.
            EXPECT_EQ(c.labels[2]->title(), qvleaderboards::scoreText(score));
            for (const auto& l : c.labels) EXPECT_NE(l->title(), l->name()) << l->name();
        }
        // A text value is neither kind of row. The cell was filled just before, so empty labels
        // show that the old row was really cleared.
        c.set(Value("no row"));
        for (const auto& l : c.labels) EXPECT_EQ(l->title(), "") << l->name() << " emptied";
    }
    EXPECT_FALSE(guildCell->guildSummary) << "a player's row opens no guild";
    EXPECT_FALSE(warCell->guildSummary);
    // The cell was emptied in the loop, so this also shows that it can be filled again.
    warCell->setLeaderboardCell(guildRow);
    // The world id "w1003" is shown without its leading letter.
    EXPECT_EQ(warCell->worldLabel->title(), "1003");
    EXPECT_TRUE(warCell->guildSummary);
}
