// The HUD over the world map: the stack that hides its bottom part, the per-frame labels and the
// button column, the bases cycle, the claim reply, the panels and the two floating-text layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../ui/GameUITestSupport.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUD.h"
#include "game/goals/QVGoalDetailMenu.h"
#include "game/hud/QVHUDChatPanel.h"
#include "game/hud/QVHUDPanels.h"
#include "game/hud/QVHUDStack.h"
#include "game/model/QVGoal.h"
#include "game/model/QVTown.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVItem.h"
#include "game/records/QVLoot.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVWorld.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVChatModel.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVChatTextField.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/JSONValue.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/ui/TextField.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/RGServerResult.h"

using namespace gameuitest;

namespace {

// A bare dialog used for its identity. The stack tests push several instances and compare
// pointers, and the stack trace is expected to print the registered class name, "Menu", for such
// an entry.
class Menu : public XKDialog {
    PLATFORM_CLASS(Menu)
public:
    static std::shared_ptr<Menu> create() { return std::make_shared<Menu>(); }
};
PLATFORM_CLASS_IMPL(Menu, XKDialog)

class Town : public QVTown {
public:
    // The id, the hex and the home flag are fixed when the town is made, so the bases tests can
    // lay out an exact map without loading any town record.
    Town(std::int32_t id, std::int32_t x, std::int32_t y, bool home) : id_(id), x_(x), y_(y), home_(home) {}
    std::int32_t townId() const override { return id_; }
    std::int32_t hexX() const override { return x_; }
    std::int32_t hexY() const override { return y_; }
    bool isHometown() const override { return home_; }

private:
    std::int32_t id_, x_, y_;
    bool home_;
};

// A local player whose stored amounts, rates, caps and towns a test sets.
class HudPlayer : public gametables::TestPlayer {
public:
    // Writes the three tables the strip is simulated from: the stored amount, its rate and its
    // cap. A test calls it before makeHUD and then reads the labels after one frame.
    void setResource(int type, float amount, float rate, float cap) {
        baseResourceAmounts_[type] = amount;
        resourceRates_[type] = rate;
        resourceCap_[type] = cap;
        // The simulation starts from this moment, so a frame drawn at the same time still shows
        // the stored amount. The stamp is shared by all the types: a later call for another type
        // moves the start for the earlier ones too.
        baseResourceTime_ = clientNow();
    }
    std::vector<std::shared_ptr<QVTown>> towns() const override { return townList; }
    std::vector<std::shared_ptr<QVTown>> townList;
    // Replaces the whole set of active goals. The recommended goal is replaced with it, so calling
    // this with goals alone also clears an earlier recommendation.
    void setGoals(const std::vector<std::shared_ptr<QVGoal>>& goals, std::shared_ptr<QVGoal> recommended = nullptr) {
        activeGoals_.clear();
        for (const auto& g : goals) activeGoals_.emplace_back(g->key(), g);
        recommendedGoal_ = std::move(recommended);
    }
    // The entry is keyed by player and item type, so holding the same type a second time replaces
    // the quantity and does not add to it.
    void hold(std::int32_t itemType, std::int32_t quantity) {
        auto item = QVItem::create();
        item->itemType = itemType;
        item->quantity = quantity;
        inventory_[QVItem::keyFor(playerId(), itemType)] = item;
    }
};

// A game object whose tutorial a test switches.
struct TutorialGame : QVGameCommon {
    // Read through the shared game object, so a test must install this instance with
    // setSharedInstance; changing the flag then takes effect at the next button update.
    bool isTutorialActive() const override { return tutorial; }
    bool tutorial = false;
};

// Takes the place of the audio class and keeps the file names in the order they were asked for, so
// a test can check both that a sound was played and that none was.
struct Sounds : QVAbstractAudioClassProtocol {
    void playFrameworkFriendlySound(const std::string& f) override { played.push_back(f); }
    std::vector<std::string> played;
};

// Collects the HUD-layer floating requests and the log lines.
class Listener : public platform::Object {
public:
    // The event itself is kept, not a copy of its parts, so entries, target view and alignment can
    // still be read after the dispatch has returned.
    void onHUDFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { floats.push_back(e); }
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floats;
};

// The layout the HUD is built from. Tags give the order of the button column, the sizes give its
// steps, and hudButtonsStartLocation with hudButtonsPadding gives the start at 60 and the gap of 5
// that the column test adds up. The empty "HUD ..." entries exist to be told apart by name, while
// "HUD Mission Button Timer" also carries a title so a test can see when it is applied.
const char* kHUDConfigurations = R"({
  "QVHUDViewController": {
    "view": {"frame": [0, 0, 480, 320]},
    "goldLabel": {"_explicitType": "XKLabel", "name": "gold", "frame": [300, 0, 100, 20]},
    "xpLabel": {"_explicitType": "XKLabel", "name": "level", "frame": [0, 0, 40, 20]},
    "menuButton": {"_explicitType": "QVButton", "name": "menu", "sizesToFit": false, "frame": [430, 270, 50, 50]},
    "basesButton": {"_explicitType": "QVButton", "name": "bases", "sizesToFit": false, "frame": [380, 270, 50, 50]},
    "chatPanel": {"_explicitType": "QVHUDChatPanel", "name": "chatPanel", "sizesToFit": false, "frame": [0, 280, 300, 40],
                  "topLabel": {"_explicitType": "XKLabel", "name": "top", "frame": [0, 0, 300, 20]},
                  "bottomLabel": {"_explicitType": "XKLabel", "name": "bottom", "frame": [0, 20, 300, 20]}},
    "resourceView": {"_explicitType": "XKImageView", "name": "strip", "frame": [100, 0, 200, 20]},
    "ironLabel": {"_explicitType": "XKLabel", "name": "iron", "frame": [0, 0, 50, 20]},
    "oilLabel": {"_explicitType": "XKLabel", "name": "oil", "frame": [50, 0, 50, 20]},
    "powerLabel": {"_explicitType": "XKLabel", "name": "power", "frame": [100, 0, 50, 20]},
    "moneyLabel": {"_explicitType": "XKLabel", "name": "money", "frame": [150, 0, 50, 20]},
    "ironArrowUp": {"_explicitType": "XKImageView", "name": "ironUp"},
    "ironArrowDown": {"_explicitType": "XKImageView", "name": "ironDown"},
    "powerArrowUp": {"_explicitType": "XKImageView", "name": "powerUp"},
    "powerArrowDown": {"_explicitType": "XKImageView", "name": "powerDown"},
    "missionButton": {"_explicitType": "QVButton", "name": "mission", "tag": 10, "sizesToFit": false, "size": [40, 40]},
    "joinAllianceButton": {"_explicitType": "QVButton", "name": "joinAlliance", "tag": 20, "sizesToFit": false, "size": [40, 30]},
    "randomRewardButton": {"_explicitType": "QVRandomTimedRewardButton", "name": "randomReward", "tag": 30, "sizesToFit": false,
                           "size": [40, 50], "timeLabel": {"_explicitType": "XKLabel", "name": "rewardTime"}},
    "eventButton": {"_explicitType": "QVButton", "name": "event", "tag": 40, "sizesToFit": false, "size": [40, 40]},
    "invasionsButton": {"_explicitType": "QVButton", "name": "invasions", "tag": 41, "sizesToFit": false, "size": [40, 40]},
    "holdoutButton": {"_explicitType": "QVButton", "name": "holdout", "tag": 42, "sizesToFit": false, "size": [40, 40]},
    "wdButton": {"_explicitType": "QVButton", "name": "wd", "tag": 43, "sizesToFit": false, "size": [40, 40]},
    "lockboxButton": {"_explicitType": "QVButton", "name": "lockbox", "tag": 50, "sizesToFit": false, "size": [40, 40]},
    "lockboxBadge": {"_explicitType": "XKLabel", "name": "lockboxBadge"},
    "lockboxTimeLabel": {"_explicitType": "XKLabel", "name": "lockboxTime"},
    "lockboxTimeBackground": {"_explicitType": "XKImageView", "name": "lockboxTimeBack"},
    "limitedMissionTimeLabel": {"_explicitType": "XKLabel", "name": "limitedTime"},
    "goalTickerButton": {"_explicitType": "QVButton", "name": "goalTicker", "sizesToFit": false, "frame": [100, 250, 200, 30]},
    "goalTickerTitleLabel": {"_explicitType": "XKLabel", "name": "goalTickerTitle"},
    "goalTickerActionLabel": {"_explicitType": "XKLabel", "name": "goalTickerAction"},
    "debugMenuButton": {"_explicitType": "QVButton", "name": "debugMenu"},
    "hudButtonsStartLocation": [0, 0, 10, 60],
    "hudButtonsPadding": 5
  },
  "HUD Mission Button": {},
  "HUD Random Reward Button Closed": {},
  "HUD Random Reward Button Open": {},
  "HUD Rare Random Reward Button Closed": {},
  "HUD Rare Random Reward Button Open": {},
  "HUD Mission Button Timer": {"title": "timer"}
})";

