/*
 * Runs the world-map HUD and the fuller HUD of the world-map scene derived from it. A per-frame
 * pass polls the local player and the sale hooks and rewrites labels, arrows and countdowns, while
 * a sorting pass puts buttons into an enabled or a disabled list from level, tutorial, sale and
 * event state. Overrides of the base HUD's methods call the base first and then add to its result.
 * Reward claims take two steps: a tap sends a command with the HUD as delegate, and a
 * serviceDidFinish method shows the outcome. Menus are made by name and, where they need data,
 * primed through an initializer named by a string.
 */
#include "game/hud/QVHUD.h"

#include <algorithm>
#include <cmath>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUDPanels.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/model/QVGoal.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/records/QVLoot.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVExternalServices.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "kit/JSONValue.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"

namespace {
// Publishes the views and tap handlers under string names. The method names end in a colon
// although the bound C++ handlers take no argument, so a lookup has to spell the colon as well.
void describeWorldHUD(platform::ClassInfo& i) {
    using H = QVHUD;
    XK_PROPERTY(i, H, resourceView);
    XK_PROPERTY(i, H, ironLabel);
    XK_PROPERTY(i, H, oilLabel);
    XK_PROPERTY(i, H, powerLabel);
    XK_PROPERTY(i, H, moneyLabel);
    XK_PROPERTY(i, H, ironArrowUp);
    XK_PROPERTY(i, H, oilArrowUp);
    XK_PROPERTY(i, H, powerArrowUp);
    XK_PROPERTY(i, H, moneyArrowUp);
    XK_PROPERTY(i, H, ironArrowDown);
    XK_PROPERTY(i, H, oilArrowDown);
    XK_PROPERTY(i, H, powerArrowDown);
    XK_PROPERTY(i, H, moneyArrowDown);
    XK_PROPERTY(i, H, bundleSaleButton);
    XK_PROPERTY(i, H, bundleSaleTimeLabel);
    XK_PROPERTY(i, H, freeGoldButton);
    XK_PROPERTY(i, H, randomRewardButton);
    XK_PROPERTY(i, H, joinAllianceButton);
    XK_PROPERTY(i, H, joinAllianceArrow);
    XK_PROPERTY(i, H, lockboxButton);
    XK_PROPERTY(i, H, lockboxBadge);
    XK_PROPERTY(i, H, lockboxTimeLabel);
    XK_PROPERTY(i, H, lockboxTimeBackground);
    i.addMethod("didTapResourceViewButton:", platform::bindMethod(&H::didTapResourceViewButton));
    i.addMethod("didTapBundleSaleButton:", platform::bindMethod(&H::didTapBundleSaleButton));
    i.addMethod("didTapFreeGoldButton:", platform::bindMethod(&H::didTapFreeGoldButton));
    i.addMethod("didTapRandomRewardButton:", platform::bindMethod(&H::didTapRandomRewardButton));
    i.addMethod("didTapJoinAllianceButton:", platform::bindMethod(&H::didTapJoinAllianceButton));
    i.addMethod("didTapLockboxButton:", platform::bindMethod(&H::didTapLockboxButton));
}

void describeQVHUDViewController(platform::ClassInfo& i) {
    using H = QVHUDViewController;
    XK_PROPERTY(i, H, eventButton);
    XK_PROPERTY(i, H, invasionsButton);
    XK_PROPERTY(i, H, holdoutButton);
    XK_PROPERTY(i, H, wdButton);
    XK_PROPERTY(i, H, goalTickerButton);
    XK_PROPERTY(i, H, goalTickerTitleLabel);
    XK_PROPERTY(i, H, goalTickerActionLabel);
    XK_PROPERTY(i, H, radarWrapper);
    XK_PROPERTY(i, H, chatLocationButton);
    XK_PROPERTY(i, H, basesButton);
    XK_PROPERTY(i, H, locationsButton);
    XK_PROPERTY(i, H, debugMenuButton);
    XK_PROPERTY(i, H, emitterTestButton);
    XK_PROPERTY(i, H, debugInfoImageView);
    i.addMethod("didTapEventButton:", platform::bindMethod(&H::didTapEventButton));
    i.addMethod("didTapInvasionsButton:", platform::bindMethod(&H::didTapInvasionsButton));
    i.addMethod("didTapHoldoutButton:", platform::bindMethod(&H::didTapHoldoutButton));
    i.addMethod("didTapWorldDominationButton:", platform::bindMethod(&H::didTapWorldDominationButton));
    i.addMethod("didTapGoalTickerButton:", platform::bindMethod(&H::didTapGoalTickerButton));
    i.addMethod("didTapBasesButton:", platform::bindMethod(&H::didTapBasesButton));
    i.addMethod("didTapLocationsButton:", platform::bindMethod(&H::didTapLocationsButton));
    i.addMethod("didTapChatLocationButton:", platform::bindMethod(&H::didTapChatLocationButton));
    i.addMethod("didTapFacebookButton:", platform::bindMethod(&H::didTapFacebookButton));
    i.addMethod("didTapFacebookLogoutButton:", platform::bindMethod(&H::didTapFacebookLogoutButton));
    i.addMethod("didTapFacebookPostButton:", platform::bindMethod(&H::didTapFacebookPostButton));
    i.addMethod("didTapDebugMenuButton:", platform::bindMethod(&H::didTapDebugMenuButton));
}

bool tutorialRunning() {
    auto game = QVGameCommon::sharedInstance();
    return game && game->isTutorialActive();
}

// Compares before writing because the callers run every frame and the text mostly stays the same
// between frames. A null label is accepted, which lets callers pass controls that a layout leaves
// out.
void setTitleIfChanged(XKLabel* label, const std::string& text) {
    if (label && label->title() != text) label->setTitle(text);
}

// The same compare-first rule for visibility, again with null allowed.
void setHiddenIfChanged(platform::ui::View* v, bool hidden) {
    if (v && v->isHidden() != hidden) v->setHidden(hidden);
}

using ViewList = std::vector<std::shared_ptr<platform::ui::View>>;
// Puts a button into exactly one of the two lists, or into neither when the pointer is null. The
// template lets callers pass any view subclass; the pointer converts to the base type on
// insertion.
template <class B>
void sortInto(bool on, const std::shared_ptr<B>& button, ViewList& enabled, ViewList& disabled) {
    if (!button) return;
    (on ? enabled : disabled).push_back(button);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVHUD, QVBaseHUD, describeWorldHUD)
PLATFORM_CLASS_IMPL_WITH(QVHUDViewController, QVHUD, describeQVHUDViewController)

QVHUDProviders& QVHUDProviders::shared() {
    // Built on the first call and shared from then on. Callers get a mutable reference, so a hook
    // set through it is seen by both HUD classes; a hook may be unset and is tested before each
    // call.
    static QVHUDProviders providers;
    return providers;
}

// --- world-map HUD ----------------------------------------------------------------------------------

std::shared_ptr<QVHUD> QVHUD::create() {
    // Construction takes two steps because initialise registers the HUD by shared pointer, and
    // that pointer does not exist until make_shared has returned.
    auto hud = std::make_shared<QVHUD>();
    hud->initialise();
    return hud;
}

void QVHUD::initialise() {
    QVBaseHUD::initialise();
    QVBroadcaster::sharedInstance().addEventListener(&QVHUD::onPlayerLockboxChangedUpdated, sharedAs<QVHUD>(),
                                                     QVPlayerCommon::kLockboxChangedEvent);
}

void QVHUD::viewDidLoad() {
    QVBaseHUD::viewDidLoad();
    // The strip lies over the button that opens the profile; its taps are the button's.
    if (resourceView) resourceView->setUserInteractionEnabled(false);
    // Stores the arrow's resting place before any bouncing starts; bounceArrowsWithOffset later
    // passes it on as the point to measure from.
    captureResting(joinAllianceArrow.get(), joinAllianceArrowInitialPosition_);
}

// Does more than list the controls: strip labels and arrows that have no parent yet are attached
// to the resource strip here, while those the layout has already placed keep their parent.
void QVHUD::collectControls(ViewList& c) const {
    QVBaseHUD::collectControls(c);
    // Pointers are appended without a test, so the list can hold null entries for controls that
    // the layout lacks.
    c.insert(c.end(), {resourceView, bundleSaleButton, bundleSaleTimeLabel, freeGoldButton, randomRewardButton, joinAllianceButton,
                       joinAllianceArrow, lockboxButton, lockboxBadge, lockboxTimeLabel, lockboxTimeBackground});
    // The strip's labels and arrows lie in the strip when it exists.
    for (const auto& v : {ironLabel, oilLabel, powerLabel, moneyLabel})
        if (v && resourceView && !v->superview()) resourceView->addSubview(v);
    for (const auto& v : {ironArrowUp, oilArrowUp, powerArrowUp, moneyArrowUp, ironArrowDown, oilArrowDown, powerArrowDown, moneyArrowDown})
        if (v && resourceView && !v->superview()) resourceView->addSubview(v);
    c.insert(c.end(), {ironLabel, oilLabel, powerLabel, moneyLabel, ironArrowUp, oilArrowUp, powerArrowUp, moneyArrowUp, ironArrowDown,
                       oilArrowDown, powerArrowDown, moneyArrowDown});
}

void QVHUD::onPlayerLockboxChangedUpdated(QVEvent&) { updateHudButtons(); }

// Chooses the trend arrow of one resource; at most one of the two is set, and a rate of 0 sets
// neither. With rate 5 and amount 100 of 100 there is no up arrow, since the store is full. With
// rate -5 and amount 0 the down arrow still shows.
QVHUD::Arrows QVHUD::arrowsFor(float rate, float amount, float max) {
    Arrows a;
    a.up = rate > 0 && amount < max;
    a.down = rate < 0 && amount >= 0;
    return a;
}

// Refreshes what can change between two frames. Which buttons are shown is decided elsewhere, in
// updateHudButtonsStateEnabled.
void QVHUD::onPreRender(QVMsgPreRenderEvent& event) {
    QVBaseHUD::onPreRender(event);
    auto player = QVPlayerCommon::localPlayerCommon();
    if (player) {
        struct Strip {
            std::int32_t type;
            XKLabel* label;
            XKImageView *up, *down;
        };
        // Each row ties the resource number that the player object understands to its label and
        // arrows. The raw pointers are borrowed from the HUD's own members for the length of this
        // loop, and any of them may be null.
        const Strip strips[] = {{1, ironLabel.get(), ironArrowUp.get(), ironArrowDown.get()},
                                {2, oilLabel.get(), oilArrowUp.get(), oilArrowDown.get()},
                                {6, powerLabel.get(), powerArrowUp.get(), powerArrowDown.get()},
                                {5, moneyLabel.get(), moneyArrowUp.get(), moneyArrowDown.get()}};
        for (const auto& s : strips) {
            float rate = player->getResourceOutputRate(s.type);
            // Power is the one resource whose unit consumption is taken off here. An output of 50
            // against a consumption of 80 gives -30, so the down arrow shows although the
            // buildings produce.
            if (qvResourceTypeFromWire(s.type) == QVResourceType::Power) rate -= player->getUnitsPowerConsumptionRate();
            // Read once and used for both the arrow and the text, so the two agree within a frame.
            const float amount = player->getSimulatedResourceAmount(s.type);
            const Arrows a = arrowsFor(rate, amount, player->getMaxResourceAmount(s.type));
            setHiddenIfChanged(s.up, !a.up);
            setHiddenIfChanged(s.down, !a.down);
            setTitleIfChanged(s.label, QVUtilsCommon::formattedStringFromResourceAmount(amount));
        }
    }
    if (player && randomRewardButton) {
        // The look depends on the time left and on rarity, so it flips from closed to open in the
        // frame in which the wait runs out, without a call to updateHudButtons.
        const char* look = randomRewardConfigurationName(player->secondsLeftForRandomTimedReward(), player->hasRareRandomTimedReward());
        // Applied only when the look changes: a re-layout every frame would cost for nothing.
        if (!randomRewardButton->configuration() || randomRewardButton->configuration()->name() != look)
            randomRewardButton->setConfiguration(XKConfiguration::configurationNamed(look));
        const double left = player->secondsLeftForRandomTimedReward();
        // The fraction is cut off, so 59.9 seconds are formatted as 59. With half a second left
        // the label still shows a time; the collect text needs 0 or less.
        setTitleIfChanged(randomRewardButton->timeLabel.get(),
                          left > 0 ? QVUtilsCommon::formattedStringFromSeconds(static_cast<std::int64_t>(left))
                                   : XKLocalizer::sharedInstance()->localizeString("COLLECT"));
    }
    // Counts down only while both the button and the label are visible. When the cooldown reaches
    // zero the label is hidden and this refresh stops by itself; updateHudButtonsStateEnabled
    // starts it again.
    if (lockboxButton && lockboxTimeLabel && !lockboxButton->isHidden() && !lockboxTimeLabel->isHidden()) showLockboxCooldown();
    if (showSaleButton())
        setTitleIfChanged(bundleSaleTimeLabel.get(),
                          QVUtilsCommon::spacelessFormattedStringFromSeconds(static_cast<std::int64_t>(saleSecondsLeft())));
    placeSaleTimeLabel();
}

// The column moves the sale button to its turn; its countdown goes with it, on its lower edge.
void QVHUD::placeSaleTimeLabel() {
    if (!bundleSaleTimeLabel) return;
    // The location is read through XKView. If the cast fails, the label is hidden just as it is
    // for a hidden button.
    auto button = std::dynamic_pointer_cast<XKView>(bundleSaleButton);
    const bool shown = button && !button->isHidden();
    setHiddenIfChanged(bundleSaleTimeLabel.get(), !shown);
    if (!shown) return;
    // Works on a copy of the button's location and adds the difference in heights. A button 60
    // high with a label 20 high shifts the label by 40, which brings the lower edges together.
    XKGraphicLocation at = button->location();
    at.offset.vertical += static_cast<float>(button->frame().height - bundleSaleTimeLabel->frame().height);
    // This runs every frame, so all six numbers are compared first and the location is set only
    // when one of them differs.
    const XKGraphicLocation& now = bundleSaleTimeLabel->location();
    if (now.offset.vertical != at.offset.vertical || now.offset.horizontal != at.offset.horizontal || now.anchor.x != at.anchor.x ||
        now.anchor.y != at.anchor.y || now.placement.x != at.placement.x || now.placement.y != at.placement.y)
        bundleSaleTimeLabel->setLocation(at);
}

// A bundle counts when the game properties allow its badge, the hook is installed and the hook
// answers with more than 0 seconds. An empty answer means no bundle, and exactly 0 counts as
// expired.
bool QVHUD::hasCommerceBundle() const {
    auto props = QVSharedGameProperties::current();
    auto& p = QVHUDProviders::shared();
    if (!props || !props->showBadgeBundle || !p.firstExpiringBundleSecondsLeft) return false;
    auto left = p.firstExpiringBundleSecondsLeft();
    return left && *left > 0;
}

// The same chain of tests for a sale, with its own property and hook. The hook is tested before it
// is called, so an uninstalled one reads as no sale.
bool QVHUD::saleIsActive() const {
    auto props = QVSharedGameProperties::current();
    auto& p = QVHUDProviders::shared();
    if (!props || !props->showBadgeSale || !p.saleSecondsLeft) return false;
    auto left = p.saleSecondsLeft();
    return left && *left > 0;
}

// Gives the time until the first of the two offers ends. A bundle with 300 seconds and a sale with
// 120 give 120; a single running offer gives its own time, and none gives 0.
double QVHUD::saleSecondsLeft() const {
    auto& p = QVHUDProviders::shared();
    const bool bundle = hasCommerceBundle(), sale = saleIsActive();
    // The hook is asked a second time after hasCommerceBundle has asked it, so value_or covers an
    // answer that has become empty in between.
    const double b = bundle ? p.firstExpiringBundleSecondsLeft().value_or(0) : 0;
    const double s = sale ? p.saleSecondsLeft().value_or(0) : 0;
    if (bundle && sale) return std::min(b, s);
    return bundle ? b : sale ? s : 0;
}

// The unlock level itself is enough: with an unlock level of 10, a level 10 player passes. Missing
// properties or a missing player hide the button.
bool QVHUD::showFreeGoldButton() const {
    auto props = QVSharedGameProperties::current();
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!props || !player || player->currentLevel() < props->offerwallUnlockLevel || !props->enableFreeGoldHudButton)
        return false;
    // When the button is kept for nonspenders, missing user information counts as a nonspender and
    // the button stays.
    if (props->onlyShowFreeGoldHudButtonToNonspenders) {
        auto user = QVUserInfo::sharedInstance();
        return !(user && user->isSpender);
    }
    return true;
}

