#pragma once
// The main thread's run loop: posted tasks, timers on an injectable clock, cross-thread hand-over,
// poll sources (window events) and the frame pulse. Game state is touched on this thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace platform {

class MainLoop;

// A cancellable timer. Copies refer to the same timer; the timer runs whether or not a handle
// is kept.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel();
    bool isActive() const;

private:
    friend class MainLoop;
    struct Impl;
    std::weak_ptr<Impl> impl_;
};

class MainLoop {
public:
    explicit MainLoop(std::shared_ptr<Clock> clock = Clock::shared());
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The process-wide main loop, created on first use with the shared clock.
    static MainLoop& main();
    // Replaces the process-wide loop (tests install one with a manual clock); null restores a fresh one.
    static void setMain(std::shared_ptr<MainLoop> loop);
    static std::shared_ptr<MainLoop> mainShared();

    const std::shared_ptr<Clock>& clock() const;

    // Thread-safe: runs fn on the loop thread, after tasks posted before it.
    void post(std::function<void()> fn);
    // Runs fn once, `seconds` from now on the loop's clock.
    TimerHandle after(double seconds, std::function<void()> fn);
    // Runs fn every `interval` seconds, first after one interval; missed beats are skipped.
    TimerHandle every(double interval, std::function<void()> fn);
    // From a worker thread: runs fn on the loop thread and waits until it has run. On the loop
    // thread itself it runs fn at once. False when fn did not run: the loop has quit (or quits
    // before reaching it) or is being destroyed.
    bool postAndWait(const std::function<void()>& fn);

    // A function called at every turn of the loop (window events); while one is present the
    // loop waits at most a few milliseconds at a time.
    std::uint64_t addPollSource(std::function<void()> fn);
    void removePollSource(std::uint64_t id);

    // Runs until quit(). The calling thread becomes the loop thread (until then it is the thread
    // that made the loop; for main(), the process's main thread).
    void run();
    // Runs posted tasks and due timers until none is ready; never waits. Returns the count run.
    // Bounded by maxTasks so a task that re-posts itself cannot hang a test.
    std::size_t runUntilIdle(std::size_t maxTasks = 1000000);
    // Runs for `seconds` of the loop's clock (real time for the system clock), then returns.
    void runFor(double seconds);
    // Runs until pred() is true or `timeout` seconds of real time pass; true when pred held.
    bool runUntil(const std::function<bool()>& pred, double timeout = 10.0);
    void quit();
    // Wakes a waiting loop (after a manual clock moved, for example).
    void wake();

    bool isLoopThread() const;
    // Seconds until the next timer is due, or a negative number when none is pending.
    double nextTimerDelay() const;

    struct State;  // internal

private:
    std::shared_ptr<State> state_;
    bool runOnce(bool mayWait, double maxWait);
    TimerHandle schedule(double delay, double interval, std::function<void()> fn);
};

// The display-link stand-in: calls back at a set rate on the main loop while running.
class FramePulse {
public:
    using Callback = std::function<void(double timestamp)>;
    explicit FramePulse(Callback callback, MainLoop& loop = MainLoop::main());
    ~FramePulse();

    // Frames per second; a negative rate counts as 0, and at 0 start() does nothing.
    void setFramesPerSecond(double fps);
    double framesPerSecond() const { return fps_; }
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }

private:
    Callback callback_;
    MainLoop& loop_;
    double fps_ = 60;
    TimerHandle timer_;
};

}  // namespace platform