// The HUD is not built in SetUp: a test first sets the player, the properties and the clock it
// needs and then calls makeHUD, since the first layout already depends on them. Time moves with at
// and advance, and frame then makes the HUD look at it.
class HUD : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        // The player's record (level, guild) is read from the process's game information.
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        // The stack is one instance for the whole process, so entries pushed by an earlier test
        // would otherwise decide whether this test's HUD shows its bottom part.
        QVHUDStack::resetSharedInstanceForTesting();
        configurations(kHUDConfigurations);
        player = std::make_shared<HudPlayer>();
        QVPlayerCommon::setLocalPlayerCommon(player);
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        QVUtilsCommon::Hooks hooks;
        // The hook reads the member at the time of the call, so a test that changes gold after
        // makeHUD sees the new amount at the next frame.
        hooks.gold = [this] { return gold; };
        // Dismissing without animation closes the dialogs at once, so a test can check the stacks
        // straight after the call without advancing the clock.
        hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
        hooks.onDismissedEverything = [] { QVHUDStack::sharedInstance()->onDismissedEverything(); };
        QVUtilsCommon::setHooks(std::move(hooks));
        // The sink holds a pointer to this fixture, so TearDown must take it away before the
        // fixture is gone.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logs.push_back(line); });
    }
    // Undoes what SetUp and the tests put into process-wide places. The log sink goes first
    // because it writes into this object, the HUD is let go before the hooks, properties and stack
    // are reset, and the base class is torn down last.
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVAbstractAudio::setAudioClass(nullptr);
        QVGameCommon::setSharedInstance(nullptr);
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        hud.reset();
        QVUtilsCommon::setHooks({});
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        QVHUDStack::resetSharedInstanceForTesting();
        // A test may install a provider that captures its own local variables by reference; left
        // in place, it would be called with those variables already gone.
        QVHUDProviders::shared() = {};
        GameUITest::TearDown();
    }
    // Attaches the view to the test's parent view and keeps the controller in the fixture, so it
    // lives until TearDown. Asking for the view here also means the outlets, such as goldLabel,
    // can be used as soon as this returns.
    std::shared_ptr<QVHUDViewController> makeHUD() {
        hud = QVHUDViewController::create();
        parent_->addSubview(hud->view());
        return hud;
    }
    double serverTime() const { return timers->serverTime().unixTime(); }
    // Sends the pre-render event that drives the per-frame work. It does not move the clock: the
    // seconds are only carried in the event, so a countdown changes after at or advance and not
    // after frame alone.
    static void frame(double seconds = 1.0 / 30) {
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(seconds));
    }

    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }

    // Handed out through the gold hook; 250 is what the gold label shows after the first frame.
    std::int32_t gold = 250;
    std::vector<std::string> logs;
    std::shared_ptr<HudPlayer> player;
    std::shared_ptr<QVSharedGameProperties> props;
    // Null until a test calls makeHUD. Tests of static helpers and of separate panels leave it so.
    std::shared_ptr<QVHUDViewController> hud;
};

// --- HUD stack ----------------------------------------------------------------------------------

TEST_F(HUD, OnlyTheTopEntriesDecideWhetherTheBottomShows) {
    makeHUD();
    auto stack = QVHUDStack::sharedInstance();
    auto main = Menu::create(), profile = Menu::create(), contextA = Menu::create(), contextB = Menu::create();

    // The second argument says whether the bottom part may show while this entry is on top, and
    // the third is the stack index. False on stack 0 is enough to hide the menu button, the chat
    // panel and the bases button together.
    stack->push(main, false, 0);
    EXPECT_FALSE(hud->showingBottomHUD());
    EXPECT_TRUE(hud->menuButton->isHidden());
    EXPECT_TRUE(hud->chatPanel->isHidden());
    EXPECT_TRUE(hud->basesButton->isHidden());
    // The main menu below still asks for a hidden bottom, but it is no longer the top of stack 0,
    // so its wish does not count until the profile entry is removed.
    stack->push(profile, true, 0);
    EXPECT_TRUE(hud->showingBottomHUD());
    EXPECT_FALSE(hud->menuButton->isHidden());
    stack->removeDialog(profile);
    EXPECT_FALSE(hud->showingBottomHUD());

    // The context-dialog event resets stack 1 only: the main menu still hides the bottom.
    stack->contextDialogWillShow(contextA);
    QVUtilsCommon::quickBroadcast(QVContextDialog::kDismissContextDialogsEvent);
    // One entry is an empty stack here: the base entry with a null dialog stays, so the context
    // dialog's own entry is the one that went.
    EXPECT_EQ(stack->stackAtIndex(1)->size(), 1u);
    EXPECT_EQ(stack->topOfStack(0)->dialog, main);
    EXPECT_FALSE(hud->showingBottomHUD());

    // The main menu was pushed and never shown as a dialog, so closing the open dialogs would not
    // take its entry away. The stacks themselves must be reset, which leaves stack 0 with its null
    // base entry.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    EXPECT_EQ(stack->stackAtIndex(0)->size(), 1u);
    EXPECT_EQ(stack->bottomOfStack(0)->dialog, nullptr);
    EXPECT_TRUE(hud->showingBottomHUD());

    // A second context dialog replaces the first one's entry; closing it shows the bottom again.
    stack->contextDialogWillShow(contextA);
    stack->contextDialogWillShow(contextB);
    // Two entries are the base and contextB. Had the second dialog been stacked on the first,
    // there would be three, and hiding contextB would leave contextA keeping the bottom hidden.
    EXPECT_EQ(stack->stackAtIndex(1)->size(), 2u);
    EXPECT_FALSE(hud->showingBottomHUD());
    stack->contextDialogWillHide(contextB);
    EXPECT_TRUE(hud->showingBottomHUD());
    stack->contextDialogWillHide(contextA);  // already gone with the reset: nothing happens
    EXPECT_EQ(stack->stackAtIndex(1)->size(), 1u);
}

// The same dialog may be in a stack more than once, and each removal takes out one entry,
// searching from the bottom. A push to an unknown stack or without a dialog must leave both stacks
// as they were.
TEST_F(HUD, DuplicatePushesNeedTwoRemovalsAndBadPushesAreRefused) {
    makeHUD();
    auto stack = QVHUDStack::sharedInstance();
    auto menu = Menu::create(), other = Menu::create();
    stack->push(menu, false, 0);
    stack->push(other, true, 0);
    // Stack 0 now holds, from the bottom: the base, menu with false, other with true, menu with
    // true. The differing flags on the two menu entries show which one a removal took.
    stack->push(menu, true, 0);
    stack->removeDialog(menu);  // the lower entry goes first
    ASSERT_EQ(stack->stackAtIndex(0)->size(), 3u);
    // With the lower menu entry gone, other moves from index 2 to index 1 and the top is still the
    // later menu entry, whose flag is true.
    EXPECT_EQ((*stack->stackAtIndex(0))[1]->dialog, other);
    EXPECT_TRUE(stack->topOfStack(0)->showingHUD);
    stack->removeDialog(menu);
    EXPECT_EQ(stack->topOfStack(0)->dialog, other);

    // There are two stacks, 0 and 1, so index 2 is out of range and is refused without creating a
    // third. A null dialog is refused as well, since null is what marks the base entry.
    stack->push(menu, false, 2);
    stack->push(nullptr, false, 0);
    EXPECT_EQ(stack->stackCount(), 2u);
    EXPECT_EQ(stack->stackAtIndex(0)->size(), 2u);
    EXPECT_EQ(stack->stackAtIndex(1)->size(), 1u);
    EXPECT_TRUE(hud->showingBottomHUD());
    // The trace lists the entries of a stack from the bottom up, one to a line, with "(null)" for
    // the base. The remaining entry is other, printed by its class name and not by the variable.
    EXPECT_EQ(stack->stackTrace(), "Stack #0\n(null)\nMenu\nStack #1\n(null)\n");
}

// The panel is never pushed by the test: showing it puts it on stack 1 and hiding it takes it off
// again, each checked after a second has passed for the animation.
TEST_F(HUD, ALowerBarPanelReportsItselfAndLetsTapsThroughItsEmptyArea) {
    makeHUD();
    auto panel = QVContextDialog::create();
    panel->show();
    advance(1);
    auto stack = QVHUDStack::sharedInstance();
    ASSERT_EQ(stack->topOfStack(1)->dialog, panel);
    EXPECT_FALSE(hud->showingBottomHUD());

    auto view = panel->dialogView();
    auto button = QVButton::create();
    // The button covers x from 10 to 50 and y from 10 to 30, so (20, 15) falls on it while (100,
    // 100) falls on the panel's bare area.
    button->setFrameDirect({10, 10, 40, 20});
    view->addSubview(button);
    EXPECT_EQ(view->hitTest({20, 15}), button);
    EXPECT_EQ(view->hitTest({100, 100}), nullptr);
    // Both calls have to agree. If pointInside claimed the empty area, the panel would take the
    // touch even though hitTest finds nothing there, and the map below would not get it.
    EXPECT_FALSE(view->pointInside({100, 100}));

    panel->hideWithAnimation(false);
    advance(1);
    EXPECT_EQ(stack->stackAtIndex(1)->size(), 1u);
    EXPECT_TRUE(hud->showingBottomHUD());
}

// --- per-frame labels and the column ------------------------------------------------------------