// Decides for each button whether it belongs on screen. During the tutorial all the buttons sorted
// here go to the disabled list, whatever their other conditions say.
void QVHUD::updateHudButtonsStateEnabled(ViewList& enabled, ViewList& disabled) {
    QVBaseHUD::updateHudButtonsStateEnabled(enabled, disabled);
    const bool tutorial = tutorialRunning();
    auto props = QVSharedGameProperties::current();
    auto player = QVPlayerCommon::localPlayerCommon();

    // Both ends of the level window are included: with a minimum of 5 and a maximum of 20, levels
    // 5 and 20 show the button. The level 0 used without a player cannot enable it, since the test
    // also requires a player.
    const std::int32_t level = player ? player->currentLevel() : 0;
    const bool join = player && !player->hasGuild() && !tutorial && props && props->joinGuildHudButtonMinLevel <= level &&
                      level <= props->joinGuildHudButtonMaxLevel;
    sortInto(join, joinAllianceButton, enabled, disabled);
    // The arrow is in neither list, so its visibility is set directly. It points at the button
    // until the player has tapped it once.
    if (join && joinAllianceArrow) joinAllianceArrow->setHidden(QVPlayerCommon::hasClickedJoinAllianceButton());

    const bool sale = showSaleButton() && !tutorial;
    sortInto(sale, bundleSaleButton, enabled, disabled);
    // Writes the time at once, so the button does not appear with an old countdown before the next
    // frame.
    if (sale && bundleSaleTimeLabel)
        bundleSaleTimeLabel->setTitle(QVUtilsCommon::spacelessFormattedStringFromSeconds(static_cast<std::int64_t>(saleSecondsLeft())));
    // Free gold yields to the sale: it is considered only when no sale button is due, so the two
    // are never enabled together.
    sortInto(!showSaleButton() && !tutorial && showFreeGoldButton(), freeGoldButton, enabled, disabled);
    sortInto(props && props->enableRandomTimedReward && !tutorial, randomRewardButton, enabled, disabled);

    // Stays 0 without an active event, a player or a matching item, and 0 keeps the lockbox button
    // away. The badge below shows this same count.
    std::int32_t held = 0;
    auto lockboxEvent = QVLockboxEventStaticObject::activeEvent();
    if (lockboxEvent && player)
        if (auto item = player->itemForItemType(lockboxEvent->lockboxId)) held = item->quantity;
    const bool lockbox = lockboxEvent && !tutorial && held >= 1;
    sortInto(lockbox, lockboxButton, enabled, disabled);
    if (lockbox && lockboxBadge) {
        lockboxBadge->setHidden(false);
        // The badge may be a plain view; the number is written only when it is a label.
        if (auto label = std::dynamic_pointer_cast<XKLabel>(lockboxBadge)) label->setTitle(std::to_string(held));
    }
    // The per-frame refresh skips a hidden label, so this call is what brings the countdown back
    // when a new cooldown has begun.
    if (lockbox) showLockboxCooldown();
}

