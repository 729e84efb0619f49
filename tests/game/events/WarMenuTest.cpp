// The war menu and its tabs without a server: which tabs and which main-tab layout the alliance, the
// event's phase and the war's state give, the war's rankings with their world texts, own row and show
// more, the prizes, and the fortifications' rows, concrete and one request per tap.
#include <algorithm>
#include <cctype>
#include <climits>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDBuildingsTab.h"
#include "game/events/QVWDMenu.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVWorld.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// The war event's window in the event dialogs' rows: announced ten hours before, results ten after.
constexpr double kMenuWarPre = 1990000, kMenuWarDuring = 2050000, kMenuWarPost = 2110000, kMenuNoEvent = 5000000;

// Runs the war menu on rows whose war event can be before, during or after its window just by
// moving the clock. Replies are handed to the war or to a tab directly, and requests are read back
// from the dispatch queues, so tests can check both sides of an exchange without a server.
class WarMenu : public mapmenutest::MapMenuTest {
protected:
    WarMenu() : MapMenuTest("event_dialog_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"WarMenus.json", "EventDialogs.json", "Leaderboards.json", "GameDialogs.json", "WidgetsButtons.json",
                                 "WidgetsScroll.json", "WidgetsControls.json", "Chat.json", "Guild.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterEventDialogs();
        qvRegisterWarMenu();
        // The sink captures this fixture, so TearDown has to take it away before the fixture is
        // destroyed; a later log line would otherwise write into a dead vector.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // The tests keep this pointer and change its fields after handing it over, for instance to
        // raise the leaderboard limit while a tab is open.
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        war = QVWorldDominationWar::create();
        localPlayer->setWorldDominationWar(war);
        // Drops what the set-up itself queued, so that sent() starts empty and a test may compare
        // the whole list.
        dropUnsentCommands();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        localPlayer->setWorldDominationWar(nullptr);
        MapMenuTest::TearDown();
    }
    // Lists the commands still queued as the method name, a space and the parameters in JSON, such
    // as "upgrade_fortification [1]". The main dispatch comes before the war's, so the order is by
    // channel first and by time only within a channel. Cancelled batches are left out.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
            for (const auto& batch : dispatch->operations())
                if (!batch->isCancelled())
                    for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The space after the name makes the match exact: a method whose name merely begins with the
    // one asked for is not counted.
    static long sentCount(const std::string& method) {
        const auto all = sent();
        return std::count_if(all.begin(), all.end(), [&](const std::string& s) { return s.rfind(method + " ", 0) == 0; });
    }
    // The player in alliance 501 with the rank given (1 may declare war), its bank holding `bank`.
    void joinGuild(int rank = 1, const std::string& bank = "[]") {
        // The id and name on the player and the details record are set together, so both tell of
        // alliance 501. The record's leader_id stays 1001 whatever rank is given; only
        // definition_rank_id changes, which lets a rank of 4 show that the rank decides who may
        // declare.
        localPlayer->guild = "501";
        localPlayer->guildNameValue = "Wolves";
        localPlayer->updateGuild(record<QVGuildDetails>(R"({"_explicitType": "QVGuildDetails",
            "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves", "leader_id": "1001",
                              "guild_description": "We howl.", "member_count": 5, "rank": 14},
            "members": [{"_explicitType": "QVGuildMember", "player_id": "1001", "player_name": "Ann", "definition_rank_id": )" +
                                                         std::to_string(rank) + R"(}],
            "resources": {"_explicitType": "QVGuildResources", "items": )" + bank + "}}"),
                                 qvservicetype::kOrdinary);
    }
    // Hands the war a reply with nothing but the state in it. Tabs already open follow the change
    // without being called by the test.
    void setState(const char* state) { war->notifyDataDownloaded(decode(std::string(R"({"wd_war_state": ")") + state + "\"}"), 0); }
    // Call this after setting the clock and the alliance: the bar's tabs and the first requests
    // depend on both when the menu opens.
    std::shared_ptr<QVWDMenu> openMenu(std::int32_t tab = QVWDMenu::Main) {
        auto menu = QVWDMenu::initWithInitialTabIndex(tab);
        menu->show();
        return menu;
    }
    // Gives null when the selected tab is of another class, so a test can assert on the result to
    // check which tab is open.
    template <class T>
    static std::shared_ptr<T> tabOf(const QVWDMenu& menu) {
        return std::dynamic_pointer_cast<T>(menu.selectedTab());
    }
    static std::vector<std::string> barTitles(const QVWDMenu& menu) {
        std::vector<std::string> out;
        for (const auto& b : menu.buttonBar->buttons()) out.push_back(b->title());
        return out;
    }
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static std::shared_ptr<QVGuildLeaderboardEntry> entry(const char* guildId, std::int32_t rank, const char* world, double score = 100) {
        auto e = QVGuildLeaderboardEntry::create();
        e->guildId = guildId;
        e->guildName = std::string("Guild ") + guildId;
        e->rank = rank;
        e->worldId = world;
        e->score = score;
        return e;
    }
    // Builds the reply as the decoded object the tab's callback takes, skipping JSON. Entries are
    // cast to their base class because a Value holds them as platform objects. A playerRank of 0
    // stands for an unranked alliance.
    static std::shared_ptr<QVLeaderboardInfo> page(std::vector<std::shared_ptr<QVGuildLeaderboardEntry>> rows, std::int32_t playerRank,
                                                   double playerScore = 0) {
        auto info = QVLeaderboardInfo::create();
        for (auto& r : rows) info->leaderboard.push_back(Value(std::static_pointer_cast<platform::Object>(r)));
        info->playerRank = playerRank;
        info->playerScore = playerScore;
        return info;
    }
    // Writes one record per pair, as the server groups them: {{1, 2}, {3, 1}} is two records for
    // three fortifications. The text is longer than its opening bracket from the second record on,
    // which is when a comma is due.
    static Value fortifications(std::initializer_list<std::pair<int, int>> levelsAndQuantities) {
        std::string json = "[";
        for (const auto& [level, quantity] : levelsAndQuantities)
            json += (json.size() > 1 ? ", " : "") + std::string(R"({"_explicitType": "QVGuildFortification", "level": )") + std::to_string(level) +
                    R"(, "quantity": )" + std::to_string(quantity) + "}";
        return decode(json + "]");
    }
    // Reduces the tab's list to its levels, so one comparison checks the order, the repeats and
    // the records skipped.
    static std::vector<std::int32_t> levels(const QVWDBuildingsTab& tab) {
        std::vector<std::int32_t> out;
        for (const auto& f : tab.guildFortifications) out.push_back(f->level);
        return out;
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVWorldDominationWar> war;
    // Filled by the sink set in SetUp and searched by logged(), for cases where a skipped or
    // capped record shows up in the log.
    std::vector<std::string> logLines;
};

