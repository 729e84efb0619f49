// The invasions dialog without a server: the saved defending base, what the invasion's replies leave
// on the main tab, one launch per tap, the base choice, the ranking's own row and show more, and the
// prizes of the tabs and the announcement.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/core/QVUtilsCommon.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/events/QVLeaderboardPagedList.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVViewLookup.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// The invasion event's window in the event dialogs' rows (announced ten hours before).
constexpr double kPre = 3000000 - 3600, kDuring = 3050000, kPost = 3110000, kInvasionsNoEvent = 5000000;

// Runs the dialog on event rows with the real layouts and three own towns, but without a server:
// tests read the queued commands through sent() and hand the replies to the tabs themselves.
class InvasionsMenu : public mapmenutest::MapMenuTest {
protected:
    InvasionsMenu() : MapMenuTest("event_dialog_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Invasions.json", "EventDialogs.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json",
                                 "WidgetsControls.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterInvasionsMenus();
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        ownTowns(3);  // towns 100 (home), 101, 102
        // As the game object installs it: a launch closes every dialog through the manager.
        QVUtilsCommon::Hooks hooks;
        hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
        QVUtilsCommon::setHooks(std::move(hooks));
        // Set-up may leave commands in the queue; the tests compare the whole of sent(), so they
        // have to start from an empty one.
        dropUnsentCommands();
    }
    void TearDown() override {
        // The hooks are global state, so they are cleared before the fixture goes away and cannot
        // act on a later test's dialogs.
        QVUtilsCommon::setHooks({});
        MapMenuTest::TearDown();
    }
    // Lists the commands still queued as the method name, a space and the parameters in JSON, for
    // example "start_invasion [101]". Cancelled batches are skipped, so a request that was
    // withdrawn does not count as sent.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Writes the saved base under the key the dialog reads. An empty Value stands for nothing
    // stored.
    static void store(const Value& v) { QVLocalData::setValue(v, qvinvasions::kDefendingTownKey); }
    // Builds an invasion in the form the reply handlers take. Town 0 means that the server names
    // no town; status 1 is an invasion in progress and 2 one that is done.
    static Value invasion(std::int32_t townId, std::int32_t status) {
        auto i = QVInvasion::create();
        i->invasionId = 1;
        i->incrementingInvasionId = 3;
        i->waveId = 1;
        i->totalWavesCount = 5;
        i->townId = townId;
        i->status = status;
        i->totalPointsEarned = 40;
        return Value(std::static_pointer_cast<platform::Object>(i));
    }
    // Showing the menu builds the selected tab, which may queue its first request at once, so the
    // clock and the saved base have to be set before this call.
    std::shared_ptr<QVInvasionsMainMenu> openMenu(std::int32_t tab = QVInvasionsMainMenu::Main) {
        auto menu = QVInvasionsMainMenu::initWithTab(tab);
        menu->show();
        return menu;
    }
    // Gives null when another kind of tab is selected, so callers check the result before they use
    // it.
    template <class T>
    static std::shared_ptr<T> tabOf(const QVInvasionsMainMenu& menu) {
        return std::dynamic_pointer_cast<T>(menu.selectedTab());
    }
    static Value player(const std::string& id, std::int32_t rank, double score = 10) {
        auto e = QVPlayerLeaderboardEntry::create();
        e->playerId = id;
        e->playerName = "Player " + id;
        e->rank = rank;
        e->score = score;
        return Value(std::static_pointer_cast<platform::Object>(e));
    }
    // Makes one page of a board. The player's rank and score come beside the rows, so they can
    // describe a player who is not among them.
    static std::shared_ptr<QVLeaderboardInfo> page(std::vector<Value> rows, std::int32_t playerRank, double playerScore = 0) {
        auto info = QVLeaderboardInfo::create();
        info->leaderboard = std::move(rows);
        info->playerRank = playerRank;
        info->playerScore = playerScore;
        return info;
    }
    // Asks the tab itself for the cell, so no layout pass is needed and the item need not be in
    // view. The result is null when the item is another kind of cell, which lets the tests tell a
    // separator from a ranking row.
    template <class Cell, class Tab>
    static std::shared_ptr<Cell> cellAt(Tab& tab, int item) {
        return std::dynamic_pointer_cast<Cell>(tab.cellForItem(*tab.collectionView->collectionView(), {0, item}));
    }

