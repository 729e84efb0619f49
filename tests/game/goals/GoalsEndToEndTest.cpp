// The goals and rewards after a real log-in against the development server, drawn headless with the
// bundle's layouts over the HUD: taps go through the window's touch path, waits are on recorded
// requests and states.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <string>
#include <tuple>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/goals/QVGoalsMenu.h"
#include "game/goals/QVRewardPopups.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/data/XKCommerceProduct.h"
#include "support/TestPaths.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/menus/QVHelpMenu.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/ui/QVRandomTimedRewardButton.h"
#include "platform/ui/WebView.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/records/QVItem.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGoal.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVResourceTypes.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVMainView.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// Fixture for the tests below. SetUp logs in and stacks the HUD under a layer for dialogs; the
// tests then tap views, wait with runUntil and read back both the request bodies the server
// recorded and the state of the views. Floating overlay events gathered by the listener land in
// `floated`.
class GoalsEndToEnd : public MenuWindowTest {
protected:
    // The order matters: the model comes first, then the class registrations and resource names,
    // then the window with its layouts, then the log-in, and last the HUD, which is created once
    // the log-in has been reported.
    void SetUp() override {
        setUpModel();
        // An ASSERT inside a helper returns from that helper alone, so SetUp has to ask for itself
        // whether setUpModel failed before it goes on. The same check follows setUpWindow.
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        // The server's replies carry absolute times, such as the moment a reward is ready, so the
        // game's clock is set to the real present before anything compares against them.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterGoalsMenus();
        qvRegisterRewardPopups();
        qvRegisterCrateMenus();
        qvRegisterHelpMenu();
        useGameErrorPopupsAndRecordSounds();
        // Each entry gives the wire name, the shown name and the wire number of a resource. The
        // numbers are not consecutive: money is 5 and gold is 7.
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"iron", "Iron", 1}, {"oil", "Oil", 2}, {"titanium", "Titanium", 3}, {"uranium", "Uranium", 4}, {"money", "Money", 5}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, qvResourceTypeFromWire(type));
        setUpWindow({"GameDialogs.json", "HUD.json", "Rewards.json", "Stores.json", "Menus.json", "TownMenus.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        // The controller is kept in a member, so it lives on through the test and not just until
        // the log-in returns.
        login = startLogin();
        // The HUD built further down shows the player's state, so SetUp blocks here until the game
        // object has been told of the log-in's result.
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // Registered before the HUD and the dialogs exist, so an overlay event from any later tap
        // is recorded. The cast keeps other event classes out of `floated`.
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // The HUD beneath the dialogs' layer, which passes the touches that no dialog takes, as the
        // world map shows them.
        hud = QVHUDViewController::create();
        // `parent` marks the place in the window's order, so it must still be a subview here; it
        // is taken out at the very end of SetUp, when the dialogs have their own layer.
        window->insertSubviewBelow(hud->view(), parent.get());
        hud->view()->setFrame({0, 0, kWidth, kHeight});
        // Lays the HUD out now, so its buttons have their frames before a test draws or taps them.
        hud->view()->layoutIfNeeded();
        dialogs = QVMainView::create({0, 0, kWidth, kHeight});
        window->addSubview(dialogs);
        // Dialogs shown from here on go into the layer above the HUD, in place of `parent`, which
        // is removed next.
        XKDialogManager::sharedDialogManager()->setParentView(dialogs);
        parent->removeFromSuperview();
    }
    // Undoes SetUp from the top down: dialogs leave while their parent layer is still in the
    // window, then the layer and the HUD go, then the window and the model. The null checks matter
    // because SetUp may have stopped at a failed assertion before making either view.
    void TearDown() override {
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        if (dialogs) dialogs->removeFromSuperview();
        if (hud) hud->view()->removeFromSuperview();
        hud.reset();
        tearDownWindow();
        // The popup manager is a shared instance, so popups still queued by one test would
        // otherwise be there for the next. Its reset is passed in to run as part of the model's
        // tear-down.
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // Finds the badge by its class among the mission button's direct subviews. Gives null without
    // a HUD, a button or a badge, so callers assert on the result before using it.
    std::shared_ptr<QVGoalBadgeView> badge() const {
        if (!hud || !hud->missionButton) return nullptr;
        for (const auto& v : hud->missionButton->subviews())
            if (auto b = std::dynamic_pointer_cast<QVGoalBadgeView>(v)) return b;
        return nullptr;
    }
    // Flattens the menu's sections into goal ids in the order they are listed. The recommended
    // goal is held apart in recommendedGoal and does not appear here.
    static std::vector<int> listed(const QVGoalsMenu& menu) {
        std::vector<int> ids;
        for (const auto& section : menu.goalsData)
            for (const auto& g : section) ids.push_back(g->goalId);
        return ids;
    }
    std::shared_ptr<QVLoginController> login;
    std::shared_ptr<QVHUDViewController> hud;
    std::shared_ptr<QVMainView> dialogs;
    // Identifies the listener added in SetUp. It belongs to the fixture, as does the `this` that
    // the listener captures, so both end together.
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

// Follows one claim from end to end: badge, list, drawn row, tap, request, floating text, sound,
// and the list and badge afterwards. Goals 1 and 3 start out claimable, so the badge must go from
// 2 to 1 when goal 1 is claimed.
TEST_F(GoalsEndToEnd, TheGoalsButtonListsTheGoalsAndAClaimFloatsTheRewardAndTakesTheGoalOff) {
    ASSERT_TRUE(hud->missionButton);
    draw();
    auto count = badge();
    ASSERT_TRUE(count && count->badgeLabel());
    EXPECT_FALSE(count->isHidden());
    EXPECT_EQ(count->badgeLabel()->title(), "2") << "goals 1 and 3 wait for their rewards";

    tap(*hud->missionButton);
    std::shared_ptr<QVGoalsMenu> menu;
    // The condition also stores the dialog it finds, so `menu` is set once the wait succeeds.
    // Later waits in these tests use the same pattern.
    ASSERT_TRUE(runUntil([&] { return (menu = shown<QVGoalsMenu>()) != nullptr; }));
    settle();
    ASSERT_TRUE(menu->recommendedGoal);
    EXPECT_EQ(menu->recommendedGoal->goalId, 5);
    // Goal 5 is missing from the sections because it is the recommended goal, which has its own
    // table above them.
    EXPECT_EQ(listed(*menu), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(menu->sections, (std::vector<std::string>{"Getting started", "Social"}));

    // Row 0 of section 0 is the first goal in listed(), goal 1, whose reward is waiting.
    auto cell = std::dynamic_pointer_cast<QVGoalCell>(menu->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(cell && cell->claimRewardButton && cell->goal());
    EXPECT_EQ(cell->goal()->goalId, 1);
    auto pixels = draw();
    // The claim button's plate and the row's name where the layout puts them.
    EXPECT_TRUE(drawsColour(pixels, *cell->claimRewardButton, 2652220));
    EXPECT_TRUE(drawsColour(pixels, *cell->descriptionLabel, 0xFFFFFF));
    // Not looked at yet: the call-out says so in white on its red plate.
    ASSERT_TRUE(cell->callOutNewImageView && !cell->callOutNewImageView->isHidden());
    EXPECT_TRUE(drawsColour(pixels, *cell->callOutNewImageView, 0xFFFFFF)) << "the new goal's call-out has its text";
    auto top = std::dynamic_pointer_cast<QVGoalCell>(menu->recommendedView->cellForRow({0, 0}));
    ASSERT_TRUE(top && top->goal());
    // The recommended goal has one row in a table of its own, so it is also at {0, 0}, but of
    // recommendedView.
    EXPECT_EQ(top->goal()->goalId, 5);
    EXPECT_FALSE(top->isHidden());

    tap(*cell->claimRewardButton);
    const auto claims = waitForBodies(1, "json_gateway", "\"method\":\"claim_reward\"");
    ASSERT_EQ(claims.size(), 1u);
    // The single parameter is the id of the goal whose row was tapped.
    EXPECT_NE(claims[0].find(R"("params":[1])"), std::string::npos) << claims[0];
    // The floating text and the shortened list are separate effects of the reply, so the wait
    // covers both before either is checked.
    ASSERT_TRUE(runUntil([&] { return !floated.empty() && listed(*menu) == std::vector<int>{2, 3, 4}; }));
    EXPECT_EQ(floated.size(), 1u);
    EXPECT_EQ(floated[0]->entries().size(), 3u) << "money, experience and the speed-up";
    EXPECT_EQ(sounds->count("claim_reward.aifc"), 1);
    draw();
    EXPECT_EQ(count->badgeLabel()->title(), "1");
    // Counted again after the reply has been handled and a frame drawn, so a second request sent
    // late would show up too.
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"claim_reward\"").size(), 1u);
}

// A goal whose requirements come as anything but a list would count as done and offer its reward:
// it is left out with a line naming the field, and the goal beside it stays.
TEST_F(GoalsEndToEnd, AGoalWithMalformedRequirementsIsLeftOut) {
    // A string, a lone requirement object, a number and a boolean. The object is the subtle one:
    // it would be a valid, completed requirement if it stood inside a list.
    const char* shapes[] = {R"("done")", R"({"_explicitType": "QVGoalRequirement", "num_required": 1, "num_completed": 1})", "7", "true"};
    for (const char* requirements : shapes) {
        SCOPED_TRACE(requirements);
        // The malformed goal 2 is placed before the sound goal 1, so reading has to carry on past
        // the bad entry for goal 1 to arrive.
        giveReply("players.players", "sync",
                  std::string(R"({"goals": {"active_goals": [
                    {"_explicitType": "QVGoal", "goal_id": 2, "type": 0, "display_order": 2, "icon": "rifleman", "requirements": )") +
                      requirements + R"(},
                    {"_explicitType": "QVGoal", "goal_id": 1, "type": 0, "display_order": 1, "icon": "barracks", "money_reward": 500,
                     "requirements": [{"_explicitType": "QVGoalRequirement", "num_required": 1, "num_completed": 1, "claim_reward": true}]}]}})");
        // The same line is expected for each of the four shapes; without clearing, the line left
        // by the previous shape would end the wait before the new reply was read.
        lines.clear();
        QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
        ASSERT_TRUE(runUntil([&] { return logged(R"(goal 2 left out: its "requirements" is malformed)"); }));
        std::vector<int> ids;
        // Read from the player and not from a menu, which shows that goal 2 was dropped from the
        // model itself.
        for (const auto& g : QVPlayerCommon::localPlayerCommon()->activeGoals()) ids.push_back(g->goalId);
        EXPECT_EQ(ids, std::vector<int>{1});
        draw();
        ASSERT_TRUE(badge() && badge()->badgeLabel());
        EXPECT_EQ(badge()->badgeLabel()->title(), "1") << "only goal 1 offers its reward";
    }
}

