// The event dialogs without a server: which popups an event's window offers, the prize grid's
// places and league filter, what the board's reply shows (leader, league, tier being decided), the
// results' winners, the reward dialog's texts and background, and the reward cell's one use per tap.
#include <algorithm>

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDPopups.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVItem.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Server times inside each event's windows (see event_dialog_rows.sql).
constexpr double kContestPre = 90000, kContestDuring = 150000, kContestPost = 210000;
// The dialogs' third request parameter gives each event's end: 1100000 for the league event, 50000
// seconds after kLeagueDuring, and 200000 for the contest, between kContestDuring and
// kContestPost.
constexpr double kLeaguePre = 990000, kLeagueDuring = 1050000;
constexpr double kWarDuring = 2050000, kWarPost = 2110000;
constexpr double kInvasionDuring = 3050000, kInvasionPost = 3110000;
constexpr double kHoldoutDuring = 4050000, kHoldoutPost = 4110000;
constexpr double kNoEvent = 5000000;

// The fixture loads the seeded rows and the bundle's layouts, and collects log lines. A test sets
// the time with at() before it creates a dialog, because the dialog takes its event, style and
// request at creation. Replies are then delivered by calling the delegate methods directly.
class EventDialogs : public mapmenutest::MapMenuTest {
protected:
    EventDialogs() : MapMenuTest("event_dialog_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"EventDialogs.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterEventDialogs();
        XKLog::sharedLog();
        // The sink captures this fixture, so it may not outlive it; TearDown takes it out again.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // The tests compare sent() with complete lists, so whatever the set-up queued has to leave
        // the queue first.
        dropUnsentCommands();
    }
    void TearDown() override {
        // Removed before the base class tears down, so that a line logged during or after the
        // tear-down is not pushed into logLines of a fixture on its way out.
        platform::setLogSink(nullptr);
        MapMenuTest::TearDown();
    }
    void at(double serverTime) { env.clock->setWallTime(serverTime); }
    // Reads the commands still queued in the main dispatch, leaving out cancelled batches. Each
    // becomes one string of service, method and JSON parameters, such as "items.items grant_buff
    // [9113]", so a test checks what would be sent without a server.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The player's stacks: item type to quantity (ids 9000 + type).
    void hold(std::initializer_list<std::pair<std::int32_t, std::int32_t>> stacks) {
        // The dictionary is the whole inventory the test wants: hold({}) is used to take away the
        // last stack, after which the reward cells disable their buttons.
        platform::Dictionary items;
        for (const auto& [type, quantity] : stacks) {
            auto item = QVItem::create();
            item->playerId = "1001";
            item->itemType = type;
            // Keeps the item's id apart from its type, so that a request shows which of the two it
            // carries: type 102 is sent as 9102.
            item->itemId = 9000 + type;
            item->quantity = quantity;
            items.set(item->key(), Value(std::static_pointer_cast<platform::Object>(item)));
        }
        localPlayer->updateItems(items);
    }
    // Builds a board's reply from JSON, as a record of the kind the delegate methods take. The
    // page is pasted in as raw JSON and must be an array; tier 0 stands for a player without a
    // league.
    static std::shared_ptr<QVLeaderboardInfo> info(std::int32_t board, std::int32_t tier, const std::string& page = "[]") {
        return record<QVLeaderboardInfo>(R"({"_explicitType": "QVLeaderboardInfo", "leaderboard_id": )" + std::to_string(board) +
                                         R"(, "league_tier": )" + std::to_string(tier) + R"(, "leaderboard": )" + page + "}");
    }
    // The place texts the grid's cells show, in order.
    static std::vector<std::string> places(const QVLeaderboardEventMenu& menu) {
        std::vector<std::string> out;
        // Prizes and rankings are parallel lists paired by index, so rankings needs an entry for
        // each prize.
        for (std::size_t i = 0; i < menu.lootItems.size(); ++i) {
            auto cell = QVLeaderboardEventCell::create();
            cell->setLootStaticObject(menu.lootItems[i], menu.rankings[i]);
            // A hidden label may still hold a title, so it gets a marker of its own instead of its
            // text.
            out.push_back(cell->placeLabel->isHidden() ? "(hidden)" : cell->placeLabel->title());
        }
        return out;
    }
    static std::vector<std::int32_t> lootIds(const std::vector<std::shared_ptr<QVLootStaticObject>>& loots) {
        std::vector<std::int32_t> out;
        for (const auto& l : loots) out.push_back(l->objectID);
        return out;
    }
    // Searches for a part of a line, whatever stands around it. The lines gather from SetUp on and
    // are not cleared, so a match says that the text was logged at some point in the test, not
    // when.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> logLines;
};