// Calls the layout's rule directly, without a menu. The table shows what takes precedence: before
// and after the event the war's state doesn't matter; during it, being in the war scene wins over
// a ready war; and the right to declare tells leader from member when no match is found. With no
// event at all an alliance member gets no layout, while a player outside an alliance gets the
// post-event one.
TEST_F(WarMenu, TheMainTabsLayoutFollowsTheAllianceThePhaseAndTheWar) {
    struct Case {
        double time;
        bool inGuild;
        const char* state;
        bool inScene, declares;
        std::optional<std::string> layout;
    } cases[] = {
        {kMenuWarPre, true, nullptr, false, true, QVWDMainTab::kPreEvent},
        {kMenuWarPost, true, "wd_state_ready", false, true, QVWDMainTab::kPostEvent},
        {kMenuWarDuring, true, "wd_state_ready", false, true, QVWDMainTab::kEnterWar},
        {kMenuWarDuring, true, "wd_state_ready", true, false, QVWDMainTab::kInWDScene},
        {kMenuWarDuring, true, "wd_state_post_war", false, true, QVWDMainTab::kGeneratingResult},
        {kMenuWarDuring, true, "wd_state_pending", false, true, QVWDMainTab::kLeader},
        {kMenuWarDuring, true, "wd_state_not_in_war", false, false, QVWDMainTab::kMember},
        {kMenuWarDuring, true, nullptr, false, true, QVWDMainTab::kLeader},
        {kMenuNoEvent, true, nullptr, false, true, std::nullopt},
        {kMenuWarPre, false, nullptr, false, false, QVWDMainTab::kNotInGuildPreEvent},
        {kMenuWarDuring, false, "wd_state_ready", false, false, QVWDMainTab::kNotInGuild},
        {kMenuWarPost, false, nullptr, false, false, QVWDMainTab::kPostEvent},
        {kMenuNoEvent, false, nullptr, false, false, QVWDMainTab::kPostEvent},
    };
    for (const auto& c : cases) {
        // The clock has to move before the event is looked up, since the time decides which event
        // is active and which phase it is in.
        env.clock->setWallTime(c.time);
        auto event = QVEventLeaderboardStaticObject::getActiveEvent();
        // A null state means that no reply has come yet, which is different from
        // "wd_state_not_in_war". With the right to declare, it still gives the leader's layout.
        const auto state = c.state ? std::optional<std::string>(c.state) : std::nullopt;
        EXPECT_EQ(qvwarmenu::mainTabConfiguration(event.get(), c.inGuild, state, c.inScene, c.declares), c.layout)
            << c.time << " " << c.inGuild << " " << (c.state ? c.state : "-");
    }
}

