#pragma once
// A process-wide pulse on the main loop's timers, independent of the frame loop: once a second
// and 30 times a second it posts a notification that observers subscribe to. An observer holds
// at most one task: scheduling either pulse replaces its earlier one.
#include <memory>
#include <mutex>

#include "platform/ClassInfo.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"

class FFGlobalTimer : public platform::Object {
    PLATFORM_CLASS(FFGlobalTimer)
public:
    static constexpr const char* kOncePerSecondNotification = "FFOncePerSecondNotification";
    static constexpr const char* kOncePerFrameNotification = "FFOncePerFrameNotification";

    static std::shared_ptr<FFGlobalTimer> sharedInstance();

    // Starts the two pulses on the main loop when they are not running.
    void start();
    // Stops and drops both pulses.
    void stop();
    bool isRunning() const { return oncePerSecondTimer_.isActive(); }

    void sendOncePerSecondNotification();
    void sendOncePerFrameNotification();

    template <class T>
    void scheduleOncePerSecondTaskForObserver(const std::shared_ptr<T>& observer, void (T::*selector)()) {
        schedule(observer, kOncePerSecondNotification, bindSelector(observer, selector));
    }
    template <class T>
    void scheduleOncePerFrameTaskForObserver(const std::shared_ptr<T>& observer, void (T::*selector)()) {
        schedule(observer, kOncePerFrameNotification, bindSelector(observer, selector));
    }
    void removeTimerTaskForObserver(const std::shared_ptr<platform::Object>& observer);

private:
    template <class T>
    static platform::NotificationCenter::Callback bindSelector(const std::shared_ptr<T>& observer, void (T::*selector)()) {
        std::weak_ptr<T> weak = observer;
        return [weak, selector](const platform::Notification&) {
            if (auto self = weak.lock()) ((*self).*selector)();
        };
    }
    void schedule(const std::shared_ptr<platform::Object>& observer, const char* name,
                  platform::NotificationCenter::Callback callback);

    platform::TimerHandle oncePerSecondTimer_;
    platform::TimerHandle oncePerFrameTimer_;
    bool forceStop_ = false;
};
