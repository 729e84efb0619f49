#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

using namespace platform;

TEST(MainLoop, PostedTasksRunInOrderThenTimersByDeadline) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    std::vector<std::string> order;
    loop.after(2, [&] { order.push_back("t2"); });
    loop.after(1, [&] { order.push_back("t1a"); });
    loop.after(1, [&] { order.push_back("t1b"); });
    loop.post([&] { order.push_back("p1"); });
    loop.post([&] { order.push_back("p2"); });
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
                loop.postAndWait([&] {
                    ++onLoop;
                    EXPECT_TRUE(loop.isLoopThread());
                });
                sum++;
            }
        });
    }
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
    center.addObserver(any, "ping", [w = std::weak_ptr<Listener>(any)](const Notification& n) {
        w.lock()->got.push_back(n.userInfo["v"].stringValue());
    });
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
    EXPECT_EQ(onlyA->got.size(), 2u);

    onlyA.reset();  // dies: its entry is skipped, never called
    center.post("ping", senderA, Dictionary{{"v", "e"}});
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled) {
    NotificationCenter center;
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    center.addObserver(first, "x", [&](const Notification&) { center.removeObserver(second.get()); });
    center.addObserver(second, "x", [&](const Notification&) { second->got.push_back("called"); });
    center.post("x");
    EXPECT_TRUE(second->got.empty());
}