    // The same object is handed to the shared game properties in SetUp, so changing a flag here
    // takes effect in a dialog that is already open.
    std::shared_ptr<QVSharedGameProperties> props;
};

// A saved value counts only if it is a number that fits a town id and names one of the player's
// towns; otherwise the result is 0, which means no base. Town 101 is owned and comes back as 101,
// while 555 is a valid id of a town the player does not have.
TEST_F(InvasionsMenu, TheSavedBaseCountsOnlyWhileThePlayerOwnsIt) {
    struct Case {
        const char* what;
        std::optional<Value> stored;
        std::int32_t saved;
    } cases[] = {
        {"an own town", Value(101), 101},
        {"a town since lost", Value(555), 0},
        {"text, not a number", Value(std::string("101")), 0},
        {"a number past any id", Value(1e12), 0},
        {"not a finite number", Value(std::nan("")), 0},
        {"nothing stored", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        store(c.stored ? *c.stored : Value());
        EXPECT_EQ(qvinvasions::savedDefendingTownId(), c.saved) << c.what;
    }
    // A lost town leaves no base: the choice is offered, the launch is not.
    env.clock->setWallTime(kDuring);
    store(Value(555));
    auto menu = openMenu();
    auto tab = tabOf<QVInvasionsMainTab>(*menu);
    ASSERT_TRUE(tab && tab->changeBaseButton && tab->launchButton);
    EXPECT_EQ(tab->currentDefendingTownId, 0);
    EXPECT_EQ(tab->changeBaseButton->title(), "SELECT BASE");
    EXPECT_FALSE(tab->launchButton->isEnabled());
    // With no base there is no name to show, so the label is hidden rather than left with its
    // layout text.
    EXPECT_TRUE(tab->currentDefendingBaseLabel->isHidden());
}

// Follows one invasion from opening the dialog to the launch's answer. The replies are handed in
// by hand, so the steps have to keep this order: the info first, then the taps, then the answer.
TEST_F(InvasionsMenu, TheInfoKeepsTheSavedBaseTheLaunchTakesTheServersAndClosesEverything) {
    env.clock->setWallTime(kDuring);
    store(Value(101));
    auto menu = openMenu();
    auto tab = tabOf<QVInvasionsMainTab>(*menu);
    ASSERT_TRUE(tab);
    // Opening the main tab asks for the invasion at once, and the blocking view stays up until the
    // reply or the failure arrives.
    EXPECT_EQ(sent(), std::vector<std::string>{"get_invasion_info []"});
    EXPECT_FALSE(tab->blockingView->isHidden());

    // An invasion with no town keeps the saved base.
    tab->serviceDidFinishGetInvasion(invasion(0, 0));
    EXPECT_TRUE(tab->blockingView->isHidden());
    // The reply carries town 0, so the tab falls back to 101 from the local data instead of
    // clearing the base.
    EXPECT_EQ(tab->currentDefendingTownId, 101);
    EXPECT_EQ(tab->changeBaseButton->title(), "CHANGE BASE");
    EXPECT_TRUE(tab->changeBaseButton->isEnabled());
    EXPECT_TRUE(tab->launchButton->isEnabled());
    EXPECT_FALSE(tab->invasionLabel->isHidden());
    // The wave count is the record's own total of 5. Only part of the title is compared, since the
    // label may hold more text.
    EXPECT_NE(tab->invasionLabel->title().find("INVASION: 5 WAVES"), std::string::npos) << tab->invasionLabel->title();
    EXPECT_EQ(tab->survivalPointsLabel->title(), "SURVIVAL POINTS: 40");
    EXPECT_TRUE(tab->invasionInProgressLabel->isHidden());
    EXPECT_FALSE(tab->timeWidget->isHidden());
    auto endsIn = qvFindSubviewNamed(tab->view(), "endsIn");
    ASSERT_TRUE(endsIn);
    EXPECT_FALSE(endsIn->isHidden()) << "before a time that ends";
    {
        // An invasion without an end counts nothing down: no "ENDS IN" before an endless sign.
        auto event = tab->invasion->eventLeaderboardStaticObject();
        ASSERT_TRUE(event);
        const double end = event->endTime;
        // An end of 1e12 is treated as no end at all, so both the time and the words before it
        // have to go.
        event->endTime = 1e12;
        tab->updateTimer();
        EXPECT_TRUE(tab->timeWidget->isHidden());
        EXPECT_TRUE(endsIn->isHidden());
        // The tab reads this same event object, so the real end is put back; the launch below
        // needs an event that is still running.
        event->endTime = end;
        tab->updateTimer();
        EXPECT_FALSE(tab->timeWidget->isHidden());
        EXPECT_FALSE(endsIn->isHidden());
    }

    // Two taps before the answer launch once.
    dropUnsentCommands();
    tab->didTapLaunchButton();
    tab->didTapLaunchButton();
    // The first tap marks a launch as under way and disables the button. The second call reaches
    // the handler directly, past the disabled button, so it is the handler's own check that keeps
    // it from sending again.
    EXPECT_EQ(sent(), std::vector<std::string>{"start_invasion [101]"});
    EXPECT_FALSE(tab->launchButton->isEnabled());

    // The launch's invasion names no town: none is current, and every dialog closes.
    tab->serviceDidFinishStartInvasion(invasion(0, 1));
    // A launch's answer is taken as it stands: town 0 replaces 101, where the same 0 in the info
    // reply left the saved base in place.
    EXPECT_EQ(tab->currentDefendingTownId, 0);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(manager->activeDialogs().empty());
    // The mark set by the tap is cleared by the answer; if it stayed, a later tap would send
    // nothing.
    EXPECT_FALSE(tab->launching());
}

// Goes through the invasion's status and the event's time together. The saved base is 101 and the
// server's town is 102, so the current id shows which of the two the tab took.
TEST_F(InvasionsMenu, TheInvasionsStateDecidesTheButtons) {
    store(Value(101));
    struct Case {
        const char* what;
        double time;
        std::optional<std::int32_t> status;  // none: the info failed
        // The launch is hidden only while status is 1, but it is enabled by the time left, so the
        // first row has it hidden and still enabled. Changing the base needs time left and no
        // invasion in progress. The in-progress label needs status 1 and time left, so it goes
        // away once the event is over.
        bool launchShown, launchEnabled, changeEnabled, inProgressShown;
        std::int32_t current;
    } cases[] = {
        {"in progress on its town", kDuring, 1, false, true, false, true, 102},
        {"in progress, the event over", kPost, 1, false, false, false, false, 102},
        {"done, time left", kDuring, 2, true, true, true, false, 102},
        {"done, the event over", kPost, 2, true, false, false, false, 102},
        {"the info failed", kDuring, std::nullopt, true, true, true, false, 101},
    };
    for (const auto& c : cases) {
        env.clock->setWallTime(c.time);
        // Each case gets its own menu after the clock is set, so the button states of the case
        // before cannot carry over.
        auto menu = openMenu();
        auto tab = tabOf<QVInvasionsMainTab>(*menu);
        ASSERT_TRUE(tab) << c.what;
        if (c.status) tab->serviceDidFinishGetInvasion(invasion(102, *c.status));
        else tab->serviceDidFinishGetInvasionWithError("TIMEOUT");
        EXPECT_EQ(!tab->launchButton->isHidden(), c.launchShown) << c.what;
        EXPECT_EQ(tab->launchButton->isEnabled(), c.launchEnabled) << c.what;
        EXPECT_EQ(tab->changeBaseButton->isEnabled(), c.changeEnabled) << c.what;
        EXPECT_EQ(!tab->invasionInProgressLabel->isHidden(), c.inProgressShown) << c.what;
        EXPECT_EQ(tab->currentDefendingTownId, c.current) << c.what;
        // The wait ends after a failure as well as after a reply; otherwise a timeout would leave
        // the tab blocked.
        EXPECT_EQ(!tab->blockingView->isHidden(), false) << c.what;
        if (!c.status) {
            EXPECT_TRUE(qvFindSubviewNamed(tab->view(), "endsIn")->isHidden()) << "no time to end: " << c.what;
        }
        // Closed before the next case, so that the dialogs do not pile up in the manager.
        menu->hide();
    }
}

// The base choice lists the own towns without the current one, and choosing a town updates both
// the tab and the local data.
TEST_F(InvasionsMenu, TheBaseChoiceLeavesOutTheCurrentBaseAndStoresTheChosenOne) {
    env.clock->setWallTime(kDuring);
    store(Value(100));
    auto menu = openMenu();
    auto tab = tabOf<QVInvasionsMainTab>(*menu);
    ASSERT_TRUE(tab);
    tab->serviceDidFinishGetInvasion(invasion(0, 0));
    tab->didTapChangeBaseButton();
    // The newest dialog stands last in the manager's list, after the invasions menu that opened
    // it.
    auto choice = std::dynamic_pointer_cast<QVInvasionsSelectDefendingBaseMenu>(manager->activeDialogs().back());
    ASSERT_TRUE(choice);
    // The layout depends on whether there is a base to change: here 100 is current, so the change
    // layout is used.
    EXPECT_EQ(choice->defaultConfiguration(), XKConfiguration::configurationNamed(QVInvasionsSelectDefendingBaseMenu::kChangeConfiguration));
    std::vector<std::int32_t> ids;
    for (const auto& t : choice->towns) ids.push_back(t->townId());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{101, 102}));
    EXPECT_FALSE(choice->currentDefendingBaseLabel->isHidden());
    // Items count through the shortened list: with 100 left out, item 1 is town 102 and not 101.
    auto cell = cellAt<QVInvasionsSelectDefendingBaseCell>(*choice, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->town()->townId(), 102);

    choice->selectTownAt(1);
    EXPECT_FALSE(choice->isOpen());
    EXPECT_EQ(tab->currentDefendingTownId, 102);
    // The choice is saved at once, without waiting for a launch, so the next opening of the dialog
    // starts from 102.
    EXPECT_EQ(QVLocalData::valueForKey(qvinvasions::kDefendingTownKey)->doubleValue(), 102);
    EXPECT_TRUE(tab->launchButton->isEnabled());

    // Without a base every town is offered under the plain title.
    auto fresh = QVInvasionsSelectDefendingBaseMenu::initWithDelegate(tab, nullptr);
    fresh->show();
    EXPECT_EQ(fresh->defaultConfiguration(), XKConfiguration::configurationNamed(QVInvasionsSelectDefendingBaseMenu::kSelectConfiguration));
    EXPECT_EQ(fresh->towns.size(), 3u);
}