// Shows the label and its background together while time is left and hides both otherwise. No
// player or no lockbox state counts as 0 seconds left. The old text is left in place when the
// label is hidden.
void QVHUD::showLockboxCooldown() {
    auto player = QVPlayerCommon::localPlayerCommon();
    const auto& state = player ? player->currentLockboxEvent() : nullptr;
    const double left = state ? state->cooldownSecondsLeft() : 0;
    setHiddenIfChanged(lockboxTimeLabel.get(), left <= 0);
    setHiddenIfChanged(lockboxTimeBackground.get(), left <= 0);
    if (left > 0) setTitleIfChanged(lockboxTimeLabel.get(), QVUtilsCommon::formattedStringFromSeconds(static_cast<std::int64_t>(left)));
}

// Hands over the resting position rather than the current one, so offsets from successive calls do
// not add up.
void QVHUD::bounceArrowsWithOffset(float offset) {
    QVBaseHUD::bounceArrowsWithOffset(offset);
    if (joinAllianceArrow && !joinAllianceArrow->isHidden()) placeArrow(*joinAllianceArrow, joinAllianceArrowInitialPosition_, offset);
}

// Takes the reply apart piece by piece. A part of the wrong kind is logged and treated as absent,
// so a bad loot record does not keep the resources from being shown, nor the other way round.
void QVHUD::serviceDidFinishClaimRandomTimedReward(const platform::Value& reply) {
    const platform::Value& rewards = reply["rewards"];
    platform::Value lootValue, resources;
    bool rare = false;
    if (rewards.isDictionary()) {
        lootValue = rewards["loot"];
        resources = rewards["resources"];
        rare = rewards["is_rare"].boolValue();
    } else if (!rewards.isNull()) {
        platform::logWarning("QVHUD: claim reply's \"rewards\" is not a dictionary; nothing shown");
    }
    // The prize is one loot record.
    auto loot = lootValue.isObject() ? std::dynamic_pointer_cast<QVLoot>(lootValue.object()) : nullptr;
    if (!loot && !lootValue.isNull()) platform::logWarning("QVHUD: claim reply's \"loot\" is not a loot record; taken as none");
    // A value of the wrong kind is replaced by null here, so the code below has just a dictionary
    // or nothing to deal with.
    if (!resources.isNull() && !resources.isDictionary()) {
        platform::logWarning("QVHUD: claim reply's \"resources\" is not a dictionary; taken as empty");
        resources = platform::Value();
    }
    auto player = QVPlayerCommon::localPlayerCommon();
    if (randomRewardButton) randomRewardButton->stopAnimating();
    // Runs whatever became of the rewards above, so the player's next wait follows the reply. If
    // the reply carries no such object, the player's timed reward is set to null.
    if (player) player->setRandomTimedReward(reply["player_random_timed_reward"].isObject() ? std::dynamic_pointer_cast<QVRandomTimedReward>(reply["player_random_timed_reward"].object()) : nullptr);
    // Stays empty when there is no loot or when its item is unknown to the game data. The dialog
    // opens if either this or the resources hold something.
    std::optional<QVFloatingLoot> floating;
    if (loot) {
        if (auto item = loot->itemStaticObject()) floating = QVFloatingLoot{item, loot->quantity};
        else platform::logWarning("QVHUD: the claimed loot names item %d, which the game data does not hold", loot->lootType);
    }
    std::optional<platform::Dictionary> gained;
    // An empty dictionary counts as no gain, so a reply without loot or resources opens no dialog.
    if (resources.isDictionary() && !resources.dictionary().empty()) gained = resources.dictionary();
    if (floating || gained) QVFloatingDialog::showLoot(floating, gained, randomRewardButton, 0);
    // Tests the record and not the floating entry, so a rare prize whose item is unknown to the
    // game data still reaches the menu.
    if (rare && loot) showRareRewardMenu(loot);
}