// Covers the daily reward from the sync's flag to the finished day. The flag arrives twice but
// must be claimed once, and the day's two rewards, a crate and a resource pack, are opened one
// after the other with a double tap on each.
TEST_F(GoalsEndToEnd, ADailyRewardSyncClaimsOnceAndTheCalendarOpensTheDaysPack) {
    // The log-in's own popups are behind us: queued ones show on the next frame.
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();
    // Two syncs say so before the calendar shows.
    control("POST", "replies", R"({"service": "players.players", "method": "sync", "reply": {"player_has_daily_reward": true}, "count": 2})");
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    // The second sync is sent without waiting for the first, so both replies carrying the flag are
    // handled close together. The claim counted below must still be a single one.
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::shared_ptr<QVDailyRewardMenu> daily;
    // Drawing is part of the condition because a queued popup needs a frame to appear. The wait
    // also lasts until the items have arrived and the overlay count is back to 0.
    ASSERT_TRUE(runUntil([&] {
        draw();
        daily = shown<QVDailyRewardMenu>();
        return daily && !daily->dailyItems.empty() && game.overlay->count == 0;
    }));
    settle();
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"claim_daily_reward\"").size(), 1u);
    EXPECT_EQ(sounds->count("daily_reward.aifc"), 1);
    // The day count and the first entry of dailyRewards belong together: with 2 consecutive days,
    // the first entry is the active one and its cell reads "DAY 2".
    EXPECT_EQ(daily->consecutiveDays, 2);
    ASSERT_FALSE(daily->dailyRewards.empty());
    EXPECT_TRUE(daily->dailyRewards.front()->isActive());
    // Today's cell is found by the reward object it holds, not by its position, so the order of
    // visibleCells() does not matter.
    std::shared_ptr<QVDailyRewardCell> today;
    for (const auto& c : daily->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVDailyRewardCell>(c); cell && cell->dailyRewardInfo() == daily->dailyRewards.front()) today = cell;
    ASSERT_TRUE(today && today->dayLabel && today->useButton1 && today->useButton2);
    EXPECT_EQ(today->dayLabel->title(), "DAY 2");
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *today->dayLabel, 0xFFFFFF)) << "the day's number is drawn";
    EXPECT_FALSE(today->useButton1->isHidden()) << "the crate waits for its dialog";
    // The claim's own reply put the granted stacks in the inventory, before any sync.
    ASSERT_TRUE(player->itemForItemType(107) && player->itemForItemType(102));
    EXPECT_EQ(player->itemForItemType(107)->quantity, 3);
    EXPECT_EQ(player->itemForItemType(102)->quantity, 8);

    // The crate opens in the crate dialog, one crate with one request; its slot is then done.
    tap(*today->useButton1);
    // Sent straight after the first tap, before any reply is waited for, to show that the button
    // does not ask for a second crate.
    tap(*today->useButton1);
    const auto crates = waitForBodies(1, "json_gateway", "\"method\":\"open_crate\"");
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_NE(crates[0].find(R"("params":[11,1])"), std::string::npos) << crates[0];
    std::shared_ptr<QVOpenItemCrateMenu> crate;
    // Three things must have happened: the crate dialog is up, it has its answer, and the calendar
    // beneath has hidden the crate's button.
    ASSERT_TRUE(runUntil([&] {
        crate = shown<QVOpenItemCrateMenu>();
        return crate && !crate->waitingForResponse && today->useButton1->isHidden();
    }));
    // The flag is true while the button is already hidden, so it must not be read as a sign that
    // the button is still on offer.
    EXPECT_TRUE(today->dailyRewardInfo()->canOpenReward1);
    EXPECT_TRUE(today->completedLabel->isHidden()) << "the pack is still to open";
    // The crate dialog lies over the calendar and taps go through the window, so it has to leave
    // before the pack's button can be tapped.
    crate->hide();
    settle();
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"open_crate\"").size(), 1u);

    // The packs open with one request, however often tapped.
    ASSERT_FALSE(today->useButton2->isHidden());
    tap(*today->useButton2);
    tap(*today->useButton2);
    const auto opened = waitForBodies(1, "json_gateway", "\"method\":\"open_resource_pack\"");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(R"("params":[14])"), std::string::npos) << opened[0];
    // The button hides and the overlay count returns to 0 once the pack's reply is in; just then
    // are the day's final state and the request count read.
    ASSERT_TRUE(runUntil([&] { return today->useButton2->isHidden() && game.overlay->count == 0; }));
    EXPECT_TRUE(today->dailyRewardInfo()->canOpenReward2);
    EXPECT_FALSE(today->completedLabel->isHidden()) << "both rewards open: the day is done";
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"open_resource_pack\"").size(), 1u);
}

