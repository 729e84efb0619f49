// Every road into the program from outside (the main loop's tasks, timers and polls; touches
// through the window) runs its step through the installed guard, so a fault the guard takes costs
// that step only; without a guard, and for what the guard does not take, the exception passes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Recoverable.h"
#include "platform/ui/UI.h"

using namespace platform;

namespace {

struct DataFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::string>& survived() {
    static std::vector<std::string> roads;
    return roads;
}

void testGuard(const char* road, const std::function<void()>& step) {
    try {
        step();
    } catch (const DataFault& e) {
        survived().push_back(std::string(road) + ": " + e.what());
    }
}

class RecoverableFaults : public ::testing::Test {
protected:
    void SetUp() override {
        survived().clear();
        setStepGuard(&testGuard);
    }
    void TearDown() override { setStepGuard(nullptr); }
};

TEST_F(RecoverableFaults, TheMainLoopsStepsRunInsideTheGuard) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop(clock);
    std::vector<std::string> ran;
    loop.post([] { throw DataFault("bad task"); });
    loop.post([&] { ran.push_back("task"); });
    int ticks = 0;
    auto repeating = loop.every(1, [&] {
        if (++ticks == 1) throw DataFault("bad tick");
    });
    loop.after(1, [&] { ran.push_back("timer"); });
    bool polled = false;
    const auto poll = loop.addPollSource([&] {
        if (!polled) {
            polled = true;
            throw DataFault("bad poll");
        }
    });
    loop.runUntilIdle();
    clock->advance(1);
    loop.runUntilIdle();
    clock->advance(1);
    loop.runUntilIdle();
    loop.removePollSource(poll);

    EXPECT_EQ(ran, (std::vector<std::string>{"task", "timer"}));
    EXPECT_EQ(ticks, 2);  // the repeating timer that failed once keeps its rhythm
    EXPECT_EQ(survived(), (std::vector<std::string>{"main loop: bad poll", "main loop: bad task", "main loop: bad tick"}));

    // What the guard does not take passes, as does everything without a guard.
    loop.post([] { throw std::logic_error("a bug"); });
    EXPECT_THROW(loop.runUntilIdle(), std::logic_error);
    setStepGuard(nullptr);
    loop.post([] { throw DataFault("unguarded"); });
    EXPECT_THROW(loop.runUntilIdle(), DataFault);
}

// A view that fails when a touch ends, as a button whose action opens a badly configured screen.
class FailingView : public ui::View {
public:
    using ui::View::View;
    int began = 0;
    void touchesBegan(const std::vector<Touch>&, const TouchEvent&) override { ++began; }
    void touchesEnded(const std::vector<Touch>&, const TouchEvent&) override { throw DataFault("bad screen"); }
};

TEST_F(RecoverableFaults, ATouchWhoseViewFailsCostsThatTouchOnly) {
    auto window = ui::Window::create({480, 320});
    window->makeKeyWindow();
    auto failing = ui::View::make<FailingView>();
    failing->setFrame({0, 0, 100, 100});
    window->addSubview(failing);
    int sceneTouches = 0;
    window->setPassThroughHandler([&](const TouchEvent&) { ++sceneTouches; });
    auto touch = [&](std::uint64_t id, TouchPhase phase, double x, double y) {
        Touch t;
        t.id = id, t.phase = phase, t.x = x, t.y = y;
        TouchEvent e;
        e.changed = {t};
        e.all = {t};
        window->handleTouchEvent(e);
    };

    touch(1, TouchPhase::Began, 50, 50);
    EXPECT_NO_THROW(touch(1, TouchPhase::Ended, 50, 50));
    EXPECT_EQ(survived(), (std::vector<std::string>{"touch: bad screen"}));
    // The failed touch is over: the same finger id on the scene goes to the scene, and the view
    // takes its next touch.
    touch(1, TouchPhase::Began, 300, 300);
    touch(1, TouchPhase::Ended, 300, 300);
    EXPECT_EQ(sceneTouches, 2);
    touch(2, TouchPhase::Began, 50, 50);
    EXPECT_EQ(failing->began, 2);
}

}  // namespace