// Without the loot initializer this menu is not shown at all, unlike the event menus below, which
// open without their data.
void QVHUD::showRareRewardMenu(const std::shared_ptr<QVLoot>& loot) {
    auto menu = qvMakeMenuNamed("QVRareRandomTimedRewardMenu");
    if (!menu) return;
    if (!menu->classInfo().findMethod("initWithLoot:")) {
        platform::logWarning("QVRareRandomTimedRewardMenu cannot show a loot record");
        return;
    }
    const auto made = platform::callMethod(*menu, "initWithLoot:", {platform::Value(std::static_pointer_cast<platform::Object>(loot))});
    // An initializer may answer a menu of its own in place of the one it was sent to.
    if (made && made->isObject())
        if (auto other = std::dynamic_pointer_cast<XKDialog>(made->object())) menu = other;
    menu->show();
}

// The error text is not used. The player's timed reward stays as it was, so the button can be
// tapped again.
void QVHUD::serviceDidFinishClaimRandomTimedRewardWithError(const std::string&) {
    if (randomRewardButton) randomRewardButton->stopAnimating();
}

void QVHUD::didTapResourceViewButton() { qvShowMenuNamed("QVProfileMenu"); }

void QVHUD::didTapBundleSaleButton() {
    // The offer may have ended since the last sorting, so the buttons are brought up to date
    // first; the store opens either way.
    updateHudButtons();
    qvShowMenuNamed("QVGoldStoreMenu");
}