// The sync's reply carries nothing but the level-up flag; the level comes from the logged-in
// player and the items from that level's row in the game data.
TEST_F(GoalsEndToEnd, ALevelUpSyncShowsTheLevelsKnownItem) {
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();
    giveReply("players.players", "sync", R"({"did_player_level_up": true})");
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::shared_ptr<QVLevelUpMenu> levelUp;
    ASSERT_TRUE(runUntil([&] {
        draw();
        levelUp = shown<QVLevelUpMenu>();
        return levelUp != nullptr;
    }));
    settle();
    // The development server's player is at level 3, whose row grants item 101 and item 999.
    EXPECT_EQ(levelUp->levelLabel->title(), "3");
    // Of the two items the level grants, 101 and 999, the second has no static row and is dropped,
    // which leaves one to show.
    ASSERT_EQ(levelUp->items.size(), 1u) << "item 999 has no row";
    EXPECT_EQ(levelUp->items[0]->itemType, 101);
    // The inset follows the two keys in the level's row and not the single item that could be
    // shown, so it differs from what one cell alone would suggest.
    EXPECT_EQ(levelUp->collectionView->contentInset().left, 116) << "two keys";
    EXPECT_EQ(levelUp->collectionView->collectionView()->visibleCells().size(), 1u);
    EXPECT_EQ(sounds->count("level_up.aifc"), 1);
    tap(*levelUp->okButton);
    ASSERT_TRUE(runUntil([&] { return !shown<QVLevelUpMenu>(); }));
}