// The three checks are static and depend on the clock alone, so no dialog is built here. After its
// end the invasion does offer the results popup; during it, as in both war windows, none of the
// three is offered.
TEST_F(EventDialogs, EachWindowOffersItsOwnPopupAndTheWarAndInvasionsNone) {
    struct Case {
        double time;
        bool pre, during, results;
    } cases[] = {
        {kContestPre, true, false, false},      {kContestDuring, false, true, false}, {kContestPost, false, false, true},
        {kWarDuring, false, false, false},      {kWarPost, false, false, false},      {kInvasionDuring, false, false, false},
        {kInvasionPost, false, false, true},    {kHoldoutDuring, false, true, false}, {kHoldoutPost, false, false, true},
        {kNoEvent, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        at(c.time);
        EXPECT_EQ(QVLeaderboardPreEventMenu::shouldShowLoginPopup(), c.pre);
        EXPECT_EQ(QVLeaderboardEventMenu::shouldShowLoginPopup(), c.during);
        EXPECT_EQ(QVLeaderboardEventResultsMenu::shouldShowLoginPopup(), c.results);
    }
}

TEST_F(EventDialogs, TheContestsPrizesShowTheirPlacesAndTheBoardsLeader) {
    at(kContestDuring);
    auto menu = QVLeaderboardEventMenu::create();
    EXPECT_EQ(menu->menuStyle, QVLeaderboardEventMenu::During);
    // The request is queued by create(), before the dialog is shown. Its first parameter is the
    // board and its last the event's end, 200000, which is still 50000 seconds away at
    // kContestDuring.
    EXPECT_EQ(sent(), std::vector<std::string>{"leaderboard.leaderboard get_leaderboard_info [1,0,200000.000]"});
    // Ranks 1, 3, 10 and 10 again: the last two share their band.
    EXPECT_EQ(places(*menu), (std::vector<std::string>{"1st PLACE", "2nd TO 3rd PLACE", "4th TO 10th PLACE", "4th TO 10th PLACE"}));

    // Style, prizes and request exist since create(); the widgets are looked at only after show().
    menu->show();
    // Stops the test here if the layout lacks one of these, since the lines below dereference
    // them.
    ASSERT_TRUE(menu->timeWidget && menu->timeWidget->timeLabel && menu->leaderInfoTextRun && menu->blockingView);
    EXPECT_EQ(menu->infoLabel->title(), "Grow strong.");
    EXPECT_EQ(menu->titleRun->text(), "STRENGTH CONTEST");
    EXPECT_FALSE(menu->currentLeaderLabel->isHidden());
    EXPECT_FALSE(menu->blockingView->isHidden());

    // The first entry of the page: a guild's name, a player's name, "-" for none; "???" on an error.
    const struct {
        // The "%@" in the first guild name has to come out unchanged: a name is shown as text and
        // not used as a format. The last page holds an entry that is neither guild nor player and
        // counts as no leader.
        const char* page;
        const char* leader;
    } pages[] = {
        {R"([{"_explicitType": "QVGuildLeaderboardEntry", "guild_name": "Wolves %@"}, {"_explicitType": "QVPlayerLeaderboardEntry", "player_name": "Ann"}])", "Wolves %@"},
        {R"([{"_explicitType": "QVPlayerLeaderboardEntry", "player_name": "Ann"}])", "Ann"},
        {R"([])", "-"},
        {R"([{"_explicitType": "QVLeaderboardInfo"}])", "-"},
    };
    // One dialog takes all the replies in turn, so each must replace the leader written by the one
    // before.
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        menu->serviceDidFinishGetLeaderboardInfoWithInfo(info(1, 0, p.page));
        EXPECT_EQ(menu->leaderInfoTextRun->text(), p.leader);
        EXPECT_TRUE(menu->blockingView->isHidden());
    }
    menu->serviceDidFinishGetLeaderboardInfoWithError("TIMEOUT");
    EXPECT_EQ(menu->leaderInfoTextRun->text(), "???");

    // The countdown reads the event's end, then "EVENT OVER" on every frame.
    menu->onPreRender(*QVEvent::create("qvMsgPreRender"));
    // 50000 seconds are left at this point: the end at 200000 less the clock's 150000.
    EXPECT_NE(menu->timeWidget->timeLabel->title(), "EVENT OVER");
    // Moves the clock from 150000 to 210000, past the end at 200000, with the dialog still open.
    env.clock->advance(60000);
    for (int frame = 0; frame < 2; ++frame) {
        menu->onPreRender(*QVEvent::create("qvMsgPreRender"));
        EXPECT_EQ(menu->timeWidget->timeLabel->title(), "EVENT OVER");
        // Emptied so that the second frame has to write the text again; otherwise the first
        // frame's title would satisfy the check.
        menu->timeWidget->timeLabel->setTitle("");
    }
}

