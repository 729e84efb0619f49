// The stop signal's backstop: a run whose main thread answers no more after the signal is ended,
// once; the one watchdog of the process serves run after run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/StopWatchdog.h"

namespace {

struct Endings {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    void add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    // Waits for the count to reach n; the limit only guards against a hang.
    bool reach(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return count >= n; });
    }
};

}  // namespace

TEST(StopWatchdog, EndsEachSignalledRunWhoseMainThreadStopsAnswering) {
    platform::StopWatchdog watchdog;
    Endings endings;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        watchdog.arm(0.05, [&] { endings.add(); });
        watchdog.beat();
        watchdog.signalled();
        watchdog.signalled();  // a second signal of the same run changes nothing
        EXPECT_TRUE(endings.reach(run));
        watchdog.disarm();
    }
    EXPECT_EQ(endings.count, 2);
}

TEST(StopWatchdog, ARunThatDisarmedBeforeItsSignalIsNotEnded) {
    Endings endings;
    {
        platform::StopWatchdog watchdog;
        watchdog.arm(0.01, [&] { endings.add(); });
        watchdog.disarm();
        watchdog.signalled();
    }  // the destructor waits for the watchdog's thread, which has seen the signal or never will
    EXPECT_EQ(endings.count, 0);
}