// Follows the board page by page and checks how the item count changes. The numbers below are
// counted from the loaded rows, the optional own row with its separator, and the show-more cell.
TEST_F(InvasionsMenu, TheRankingShowsTheOwnRowBelowTheLoadedPagesAndAsksOnePageAtATime) {
    env.clock->setWallTime(kDuring);
    props->enableGnrLeaderboard = true;
    auto menu = openMenu(QVInvasionsMainMenu::Ranking);
    auto tab = tabOf<QVInvasionsRankingTab>(*menu);
    ASSERT_TRUE(tab && tab->collectionView);
    // The parameters are the board, the number of rows already held and the event's end. Nothing
    // is held yet, so the second one is 0.
    EXPECT_EQ(sent(), std::vector<std::string>{"get_leaderboard_info [4,0,3100000.000]"});
    EXPECT_FALSE(tab->blockingView->isHidden());

    std::vector<Value> fifty;
    // The ranks run from 0 to 49 and none of the ids is the player's, so the player's standing at
    // 57 has to come from the page itself.
    for (int i = 0; i < 50; ++i) fifty.push_back(player("p" + std::to_string(i), i, 100 - i));
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page(fifty, 57, 310.7));
    EXPECT_TRUE(tab->blockingView->isHidden());
    auto& grid = *tab->collectionView->collectionView();
    // 50 loaded rows, a separator, the player's own row and show more make 53, at items 0 to 49,
    // 50, 51 and 52.
    ASSERT_EQ(tab->numberOfItemsInSection(grid, 0), 53);
    EXPECT_EQ(cellAt<QVInvasionsRankingCell>(*tab, 0)->rankLabel->title(), "0") << "rank 0 is a number, not a dash";
    EXPECT_TRUE(cellAt<QVInvasionsRankingSeparatorCell>(*tab, 50));
    auto own = cellAt<QVInvasionsRankingCell>(*tab, 51);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->highlighted());
    EXPECT_EQ(own->rankLabel->title(), "57");
    // The score 310.7 loses its fraction; rounding would give 311.
    EXPECT_EQ(own->survivalPointsLabel->title(), "310");
    EXPECT_TRUE(cellAt<QVInvasionsRankingShowMoreCell>(*tab, 52));

    // Show more while its page is out sends nothing more.
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    tab->didTapShowMoreButton();
    // The next page starts at 50, the number of rows held. The second tap finds that request still
    // out and adds none.
    EXPECT_EQ(sent(), std::vector<std::string>{"get_leaderboard_info [4,50,3100000.000]"});
    // The page holding the player takes the own row away.
    tab->list()->serviceDidFinishGetLeaderboardInfoWithInfo(page({player("1001", 57, 310)}, 57, 310));
    // Now 51 rows and show more make 52: the separator goes together with the own row.
    EXPECT_EQ(tab->numberOfItemsInSection(grid, 0), 52);
    // Item 50 was the separator before; it is now the player's loaded row, highlighted in its
    // place in the list.
    EXPECT_TRUE(cellAt<QVInvasionsRankingCell>(*tab, 50)->highlighted());
    // A failure keeps the rows and takes the next tap.
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    tab->list()->serviceDidFinishGetLeaderboardInfoWithError("TIMEOUT");
    EXPECT_EQ(tab->numberOfItemsInSection(grid, 0), 52);
    tab->didTapShowMoreButton();
    // One request from the tap before the failure and one from the tap after it. If the failure
    // did not end the wait for the page, the second would be missing.
    EXPECT_EQ(sent().size(), 2u);

    // Without the general boards show more asks nothing; before the event nothing is asked at all.
    props->enableGnrLeaderboard = false;
    dropUnsentCommands();
    tab->didTapShowMoreButton();
    EXPECT_TRUE(sent().empty());
    env.clock->setWallTime(kPre);
    // Tapping the tab's button selects it anew at a time before the event, and since no request
    // goes out, the blocking view must not wait for one.
    menu->didTapRankingTabButton();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(tabOf<QVInvasionsRankingTab>(*menu)->blockingView->isHidden());
}

