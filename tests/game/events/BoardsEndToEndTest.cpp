// The leaderboards, the lockbox and the loot event after a real log-in against the development
// server, drawn headless with the bundle's layouts and driven through the window's touch path: the
// main menu's rank button opens the player board (its first page, the player's own row below it,
// the next page holding the player), the alliance tab's search, a fair lockpick paid in gold with
// its prize and cooldown ended for gold, and the loot event announced at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/ScreensEndToEndTestSupport.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVLockboxMenus.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVLootEventMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVMainMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVResourceTypes.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextField.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "scenegraph/QVBroadcaster.h"

using namespace logintest;

namespace {

// Drives the boards, the lockbox and the loot event as a player would, by tapping controls found
// in the shown menus, then checks three sides of the result: the request that went out, the model
// or labels behind the menu, and in places the drawn pixels. Replies arrive while the loop runs,
// so a test waits for a condition before it looks at rows or popups. A canned reply has to be in
// place before the tap that asks for it. The fixture logs in, records floating overlay events and
// clears the shared popup manager afterwards.
int rgbOf(const platform::Color& c) {
    // Clamping keeps a component within its own eight bits, and adding 0.5 rounds to the nearest
    // step: 0.5 gives 127.5, then 128. Alpha plays no part in the comparison.
    auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return (byte(c.red) << 16) | (byte(c.green) << 8) | byte(c.blue);
}

// Listens for floating overlays from the end of the log-in on, so a test can check what was
// floated without catching it on screen.
class BoardsEndToEnd : public ScreensEndToEndTest {
protected:
    void SetUp() override {
        setUpLoggedIn({"GameDialogs.json", "Leaderboards.json", "Menus.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsText.json",
                       "WidgetsControls.json", "Chat.json", "ChatScreens.json", "TownMenus.json", "ItemStores.json", "Stores.json",
                       "EventDialogs.json", "BuildingMenus.json", "UnitMenus.json"});
        // A fatal assertion inside the set-up helper returns from that helper alone; this check
        // stops the fixture as well.
        ASSERT_FALSE(HasFatalFailure());
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f->entries());
            },
            listening, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    void TearDown() override {
        // The popup manager is shared between tests, so the level function one test installs must
        // not reach the next.
        QVPopupManager::sharedInstance()->currentLevel = nullptr;
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // Gives null when the selected tab is of another type, so a test asserting on the result also
    // checks which tab is open.
    template <class T>
    std::shared_ptr<T> tabOf(const QVLeaderboardMenu& menu) {
        return std::dynamic_pointer_cast<T>(menu.selectedTab());
    }
    // Scrolls the board to its end and draws it.
    std::vector<std::uint8_t> showEnd(QVTableView& table) {
        // The content height is read right after, so pending layout has to be done first. The
        // lower bound of 0 keeps a table shorter than its frame at the top: 300 of content in 400
        // gives 0, not -100.
        table.layoutIfNeeded();
        const double bottom = std::max(0.0, table.contentSize().height - table.bounds().height);
        table.setContentOffset({0, bottom});
        settle();
        return draw();
    }
    std::shared_ptr<int> listening = std::make_shared<int>(0);
    // One array of entries per overlay event, in order of arrival.
    std::vector<platform::Array> floated;
};

TEST_F(BoardsEndToEnd, TheRankButtonShowsThePlayerBoardWithTheOwnRowUntilAPageHoldsIt) {
    auto mainMenu = qvShowMenuNamed("QVMainMenu");
    ASSERT_TRUE(mainMenu);
    settle();
    auto rank = named(*mainMenu->view(), "yourRank");
    ASSERT_TRUE(rank);
    tap(*rank);
    settle();
    auto menu = shown<QVLeaderboardMenu>();
    ASSERT_TRUE(menu);
    const auto first = asked(1, "get_leaderboard_info");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find(R"("params":[1,0,null])"), std::string::npos) << first[0];
    auto tab = tabOf<QVLeaderboardsPlayerTab>(*menu);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(runUntil([&] { return tab->list()->entries().size() == 50; }));
    settle();
    EXPECT_TRUE(tab->blockingView->isHidden());
    ASSERT_TRUE(tab->list()->showOwnRow()) << "the player is 57th: below the first page";
    // The 50 entries take rows 0 to 49; the player's own row is row 51 and the show-more row is
    // row 52, which makes 53.
    ASSERT_EQ(tab->list()->rowCount(), 53u);

    auto pixels = showEnd(*tab->tableView);
    auto own = std::dynamic_pointer_cast<QVLeaderboardsPlayerCell>(tab->tableView->cellForRow({0, 51}));
    ASSERT_TRUE(own && own->rankLabel && own->nameLabel);
    EXPECT_EQ(own->rankLabel->title(), "57");
    EXPECT_TRUE(own->highlighted());
    EXPECT_TRUE(drawsColour(pixels, *own->nameLabel, rgbOf(*QVColor::yellowPrimaryColor()))) << "the player's own row in yellow";

