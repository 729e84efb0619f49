// The lockbox dialogs without a server: kit prices and the cooldown's price, what the dialog shows
// by stock and cooldown, one request per tap, a refused attempt floating nothing (then or with a
// later success), and the result or the "did not open" popup.
#include <algorithm>

#include "game/commerce/QVLockboxMenus.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVLockboxResult.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Drives the lockbox dialog by calling its tap handlers directly and then handing it the reply a
// server would have given. The fixture puts the clock inside the event, the player at level 12 and
// three lockboxes in stock, so the expected prices follow from the loaded rows. Requests are read
// from the command dispatch before they leave, and floating texts are collected by a broadcaster
// listener. Both records build up during a test, so a test drops old commands before it checks the
// next request.
constexpr double kDuringLockboxes = 150000;  // the lockbox event runs from 100000 for 1000 hours

class LockboxMenus : public mapmenutest::MapMenuTest {
protected:
    LockboxMenus() : MapMenuTest("boards_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // These configurations cover the dialogs as well as the leaderboard that the leaders
        // button opens.
        for (const char* file : {"Leaderboards.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsText.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterLockboxMenus();
        env.clock->setWallTime(kDuringLockboxes);
        // Level 12 turns the 50 money per level of the fair kit into the 600 the tests expect. If
        // the cast failed, the level would stay as it was and those price checks would fail.
        if (auto model = std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player())) model->level = 12;
        hold(3);
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f->entries());
            },
            listening, QVMsgAddHUDFloatingOverlayEvent::kType);
        // The tests compare the whole list of queued commands, so anything queued during the setup
        // has to go first.
        dropUnsentCommands();
    }
    // Writes one item row under its own key, so a later call replaces the quantity of the same
    // item. With 0 the row stays and holds a zero quantity, which is how a test empties the stock
    // while the dialog is open.
    void hold(std::int32_t lockboxes) {
        auto item = QVItem::create();
        item->playerId = "1001";
        item->itemType = 610;
        item->itemId = 20;
        item->quantity = lockboxes;
        platform::Dictionary items;
        items.set(item->key(), Value(std::static_pointer_cast<platform::Object>(item)));
        localPlayer->updateItems(items);
    }
    // The unlock time is counted from the event clock's present time, so a test ends the cooldown
    // by advancing the clock rather than by waiting.
    void coolDownFor(double seconds) {
        auto state = QVPlayerLockboxEvent::create();
        state->timeLockboxUnlockable = QVTimedEventRow::now() + seconds;
        localPlayer->setCurrentLockboxEvent(state);
    }
    // Gives each queued command as its method name, a space and its parameters in JSON, in
    // dispatch order. Cancelled batches are passed over. Reading removes nothing, so a second call
    // returns the same commands again unless they were dropped in between.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    std::shared_ptr<QVOpenLockboxMenu> open() {
        auto menu = QVOpenLockboxMenu::create();
        menu->show();
        return menu;
    }
    // Finds the first active dialog that is a D or derives from it. Null means none is up, which
    // the tests also use to show that a dialog did not appear.
    template <class D>
    std::shared_ptr<D> shownDialog() const {
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) return x;
        return nullptr;
    }
    // The reward is the same whether or not the box opened; didOpen alone decides between the
    // prize dialog and the popup.
    static std::shared_ptr<QVLockboxResult> result(std::int32_t didOpen) {
        auto r = QVLockboxResult::create();
        r->rewardId = 102;
        r->rewardQuantity = 2;
        r->didOpen = didOpen;
        return r;
    }
    std::shared_ptr<int> listening = std::make_shared<int>(0);
    // Holds one array per floating event, so the outer size counts events and the inner size the
    // entries within one.
    std::vector<platform::Array> floated;
};

TEST(LockboxPrices, KitsCostGoldElseMoneyPerLevelAndTheCooldownItsStartedHours) {
    struct Kit {
        std::int32_t gold, moneyPerLevel, level;
        // A gold price wins over money and is not multiplied by level: 10 gold stays 10, while 50
        // money at level 12 is 600. With neither price, type and amount are both 0. The last row's
        // product, 2^30 times 12, does not fit 32 bits and must stop at INT32_MAX.
        qvlockbox::Price price;
    } kits[] = {
        {0, 50, 12, {qvlockbox::kMoney, 600}},
        {10, 50, 12, {qvlockbox::kGold, 10}},
        {0, 0, 12, {0, 0}},
        {0, 1 << 30, 12, {qvlockbox::kMoney, INT32_MAX}},
    };
    for (const auto& k : kits) {
        const auto p = qvlockbox::kitPrice(k.gold, k.moneyPerLevel, k.level);
        EXPECT_EQ(p.resourceType, k.price.resourceType) << k.gold << " " << k.moneyPerLevel;
        EXPECT_EQ(p.amount, k.price.amount) << k.gold << " " << k.moneyPerLevel;
    }
    // Per hour, 5400 seconds are 1.5 hours at 10, so 15. One second comes to a tiny fraction and
    // is rounded up to 1, while zero or negative time costs nothing. Without perHour the cost
    // stays a flat 10, and 1e12 seconds stop at INT32_MAX.
    struct Finish {
        double cooldown;
        std::int32_t cost;
        bool perHour;
        std::int32_t price;
    } finishes[] = {{5400, 10, true, 15}, {1, 10, true, 1}, {0, 10, true, 0}, {-5, 10, true, 0}, {5400, 10, false, 10}, {1e12, 10, true, INT32_MAX}};
    for (const auto& f : finishes) EXPECT_EQ(qvlockbox::finishTimerCost(f.cooldown, f.cost, f.perHour), f.price) << f.cooldown;
}

