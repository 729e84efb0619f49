/*
 * Runs the HUD shared by the scenes: it fills the labels, the bar, the goal arrows and the button
 * column from the local player, and opens menus by class name. Setup goes create(), initialise(),
 * then viewDidLoad() once the configured controls exist. From then on onPreRender() polls
 * experience, gold and goal times each frame, while goal and guild changes arrive as delegate
 * calls that redo only the arrows or the column. Two flags, for the bottom part being shown and
 * the main buttons being disabled, together with the open chat menu decide what is visible and
 * tappable, so code that changes one has to rerun the matching update method.
 */
#include "game/hud/QVBaseHUD.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUDChatPanel.h"
#include "game/model/QVGoal.h"
#include "game/ui/QVButton.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
// The strings are the names by which configurations and taps reach these members, so renaming one
// here breaks whatever refers to it by text. The five methods carry a trailing colon in their
// registered names although the C++ functions take no argument.
void describeHUD(platform::ClassInfo& i) {
    using H = QVBaseHUD;
    XK_PROPERTY(i, H, resourcesMoreButton);
    XK_PROPERTY(i, H, addGoldButton);
    XK_PROPERTY(i, H, menuButton);
    XK_PROPERTY(i, H, profileButton);
    XK_PROPERTY(i, H, missionButton);
    XK_PROPERTY(i, H, xpProgressBar);
    XK_PROPERTY(i, H, xpLabel);
    XK_PROPERTY(i, H, goldLabel);
    XK_PROPERTY(i, H, limitedMissionTimeLabel);
    XK_PROPERTY(i, H, missionIconImageView);
    XK_PROPERTY(i, H, infoImage);
    XK_PROPERTY(i, H, goalArrow);
    XK_PROPERTY(i, H, limitedGoalArrow);
    XK_PROPERTY(i, H, chatPanel);
    XK_PROPERTY(i, H, missionBadge);
    XK_PROPERTY(i, H, arrowBounceTime);
    XK_PROPERTY(i, H, arrowBounceDistance);
    XK_PROPERTY(i, H, hudButtonsPadding);
    i.addProperty(xk::makeWrappedProperty<H, XKGraphicLocation>(
        "hudButtonsStartLocation", [](H& h, const XKGraphicLocation& l) { h.hudButtonsStartLocation = l; },
        [](const H& h) { return h.hudButtonsStartLocation; }));
    i.addMethod("didTapMenuButton:", platform::bindMethod(&H::didTapMenuButton));
    i.addMethod("didTapXPViewButton:", platform::bindMethod(&H::didTapXPViewButton));
    i.addMethod("didTapChatPanelButton:", platform::bindMethod(&H::didTapChatPanelButton));
    i.addMethod("didTapAddGoldButton:", platform::bindMethod(&H::didTapAddGoldButton));
    i.addMethod("didTapGoalsButton:", platform::bindMethod(&H::didTapGoalsButton));
}

// Held weakly, so being the shared HUD does not keep a controller alive; once its owner lets go,
// sharedInstance() answers null.
std::weak_ptr<QVBaseHUD>& shared() {
    static std::weak_ptr<QVBaseHUD> hud;
    return hud;
}
std::string& mainMenuClassName() {
    static std::string name;
    return name;
}
}  // namespace

PLATFORM_CLASS_IMPL(QVHUDView, QVOverlayView)
PLATFORM_CLASS_IMPL_WITH(QVBaseHUD, XKViewController, describeHUD)

namespace {
// Null comes back for an empty name, an unregistered class, a class that cannot be created and an
// object that is not a T, and all four log the same line. An empty name is logged as "main menu",
// the one class name here that starts out empty until it is set.
template <class T>
std::shared_ptr<T> makeNamed(const std::string& className) {
    const platform::ClassInfo* cls = className.empty() ? nullptr : platform::ClassRegistry::shared().find(className);
    std::shared_ptr<T> object;
    if (cls && cls->canCreate()) object = std::dynamic_pointer_cast<T>(cls->create());
    if (!object) platform::logInfo("%s not available", className.empty() ? "main menu" : className.c_str());
    return object;
}
}  // namespace

platform::ObjectPtr qvMakeObjectNamed(const std::string& className) { return makeNamed<platform::Object>(className); }
std::shared_ptr<XKDialog> qvMakeMenuNamed(const std::string& className) { return makeNamed<XKDialog>(className); }

std::shared_ptr<XKDialog> qvShowMenuNamed(const std::string& className) {
    auto dialog = qvMakeMenuNamed(className);
    if (dialog) dialog->show();
    return dialog;
}