TEST_F(HUD, TheGoldLabelIsWrittenOnlyWhenTheAmountChanges) {
    makeHUD();
    // The shown amount starts at -1, which differs from the 250 the hook returns, so the first
    // frame is bound to write the label.
    EXPECT_EQ(hud->displayedGoldAmount(), -1);
    frame();
    EXPECT_EQ(hud->goldLabel->title(), "250");
    // A title the HUD would never write itself: if it is still there after a frame with the same
    // amount, the label was not written again.
    hud->goldLabel->setTitle("marker");
    frame();
    EXPECT_EQ(hud->goldLabel->title(), "marker");
    gold = 2000;
    frame();
    // The expected text comes from the shared formatter, so this checks that the label follows the
    // new amount and leaves the way thousands are written to the formatter.
    EXPECT_EQ(hud->goldLabel->title(), QVUtilsCommon::goldAsString());
    EXPECT_EQ(hud->displayedGoldAmount(), 2000);
    // The mission button carries the plain configuration with no limited goal running.
    ASSERT_TRUE(hud->missionButton->configuration());
    EXPECT_EQ(hud->missionButton->configuration()->name(), "HUD Mission Button");
}

// The fraction is the experience gained since the last level over the amount the level needs: 5 of
// 10 gives 0.5, 20 of 10 is held to 1 and -5 to 0. An increment of 0 must not reach the division,
// so 5 of 0 reads as full and 0 of 0 as empty.
TEST_F(HUD, TheExperienceFractionIsHeldToTheBarAndNeverNaN) {
    struct Case {
        std::int32_t since, increment;
        float fraction;
    };
    // Exact comparison is enough to catch a NaN, because NaN is equal to nothing, not even to
    // itself.
    for (const Case& c : std::vector<Case>{{5, 10, 0.5f}, {20, 10, 1}, {-5, 10, 0}, {5, 0, 1}, {0, 0, 0}})
        EXPECT_EQ(QVBaseHUD::experienceFraction(c.since, c.increment), c.fraction) << c.since << "/" << c.increment;
}

// The types are numbers in the player's tables: 1 feeds the iron label, 2 oil, 5 money and 6
// power. The amounts are set before makeHUD, and one frame fills the strip.
TEST_F(HUD, TheStripShowsTheSimulatedAmountsWithTheirArrows) {
    player->setResource(1, 1200, 10, 5000);
    player->setResource(2, 300, 0, 5000);
    player->setResource(6, 0, -4, 5000);
    // Money stands at its cap of 42 with a rate of 3, so the label must stay at 42 and not run
    // past the cap.
    player->setResource(5, 42, 3, 42);
    makeHUD();
    frame();
    EXPECT_EQ(hud->ironLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(1200));
    EXPECT_EQ(hud->oilLabel->title(), "300");
    EXPECT_EQ(hud->moneyLabel->title(), "42");
    // Iron gains 10 with room up to 5000, so its up arrow shows and its down arrow does not; power
    // loses 4, which turns the pair round.
    EXPECT_FALSE(hud->ironArrowUp->isHidden());
    EXPECT_TRUE(hud->ironArrowDown->isHidden());
    EXPECT_TRUE(hud->powerArrowUp->isHidden());
    EXPECT_FALSE(hud->powerArrowDown->isHidden());  // draining even at 0

    struct Case {
        float rate, amount, max;
        // The first flag is the up arrow and the second the down arrow. Up needs a positive rate
        // and an amount below the cap: rate 5 at 10 of 100 gives up, while 100 of 100 and 120 of
        // 100 give none. Down needs a negative rate only, whatever the amount, and a rate of 0
        // shows neither.
        QVHUD::Arrows arrows;
    };
    const std::vector<Case> cases = {
        {5, 10, 100, {true, false}}, {5, 100, 100, {false, false}}, {5, 120, 100, {false, false}},
        {-1, 0, 100, {false, true}}, {0, 10, 100, {false, false}},
        {8.0f - 12.0f, 50, 100, {false, true}},  // power output 8 with units consuming 12
    };
    for (const Case& c : cases) EXPECT_EQ(QVHUD::arrowsFor(c.rate, c.amount, c.max), c.arrows) << c.rate << " " << c.amount;
}

TEST_F(HUD, EnabledButtonsFormAGapFreeColumnInTagOrder) {
    // These are set before makeHUD because the column is laid out when the HUD is built; changing
    // them later needs a call to updateHudButtons, as further down.
    props->enableRandomTimedReward = true;
    props->joinGuildHudButtonMinLevel = 0;
    props->joinGuildHudButtonMaxLevel = 100;
    makeHUD();
    // The button exists in the configuration, so the check below that it is hidden is about the
    // HUD's choice and not about a missing view.
    ASSERT_TRUE(hud->debugMenuButton);
    // mission (40) + join (30) + reward (50), padding 5, from 60.
    EXPECT_EQ(hud->missionButton->location().offset.vertical, 60);
    // Each offset is the one before plus that button's height and the padding: 60 + 40 + 5 = 105,
    // 105 + 30 + 5 = 140 for the reward, and 140 + 50 + 5 = 195 for the event.
    EXPECT_EQ(hud->joinAllianceButton->location().offset.vertical, 105);
    EXPECT_EQ(hud->randomRewardButton->location().offset.vertical, 140);
    ASSERT_TRUE(QVEventLeaderboardStaticObject::getActiveEvent());  // the tables' running event
    EXPECT_EQ(hud->eventButton->location().offset.vertical, 195);
    EXPECT_TRUE(hud->debugMenuButton->isHidden());

    // A minimum of 50 puts the player below the range, so the join button drops out and the rest
    // close up: the reward takes its place at 105 and the event moves to 105 + 50 + 5 = 160.
    props->joinGuildHudButtonMinLevel = 50;
    hud->updateHudButtons();
    EXPECT_TRUE(hud->joinAllianceButton->isHidden());
    EXPECT_FALSE(hud->joinAllianceButton->isEnabled());
    EXPECT_EQ(hud->randomRewardButton->location().offset.vertical, 105);
    EXPECT_EQ(hud->eventButton->location().offset.vertical, 160);

    // Disabling is not the same as dropping out: the reward button keeps its place and stays
    // visible, but takes no taps, whereas the join button above was both hidden and disabled.
    hud->setMainButtonsDisabled(true);
    EXPECT_FALSE(hud->randomRewardButton->isHidden());
    EXPECT_FALSE(hud->randomRewardButton->isEnabled());
    EXPECT_FALSE(hud->menuButton->isEnabled());
}

// The look of the button follows from two things, the ready time against the server's clock and
// the rare flag, and it is worked out again on each frame, so no explicit button update is called
// here.
TEST_F(HUD, TheRewardButtonOpensWhenItsTimeRunsOutAndRefusesAnEarlyTap) {
    auto reward = QVRandomTimedReward::create();
    reward->rewardReadyTime = serverTime() + 90;
    player->setRandomTimedReward(reward);
    props->enableRandomTimedReward = true;
    makeHUD();
    frame();
    EXPECT_EQ(hud->randomRewardButton->configuration()->name(), "HUD Random Reward Button Closed");
    EXPECT_EQ(hud->randomRewardButton->timeLabel->title(), QVUtilsCommon::formattedStringFromSeconds(90));
    // The tap is refused on the client: an error popup opens and no claim starts. A started claim
    // would have left the button disabled behind its spinner.
    hud->didTapRandomRewardButton();
    auto popup = std::dynamic_pointer_cast<QVErrorPopup>(manager_->openDialogWithType(QVErrorPopup::staticClassInfo()));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "CLAIM_RANDOM_REWARD_NOT_READY");
    EXPECT_TRUE(hud->randomRewardButton->isEnabled());  // nothing sent, no spinner

    player->setHasRareRandomTimedReward(true);
    // The player holds this same record, so moving its ready time one second into the past is
    // enough for the next frame to switch to the open look and replace the countdown with COLLECT.
    reward->rewardReadyTime = serverTime() - 1;
    frame();
    EXPECT_EQ(hud->randomRewardButton->configuration()->name(), "HUD Rare Random Reward Button Open");
    EXPECT_EQ(hud->randomRewardButton->timeLabel->title(), "COLLECT");
}

// Builds a goal with exactly one requirement, so met decides by itself whether the goal's reward
// can be claimed. The end date is in server seconds; the ticker tests pass 0 because they use
// regular goals without a countdown.
std::shared_ptr<QVGoal> goal(std::int32_t id, std::int32_t type, double endDate, bool met = false) {
    auto g = QVGoal::create();
    g->goalId = id;
    g->type = type;
    g->endDate = endDate;
    auto r = QVGoalRequirement::create();
    r->claimReward = met;
    g->requirements.push_back(r);
    return g;
}

