/*
 * Runs the tutorial overlay: it aims an arrow or a swiping hand at the current target and turns
 * the player's action into a request to advance. A step arrives through pointToHex or
 * pointToViewNamed, which record the target; input is then locked down to that target. The
 * pre-render handler retries a name lookup that has not succeeded yet and places the pointer again
 * each frame. Completion comes from observers on the target view, a tile tap, Done or a broadcast
 * message, and is passed to the tutorial, which is held weakly. The input locks act on whole
 * control classes, so the controller sets them on creation and lifts them in its destructor.
 */
#include "game/tutorial/QVTutorialViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/session/QVGameCommon.h"
#include "game/tutorial/QVTutorial.h"
#include "game/ui/QVBouncingArrow.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVViewLookup.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::ui::Point;
using platform::ui::View;

namespace {
void describeQVTutorialViewController(platform::ClassInfo& i) {
    using C = QVTutorialViewController;
    XK_PROPERTY(i, C, messageBox);
    XK_PROPERTY(i, C, messageLabel);
    XK_PROPERTY(i, C, doneButton);
    XK_PROPERTY(i, C, skipButton);
    XK_PROPERTY(i, C, arrow);
    XK_PROPERTY(i, C, hand);
    i.addMethod("didTapDoneButton:", platform::bindMethod(&C::didTapDoneButton));
    i.addMethod("didTapSkipButton:", platform::bindMethod(&C::didTapSkipButton));
    // The string must stay equal to the one that watch and unwatch give the slider, since the
    // action is found by this name.
    i.addMethod("sliderValueChanged:", platform::bindMethod(&C::sliderValueChanged));
}
// Every button lock made here starts from these names, so buttons that carry them work whatever
// the step points at.
const std::vector<std::string> kAlwaysEnabled = {"Skip", "TutorialEnabledButton"};
// A drag can end with the finger off the slider, so both kinds of release count. The value is
// judged at release and not while the thumb passes over the target.
constexpr unsigned kSliderRelease = platform::ui::kControlEventTouchUpInside | platform::ui::kControlEventTouchUpOutside;
}  // namespace

PLATFORM_CLASS_IMPL(QVTutorialView, QVOverlayView)
PLATFORM_CLASS_IMPL(QVTutorialArrow, QVBouncingArrow)
PLATFORM_CLASS_IMPL(QVTutorialHand, XKImageView)
PLATFORM_CLASS_IMPL_WITH(QVTutorialViewController, XKViewController, describeQVTutorialViewController)

void qvRegisterTutorialClasses() {
    // Later calls do nothing, so callers need not agree on who registers first.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVTutorialView::staticClassInfo(), &QVTutorialArrow::staticClassInfo(),
                                                &QVTutorialHand::staticClassInfo(), &QVTutorialViewController::staticClassInfo()})
            r.registerClass(*info);
    });
}

// One host is shared by the process and built on first use. Its hooks may be unset, so callers
// here test each one before calling it.
QVTutorialHost& QVTutorialHost::current() {
    static QVTutorialHost host;
    return host;
}

// --- arrow and hand ---------------------------------------------------------------------------------

const char* QVTutorialArrow::configurationName(std::int32_t direction, bool big) {
    // The default takes 3 and also 4, the code the step file's rules give to a step without a
    // target.
    switch (direction) {
    case 0: return big ? "Tutorial Arrow Big Left" : "Tutorial Arrow Small Left";
    case 1: return big ? "Tutorial Arrow Big Right" : "Tutorial Arrow Small Right";
    case 2: return big ? "Tutorial Arrow Big Up" : "Tutorial Arrow Small Up";
    default: return big ? "Tutorial Arrow Big Down" : "Tutorial Arrow Small Down";
    }
}

namespace {
// The tutorial's directions: 0 left, 1 right, 2 up, anything else down (the way the arrow points).
QVArrowSide tutorialArrowSide(std::int32_t direction) {
    // The arrow stands on the side opposite to the way it points: one that points left has to sit
    // right of its target.
    switch (direction) {
    case 0: return QVArrowSide::RightOfTarget;
    case 1: return QVArrowSide::LeftOfTarget;
    case 2: return QVArrowSide::BelowTarget;
    default: return QVArrowSide::AboveTarget;
    }
}
}  // namespace

