/*
 * Drives the main loop, the frame pulse and the notification center through ordering, cancelling,
 * threads and teardown. Tests on the manual clock advance it and then call runUntilIdle, so timers
 * come due without real waiting. Tests on a running clock pair the loop on the test's thread with
 * workers, and their long spans only tell a woken loop from one that slept through. Several tests
 * let captured objects call back into the loop or the center from their destructors, which both
 * must allow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

using namespace platform;

TEST(MainLoop, PostedTasksRunInOrderThenTimersByDeadline) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    std::vector<std::string> order;
    // Armed first but expected last: the deadline decides, and the order of arming settles the tie
    // between t1a and t1b.
    loop.after(2, [&] { order.push_back("t2"); });
    loop.after(1, [&] { order.push_back("t1a"); });
    loop.after(1, [&] { order.push_back("t1b"); });
    loop.post([&] { order.push_back("p1"); });
    loop.post([&] { order.push_back("p2"); });
    // The clock has not moved yet, so only the posted tasks are due.
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2"}));
    clock->advance(1.0);
    loop.runUntilIdle();
    clock->advance(5.0);
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2", "t1a", "t1b", "t2"}));
}

TEST(MainLoop, CancelledTimersNeverFireAndEveryRepeatsOnTheManualClock) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    int once = 0, repeated = 0;
    auto h = loop.after(0.5, [&] { ++once; });
    auto r = loop.every(60, [&] { ++repeated; });
    EXPECT_TRUE(h.isActive());
    h.cancel();
    EXPECT_FALSE(h.isActive());
    for (int i = 0; i < 5; ++i) {
        clock->advance(60);
        loop.runUntilIdle();
    }
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 5);
    // A long jump skips the missed beats instead of firing a burst.
    clock->advance(600);
    loop.runUntilIdle();
    // The jump of 600 spans ten periods of 60, yet the count rises by one, from 5 to 6.
    EXPECT_EQ(repeated, 6);
    r.cancel();
    clock->advance(120);
    loop.runUntilIdle();
    EXPECT_EQ(repeated, 6);
}

TEST(MainLoop, CrossThreadPostAndWait) {
    MainLoop loop(std::make_shared<SystemClock>());
    std::atomic<int> sum{0};
    int onLoop = 0;  // only touched on the loop thread
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Blocks the worker until the loop has run the task, so a plain int is enough for
                // onLoop.
                loop.postAndWait([&] {
                    ++onLoop;
                    EXPECT_TRUE(loop.isLoopThread());
                });
                // Counted after the wait returns, so a sum of 200 means that all 4 x 50 tasks have
                // run.
                sum++;
            }
        });
    }
    // The loop has to run before the joins: the workers wait for it, and joining them first would
    // hang.
    EXPECT_TRUE(loop.runUntil([&] { return sum.load() == 200; }, 20));
    for (auto& w : workers) w.join();
    EXPECT_EQ(onLoop, 200);
}

TEST(MainLoop, RunQuitsFromATimerOnTheSystemClock) {
    MainLoop loop(std::make_shared<SystemClock>());
    bool fired = false;
    loop.after(0.01, [&] {
        fired = true;
        loop.quit();
    });
    loop.run();
    EXPECT_TRUE(fired);
}

namespace {
// Owned by one timer's closure; when it dies it cancels its other timer and posts to the loop,
// as an owner of several timers does.
struct TimerOwner {
    MainLoop& loop;
    TimerHandle other;
    int* posted;
    // Calls back into the loop from a destructor. A loop that dropped the closure while holding a
    // lock that cancel or post needs would hang here.
    ~TimerOwner() {
        other.cancel();
        // The pointer is copied into the task, because the owner is already gone when the loop
        // runs it.
        loop.post([p = posted] { ++*p; });
    }
};

// A clock that runs in real time and can be pushed ahead by another thread.
class PushedClock final : public Clock {
public:
    double now() const override { return real_.now() + offset_.load(); }
    double wallTime() const override { return real_.wallTime() + offset_.load(); }
    void push(double seconds) { offset_ += seconds; }

private:
    SystemClock real_;
    // Atomic because one thread pushes the clock while the loop reads it on another.
    std::atomic<double> offset_{0};
};
}  // namespace

TEST(MainLoop, ClosuresOfCancelledTimersMayReachTheLoopWhenTheyDie) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    int posted = 0, otherFired = 0;
    for (int path = 0; path < 2; ++path) {
        auto other = loop.after(5, [&] { ++otherFired; });
        auto owner = std::make_shared<TimerOwner>(loop, other, &posted);
        auto timer = loop.after(1, [owner] {});
        // Leaves the timer's closure as the last owner, so TimerOwner dies at the moment the loop
        // drops that closure.
        owner.reset();
        timer.cancel();
        // Both ways a cancelled timer leaves the queue drop its closure.
        if (path == 0) loop.runUntilIdle();
        else EXPECT_GE(loop.nextTimerDelay(), 0.0);
        // Runs the task that the destructor posted, at the latest, so posted grows by one in each
        // pass.
        loop.runUntilIdle();
        EXPECT_EQ(posted, path + 1);
        EXPECT_FALSE(other.isActive());
    }
    // Goes past the deadline of 5, so a timer whose cancelling had failed would show up in
    // otherFired.
    clock->advance(10);
    loop.runUntilIdle();
    EXPECT_EQ(otherFired, 0);
}

TEST(MainLoop, TimerArmedFromAnotherThreadFiresWhileTheLoopWaits) {
    MainLoop loop(std::make_shared<SystemClock>());
    std::thread worker;
    bool fired = false;
    // Starting the worker from a task makes sure the loop is already running when the timer is
    // armed.
    loop.post([&] {
        worker = std::thread([&] {
            loop.after(0.01, [&] {
                fired = true;
                loop.quit();
            });
        });
    });
    const auto start = std::chrono::steady_clock::now();
    loop.runFor(120);  // waits for the whole span unless the new timer wakes it
    worker.join();
    EXPECT_TRUE(fired);
    // Half of the 120 second span leaves room for a slow machine and still shows that the loop did
    // not sleep to the end.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
}

TEST(MainLoop, WakeMakesAWaitingLoopReadItsClockAgain) {
    auto clock = std::make_shared<PushedClock>();
    MainLoop loop(clock);
    std::thread worker;
    loop.post([&] {
        worker = std::thread([&] {
            // Moves the clock to the end of the span, but a loop asleep in real time cannot notice
            // this until wake makes it look again.
            clock->push(120);
            loop.wake();
        });
    });
    const auto start = std::chrono::steady_clock::now();
    loop.runFor(120);
    worker.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
}

TEST(MainLoop, PostAndWaitReturnsFalseOnceTheLoopQuitOrDies) {
    auto loop = std::make_unique<MainLoop>(std::make_shared<ManualClock>());
    // The loop is not running here, so the request stays pending and the call from the other
    // thread is answered with false.
    loop->quit();
    bool ran = false;
    bool answer = true;
    std::thread([&] { answer = loop->postAndWait([&] { ran = true; }); }).join();
    EXPECT_FALSE(answer);

    // A worker already waiting is released when the loop quits, and its task never runs later.
    loop->runFor(0);  // clears the quit request
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
        answer = loop->postAndWait([&] { ran = true; });
        returned = true;
    });
    // Whether the worker queued its task before the quit or after, it gets its answer.
    loop->quit();
    waiting.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(answer);
    // Would run the task if the released call had left it in the queue.
    loop->runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(MainLoop, TheProcessLoopBelongsToTheMainThreadWhoeverMakesIt) {
    // Holds the current process loop while the test replaces it, so it can be put back for the
    // tests that follow.
    auto previous = MainLoop::mainShared();
    MainLoop::setMain(nullptr);
    bool workerOwnsIt = true;
    // After the reset this is the first call to main(), made on a worker, yet the loop must not
    // count the worker as its thread.
    std::thread([&] { workerOwnsIt = MainLoop::main().isLoopThread(); }).join();
    EXPECT_FALSE(workerOwnsIt);
    EXPECT_TRUE(MainLoop::main().isLoopThread());
    MainLoop::setMain(previous);
}

TEST(FramePulse, RateZeroOrNegativeDoesNotStart) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    int frames = 0;
    FramePulse pulse([&](double) { ++frames; }, loop);
    pulse.setFramesPerSecond(-5);
    pulse.start();
    EXPECT_FALSE(pulse.isRunning());
    pulse.setFramesPerSecond(30);
    pulse.start();
    for (int i = 0; i < 30; ++i) {
        clock->advance(1.0 / 30);
        loop.runUntilIdle();
    }
    // Thirty steps of 1/30 add up to one second only up to rounding, so one frame may fall just
    // behind the last step.
    EXPECT_GE(frames, 29);
    pulse.stop();
    int before = frames;
    clock->advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(frames, before);
}

namespace {
struct Listener : Object {
    std::vector<std::string> got;
};
}  // namespace

TEST(NotificationCenter, FiltersBySenderAndDropsDeadObservers) {
    NotificationCenter center;
    auto senderA = std::make_shared<Object>();
    auto senderB = std::make_shared<Object>();
    auto any = std::make_shared<Listener>();
    auto onlyA = std::make_shared<Listener>();
    // The capture is weak because the center stores the callback, and a shared pointer in it would
    // keep the listener alive. The unchecked lock relies on the center not calling a dead
    // observer.
    center.addObserver(any, "ping", [w = std::weak_ptr<Listener>(any)](const Notification& n) {
        w.lock()->got.push_back(n.userInfo["v"].stringValue());
    });
    // The trailing senderA argument limits this entry to that sender, while the entry above hears
    // both.
    center.addObserver(onlyA, "ping", [w = std::weak_ptr<Listener>(onlyA)](const Notification& n) {
        w.lock()->got.push_back(n.userInfo["v"].stringValue());
    }, senderA);
    center.post("ping", senderA, Dictionary{{"v", "a"}});
    center.post("ping", senderB, Dictionary{{"v", "b"}});
    center.post("pong", senderA, Dictionary{{"v", "c"}});
    EXPECT_EQ(any->got, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(onlyA->got, (std::vector<std::string>{"a"}));

    center.removeObserver(any.get(), "ping");
    center.post("ping", senderA, Dictionary{{"v", "d"}});
    EXPECT_EQ(any->got.size(), 2u);
    // Removing the other observer leaves this one in place: it has now received "a" and "d".
    EXPECT_EQ(onlyA->got.size(), 2u);

    onlyA.reset();  // dies: its entry is skipped, never called
    center.post("ping", senderA, Dictionary{{"v", "e"}});
    // One entry was removed by hand, and the post dropped the one whose observer died.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, CapturesThatRemoveObserversWhenTheyDieDoNotDeadlock) {
    NotificationCenter center;
    struct Unsubscriber {
        NotificationCenter& center;
        const Object* key;
        // Runs wherever the center destroys a callback, so the center must not hold a lock at that
        // point that removeObserver needs.
        ~Unsubscriber() { center.removeObserver(key, "other"); }
    };
    auto observer = std::make_shared<Listener>();
    auto dying = std::make_shared<Listener>();
    int calls = 0;
    center.addObserver(observer, "other", [&](const Notification&) { ++calls; });
    center.addObserver(observer, "x", [u = std::make_shared<Unsubscriber>(Unsubscriber{center, observer.get()})](const Notification&) {});
    center.addObserver(dying, "x", [u = std::make_shared<Unsubscriber>(Unsubscriber{center, observer.get()})](const Notification&) {});
    // A dead observer's entry is dropped during a post; its capture unsubscribes the other one.
    dying.reset();
    center.post("x");
    center.post("other");
    EXPECT_EQ(calls, 0);
    center.addObserver(observer, "other", [&](const Notification&) { ++calls; });
    // Dropping the "x" callback destroys its capture, whose destructor removes the "other" entry
    // added just above. Both are gone afterwards, so calls stays 0 and no observer is left.
    center.removeObserver(observer.get(), "x");
    center.post("other");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled) {
    NotificationCenter center;
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    // Entries are called in the order they were added, so the first one removes the second while
    // the post is still under way. The post must check again before each call and not rely on a
    // list taken at its start.
    center.addObserver(first, "x", [&](const Notification&) { center.removeObserver(second.get()); });
    center.addObserver(second, "x", [&](const Notification&) { second->got.push_back("called"); });
    center.post("x");
    EXPECT_TRUE(second->got.empty());
}