// Goals of type 1 and 2 take part in the countdown and type 0 does not. Of those still running,
// the earliest end is shown; with none left the button goes back to its plain look and the label
// is hidden.
TEST_F(HUD, TheMissionButtonCountsDownTheSoonestLimitedOrPersonalGoal) {
    makeHUD();
    const double now = serverTime();
    struct Case {
        std::vector<std::shared_ptr<QVGoal>> goals;
        const char* configuration;
        std::string time;  // empty: the countdown is hidden
    };
    // In the third case the regular goal ends first, in 60 seconds, but is passed over, and 300
    // beats 600. In the last one the end is more than 150 years away, so a fixed symbol stands in
    // for the count.
    const std::vector<Case> cases = {
        {{}, "HUD Mission Button", ""},
        {{goal(901, 0, now + 60)}, "HUD Mission Button", ""},  // a regular goal does not count
        {{goal(901, 0, now + 60), goal(902, 1, now + 600), goal(903, 2, now + 300)}, "HUD Mission Button Timer",
         QVUtilsCommon::formattedStringFromSeconds(300)},
        {{goal(902, 1, now - 5)}, "HUD Mission Button", ""},  // over
        {{goal(904, 1, now + 5e9)}, "HUD Mission Button Timer", "\xE2\x88\x9E"},
    };
    // All cases run on the same HUD, so each also checks the change from the look before it. The
    // order matters for the end of the test: the last case leaves the timer look in place, which
    // the marker check relies on.
    for (const Case& c : cases) {
        player->setGoals(c.goals);
        frame();
        EXPECT_EQ(hud->missionButton->configuration()->name(), c.configuration) << c.goals.size();
        EXPECT_EQ(hud->limitedMissionTimeLabel->isHidden(), c.time.empty()) << c.goals.size();
        if (!c.time.empty()) {
            EXPECT_EQ(hud->limitedMissionTimeLabel->title(), c.time);
        }
    }
    // The timer look is applied once, not laid out again on every frame.
    EXPECT_EQ(hud->missionButton->title(), "timer");
    // Applying the configuration again would put its title, "timer", back over the marker, so a
    // marker that survives the frame shows the look was left alone.
    hud->missionButton->setTitle("marker");
    frame();
    EXPECT_EQ(hud->missionButton->title(), "marker");
}

// The four event buttons share one place in the column, so at most one may show. The clock picks
// the event from the loaded tables, and the tutorial and the world domination switch can each
// suppress what would otherwise show.
TEST_F(HUD, OneEventButtonShowsByTheKindOfTheActiveEvent) {
    auto game = std::make_shared<TutorialGame>();
    QVGameCommon::setSharedInstance(game);
    makeHUD();
    using Button = std::shared_ptr<QVButton> QVHUDViewController::*;
    struct Case {
        const char* what;
        std::int64_t at;
        bool tutorial, worldDomination;
        Button shown;  // null: none
    };
    const std::vector<Case> cases = {
        {"no event", 1000000000, false, true, nullptr},
        {"war", 1100000100, false, true, &QVHUDViewController::wdButton},
        {"war switched off", 1100000100, false, false, nullptr},
        {"holdout", 1200000100, false, true, &QVHUDViewController::holdoutButton},
        {"before the invasion", 1300000000 - 3600, false, true, &QVHUDViewController::invasionsButton},
        {"after the invasion", 1300086400 + 3600, false, true, &QVHUDViewController::invasionsButton},
        {"contest", 1500000000, false, true, &QVHUDViewController::eventButton},
        {"contest in the tutorial", 1500000000, true, true, nullptr},
    };
    // These are pointers to members, so one loop can check all four buttons on the HUD and compare
    // each with the one the case expects.
    const Button all[] = {&QVHUDViewController::eventButton, &QVHUDViewController::invasionsButton,
                          &QVHUDViewController::holdoutButton, &QVHUDViewController::wdButton};
    for (const Case& c : cases) {
        at(c.at);
        game->tutorial = c.tutorial;
        props->enableWorldDomination = c.worldDomination;
        hud->updateHudButtons();
        // A button must be hidden exactly when it is not the expected one. For a case that expects
        // none, the null pointer equals no entry of the list, so all four must be hidden.
        for (Button b : all) EXPECT_EQ((*hud.*b)->isHidden(), b != c.shown) << c.what << ": " << (*hud.*b)->name();
        // The timer goes with the button: without it nothing would take the button away when the
        // event is over, and a timer without a button would count for nothing.
        EXPECT_EQ(hud->eventTimer() != nullptr, c.shown != nullptr) << c.what;
    }
    // Taps by phase: the event dialog and the invasion dialogs show; the menus not built yet are named.
    qvRegisterEventDialogs();
    // The dialogs are found by class name, so they have to be registered before the taps. The
    // leaderboard menu is not registered in this test, which is why its taps are expected to log a
    // line and open nothing.
    qvRegisterInvasionsMenus();
    struct Tap {
        std::int64_t at;
        void (QVHUDViewController::*tap)();
        const char* line;
        // Set when the tap must open a dialog, in which case line is null; otherwise line holds
        // the one message the tap must log.
        const platform::ClassInfo* opens;
    };
    const std::vector<Tap> taps = {
        {1000000000, &QVHUDViewController::didTapEventButton, "QVLeaderboardMenu not available", nullptr},
        {1400000000 - 3600, &QVHUDViewController::didTapEventButton, nullptr, &QVLeaderboardEventMenu::staticClassInfo()},
        {1500000000, &QVHUDViewController::didTapEventButton, "QVLeaderboardMenu not available", nullptr},
        {1300000000 - 3600, &QVHUDViewController::didTapInvasionsButton, nullptr, &QVInvasionsPromoMenu::staticClassInfo()},
        {1300000100, &QVHUDViewController::didTapInvasionsButton, nullptr, &QVInvasionsMainMenu::staticClassInfo()},
        {1200000100, &QVHUDViewController::didTapHoldoutButton, "QVHoldoutMainMenu not available", nullptr},
    };
    // The last case above left the tutorial switched on, and the taps are meant for a player who
    // has finished it.
    game->tutorial = false;
    for (const Tap& t : taps) {
        at(t.at);
        // The comparison below is with the whole list, so lines from the clock change or an
        // earlier tap must not be left in it.
        logs.clear();
        (*hud.*t.tap)();
        if (t.opens) {
            EXPECT_TRUE(XKDialogManager::sharedDialogManager()->isDialogOpenOfType(*t.opens)) << t.at;
            // Closing the dialog keeps it from being found by the check of the next tap.
            XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
            continue;
        }
        EXPECT_EQ(logs, std::vector<std::string>{t.line}) << t.at;
    }
    // The announcement names the event before it.
    at(1300000000 - 3600);
    hud->didTapInvasionsButton();
    // The loop closed what it opened, so the last active dialog is the one this tap has just put
    // up.
    const auto& open = XKDialogManager::sharedDialogManager()->activeDialogs();
    ASSERT_FALSE(open.empty());
    auto promo = std::dynamic_pointer_cast<QVInvasionsPromoMenu>(open.back());
    ASSERT_TRUE(promo);
    ASSERT_TRUE(promo->event);
    EXPECT_EQ(promo->event->leaderboardId, 2);
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
}

// The invasion is over, so its timer runs to the end of the extra 12 hours. One hour of them has
// passed, which leaves 12 x 3600 - 3600 = 39600 seconds.
TEST_F(HUD, TheEventButtonCountsToThePostEventEndOnTheServersClock) {
    makeHUD();
    // The invasion ended at 1300086400 and its button stays 12 hours more.
    at(1300086400 + 3600);
    hud->updateHudButtons();
    ASSERT_FALSE(hud->invasionsButton->isHidden());
    ASSERT_NE(hud->eventTimer(), nullptr);
    EXPECT_DOUBLE_EQ(hud->eventTimer()->secondsUntilCompletion(), 12 * 3600 - 3600);
    // Stops at 39599 of the 39600 seconds, where the button must still show. The next step of 2
    // seconds goes one past the end, and a frame alone, without updateHudButtons, must then hide
    // it.
    advance(12 * 3600 - 3600 - 1);
    frame();
    EXPECT_FALSE(hud->invasionsButton->isHidden()) << "a second before the end";
    advance(2);
    frame();
    EXPECT_TRUE(hud->invasionsButton->isHidden()) << "the timer's end hides it";
}

// Showing the button takes both a running lockbox event and at least one lockbox in the inventory.
// The test starts with the event alone, adds the item and then lets the event end.
TEST_F(HUD, TheLockboxButtonShowsWhileALockboxIsHeldWithItsCooldown) {
    makeHUD();
    at(1000003600);  // inside the tables' lockbox day
    auto state = QVPlayerLockboxEvent::create();
    player->setCurrentLockboxEvent(state);
    hud->updateHudButtons();
    EXPECT_TRUE(hud->lockboxButton->isHidden()) << "no lockbox held";

    // Item 610 is a lockbox in the tables; the quantity of 2 is what the badge has to show.
    player->hold(610, 2);
    // The unlock time is a server time, 125 seconds ahead. It shows the countdown label and its
    // background but does not hide the button itself.
    state->timeLockboxUnlockable = serverTime() + 125;
    hud->updateHudButtons();
    EXPECT_FALSE(hud->lockboxButton->isHidden());
    EXPECT_EQ(std::dynamic_pointer_cast<XKLabel>(hud->lockboxBadge)->title(), "2");
    EXPECT_FALSE(hud->lockboxTimeLabel->isHidden());
    EXPECT_FALSE(hud->lockboxTimeBackground->isHidden());
    EXPECT_EQ(hud->lockboxTimeLabel->title(), QVUtilsCommon::formattedStringFromSeconds(125));

    // The countdown runs with the frames and hides itself with its backing when it is over.
    at(1000003600 + 100);
    frame();
    EXPECT_EQ(hud->lockboxTimeLabel->title(), QVUtilsCommon::formattedStringFromSeconds(25));
    // Exactly at the unlock time nothing is left to count, so the label already goes; it does not
    // wait for a frame past that moment.
    at(1000003600 + 125);
    frame();
    EXPECT_TRUE(hud->lockboxTimeLabel->isHidden());
    EXPECT_TRUE(hud->lockboxTimeBackground->isHidden());

    // One second after the event's day the button goes although the two lockboxes are still held.
    at(1000086400 + 1);  // the event is over
    hud->updateHudButtons();
    EXPECT_TRUE(hud->lockboxButton->isHidden());
}