TEST_F(EventDialogs, ALeagueEventWaitsForItsTierThenShowsThatLeaguesPrizes) {
    at(kLeaguePre);
    auto menu = QVLeaderboardEventMenu::create();
    EXPECT_EQ(menu->menuStyle, QVLeaderboardEventMenu::PreEvent);
    EXPECT_TRUE(menu->lootItems.empty()) << "a league's prizes wait for the league";
    // The league decides which prizes are shown, so the board is asked even before the event
    // starts.
    EXPECT_EQ(sent(), std::vector<std::string>{"leaderboard.leaderboard get_leaderboard_info [2,0,1100000.000]"});
    menu->show();
    ASSERT_TRUE(menu->tierCalculatingLabel && menu->gridPanelImageView && menu->leagueShield && menu->leagueInfoLabel);
    EXPECT_EQ(menu->descriptionLabel->title(), "League contest");
    EXPECT_TRUE(menu->currentLeaderLabel->isHidden());
    EXPECT_FALSE(menu->blockingView->isHidden()) << "a request is pending";

    // Not placed yet: the tier is being decided and the grid panel goes.
    menu->serviceDidFinishGetLeaderboardInfoWithInfo(info(2, 0));
    EXPECT_FALSE(menu->tierCalculatingLabel->isHidden());
    EXPECT_TRUE(menu->gridPanelImageView->isHidden());
    EXPECT_TRUE(menu->lootItems.empty());

    // Tier 2: the steel league's shield, name and its two prizes only.
    auto placed = QVLeaderboardEventMenu::create();
    // A fresh dialog, so that nothing the tier 0 reply hid or showed in the first one carries
    // over.
    placed->show();
    placed->serviceDidFinishGetLeaderboardInfoWithInfo(info(2, 2));
    EXPECT_EQ(placed->leagueShield->imagePath(), std::optional<std::string>("images/Event/shield_steel.png"));
    EXPECT_EQ(placed->leagueInfoLabel->title(), "YOUR LEAGUE: STEEL LEAGUE");
    // The complete list is compared, so a prize of another league slipping through the filter
    // fails here.
    EXPECT_EQ(lootIds(placed->lootItems), (std::vector<std::int32_t>{72, 73}));
    EXPECT_TRUE(placed->tierCalculatingLabel->isHidden());

    // A pre-event dialog of an event without leagues asks for nothing and waits on nothing.
    dropUnsentCommands();
    at(kContestPre);
    auto plain = QVLeaderboardEventMenu::create();
    // The contest has no leagues, so before its start there is neither a league nor a leader to
    // ask for. The queue was emptied above, as it still held the league dialogs' requests.
    EXPECT_TRUE(sent().empty());
    plain->show();
    EXPECT_TRUE(plain->blockingView->isHidden());
    EXPECT_EQ(plain->infoLabel->title(), "Get ready.");
    // Left open across the start, it keeps its pre-event layout.
    at(kContestDuring);
    EXPECT_EQ(plain->menuStyle, QVLeaderboardEventMenu::PreEvent);
}

TEST_F(EventDialogs, WithoutAnActiveEventTheDialogsBuildEmpty) {
    // Each dialog must survive both create() and show() without an event, and leaves a log line
    // with its own class name, by which the checks below tell them apart.
    at(kNoEvent);
    auto menu = QVLeaderboardEventMenu::create();
    menu->show();
    EXPECT_TRUE(menu->lootItems.empty());
    EXPECT_TRUE(menu->blockingView->isHidden());
    auto results = QVLeaderboardEventResultsMenu::create();
    results->show();
    EXPECT_TRUE(results->blockingView->isHidden());
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(logged("QVLeaderboardEventMenu: no active event"));
    EXPECT_TRUE(logged("QVLeaderboardEventResultsMenu: no active event"));
    // The war's promotion too: no prizes, no countdown.
    EXPECT_FALSE(QVWDPromoEventPopup::shouldShowLoginPopup());
    auto promo = QVWDPromoEventPopup::create();
    promo->show();
    EXPECT_TRUE(promo->lootItems.empty());
    EXPECT_FALSE(promo->timer);
    EXPECT_TRUE(logged("QVWDPromoEventPopup: no active event"));
}

