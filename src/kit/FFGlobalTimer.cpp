/*
 * Turns the ticks of two repeating main-loop timers into notifications posted with this object as
 * the sender. Subscriptions and timers are independent: an observer may schedule itself before
 * start(), and stop() does not unsubscribe it. forceStop_ also mutes the send methods when they
 * are called directly.
 */
#include "kit/FFGlobalTimer.h"

PLATFORM_CLASS_IMPL(FFGlobalTimer, platform::Object)

std::shared_ptr<FFGlobalTimer> FFGlobalTimer::sharedInstance() {
    static const std::shared_ptr<FFGlobalTimer> instance = std::make_shared<FFGlobalTimer>();
    return instance;
}

void FFGlobalTimer::start() {
    forceStop_ = false;
    auto& loop = platform::MainLoop::main();
    // The tick callbacks hold this object weakly, so they do not keep it alive.
    std::weak_ptr<FFGlobalTimer> weak = sharedAs<FFGlobalTimer>();
    // Each timer is checked on its own, so calling start() again neither doubles a pulse nor
    // resets its phase.
    if (!oncePerSecondTimer_.isActive()) {
        oncePerSecondTimer_ = loop.every(1.0, [weak] {
            if (auto self = weak.lock()) self->sendOncePerSecondNotification();
        });
    }
    if (!oncePerFrameTimer_.isActive()) {
        // The single-precision value of 1/30, as the frame pulse's interval has always been.
        oncePerFrameTimer_ = loop.every(static_cast<double>(1.0f / 30.0f), [weak] {
            if (auto self = weak.lock()) self->sendOncePerFrameNotification();
        });
    }
}

void FFGlobalTimer::stop() {
    forceStop_ = true;
    oncePerSecondTimer_.cancel();
    oncePerFrameTimer_.cancel();
    oncePerSecondTimer_ = {};
    oncePerFrameTimer_ = {};
}

void FFGlobalTimer::sendOncePerSecondNotification() {
    if (!forceStop_) platform::NotificationCenter::defaultCenter().post(kOncePerSecondNotification, shared_from_this());
}

void FFGlobalTimer::sendOncePerFrameNotification() {
    if (!forceStop_) platform::NotificationCenter::defaultCenter().post(kOncePerFrameNotification, shared_from_this());
}

void FFGlobalTimer::schedule(const std::shared_ptr<platform::Object>& observer, const char* name,
                             platform::NotificationCenter::Callback callback) {
    if (!observer) return;
    // This clears both pulse names, so an observer moving from one pulse to the other does not end
    // up with two tasks.
    removeTimerTaskForObserver(observer);
    platform::NotificationCenter::defaultCenter().addObserver(observer, name, std::move(callback), shared_from_this());
}

void FFGlobalTimer::removeTimerTaskForObserver(const std::shared_ptr<platform::Object>& observer) {
    if (!observer) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The sender given here is the one schedule() subscribes with, which ties the removal to this
    // timer's own notifications.
    center.removeObserver(observer.get(), kOncePerSecondNotification, this);
    center.removeObserver(observer.get(), kOncePerFrameNotification, this);
}
