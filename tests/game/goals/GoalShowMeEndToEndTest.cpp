// The goals' show-me pointer after a real log-in against the development server, drawn headless with
// the bundle's layouts over the HUD: the ticker's show-me opens the store at the goal's item and the
// arrow bounces beside its cell until another button is pressed; a name that never shows ends in
// the refusal and a log record. Taps go through the window's touch path; waits are on states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ScreensEndToEndTestSupport.h"
#include "game/commerce/QVInventory.h"
#include "game/commerce/QVItemStore.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/goals/QVGoalShowMe.h"
#include "game/hud/QVHUD.h"
#include "game/model/QVGoal.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVMainView.h"
#include "kit/ui/XKButtonBar.h"
#include "platform/Clock.h"
#include "scenegraph/QVBroadcaster.h"

using namespace logintest;

namespace {

// The arrow's picture colour.
constexpr int kArrowColour = 0xFFE200;

class GoalShowMeEndToEnd : public ScreensEndToEndTest {
protected:
    void SetUp() override {
        setUpLoggedIn({"GameDialogs.json", "HUD.json", "ItemStores.json", "Stores.json", "GoalShowMe.json", "Menus.json",
                       "WidgetsButtons.json", "WidgetsControls.json", "WidgetsScroll.json"},
                      false, [this] { hooks = QVGameHooks::install(gameObject); });
        ASSERT_FALSE(HasFatalFailure());
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto a = std::dynamic_pointer_cast<QVAlertEvent>(e)) alerts.push_back(a);
            },
            alertToken, QVAlertEvent::kType);
        // The HUD under the dialogs, the pointer's layer on top, as the game stacks them over the map.
        hud = QVHUDViewController::create();
        window->insertSubviewBelow(hud->view(), parent.get());
        hud->view()->setFrame({0, 0, kWidth, kHeight});
        dialogs = QVMainView::create({0, 0, kWidth, kHeight});
        window->addSubview(dialogs);
        XKDialogManager::sharedDialogManager()->setParentView(dialogs);
        parent->removeFromSuperview();
        showMe = QVGoalShowMeManager::initWithScreenWidth(kWidth, kHeight);
        pointer = showMe->goalShowMeViewController();
        window->addSubview(pointer->view());
        pointer->view()->setFrame({0, 0, kWidth, kHeight});
        QVGoalShowMeHost::current().worldShown = [] { return true; };
        QVHUDProviders::shared().showMeGoal = [this](const std::shared_ptr<QVGoal>& goal) { showMe->showMeGoal(goal); };
        control("DELETE", "requests");
    }
    void TearDown() override {
        QVHUDProviders::shared().showMeGoal = nullptr;
        QVGoalShowMeHost::current().worldShown = nullptr;
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        if (pointer) pointer->view()->removeFromSuperview();
        if (dialogs) dialogs->removeFromSuperview();
        if (hud) hud->view()->removeFromSuperview();
        pointer.reset();
        showMe.reset();
        hud.reset();
        QVUtilsCommon::setHooks({});
        tearDownWindow();
        hooks.reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // The server's goal list holds only this goal, which becomes the ticker's.
    void recommend(int goalId) {
        giveReply("goals.goals", "get_goals",
                  R"({"goals": {"active_goals": [{"_explicitType": "QVGoal", "goal_id": )" + std::to_string(goalId) +
                      R"(, "type": 0, "requirements": [{"_explicitType": "QVGoalRequirement", "num_required": 1, "num_completed": 0, "claim_reward": false}]}]}})");
        player->getGoals();
        ASSERT_TRUE(runUntil([&] { return player->recommendedGoal() && player->recommendedGoal()->goalId == goalId; }));
    }
    template <class C>
    static std::shared_ptr<C> cellNamed(const QVCollectionView& grid, const std::string& name) {
        for (const auto& c : grid.collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<C>(c); cell && cell->name() == name) return cell;
        return nullptr;
    }

    std::shared_ptr<QVGameHooks> hooks;
    std::shared_ptr<QVHUDViewController> hud;
    std::shared_ptr<QVMainView> dialogs;
    std::shared_ptr<QVGoalShowMeManager> showMe;
    std::shared_ptr<QVGoalShowMeViewController> pointer;
    std::shared_ptr<int> alertToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVAlertEvent>> alerts;
};