void QVHUD::didTapFreeGoldButton() {
    updateHudButtons();
    // The store opens on its last rows, the free-gold offers.
    if (auto store = qvMakeMenuNamed("QVGoldStoreMenu")) {
        platform::callMethod(*store, "initWithScrollingToFreeGold:", {platform::Value(true)});
        store->show();
    }
}

// Picks one of four configuration names. Zero or negative seconds mean open, the same limit
// didTapRandomRewardButton uses, so a button that looks open can be claimed. The returned text is
// a literal and needs no freeing.
const char* QVHUD::randomRewardConfigurationName(double secondsLeft, bool rare) {
    if (secondsLeft > 0) return rare ? "HUD Rare Random Reward Button Closed" : "HUD Random Reward Button Closed";
    return rare ? "HUD Rare Random Reward Button Open" : "HUD Random Reward Button Open";
}

// Without a player, or with time still left, the tap ends in the error popup and nothing is sent.
void QVHUD::didTapRandomRewardButton() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (player && player->secondsLeftForRandomTimedReward() <= 0) {
        // The animation runs while the claim is under way; both the success and the error callback
        // stop it.
        if (randomRewardButton) randomRewardButton->startAnimating();
        QVClaimRandomTimedRewardCommand::claimRandomTimedRewardWithDelegate(sharedAs<QVHUD>());
        return;
    }
    QVErrorPopup::createWithErrorString("CLAIM_RANDOM_REWARD_NOT_READY")->show();
}

void QVHUD::didTapJoinAllianceButton() {
    // Set before updateHudButtons, because that pass reads the flag to hide the arrow.
    QVPlayerCommon::setHasClickedJoinAllianceButton(true);
    updateHudButtons();
    qvShowMenuNamed("QVGuildIntroMenu");
}

void QVHUD::didTapLockboxButton() { qvShowMenuNamed("QVOpenLockboxMenu"); }

// --- the world-map scene's HUD ----------------------------------------------------------------------

std::shared_ptr<QVHUDViewController> QVHUDViewController::create() {
    // Hides the base class's create of the same name. QVHUD::create would build the plain HUD,
    // without the event buttons, radar and goal ticker.
    auto hud = std::make_shared<QVHUDViewController>();
    hud->initialise();
    return hud;
}

void QVHUDViewController::initialise() {
    // The base registers the lockbox listener, so this HUD ends up listening for both lockbox and
    // bundle changes.
    QVHUD::initialise();
    QVBroadcaster::sharedInstance().addEventListener(&QVHUDViewController::onAvailableBundlesUpdated,
                                                     sharedAs<QVHUDViewController>(), QVMsgAvailableBundlesUpdatedEvent::kType);
}

void QVHUDViewController::viewDidLoad() {
    QVHUD::viewDidLoad();
    if (debugInfoImageView) debugInfoImageView->setHidden(true);
    setDebugMenuShown(false);
    // No radar exists yet at this point, so the call just sets the starting visibility: resource
    // strip shown, radar wrapper and chat location button hidden.
    hideRadar();
}

void QVHUDViewController::collectControls(ViewList& c) const {
    QVHUD::collectControls(c);
    c.insert(c.end(), {eventButton, invasionsButton, holdoutButton, wdButton, goalTickerButton, goalTickerTitleLabel,
                       goalTickerActionLabel, radarWrapper, chatLocationButton, basesButton, locationsButton, debugMenuButton,
                       emitterTestButton, debugInfoImageView});
}

void QVHUDViewController::onAvailableBundlesUpdated(QVEvent&) { updateHudButtons(); }