TEST_F(WarMenu, TheMenuOffersTheTabsThatFitAndBuildsEachAfresh) {
    // Outside the alliance, during the war: no buildings; the war's state is not asked for.
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu();
    EXPECT_EQ(barTitles(*menu), (std::vector<std::string>{"WAR", "RANKINGS", "PRIZES"}));
    EXPECT_EQ(sentCount("get_war_state"), 0);
    auto main = tabOf<QVWDMainTab>(*menu);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->appliedConfiguration(), QVWDMainTab::kNotInGuild);
    // Joining an alliance closes the menu for the alliances' menu.
    main->didTapJoinAllianceButton();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(std::any_of(manager->activeDialogs().begin(), manager->activeDialogs().end(),
                            [](const auto& d) { return d->className() == "QVGuildIntroMenu"; }));
    // Closes the alliances' menu opened by the tap, so that the second half starts with no dialog
    // left over.
    manager->dismissAllDialogsWithAnimations(false);

    // In an alliance before the war: no rankings; the state is asked for.
    joinGuild();
    env.clock->setWallTime(kMenuWarPre);
    menu = openMenu();
    EXPECT_EQ(barTitles(*menu), (std::vector<std::string>{"WAR", "DEFENSES", "PRIZES"}));
    EXPECT_EQ(sentCount("get_war_state"), 1);
    // The buttons' indices are fixed: the prizes are tab 3 whatever the bar holds.
    menu->didTapRewardsTabButton();
    EXPECT_TRUE(tabOf<QVWDRewardsTab>(*menu));
    EXPECT_EQ(menu->selectedTabIndex, 3);
    // Holding the first tab keeps it alive, so the new one can't be given the same address and the
    // comparison below is a true test of a rebuild.
    const auto first = menu->selectedTab();
    menu->didTapRewardsTabButton();
    EXPECT_NE(menu->selectedTab(), first) << "each selection builds the tab anew";
    menu->selectTab(7);
    EXPECT_EQ(menu->selectedTabIndex, 3) << "a tab beyond the four is ignored";
    EXPECT_EQ(menu->debugCloneDialog()->selectedTabIndex, 3);
}

// Follows one open tab through the war's states. The tab pointer stays good throughout because
// state changes redraw the same tab; only selecting a tab builds a new one.
TEST_F(WarMenu, TheMainTabDeclaresWaitsAndEntersTheWar) {
    joinGuild();
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu();
    auto tab = tabOf<QVWDMainTab>(*menu);
    ASSERT_TRUE(tab && tab->declareWarButton && tab->searchingLabel && tab->worldDominationLabel);
    // No state has been set at this point: the leader may declare before the server has answered.
    EXPECT_EQ(tab->appliedConfiguration(), QVWDMainTab::kLeader);
    EXPECT_FALSE(tab->declareWarButton->isHidden());
    EXPECT_TRUE(tab->searchingLabel->isHidden());
    EXPECT_EQ(tab->worldDominationLabel->title(), "EVERY WAR LASTS 2 HOURS");
    EXPECT_FALSE(tab->dateLabel->title().empty());
    tab->didTapDeclareWarButton();
    EXPECT_EQ(sentCount("declare_war"), 1);

    // While the server searches nobody sees the button; a state change redraws at once.
    setState("wd_state_pending");
    EXPECT_TRUE(tab->declareWarButton->isHidden());
    EXPECT_FALSE(tab->searchingLabel->isHidden());

    // A member whose rank may not declare never sees it.
    joinGuild(4);
    // The rank was changed by joinGuild(4) while the menu is open. The new state makes the tab
    // work out its layout again, and it finds a player who may no longer declare.
    setState("wd_state_not_in_war");
    EXPECT_EQ(tab->appliedConfiguration(), QVWDMainTab::kMember);
    EXPECT_TRUE(tab->declareWarButton->isHidden());
    EXPECT_TRUE(tab->searchingLabel->isHidden());

    // Matched: enter the war. The next war info closes the menu; before the tap it only redraws.
    setState("wd_state_ready");
    EXPECT_EQ(tab->appliedConfiguration(), QVWDMainTab::kEnterWar);
    EXPECT_FALSE(tab->joinWarButton->isHidden());
    // Called by hand in place of an arriving war info. Without a tap on the join button the menu
    // stays open, or each refresh of the war would close it under the player.
    tab->worldDominationWarChanged();
    EXPECT_TRUE(menu->isOpen());
    std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player())->wdPlayerId = "w1001";
    // Empties the queue so that the one get_war_info counted below can come only from the tap.
    dropUnsentCommands();
    tab->didTapJoinWarButton();
    EXPECT_TRUE(tab->waitingToEnterWar);
    EXPECT_EQ(sentCount("get_war_info"), 1);
    // The same call as before the tap now closes the menu, as waitingToEnterWar is set. The flag
    // alone makes the difference.
    tab->worldDominationWarChanged();
    EXPECT_FALSE(menu->isOpen());
}