QVArrowSide QVTutorialArrow::sideFor(std::int32_t d) const { return tutorialArrowSide(d); }

Point QVTutorialArrow::placement(const platform::Rect& r, std::int32_t direction, double w, double h, double t, double bounceTime,
                                 double bounceDistance) {
    return qvBouncingArrowOrigin(r, tutorialArrowSide(direction), w, h, t, bounceTime, bounceDistance);
}

// The four times are consecutive phases of one loop: wait at the start, swipe, wait at the end,
// stay hidden. The hex pointer passes 130, 0, 0.6, 0, 0, which is a swipe of 130 that restarts
// every 0.6 seconds without a pause.
void QVTutorialHand::setAnimateDistance(float distance, float start, float swipe, float end, float hidden) {
    animateDistance = distance;
    startTime = start;
    swipeTime = swipe;
    endTime = end;
    hiddenTime = hidden;
}

void QVTutorialHand::setDirection(std::int32_t d) { direction = d; }

// The point is kept as the centre of the hand at the start of its swipe; updateLocation adds the
// moving offset to it, so this has to be called first.
void QVTutorialHand::pointToLocation(Point point) {
    target = point;
    const CGSize s = size();
    setOrigin({static_cast<float>(point.x - s.width / 2), static_cast<float>(point.y - s.height / 2)});
}

// Finds the place in the loop from the time alone, so no state is kept between frames. With
// distance 130, a swipe of 0.6 and the other times 0, t = 1.5 is 2.5 loops; the fraction 0.5 gives
// p = 0.3, e = 0.5 and an offset of 65.
Point QVTutorialHand::swipeOffset(double t, bool* hiddenNow) const {
    const double cycle = static_cast<double>(startTime) + swipeTime + endTime + hiddenTime;
    double p = 0;
    // The guard avoids a division by zero. When all times are 0, p stays 0, neither phase test
    // matches, and the hand rests at the full distance.
    if (cycle > 0) p = cycle * (t / cycle - std::floor(t / cycle));
    double e = 1;
    if (p < startTime) e = 0;
    else if (p < startTime + swipeTime) e = swipeTime > 0 ? (p - startTime) / swipeTime : 1;
    // Testing hiddenTime as well keeps the hand visible when there is no hidden phase; with all
    // times 0, p and the limit are both 0 and the first test alone would hide it.
    if (hiddenNow) *hiddenNow = p >= static_cast<double>(startTime) + swipeTime + endTime && hiddenTime > 0;
    const double d = e * animateDistance;
    switch (direction) {
    case 0: return {-d, 0};
    case 1: return {d, 0};
    case 3: return {0, d};
    default: return {0, -d};
    }
}

// Sets visibility itself, from the hidden phase, and so overrides an earlier setHidden. Target,
// direction and times must be up to date before the call.
void QVTutorialHand::updateLocation(double seconds) {
    bool hiddenNow = false;
    const Point offset = swipeOffset(seconds, &hiddenNow);
    setHidden(hiddenNow);
    // A swipe to the right mirrors the image; the other directions use it as drawn.
    setScaling(direction == 1 ? CGSize{-1, 1} : CGSize{1, 1});
    const CGSize s = size();
    XKGraphicLocation l = location();
    // With both at zero the offset is the top left corner of the hand, hence the half size taken
    // off below. A target of (100, 200), a swipe offset of (65, 0) and a 40 by 40 hand give (145,
    // 180).
    l.anchor = {0, 0};
    l.placement = {0, 0};
    l.offset = {static_cast<float>(target.x + offset.x - s.width / 2), static_cast<float>(target.y + offset.y - s.height / 2)};
    setLocation(l);
}

// --- the controller ---------------------------------------------------------------------------------