    // The next page holds the player: the own row goes.
    std::string rows;
    // Seven entries, ranks 51 to 57, bring the list from 50 to 57. The last one carries the
    // player's id, 1001; the others get 2151 to 2156, so a single row can match the player.
    for (int r = 51; r <= 57; ++r)
        rows += std::string(rows.empty() ? "" : ", ") + R"({"_explicitType": "QVPlayerLeaderboardEntry", "player_id": ")" +
                (r == 57 ? std::string("1001") : std::to_string(2100 + r)) + R"(", "player_name": "P)" + std::to_string(r) +
                R"(", "score": 1000, "rank": )" + std::to_string(r) + "}";
    // Set before the show-more tap, so that the second request is answered with this page.
    giveReply("leaderboard.leaderboard", "get_leaderboard_info",
              R"({"leaderboard_info": {"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 1, "player_rank": 57, "player_score": 1000,
                  "leaderboard": [)" + rows + "]}}");
    auto more = std::dynamic_pointer_cast<QVLeaderboardShowMoreCell>(tab->tableView->cellForRow({0, 52}));
    ASSERT_TRUE(more && more->showMoreButton);
    tap(*more->showMoreButton);
    const auto second = asked(2, "get_leaderboard_info");
    ASSERT_EQ(second.size(), 2u);
    // The second parameter is now 50, the number of entries already held, where the first request
    // had 0.
    EXPECT_NE(second[1].find(R"("params":[1,50,null])"), std::string::npos) << second[1];
    ASSERT_TRUE(runUntil([&] { return tab->list()->entries().size() == 57; }));
    EXPECT_FALSE(tab->list()->showOwnRow());
    pixels = showEnd(*tab->tableView);
    // With 57 entries the last sits in row 56, and it is highlighted because it is the player's,
    // not because it is an extra row.
    auto last = std::dynamic_pointer_cast<QVLeaderboardsPlayerCell>(tab->tableView->cellForRow({0, 56}));
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->highlighted()) << "the player's row of the page";
}

// A page of the wrong shape: the player board says so in the error popup, logs the field and keeps
// the show-more row to ask again, with no rows taken from it.
TEST_F(BoardsEndToEnd, AMalformedPageShowsTheErrorPopupAndNamesTheField) {
    // Left without its closing brace, so that each case can close the object at once or add a bad
    // "leaderboard" field first.
    const std::string info = R"({"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 1, "player_rank": 57, "player_score": 1000)";
    const struct {
        const char* field;
        std::string reply;
    } cases[] = {
        {"leaderboard_info", R"({"leaderboard_info": "page one"})"},
        {"leaderboard_info", R"({"leaderboard_info": [)" + info + "}]}"},
        {"leaderboard", R"({"leaderboard_info": )" + info + R"(, "leaderboard": "fifty rows"}})"},
        {"leaderboard", R"({"leaderboard_info": )" + info + R"(, "leaderboard": {"rank": 1}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        giveReply("leaderboard.leaderboard", "get_leaderboard_info", c.reply);
        // The wait below searches the log, so lines from the previous case would satisfy it too
        // early.
        lines.clear();
        auto menu = QVLeaderboardMenu::create();
        menu->show();
        settle();
        auto tab = tabOf<QVLeaderboardsPlayerTab>(*menu);
        ASSERT_TRUE(tab);
        // The quotes are part of the search: without them "leaderboard" would also be found inside
        // "leaderboard_info".
        const std::string named = std::string("\"") + c.field + "\"";
        ASSERT_TRUE(runUntil([&] { return logged("get_leaderboard_info: the reply's") && logged(named) && shown<QVErrorPopup>(); }));
        settle();
        EXPECT_EQ(shown<QVErrorPopup>()->errorString(), "BAD_RESPONSE");
        EXPECT_TRUE(tab->list()->entries().empty());
        EXPECT_TRUE(tab->blockingView->isHidden());
        EXPECT_TRUE(tab->list()->showMore()) << "the board can be asked again";
        // Closes the menu and its error popup, so the next case cannot take this popup for its
        // own.
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        settle();
    }
}

// The strength contest runs: the HUD's event button opens the boards on the contest's own tab.
TEST_F(BoardsEndToEnd, TheHUDsEventButtonOpensTheBoardsOnTheEventTab) {
    auto hud = QVHUDViewController::create();
    hud->view();
    hud->didTapEventButton();
    settle();
    auto menu = shown<QVLeaderboardMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->selectedTabIndex, 2);
    EXPECT_TRUE(tabOf<QVLeaderboardsEventTab>(*menu));
}