// The HUD's timed reward is claimed with a prepared reply that is rare and holds an item. That
// brings up the rare reward's dialog, whose button then goes through the ordinary crate request.
TEST_F(GoalsEndToEnd, TheReadyRewardButtonClaimsAndARareRewardOpensItsCrateFromTheDialog) {
    ASSERT_TRUE(hud->randomRewardButton && hud->randomRewardButton->timeLabel && hud->randomRewardButton->rareLabel);
    draw();
    EXPECT_EQ(hud->randomRewardButton->timeLabel->title(), "COLLECT") << "ready a second ago";
    EXPECT_TRUE(hud->randomRewardButton->rareLabel->isHidden());
    // Prepared before the tap so that it answers the claim. The next ready time, 4102444800, is
    // the start of the year 2100 in Unix seconds, so the button cannot be ready again during the
    // test.
    giveReply("rewards.rewards", "claim_random_timed_reward",
              R"({"rewards": {"loot": {"_explicitType": "loot.Loot", "id": 3, "loot_id": 107, "loot_type": "item", "quantity": 1},
                              "resources": {"1": 100}, "is_rare": true},
                  "player_random_timed_reward": {"_explicitType": "QVRandomTimedReward", "reward_ready_time": 4102444800}})");
    tap(*hud->randomRewardButton);
    // Tapped again at once; the count checked after settling shows that one request went out.
    tap(*hud->randomRewardButton);
    ASSERT_EQ(waitForBodies(1, "json_gateway", "\"method\":\"claim_random_timed_reward\"").size(), 1u);
    std::shared_ptr<QVRareRandomTimedRewardMenu> rare;
    ASSERT_TRUE(runUntil([&] {
        draw();
        rare = shown<QVRareRandomTimedRewardMenu>();
        return rare != nullptr;
    }));
    settle();
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"claim_random_timed_reward\"").size(), 1u) << "the spinning button takes no second tap";
    EXPECT_NE(hud->randomRewardButton->timeLabel->title(), "COLLECT") << "the next reward counts down";
    const auto cells = rare->collectionView->collectionView()->visibleCells();
    // The reply holds a loot item and 100 of resource 1, yet one cell is visible: the loot's.
    ASSERT_EQ(cells.size(), 1u);
    auto cell = std::dynamic_pointer_cast<QVRareRandomTimedRewardCell>(cells[0]);
    ASSERT_TRUE(cell && cell->openButton);
    EXPECT_EQ(cell->itemQuantityLabel->title(), "x1");
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *cell->nameLabel, 0xFFFFFF)) << "the crate's name is drawn";
    // The quantity on its plate beside the picture, not behind it.
    ASSERT_TRUE(cell->itemQuantityBackground && cell->itemImageView);
    EXPECT_TRUE(drawsColour(pixels, *cell->itemQuantityLabel, 16768256)) << "the quantity is drawn";
    const auto plate = cell->itemQuantityBackground->frame(), picture = cell->itemImageView->frame();
    // The plate passes if it starts at or beyond the picture's right or bottom edge, or ends at or
    // before its left edge. A plate wholly above the picture is not accepted.
    EXPECT_TRUE(plate.x >= picture.x + picture.width || plate.y >= picture.y + picture.height || plate.x + plate.width <= picture.x)
        << "the plate at " << plate.x << "," << plate.y << " overlaps the picture";
    ASSERT_TRUE(cell->openButton->isEnabled()) << "the player holds item crates";

    tap(*cell->openButton);
    const auto crates = waitForBodies(1, "json_gateway", "\"method\":\"open_crate\"");
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_NE(crates[0].find(R"("params":[11,1])"), std::string::npos) << crates[0];
    ASSERT_TRUE(runUntil([&] { return shown<QVOpenItemCrateMenu>() != nullptr; }));
}

