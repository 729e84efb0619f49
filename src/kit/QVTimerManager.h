#pragma once
// Frame-driven timers on wall-clock time. The game object's timer manager is examined once per
// frame: a timer fires at the first frame after its completion time (plus any extra time) has
// passed, however many frames were missed. The manager also keeps the elapsed game time and the
// offset between the server's clock and the device's. All of it runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVTimer;

struct QVTimerManagerProtocol {
    virtual ~QVTimerManagerProtocol() = default;
    virtual void timerEventDidComplete(const std::shared_ptr<QVTimer>& /*timer*/) {}
};

class QVTimer : public platform::Object {
    PLATFORM_CLASS(QVTimer)
public:
    // Completes at `date`; fires `extraTimeAtEnd` seconds later. The delegate is held weakly.
    static std::shared_ptr<QVTimer> initWithDate(platform::Date date, const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                                 double extraTimeAtEnd = 0,
                                                 std::shared_ptr<platform::Clock> clock = platform::Clock::shared());
    // Completes `seconds` from now, with no delegate (display countdowns).
    static std::shared_ptr<QVTimer> initWithTimeInterval(double seconds,
                                                         std::shared_ptr<platform::Clock> clock = platform::Clock::shared());

    QVTimer(platform::Date date, std::weak_ptr<QVTimerManagerProtocol> delegate, double extraTimeAtEnd,
            std::shared_ptr<platform::Clock> clock);

    // Completion becomes now + seconds; the total duration is measured again from now.
    void changeTimeInterval(double seconds);
    bool isComplete() const;
    bool isReadyToFire() const;
    // Seconds left until completion (without the extra time), never negative.
    double secondsUntilCompletion() const;

    double totalDuration() const { return totalDuration_; }
    double extraTimeAtEnd() const { return extraTimeAtEnd_; }
    platform::Date completionDate() const { return platform::Date{completion_}; }
    double completionTimeIntervalSinceReferenceDate() const { return completion_; }
    void setCompletionTimeIntervalSinceReferenceDate(double seconds) { completion_ = seconds; }
    std::shared_ptr<QVTimerManagerProtocol> delegate() const { return delegate_.lock(); }
    const std::weak_ptr<QVTimerManagerProtocol>& weakDelegate() const { return delegate_; }
    void setDelegate(const std::weak_ptr<QVTimerManagerProtocol>& delegate) { delegate_ = delegate; }

private:
    double now() const { return clock_->referenceTime(); }

    std::shared_ptr<platform::Clock> clock_;
    double completion_;
    std::weak_ptr<QVTimerManagerProtocol> delegate_;
    double totalDuration_;
    double extraTimeAtEnd_;
};

class QVTimerManager : public platform::Object {
    PLATFORM_CLASS(QVTimerManager)
public:
    static std::shared_ptr<QVTimerManager> create(std::shared_ptr<platform::Clock> clock = platform::Clock::shared());
    explicit QVTimerManager(std::shared_ptr<platform::Clock> clock);

    // The current game object's manager, or null without one. The game object installs its own
    // manager here (held weakly) when it is created.
    static std::shared_ptr<QVTimerManager> timerManager();
    static void setTimerManager(const std::weak_ptr<QVTimerManager>& manager);

    // The frame step: adds the frame's seconds to the elapsed game time (unless paused), then
    // fires the due timers.
    void advanceTime(double seconds);

    std::shared_ptr<QVTimer> addEventByTimeInterval(double seconds, const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                                    double extraTimeAtEnd = 0);
    // Reports completion after `seconds` but fires no sooner than `minimumDuration`.
    std::shared_ptr<QVTimer> addEventByTimeIntervalMinimumDuration(double seconds,
                                                                   const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                                                   double minimumDuration);
    std::shared_ptr<QVTimer> addEventByDate(platform::Date date, const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                            double extraTimeAtEnd = 0);

    // A timer that is not registered (already fired, cancelled, null) is ignored.
    void cancelTimerEvent(const std::shared_ptr<QVTimer>& timer);
    void cancelAllTimerEventsForDelegate(const std::shared_ptr<QVTimerManagerProtocol>& delegate);

    // Fires every timer that is ready, in the order they were added, each once. Timers added by
    // a callback wait for the next call.
    void updateTimers();

    void stopGame() { gameIsPaused_ = true; }
    void startGame() { gameIsPaused_ = false; }
    double elapsedGameTime() const { return elapsedGameTime_; }

    // The server's Unix time now; 64-bit so that moments past 2038 stay right.
    void updateServerTime(std::int64_t serverUnixSeconds);
    double clientServerTimeOffset() const { return clientServerTimeOffset_; }
    platform::Date serverTime() const;
    double serverNow() const;
    // The current manager's server time, safe from any thread: decoder threads stamp the records
    // they make with it. The manager publishes its clock and offset whenever either changes; with
    // no manager it is the shared clock's wall time.
    static double serverNowFromAnyThread();

    const std::vector<std::shared_ptr<QVTimer>>& events() const { return events_; }

    // "yyyy-MM-dd HH:mm:ss" read as local time of the process's time zone (TZ); nothing when the
    // text has another layout or names no real moment.
    static std::optional<platform::Date> ConvertDatetimeToDateFromString(const std::string& text);
    static platform::Date Now();

private:
    std::shared_ptr<platform::Clock> clock_;
    bool gameIsPaused_ = false;
    std::vector<std::shared_ptr<QVTimer>> events_;
    double clientServerTimeOffset_ = 0;
    double elapsedGameTime_ = 0;
};

// A free-standing countdown.
class QVStaticTimer : public platform::Object {
    PLATFORM_CLASS(QVStaticTimer)
public:
    static std::shared_ptr<QVStaticTimer> initWithTimeLeft(double seconds,
                                                           std::shared_ptr<platform::Clock> clock = platform::Clock::shared());
    QVStaticTimer(double seconds, std::shared_ptr<platform::Clock> clock);
    // Seconds left, never negative.
    double timeLeft() const;
    double completionTimeIntervalSinceReferenceDate() const { return completion_; }

private:
    std::shared_ptr<platform::Clock> clock_;
    double completion_;
};

// A reusable delayed action on the current timer manager.
class QVTimedAction : public platform::Object, public QVTimerManagerProtocol {
    PLATFORM_CLASS(QVTimedAction)
public:
    static std::shared_ptr<QVTimedAction> initWithDeltaTime(double seconds);
    explicit QVTimedAction(double seconds) : deltaTime_(seconds) {}
    ~QVTimedAction() override;

    // Registers a timer of deltaTime seconds with this action as delegate.
    void start();
    // Cancels the timer and clears the delay.
    void stop();
    bool isStopped() const { return timer_ == nullptr; }
    const std::shared_ptr<QVTimer>& timer() const { return timer_; }
    double deltaTime() const { return deltaTime_; }

    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;

private:
    std::shared_ptr<QVTimer> timer_;
    double deltaTime_;
};
