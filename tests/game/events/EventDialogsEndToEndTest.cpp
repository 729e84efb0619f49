// The event dialogs after a real log-in against the development server, drawn headless with the
// bundle's layouts: the strength contest's dialog offered at start-up to a player of the popups'
// level, with the league the server places the player in and its downloaded shield; and an event's
// reward announced by the board's reply, whose crate opens through the crate dialog. Taps go
// through the window's touch path; waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/commands/QVEventCommands.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/events/QVEventDialogs.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

class EventDialogsEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        // The server's time is the real one: the strength contest (2014 to 2096) is running.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterCrateMenus();
        qvRegisterEventDialogs();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "EventDialogs.json", "Stores.json", "WidgetsButtons.json", "WidgetsScroll.json"});
        ASSERT_FALSE(HasFatalFailure());
        login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    void TearDown() override {
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    std::shared_ptr<QVLoginController> login;
};

TEST_F(EventDialogsEndToEnd, TheContestsDialogAtStartUpShowsTheLeagueTheServerPlacesThePlayerIn) {
    // The board's answer waits at the server until the dialog is up.
    control("POST", "faults", R"({"command": "leaderboard.leaderboard.get_leaderboard_info", "kind": "hold_reply"})");
    // The event popups are offered from level 5; the fixture player is at 3.
    auto popups = QVPopupManager::sharedInstance();
    popups->currentLevel = [] { return 5; };
    // Start-up popups that an earlier test in the process left showable take no place from it.
    popups->loginPopupLimit = [] { return 16; };
    popups->showPopupsOnStartup(QVGame::startupPopupClasses());
    std::shared_ptr<QVLeaderboardEventMenu> menu;
    ASSERT_TRUE(runUntil([&] {
        draw();
        menu = shown<QVLeaderboardEventMenu>();
        // Start-up popups of other areas that an earlier test registered go out of the way.
        if (!menu)
            for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) d->hideWithAnimation(false);
        return menu != nullptr;
    }));
    settle();
    EXPECT_EQ(menu->menuStyle, QVLeaderboardEventMenu::During);
    ASSERT_TRUE(menu->leagueShield && menu->leagueInfoLabel && menu->blockingView);
    EXPECT_FALSE(menu->blockingView->isHidden());
    EXPECT_TRUE(menu->lootItems.empty()) << "the league's prizes wait for the league";
    const auto asked = waitForBodies(1, "json_gateway", "\"method\":\"get_leaderboard_info\"");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(R"("params":[1,0,4000000000)"), std::string::npos) << asked[0];

    bool shieldLoaded = false;
    menu->leagueShield->loadFinished = [&](bool loaded) { shieldLoaded = loaded; };
    control("POST", "release");
    ASSERT_TRUE(runUntil([&] { return menu->leaderboardInfo && shieldLoaded; }));
    settle();
    EXPECT_EQ(menu->leaderboardInfo->leagueTier, 2);
    EXPECT_EQ(menu->leagueShield->imagePath(), std::optional<std::string>("images/Event/shield_league_silver.png"));
    EXPECT_EQ(menu->leagueInfoLabel->title(), "YOUR LEAGUE: SILVER");
    EXPECT_TRUE(menu->blockingView->isHidden());
    EXPECT_FALSE(menu->lootItems.empty()) << "the silver league's prizes";
    EXPECT_EQ(menu->titleRun->text(), "STRENGTH CONTEST");
    const auto pixels = draw();
    // The silver shield where the layout puts it, its frame a darker silver, and the title in
    // white in the title label.
    EXPECT_TRUE(drawsColour(pixels, *menu->leagueShield, 0xC8CDD7)) << "the shield's face";
    EXPECT_TRUE(drawsColour(pixels, *menu->leagueShield, 0x787B81)) << "the shield's frame";
    ASSERT_TRUE(menu->titleLabel());
    EXPECT_TRUE(drawsColour(pixels, *menu->titleLabel(), 0xFFFFFF)) << "the title";
}

TEST_F(EventDialogsEndToEnd, AnAnnouncedRewardOpensItsCrateFromTheInventory) {
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();
    // The contest's reward: loot group 46, an item crate and a pack of iron.
    giveReply("leaderboard.leaderboard", "get_leaderboard_infos", R"({"leaderboard_infos": [{"_explicitType": "QVLeaderboardInfo",
        "leaderboard_id": 1, "league_tier": 2, "rewards": {"_explicitType": "QVPlayerLeaderboardReward", "leaderboard_id": 1, "ranking": 3,
        "reward_loot_group_id": 46}}]})");
    QVGetLeaderboardInfosCommand::getLeaderboardInfosWithDelegate(nullptr);
    std::shared_ptr<QVLeaderboardEventRewardMenu> menu;
    ASSERT_TRUE(runUntil([&] {
        draw();
        menu = shown<QVLeaderboardEventRewardMenu>();
        return menu != nullptr;
    }));
    settle();
    ASSERT_EQ(menu->lootItems.size(), 2u);
    EXPECT_EQ(menu->infoLabel->title(), "The strongest win prizes.");
    std::shared_ptr<QVLeaderboardEventRewardCell> crate;
    for (const auto& c : menu->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVLeaderboardEventRewardCell>(c); cell && cell->item() && cell->item()->objectID == 107) crate = cell;
    ASSERT_TRUE(crate && crate->openButton);
    EXPECT_EQ(crate->openButton->title(), "OPEN");
    EXPECT_TRUE(crate->openButton->isEnabled()) << "the player holds two";
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *crate->openButton, 2652220));

    tap(*crate->openButton);
    // A second tap while the crate's dialog is up opens nothing more.
    crate->didTapOpenButton();
    const auto opened = waitForBodies(1, "json_gateway", "\"method\":\"open_crate\"");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(R"("params":[11,1])"), std::string::npos) << opened[0];
    ASSERT_TRUE(runUntil([&] { return shown<QVOpenItemCrateMenu>() != nullptr; }));
    settle();
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"open_crate\"").size(), 1u) << "one opening";
}

}  // namespace