std::shared_ptr<QVTutorialViewController> QVTutorialViewController::initWithTutorial(const std::shared_ptr<QVTutorial>& tutorial,
                                                                                     float width, float height) {
    // The object is made first and wired up afterwards, because listeners, observer and
    // viewDidLoad need a shared pointer to it, which a constructor could not hand out.
    auto c = std::make_shared<QVTutorialViewController>();
    c->tutorial_ = tutorial;
    c->screenWidth_ = width;
    c->screenHeight_ = height;
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVTutorialViewController::onPreRender, c, QVMsgPreRenderEvent::kType);
    broadcaster.addEventListener(&QVTutorialViewController::onTileTapped, c, QVMsgTileTappedEvent::kType);
    // No target is known yet, so only the standing exceptions among the buttons stay usable until
    // a step finds its view.
    c->lockInput(std::nullopt);
    QVCollectionView::setScrollDisabledForAll(true);
    QVTextField::setAllDisabled(true);
    c->syncDisabler_ = std::make_unique<QVSyncDisabler>();
    if (const auto& f = QVTutorialHost::current().overrideMapSegmentSize) f(kMapSegmentSize);
    // The observer holds the controller weakly; a strong capture would keep it alive and its
    // destructor would never lift the locks.
    std::weak_ptr<QVTutorialViewController> weak = c;
    platform::NotificationCenter::defaultCenter().addObserver(c, kTutorialHackNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->tutorialBugHackFix(n.sender);
    });
    c->view();  // loads the layout
    return c;
}

// Undoes what creation and the steps set up. The locks are lifted without regard to who set them,
// so this controller should be gone before another one sets its own.
QVTutorialViewController::~QVTutorialViewController() {
    // No shared pointer to this object can be had any more, which is why unwatch works with the
    // raw this.
    if (auto old = arrowTarget_.lock()) unwatch(old);
    advanceMessage_.reset();
    QVButton::setAllDisabled(false, {});
    QVSlider::setAllDisabled(false, {});
    QVCollectionViewCell::setAllDisabled(false, std::nullopt);
    QVCollectionView::setScrollDisabledForAll(false);
    QVTextField::setAllDisabled(false);
    syncDisabler_.reset();
    if (const auto& f = QVTutorialHost::current().clearOverrideMapSegmentSize) f();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void QVTutorialViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto v = view();
    XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*v);
    const auto self = sharedAs<QVTutorialViewController>();
    // The text and Done ride in the message box; the other configured parts join the view.
    if (messageBox) {
        if (messageLabel && !messageLabel->superview()) messageBox->addSubview(messageLabel);
        if (doneButton && !doneButton->superview()) messageBox->addSubview(doneButton);
    }
    // Parts the layout or the step above already placed keep their parent. Without a message box,
    // the label and Done end up directly in the view.
    for (const std::shared_ptr<View>& part : {std::static_pointer_cast<View>(messageBox), std::static_pointer_cast<View>(messageLabel),
                                             std::static_pointer_cast<View>(doneButton), std::static_pointer_cast<View>(skipButton),
                                             std::static_pointer_cast<View>(arrow), std::static_pointer_cast<View>(hand)})
        if (part && !part->superview()) v->addSubview(part);
    // A target named by the layout wins; only buttons without one are sent here.
    for (const auto& b : {doneButton, skipButton})
        if (b && !b->target()) b->setTarget(self);
    if (doneButton) doneButton->setHidden(true);
    if (skipButton) skipButton->setHidden(true);
    if (arrow) {
        arrow->setHidden(true);
        // The arrow lies over or beside the control it points at and must not take the tap meant
        // for it. The same goes for the hand.
        arrow->setUserInteractionEnabled(false);
        arrow->setBounceTime(0.4, 50);
    }
    if (hand) {
        hand->setHidden(true);
        hand->setUserInteractionEnabled(false);
    }
    v->setUserInteractionEnabled(true);
    if (messageBox) messageBox->setUserInteractionEnabled(true);
}