TEST_F(EventDialogs, APrizeCellShowsItsItemWithOrWithoutDescription) {
    at(kContestDuring);
    // These are loot ids, not item types: 71 is the item crate's loot and 72 the iron pack's.
    const auto loot = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVLootStaticObject>(id); };
    // The item crate asks for its description and has an info button; the iron pack neither.
    auto crate = QVLeaderboardEventCell::create();
    crate->setLootStaticObject(loot(71), {2, 1});
    EXPECT_FALSE(crate->itemDescriptionLabel->isHidden());
    EXPECT_EQ(crate->itemDescriptionLabel->title(), "Holds items.");
    EXPECT_FALSE(crate->infoButton->isHidden());
    EXPECT_EQ(crate->nameLabel->title(), "ITEM CRATE");
    EXPECT_EQ(crate->itemQuantityLabel->title(), "x2");
    auto pack = QVLeaderboardEventCell::create();
    pack->setLootStaticObject(loot(72), {0, 0});
    EXPECT_TRUE(pack->itemDescriptionLabel->isHidden());
    EXPECT_TRUE(pack->infoButton->isHidden());
    EXPECT_TRUE(pack->placeLabel->isHidden()) << "a band from 0 has no place";
    // The crate's info opens the crate dialogs by name.
    crate->didTapInfoButton();
    // The fixture does not register the crate info dialogs, so the lookup by name ends in this log
    // line, which shows which dialog the cell asked for.
    EXPECT_TRUE(logged("QVItemCrateInfoMenu not available"));
    auto commander = QVLeaderboardEventCell::create();
    commander->setLootStaticObject(loot(70), {1, 0});
    commander->didTapInfoButton();
    EXPECT_TRUE(logged("QVCommanderCrateInfoMenu not available"));
}

TEST_F(EventDialogs, TheResultsFillOneContainerPerWinner) {
    at(kContestPost);
    auto menu = QVLeaderboardEventResultsMenu::create();
    EXPECT_EQ(sent(), std::vector<std::string>{"leaderboard.leaderboard get_leaderboard_info [1,0,200000.000]"});
    menu->show();
    ASSERT_TRUE(menu->thirdFactionContainer && menu->thirdFactionContainer->nameLabel());
    // The text the layout gives the third container, kept for comparison: the page below has two
    // entries, so this container must stay untouched.
    const std::string laidOut = menu->thirdFactionContainer->nameLabel()->title();
    menu->serviceDidFinishGetLeaderboardInfoWithInfo(
        info(1, 0, R"([{"_explicitType": "QVGuildLeaderboardEntry", "guild_name": "Wolves"}, {"_explicitType": "QVPlayerLeaderboardEntry", "player_name": "Ann"}])"));
    // The order of the page is the order of the places, and guild and player entries may be mixed.
    EXPECT_EQ(menu->firstFactionContainer->nameLabel()->title(), "Wolves");
    EXPECT_EQ(menu->secondFactionContainer->nameLabel()->title(), "Ann");
    EXPECT_EQ(menu->thirdFactionContainer->nameLabel()->title(), laidOut);
    EXPECT_TRUE(menu->blockingView->isHidden());
    EXPECT_EQ(menu->titleRun->text(), "STRENGTH CONTEST");
}

