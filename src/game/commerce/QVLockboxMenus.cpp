/*
 * Runs the lockbox event's dialog and the dialog that shows the item won. Opening picks the
 * running event; loading the view then fills the texts and subscribes to frame events and player
 * changes. updateView redraws prices, stock and tokens, while updateTimedThings follows each
 * pre-render event to count down event and cooldown and swap the open buttons for the finish-timer
 * button. An attempt or a finish sets waiting_ and sends a command; its answer clears waiting_ and
 * either floats the price and redraws, or drops the text. Both requests share waiting_ and
 * floatText_, so one must be answered before the next.
 */
#include "game/commerce/QVLockboxMenus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/goals/QVGoalDetailMenu.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVLockboxResult.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// Fits a time into the widget's whole seconds: 90.7 becomes 90, -3.5 becomes 0 and 3e9 stops at
// 2147483647. The clamp has to come before the cast, because casting a double outside the int32
// range is undefined.
std::int32_t lockboxSeconds(double seconds) { return static_cast<std::int32_t>(std::clamp(seconds, 0.0, 2147483647.0)); }

// Publishes the dialog's controls and tap handlers by name. A control added to the class needs an
// entry here and one in the list that viewDidLoad adopts.
void describeQVOpenLockboxMenu(platform::ClassInfo& i) {
    using M = QVOpenLockboxMenu;
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, cooldownTimeWidget);
    XK_PROPERTY(i, M, tokensLabel);
    XK_PROPERTY(i, M, fairChanceCostLabel);
    XK_PROPERTY(i, M, highChanceCostLabel);
    XK_PROPERTY(i, M, lockboxNameLabel);
    XK_PROPERTY(i, M, finishTimerCostLabel);
    XK_PROPERTY(i, M, lockboxDescriptionLabel);
    XK_PROPERTY(i, M, lockboxSubDescriptionLabel);
    XK_PROPERTY(i, M, amountOwnedLabel);
    XK_PROPERTY(i, M, lockboxImage);
    XK_PROPERTY(i, M, tokenImage);
    XK_PROPERTY(i, M, lowChanceButton);
    XK_PROPERTY(i, M, fairChanceButton);
    XK_PROPERTY(i, M, highChanceButton);
    XK_PROPERTY(i, M, finishTimerButton);
    XK_PROPERTY(i, M, rewardsButton);
    XK_PROPERTY(i, M, leadersButton);
    XK_PROPERTY(i, M, fairChanceGoldIcon);
    XK_PROPERTY(i, M, fairChanceMoneyIcon);
    XK_PROPERTY(i, M, highChanceGoldIcon);
    XK_PROPERTY(i, M, highChanceMoneyIcon);
    i.addMethod("didTapLowChanceButton:", platform::bindMethod(&M::didTapLowChanceButton));
    i.addMethod("didTapFairChanceButton:", platform::bindMethod(&M::didTapFairChanceButton));
    i.addMethod("didTapHighChanceButton:", platform::bindMethod(&M::didTapHighChanceButton));
    i.addMethod("didTapFinishTimerButton:", platform::bindMethod(&M::didTapFinishTimerButton));
    i.addMethod("didTapRewardsButton:", platform::bindMethod(&M::didTapRewardsButton));
    i.addMethod("didTapLeadersButton:", platform::bindMethod(&M::didTapLeadersButton));
    qvAddCloneMethod<M>(i);
}

void describeQVLockboxResultMenu(platform::ClassInfo& i) {
    using M = QVLockboxResultMenu;
    XK_PROPERTY(i, M, itemImageView);
    XK_PROPERTY(i, M, itemNameLabel);
    XK_PROPERTY(i, M, numOwnedLabel);
    XK_PROPERTY(i, M, itemDescriptionLabel);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVOpenLockboxMenu, QVDialog, describeQVOpenLockboxMenu)
PLATFORM_CLASS_IMPL_WITH(QVLockboxResultMenu, XKDialog, describeQVLockboxResultMenu)

// --- prices ----------------------------------------------------------------------------------------

qvlockbox::Price qvlockbox::kitPrice(std::int32_t goldCost, std::int32_t moneyCostPerLevel, std::int32_t level) {
    // A gold price wins even when a money price is set too, and it ignores the level. With no gold
    // price, 50 money per level at level 12 gives 600. The product is taken as a double, since
    // 200000000 times 20 would overflow an int32 before it could be limited.
    if (goldCost > 0) return {kGold, goldCost};
    if (moneyCostPerLevel > 0) return {kMoney, platform::saturatingInt32(static_cast<double>(moneyCostPerLevel) * level)};
    return {};
}