TEST_F(LockboxMenus, ThePricesStockAndCooldownShowAndTheCooldownEndsWithoutARequest) {
    auto menu = open();
    ASSERT_TRUE(menu->event);
    EXPECT_EQ(menu->fairChanceCostLabel->title(), "600") << "50 money per level at 12";
    EXPECT_FALSE(menu->fairChanceMoneyIcon->isHidden());
    EXPECT_TRUE(menu->fairChanceGoldIcon->isHidden());
    EXPECT_EQ(menu->highChanceCostLabel->title(), "20");
    EXPECT_FALSE(menu->highChanceGoldIcon->isHidden());
    EXPECT_TRUE(menu->fairChanceButton->isEnabled());
    EXPECT_TRUE(menu->finishTimerButton->isHidden());

    // No pre-render event follows, so the change of stock must reach the open dialog without one.
    hold(0);
    EXPECT_FALSE(menu->fairChanceButton->isEnabled()) << "no stock, no attempt";
    hold(3);

    coolDownFor(5400);
    // No frame is drawn here, so the handler is called by hand to make the dialog look at the
    // cooldown again.
    menu->onPreRender(*QVEvent::create("qvMsgPreRender"));
    EXPECT_TRUE(menu->fairChanceButton->isHidden());
    EXPECT_FALSE(menu->finishTimerButton->isHidden());
    EXPECT_FALSE(menu->cooldownTimeWidget->isHidden());
    EXPECT_EQ(menu->finishTimerCostLabel->title(), "15");

    // One second past the 5400, so the check does not rest on how the exact end is treated.
    env.clock->advance(5401);
    menu->onPreRender(*QVEvent::create("qvMsgPreRender"));
    EXPECT_FALSE(menu->fairChanceButton->isHidden());
    EXPECT_TRUE(menu->finishTimerButton->isHidden());
    EXPECT_TRUE(sent().empty());
}

TEST_F(LockboxMenus, OneRequestPerTapAndARefusedAttemptFloatsNothingThenOrLater) {
    auto menu = open();
    // The first tap leaves a request unanswered. The second tap and the tap on another kit must
    // both be ignored until a reply arrives.
    menu->didTapFairChanceButton();
    menu->didTapFairChanceButton();
    menu->didTapHighChanceButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"open_lockbox [7,2]"}));
    EXPECT_TRUE(menu->floatTextEventOnRequestSuccess());

    menu->serviceDidFinishOpenLockboxWithError("NOT_ENOUGH_MONEY");
    // The refusal has to clear the pending floating text and also let the next tap through. Were
    // the text kept, the next successful reply would float the 600 of an attempt that was refused.
    EXPECT_FALSE(menu->floatTextEventOnRequestSuccess());
    dropUnsentCommands();
    menu->didTapLowChanceButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"open_lockbox [7,1]"}));
    menu->serviceDidFinishOpenLockboxWithResult(result(0));
    EXPECT_TRUE(floated.empty()) << "the refused kit was never paid for";
    auto popup = shownDialog<QVErrorPopup>();
    ASSERT_TRUE(popup) << "a lockbox that did not open says so";
    EXPECT_FALSE(shownDialog<QVLockboxResultMenu>());
    popup->hideWithAnimation(false);

    // A paid attempt that succeeds floats what it cost over its button, then shows the prize.
    dropUnsentCommands();
    menu->didTapFairChanceButton();
    menu->serviceDidFinishOpenLockboxWithResult(result(1));
    ASSERT_EQ(floated.size(), 1u);
    ASSERT_EQ(floated[0].size(), 1u);
    EXPECT_EQ(floated[0][0]["value"].intValue(), 600);
    EXPECT_EQ(floated[0][0]["format"].intValue(), 1);
    auto prize = shownDialog<QVLockboxResultMenu>();
    ASSERT_TRUE(prize);
    prize->view();
    EXPECT_EQ(prize->numOwnedLabel->title(), "x2");
    EXPECT_EQ(prize->itemNameLabel->title(), "Iron pack");
}

TEST_F(LockboxMenus, TheFinishSendsOneResetAndTheLeadersOpenTheEventTab) {
    coolDownFor(5400);
    auto menu = open();
    menu->didTapFinishTimerButton();
    // The second tap falls while the first reset is unanswered, so it must add no command.
    menu->didTapFinishTimerButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"reset_lockbox_cooldown [7]"}));
    menu->serviceDidFinishResetLockboxCooldown();
    ASSERT_EQ(floated.size(), 1u);
    // The floated value is the finish price: 1.5 hours of cooldown at 10 per hour.
    EXPECT_EQ(floated[0][0]["value"].intValue(), 15);

    menu->didTapLeadersButton();
    auto boards = shownDialog<QVLeaderboardMenu>();
    ASSERT_TRUE(boards);
    EXPECT_EQ(boards->selectedTabIndex, 2) << "the contest runs: the event tab";
}

TEST_F(LockboxMenus, WithoutARunningEventTheDialogClosesAtOnce) {
    // This is before the event's start at 100000, so the dialog finds no event. The returned
    // pointer keeps the closed dialog alive for the checks.
    env.clock->setWallTime(50000);
    auto menu = open();
    EXPECT_FALSE(menu->event);
    EXPECT_FALSE(menu->isOpen());
}

}  // namespace