// Locks buttons, sliders and collection cells together, because the kind of the target is not
// known here; the name is exempted in all three. For a target named Build, the usable buttons are
// Skip, TutorialEnabledButton and Build.
void QVTutorialViewController::lockInput(const std::optional<std::string>& exceptName) {
    std::vector<std::string> buttons = kAlwaysEnabled;
    if (exceptName) buttons.push_back(*exceptName);
    QVButton::setAllDisabled(true, buttons);
    QVSlider::setAllDisabled(true, exceptName.value_or(std::string()));
    QVCollectionViewCell::setAllDisabled(true, exceptName);
}

// Changes the button lock only; sliders and cells keep the state of the last lockInput.
void QVTutorialViewController::setButtonsDisabledExceptNamed(const std::string& name) {
    std::vector<std::string> buttons = kAlwaysEnabled;
    buttons.push_back(name);
    QVButton::setAllDisabled(true, buttons);
}

void QVTutorialViewController::pointToHex(std::int32_t x, std::int32_t y, std::int32_t direction, bool bigArrow,
                                          const std::optional<std::string>& skipCondition, const std::optional<std::string>& skipTarget) {
    // Dropping the old target removes its observer; otherwise a press on the previous step's
    // control would still advance this one.
    setArrowTarget(nullptr);
    pointingToHex_ = true;
    targetHex_ = {x, y};
    arrowDirection_ = direction;
    bigArrow_ = bigArrow;
    // A name still being looked up would otherwise be found on a later frame, unlock its view and
    // let a press there complete the hex step.
    requestedArrowTargetName_.reset();
    if (doneButton) doneButton->setHidden(true);
    setAdvanceMessage(skipCondition);
    currentSkipStepConditionTargetStep_ = skipTarget;
    // Clearing the target does not touch the locks, so the previous step's exemption has to be
    // withdrawn here.
    lockInput(std::nullopt);
}

void QVTutorialViewController::pointToViewNamed(const std::optional<std::string>& name, std::int32_t direction, bool bigArrow,
                                                bool showDoneButton, float sliderTarget, const std::optional<std::string>& skipCondition,
                                                const std::optional<std::string>& skipTarget) {
    setArrowTarget(nullptr);
    pointingToHex_ = false;
    arrowDirection_ = direction;
    bigArrow_ = bigArrow;
    sliderTarget_ = sliderTarget;
    requestedArrowTargetName_ = name;
    if (doneButton) doneButton->setHidden(!showDoneButton);
    setAdvanceMessage(skipCondition);
    currentSkipStepConditionTargetStep_ = skipTarget;
    // Comes last, because a view that is already on screen is watched at once and its handlers use
    // the values set above. If nothing is found, onPreRender tries again each frame; the locks
    // change only when a view is found.
    handleRequestedArrowTarget();
}

void QVTutorialViewController::setText(const std::string& text) {
    if (messageLabel) messageLabel->setTitle(text);
}

void QVTutorialViewController::setAlignment(const std::string& alignment, Point offset) {
    if (!messageBox) return;
    // Any text other than the three below means top left. Anchor and placement get the same unit,
    // so a corner of the box is pinned to the same corner of its parent: "bottom right" gives (1,
    // 1), and an offset of (-10, -10) then moves the box inwards.
    CGPoint unit{0, 0};
    if (alignment == "top right") unit = {1, 0};
    else if (alignment == "bottom left") unit = {0, 1};
    else if (alignment == "bottom right") unit = {1, 1};
    XKGraphicLocation l = messageBox->location();
    l.anchor = unit;
    l.placement = unit;
    l.offset = {static_cast<float>(offset.x), static_cast<float>(offset.y)};
    messageBox->setLocation(l);
}

// While a blocking view is up or a scene switch is pending, a target may be absent for good
// reason, so such misses are not counted. An unset hook means no switch is pending.
bool QVTutorialViewController::lookupsPaused() {
    const auto game = QVGameCommon::sharedInstance();
    if (game && game->blockingViewController() && game->blockingViewController()->isBlocking()) return true;
    const auto& pending = QVTutorialHost::current().sceneSwitchPending;
    return pending && pending();
}