std::int32_t qvlockbox::finishTimerCost(double cooldownSeconds, std::int32_t cost, bool perHour) {
    // Written as a negated test so that NaN also counts as no cooldown.
    if (!(cooldownSeconds > 0)) return 0;
    if (!perHour) return cost;
    // The rounding applies to the gold and not to the hours. At 10 gold per hour, 5400 seconds
    // cost exactly 15, 5401 seconds cost 16, and a single second still costs 1.
    return platform::saturatingInt32(std::ceil(cooldownSeconds * cost / 3600.0));
}

// --- the lockbox dialog ----------------------------------------------------------------------------

namespace {
// Null without a local player, which cooldownNow turns into no cooldown.
std::shared_ptr<QVPlayerLockboxEvent> playerLockboxState() {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->currentLockboxEvent() : nullptr;
}

double cooldownNow() {
    auto state = playerLockboxState();
    return state ? state->cooldownSecondsLeft() : 0;
}

// Level 0 stands for no player; a money price per level then comes out as 0 but still counts as
// money.
std::int32_t playerLevel() {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->currentLevel() : 0;
}

// Shows the gold icon for gold, the money icon for money, and leaves both for no price.
void showPrice(const qvlockbox::Price& price, const std::shared_ptr<XKLabel>& label, const std::shared_ptr<XKImageView>& gold,
               const std::shared_ptr<XKImageView>& money) {
    // Returning here leaves the label and both icons as they were, so an unset price does not
    // blank the control.
    if (price.resourceType == 0) return;
    if (label) label->setTitle(std::to_string(price.amount));
    setShown(gold, price.resourceType == qvlockbox::kGold);
    setShown(money, price.resourceType == qvlockbox::kMoney);
}
}  // namespace

QVOpenLockboxMenu::~QVOpenLockboxMenu() = default;

// An event set by the caller beforehand is kept; the running one is looked up only when the field
// is empty.
void QVOpenLockboxMenu::show() {
    if (!event) event = QVLockboxEventStaticObject::activeEvent();
    // Without an event there is nothing to open: the dialog never comes up.
    if (!event) {
        platform::logInfo("QVOpenLockboxMenu: no lockbox event runs");
        return;
    }
    QVDialog::show();
}

void QVOpenLockboxMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVOpenLockboxMenu>();
    // Looked up again because the view can be loaded without going through show().
    if (!event) event = QVLockboxEventStaticObject::activeEvent();
    qvAdoptControls(*view(), self,
                    {timeWidget, cooldownTimeWidget, tokensLabel, fairChanceCostLabel, highChanceCostLabel, lockboxNameLabel,
                     finishTimerCostLabel, lockboxDescriptionLabel, lockboxSubDescriptionLabel, amountOwnedLabel, lockboxImage, tokenImage,
                     lowChanceButton, fairChanceButton, highChanceButton, finishTimerButton, rewardsButton, leadersButton,
                     fairChanceGoldIcon, fairChanceMoneyIcon, highChanceGoldIcon, highChanceMoneyIcon});
    // Leaving here skips the listener and the delegate below, so a dialog without an event gets no
    // frame or inventory callbacks from this method.
    if (!event) {
        platform::logInfo("QVOpenLockboxMenu: no lockbox event runs");
        hide();
        return;
    }
    lockboxTitle = event->welcomeHeader1;
    lockboxDescription = event->welcomeDescription1;
    lockboxSubDescription = event->helpDescription;
    // An empty header keeps the title the dialog already has, whereas the two description labels
    // are overwritten even with empty text.
    if (!lockboxTitle.empty()) setTitle(lockboxTitle);
    if (lockboxDescriptionLabel) lockboxDescriptionLabel->setTitle(lockboxDescription);
    if (lockboxSubDescriptionLabel) lockboxSubDescriptionLabel->setTitle(lockboxSubDescription);
    QVBroadcaster::sharedInstance().addEventListener(&QVOpenLockboxMenu::onPreRender, self, QVMsgPreRenderEvent::kType);
    // As a player delegate the dialog receives itemsChanged, which redraws the stock and token
    // counts through updateView.
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    updateView();
}

// How many of the event's lockboxes the player holds; no player, no event and no held entry all
// give 0.
std::int32_t QVOpenLockboxMenu::stock() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player || !event) return 0;
    return player->heldItemQuantity(event->lockboxId).value_or(0);
}

