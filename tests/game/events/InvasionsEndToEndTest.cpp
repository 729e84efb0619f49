// The invasions dialog after a real log-in against the development server, in the invasion's day,
// drawn headless with the bundle's layouts and tapped through the window's touch path: the main tab
// asks for the invasion, a base is chosen and remembered, the launch names it and closes every
// dialog; the ranking asks for the event's board and the prizes draw their places.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/ScreensEndToEndTestSupport.h"
#include "game/commands/QVEventCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "kit/QVLocalData.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// A second of the invasion's day in 2011.
constexpr long long kInInvasionWindow = 1300040000;

class InvasionsEndToEnd : public ScreensEndToEndTest {
protected:
    void SetUp() override {
        // A launch closes every dialog.
        setUpLoggedIn({"GameDialogs.json", "Invasions.json", "EventDialogs.json", "Leaderboards.json", "WidgetsButtons.json", "WidgetsScroll.json",
                       "WidgetsControls.json", "Stores.json"},
                      true);
        ASSERT_FALSE(HasFatalFailure());
        // From the next reply on the server's time is in the invasion's day.
        control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kInInvasionWindow));
        QVGetLeaderboardInfosCommand::getLeaderboardInfosWithDelegate(nullptr);
    }
    void TearDown() override { tearDownLoggedIn(); }
    template <class T>
    static std::shared_ptr<T> tabOf(const QVInvasionsMainMenu& menu) {
        return std::dynamic_pointer_cast<T>(menu.selectedTab());
    }
};

TEST_F(InvasionsEndToEnd, ABaseIsChosenAndLaunchedAndTheRankingAndPrizesShow) {
    ASSERT_TRUE(runUntil([] {
        auto event = QVEventLeaderboardStaticObject::getActiveEvent();
        return event && event->isInvasion() && event->isDuringEvent();
    }));
    QVLocalData::setValue(platform::Value(), qvinvasions::kDefendingTownKey);

    auto menu = std::dynamic_pointer_cast<QVInvasionsMainMenu>(qvShowMenuNamed("QVInvasionsMainMenu"));
    ASSERT_TRUE(menu);
    settle();
    auto main = tabOf<QVInvasionsMainTab>(*menu);
    ASSERT_TRUE(main && main->changeBaseButton && main->launchButton);
    ASSERT_EQ(asked(1, "get_invasion_info").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return main->invasion != nullptr && main->blockingView->isHidden(); }));
    settle();
    EXPECT_EQ(main->currentDefendingTownId, 0) << "no town and nothing saved";
    EXPECT_EQ(main->changeBaseButton->title(), "SELECT BASE");
    EXPECT_FALSE(main->launchButton->isEnabled());

    // The base: the first town offered is remembered.
    tap(*main->changeBaseButton);
    settle();
    auto choice = shown<QVInvasionsSelectDefendingBaseMenu>();
    ASSERT_TRUE(choice && choice->collectionView && !choice->towns.empty());
    const std::int32_t chosen = choice->towns.front()->townId();
    choice->collectionView->layoutIfNeeded();
    auto cell = choice->collectionView->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    tap(*cell);
    ASSERT_TRUE(runUntil([&] { return !choice->isOpen(); }));
    EXPECT_EQ(main->currentDefendingTownId, chosen);
    const auto saved = QVLocalData::valueForKey(qvinvasions::kDefendingTownKey);
    ASSERT_TRUE(saved && saved->isNumber());
    EXPECT_EQ(saved->doubleValue(), chosen);
    settle();

    // The launch names the base; its answer closes every dialog.
    ASSERT_TRUE(main->launchButton->isEnabled());
    tap(*main->launchButton);
    const auto launched = asked(1, "start_invasion");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_NE(launched[0].find(fmt::format(R"("params":[{}])", chosen)), std::string::npos) << launched[0];
    ASSERT_TRUE(runUntil([] { return XKDialogManager::sharedDialogManager()->activeDialogs().empty(); }));
    EXPECT_EQ(main->currentDefendingTownId, chosen);

    // The ranking asks for the event's board from the top, with its end; the board's pages (the
    // ranking's and the prizes') put the player in the second league.
    control("POST", "replies", R"({"service": "leaderboard.leaderboard", "method": "get_leaderboard_info", "count": 2, "reply": {
        "leaderboard_info": {"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 4, "player_rank": 2, "player_score": 80.0,
                             "league_id": 1, "league_tier": 2, "leaderboard": [
          {"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "2001", "player_name": "Defender", "score": 120.0, "rank": 1}]}}})");
    menu = std::dynamic_pointer_cast<QVInvasionsMainMenu>(qvShowMenuNamed("QVInvasionsMainMenu"));
    ASSERT_TRUE(menu && menu->rankingTabButton && menu->rewardsTabButton);
    settle();
    tap(*menu->rankingTabButton);
    settle();
    ASSERT_TRUE(tabOf<QVInvasionsRankingTab>(*menu));
    const auto board = asked(1, "get_leaderboard_info");
    ASSERT_FALSE(board.empty());
    EXPECT_NE(board.back().find(R"("params":[4,0,1300086400)"), std::string::npos) << board.back();

    // The prizes of the player's league draw their places.
    tap(*menu->rewardsTabButton);
    settle();
    auto rewards = tabOf<QVInvasionsRewardsTab>(*menu);
    ASSERT_TRUE(rewards && rewards->collectionView);
    ASSERT_TRUE(runUntil([&] { return rewards->lootItems.size() >= 3; }));
    settle();
    rewards->collectionView->layoutIfNeeded();
    auto prize = std::dynamic_pointer_cast<QVInvasionsRewardsCell>(rewards->collectionView->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(prize && prize->placeLabel);
    EXPECT_EQ(prize->placeLabel->title(), "1st PLACE");
    // The place's text is drawn: its pixels change when it is hidden.
    const auto shownPixels = pixelsOf(draw(), *prize->placeLabel);
    prize->placeLabel->setHidden(true);
    const auto hiddenPixels = pixelsOf(draw(), *prize->placeLabel);
    prize->placeLabel->setHidden(false);
    ASSERT_FALSE(shownPixels.empty());
    EXPECT_NE(shownPixels, hiddenPixels) << "the place's text is drawn";
}

}  // namespace