// Moves from during the event to after it and then back to before it. Each phase has its own
// title, and the time beside it is a countdown except after the end, when it reads "OVER".
TEST_F(WarMenu, TheTitleSaysWhatTheTimeCounts) {
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu();
    auto tab = tabOf<QVWDMainTab>(*menu);
    ASSERT_TRUE(tab && tab->timeWidget && tab->timeWidget->timeLabel && tab->eventEndingTitleLabel && tab->worldDominationLabel);
    const std::string lasts = tab->worldDominationLabel->title();
    EXPECT_EQ(lasts.rfind("EVERY WAR LASTS ", 0), 0u) << lasts;
    // The lambda takes an unsigned char because std::islower is undefined for negative values,
    // which a plain char can give for bytes beyond ASCII.
    EXPECT_TRUE(std::none_of(lasts.begin(), lasts.end(), [](unsigned char ch) { return std::islower(ch); })) << lasts << ": capitals, as the sentence around it";
    // A null time stands for a running countdown, whose exact text is not compared. With reopen
    // set, the tab is built anew at the case's time; otherwise the open tab has to notice the new
    // phase on its next tick.
    struct Case { double wallTime; bool reopen; const char* title; const char* time; };
    for (const Case& c : {Case{kMenuWarDuring, false, "THE WAR EVENT ENDS IN", nullptr}, Case{kMenuWarPost, false, "THE WAR EVENT IS", "OVER"},
                          Case{kMenuWarPre, true, "THE WAR EVENT STARTS IN", nullptr}}) {
        env.clock->setWallTime(c.wallTime);
        if (c.reopen) {
            menu->didTapMainTabButton();  // built before the start: the texts at once
            // Selecting the main tab again replaces it, so the pointer has to be fetched anew; the
            // old one would still show the previous case's texts.
            tab = tabOf<QVWDMainTab>(*menu);
        } else {
            tab->onTimerTick();
        }
        EXPECT_EQ(tab->eventEndingTitleLabel->title(), c.title) << c.wallTime;
        const std::string time = tab->timeWidget->timeLabel->title();
        if (c.time) {
            EXPECT_EQ(time, c.time);
        } else {
            // Accepts whatever countdown is shown, but rejects the texts that would mean no end is
            // known or the event is over.
            EXPECT_TRUE(!time.empty() && time.find("OVER") == std::string::npos && time.find(QVUtilsCommon::kInfinity) == std::string::npos) << time;
        }
    }
}

// An entry's world is its last four digits read as a number: "51012" gives 1012 and "0007" gives
// 7. Fewer than four characters, or letters among them, give an empty text. The player's own world
// follows another rule: 1012 becomes 12, while 1000 and 7 stay as they are. The same world may
// thus read 1012 in an entry's row and 12 in the own row.
TEST_F(WarMenu, WorldTextsOfTheBoardsRows) {
    struct Case {
        const char* id;
        const char* shown;
    } rows[] = {{"1012", "1012"}, {"51012", "1012"}, {"0007", "7"}, {"12", ""}, {"abc", ""}, {"12ab", ""}, {"", ""}};
    for (const auto& r : rows) EXPECT_EQ(qvwarmenu::entryWorldText(r.id), r.shown) << r.id;
    EXPECT_EQ(qvwarmenu::ownWorldText(1012), "12");
    EXPECT_EQ(qvwarmenu::ownWorldText(1000), "1000");
    EXPECT_EQ(qvwarmenu::ownWorldText(7), "7");
}

