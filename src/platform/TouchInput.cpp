/*
 * Each public input call clamps its position, draws a timestamp from now(), and lets begin(),
 * move() or finish() update active_ and note the affected keys in a changed list. emit() then
 * turns that list and active_ into one TouchEvent, drops the lifted touches and posts the event to
 * the loop. Pointer, mirror and finger touches share this path and differ only in their Key.
 * recentTaps_ carries finished taps over to later begins, which is how tap counts grow.
 */
#include "platform/TouchInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// Held through a shared_ptr so that posted events can refer to it weakly: one still queued when
// the TouchInput dies finds nothing to call. The handler is looked up at delivery, so setHandler()
// also affects events already queued.
struct TouchInput::Delivery {
    TouchHandler handler;
};

TouchInput::TouchInput(MainLoop& loop) : loop_(loop), delivery_(std::make_shared<Delivery>()) {}

TouchInput::~TouchInput() = default;

void TouchInput::setHandler(TouchHandler handler) { delivery_->handler = std::move(handler); }

double TouchInput::now() {
    // Receivers tell deliveries apart by timestamp, so two of them never share one, even when
    // the clock has not moved between them.
    double t = loop_.clock()->now();
    // With two readings of 5.0 the second becomes the next double above 5.0. A clock that steps
    // back is held just above the last value in the same way.
    if (t <= lastTimestamp_) t = std::nextafter(lastTimestamp_, std::numeric_limits<double>::infinity());
    lastTimestamp_ = t;
    return t;
}

std::pair<double, double> TouchInput::clamp(double x, double y) const {
    // NaN would pass through std::clamp and never compare equal in move(), so non-finite input
    // becomes 0 first. A size of zero, as before setInterfaceSize(), leaves that axis unbounded.
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    if (size_.width > 0) x = std::clamp(x, 0.0, size_.width);
    if (size_.height > 0) y = std::clamp(y, 0.0, size_.height);
    return {x, y};
}

// In a 1000 by 600 interface, (100, 50) maps to (900, 550). A clamped position stays inside after
// mirroring.
std::pair<double, double> TouchInput::mirrored(double x, double y) const {
    return {size_.width - x, size_.height - y};
}

// A key that is already down is ignored and not added to changed, so a repeated down neither
// restarts the touch nor causes an event.
void TouchInput::begin(const Key& key, double x, double y, double time, std::vector<Key>& changed) {
    if (active_.count(key)) return;
    // Age runs from the end of the tap: with an interval of 0.35, a tap that ended at 10.0 still
    // counts at 10.3 and is gone at 10.4.
    std::erase_if(recentTaps_, [&](const RecentTap& t) { return time - t.time > multiTapInterval_; });
    int tapCount = 1;
    auto best = recentTaps_.end();
    // Among the taps close enough, the latest wins. It is then removed, so two fingers landing
    // together cannot both continue the same tap; its count plus one makes a tap after a double
    // tap number 3.
    for (auto it = recentTaps_.begin(); it != recentTaps_.end(); ++it)
        if (std::hypot(it->x - x, it->y - y) <= kTapRadius && (best == recentTaps_.end() || it->time > best->time))
            best = it;
    if (best != recentTaps_.end()) {
        tapCount = best->count + 1;
        recentTaps_.erase(best);
    }
    Active a;
    // Ids only go up and are not reused, so ordering by id in emit() is the order in which touches
    // began.
    a.touch.id = nextId_++;
    a.touch.phase = TouchPhase::Began;
    a.touch.x = a.touch.previousX = a.startX = x;
    a.touch.y = a.touch.previousY = a.startY = y;
    a.touch.tapCount = tapCount;
    active_.emplace(key, a);
    changed.push_back(key);
}

void TouchInput::move(const Key& key, double x, double y, std::vector<Key>& changed) {
    auto it = active_.find(key);
    if (it == active_.end()) return;
    Touch& t = it->second.touch;
    // An unchanged position adds nothing to changed, so a lone move to the same spot produces no
    // event.
    if (t.x == x && t.y == y) return;
    t.previousX = t.x;
    t.previousY = t.y;
    t.x = x;
    t.y = y;
    t.phase = TouchPhase::Moved;
    // Measured from the start, not the last position, so slow drift counts: five steps of 5 points
    // reach 25 and end the tap. Coming back does not restore it.
    if (std::hypot(x - it->second.startX, y - it->second.startY) > kTapRadius) it->second.tapLike = false;
    changed.push_back(key);
}

void TouchInput::finish(const Key& key, TouchPhase phase, double time, std::vector<Key>& changed) {
    auto it = active_.find(key);
    if (it == active_.end()) return;
    Touch& t = it->second.touch;
    // A lift without a move in the same delivery ends where the finger last was.
    if (std::find(changed.begin(), changed.end(), key) == changed.end()) {
        t.previousX = t.x;
        t.previousY = t.y;
        changed.push_back(key);
    }
    // Replaces the Moved phase a preceding move() may have set, so a lift at a new position is
    // reported once, as Ended, with the previous position kept.
    t.phase = phase;
    // The place and time of the lift are what begin() compares the next touch with. Cancelled
    // touches and drags leave no tap behind.
    if (phase == TouchPhase::Ended && it->second.tapLike) recentTaps_.push_back({time, t.x, t.y, t.tapCount});
}