// The ticker is written from the recommended goal when goalsChanged is called. What a tap does
// depends on the goal and the show-me switch: it points the player at the goal when that is
// possible and opens the detail menu otherwise.
TEST_F(HUD, TheGoalTickerShowsTheRecommendedGoalAndActsOnATap) {
    makeHUD();
    hud->goalsChanged();
    EXPECT_TRUE(hud->goalTickerButton->isHidden()) << "no recommended goal";

    // Goal 1 has a show-me pointer; goal 90 has none.
    struct Look {
        std::int32_t id;
        // Whether the goal is complete, then the two property switches: the one for the ticker
        // itself and the one for the show-me action.
        bool met, ticker, showMe;
        bool hidden;
        const char *title, *action;
        bool actionHidden;
    };
    // The action label shows for a complete goal or when show-me is switched on; in the first row
    // its text is set but hidden. The last row has the ticker switched off, so the button is
    // hidden while both labels are still written.
    const std::vector<Look> looks = {
        {1, false, true, false, false, "BUILD BARRACKS", "VIEW", true},
        {1, false, true, true, false, "BUILD BARRACKS", "VIEW", false},
        {1, true, true, false, false, "BUILD BARRACKS", "CLAIM_REWARD", false},
        {90, false, false, true, true, "HOLD THE LINE", "VIEW", false},
    };
    for (const Look& l : looks) {
        props->enableGoalTicker = l.ticker;
        props->enableGoalShowMe = l.showMe;
        auto g = goal(l.id, 0, 0, l.met);
        // The goal is passed twice because the recommended goal is held apart from the active
        // ones.
        player->setGoals({g}, g);
        hud->goalsChanged();
        EXPECT_EQ(hud->goalTickerButton->isHidden(), l.hidden) << l.id;
        EXPECT_EQ(hud->goalTickerTitleLabel->title(), l.title) << l.id;
        EXPECT_EQ(hud->goalTickerActionLabel->title(), l.action) << l.id;
        EXPECT_EQ(hud->goalTickerActionLabel->isHidden(), l.actionHidden) << l.id;
    }

    qvRegisterGoalDetailMenu();
    std::vector<std::int32_t> shownMe;
    // Replaces the real pointing with a note of the goal's id. It captures a local by reference,
    // which is why TearDown clears the providers.
    QVHUDProviders::shared().showMeGoal = [&](const std::shared_ptr<QVGoal>& g) { shownMe.push_back(g->goalId); };
    struct Tap {
        std::int32_t id;
        bool showMe;
        std::vector<std::int32_t> shownMe;
        std::int32_t detail;  // the goal the detail menu shows, 0 for none
    };
    // With show-me on, goal 1 goes to the provider and no menu opens. With it off, the same goal
    // opens its details. Goal 90 opens its details even with show-me on, so a tap is never without
    // effect.
    const std::vector<Tap> taps = {
        {1, true, {1}, 0},
        {1, false, {}, 1},
        {90, true, {}, 90},  // nothing to point at
    };
    for (const Tap& t : taps) {
        props->enableGoalShowMe = t.showMe;
        auto g = goal(t.id, 0, 0, false);
        player->setGoals({g}, g);
        shownMe.clear();
        hud->didTapGoalTickerButton();
        EXPECT_EQ(shownMe, t.shownMe) << t.id << " " << t.showMe;
        std::shared_ptr<QVGoalDetailMenu> detail;
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (auto m = std::dynamic_pointer_cast<QVGoalDetailMenu>(d)) detail = m;
        // Zero stands for both no menu and a menu without a goal, so the comparison also fails if
        // the menu opened without being given the tapped goal.
        EXPECT_EQ(detail && detail->goal() ? detail->goal()->goalId : 0, t.detail) << t.id << " " << t.showMe;
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    }
}

// Runs a claim from the tap to the reply. The replies name no goal, so the HUD has to know by
// itself whose rewards to float.
TEST_F(HUD, AClaimedGoalRisesItsRewardsAndPlaysItsSoundOnlyOnSuccess) {
    makeHUD();
    auto listener = std::make_shared<Listener>();
    // Listens on the same broadcaster the HUD sends its floating requests to, so no floating layer
    // has to be built.
    QVBroadcaster::sharedInstance().addEventListener(&Listener::onHUDFloat, listener, QVMsgAddHUDFloatingOverlayEvent::kType);
    auto sounds = std::make_shared<Sounds>();
    QVAbstractAudio::setAudioClass(sounds);

    // Goal 90 pays 40 oil and three of item 104; its item 99999 has no row and is skipped.
    QVResourceTypes::registerResourceName("oil", "oil", QVResourceType::Oil);
    auto g = goal(90, 0, 0, true);
    const platform::Array entries = hud->getClaimGoalFloatingTextEntries(*g);
    // Two of the three rewards are left: the item without a row adds no entry and does not stop
    // the others.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["image"].stringValue(), "iconOil");
    EXPECT_EQ(entries[0]["value"].intValue(), 40);
    auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(104);
    ASSERT_TRUE(item);
    // The expected entry is built with the same helper the floating texts use, so this checks that
    // the right item and the quantity 3 are handed over.
    EXPECT_EQ(entries[1], platform::Value(QVFloatingDialog::standardEntryForItem(*item, 3)));

    // The goal is both recommended and complete, so the tap takes the claim path and not the
    // detail menu.
    player->setGoals({g}, g);
    hud->didTapGoalTickerButton();
    // An error must leave no trace, neither a text nor a sound. The success that follows without
    // another tap must still find the goal's rewards.
    hud->serviceDidFinishClaimRewardWithError("GOAL_NOT_COMPLETE");
    EXPECT_TRUE(listener->floats.empty());
    EXPECT_TRUE(sounds->played.empty());
    hud->serviceDidFinishClaimReward();
    ASSERT_EQ(listener->floats.size(), 1u);
    EXPECT_EQ(listener->floats[0]->entries(), entries);
    EXPECT_EQ(listener->floats[0]->targetView(), hud->view());
    EXPECT_EQ(sounds->played, std::vector<std::string>{"claim_reward.aifc"});
}

// --- bases ----------------------------------------------------------------------------------------

TEST_F(HUD, BasesCycleFromTheHomeTownInTownIdOrder) {
    // The home town has the highest id, 9, so a plain sort by id would put it last. It has to come
    // first, followed by 3 and 5, whatever the order of the input.
    auto home = std::make_shared<Town>(9, 0, 0, true);
    auto a = std::make_shared<Town>(3, 100, 0, false);
    auto b = std::make_shared<Town>(5, 200, 0, false);
    const auto sorted = QVHUDViewController::sortedBases({b, a, home});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], home);
    EXPECT_EQ(sorted[1], a);
    EXPECT_EQ(sorted[2], b);

    struct Case {
        QVPlanePoint camera;
        std::shared_ptr<QVTown> next;
    };
    // The base nearest to the camera counts as the current one if it is less than 15 away, and the
    // next in the list is chosen, wrapping from the last to home. From 114.9 the distance to a is
    // 14.9, so b is next. At 115 it is 15, which no longer counts, and the camera goes home.
    const std::vector<Case> cases = {
        {{0, 0}, a},      {{100, 0}, b},  {{200, 0}, home},  // resting on each base walks on and wraps
        {{114.9f, 0}, b}, {{115, 0}, home},                  // 15 from the nearest is too far
        {{150, 0}, home},                                    // a tie at 50: a counts, and it is too far
        {{-100, 0}, home}};
    for (const Case& c : cases)
        EXPECT_EQ(QVHUDViewController::nextBase(sorted, c.camera), c.next) << c.camera.x;
    // With no towns there is no home to fall back to, so the answer is null and a caller has to be
    // ready for it.
    EXPECT_EQ(QVHUDViewController::nextBase({}, {0, 0}), nullptr);
}

// Rows of hexes are about 0.866 apart, and odd rows are shifted by half a hex. The point (5.5,
// 0.866) is therefore column 5 of row 1, while 3.464 is four rows down, an even row without a
// shift, so x = 1 stays column 1. Within a row the column is the nearest one: 3.1 gives 3.
TEST_F(HUD, TheCameraPointReadsAsThePlayerFacingHex) {
    struct Case {
        QVPlanePoint point;
        std::pair<std::int32_t, std::int32_t> hex;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {0, 0}}, {{3.1f, 0}, {3, 0}}, {{5.5f, 0.8660254f}, {5, 1}}, {{1.0f, 3.4641016f}, {1, 4}}, {{-2, 0}, {-2, 0}}};
    for (const Case& c : cases) EXPECT_EQ(QVHUDViewController::playerFacingHexAt(c.point), c.hex) << c.point.x << "," << c.point.y;
}

// --- claim reply ----------------------------------------------------------------------------------