TEST_F(WarMenu, TheRankingsPageOnWithTheOwnGuildBelowAndOpenAGuildsDetails) {
    joinGuild();
    localPlayer->setWorldCommon(QVWorld::create());
    // World 1012 is what the own row later shows as "12", while an entry from "51012" shows
    // "1012".
    localPlayer->worldCommon()->worldId = 1012;
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu(QVWDMenu::Rankings);
    auto tab = tabOf<QVWDRankingsTab>(*menu);
    ASSERT_TRUE(tab && tab->tableView);
    // The second parameter is the number of rows held, 0 for the first page, and the third is the
    // event's end, which lies between the during and post times. The war's state is asked for as
    // well because the player is in an alliance.
    EXPECT_EQ(sent(), (std::vector<std::string>{"get_war_state []", "get_leaderboard_info [3,0,2100000.000]"}));
    EXPECT_FALSE(tab->blockingView->isHidden());

    // The fractions are chosen to tell truncating from rounding: 1234567.9 has to show as 1234567
    // and 310.7 as 310.
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(page({entry("601", 1, "51012", 1234567.9), entry("602", 0, "0007")}, 14, 310.7));
    EXPECT_TRUE(tab->blockingView->isHidden());
    using R = QVWDRankingsTab::Row;
    // Two entries, the separator, the own row and show more make five. The own row is there
    // because the player's alliance is ranked but not on the page.
    ASSERT_EQ(tab->rowCount(), 5u);
    EXPECT_EQ(tab->rowAt(2), R::Separator);
    EXPECT_EQ(tab->rowAt(3), R::Own);
    EXPECT_EQ(tab->rowAt(4), R::ShowMore);
    EXPECT_EQ(*tab->heightForRow(*tab->tableView, {0, 2}), 20);
    EXPECT_EQ(*tab->heightForRow(*tab->tableView, {0, 0}), tab->tableView->rowHeight);

    // Asks the tab for a fresh cell at each call, so a row read after a new page shows the new
    // data. It gives null for rows whose cell is of another class, such as show more.
    auto row = [&](int r) { return std::dynamic_pointer_cast<QVWDRankingsCell>(tab->cellForRow(*tab->tableView, {0, r})); };
    auto first = row(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rankLabel->title(), "1");
    EXPECT_EQ(first->worldLabel->title(), "1012");
    // The summary carries the shortened world text, not the "51012" of the entry.
    EXPECT_EQ(first->guildSummary->worldId, "1012");
    EXPECT_EQ(first->guildSummary->warPoints, 1234567);
    EXPECT_FALSE(first->highlighted());
    EXPECT_EQ(row(1)->rankLabel->title(), "-") << "unranked";
    EXPECT_EQ(row(1)->worldLabel->title(), "7");
    auto own = row(3);
    EXPECT_TRUE(own->highlighted());
    EXPECT_EQ(own->nameLabel->title(), "Wolves");
    EXPECT_EQ(own->rankLabel->title(), "14");
    EXPECT_EQ(own->strengthLabel->title(), "310");
    EXPECT_EQ(own->worldLabel->title(), "12");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVLeaderboardShowMoreCell>(tab->cellForRow(*tab->tableView, {0, 4})));

    // Show more asks from the rows held (with the general boards on); a failure keeps them and
    // takes taps again.
    props->enableGnrLeaderboard = true;
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    // The offset is 2, not 5: only entries from the server count as held, while the separator, the
    // own row and show more do not.
    EXPECT_EQ(sent(), (std::vector<std::string>{"get_leaderboard_info [3,2,2100000.000]"}));
    tab->serviceDidFinishGetLeaderboardInfoWithError("TIMEOUT");
    EXPECT_TRUE(tab->blockingView->isHidden());
    EXPECT_EQ(tab->rowCount(), 5u);
    // The next page holds the player's alliance: no own row, the alliance's row in yellow.
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(page({entry("501", 14, "1012")}, 14));
    // Three entries and show more make four: the separator goes together with the own row.
    EXPECT_EQ(tab->rowCount(), 4u);
    EXPECT_TRUE(row(2)->highlighted());

    // A guild's row opens its details for the war, titled as the alliance.
    tab->didSelectRow(*tab->tableView, {0, 0});
    std::shared_ptr<QVJoinGuildDetailsMenu> details;
    for (const auto& d : manager->activeDialogs())
        if (auto j = std::dynamic_pointer_cast<QVJoinGuildDetailsMenu>(d)) details = j;
    ASSERT_TRUE(details);
    EXPECT_EQ(details->title(), "ALLIANCE");
    // Counted with the details already open, so the tap on row 3, now show more, is measured
    // against that.
    const auto opened = manager->activeDialogs().size();
    tab->didSelectRow(*tab->tableView, {0, 3});
    EXPECT_EQ(manager->activeDialogs().size(), opened) << "show more opens nothing";
}