// Adds the four event buttons and sets the timer that tells onPreRender when to sort again.
void QVHUDViewController::updateHudButtonsStateEnabled(ViewList& enabled, ViewList& disabled) {
    QVHUD::updateHudButtonsStateEnabled(enabled, disabled);
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    // Serves as the event that counts for the buttons. Setting it to null below means no usable
    // event; the shared pointer above keeps the object alive throughout.
    QVEventLeaderboardStaticObject* e = event.get();
    if (!e || tutorialRunning()) {
        eventTimer_.reset();
        e = nullptr;
    } else {
        // The post-event period's product is taken in float, as the server's hours are.
        const float post = e->postEventPopupHours * 60 * 60;
        // The event's end is server Unix time: count from the server's now.
        const double until = e->endTime + static_cast<double>(post) - qvrow::serverNow();
        // The timer spans the event and its popup period. An event that ends in 600 seconds with
        // 24 popup hours gives 600 + 86400 = 87000 seconds. Once that moment has passed,
        // onPreRender sees a finished timer and sorts again.
        eventTimer_ = QVTimer::initWithTimeInterval(until);
        if (e->isWorldDomination()) {
            auto props = QVSharedGameProperties::current();
            // World domination can be switched off by property, and missing properties count as
            // off. The event is then handled as if there were none, timer included.
            if (!props || !props->enableWorldDomination) {
                eventTimer_.reset();
                e = nullptr;
            }
        }
    }
    const bool wd = e && e->isWorldDomination(), inv = e && e->isInvasion(), hold = e && e->isHoldout();
    sortInto(wd, wdButton, enabled, disabled);
    sortInto(inv, invasionsButton, enabled, disabled);
    sortInto(hold, holdoutButton, enabled, disabled);
    // The general button takes an event that is none of the three special kinds, so it never
    // stands beside one of their buttons.
    sortInto(e && !wd && !inv && !hold, eventButton, enabled, disabled);
}

void QVHUDViewController::onPreRender(QVMsgPreRenderEvent& event) {
    QVHUD::onPreRender(event);
    // A missing timer counts as finished. While no event is running the buttons are therefore
    // sorted every frame, which is how an event that has just become active gets its button.
    const bool timerDone = !eventTimer_ || eventTimer_->secondsUntilCompletion() <= 0;
    auto& p = QVHUDProviders::shared();
    // An empty answer, from a missing hook or from no bundle, does not trigger a sort; a bundle
    // that has run down to 0 does.
    std::optional<double> bundle = p.firstExpiringBundleSecondsLeft ? p.firstExpiringBundleSecondsLeft() : std::nullopt;
    if (timerDone || (bundle && *bundle <= 0)) updateHudButtons();
}

void QVHUDViewController::goalsChanged() {
    QVHUD::goalsChanged();
    updateRecommendedGoal();
}

// Fills the ticker from the player's recommended goal. Without a goal the button is hidden and the
// labels keep their old text.
void QVHUDViewController::updateRecommendedGoal() {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto goal = player ? player->recommendedGoal() : nullptr;
    if (!goalTickerButton) return;
    if (!goal) {
        goalTickerButton->setHidden(true);
        return;
    }
    auto props = QVSharedGameProperties::current();
    // The property decides only the visibility; the labels are filled even when the ticker is
    // switched off.
    goalTickerButton->setHidden(!(props && props->enableGoalTicker));
    auto def = goal->definition();
    if (goalTickerTitleLabel) goalTickerTitleLabel->setTitle(platform::uppercaseStringGetter(def ? def->tickerText : std::string()));
    const bool met = goal->requirementsMet();
    if (goalTickerActionLabel) {
        goalTickerActionLabel->setTitle(XKLocalizer::sharedInstance()->localizeString(met ? "CLAIM_REWARD" : "VIEW"));
        // A goal ready to be claimed shows its action in every case. An unfinished one offers to
        // view it only when the show-me property is on.
        goalTickerActionLabel->setHidden(!(met || (props && props->enableGoalShowMe)));
    }
}

// Exact counterpart of hideBottomHUD: the bases button is both enabled and shown, the locations
// button just shown. A control added to one method belongs in the other too.
void QVHUDViewController::showBottomHUD() {
    QVHUD::showBottomHUD();
    if (basesButton) {
        basesButton->setEnabled(true);
        basesButton->setHidden(false);
    }
    if (locationsButton) locationsButton->setHidden(false);
}

void QVHUDViewController::hideBottomHUD() {
    QVHUD::hideBottomHUD();
    if (basesButton) {
        basesButton->setEnabled(false);
        basesButton->setHidden(true);
    }
    if (locationsButton) locationsButton->setHidden(true);
}

// The radar and the resource strip take turns. This hides the strip and reveals the radar wrapper
// and the chat location button; hideRadar reverses all three.
void QVHUDViewController::showRadar() {
    platform::logInfo("SHOW RADAR");
    radar_ = QVRadarView::create();
    if (radarWrapper) radarWrapper->addSubview(radar_->view());
    if (resourceView) resourceView->setHidden(true);
    if (radarWrapper) radarWrapper->setHidden(false);
    if (chatLocationButton) chatLocationButton->setHidden(false);
}

void QVHUDViewController::hideRadar() {
    platform::logInfo("HIDE RADAR");
    if (radar_) {
        // The view is asked for only if it has been loaded, and it leaves its parent before the
        // radar itself is released.
        if (radar_->isViewLoaded()) radar_->view()->removeFromSuperview();
        radar_.reset();
    }
    if (resourceView) resourceView->setHidden(false);
    if (radarWrapper) radarWrapper->setHidden(true);
    if (chatLocationButton) chatLocationButton->setHidden(true);
}

void QVHUDViewController::setDebugMenuShown(bool) {
    if (debugMenuButton) debugMenuButton->setHidden(true);
    if (emitterTestButton) emitterTestButton->setHidden(true);
}

// Sends out the overlay event that didTapGoalTickerButton prepared before the claim, so the reward
// texts appear only after the claim has gone through. The sound plays with or without such an
// event.
void QVHUDViewController::serviceDidFinishClaimReward() {
    if (claimRewardOverlayEvent_) QVBroadcaster::sharedInstance().dispatchEvent(claimRewardOverlayEvent_);
    QVAbstractAudio::playFrameworkFriendlySound("claim_reward.aifc");
}