void QVOpenLockboxMenu::updateView() {
    // Inventory changes can call this before the view is loaded or when no event was found, and
    // there is nothing to fill in then.
    if (!event || !isViewLoaded()) return;
    const std::int32_t level = playerLevel();
    showPrice(qvlockbox::kitPrice(event->expertLockpickKitGoldCost, event->expertLockpickKitMoneyCostPerLevel, level), fairChanceCostLabel,
              fairChanceGoldIcon, fairChanceMoneyIcon);
    showPrice(qvlockbox::kitPrice(event->masterLockpickKitGoldCost, event->masterLockpickKitMoneyCostPerLevel, level), highChanceCostLabel,
              highChanceGoldIcon, highChanceMoneyIcon);

    // The held count and the item's row are separate lookups: without a row the name goes blank
    // and the picture stays, but the count is still shown.
    const std::int32_t held = stock();
    const auto lockbox = XKStaticObject::lookupObjectById<QVItemStaticObject>(event->lockboxId);
    if (lockboxNameLabel) lockboxNameLabel->setTitle(lockbox ? lockbox->displayName : std::string());
    if (amountOwnedLabel) amountOwnedLabel->setTitleParameter1(Value(held));
    if (lockboxImage && lockbox) lockboxImage->setImagePath(lockbox->imagePath());
    // With none held the three open buttons stay visible but cannot be tapped. Whether they are
    // visible at all depends on the cooldown, which updateTimedThings handles.
    for (const auto& b : {lowChanceButton, fairChanceButton, highChanceButton})
        if (b) b->setEnabled(held != 0);

    auto player = QVPlayerCommon::localPlayerCommon();
    const auto tokens = player ? player->heldItemQuantity(event->tokenId) : std::nullopt;
    if (tokensLabel) tokensLabel->setTitle(std::to_string(tokens.value_or(0)));
    if (tokenImage)
        if (auto token = XKStaticObject::lookupObjectById<QVItemStaticObject>(event->tokenId)) tokenImage->setImagePath(token->imagePath());

    // The forced call below sets the visibility of the buttons whatever was shown before, so a
    // redraw does not depend on the cooldown having just begun or ended.
    showingCooldown = cooldownNow() > 0;
    updateTimedThings(true);
}

// Keeps the two sides exclusive: either the three open buttons show, or the finish-timer button
// with its countdown does.
void QVOpenLockboxMenu::setOpenButtonsShown(bool shown) {
    for (const auto& b : {lowChanceButton, fairChanceButton, highChanceButton}) setShown(b, shown);
    setShown(finishTimerButton, !shown);
    setShown(cooldownTimeWidget, !shown);
}

// Updates what changes with time. Unless forced, it switches the buttons only when the cooldown
// starts or ends: going from 2 seconds left to 1 changes just the countdown and the cost, while
// going from 1 to 0 brings the open buttons back.
void QVOpenLockboxMenu::updateTimedThings(bool force) {
    if (!event || !isViewLoaded()) return;
    const double left = event->timeLeft();
    if (timeWidget) timeWidget->setSeconds(lockboxSeconds(left));
    const double cooldown = cooldownNow();
    if (cooldown > 0 && (force || !showingCooldown)) setOpenButtonsShown(false);
    else if (cooldown <= 0 && (force || showingCooldown)) setOpenButtonsShown(true);
    // Must follow the two tests above, which compare the new cooldown with the state from the
    // previous call.
    showingCooldown = cooldown > 0;
    if (cooldown > 0) {
        if (cooldownTimeWidget) cooldownTimeWidget->setSeconds(lockboxSeconds(cooldown));
        // Worked out again on each update, because an hourly price falls as the cooldown runs
        // down.
        if (finishTimerCostLabel) finishTimerCostLabel->setTitle(std::to_string(finishTimerCost()));
    }
    // The dialog closes itself once the event's time has run out.
    if (left <= 0) hide();
}

void QVOpenLockboxMenu::onPreRender(QVEvent&) {
    // Frame events may arrive while the dialog is not open; they are ignored then.
    if (isOpen()) updateTimedThings(false);
}

std::int32_t QVOpenLockboxMenu::finishTimerCost() const {
    if (!event) return 0;
    return qvlockbox::finishTimerCost(cooldownNow(), event->lockboxCooldownGoldCost, event->isLockboxCooldownCostPerHour);
}

// Builds the floating price text at the tap and keeps it for the answer. The price must be fixed
// now: once a cooldown has been reset, finishTimerCost() would return 0. An unset price leaves
// floatText_ untouched, and each answer empties it before the next request.
void QVOpenLockboxMenu::prepareFloatText(const qvlockbox::Price& price, const std::shared_ptr<QVButton>& over) {
    if (price.resourceType == 0) return;
    platform::Array entries{Value(platform::Dictionary{{"format", Value(1)},
                                                       {"image", Value(QVResourceTypes::resourceIconImageName(qvResourceTypeFromWire(price.resourceType)))},
                                                       {"value", Value(price.amount)}})};
    // The text is anchored to the tapped button, or to the dialog's view when that button is
    // absent.
    std::shared_ptr<platform::ui::View> target = over;
    if (!target) target = view();
    floatText_ = std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, std::move(entries));
}

void QVOpenLockboxMenu::showFloatText() {
    // The member is emptied before the dispatch, so one text cannot be shown twice. An attempt
    // with the low-chance button prepares none, and nothing is dispatched.
    auto text = std::move(floatText_);
    floatText_.reset();
    if (text) QVBroadcaster::sharedInstance().dispatchEvent(text);
}