void TouchInput::emit(const std::vector<Key>& changed, double time) {
    if (changed.empty()) return;
    TouchEvent event;
    event.timestamp = time;
    // The event is built before lifted touches are erased, so they still appear in both lists with
    // their final phase. Edits go to the copy t, leaving the stored previous position alone.
    for (auto& [key, a] : active_) {
        const bool isChanged = std::find(changed.begin(), changed.end(), key) != changed.end();
        Touch t = a.touch;
        if (!isChanged) {
            t.phase = TouchPhase::Stationary;
            t.previousX = t.x;
            t.previousY = t.y;
        }
        t.timestamp = time;
        event.all.push_back(t);
        if (isChanged) event.changed.push_back(t);
    }
    auto byId = [](const Touch& a, const Touch& b) { return a.id < b.id; };
    std::sort(event.all.begin(), event.all.end(), byId);
    std::sort(event.changed.begin(), event.changed.end(), byId);
    // Lifted fingers leave; the ones still down read as stationary until they change again.
    for (auto it = active_.begin(); it != active_.end();) {
        auto phase = it->second.touch.phase;
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            it = active_.erase(it);
        } else {
            it->second.touch.phase = TouchPhase::Stationary;
            ++it;
        }
    }
    std::weak_ptr<Delivery> weak = delivery_;
    // The closure owns its event, so later input can change active_ without altering what is
    // delivered.
    loop_.post([weak, event = std::move(event)] {
        auto d = weak.lock();
        if (d && d->handler) d->handler(event);
    });
}

void TouchInput::pointerDown(double x, double y) {
    std::tie(x, y) = clamp(x, y);
    const double time = now();
    std::vector<Key> changed;
    begin({Source::Pointer, 0}, x, y, time, changed);
    // An ignored pointer down leaves changed empty, and then no mirror finger is started either.
    if (mirror_ && !changed.empty()) {
        auto [mx, my] = mirrored(x, y);
        begin({Source::Mirror, 0}, mx, my, time, changed);
    }
    emit(changed, time);
}

void TouchInput::pointerMove(double x, double y) {
    std::tie(x, y) = clamp(x, y);
    std::vector<Key> changed;
    move({Source::Pointer, 0}, x, y, changed);
    auto [mx, my] = mirrored(x, y);
    // Needs no check of mirror_: without a mirror finger down, move() finds no such key and
    // returns.
    move({Source::Mirror, 0}, mx, my, changed);
    emit(changed, now());
}

void TouchInput::pointerUp(double x, double y) {
    std::tie(x, y) = clamp(x, y);
    const double time = now();
    std::vector<Key> changed;
    // Moving before finishing gives the lift its final position and lets a last jump beyond the
    // tap radius rule out a tap.
    move({Source::Pointer, 0}, x, y, changed);
    auto [mx, my] = mirrored(x, y);
    move({Source::Mirror, 0}, mx, my, changed);
    finish({Source::Pointer, 0}, TouchPhase::Ended, time, changed);
    finish({Source::Mirror, 0}, TouchPhase::Ended, time, changed);
    emit(changed, time);
}

void TouchInput::setMirror(bool on) {
    if (on == mirror_) return;
    mirror_ = on;
    // With the pointer up only the flag changes, and the next pointerDown() acts on it. Mid-drag,
    // the mirror finger starts opposite the pointer's last known position.
    auto pointer = active_.find({Source::Pointer, 0});
    if (pointer == active_.end()) return;
    const double time = now();
    std::vector<Key> changed;
    if (on) {
        auto [mx, my] = mirrored(pointer->second.touch.x, pointer->second.touch.y);
        begin({Source::Mirror, 0}, mx, my, time, changed);
    } else {
        finish({Source::Mirror, 0}, TouchPhase::Ended, time, changed);
    }
    emit(changed, time);
}

void TouchInput::fingerDown(std::uint64_t key, double x, double y) {
    std::tie(x, y) = clamp(x, y);
    const double time = now();
    std::vector<Key> changed;
    begin({Source::Finger, key}, x, y, time, changed);
    emit(changed, time);
}

void TouchInput::fingerMove(std::uint64_t key, double x, double y) {
    std::tie(x, y) = clamp(x, y);
    std::vector<Key> changed;
    move({Source::Finger, key}, x, y, changed);
    emit(changed, now());
}

void TouchInput::fingerUp(std::uint64_t key, double x, double y) {
    std::tie(x, y) = clamp(x, y);
    const double time = now();
    std::vector<Key> changed;
    move({Source::Finger, key}, x, y, changed);
    finish({Source::Finger, key}, TouchPhase::Ended, time, changed);
    emit(changed, time);
}

void TouchInput::cancelAll() {
    const double time = now();
    std::vector<Key> changed;
    std::vector<Key> keys;
    for (auto& [key, a] : active_) keys.push_back(key);
    for (auto& key : keys) finish(key, TouchPhase::Cancelled, time, changed);
    // Forgetting earlier taps makes the next touch start again at a count of 1.
    recentTaps_.clear();
    emit(changed, time);
}

}  // namespace platform