// Builds the floating texts of a goal's reward, resources first and items after them. A goal
// without a definition has no rewards to add.
platform::Array QVHUDViewController::getClaimGoalFloatingTextEntries(const QVGoal& goal) const {
    platform::Dictionary resources;
    platform::Array entries;
    auto def = goal.definition();
    if (def) {
        using R = QVResourceType;
        // Rewards of 0 are left out below, and so is a type that has no resource name.
        const std::pair<R, std::int32_t> rewards[] = {{R::Iron, def->ironReward},       {R::Oil, def->oilReward},     {R::Titanium, def->titaniumReward},
                                                      {R::Uranium, def->uraniumReward}, {R::Money, def->moneyReward}, {R::Power, def->powerReward}};
        // The floating texts know resources by name.
        for (const auto& [type, amount] : rewards)
            if (auto name = QVResourceTypes::resourceNameForType(type); amount != 0 && name) resources.set(*name, platform::Value(amount));
    }
    entries = QVFloatingDialog::standardEntryArrayWithFormat(2, resources);
    if (!def || def->itemRewardJson.empty()) return entries;
    auto items = JSONValue(def->itemRewardJson);
    // Text that does not parse, or parses to something other than a dictionary, leaves the
    // resource entries as the whole result.
    if (!items || !items->isDictionary()) return entries;
    // Keys are item ids written as text and values are quantities: {"12": 3} stands for three of
    // item 12.
    for (const auto& [key, quantity] : items->dictionary()) {
        char* end = nullptr;
        const long id = std::strtol(key.c_str(), &end, 10);
        // Accepts a key only if the number reaches to its end. "12" passes; "12a", "abc" and an
        // empty key are skipped without stopping the loop.
        if (end == key.c_str() || *end != '\0') continue;
        auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(static_cast<std::int32_t>(id));
        // An id that the item table does not hold is left out without a message.
        if (row) entries.push_back(platform::Value(QVFloatingDialog::standardEntryForItem(*row, static_cast<std::int32_t>(quantity.intValue()))));
    }
    return entries;
}

namespace {
// The boards on their event tab; a dialog without one opens on its first tab.
void showBoardsOnEventTab() {
    auto menu = qvMakeMenuNamed("QVLeaderboardMenu");
    if (!menu) return;
    if (menu->classInfo().findMethod("initWithInitialTabIndex:")) platform::callMethod(*menu, "initWithInitialTabIndex:", {platform::Value(2)});
    menu->show();
}
}  // namespace

void QVHUDViewController::didTapEventButton() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    // The event can end between drawing the button and the tap. The buttons are then sorted again,
    // and the boards open without a chosen tab.
    if (!event) {
        updateHudButtons();
        qvShowMenuNamed("QVLeaderboardMenu");
        return;
    }
    // Before the event starts the announcement opens; during and after it, the boards do.
    if (QVEventLeaderboardStaticObject::hasActivePreEvent()) qvShowMenuNamed("QVLeaderboardEventMenu");
    else showBoardsOnEventTab();
}

void QVHUDViewController::didTapInvasionsButton() {
    // With no event left, the tap just sorts the buttons again and opens nothing, unlike the
    // general event button.
    if (!QVEventLeaderboardStaticObject::getActiveEvent()) return updateHudButtons();
    // Three phases, tested in order: the announcement before the event, the main menu during it,
    // the boards afterwards.
    if (auto pre = QVEventLeaderboardStaticObject::getActivePreEvent()) {
        // The announcement names the event it announces.
        auto menu = qvMakeMenuNamed("QVInvasionsPromoMenu");
        if (!menu) return;
        // The initializer is looked up before it is called; a menu that lacks it is still shown,
        // without the event.
        if (menu->classInfo().findMethod("initWithEventLeaderboardStaticObject:"))
            platform::callMethod(*menu, "initWithEventLeaderboardStaticObject:", {platform::Value(std::static_pointer_cast<platform::Object>(pre))});
        menu->show();
    } else if (QVEventLeaderboardStaticObject::hasActiveDuringEvent()) {
        qvShowMenuNamed("QVInvasionsMainMenu");
    } else {
        showBoardsOnEventTab();
    }
}

// Follows the same three phases as invasions, but asks the event object itself and not the static
// queries.
void QVHUDViewController::didTapHoldoutButton() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    if (!event) return updateHudButtons();
    if (event->isPreEvent()) {
        auto menu = qvMakeMenuNamed("QVHoldoutPreEventMenu");
        if (!menu) return;
        if (menu->classInfo().findMethod("initWithEventLeaderboardStaticObject:"))
            platform::callMethod(*menu, "initWithEventLeaderboardStaticObject:", {platform::Value(std::static_pointer_cast<platform::Object>(event))});
        menu->show();
    } else if (event->isDuringEvent()) {
        // Without a stronghold tab 2 is the ranking.
        auto menu = qvMakeMenuNamed("QVHoldoutMainMenu");
        if (!menu) return;
        if (menu->classInfo().findMethod("initWithTab:tile:")) platform::callMethod(*menu, "initWithTab:tile:", {platform::Value(2), platform::Value()});
        menu->show();
    } else {
        showBoardsOnEventTab();
    }
}

void QVHUDViewController::didTapDebugMenuButton() { qvShowMenuNamed("QVDebugMenu"); }

void QVHUDViewController::didTapWorldDominationButton() {
    // Must come before the menu is shown, or the new menu would be closed along with the old
    // dialogs.
    XKDialogManager::sharedDialogManager()->dismissAllDialogs();
    qvShowMenuNamed("QVWDMenu");
}