TEST_F(WarMenu, ShowMoreStaysUntilTheLimitAndAnUnrankedGuildHasNoOwnRow) {
    joinGuild();
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu(QVWDMenu::Rankings);
    auto tab = tabOf<QVWDRankingsTab>(*menu);
    ASSERT_TRUE(tab);
    std::vector<std::shared_ptr<QVGuildLeaderboardEntry>> rows;
    // 999 entries are one short of the limit of 1000. They share one guild id, so the count is of
    // rows and not of different guilds.
    for (int i = 0; i < 999; ++i) rows.push_back(entry("9", i + 1, "1"));
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(page(rows, 0));
    EXPECT_TRUE(tab->pagedList()->showMore()) << "1000 rows when the limit is 0";
    EXPECT_FALSE(tab->pagedList()->showOwnRow()) << "rank 0: no own row";
    // The thousandth row reaches the limit and show more goes away.
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(page({entry("9", 1000, "1")}, 0));
    EXPECT_FALSE(tab->pagedList()->showMore());
    props->maxLeaderboardEntries = 2000;
    // The list still holds 1000 rows. Under the raised limit of 2000 there is room again, so show
    // more comes back although the page brought nothing.
    tab->serviceDidFinishGetLeaderboardInfoWithInfo(page({}, 0));
    EXPECT_TRUE(tab->pagedList()->showMore()) << "an empty page leaves show more while under the limit";
}

// The board's first page failed or came malformed: the show-more row is there to ask again, and a
// malformed page says so in the error popup.
TEST_F(WarMenu, AFailedFirstPageLeavesShowMoreToAskAgain) {
    joinGuild();
    env.clock->setWallTime(kMenuWarDuring);
    props->enableGnrLeaderboard = true;
    auto menu = openMenu(QVWDMenu::Rankings);
    auto tab = tabOf<QVWDRankingsTab>(*menu);
    ASSERT_TRUE(tab && tab->tableView);
    tab->serviceDidFinishGetLeaderboardInfoWithError("TIMEOUT");
    EXPECT_TRUE(tab->blockingView->isHidden());
    // With nothing held and no rank known, there are no entries, separator or own row, and show
    // more stands alone.
    ASSERT_EQ(tab->rowCount(), 1u);
    EXPECT_EQ(tab->rowAt(0), QVWDRankingsTab::Row::ShowMore);
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"get_leaderboard_info [3,0,2100000.000]"}));
    EXPECT_FALSE(tab->blockingView->isHidden());
}

TEST_F(WarMenu, ThePrizesAreTheWarsOnly) {
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu(QVWDMenu::Rewards);
    auto tab = tabOf<QVWDRewardsTab>(*menu);
    ASSERT_TRUE(tab && tab->collectionView);
    EXPECT_EQ(tab->lootItems.size(), 3u);
    EXPECT_EQ(tab->numberOfItemsInSection(*tab->collectionView->collectionView(), 0), 3);
    env.clock->setWallTime(kMenuNoEvent);
    // The tab is selected again after each clock change, because it gets its prizes from the event
    // active when it is built.
    menu->didTapRewardsTabButton();
    EXPECT_TRUE(tabOf<QVWDRewardsTab>(*menu)->lootItems.empty());
    // Another event's prizes are not the war's.
    env.clock->setWallTime(150000);
    menu->didTapRewardsTabButton();
    EXPECT_TRUE(tabOf<QVWDRewardsTab>(*menu)->lootItems.empty());
}