// Checks the prize rows on the rewards tab and in the announcement, and the times at which the
// announcement is offered at log-in.
TEST_F(InvasionsMenu, PrizesAndTheAnnouncementListTheEventsRowsWithTheirPlaces) {
    using Band = QVEventLeaderboardRewardStaticObject::Band;
    env.clock->setWallTime(kDuring);
    auto menu = openMenu(QVInvasionsMainMenu::Rewards);
    auto rewards = tabOf<QVInvasionsRewardsTab>(*menu);
    ASSERT_TRUE(rewards);
    // A band holds its first place and how many places follow it: {1, 0} is the first place alone,
    // and {2, 8} runs from 2 to 2 + 8 = 10.
    EXPECT_EQ(rewards->rankings, (std::vector<Band>{{1, 0}, {2, 8}}));
    auto cell = cellAt<QVInvasionsRewardsCell>(*rewards, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->placeLabel->title(), "2nd TO 10th PLACE");
    EXPECT_TRUE(sent().empty()) << "an event without leagues asks nothing";

    // The announcement is offered from ten hours before the start, at 2964000, until the event's
    // end at 3100000. The first two times fall inside that span; 3110000, 5000000 and 150000 fall
    // outside it.
    struct Case {
        double time;
        bool offered;
    } cases[] = {{kPre, true}, {kDuring, true}, {kPost, false}, {kInvasionsNoEvent, false}, {150000, false}};
    for (const auto& c : cases) {
        env.clock->setWallTime(c.time);
        EXPECT_EQ(QVInvasionsPromoMenu::shouldShowLoginPopup(), c.offered) << c.time;
    }
    env.clock->setWallTime(kPre);
    // Before the start the event already counts as the active one, so the announcement can be
    // built from it.
    auto promo = QVInvasionsPromoMenu::initWithEventLeaderboardStaticObject(QVEventLeaderboardStaticObject::getActiveEvent());
    promo->show();
    EXPECT_EQ(promo->rankings, (std::vector<Band>{{1, 0}, {2, 8}}));
    EXPECT_FALSE(promo->dateLabel->title().empty());
    EXPECT_TRUE(cellAt<QVInvasionsPromoCell>(*promo, 0));
}

}  // namespace