void QVTutorialViewController::handleRequestedArrowTarget() {
    if (!requestedArrowTargetName_) return;
    const std::string requested = *requestedArrowTargetName_;
    std::optional<std::string> parent;
    std::string name = requested;
    // Exactly one dot splits the request: "Menu.Ok" looks for Ok with Menu as parent. "Ok" and
    // "A.B.C" are looked up whole.
    if (const auto dot = requested.find('.'); dot != std::string::npos && requested.find('.', dot + 1) == std::string::npos) {
        parent = requested.substr(0, dot);
        name = requested.substr(dot + 1);
    }
    if (auto found = qvFindTopmostViewNamed(name, parent)) {
        setArrowTarget(found);
        // Ends the search. From here the view is held only weakly, and it is not looked up again
        // if it goes away.
        requestedArrowTargetName_.reset();
        failedFindArrowTargetCount_ = 0;
        return;
    }
    if (lookupsPaused()) return;
    // The old count is compared, so kMaxMisses misses are tolerated and the next one gives up.
    // With a limit of 3, the misses see 0, 1 and 2 and return; the fourth sees 3 and ends the
    // tutorial.
    if (failedFindArrowTargetCount_++ < kMaxMisses) return;
    platform::logWarning("QVTutorial: no view named \"%s\"", requested.c_str());
    QVUtilsCommon::showAlertError("Tutorial can't find view named \"" + requested + "\"");
    // Finishing can release the tutorial's reference to this controller; the local one keeps it
    // alive until the call returns. Not every caller holds one of its own.
    const auto self = sharedAs<QVTutorialViewController>();
    if (auto tutorial = tutorial_.lock()) tutorial->finishTutorial();
}

// Must test the same types in the same order as watch, or a registration would outlive its step
// and advance a later one.
void QVTutorialViewController::unwatch(const std::shared_ptr<View>& old) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (dynamic_cast<XKButton*>(old.get())) center.removeObserver(this, kXKButtonDidSendActionToTarget, old.get());
    else if (dynamic_cast<QVCollectionViewCell*>(old.get())) center.removeObserver(this, kQVCollectionViewSelectionMade, old.get());
    else if (auto* slider = dynamic_cast<QVSlider*>(old.get())) slider->removeTarget(this, "sliderValueChanged:", kSliderRelease);
}

// Observes this one view as the sender, so presses on other controls do not complete the step. A
// view of any other type gets no observer; such a step needs Done or its advance message.
void QVTutorialViewController::watch(const std::shared_ptr<View>& target) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto self = sharedAs<QVTutorialViewController>();
    std::weak_ptr<QVTutorialViewController> weak = self;
    if (dynamic_cast<XKButton*>(target.get())) {
        center.addObserver(self, kXKButtonDidSendActionToTarget, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->arrowTargetButtonPressed();
        }, target);
    } else if (dynamic_cast<QVCollectionViewCell*>(target.get())) {
        center.addObserver(self, kQVCollectionViewSelectionMade, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->arrowTargetCollectionViewCellPressed();
        }, target);
    } else if (auto* slider = dynamic_cast<QVSlider*>(target.get())) {
        slider->addTarget(self, "sliderValueChanged:", kSliderRelease);
    }
}

void QVTutorialViewController::setArrowTarget(const std::shared_ptr<View>& target) {
    const auto old = arrowTarget_.lock();
    // Returning for an unchanged target avoids a second registration, which would report one press
    // twice.
    if (old == target) return;
    if (old) unwatch(old);
    arrowTarget_ = target;
    if (!target) return;
    watch(target);
    const std::string name = qvViewName(*target);
    // A view without a name cannot be exempted, so it is locked along with the rest.
    lockInput(name.empty() ? std::nullopt : std::optional<std::string>(name));
}

void QVTutorialViewController::setAdvanceMessage(const std::optional<std::string>& message) {
    if (message == advanceMessage_) return;
    advanceMessage_ = message;
    // An empty message clears the condition just as a missing one does; no listener is added for
    // it.
    if (!message || message->empty()) return;
    // Registrations stay for the overlay's life: an earlier step's event also advances a later step.
    if (std::find(registeredMessages_.begin(), registeredMessages_.end(), *message) != registeredMessages_.end()) return;
    // Remembering the name keeps it to one listener per message, however many steps use it.
    registeredMessages_.push_back(*message);
    QVBroadcaster::sharedInstance().addEventListener(&QVTutorialViewController::advanceMessageReceived,
                                                     sharedAs<QVTutorialViewController>(), *message);
}

