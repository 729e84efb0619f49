#pragma once
// The backstop of a stop signal. The run ends by itself within a frame or two of a stop; work
// that holds the main thread longer (and does not look at the stop request) would hold the exit
// with it. Armed for a run and signalled, the watchdog waits for the main thread to show progress
// (beat()); when it shows none for the grace period, the watchdog calls the run's ending on its
// own thread, which writes what can be written and ends the process.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <semaphore.h>

namespace platform {

class StopWatchdog {
public:
    StopWatchdog();
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // A run begins: `ending` runs at most once, on the watchdog's thread, if the run is signalled
    // and its main thread then shows no progress for `graceSeconds`.
    void arm(double graceSeconds, std::function<void()> ending);
    // The run is ending in order (its teardown has begun): nothing is ended for it.
    void disarm();
    // From a signal handler: only async-signal-safe calls.
    void signalled() noexcept;
    // The main thread came back to its loop (a frame, a loop turn).
    void beat() noexcept;

private:
    void watch();
    static std::int64_t nowTicks() noexcept;

    std::mutex mutex_;
    std::function<void()> ending_;
    std::atomic<std::int64_t> grace_{0};
    std::atomic<std::int64_t> lastBeat_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> signalled_{false};
    std::atomic<bool> closing_{false};
    sem_t wake_;
    std::thread thread_;
};

}  // namespace platform