TEST_F(GoalShowMeEndToEnd, TheTickersShowMeOpensTheStoreAtTheItemAndAnotherPressTakesTheArrowAway) {
    recommend(61);  // "Buy a speed-up": the store's 5 minute speed-up
    QVSharedGameProperties::sharedInstance()->enableGoalTicker = true;
    hud->goalsChanged();
    ASSERT_TRUE(hud->goalTickerButton && !hud->goalTickerButton->isHidden());
    hud->view()->layoutIfNeeded();
    settle();
    const auto ticker = inWindow(*hud->goalTickerButton);
    ASSERT_TRUE(ticker.x > 0 && ticker.x < kWidth && ticker.y > 0 && ticker.y < kHeight) << ticker.x << "," << ticker.y;

    tap(*hud->goalTickerButton);
    settle();
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store && store->collectionView);
    EXPECT_EQ(store->selectedCategory, "speedup");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->alertType(), 1u);
    EXPECT_EQ(alerts[0]->message(), "Buy it here");
    EXPECT_DOUBLE_EQ(alerts[0]->duration(), 4.0);

    // The store's cell carries the item's untranslated name, which the pointer looks for.
    auto pixels = draw();
    auto cell = cellNamed<QVItemStoreCell>(*store->collectionView, "speedup_5m");
    ASSERT_TRUE(cell);
    ASSERT_EQ(pointer->arrowTarget(), cell);
    ASSERT_TRUE(pointer->arrow && !pointer->arrow->isHidden());
    pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *pointer->arrow, kArrowColour));
    const auto arrowLeft = inWindow(*pointer->arrow, 0, 0.5), arrowRight = inWindow(*pointer->arrow, 1, 0.5);
    const auto cellLeft = inWindow(*cell, 0, 0.5), cellRight = inWindow(*cell, 1, 0.5);
    // Beside the cell: on its right, pointing left, when it lies left of the pointer's middle (each
    // taken in its own superview), else on its left.
    const auto cellFrame = cell->frame();
    if (cellFrame.x + cellFrame.width / 2 < kWidth / 2.0) {
        EXPECT_EQ(pointer->arrow->direction, 1);
        EXPECT_GE(arrowLeft.x, cellRight.x - 0.5);
    } else {
        EXPECT_EQ(pointer->arrow->direction, 2);
        EXPECT_LE(arrowRight.x, cellLeft.x + 0.5);
    }
    EXPECT_NEAR((arrowLeft.y + arrowRight.y) / 2, (cellLeft.y + cellRight.y) / 2, 1.0);

    // Any other button: the arrow goes.
    std::shared_ptr<XKButton> items;
    for (const auto& b : store->buttonBar->buttons())
        if (b->name() == "items Tab") items = b;
    ASSERT_TRUE(items);
    const auto placed = inWindow(*pointer->arrow, 0.5, 0.5);
    tap(*items);
    pixels = draw();
    EXPECT_TRUE(pointer->arrow->isHidden());
    EXPECT_FALSE(pointer->arrowTarget());
    EXPECT_FALSE(near(at(pixels, static_cast<int>(placed.x), static_cast<int>(placed.y)), kArrowColour));
}

TEST_F(GoalShowMeEndToEnd, TheInventoryRoadFindsItsCellByDisplayNameAndAMissingViewEndsInTheRefusal) {
    // The production boost is held: the inventory opens on its category, its cell named for players.
    recommend(62);
    showMe->showMeGoal(player->recommendedGoal());
    settle();
    draw();
    auto inventory = shown<QVInventoryMenu>();
    ASSERT_TRUE(inventory && inventory->collectionView);
    auto cell = cellNamed<QVInventoryCell>(*inventory->collectionView, "Production boost");
    ASSERT_TRUE(cell);
    EXPECT_EQ(pointer->arrowTarget(), cell);
    EXPECT_FALSE(pointer->arrow->isHidden());

    // Ten misses are waited out (the lookup at once, then a frame each); the eleventh refuses,
    // logs and stops pointing.
    showMe->showArrowTarget("Nowhere");
    EXPECT_FALSE(pointer->arrowTarget());
    EXPECT_EQ(pointer->failedFindArrowTargetCount(), 1);
    for (int frame = 0; frame < 9; ++frame) draw();
    EXPECT_EQ(pointer->failedFindArrowTargetCount(), 10);
    EXPECT_FALSE(shown<QVErrorPopup>());
    EXPECT_EQ(pointer->requestedArrowTargetName(), std::optional<std::string>("Nowhere"));
    draw();
    auto refusal = shown<QVErrorPopup>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorString(), "GOAL_SHOW_ME_CANNOT_FIND_VIEW");
    EXPECT_TRUE(refusal->error()) << "the game data's row";
    EXPECT_FALSE(pointer->requestedArrowTargetName());
    EXPECT_EQ(pointer->failedFindArrowTargetCount(), 0);
    const auto records = logRecords(1, "GOAL_SHOW_ME_FAILURE");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("ERROR: Goal Show Me can't find view: Nowhere"), std::string::npos) << records[0];
}

}  // namespace