void QVOpenLockboxMenu::attempt(Lockpick level, const std::shared_ptr<QVButton>& button) {
    // One attempt per answer: a second tap would spend a second kit.
    if (waiting_ || !event) return;
    const std::int32_t playerLvl = playerLevel();
    // LowChance falls through both tests because it uses no kit and so has no price to float.
    if (level == FairChance)
        prepareFloatText(qvlockbox::kitPrice(event->expertLockpickKitGoldCost, event->expertLockpickKitMoneyCostPerLevel, playerLvl), button);
    else if (level == HighChance)
        prepareFloatText(qvlockbox::kitPrice(event->masterLockpickKitGoldCost, event->masterLockpickKitMoneyCostPerLevel, playerLvl), button);
    // Set before the command goes out, so an answer delivered during the call can clear it and is
    // not overwritten afterwards.
    waiting_ = true;
    QVOpenLockboxCommand::openLockboxWithDelegate(sharedAs<QVOpenLockboxMenu>(), event->objectID, level);
}

void QVOpenLockboxMenu::didTapFinishTimerButton() {
    if (waiting_ || !event) return;
    // The cost is read at the tap, and the field guard above stops a second tap from asking for
    // another reset while this one is out.
    prepareFloatText({qvlockbox::kGold, finishTimerCost()}, finishTimerButton);
    waiting_ = true;
    QVResetLockboxCooldownCommand::resetLockboxCooldownWithDelegate(sharedAs<QVOpenLockboxMenu>(), event->objectID);
}

// An answer is not yet a win: didOpen of 0 means the attempt went through but the box stayed shut.
// The price floats and the counts are redrawn in both cases, and a null result stops after that.
void QVOpenLockboxMenu::serviceDidFinishOpenLockboxWithResult(const std::shared_ptr<QVLockboxResult>& result) {
    auto self = sharedAs<QVOpenLockboxMenu>();
    waiting_ = false;
    showFloatText();
    updateView();
    if (!result) return;
    if (result->didOpen != 0) QVLockboxResultMenu::initWithItemType(result->rewardId, result->rewardQuantity)->show();
    else QVErrorPopup::createWithErrorString("LOCKBOX_DID_NOT_OPEN")->show();
}

// A refused request spent nothing: its text must not float with a later success.
void QVOpenLockboxMenu::serviceDidFinishOpenLockboxWithError(const std::string&) {
    waiting_ = false;
    floatText_.reset();
}

// With the cooldown gone, updateView hides the finish-timer button and shows the open buttons
// again.
void QVOpenLockboxMenu::serviceDidFinishResetLockboxCooldown() {
    waiting_ = false;
    showFloatText();
    updateView();
}

// Drops the prepared text, and the cooldown goes on counting as before, so the player can tap
// again.
void QVOpenLockboxMenu::serviceDidFinishResetLockboxCooldownWithError(const std::string&) {
    waiting_ = false;
    floatText_.reset();
}

// Does nothing when there is no player or no primary limited goal.
void QVOpenLockboxMenu::didTapRewardsButton() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (auto goal = player ? player->getPrimaryLimitedGoalForPopup() : nullptr) QVLimitedTimeGoalMenu::initWithGoal(goal)->show();
}

void QVOpenLockboxMenu::didTapLeadersButton() { QVLeaderboardMenu::initWithInitialTabIndex(2)->show(); }

// --- the result ------------------------------------------------------------------------------------

std::shared_ptr<QVLockboxResultMenu> QVLockboxResultMenu::initWithItemType(std::int32_t itemType, std::int32_t quantity) {
    // Type and quantity have to be set before the view loads, since viewDidLoad reads them once.
    auto menu = create();
    menu->itemType = itemType;
    menu->quantity = quantity;
    return menu;
}

void QVLockboxResultMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVLockboxResultMenu>(), {itemImageView, itemNameLabel, numOwnedLabel, itemDescriptionLabel});
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemType);
    // An unknown item is logged and still shown, with its quantity but a blank name and
    // description and no new picture.
    if (!item) platform::logWarning("QVLockboxResultMenu: item %d has no row", itemType);
    if (numOwnedLabel) numOwnedLabel->setTitle("x" + std::to_string(quantity));
    if (itemNameLabel) itemNameLabel->setTitle(item ? item->displayName : std::string());
    if (itemImageView && item) itemImageView->setImagePath(item->imagePath());
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(item ? item->itemDescription() : std::string());
}

void qvRegisterLockboxMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The leaderboard menu is registered along with these two because didTapLeadersButton
        // opens it.
        qvRegisterLeaderboardMenu();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVOpenLockboxMenu::staticClassInfo(), &QVLockboxResultMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