TEST_F(EventDialogs, TheRewardDialogNamesTheLeagueAndSizesItsGrid) {
    at(kNoEvent);
    // Builds a reply that carries a reward and opens its dialog. The board selects the title and
    // text, the tier the league's name and shield, and the loot group the prizes.
    const auto reward = [&](std::int32_t board, std::int32_t tier, std::int32_t group) {
        auto i = info(board, tier);
        i->rewards = QVPlayerLeaderboardReward::create();
        i->rewards->rewardLootGroupId = group;
        auto menu = QVLeaderboardEventRewardMenu::initWithLeaderboardInfo(i);
        menu->show();
        return menu;
    };
    // The board's own event, though no event is active; "<LEAGUE>" becomes the name, the rest stays.
    auto league = reward(2, 1, 72);
    EXPECT_EQ(league->titleRun->text(), "LEAGUE CONTEST");
    // Both occurrences of the placeholder are replaced, while "%@" and "%n" stay as they are, so
    // the text is not run through a formatter.
    EXPECT_EQ(league->infoLabel->title(), "Prizes of the IRON LEAGUE: %@ %n IRON LEAGUE!");
    EXPECT_EQ(league->leagueShield->imagePath(), std::optional<std::string>("images/Event/shield_iron.png"));
    // Width of the small background, kept to compare with the dialog of loot group 74 below.
    const double small = league->gridBackgroundImageView->frame().width;
    auto none = reward(1, 0, 74);
    // Tier 0 has no league name, so the placeholder becomes empty and the spaces on both sides of
    // it remain.
    EXPECT_EQ(none->infoLabel->title(), "The best of  win.");
    EXPECT_EQ(none->lootItems.size(), 2u);
    EXPECT_GT(none->gridBackgroundImageView->frame().width, small) << "two rows take the large background";
    // A board the game does not know: no title, nothing read.
    auto unknown = reward(77, 0, 72);
    EXPECT_EQ(unknown->titleRun->text(), "");
    EXPECT_TRUE(logged("no event row for board 77"));
}

TEST_F(EventDialogs, ARewardIsUsedFromTheInventoryOneRequestPerTap) {
    struct Row {
        std::int32_t type;
        const char* title;
        // The request expected for the type. Each kind goes to a different service, with the id of
        // the held stack as parameter: 9000 + 113 gives 9113.
        const char* sends;
    } rows[] = {
        {102, "OPEN", "resourcepacks.resourcepacks open_resource_pack [9102]"},
        {113, "USE", "items.items grant_buff [9113]"},
        {115, "USE", "players.players consume_item [9115]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        dropUnsentCommands();
        // The inventory is filled before the cell gets its item, because the cell's button is
        // enabled by what the player holds. The stack of 1 differs from the reward's 5, so the
        // quantity label shows which one it reads.
        hold({{r.type, 1}});
        auto cell = QVLeaderboardEventRewardCell::create();
        cell->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(r.type), 5);
        EXPECT_EQ(cell->openButton->title(), r.title);
        EXPECT_EQ(cell->itemQuantityLabel->title(), "x5") << "the reward's quantity, not the stack's";
        EXPECT_TRUE(cell->openButton->isEnabled());
        cell->didTapOpenButton();
        cell->didTapOpenButton();
        EXPECT_EQ(sent(), std::vector<std::string>{r.sends}) << "a second tap while the first is on its way sends nothing";
        // The last one used: the button stays, disabled, with its title.
        hold({});
        // Each kind of use has its own success callback. It is called after the inventory was
        // emptied, so the cell finds nothing left and disables its button.
        if (r.type == 102) cell->serviceDidFinishOpenResourcePack();
        else if (r.type == 113) cell->serviceDidFinishGrantBuff();
        else cell->serviceDidFinishConsumePlayerItem();
        EXPECT_FALSE(cell->openButton->isEnabled());
        EXPECT_FALSE(cell->openButton->isHidden());
        EXPECT_EQ(cell->openButton->title(), r.title);
    }
    // A refused use takes taps again.
    dropUnsentCommands();
    // Two in the stack, so the second tap is not stopped by an empty inventory.
    hold({{102, 2}});
    auto cell = QVLeaderboardEventRewardCell::create();
    cell->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(102), 1);
    cell->didTapOpenButton();
    // The error reply ends the pending use. Without that the cell would go on ignoring taps, as it
    // does between the two taps above.
    cell->serviceDidFinishOpenResourcePackWithError("NOT_ENOUGH");
    cell->didTapOpenButton();
    // Nothing was dropped in between, so both the refused request and the new one are counted.
    EXPECT_EQ(sent().size(), 2u);
    // What the player does not hold cannot be opened; anything but the four kinds has no button.
    hold({});
    auto crate = QVLeaderboardEventRewardCell::create();
    // Type 107, a crate, is the fourth kind with a button beside 102, 113 and 115. With none held
    // the button is disabled.
    crate->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(107), 1);
    EXPECT_FALSE(crate->openButton->isEnabled());
    auto speedup = QVLeaderboardEventRewardCell::create();
    speedup->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(104), 1);
    // Hidden rather than disabled: type 104 has no use from this dialog, however many the player
    // holds.
    EXPECT_TRUE(speedup->openButton->isHidden());
}

}  // namespace