// Tries three outcomes in order: claim a finished goal, lead the player to an unfinished one, or
// open its details.
void QVHUDViewController::didTapGoalTickerButton() {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto goal = player ? player->recommendedGoal() : nullptr;
    if (!goal) return;
    auto props = QVSharedGameProperties::current();
    if (goal->requirementsMet()) {
        // Prepared before the command goes out, so the event is ready whenever the reply arrives.
        // The reward texts are taken from the goal as it stands at the tap, and a later claim
        // replaces them.
        claimRewardOverlayEvent_ = std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(view(), getClaimGoalFloatingTextEntries(*goal));
        QVGoalClaimRewardCommand::claimRewardWithDelegate(sharedAs<QVHUDViewController>(), goal->goalId);
        return;
    }
    // A show-me type of 0, or the property being off, passes the goal on to the detail menu.
    if (goal->showMeType() != 0 && props && props->enableGoalShowMe) {
        auto& p = QVHUDProviders::shared();
        if (p.showMeGoal) p.showMeGoal(goal);
        return;
    }
    // The recommended goal in full.
    if (auto detail = qvMakeMenuNamed("QVGoalDetailMenu")) {
        if (detail->classInfo().findMethod("initWithGoal:"))
            platform::callMethod(*detail, "initWithGoal:", {platform::Value(std::static_pointer_cast<platform::Object>(goal))});
        detail->show();
    }
}

// Puts the hometown first and the other bases in order of id: hometown 7 with bases 5 and 3 gives
// 7, 3, 5. The list is taken by value, so the caller's own order is untouched.
std::vector<std::shared_ptr<QVTown>> QVHUDViewController::sortedBases(std::vector<std::shared_ptr<QVTown>> towns) {
    // Null towns go first, because the comparison below dereferences both sides.
    std::erase(towns, nullptr);
    std::stable_sort(towns.begin(), towns.end(), [](const auto& a, const auto& b) {
        if (a->isHometown() != b->isHometown()) return a->isHometown();
        return a->townId() < b->townId();
    });
    return towns;
}

// Picks the base to jump to. Expects the order made by sortedBases, in which the hometown is at
// the front, and answers null for an empty list.
std::shared_ptr<QVTown> QVHUDViewController::nextBase(const std::vector<std::shared_ptr<QVTown>>& sorted, QVPlanePoint camera) {
    if (sorted.empty()) return nullptr;
    std::size_t nearest = 0;
    double best = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Turns hex coordinates into plane coordinates: each row shifts x by half a hex and lies
        // half the square root of 3 further in y. Hex (2, 4) lands at (4, 3.46).
        const double x = sorted[i]->hexX() + 0.5 * sorted[i]->hexY(), y = 0.8660254037844386 * sorted[i]->hexY();
        const double d = std::hypot(x - camera.x, y - camera.y);
        // The first base sets the starting distance. The strict comparison keeps the earlier base
        // when two are equally far away.
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    // A camera already near a base moves on to the following one, and the remainder wraps the end
    // round to the front: index 2 of 3 gives (2 + 1) % 3 = 0. A single base leads to itself. From
    // further away the jump goes to the front of the list.
    if (best < kNearBaseDistance) return sorted[(nearest + 1) % sorted.size()];
    return sorted.front();
}

// Reverses the conversion in nextBase and then changes to the coordinates shown to players. Point
// (4.1, 3.5) gives about (2.08, 4.04), which rounds to hex (2, 4) and is returned as (4, 4).
std::pair<std::int32_t, std::int32_t> QVHUDViewController::playerFacingHexAt(QVPlanePoint point) {
    // Axial coordinates of the point, rounded to the hex through cube coordinates.
    const double fy = point.y / 0.8660254037844386, fx = point.x - 0.5 * fy;
    // The three cube coordinates sum to 0, but rounding each on its own can break that.
    const double fz = -fx - fy;
    double rx = std::round(fx), ry = std::round(fy), rz = std::round(fz);
    const double dx = std::abs(rx - fx), dy = std::abs(ry - fy), dz = std::abs(rz - fz);
    // The coordinate with the largest rounding error is worked out again from the other two. For
    // (0.45, 0.4, -0.85) rounding gives (0, 0, -1); x was furthest off and becomes 1, so the sum
    // is 0 again. If z is the worst, nothing needs mending, as z is not returned.
    if (dx > dy && dx > dz) rx = -ry - rz;
    else if (dy > dz) ry = -rx - rz;
    const auto x = static_cast<std::int32_t>(rx), y = static_cast<std::int32_t>(ry);
    // Half the row is added to the column to undo the slant of the axes. Integer division cuts
    // toward zero, so row 5 adds 2 and row -3 adds -1.
    return {x + y / 2, y};
}

void QVHUDViewController::didTapBasesButton() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // The map's camera: nothing in the client makes it the active one.
    const auto game = QVGameCommon::sharedInstance();
    auto camera = game && game->camera() ? game->camera() : QVCamera::activeCamera();
    if (!player || !camera) return;
    // Repeated taps walk through the bases: each jump brings the camera to a base, and the next
    // tap finds it near that one and picks the following.
    auto target = nextBase(sortedBases(player->towns()), camera->cameraPos());
    if (!target) return;
    qvJumpCameraToHex(target->hexX(), target->hexY());
}

void QVHUDViewController::didTapLocationsButton() { qvShowMenuNamed("QVBookmarksMenu"); }

void QVHUDViewController::didTapChatLocationButton() {
    // Dialogs are closed even if no camera is found afterwards; the chat then stays shut.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    auto camera = QVCamera::activeCamera();
    if (!camera) return;
    const auto [x, y] = playerFacingHexAt(camera->cameraPos());
    // The location is passed as plain text, the two numbers joined by a comma, such as "4,4". The
    // chat is opened through the shared HUD instance and not through this object.
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(-1, std::to_string(x) + "," + std::to_string(y));
}

void QVHUDViewController::didTapFacebookButton() { qvShowMenuNamed("QVFacebookLoginPopup"); }
void QVHUDViewController::didTapFacebookLogoutButton() {
    if (auto account = QVSocialNetworkAccount::shared()) account->logout();
}
void QVHUDViewController::didTapFacebookPostButton() {
    if (auto account = QVSocialNetworkAccount::shared()) account->testPost();
}