// Both pages use the same menu class, so they are told apart by the URL asked for and by the
// title.
TEST_F(GoalsEndToEnd, TheSettingsHelpOpensTheLocalizedHelpPageAndTheTermsTheirOwn) {
    auto settings = QVSettingsMenu::create();
    settings->show();
    settle();
    ASSERT_TRUE(settings->helpButton && settings->tosButton);
    tap(*settings->helpButton);
    std::shared_ptr<QVHelpMenu> help;
    // Waits for the loading view to hide as well, since the dialog is on screen before its web
    // view has finished with the page.
    ASSERT_TRUE(runUntil([&] { return (help = shown<QVHelpMenu>()) != nullptr && help->loadingView && help->loadingView->isHidden(); }));
    ASSERT_TRUE(help->webView);
    const std::string page = help->webView->requestedURL();
    EXPECT_EQ(page.substr(0, 7), "http://");
    EXPECT_NE(page.find("/help/help-en_US.html"), std::string::npos) << page;
    // The log line is built from the URL read above, so it must name exactly the page that was
    // asked for.
    EXPECT_TRUE(logged("WebView: load " + page + " (not available)"));
    // Without a web engine the page's place says so, in white on its black.
    ASSERT_TRUE(help->webView->notAvailableLabel());
    EXPECT_EQ(help->webView->notAvailableLabel()->text(), platform::ui::WebView::kNotAvailableText);
    EXPECT_TRUE(drawsColour(draw(), *help->webView, 0xFFFFFF)) << "the page's place is no blank box";
    // The help page has to be gone before the next tap: it covers the settings, and
    // shown<QVHelpMenu>() would otherwise find it again and end the next wait with the wrong page.
    help->hide();
    settle();

    tap(*settings->tosButton);
    ASSERT_TRUE(runUntil([&] { return (help = shown<QVHelpMenu>()) != nullptr && help->webView; }));
    EXPECT_NE(help->webView->requestedURL().find("/help/tos-en_US.html"), std::string::npos);
    ASSERT_TRUE(help->titleLabel());
    EXPECT_EQ(help->titleLabel()->title(), "TERMS OF SERVICE");
}