// Stands in for the rare prize's dialog: records the loot it is made with.
class RareMenuStub : public XKDialog {
    PLATFORM_CLASS(RareMenuStub)
public:
    static std::shared_ptr<RareMenuStub> create() { return std::make_shared<RareMenuStub>(); }
    // The list is shared by the whole process because the dialog is made by name, out of the
    // test's reach. Users of it clear it before each check.
    static std::vector<std::shared_ptr<QVLoot>>& made() {
        static std::vector<std::shared_ptr<QVLoot>> loots;
        return loots;
    }
};
// The dialog's initialiser is called by its name with untyped arguments, so the stub has to offer
// the same name in its class description.
void describeRareMenuStub(platform::ClassInfo& i) {
    i.addMethod("initWithLoot:", [](platform::Object&, const std::vector<platform::Value>& args) {
        // A call without an argument, or with something other than a loot object, is recorded as
        // null and not left out, so a dialog made without its loot still fails the comparison.
        RareMenuStub::made().push_back(!args.empty() && args[0].isObject() ? std::dynamic_pointer_cast<QVLoot>(args[0].object()) : nullptr);
        return platform::Value();
    });
}
PLATFORM_CLASS_IMPL_WITH(RareMenuStub, XKDialog, describeRareMenuStub)

TEST_F(HUD, TheClaimReplyFloatsItsLootAndResourcesAndOpensTheRareDialogWithTheLoot) {
    // The rare dialog is made by class name: a stand-in under that name unless the real one is there.
    static const platform::ClassInfo alias("QVRareRandomTimedRewardMenu", &XKDialog::staticClassInfo(), []() -> platform::ObjectPtr { return RareMenuStub::create(); });
    const bool stubbed = !platform::ClassRegistry::shared().find(alias.name());
    if (stubbed) platform::ClassRegistry::shared().registerClass(alias);
    RareMenuStub::made().clear();
    makeHUD();
    auto listener = std::make_shared<Listener>();
    QVBroadcaster::sharedInstance().addEventListener(&Listener::onHUDFloat, listener, QVMsgAddHUDFloatingOverlayEvent::kType);
    auto crate = QVLoot::create();
    crate->lootType = 107;  // the item crate
    crate->quantity = 2;
    auto unknown = QVLoot::create();
    unknown->lootType = 99999;
    // Builds the reply in the server's shape, with loot and resources as loose values, so that a
    // case can put the wrong kind of value in either place.
    auto reply = [](platform::Value loot, platform::Value resources, bool rare) {
        return platform::Value(platform::Dictionary{
            {"success", true},
            {"rewards", platform::Dictionary{{"loot", std::move(loot)}, {"resources", std::move(resources)}, {"is_rare", rare}}}});
    };
    // Gives type 1 its name and kind, so that the amount under the key "1" in the reply can be
    // turned into an entry.
    QVResourceTypes::registerResourceName("iron", "iron", QVResourceType::Iron);
    const platform::Value iron(platform::Dictionary{{"1", 100}});
    const platform::Value crateValue(std::static_pointer_cast<platform::Object>(crate));
    struct Case {
        const char* what;
        platform::Value reply;
        std::vector<std::string> floated;  // the entries' texts, in order
        bool rareDialog;
    };
    // Loot floats before resources. The rare dialog needs both the rare flag and a usable loot
    // object: rare without loot opens nothing, and neither does rare loot wrapped in a list. A
    // part of the wrong kind is skipped while a good part beside it still floats, as the unknown
    // loot with its +100 shows.
    const std::vector<Case> cases = {
        {"loot and iron", reply(crateValue, iron, false), {"2 Item crates", "+100"}, false},
        {"rare loot", reply(crateValue, platform::Value(), true), {"2 Item crates"}, true},
        {"rare without loot", reply(platform::Value(), iron, true), {"+100"}, false},
        {"loot of no item row", reply(platform::Value(std::static_pointer_cast<platform::Object>(unknown)), iron, false), {"+100"}, false},
        {"loot as a list", reply(platform::Value(platform::Array{crateValue}), platform::Value(), true), {}, false},
        {"rewards as text", platform::Value(platform::Dictionary{{"success", true}, {"rewards", "100 iron"}}), {}, false},
        {"resources as a list", reply(platform::Value(), platform::Value(platform::Array{1, 100}), false), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener->floats.clear();
        RareMenuStub::made().clear();
        // Puts the button in the state a sent claim leaves it in, so that each reply, even a
        // malformed one, has a spinner to stop.
        hud->randomRewardButton->startAnimating();
        hud->serviceDidFinishClaimRandomTimedReward(c.reply);
        EXPECT_TRUE(hud->randomRewardButton->isEnabled()) << "the spinner stops";
        std::vector<std::string> floated;
        for (const auto& e : listener->floats) {
            EXPECT_EQ(e->targetView(), hud->randomRewardButton);
            EXPECT_EQ(e->alignment(), 0);
            for (const auto& entry : e->entries()) {
                const platform::Value& v = entry["value"];
                // Format 2 marks an amount held as a number. The plus sign is added here by the
                // test to tell such an entry from a ready text like "2 Item crates".
                floated.push_back(entry["format"].intValue() == 2 ? "+" + std::to_string(v.intValue()) : v.stringValue());
            }
        }
        EXPECT_EQ(floated, c.floated);
        // Loot and resources have to travel in a single event: two events would start two columns
        // at the same button, one over the other.
        EXPECT_LE(listener->floats.size(), 1u) << "one rising column";
        EXPECT_EQ(manager_->areDialogsOpen(), c.rareDialog);
        if (stubbed) {
            EXPECT_EQ(RareMenuStub::made(), c.rareDialog ? std::vector<std::shared_ptr<QVLoot>>{crate} : std::vector<std::shared_ptr<QVLoot>>{});
        }
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        // A successful reply replaces the stored reward with whatever record it carries, so a
        // reply without one leaves the player with none.
        EXPECT_EQ(player->randomTimedReward(), nullptr) << "no record in the reply";
    }
    // The reply's record becomes the player's next reward.
    auto next = QVRandomTimedReward::create();
    next->rewardReadyTime = serverTime() + 3600;
    hud->serviceDidFinishClaimRandomTimedReward(platform::Value(platform::Dictionary{
        {"success", true}, {"player_random_timed_reward", platform::Value(std::static_pointer_cast<platform::Object>(next))}}));
    EXPECT_EQ(player->randomTimedReward(), next);
}

// --- panels ---------------------------------------------------------------------------------------

std::shared_ptr<QVBuffStaticObject> buff(const std::string& type, double value, bool permanent, std::int32_t valueType = 0) {
    auto b = QVBuffStaticObject::create();
    b->effectTypeName = type;
    b->value = value;
    b->isPermanentBuff = permanent;
    b->valueType = valueType;
    return b;
}

TEST_F(HUD, BoostLabelsSumTheirBuffsInWholePercent) {
    auto label = QVBoostLabel::initWithBuff(buff("Attack", 0.1, false));
    label->addBuff(buff("Attack", 0.05, false));
    label->addBuff(buff("Defense", 0.5, false));  // another type: ignored
    EXPECT_EQ(label->boostNameTextRun->text(), "Attack: ");
    EXPECT_EQ(label->boostTempTextRun->text(), "+15% ");
    // A run without any buff is empty and not "+0% ", so a label with temporary boosts alone shows
    // a single figure.
    EXPECT_EQ(label->boostPermTextRun->text(), "");
    EXPECT_EQ(label->buffs.size(), 2u);

    auto cost = QVBoostLabel::initWithBuff(buff("Cost", 0.07, true, 1));
    EXPECT_EQ(cost->boostPermTextRun->text(), "-7% ");  // 0.07 x 100 in single precision is 7
    // A half is rounded up: 0.125 x 100 = 12.5 gives 13.
    for (auto [value, percent] : std::vector<std::pair<double, int>>{{0.07, 7}, {0.1, 10}, {0.125, 13}, {0, 0}})
        EXPECT_EQ(QVBoostLabel::percentOf(value), percent) << value;
}

// The start is in server seconds and the length in hours. A length of 0 is used for permanent
// boosts, which the panel recognises by their table row and not by this record.
std::shared_ptr<QVActiveBuff> activeBuff(std::int32_t id, double start, double hours) {
    auto b = QVActiveBuff::create();
    b->buffId = id;
    b->startTime = start;
    b->durationHours = hours;
    return b;
}

TEST_F(HUD, BoostsExpireByTheServersClock) {
    const double now = 1800000000;
    at(static_cast<std::int64_t>(now));
    struct Case {
        double start, hours;
        bool expired;
    };
    // A boost ends at start + hours x 3600 and counts as expired from that very second: begun 3600
    // seconds ago for one hour it is over, begun 3599 seconds ago it has one second left. A start
    // in the future does not make it expired.
    for (const Case& c : std::vector<Case>{{now - 3600, 1, true},  // ends right now
                                           {now - 3599, 1, false},
                                           {now + 60, 0.5, false},  // not started yet
                                           {0, 0, true}})
        EXPECT_EQ(activeBuff(1, c.start, c.hours)->isExpired(), c.expired) << c.start << " + " << c.hours << " h";

    EXPECT_EQ(activeBuff(4, 0, 0)->buffStaticObject()->effectTypeName, "Reinforcement speed");
    EXPECT_TRUE(activeBuff(4, 0, 0)->isGuildBuff());
    EXPECT_FALSE(activeBuff(1, 0, 0)->isGuildBuff());
    // An id without a table row gives a null row, so callers must check it; the guild question is
    // then answered with false and does not fail.
    EXPECT_EQ(activeBuff(999, 0, 0)->buffStaticObject(), nullptr);
    EXPECT_FALSE(activeBuff(999, 0, 0)->isGuildBuff());
}

// Both panels get the same list and each picks its own: boosts with a known row, on its own side
// of the guild divide, that are either permanent or still running.
TEST_F(HUD, TheBoostsPanelListsRunningAndPermanentBoostsOfItsOwner) {
    configurations(R"({"Boost Label": {}, "Boosts Panel": {"minRows": 3, "labelYOffset": 20}, "No Boosts Label Guild": {}})");
    // The device's own clocks are far from the server's: only the server's may decide.
    const double now = 1800000000;
    // By this clock the travel speed boost, which ended an hour ago, would still lie in the future
    // and be listed, so its absence shows the device's time was not used.
    env.clock->setWallTime(1000);
    at(static_cast<std::int64_t>(now));
    const std::vector<std::shared_ptr<QVActiveBuff>> buffs = {
        activeBuff(3, now - 7200, 1),     // travel speed, over an hour ago
        activeBuff(1, now - 3600, 2),     // attack, an hour left
        activeBuff(5, now - 90000, 0),    // training cost, permanent
        activeBuff(4, now - 3600, 2),     // guild: reinforcement speed, an hour left
        activeBuff(7, 0, 0),              // guild: building cost, permanent
        activeBuff(999, now, 24)};        // no such row
    auto names = [](const QVBoostsPanel& p) {
        std::vector<std::string> out;
        // An unnamed label becomes "?", which would show up in the comparison and not be lost.
        for (const auto& l : p.boostLabels) out.push_back(l->displayName().value_or("?"));
        return out;
    };
    auto panel = QVBoostsPanel::create();
    panel->noBoostsLabel = XKLabel::create();
    auto guild = QVBoostsPanel::create();
    guild->noBoostsLabel = XKLabel::create();
    guild->setIsGuild(true);
    panel->setBoosts(buffs);
    guild->setBoosts(buffs);
    EXPECT_EQ(names(*panel), (std::vector<std::string>{"Attack", "Training cost"}));
    EXPECT_EQ(names(*guild), (std::vector<std::string>{"Reinforcement speed", "Building cost"}));
    EXPECT_TRUE(panel->noBoostsLabel->isHidden());

    // An hour on, the temporary boosts are over and only the permanent ones stay.
    advance(3600);
    panel->setBoosts(buffs);
    guild->setBoosts(buffs);
    EXPECT_EQ(names(*panel), std::vector<std::string>{"Training cost"});
    EXPECT_EQ(names(*guild), std::vector<std::string>{"Building cost"});

    // The list is not empty but holds only an expired boost. The rows from the call before have to
    // go and the notice has to show, so it depends on what is listed and not on what was passed.
    panel->setBoosts({activeBuff(1, now - 3600, 2)});
    EXPECT_TRUE(panel->boostLabels.empty());
    EXPECT_FALSE(panel->noBoostsLabel->isHidden()) << "nothing left to show";
}

// A cell is a column and a row. The first column takes half of the labels, rounded up, but at
// least minRows: 4 labels split as 3 and 1, 6 as 3 and 3, and 7 as 4 and 3, since half of 7 rounds
// up to 4.
TEST_F(HUD, BoostLabelsFillTheFirstColumnUpToMinRows) {
    struct Case {
        std::int32_t n;
        std::vector<QVBoostsPanel::Cell> cells;
    };
    const std::vector<Case> cases = {
        {4, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
        {6, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {7, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}}};
    for (const Case& c : cases)
        for (std::int32_t i = 0; i < c.n; ++i) EXPECT_EQ(QVBoostsPanel::cellFor(i, c.n, 3), c.cells[i]) << c.n << ":" << i;
}

TEST_F(HUD, TheResourceViewShowsTheFirstThreePositiveAmounts) {
    configurations(R"({"Quenmark Resource View 0": {}, "Quenmark Resource View 3": {}})");
    auto v = QVResourceView::create();
    v->label1 = XKLabel::create();
    v->label2 = XKLabel::create();
    v->label3 = XKLabel::create();
    platform::Dictionary amounts;
    // Added out of order on purpose: the labels are filled by rising type, so 1, 3 and 5 take
    // them, 2 is skipped for its amount of 0, and 6 finds no label left in spite of being the
    // largest.
    for (auto [type, amount] : std::vector<std::pair<const char*, int>>{{"6", 6000}, {"1", 100}, {"2", 0}, {"3", 300}, {"5", 50}})
        amounts.set(type, platform::Value(amount));
    platform::Dictionary items;
    // An item would follow the resources, but the three labels are already taken, so it must not
    // push any of them out.
    items.set("12", platform::Value(1));
    v->setResourceAmounts(amounts, items);
    EXPECT_EQ(v->entriesUsed(), 3);
    EXPECT_EQ(v->label1->title(), "100");
    EXPECT_EQ(v->label2->title(), "300");
    EXPECT_EQ(v->label3->title(), "50");
    EXPECT_EQ(v->configuration()->name(), "Quenmark Resource View 3");
    // Indexes run from 0 to 2; the one past the end gives null and not the last label.
    EXPECT_EQ(v->labelByIndex(3), nullptr);

    // Item keys are expected to be numbers. Keys that cannot be read as one are skipped and take
    // up no label, so the view ends in its configuration for 0 entries.
    platform::Dictionary badKeys;
    badKeys.set("twelve", platform::Value(1));
    badKeys.set("", platform::Value(1));
    v->setResourceAmounts(platform::Dictionary(), badKeys);
    EXPECT_EQ(v->entriesUsed(), 0);
    EXPECT_EQ(v->configuration()->name(), "Quenmark Resource View 0");
}

TEST_F(HUD, TheRadarPlacesMarksByTheWorldRadius) {
    auto radar = QVRadarView::create();
    radar->view();
    auto dot = XKImageView::create();
    // A position the radar would not work out itself, so a centre still at 7 means that the call
    // did nothing.
    dot->setCenter({7, 7});
    radar->setPosition(*dot, 10, 20);  // no world: nothing moves
    EXPECT_EQ(dot->center().x, 7);
    auto world = QVWorld::create();
    // The radius is the divisor of the placement, so a world with radius 0 has to be treated like
    // no world at all.
    world->radius = 0;
    player->updateWorld(world);
    radar->setPosition(*dot, 10, 20);
    EXPECT_EQ(dot->center().x, 7);
    world->radius = 100;
    radar->setPosition(*dot, 10, -50);
    // The hex is scaled by the radius to 104 points and then shifted to the middle of the picture:
    // 10 / 100 x 104 + 120 = 130.4 across and -50 / 100 x 104 + 116 = 64 down.
    EXPECT_FLOAT_EQ(static_cast<float>(dot->center().x), 10.0f / 100 * 104 + 120);
    EXPECT_FLOAT_EQ(static_cast<float>(dot->center().y), -50.0f / 100 * 104 + 116);
}

// --- chat ticker ----------------------------------------------------------------------------------

std::shared_ptr<QVChatModel> chat(const std::string& name, const std::string& text, double time) {
    auto m = QVChatModel::create();
    m->senderName = name;
    m->channel = "/world_3";
    m->message = text;
    m->unixTimestamp = time;
    return m;
}

// A chat line is set as formatted runs, a name and a text for instance, so the visible line is put
// together from them and not read from the title.
std::string lineText(const XKLabel& label) {
    std::string out;
    for (const auto& r : label.formatRuns()) out += r->text();
    return out;
}

// The two newest messages by time are kept, the older on top. After 10, 20 and 30 the first is
// dropped, and a late arrival stamped 5 is older than both that remain, so the lines do not
// change.
TEST_F(HUD, TheTickerKeepsTheTwoNewestMessages) {
    qvRegisterChatLinks();
    auto panel = QVHUDChatPanel::create();
    panel->topLabel = XKLabel::create();
    panel->bottomLabel = XKLabel::create();
    for (const auto& l : {panel->topLabel, panel->bottomLabel}) {
        // The labels are wide enough for these short lines, so no ellipsis gets into the
        // comparison.
        l->setFrameDirect({0, 0, 2000, 30});
        l->setTitle("configured");
    }
    auto send = [](const std::shared_ptr<QVChatModel>& m) {
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(m));
    };
    send(chat("Ann", "one", 10));
    EXPECT_EQ(lineText(*panel->topLabel), "Ann: one");
    // With a single message the top line is used and the bottom label is left as it was
    // configured, not emptied.
    EXPECT_EQ(panel->bottomLabel->title(), "configured");
    send(chat("Bob", "two", 20));
    send(chat("Cy", "three", 30));
    EXPECT_EQ(lineText(*panel->topLabel), "Bob: two");
    EXPECT_EQ(lineText(*panel->bottomLabel), "Cy: three");
    send(chat("Old", "late", 5));  // older than both: in and out again
    EXPECT_EQ(lineText(*panel->topLabel), "Bob: two");
    EXPECT_EQ(lineText(*panel->bottomLabel), "Cy: three");
}

TEST_F(HUD, ALongMessageEndsInAnEllipsisThatFitsItsLine) {
    qvRegisterChatLinks();
    auto panel = QVHUDChatPanel::create();
    panel->topLabel = XKLabel::create();
    panel->topLabel->setFrameDirect({0, 0, 120, 24});
    panel->topLabel->setFont(std::make_shared<XKFont>("Helvetica", 14));
    const XKFont& font = *panel->topLabel->font();
    // Two hundred wide letters cannot fit a line of 120 points, so the message has to be cut.
    panel->addChatModel(chat("Ann", std::string(200, 'w'), 1));
    const std::string line = lineText(*panel->topLabel);
    // The sender part "Ann: " has 5 characters and the dots 3, so more than 8 means that at least
    // one letter of the message was kept.
    ASSERT_GT(line.size(), 8u);
    EXPECT_EQ(line.substr(line.size() - 3), "...");
    EXPECT_TRUE(XKLabel::messageFitsSize(line, {120, 24}, font));
    // Puts one more letter into the line just accepted. If that still fitted, the text would have
    // been cut shorter than needed.
    EXPECT_FALSE(XKLabel::messageFitsSize("Ann: w" + line.substr(5), {120, 24}, font));

    // The cut count never leaves the run and never splits a character.
    const std::string smile = "a\xF0\x9F\x98\x80" "b";  // a, one face (two units), b
    struct Case {
        std::string run, running;
        // The first is how much of the whole line fits, counted in text units; the second is how
        // many bytes of its last run may stay.
        std::size_t fitting, kept;
    };
    // What does not fit is taken off the end of the run. "Ann: abc" has 8 units, so 7 fitting
    // leaves 2 of "abc", 2 fitting would take more than the run has and leaves 0, and 50 leaves
    // all 3. With the face, 4 of 5 units drops only the b and keeps 5 bytes; 3 would fall inside
    // the face, so the whole character goes and 1 byte is left.
    const std::vector<Case> cases = {
        {"abc", "Ann: abc", 7, 2},   {"abc", "Ann: abc", 2, 0},  {"abc", "Ann: abc", 50, 3},
        {smile, "x" + smile, 4, 5},  {smile, "x" + smile, 3, 1}, {"", "Ann: ", 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(QVHUDChatPanel::keptBytesOfRun(c.run, c.running, c.fitting), c.kept) << c.run << " " << c.fitting;
}

// The rewrite needs all of its conditions at once: the text is exactly "/r", the typed character
// is a space, and someone has whispered before.
TEST_F(HUD, SpaceAfterSlashRRepliesToTheLastWhisperer) {
    auto manager = QVChatManager::create();
    QVChatManager::setSharedInstance(manager);
    auto field = QVChatTextField::create();
    auto input = platform::ui::TextField::create();
    struct Case {
        std::string text, replacement, after;
    };
    // Run while the inbox is still empty: without a whisperer there is no name to fill in, so the
    // text stays.
    const std::vector<Case> withoutSender = {{"/r", " ", "/r"}};
    const std::vector<Case> withSender = {{"/r", " ", "/w Zed"}, {"x/r", " ", "x/r"}, {"/r", "a", "/r"}, {"/rr", " ", "/rr"}};
    auto run = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            input->setText(c.text);
            // A range at the end of the text with length 0 is plain typing. The change is let
            // through, either by true or by giving no answer, so the field itself still adds the
            // space after "/w Zed"; the delegate is called directly here, so the space is not in
            // the expected text.
            EXPECT_EQ(field->textFieldShouldChangeCharacters(*input, {c.text.size(), 0}, c.replacement).value_or(true), true);
            EXPECT_EQ(input->text(), c.after) << c.text << "+" << c.replacement;
        }
    };
    run(withoutSender);
    auto whisper = chat("Zed", "psst", 1);
    // A message without a channel but with a receiver is a whisper; with the helper's world
    // channel left in, the sender would not count as a whisperer.
    whisper->channel.reset();
    whisper->senderId = "2002";
    whisper->receiverName = "Me";
    manager->chatInbox()->addChatModel(whisper, false);
    run(withSender);
    // TearDown does not reset the chat manager, so the test has to take its own away.
    QVChatManager::setSharedInstance({});
}

// --- floating layers ------------------------------------------------------------------------------

TEST_F(HUD, MapTextsFollowTheirHexAndFadeWithTheZoom) {
    props->resourceHarvestInterval = 10;  // how long a text floats
    auto layer = QVMapFloatingOverlayViewController::create();
    parent_->addSubview(layer->view());
    // One amount of 5 for resource type 1, in the number format. The same entries serve both
    // events below.
    platform::Array entries = QVFloatingDialog::standardEntryArrayWithFormat(2, [] {
        platform::Dictionary d;
        d.set("1", platform::Value(5));
        return d;
    }());
    auto& bus = QVBroadcaster::sharedInstance();
    bus.dispatchEvent(std::make_shared<QVMsgAddMapFloatingOverlayEvent>(3, 4, entries));
    bus.dispatchEvent(std::make_shared<QVMsgAddMapFloatingOverlayEvent>(3, 4, entries));
    ASSERT_EQ(layer->floatingDialogs().size(), 2u);
    // Two events for the same hex must give two dialogs; neither merging them nor reusing the
    // first would do, as each has its own time to run.
    EXPECT_NE(layer->floatingDialogs()[0], layer->floatingDialogs()[1]);

    bus.dispatchEvent(QVEvent::create("qvMsgZoomedOutPastHexGridLevel"));
    // The view's own alpha takes its final value at once while the fade runs in the animator, so
    // the visible alpha has to be read separately.
    EXPECT_EQ(layer->view()->alpha(), 0);
    auto shownAlpha = [&] {
        // Without a running animation there is no presentation value, and the view's own alpha is
        // then what is seen.
        auto v = platform::ui::Animator::shared().presentationValue(*layer->view(), "opacity");
        return v ? std::get<double>(*v) : layer->view()->alpha();
    };
    // The fade is checked halfway, where it must be strictly between the ends, and again after
    // half a second in all, where it must be done.
    advance(0.25);
    EXPECT_GT(shownAlpha(), 0);
    EXPECT_LT(shownAlpha(), 1);
    advance(0.25);
    platform::ui::Animator::shared().tick();
    EXPECT_EQ(shownAlpha(), 0);
    frame();
    // Only half a second of the 10 has passed. Hiding the layer must not drop its texts, or
    // zooming back in would find the map empty.
    EXPECT_EQ(layer->floatingDialogs().size(), 2u);  // still running underneath
    bus.dispatchEvent(QVEvent::create("qvMsgZoomedInPastHexGridLevel"));
    EXPECT_EQ(layer->view()->alpha(), 1);

    // A finished dialog is not removed at once but by the next frame, and the other one stays.
    layer->floatingDialogs()[0]->setIsFinished(true);
    frame();
    EXPECT_EQ(layer->floatingDialogs().size(), 1u);
}

// The event does not keep its target view alive, so the view can be gone by the time the event is
// handled. The text must then still appear, placed by the layer itself.
TEST_F(HUD, AHUDTextWhoseTargetDiedFloatsAtTheLayersCentre) {
    auto layer = QVHUDFloatingOverlayViewController::create();
    layer->view()->setFrame({0, 0, 480, 320});
    parent_->addSubview(layer->view());
    platform::Array entries;
    std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent> event;
    {
        // The block ends the only owner of the target before the event is sent; declared outside
        // it, the view would still be alive and the ordinary placement would be tested.
        auto target = XKView::create();
        event = std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, entries);
    }
    QVBroadcaster::sharedInstance().dispatchEvent(event);
    ASSERT_EQ(layer->view()->subviews().size(), 1u);
    // The layer's own space (the device adjustment may scale it): its middle, not the text's.
    const auto f = layer->view()->subviews()[0]->frame();
    const auto b = layer->view()->bounds();
    // In a layer of no size the middle and the corner would be the same point, and the two checks
    // below would prove nothing.
    EXPECT_GT(b.width, 0);
    EXPECT_EQ(f.x, b.x + b.width / 2);
    EXPECT_EQ(f.y, b.y + b.height / 2);
}