std::shared_ptr<XKDialog> qvShowMenuNamed(const std::string& className, const char* initializer, const std::vector<platform::Value>& args) {
    auto menu = qvMakeMenuNamed(className);
    if (!menu) return nullptr;
    // Checked before the call so that a dialog which could not be set up is never shown half made.
    if (!menu->classInfo().findMethod(initializer)) {
        platform::logWarning("%s has no %s", className.c_str(), initializer);
        return nullptr;
    }
    // The initialiser may answer a different dialog, which then replaces the one made here. With
    // no answer, or one that is not a dialog, the first object is kept and shown.
    const auto made = platform::callMethod(*menu, initializer, args);
    if (made && made->isObject())
        if (auto other = std::dynamic_pointer_cast<XKDialog>(made->object())) menu = other;
    menu->show();
    return menu;
}

// initialise() hands out shared pointers to this object, which do not exist until make_shared has
// finished, so it cannot run from the constructor.
std::shared_ptr<QVBaseHUD> QVBaseHUD::create() {
    auto hud = std::make_shared<QVBaseHUD>();
    hud->initialise();
    return hud;
}

std::shared_ptr<QVBaseHUD> QVBaseHUD::sharedInstance() { return shared().lock(); }
void QVBaseHUD::setMainMenuClass(std::string className) { mainMenuClassName() = std::move(className); }
const std::string& QVBaseHUD::mainMenuClass() { return mainMenuClassName(); }

void QVBaseHUD::initialise() {
    auto self = sharedAs<QVBaseHUD>();
    QVBroadcaster::sharedInstance().addEventListener(&QVBaseHUD::onPreRender, self, QVMsgPreRenderEvent::kType);
    // No ordinary gold amount equals -1, so the first frame writes the gold label even when the
    // player has 0.
    displayedGoldAmount_ = -1;
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    showingBottomHUD_ = true;
    // A newer HUD takes over this slot at once, even while an older one is still alive.
    shared() = self;
}

// Order matters: controls are placed and the layout is adjusted for the device before
// setupGoalArrow() reads the arrows' locations as their resting places, so any shift made by the
// adjustment is included.
void QVBaseHUD::viewDidLoad() {
    XKViewController::viewDidLoad();
    std::vector<std::shared_ptr<platform::ui::View>> controls;
    collectControls(controls);
    for (const auto& c : controls) {
        if (!c) continue;
        if (!c->superview()) view()->addSubview(c);
        // Each button's action (named after the button) comes to this HUD unless configured elsewhere.
        if (auto b = std::dynamic_pointer_cast<XKButton>(c); b && !b->target()) b->setTarget(sharedAs<QVBaseHUD>());
    }
    XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*view());
    // The picture takes no touches, so it does not swallow a tap meant for a control under it.
    if (missionIconImageView) missionIconImageView->setUserInteractionEnabled(false);
    setupGoalArrow();
    updateHudButtons();
}

// Controls that were not configured go in as null, and viewDidLoad() skips them. An override
// should keep the entries of its base, or those controls are neither added to the view nor given a
// target.
void QVBaseHUD::collectControls(std::vector<std::shared_ptr<platform::ui::View>>& c) const {
    c.insert(c.end(), {resourcesMoreButton, addGoldButton, menuButton, profileButton, missionButton, xpProgressBar, xpLabel,
                       goldLabel, limitedMissionTimeLabel, missionIconImageView, infoImage, goalArrow, limitedGoalArrow,
                       chatPanel, missionBadge});
}

// For example 50 of 200 gives 0.25, and 5 of 0 divides to infinity and is held to 1. The NaN test
// has to come before the clamp, whose comparisons are all false for NaN and would let it through.
float QVBaseHUD::experienceFraction(std::int32_t sinceLastLevelUp, std::int32_t increment) {
    const float f = static_cast<float>(sinceLastLevelUp) / static_cast<float>(increment);
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0f, 1.0f);
}