// --- completion -------------------------------------------------------------------------------------

void QVTutorialViewController::advanceMessageReceived(QVEvent&) {
    auto tutorial = tutorial_.lock();
    if (!tutorial) return;
    // The destination belongs to the step now showing, not to the message: with a skip target the
    // tutorial jumps there, without one it goes to the next step.
    if (currentSkipStepConditionTargetStep_) tutorial->advanceToStepNamed(*currentSkipStepConditionTargetStep_);
    else tutorial->advanceStep();
}

void QVTutorialViewController::arrowTargetButtonPressed() {
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::arrowTargetCollectionViewCellPressed() {
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::arrowTargetGridViewCellPressed() {
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::sliderValueChanged() {
    const auto slider = std::dynamic_pointer_cast<QVSlider>(arrowTarget_.lock());
    // The match is exact. A release at any other value leaves the step waiting for another try.
    if (!slider || slider->value() != sliderTarget_) return;
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::tutorialBugHackFix(const std::shared_ptr<platform::Object>& sender) {
    const auto other = std::dynamic_pointer_cast<QVSlider>(sender);
    const auto target = std::dynamic_pointer_cast<QVSlider>(arrowTarget_.lock());
    // Accepts a different slider that stands at the wanted value. The watched slider is left out
    // because its own release already advances, and counting both would ask twice.
    if (!other || !target || other == target || other->value() != sliderTarget_) return;
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::onTileTapped(QVMsgTileTappedEvent& event) {
    const auto& tile = event.tile();
    if (!pointingToHex_ || !tile || tile->hexX() != targetHex_.first || tile->hexY() != targetHex_.second) return;
    // Cleared before the advance, so a second tap on the same tile before the next step is set up
    // asks for nothing. The pointer also disappears from the next frame on.
    pointingToHex_ = false;
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::didTapDoneButton() {
    if (auto tutorial = tutorial_.lock()) tutorial->advanceStep();
}

void QVTutorialViewController::didTapSkipButton() {
    // Keeps the controller alive while finishTutorial lets go of it.
    const auto self = sharedAs<QVTutorialViewController>();
    if (auto tutorial = tutorial_.lock()) tutorial->finishTutorial();
}

// --- every frame ------------------------------------------------------------------------------------

QVTutorialViewController::HexPointer QVTutorialViewController::hexPointer(Point p, float screenWidth, float screenHeight) {
    // Pulls an off-screen hex back to the edge and picks the drag that brings it into view: a hex
    // above the screen needs the map dragged down, direction 3. On a 1024 by 768 screen, (500,
    // -40) gives the point (500, 30) and a hand at (500, 10). A point inside the limits is
    // returned unchanged, without a hand.
    HexPointer out;
    if (p.y < 30) {
        p.y = 30;
        out.handShown = true;
        out.hand = {p.x, 10};
        out.handDirection = 3;
    } else if (p.y > screenHeight - 60) {
        p.y = screenHeight - 60;
        out.handShown = true;
        out.hand = {p.x, screenHeight - 75.0};
        out.handDirection = 2;
    }
    // Runs after the vertical test and uses the corrected y, so at a corner the sideways swipe
    // wins. On a 1024 by 768 screen, (-100, 900) first becomes (-100, 708), then (30, 708) with
    // the hand at (50, 708) swiping right.
    if (p.x < 30) {
        p.x = 30;
        out.handShown = true;
        out.hand = {50, p.y};
        out.handDirection = 1;
    } else if (p.x > screenWidth) {
        p.x = screenWidth;
        out.handShown = true;
        out.hand = {screenWidth - 50.0, p.y};
        out.handDirection = 0;
    }
    out.point = p;
    return out;
}

// Lasts until the next onPreRender, which decides visibility afresh.
void QVTutorialViewController::hideAllArrows() {
    if (arrow) arrow->setHidden(true);
    if (hand) hand->setHidden(true);
}

void QVTutorialViewController::onPreRender(QVMsgPreRenderEvent& event) {
    // A lookup may finish the tutorial, which releases this controller: keep it for the frame.
    const auto self = sharedAs<QVTutorialViewController>();
    // One clock drives both the hand's loop and the arrow's bounce.
    timePassed_ += event.seconds();
    handleRequestedArrowTarget();
    auto tutorial = tutorial_.lock();
    // Checked after the lookup, which may just have ended the tutorial. A controller that the
    // tutorial no longer uses must not draw.
    if (!tutorial || tutorial->tutorialViewController() != self || !isViewLoaded()) return;

    const auto v = view();
    bool wantHand = false, wantArrow = false;
    Point handPoint{};
    std::int32_t handDirection = 0;
    platform::Rect arrowRect{};
    const auto game = QVGameCommon::sharedInstance();
    // Camera positions are taken as points of this overlay view and converted into the
    // controller's own view; without it they are used as they are.
    const View* layer = game && game->tutorialOverlayView() ? game->tutorialOverlayView().get() : nullptr;
    if (pointingToHex_) {
        const auto world = qv_hex_to_world_pixels(targetHex_.first, targetHex_.second);
        const auto camera = game ? game->camera() : nullptr;
        const QVCameraPoint screen = camera ? camera->worldToScreenPos({static_cast<float>(world.x), static_cast<float>(world.y)})
                                           : QVCameraPoint{static_cast<float>(world.x), static_cast<float>(world.y)};
        const HexPointer hp = hexPointer({screen.x, screen.y}, screenWidth_, screenHeight_);
        const Point p = layer ? layer->convertPoint(hp.point, v.get()) : hp.point;
        if (hand) hand->setAnimateDistance(130, 0, 0.6f, 0, 0);
        // An off-screen hex gets the hand only, since an arrow at the edge would point at the
        // wrong tile.
        if (hp.handShown) {
            wantHand = true;
            handPoint = layer ? layer->convertPoint(hp.hand, v.get()) : hp.hand;
            handDirection = hp.handDirection;
        } else {
            wantArrow = true;
            // A rectangle without size makes the arrow aim at the point itself.
            arrowRect = {p.x, p.y, 0, 0};
        }
    } else if (auto target = arrowTarget_.lock()) {
        const auto& b = target->bounds();
        const Point o = target->convertPoint({b.x, b.y}, v.get());
        const platform::Rect r{o.x, o.y, b.width, b.height};
        if (dynamic_cast<QVSlider*>(target.get())) {
            if (hand) hand->setAnimateDistance(250, 0, 0.75f, 0, 0);
            wantHand = true;
            // The hand starts a little inside and below the slider's top left corner and swipes
            // right. For a slider at (200, 300) it starts at (300, 360) and reaches x = 550 after
            // 0.75 seconds.
            handPoint = {r.x + 100, r.y + 60};
            handDirection = 1;
        } else {
            wantArrow = true;
            arrowRect = r;
        }
    }

    const auto& shown = QVTutorialHost::current().worldShown;
    // An unset hook counts as not shown, so arrow and hand both stay hidden.
    const bool worldShown = shown && shown();
    if (hand) {
        if (wantHand && worldShown) {
            // Point and direction have to be set before updateLocation, which reads both and makes
            // the hand visible.
            hand->pointToLocation(handPoint);
            hand->setDirection(handDirection);
            hand->updateLocation(timePassed_);
        } else {
            hand->setHidden(true);
        }
    }
    if (arrow) {
        if (wantArrow) {
            arrow->pointToRect(arrowRect);
            arrow->setDirection(arrowDirection_, bigArrow_);
            // Hidden by default, then shown only with the world. Target and direction are set
            // either way, so the arrow is ready in the frame the world appears.
            arrow->setHidden(true);
            if (worldShown) {
                arrow->setHidden(false);
                arrow->updateLocation(timePassed_);
            }
        } else {
            arrow->setHidden(true);
        }
    }
}
