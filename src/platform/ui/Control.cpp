/*
 * Keeps a list of target, action and event-mask registrations and follows one touch at a time
 * through the four touch handlers. A touch-down stores the touch's id, and later handlers act only
 * on a batch holding that id, asking the tracking hooks and then sending the matching event.
 * Handlers settle the tracking state before sending, because the actions called may query the
 * control, change its registrations or drop the last reference to it.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(Control, View)

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(const std::shared_ptr<Object>& target, const std::string& action, unsigned events) {
    if (!target || action.empty() || events == 0) return;
    // Dead entries go first because the key is a bare address. A new object may be allocated where
    // a dead target was, and merging its events into that entry would tie them to an expired
    // pointer.
    std::erase_if(registrations_, [](const Registration& r) { return r.target.expired(); });
    for (auto& r : registrations_) {
        if (r.key == target.get() && r.action == action) {
            // Masks merge: touch-down (1) followed by touch-up-inside (64) leaves one entry with
            // 65.
            r.events |= events;
            return;
        }
    }
    registrations_.push_back({target, target.get(), action, events});
}

void Control::removeTarget(const Object* target, const std::string& action, unsigned events) {
    for (auto& r : registrations_)
        if (r.key == target && (action.empty() || r.action == action)) r.events &= ~events;
    // An entry survives until its last bit is cleared: 65 without 64 leaves 1 and stays, 1 without
    // 1 leaves 0 and goes.
    std::erase_if(registrations_, [](const Registration& r) { return r.events == 0 || r.target.expired(); });
}

std::vector<std::string> Control::actionsForTarget(const Object* target, unsigned events) const {
    std::vector<std::string> actions;
    for (const auto& r : registrations_)
        if (r.key == target && (r.events & events) && !r.target.expired()) actions.push_back(r.action);
    return actions;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Actions may release the control or change the registrations.
    auto self = sharedAs<Object>();
    // The loop runs over a copy, so an action removed by an earlier one is still called in this
    // round, and one added waits for the next send.
    const auto registrations = registrations_;
    for (const auto& r : registrations) {
        if (!(r.events & events)) continue;
        // The lock keeps the target alive through its own action, even if that action drops the
        // last outside reference.
        auto target = r.target.lock();
        if (!target) continue;
        callMethod(*target, r.action, {Value(self)});
    }
}

void Control::touchesBegan(const std::vector<Touch>& touches, const TouchEvent&) {
    // The enabled flag is read only here, so disabling the control does not stop a touch already
    // being tracked.
    if (touches.empty() || tracking_ || !enabled_) return;
    auto keep = sharedAs<Control>();
    const Touch& touch = touches.front();
    if (!beginTracking(locationOf(touch))) return;
    tracking_ = true;
    touchInside_ = true;
    trackedTouch_ = touch.id;
    setHighlighted(true);
    sendActionsForControlEvents(kControlEventTouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches, const TouchEvent&) {
    if (!tracking_) return;
    auto touch = std::find_if(touches.begin(), touches.end(), [this](const Touch& t) { return t.id == trackedTouch_; });
    if (touch == touches.end()) return;
    auto keep = sharedAs<Control>();
    const Point p = locationOf(*touch);
    touchInside_ = pointInside(p);
    if (!continueTracking(p)) {
        // Tracking given up by the hook ends quietly: no event is sent, and neither endTracking
        // nor cancelTracking is called.
        tracking_ = false;
        setHighlighted(false);
        return;
    }
    sendActionsForControlEvents(touchInside_ ? kControlEventTouchDragInside : kControlEventTouchDragOutside);
}

void Control::touchesEnded(const std::vector<Touch>& touches, const TouchEvent&) {
    if (!tracking_) return;
    auto touch = std::find_if(touches.begin(), touches.end(), [this](const Touch& t) { return t.id == trackedTouch_; });
    if (touch == touches.end()) return;
    auto keep = sharedAs<Control>();
    const Point p = locationOf(*touch);
    // Cleared before the hook and the actions run, so they see isTracking() false.
    tracking_ = false;
    touchInside_ = pointInside(p);
    endTracking(p);
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>& touches, const TouchEvent&) {
    if (!tracking_) return;
    if (std::none_of(touches.begin(), touches.end(), [this](const Touch& t) { return t.id == trackedTouch_; })) return;
    auto keep = sharedAs<Control>();
    tracking_ = false;
    cancelTracking();
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel);
}

}  // namespace platform::ui
