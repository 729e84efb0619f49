/*
 * Places an arrow beside a target view and keeps it bouncing while it is shown. Placement first
 * puts the arrow into a superview, where it subscribes to its own show and hide notifications and
 * gets its picture, then takes the frame computed by the direction's subclass, shows the arrow and
 * starts the bounce. If kit animations are playing, the start is put off until a finish
 * notification. bouncing_ and waiting_ keep the several ways of starting from adding a second
 * bounce or a second wait.
 */
#include "kit/ui/XKBouncingTutorialArrow.h"

#include <limits>

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animation.h"

namespace {
constexpr const char* kBounceKey = "bounce";
constexpr double kBounceSeconds = 0.5;
}  // namespace

PLATFORM_CLASS_IMPL(XKBouncingTutorialArrow, XKImageView)
PLATFORM_CLASS_IMPL(XKBouncingTutorialArrowUp, XKBouncingTutorialArrow)
PLATFORM_CLASS_IMPL(XKBouncingTutorialArrowDown, XKBouncingTutorialArrow)
PLATFORM_CLASS_IMPL(XKBouncingTutorialArrowLeft, XKBouncingTutorialArrow)
PLATFORM_CLASS_IMPL(XKBouncingTutorialArrowRight, XKBouncingTutorialArrow)

std::shared_ptr<XKBouncingTutorialArrow> XKBouncingTutorialArrow::arrowForDirection(int direction) {
    switch (direction) {
        case 0: return XKBouncingTutorialArrowUp::create();
        case 2: return XKBouncingTutorialArrowLeft::create();
        case 3: return XKBouncingTutorialArrowRight::create();
        default: return XKBouncingTutorialArrowDown::create();
    }
}