// Runs every frame, so each label and the bar are compared with their new value first and written
// only on a change.
void QVBaseHUD::onPreRender(QVMsgPreRenderEvent& event) {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (player) {
        if (xpLabel) {
            const std::string level = std::to_string(player->currentLevel());
            if (xpLabel->title() != level) xpLabel->setTitle(level);
        }
        if (xpProgressBar) {
            const float f = experienceFraction(player->expSinceLastLevelUp(), player->expIncrement());
            if (xpProgressBar->percent() != f) xpProgressBar->setPercent(f);
        }
    }
    const std::int32_t gold = QVUtilsCommon::gold();
    if (gold != displayedGoldAmount_) {
        displayedGoldAmount_ = gold;
        if (goldLabel) goldLabel->setTitle(QVUtilsCommon::goldAsString());
    }
    bounceArrow(event.seconds());

    // The countdown shows the goal that runs out first among active ones that are limited or
    // personal: with 300 and 90 seconds left it shows 90. INT32_MAX is only the starting value for
    // the minimum and is not displayed, because the label stays hidden until a goal has counted.
    bool counted = false;
    std::int32_t smallest = INT32_MAX;
    if (player) {
        for (const auto& goal : player->activeGoals()) {
            if (!goal->isActiveNow() || !(goal->isLimited() || goal->isPersonal())) continue;
            counted = true;
            smallest = std::min(smallest, goal->deltaLimitedTimeLeft());
        }
    }
    const char* wanted = kMissionButtonConfiguration;
    if (limitedMissionTimeLabel) {
        limitedMissionTimeLabel->setHidden(!counted);
        if (counted) {
            const std::string text = QVUtilsCommon::formattedStringFromSeconds(smallest);
            if (limitedMissionTimeLabel->title() != text) limitedMissionTimeLabel->setTitle(text);
        }
    }
    // The button's look depends on the goals alone, so it switches to the timer configuration even
    // when no time label is configured.
    if (counted) wanted = kMissionButtonTimerConfiguration;
    // Laying the button out again every frame would cost a re-layout per frame.
    if (missionButton && (!missionButton->configuration() || missionButton->configuration()->name() != wanted))
        missionButton->setConfiguration(XKConfiguration::configurationNamed(wanted));
}

// An override adds its optional buttons to one list or the other. Null entries must stay out,
// since updateHudButtons() uses every entry without a check.
void QVBaseHUD::updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                             std::vector<std::shared_ptr<platform::ui::View>>&) {
    if (missionButton) enabled.push_back(missionButton);
}