TEST_F(WarMenu, FortificationsAreRowsPerHeldOneHighestFirst) {
    auto concrete = qvConcreteItem();
    ASSERT_TRUE(concrete);
    // Tests how the bank is read: the id may be a number or a string, other resources are passed
    // over, and the last match wins. The count is therefore 75, not the first entry's 10 nor the
    // sum of 85.
    joinGuild(1, R"([{"resource_id": 620, "quantity": 10}, {"resource_id": 102, "quantity": 4}, {"resource_id": "620", "quantity": 75}])");
    env.clock->setWallTime(kMenuWarDuring);
    auto menu = openMenu(QVWDMenu::Buildings);
    auto tab = tabOf<QVWDBuildingsTab>(*menu);
    ASSERT_TRUE(tab && tab->tableView);
    EXPECT_EQ(sentCount("get_fortifications"), 1);
    EXPECT_FALSE(tab->blockingView->isHidden());
    EXPECT_EQ(tab->buyWallConcreteCostLabel->title(), "5");
    EXPECT_EQ(tab->concreteCountLabel->title(), "75") << "the last entry of the concrete";

    // Each record becomes as many rows as its quantity, sorted by level downwards. Two of level 1
    // and one of level 3 give 3, 1, 1; the quantity of 0 gives no row, and level 9, which has no
    // static row, is logged and skipped.
    tab->serviceDidFinishGetGuildFortificationsWithFortifications(fortifications({{1, 2}, {3, 1}, {2, 0}, {9, 1}}));
    EXPECT_TRUE(tab->blockingView->isHidden());
    EXPECT_EQ(levels(*tab), (std::vector<std::int32_t>{3, 1, 1}));
    EXPECT_TRUE(logged("Static DB returns NULL for get level=9 fortification"));

    // The top level has no upgrade; a row reused for a lower level shows its cost again.
    auto cell = std::dynamic_pointer_cast<QVWDFortificationCell>(tab->cellForRow(*tab->tableView, {0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->upgradeButton->isHidden());
    EXPECT_TRUE(cell->upgradeAmountLabel->isHidden());
    EXPECT_EQ(cell->fortificationHPBar->text(), "60000/60000");
    EXPECT_EQ(cell->levelLabel->title(), "Level 3") << "through the tests' translation";
    cell->setupCellWithForitification(tab->guildFortifications[1]);
    EXPECT_FALSE(cell->upgradeButton->isHidden());
    EXPECT_EQ(cell->upgradeAmountLabel->title(), "15");

    // One upgrade per tap until the answer; a refusal keeps the list.
    dropUnsentCommands();
    cell->didTapUpgradeButton();
    // The first tap's request is still unanswered, so this tap and the purchase after it send
    // nothing. Upgrading and buying share the one request in flight: two at once could spend the
    // same concrete.
    cell->didTapUpgradeButton();
    tab->didTapBuyFortificationButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"upgrade_fortification [1]"}));
    tab->serviceDidFinishUpgradeGuildFortificationWithError("NOT_ENOUGH_CONCRETE");
    EXPECT_EQ(levels(*tab), (std::vector<std::int32_t>{3, 1, 1}));
    EXPECT_TRUE(tab->blockingView->isHidden());
    // The refusal ended the request in flight, so a purchase may go out now.
    tab->didTapBuyFortificationButton();
    EXPECT_EQ(sentCount("buy_fortification"), 1);
    // The answer to a purchase replaces the list. Its single record asks for 5000 rows, which is
    // cut to kMaxRowsPerRecord and logged, so one large quantity can't flood the table.
    tab->serviceDidFinishBuyGuildFortificationWithFortification(fortifications({{1, 5000}}));
    EXPECT_EQ(tab->guildFortifications.size(), static_cast<std::size_t>(QVWDBuildingsTab::kMaxRowsPerRecord));
    EXPECT_TRUE(logged("5000 fortifications of level 1"));

    // The bank's change shows at once; without concrete the count is 0.
    localPlayer->updateGuildResources(record<QVGuildResources>(R"({"_explicitType": "QVGuildResources", "items": []})"));
    EXPECT_EQ(tab->concreteCountLabel->title(), "0");
    // The text "x" in the list is not a resource record and is passed over without losing the 3
    // read before it.
    EXPECT_EQ(QVWDBuildingsTab::concreteInBank(decode(R"([{"resource_id": 620, "quantity": 3}, "x"])").array(), 620), 3);
}

}  // namespace