TEST_F(BoardsEndToEnd, TheAllianceTabSearchesByName) {
    auto menu = QVLeaderboardMenu::create();
    menu->show();
    settle();
    ASSERT_TRUE(menu->guildTabButton);
    tap(*menu->guildTabButton);
    settle();
    auto tab = tabOf<QVLeaderboardsGuildTab>(*menu);
    ASSERT_TRUE(tab && tab->textField && tab->searchButton);
    ASSERT_TRUE(runUntil([&] { return tab->list()->entries().size() == 50; }));
    // Opening the menu already asked for the player board, so the alliance board's request is the
    // second, and the last one is checked.
    const auto board = asked(2, "get_leaderboard_info");
    ASSERT_FALSE(board.empty());
    EXPECT_NE(board.back().find(R"("params":[2,0,null])"), std::string::npos) << board.back();

    tab->textField->setText("Wolves");
    tap(*tab->searchButton);
    const auto search = asked(1, "find_guild_by_guildname");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_NE(search[0].find(R"("params":["Wolves"])"), std::string::npos) << search[0];
    // The search result replaces the 50 entries of the board instead of joining them.
    ASSERT_TRUE(runUntil([&] { return tab->list()->entries().size() == 1; }));
    settle();
    tab->tableView->setContentOffset({0, 0});
    settle();
    draw();
    auto row = std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(tab->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->title(), "Wolves");
    EXPECT_TRUE(tab->blockingView->isHidden());
}

TEST_F(BoardsEndToEnd, AFairLockpickPaysGoldShowsThePrizeAndTheCooldownEndsForGold) {
    auto menu = std::dynamic_pointer_cast<QVOpenLockboxMenu>(qvShowMenuNamed("QVOpenLockboxMenu"));
    ASSERT_TRUE(menu);
    settle();
    draw();
    ASSERT_TRUE(menu->isOpen()) << "the development lockbox event runs";
    ASSERT_TRUE(menu->fairChanceButton && menu->finishTimerButton);
    EXPECT_EQ(menu->fairChanceCostLabel->title(), "10");
    EXPECT_TRUE(menu->fairChanceButton->isEnabled()) << "three lockboxes held";
    tap(*menu->fairChanceButton);
    const auto opened = asked(1, "open_lockbox");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(R"("params":[1,2])"), std::string::npos) << opened[0];

    std::shared_ptr<QVLockboxResultMenu> prize;
    // The prize is caught by reference, so the popup that ends the wait is the one examined
    // afterwards.
    ASSERT_TRUE(runUntil([&] {
        draw();
        prize = shown<QVLockboxResultMenu>();
        return prize != nullptr;
    }));
    settle();
    ASSERT_EQ(floated.size(), 1u) << "the gold spent floats";
    // The amount floated equals the price on the fair-chance button.
    EXPECT_EQ(floated[0][0]["value"].intValue(), 10);
    EXPECT_EQ(floated[0][0]["image"].stringValue(), QVResourceTypes::resourceIconImageName(QVResourceType::Gold));
    EXPECT_EQ(prize->numOwnedLabel->title(), "x2");
    // Three were held and one was opened. The label is searched for the digit alone, so its other
    // wording is free to change.
    EXPECT_EQ(menu->amountOwnedLabel->title().find('2') != std::string::npos, true) << menu->amountOwnedLabel->title();
    // Closed first so that it does not stand over the lockbox menu, whose finish button is tapped
    // next.
    prize->hideWithAnimation(false);

    ASSERT_TRUE(runUntil([&] {
        draw();
        return !menu->finishTimerButton->isHidden();
    })) << "the reply's cooldown runs";
    EXPECT_TRUE(menu->fairChanceButton->isHidden());
    // 1.5 hours at 3 gold is 4.5, shown as the whole price 5.
    EXPECT_EQ(menu->finishTimerCostLabel->title(), "5") << "an hour and a half at 3 gold an hour";
    tap(*menu->finishTimerButton);
    const auto reset = asked(1, "reset_lockbox_cooldown");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_NE(reset[0].find(R"("params":[1])"), std::string::npos) << reset[0];
    ASSERT_TRUE(runUntil([&] {
        draw();
        return !menu->fairChanceButton->isHidden();
    })) << "the open buttons are back";
    // Ending the cooldown brings the buttons back without opening another lockbox: the count of
    // requests is still one.
    EXPECT_EQ(asked(1, "open_lockbox").size(), 1u);
}

TEST_F(BoardsEndToEnd, TheLootEventIsAnnouncedAtStartUp) {
    QVPopupManager::sharedInstance()->currentLevel = [] { return 4; };  // the announcement's least level, below the offers'
    QVPopupManager::sharedInstance()->showPopupsOnStartup(QVGame::startupPopupClasses());
    std::shared_ptr<QVLootEventMenu> popup;
    ASSERT_TRUE(runUntil([&] {
        draw();
        popup = shown<QVLootEventMenu>();
        // Other start-up popups may come up first. Each turn of the wait closes whatever is open
        // until the loot event's own popup appears.
        if (!popup)
            for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) d->hideWithAnimation(false);
        return popup != nullptr;
    }));
    settle();
    EXPECT_EQ(popup->title(), "Crate week");
    EXPECT_EQ(popup->items.size(), 2u);
    const auto pixels = draw();
    ASSERT_TRUE(popup->titleLabel());
    EXPECT_TRUE(drawsColour(pixels, *popup->titleLabel(), 0xFFDD00)) << "the title on screen";
    tap(*popup->confirmButton);
    settle();
    EXPECT_FALSE(popup->isOpen());
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store) << "its action names the store";
    // The popup's action asks for a category the store lacks, so this checks that the name was not
    // taken over as the selection.
    EXPECT_NE(store->selectedCategory, "item_crate") << "no such tab: the store stays on its first";
}

}  // namespace