// Every picture the menus fetch from the content server, for every row of the development server's
// game data and every goal its log-in hands out, is there to fetch: the build draws it or the
// server's fixtures hold it. A name without one is listed.
TEST_F(GoalsEndToEnd, EveryPictureTheGameDataAndTheGoalsNameIsServed) {
    // A set, so a picture shared by several rows is looked up, and reported, once.
    std::set<std::string> paths;
    // Rows without a picture key are skipped, because the path built from an empty key names no
    // real picture.
    const auto add = [&](const std::string& key, const std::string& path) {
        if (!key.empty()) paths.insert(path);
    };
    // The clause sorts without filtering, so each query below returns its whole table.
    const std::string all = "order by id";
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(all)) add(r->baseCacheKey, r->imagePath());
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVTechStaticObject>(all)) add(r->baseCacheKey, r->imagePath());
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVUnitStaticObject>(all)) add(r->baseCacheKey, r->imagePath());
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVCommanderStaticObject>(all)) add(r->baseCacheKey, r->imagePath());
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVCommanderGearStaticObject>(all))
        add(r->baseCacheKey, r->imagePath());
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<QVBuildingStaticObject>(all)) add(r->baseCacheKey, r->imagePath());
    // The gold packs and the bundles show their product's picture.
    for (const auto& r : XKStaticObject::getAllObjectsByClassWithWhereClause<XKCommerceProduct>(all))
        add(r->baseCacheKey, "images/Items/" + r->baseCacheKey + ".png");
    const auto goals = player->activeGoals();
    EXPECT_FALSE(goals.empty());
    for (const auto& g : goals) {
        // A goal has a normal and a large picture, and both must exist.
        add(g->icon, g->imagePath());
        add(g->icon, g->imagePathLarge());
    }
    // Guards against a hollow pass: with empty tables nothing would be missing.
    ASSERT_GT(paths.size(), 20u);

    // Two roots are searched, the build's generated content and the fixtures in the source tree. A
    // picture in either one is enough.
    const std::filesystem::path made = std::filesystem::path(qvtest::devserverGeneratedDir()) / "content",
                                kept = std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/content";
    // Missing paths are gathered into one message, so a single run lists them together instead of
    // stopping at the first.
    std::string missing;
    for (const auto& p : paths)
        if (!std::filesystem::exists(made / p) && !std::filesystem::exists(kept / p)) missing += "\n  " + p;
    EXPECT_TRUE(missing.empty()) << "no picture for:" << missing;
}

}  // namespace