XKBouncingTutorialArrow::~XKBouncingTutorialArrow() {
    // Either flag means a registration exists: an arrow that was told to bounce before it had a
    // superview can be waiting without observing its visibility.
    if (waiting_ || observingVisibility_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<XKBouncingTutorialArrow> XKBouncingTutorialArrow::makeItSmall() {
    small_ = true;
    return sharedAs<XKBouncingTutorialArrow>();
}

void XKBouncingTutorialArrow::didMoveToSuperview() {
    XKImageView::didMoveToSuperview();
    if (!superview()) return;
    observeShowAndHide();
    if (!image() && !imageName().empty()) setImage(XKImage::initWithName(imageName()));
    if (small_) {
        // Halved after the picture is set, so that a size taken from the picture is the one
        // halved. An arrow of 60 by 80 becomes 30 by 40, and 15 by 20 if moved again.
        const Rect f = frame();
        setFrame({f.x, f.y, f.width / 2, f.height / 2});
    }
}

void XKBouncingTutorialArrow::placeNextToView(const std::shared_ptr<View>& target) {
    if (!target) return;
    // The target's frame is in its superview's coordinates, so an arrow that already has a
    // superview must share that one to land beside the target.
    if (!superview()) {
        auto parent = target->superview();
        if (!parent) return;  // nowhere to show it
        parent->addSubview(sharedAs<View>());
    }
    // A bounce runs from where the arrow was: it starts again from the new place.
    if (bouncing_) stopBouncing();
    // Needs the arrow's final size, hence after joining the superview, and comes before the start
    // because bounceNow reads the position.
    setFrame(frameNextTo(target->frame()));
    show();
    startBouncing();  // also when it was shown already
}

void XKBouncingTutorialArrow::placeNextToView(const std::shared_ptr<View>& target, float distance, float offset) {
    // With a null target the arrow stays hidden, but the new distance and offset are kept for
    // later placements.
    hide();
    distance_ = distance;
    offset_ = offset;
    placeNextToView(target);
}

void XKBouncingTutorialArrow::observeShowAndHide() {
    if (observingVisibility_) return;
    observingVisibility_ = true;
    auto self = sharedAs<XKBouncingTutorialArrow>();
    std::weak_ptr<XKBouncingTutorialArrow> weak = self;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        self, kXKViewDidShowNotification,
        [weak](const platform::Notification&) {
            if (auto arrow = weak.lock()) arrow->startBouncing();
        },
        self);
    center.addObserver(
        self, kXKViewDidHideNotification,
        [weak](const platform::Notification&) {
            if (auto arrow = weak.lock()) arrow->stopBouncing();
        },
        self);
}

void XKBouncingTutorialArrow::startBouncing() {
    if (bouncing_) return;
    if (!XKAnimationCounter::animationsArePlaying()) {
        bounceNow();
        return;
    }
    if (waiting_) return;
    waiting_ = true;
    std::weak_ptr<XKBouncingTutorialArrow> weak = sharedAs<XKBouncingTutorialArrow>();
    platform::NotificationCenter::defaultCenter().addObserver(sharedAs<XKBouncingTutorialArrow>(), kXKAnimationDidFinish,
                                                              [weak](const platform::Notification&) {
                                                                  auto self = weak.lock();
                                                                  if (!self) return;
                                                                  // Ends only this one-time wait; the show and hide
                                                                  // subscriptions stay.
                                                                  platform::NotificationCenter::defaultCenter().removeObserver(
                                                                      self.get(), kXKAnimationDidFinish);
                                                                  self->waiting_ = false;
                                                                  // stopBouncing leaves waiting_ set, so the arrow may
                                                                  // have been hidden during the wait. It may also be
                                                                  // bouncing already, if startBouncing was called
                                                                  // again once nothing was playing.
                                                                  if (!self->isHidden() && !self->bouncing_) self->bounceNow();
                                                              });
}

void XKBouncingTutorialArrow::bounceNow() {
    // The bounce plays on the presentation only: the arrow rests where it was placed, also
    // once the bounce is stopped.
    const Point from = position(), delta = bounceDelta();
    platform::ui::KeyframeAnimation bounce;
    bounce.keyPath = "position";
    // The far point lies away from the target: an up arrow sits below it and moves 20 down, so at
    // distance 10 the gap swings between 10 and 30.
    bounce.values = {from, Point{from.x + delta.x, from.y + delta.y}};
    bounce.duration = kBounceSeconds;
    bounce.repeatCount = std::numeric_limits<double>::infinity();
    bounce.autoreverses = true;
    bounce.timing = platform::ui::TimingFunction::easeInEaseOut();
    // If the animator returns false, bouncing_ stays false and a later startBouncing can try
    // again.
    bouncing_ = platform::ui::Animator::shared().addAnimation(*this, std::move(bounce), kBounceKey);
}

void XKBouncingTutorialArrow::stopBouncing() {
    // Removes every animation on the arrow, not just the one under kBounceKey.
    platform::ui::Animator::shared().removeAllAnimations(*this);
    bouncing_ = false;
}

// Below the target and centred on it, with offset shifting it sideways. For a target at (100, 50)
// of 40 by 20, a 30 by 30 arrow, distance 10 and offset 0, this gives (105, 80).
XKView::Rect XKBouncingTutorialArrowUp::frameNextTo(const Rect& t) const {
    const Rect a = frame();
    return {t.x + t.width / 2 - a.width / 2 + offset(), t.y + t.height + distance(), a.width, a.height};
}

// Above the target, so the arrow's own height is subtracted too: the same numbers give (105, 10).
XKView::Rect XKBouncingTutorialArrowDown::frameNextTo(const Rect& t) const {
    const Rect a = frame();
    return {t.x + t.width / 2 - a.width / 2 + offset(), t.y - a.height - distance(), a.width, a.height};
}

// To the right of the target, where offset shifts vertically: the same numbers give (150, 45).
XKView::Rect XKBouncingTutorialArrowLeft::frameNextTo(const Rect& t) const {
    const Rect a = frame();
    return {t.x + t.width + distance(), t.y + t.height / 2 - a.height / 2 + offset(), a.width, a.height};
}

// To the left of the target, less the arrow's own width: the same numbers give (60, 45).
XKView::Rect XKBouncingTutorialArrowRight::frameNextTo(const Rect& t) const {
    const Rect a = frame();
    return {t.x - a.width - distance(), t.y + t.height / 2 - a.height / 2 + offset(), a.width, a.height};
}
