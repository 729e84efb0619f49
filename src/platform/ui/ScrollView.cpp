/*
 * Turns one finger's movement into changes of the bounds' origin, and carries that origin on with
 * a timer after release. Touch handlers feed position samples and, past the slop, drag the offset;
 * endTracking picks a resting point from the release velocity, lets the delegate adjust it and
 * hands over to startMotion, whose timer drives stepMotion until stopMotion. Drags, motion steps
 * and direct calls all go through the one-argument setContentOffset, which asks for layout and
 * tells the delegate. The dragging, decelerating and animating flags also decide whether the
 * indicators show.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/ui/Window.h"
#include "platform/ui/RefreshControl.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(ScrollView, View)

namespace {
constexpr double kIndicatorThickness = 3;
constexpr double kIndicatorMargin = 2;
constexpr double kMotionStep = 1.0 / 60;
// The whole length of an eased scroll, whereas the bounce-back and deceleration times are time
// constants of an exponential that runs on for several times their value.
constexpr double kAnimatedScrollDuration = 0.3;
// Pulling back after a drag past an edge is quicker than a fling.
constexpr double kBounceBackTime = 0.1;
// Within this of the resting point a motion ends there.
constexpr double kRestDistance = 0.5;
// Velocity is measured over the last moves within this time.
constexpr double kVelocityWindow = 0.1;

// Touch samples and motion both read this clock, so their times can be compared with each other.
double now() { return MainLoop::main().clock()->now(); }
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    // Both bars start hidden and take no touches, so they cannot catch a finger meant for the
    // content beneath them.
    auto indicator = [this] {
        auto v = View::create();
        v->setBackgroundColor({0, 0, 0, 0.5});
        v->setCornerRadius(kIndicatorThickness / 2);
        v->setHidden(true);
        v->setUserInteractionEnabled(false);
        addSubview(v);
        return v;
    };
    horizontalIndicator_ = indicator();
    verticalIndicator_ = indicator();
}

ScrollView::~ScrollView() { motionTimer_.cancel(); }

// The weak and the raw delegate exclude each other: each setter clears the other slot, so the last
// one set is the only one told.
void ScrollView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    delegate_ = delegate;
    ownerDelegate_ = nullptr;
}

void ScrollView::setOwnerDelegate(ScrollViewDelegate* delegate) {
    ownerDelegate_ = delegate;
    delegate_.reset();
}

ScrollViewDelegate* ScrollView::delegate() const {
    if (ownerDelegate_) return ownerDelegate_;
    return delegate_.lock().get();
}

// The offset is not clamped here, which lets a rubber-banded drag go past an edge. An unchanged
// offset returns early, so the delegate hears of real moves only.
void ScrollView::setContentOffset(Point offset) {
    if (!finite(offset)) return;  // a NaN offset would poison every later frame
    Rect b = bounds();
    if (b.x == offset.x && b.y == offset.y) return;
    b.x = offset.x;
    b.y = offset.y;
    setBounds(b);
    setNeedsLayout();
    withDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    // A motion replaced by this call ends without telling the delegate; only the new animation
    // reports its end.
    stopMotion(false);
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    startMotion(contentOffset(), offset, kAnimatedScrollDuration, false);
}

// Negative sizes become zero and non-finite ones are ignored. The current offset stays put even
// when the range it may rest in changes.
void ScrollView::setContentSize(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
    contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    contentInset_ = inset;
    setNeedsLayout();
}

// Insets widen the range: a top inset of 64 lets the content rest at y = -64.
Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// With content 1000 high, a bottom inset of 50 and bounds 400 high, the maximum is 650. Content
// 300 high would give -50, so the minimum is used instead; this keeps low <= high, which
// std::clamp requires.
Point ScrollView::maximumContentOffset() const {
    const Point lo = minimumContentOffset();
    return {std::max(lo.x, contentSize_.width + contentInset_.right - bounds().width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - bounds().height)};
}

// No answer from the delegate counts as yes. The top includes the inset, x is kept, and the
// delegate is told even if the content was already there.
bool ScrollView::scrollToTop() {
    bool should = true;
    withDelegate([&](ScrollViewDelegate& d) { should = d.scrollViewShouldScrollToTop(*this).value_or(true); });
    if (!should) return false;
    setContentOffset({contentOffset().x, minimumContentOffset().y}, false);
    withDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidScrollToTop(*this); });
    return true;
}

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    // Ending as a cancel gives no fling, but content held past an edge still pulls back. A touch
    // that is not yet a drag stays tracked, and pastSlop then keeps it from becoming one.
    if (!on && dragging_) endTracking(true);
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}
bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

Point ScrollView::clampedOffset(Point p) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

// Halves only the part beyond the edge: with a minimum of 0, a finger asking for -40 gets -20.
// Without bouncing the content stops at the edge.
Point ScrollView::rubberBandedOffset(Point p) const {
    const Point c = clampedOffset(p);
    if (!bounces_) return c;
    return {c.x + (p.x - c.x) / 2, c.y + (p.y - c.y) / 2};
}

// --- touches ---

void ScrollView::touchesBegan(const std::vector<Touch>& touches, const TouchEvent&) {
    if (tracking_ || touches.empty()) return;  // one finger scrolls; more are ignored
    const Touch& t = touches.front();
    tracking_ = true;
    dragging_ = false;
    touchId_ = t.id;
    touchStart_ = {t.x, t.y};
    samples_.clear();
    noteSample(touchStart_, now());
    // A touch stops a moving list where it is.
    const bool wasMoving = decelerating_ || animating_;
    // The moving flags are read before this call because it clears them. The delegate hears that
    // the old motion ended before any new drag begins.
    stopMotion(true);
    if (wasMoving) {
        // The finger catches the content: the touch is a drag from the start, never a tap.
        beginDrag(touchStart_, now());
        return;
    }
    trackingTouchBegan(convertFromWindow(touchStart_));
}

void ScrollView::touchesMoved(const std::vector<Touch>& touches, const TouchEvent&) {
    for (const Touch& t : touches) {
        if (!tracking_ || t.id != touchId_) continue;
        const Point p{t.x, t.y};
        noteSample(p, now());
        if (!dragging_) {
            if (!pastSlop(t, touchStart_)) continue;
            beginDrag(p, now());
            continue;
        }
        dragTo(p);
    }
}

// Works from the offset and finger position at the drag's start, not from the last move, so the
// halving past an edge does not build up from one move to the next. An axis that cannot scroll
// keeps its starting offset.
void ScrollView::dragTo(Point windowPoint) {
    Point offset = offsetStart_;
    if (canScrollHorizontally()) offset.x -= windowPoint.x - touchStart_.x;
    if (canScrollVertically()) offset.y -= windowPoint.y - touchStart_.y;
    setContentOffset(rubberBandedOffset(offset));
    updateIndicators();
}

void ScrollView::touchesEnded(const std::vector<Touch>& touches, const TouchEvent&) {
    for (const Touch& t : touches) {
        if (!tracking_ || t.id != touchId_) continue;
        // The release point is a sample too: it shows how long the finger rested before lifting,
        // which releaseVelocity needs.
        noteSample({t.x, t.y}, now());
        if (!dragging_) {
            tracking_ = false;
            trackingTouchEndedWithoutDrag(convertFromWindow({t.x, t.y}));
            continue;
        }
        dragTo({t.x, t.y});
        endTracking(false);
    }
}

void ScrollView::touchesCancelled(const std::vector<Touch>& touches, const TouchEvent&) {
    for (const Touch& t : touches)
        if (tracking_ && t.id == touchId_) endTracking(true);
}

bool ScrollView::shouldTakeOverTouch(const Touch& touch, Point downInWindow) {
    // A touch this view already follows reaches it anyway.
    return !tracking_ && pastSlop(touch, downInWindow);
}

// Only axes that can scroll count. In a list that scrolls vertically, a move of 30 sideways and 4
// down measures 4, under the slop of 10, so it does not become a drag.
bool ScrollView::pastSlop(const Touch& touch, Point downInWindow) const {
    if (!scrollEnabled_) return false;
    const double dx = canScrollHorizontally() ? touch.x - downInWindow.x : 0;
    const double dy = canScrollVertically() ? touch.y - downInWindow.y : 0;
    return std::hypot(dx, dy) > kTouchSlop;
}

void ScrollView::beginDrag(Point windowPoint, double timestamp) {
    tracking_ = true;
    dragging_ = true;
    // The content moves from here on, so it does not jump by the slop.
    touchStart_ = windowPoint;
    offsetStart_ = contentOffset();
    // Samples from before the drag are dropped, so the slop movement does not count towards the
    // fling.
    samples_.clear();
    noteSample(windowPoint, timestamp);
    // Cells may scroll away from under the finger: the touch comes here directly from now on.
    if (auto w = window()) w->claimTouch(touchId_, sharedAs<ScrollView>());
    trackingTouchBecameDrag();
    withDelegate([this](ScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
}

// At least two samples are kept, however old, so a pause shows up as a long gap between them
// instead of vanishing.
void ScrollView::noteSample(Point windowPoint, double timestamp) {
    samples_.push_back({windowPoint, timestamp});
    while (samples_.size() > 2 && samples_.back().t - samples_.front().t > kVelocityWindow)
        samples_.erase(samples_.begin());
}

Point ScrollView::releaseVelocity() const {
    if (samples_.size() < 2) return {};
    const Sample& a = samples_.front();
    const Sample& b = samples_.back();
    const double dt = b.t - a.t;
    // A finger that rests 0.3 s before lifting leaves two samples 0.3 s apart, beyond the 0.2 s
    // limit, so there is no fling. The test also rejects a zero time step before the division.
    if (!(dt > 0) || b.t - a.t > kVelocityWindow * 2) return {};
    // The sign flips because content moves against the offset: a finger going up 50 points in 0.1
    // s gives +500 points per second.
    Point v{-(b.p.x - a.p.x) / dt, -(b.p.y - a.p.y) / dt};
    if (!canScrollHorizontally()) v.x = 0;
    if (!canScrollVertically()) v.y = 0;
    return v;
}

void ScrollView::setRefreshControl(const std::shared_ptr<RefreshControl>& control) {
    // Setting the same control again does not remove it; it is just framed and inserted once more.
    if (auto old = refreshControl_.lock(); old && old != control) old->removeFromSuperview();
    refreshControl_ = control;
    if (!control) return;
    // It sits just above the content's origin, out of sight at offset 0 until a pull reveals it.
    control->setFrame(Rect{0, -RefreshControl::kHeight, bounds().width, RefreshControl::kHeight});
    insertSubview(control, 0);
}

void ScrollView::endTracking(bool cancelled) {
    const bool wasDragging = dragging_;
    // The flags are cleared before any callback, so the delegate and hooks already see the drag as
    // over.
    tracking_ = false;
    dragging_ = false;
    if (!wasDragging) {
        trackingTouchCancelled();
        return;
    }
    const Point offset = contentOffset();
    if (auto refresh = refreshControl_.lock(); refresh && !cancelled) refresh->scrollViewDidEndDragging(offset);
    const Point velocity = cancelled ? Point{} : releaseVelocity();
    // Clamped after the refresh control was told, so an inset changed during that call already
    // counts here.
    const Point clamped = clampedOffset(offset);
    const bool outside = clamped != offset;
    // A fling rests where its speed runs out (within the edges); past an edge it pulls back.
    Point target = outside ? clamped
                           : clampedOffset({offset.x + velocity.x * kDecelerationTime,
                                            offset.y + velocity.y * kDecelerationTime});
    withDelegate([&](ScrollViewDelegate& d) { d.scrollViewWillEndDragging(*this, velocity, &target); });
    // A finite target from the delegate is taken as it is, without another clamp; a non-finite one
    // falls back to the nearest resting offset.
    if (!finite(target)) target = clamped;
    const bool decelerate = std::hypot(target.x - offset.x, target.y - offset.y) > kRestDistance;
    withDelegate([&](ScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, decelerate); });
    if (!decelerate) {
        // Half a point or less is not worth a motion, so the offset is set at once and no
        // deceleration callbacks follow.
        if (target != offset) setContentOffset(target);
        updateIndicators();
        return;
    }
    withDelegate([this](ScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
    startMotion(offset, target, outside ? kBounceBackTime : kDecelerationTime, true);
}

// --- motion ---

void ScrollView::startMotion(Point from, Point to, double duration, bool deceleration) {
    // Duration means the time constant when decelerating and the full length otherwise. A fling at
    // 500 points per second aims 250 points on, and 250 / 0.5 s gives a starting speed of 500
    // again, so an unclamped fling leaves at the finger's speed.
    motionTimer_.cancel();
    motionFrom_ = from;
    motionTo_ = to;
    motionStart_ = now();
    motionDuration_ = duration;
    decelerating_ = deceleration;
    animating_ = !deceleration;
    // The timer holds the view weakly, so a running motion does not keep it alive.
    std::weak_ptr<ScrollView> weak = sharedAs<ScrollView>();
    motionTimer_ = MainLoop::main().every(kMotionStep, [weak] {
        if (auto self = weak.lock()) self->stepMotion();
    });
    updateIndicators();
}

void ScrollView::stepMotion() {
    if (!decelerating_ && !animating_) return;
    // The position comes from elapsed time, so a late tick catches up instead of slowing the
    // motion.
    const double t = std::max(0.0, now() - motionStart_);
    Point p;
    bool done;
    if (decelerating_) {
        // The speed falls exponentially, so the content glides into its resting point.
        const double k = std::exp(-t / motionDuration_);
        p = {motionTo_.x + (motionFrom_.x - motionTo_.x) * k, motionTo_.y + (motionFrom_.y - motionTo_.y) * k};
        // The exponential never quite arrives, so it is cut off near the end: a 250-point glide
        // with a time constant of 0.5 s gets there after about 3.1 s.
        done = std::hypot(p.x - motionTo_.x, p.y - motionTo_.y) < kRestDistance;
    } else {
        const double u = std::min(1.0, t / motionDuration_);
        // Eases in and out: a quarter of the time covers about 16% of the way, half the time
        // covers 50%.
        const double e = u * u * (3 - 2 * u);
        p = {motionFrom_.x + (motionTo_.x - motionFrom_.x) * e, motionFrom_.y + (motionTo_.y - motionFrom_.y) * e};
        done = u >= 1;
    }
    // Lands exactly on the target, not up to half a point short.
    if (done) p = motionTo_;
    setContentOffset(p);
    updateIndicators();
    if (done) stopMotion(true);
}

void ScrollView::stopMotion(bool notify) {
    if (!decelerating_ && !animating_) return;
    motionTimer_.cancel();
    const bool wasDecelerating = decelerating_;
    // Cleared before notifying, so a callback may start a new motion and a second stop does
    // nothing.
    decelerating_ = animating_ = false;
    updateIndicators();
    if (!notify) return;
    if (wasDecelerating)
        withDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
    else
        withDelegate([this](ScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*this); });
}

// --- indicators ---

void ScrollView::layoutSubviews() {
    updateIndicators();
    // Indicators stay over the content.
    if (horizontalIndicator_->superview().get() == this) bringSubviewToFront(horizontalIndicator_);
    // The superview check leaves alone a bar that has been taken out of this view.
    if (verticalIndicator_->superview().get() == this) bringSubviewToFront(verticalIndicator_);
}

// Bars are subviews, so their frames are in bounds space and must be moved along with the offset
// to stay still on screen.
void ScrollView::updateIndicators() {
    const bool moving = dragging_ || decelerating_ || animating_;
    const Rect b = bounds();
    auto place = [&](View& bar, bool shown, bool horizontal) {
        const double content = horizontal ? contentSize_.width : contentSize_.height;
        const double visible = horizontal ? b.width : b.height;
        bar.setHidden(!(shown && moving && content > visible && visible > 0));
        if (bar.isHidden()) return;
        const double track = visible - 2 * kIndicatorMargin;
        // With 400 visible of 1000, the track is 396 and the bar 158.4 long; at offset 300 it lies
        // halfway, 120.8 from the edge. Very long content still gets a bar of 6 points.
        const double length = std::max(kIndicatorThickness * 2, track * visible / content);
        const double offset = horizontal ? b.x : b.y;
        const double range = std::max(1.0, content - visible);
        // Clamped so the bar stops at the end of its track while the content is pulled past an
        // edge.
        const double along = std::clamp(offset / range, 0.0, 1.0) * (track - length) + kIndicatorMargin;
        if (horizontal)
            bar.setFrame({b.x + along, b.y + b.height - kIndicatorThickness - kIndicatorMargin, length, kIndicatorThickness});
        else
            bar.setFrame({b.x + b.width - kIndicatorThickness - kIndicatorMargin, b.y + along, kIndicatorThickness, length});
    };
    place(*horizontalIndicator_, showsHorizontalIndicator_, true);
    place(*verticalIndicator_, showsVerticalIndicator_, false);
}

}  // namespace platform::ui