// Stacks the enabled buttons from the start location, ordered by tag, with equal tags keeping the
// order they were added in. With a start of 10, padding of 4 and heights 40 and 30, they sit at 10
// and 54. Disabled buttons are hidden and add nothing to the running offset, so they leave no gap.
void QVBaseHUD::updateHudButtons() {
    std::vector<std::shared_ptr<platform::ui::View>> enabled, disabled;
    updateHudButtonsStateEnabled(enabled, disabled);
    for (const auto& b : disabled) {
        b->setHidden(true);
        b->setUserInteractionEnabled(false);
        if (auto k = std::dynamic_pointer_cast<XKView>(b)) k->setEnabled(false);
    }
    std::stable_sort(enabled.begin(), enabled.end(), [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    float running = hudButtonsStartLocation.offset.vertical;
    for (const auto& b : enabled) {
        b->setHidden(false);
        b->setUserInteractionEnabled(true);
        auto k = std::dynamic_pointer_cast<XKView>(b);
        if (k) {
            // A button in the column can be visible yet not enabled while the main buttons are
            // disabled, which is why setMainButtonsDisabled() runs this method again.
            k->setEnabled(!mainButtonsDisabled_);
            XKGraphicLocation loc = hudButtonsStartLocation;
            loc.offset.vertical = running;
            k->setLocation(loc);
        }
        running += static_cast<float>(b->frame().height) + hudButtonsPadding;
    }
}

// A resting point of (0, 0) means not captured yet. Once set it is kept, because on later calls
// the arrow may be in the middle of a bounce and its current location would be wrong as a base.
void QVBaseHUD::captureResting(const XKImageView* arrow, CGPoint& resting) {
    if (!arrow || resting.x != 0 || resting.y != 0) return;
    resting = {arrow->location().offset.horizontal, arrow->location().offset.vertical};
}

// At most one arrow shows: the limited one if unread limited or personal goals exist, otherwise
// the plain one for other new goals, and neither without a player or new goals. Resetting the
// timer restarts the bounce from the resting place.
void QVBaseHUD::setupGoalArrow() {
    auto player = QVPlayerCommon::localPlayerCommon();
    const bool fresh = player && player->newGoalsAvailable();
    const bool limited = fresh && (player->hasUnreadLimitedGoals() || player->hasUnreadPersonalGoals());
    if (goalArrow) goalArrow->setHidden(!fresh || limited);
    if (limitedGoalArrow) limitedGoalArrow->setHidden(!limited);
    arrowBounceTimer_ = 0;
    captureResting(goalArrow.get(), goalArrowInitialPosition_);
    captureResting(limitedGoalArrow.get(), limitedGoalArrowInitialPosition_);
}

void QVBaseHUD::goalsChanged() { setupGoalArrow(); }
void QVBaseHUD::guildChanged(const std::shared_ptr<QVGuild>&) { updateHudButtons(); }

// The cosine term runs from 0 to 2, so half of it times the distance moves the arrow between 0 and
// arrowBounceDistance. With the defaults it is at 0 at the start, at 10 after about 0.94 seconds
// and back after about 1.88. arrowBounceTime divides the angle, so it is not the period itself and
// must not be 0.
void QVBaseHUD::bounceArrow(double seconds) {
    arrowBounceTimer_ += seconds;
    const double d = (1 - std::cos(arrowBounceTimer_ / arrowBounceTime)) * arrowBounceDistance * 0.5;
    bounceArrowsWithOffset(static_cast<float>(d));
}

// The offset is added to the resting place and not to the current location, so frames do not
// accumulate. Only the horizontal offset moves, and the rest of the location is kept.
void QVBaseHUD::placeArrow(XKImageView& arrow, const CGPoint& resting, float displacement) {
    XKGraphicLocation loc = arrow.location();
    loc.offset = {static_cast<float>(resting.x) + displacement, static_cast<float>(resting.y)};
    arrow.setLocation(loc);
}

void QVBaseHUD::bounceArrowsWithOffset(float offset) {
    if (goalArrow && !goalArrow->isHidden()) placeArrow(*goalArrow, goalArrowInitialPosition_, offset);
    if (limitedGoalArrow && !limitedGoalArrow->isHidden()) placeArrow(*limitedGoalArrow, limitedGoalArrowInitialPosition_, offset);
}

void QVBaseHUD::showBottomHUD() {
    showingBottomHUD_ = true;
    updateBottomHudVisibility();
}

void QVBaseHUD::hideBottomHUD() {
    showingBottomHUD_ = false;
    updateBottomHudVisibility();
}

// Even with the bottom part shown, the chat ticker stays hidden while a chat menu is held.
void QVBaseHUD::updateBottomHudVisibility() {
    if (showingBottomHUD_) {
        if (chatPanel) chatPanel->setHidden(chatMenu_ != nullptr);
        if (menuButton) {
            menuButton->setHidden(false);
            menuButton->setEnabled(!mainButtonsDisabled_);
        }
    } else {
        if (chatPanel) chatPanel->setHidden(true);
        if (menuButton) {
            menuButton->setEnabled(false);
            menuButton->setHidden(true);
        }
    }
}

void QVBaseHUD::setMainButtonsDisabled(bool disabled) {
    mainButtonsDisabled_ = disabled;
    for (const auto& b : {resourcesMoreButton, addGoldButton, menuButton, profileButton})
        if (b) b->setEnabled(!disabled);
    // Has to follow the loop, which also enables menuButton: if the bottom part is hidden, this
    // turns the button off again.
    updateBottomHudVisibility();
    updateHudButtons();
}

void QVBaseHUD::openChatMenu(std::int32_t chatViewType, const std::optional<std::string>& message) {
    // Done before chatMenu_ is tested, so if the dismissal ends in chatMenuClosed(), a new menu is
    // built below instead of reusing the closed one.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    if (chatMenu_) {
        platform::callMethod(*chatMenu_, "selectTab:", {platform::Value(chatViewType)});
        if (message) platform::callMethod(*chatMenu_, "beginInputWithMessage:", {platform::Value(*message)});
        return;
    }
    chatMenu_ = qvMakeMenuNamed("QVChatMenu");
    // With no chat menu class available the member stays null, so the ticker remains visible.
    if (!chatMenu_) return;
    platform::callMethod(*chatMenu_, "initWithChatViewType:message:",
                         {platform::Value(chatViewType), message ? platform::Value(*message) : platform::Value()});
    chatMenu_->show();
    updateBottomHudVisibility();
}

// Whoever closes the chat menu must call this: the HUD owns the dialog through chatMenu_, and
// until it is cleared the ticker stays hidden and openChatMenu() keeps talking to the old menu.
void QVBaseHUD::chatMenuClosed() {
    chatMenu_.reset();
    updateBottomHudVisibility();
}

void QVBaseHUD::didTapMenuButton() { qvShowMenuNamed(mainMenuClass()); }
void QVBaseHUD::didTapXPViewButton() { qvShowMenuNamed("QVProfileMenu"); }
void QVBaseHUD::didTapChatPanelButton() { openChatMenu(-1, std::nullopt); }
void QVBaseHUD::didTapAddGoldButton() { qvShowMenuNamed("QVGoldStoreMenu"); }
void QVBaseHUD::didTapGoalsButton() { qvShowMenuNamed("QVGoalsMenu"); }