// The same taps that only log a line without the leaderboard menu open it here, because it is
// registered first. Tab 2 is expected during the contest and in the hours after the invasion, and
// tab 0 when no event is near.
TEST_F(HUD, TheBoardsOpenOnTheirEventTabWhileAnEventRunsOrHasJustEnded) {
    makeHUD();
    qvRegisterLeaderboardMenu();
    struct Tap {
        std::int64_t at;
        void (QVHUDViewController::*tap)();
        std::int32_t tab;
    };
    const std::vector<Tap> taps = {
        {1000000000, &QVHUDViewController::didTapEventButton, 0},
        {1500000000, &QVHUDViewController::didTapEventButton, 2},
        {1300086400 + 3600, &QVHUDViewController::didTapInvasionsButton, 2},
    };
    for (const Tap& t : taps) {
        // Only the clock is changed and the buttons are not updated, so the tap has to look up the
        // event for the current time by itself.
        at(t.at);
        (*hud.*t.tap)();
        std::shared_ptr<QVLeaderboardMenu> menu;
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (auto m = std::dynamic_pointer_cast<QVLeaderboardMenu>(d)) menu = m;
        ASSERT_TRUE(menu) << t.at;
        EXPECT_EQ(menu->selectedTabIndex, t.tab) << t.at;
        // Closed before the next tap, so that the search above cannot pick up this menu and its
        // tab again.
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    }
}

}  // namespace
