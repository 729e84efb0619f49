/*
 * Runs a view against a headless GL context, a manual clock and a main loop, so frames come when a
 * test moves the clock and lets the loop run, or asks for a frame directly. Frame tests watch
 * enter-frame events and tweened values on the stage; touch tests feed platform touches into the
 * view and read the scene events that listeners receive. The stage measures 128 points against the
 * view's 64, so touch positions double on their way in. The view must be started before its pulse
 * produces frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SceneTime.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTouch.h"
#include "scenegraph/SPTween.h"
#include "scenegraph/SPView.h"

namespace {
// Created on first use and shared by the tests in this process; SetUp makes it current before a
// view is built on it.
platform::gl::GLContext& context() {
    static auto ctx = platform::gl::GLContext::createHeadless(64, 64);
    return *ctx;
}

// Stores clones, so a test can look at the events after dispatch has ended. The clones still refer
// to the same touch objects, so an earlier entry shows a finger's later phase.
struct TouchLog : platform::Object {
    std::vector<std::shared_ptr<SPTouchEvent>> events;
    void on(SPTouchEvent& e) { events.push_back(std::static_pointer_cast<SPTouchEvent>(e.clone())); }
};

// Member order matters: the clock comes before the scoped clock and the loop that are built from
// it, and the view is declared after the loop, so it is destroyed while the loop still exists.
class ViewTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock scoped{clock};
    platform::MainLoop loop{clock};
    std::unique_ptr<SPView> view;
    std::shared_ptr<SPStage> stage = SPStage::create(128, 128);
    double now = 10;

    void SetUp() override {
        context().makeCurrent();
        view = std::make_unique<SPView>(context(), 64, 64, loop);  // stage points are twice the view's
        view->setStage(stage);
    }

    // The default id lets successive calls describe one finger; tests with two fingers pass their
    // own ids.
    platform::Touch touch(platform::TouchPhase phase, double x, double y, double px, double py, std::uint64_t id = 1) {
        platform::Touch t;
        t.id = id, t.phase = phase, t.x = x, t.y = y, t.previousX = px, t.previousY = py;
        return t;
    }
    // Lists the given touches as both changed and present. The event timestamp and the clock
    // advance by the same 0.01 s, though they count from different starting points.
    void deliver(std::vector<platform::Touch> touches) {
        platform::TouchEvent e;
        e.changed = touches;
        e.all = touches;
        e.timestamp = (now += 0.01);
        clock->advance(0.01);
        view->handleTouchEvent(e);
    }
};
}  // namespace

TEST_F(ViewTest, FrameRateRoundsToTheDisplayRefresh) {
    struct Case {
        float requested, stored;
        int interval;
    };
    // The interval is a whole number of refreshes at 60 Hz, rounded up: 60 / 25 = 2.4 becomes 3,
    // which stores 20. Rates above 60 are capped, and zero or less becomes 0.
    for (const Case& c : {Case{25, 20, 3}, Case{30, 30, 2}, Case{100, 60, 1}, Case{0, 0, 0}, Case{-5, 0, 0}}) {
        view->setFrameRate(c.requested);
        EXPECT_FLOAT_EQ(view->frameRate(), c.stored) << c.requested;
        EXPECT_EQ(view->frameInterval(), c.interval) << c.requested;
    }
    // The last case left the rate at 0, so starting has no effect and the stage reports 0 too.
    view->start();  // a rate of 0
    EXPECT_FALSE(view->isStarted());
    EXPECT_FLOAT_EQ(stage->frameRate(), 0);
}

TEST_F(ViewTest, PulseAdvancesTheStageAndStopRendersOneLastFrame) {
    auto owner = std::make_shared<TouchLog>();
    std::vector<double> passed;
    stage->addEventListener(SPEventType::kEnterFrame, owner, [&](SPEvent& e) {
        passed.push_back(static_cast<SPEnterFrameEvent&>(e).passedTime());
    });
    auto q = SPQuad::create();
    auto tween = SPTween::create(q, 1.0);
    tween->animateProperty("x", 30);
    stage->juggler()->addObject(tween);

    view->setFrameRate(30);
    view->start();
    EXPECT_TRUE(view->isStarted());
    // One interval at 30 frames a second gives one frame, and the one-second tween to 30 moves x
    // by 1.
    clock->advance(1.0 / 30);
    loop.runUntilIdle();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_NEAR(passed[0], 1.0 / 30, 1e-9);
    EXPECT_NEAR(q->x(), 1.0f, 1e-4);
    clock->advance(0.5);  // a long frame is not clamped
    loop.runUntilIdle();
    EXPECT_NEAR(passed.back(), 0.5, 1e-9);
    // Leaves 0.01 s pending, so the frame drawn by stop is the third; the full second that follows
    // adds none.
    clock->advance(0.01);
    view->stop();
    EXPECT_EQ(passed.size(), 3u);
    EXPECT_FALSE(view->isStarted());
    clock->advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(passed.size(), 3u);
}

TEST_F(ViewTest, AFrameStepAdvancesEveryFrameByExactlyThatMuch) {
    auto owner = std::make_shared<TouchLog>();
    std::vector<double> passed;
    stage->addEventListener(SPEventType::kEnterFrame, owner, [&](SPEvent& e) {
        passed.push_back(static_cast<SPEnterFrameEvent&>(e).passedTime());
    });
    auto q = SPQuad::create();
    auto tween = SPTween::create(q, 1.0);
    tween->animateProperty("x", 40);
    stage->juggler()->addObject(tween);
    // Scene time (the view layer's animations and on-screen timers) steps with the frames.
    platform::SceneTime::setStepped(true);
    // Scene time is compared as a difference, since its starting value does not matter here.
    const double sceneStart = platform::SceneTime::now();
    view->setFrameStep(0.25);
    view->start();
    for (const double took : {0.0, 3.0, 1.0 / 30}) {  // what the frames really took does not count
        clock->advance(took);
        view->nextFrame();
    }
    // Exact comparison works because the step is handed on unchanged and 0.25 has an exact binary
    // form. Three steps make 0.75 s, which puts x at 30 of 40.
    EXPECT_EQ(passed, (std::vector<double>{0.25, 0.25, 0.25}));
    EXPECT_FLOAT_EQ(q->x(), 30);
    EXPECT_DOUBLE_EQ(platform::SceneTime::now() - sceneStart, 0.75);
    // This switch is static, not part of the fixture, so it has to be put back before other tests
    // run.
    platform::SceneTime::setStepped(false);
    // Zero, negative and non-finite steps are stored as 0, which turns stepping off; the next
    // frame then measures 0.1 s from the clock again.
    for (const double bad : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
        view->setFrameStep(bad);
        EXPECT_EQ(view->frameStep(), 0) << bad;
    }
    clock->advance(0.1);
    view->nextFrame();
    EXPECT_NEAR(passed.back(), 0.1, 1e-9);
    view->stop();
}

TEST_F(ViewTest, AStepPaceSetsTheFramesASteppedRunGetsEachSecond) {
    auto owner = std::make_shared<TouchLog>();
    int frames = 0;
    stage->addEventListener(SPEventType::kEnterFrame, owner, [&](SPEvent&) { ++frames; });
    // Cuts a second into 240 slices, finer than the fastest pace tested, so the loop gets a chance
    // to run every due frame. The counter restarts on each call, which also discards the last
    // frame drawn by stop.
    const auto framesInOneSecond = [&] {
        frames = 0;
        for (int i = 0; i < 240; ++i) {
            clock->advance(1.0 / 240);
            loop.runUntilIdle();
        }
        return frames;
    };
    view->setFrameRate(30);
    view->setStepPace(120);  // not stepped yet: the frame rate holds
    view->start();
    EXPECT_NEAR(framesInOneSecond(), 30, 1);
    view->stop();

    // Pace and step are independent: 120 frames of 1/30 s advance the stage by about 4 s for one
    // second on the clock.
    view->setFrameStep(1.0 / 30);
    view->start();
    EXPECT_NEAR(framesInOneSecond(), 120, 1);
    view->setStepPace(60);  // a running pulse takes the new pace at once
    EXPECT_NEAR(framesInOneSecond(), 60, 1);
    // A pace that is not positive and finite is stored as 0, and the running pulse falls back to
    // the frame rate of 30 even though frames are still stepped.
    for (const double bad : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)}) {
        view->setStepPace(bad);
        EXPECT_EQ(view->stepPace(), 0) << bad;
    }
    EXPECT_NEAR(framesInOneSecond(), 30, 1);
    view->stop();
    view->setFrameStep(0);
}

TEST_F(ViewTest, TouchesKeepTheirIdentityAndTarget) {
    // Covers 0 to 40 in stage points, which is 0 to 20 in the view coordinates that the touches
    // use.
    auto q = SPQuad::create(40, 40);
    stage->addChild(q);
    auto log = std::make_shared<TouchLog>();
    q->addEventListener(&TouchLog::on, log, SPEventType::kTouch);
    view->start();

    deliver({touch(platform::TouchPhase::Began, 5, 5, 5, 5)});
    ASSERT_EQ(log->events.size(), 1u);
    auto first = log->events[0]->touches()[0];
    EXPECT_FLOAT_EQ(first->globalX(), 10);  // scaled from view to stage points
    EXPECT_EQ(first->target(), q);
    EXPECT_EQ(first->phase(), SPTouchPhaseBegan);

    deliver({touch(platform::TouchPhase::Moved, 8, 6, 5, 5)});
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1]->touches()[0], first);  // the same finger, the same object
    EXPECT_EQ(first->phase(), SPTouchPhaseMoved);
    // The quad sits at the origin, so its local x equals the stage x: 8 * 2 = 16.
    const SPPoint local = first->locationInSpace(q.get());
    EXPECT_FLOAT_EQ(local.x, 16);

    deliver({touch(platform::TouchPhase::Ended, 8, 6, 8, 6)});
    // The platform id is the same as before, but the finger was lifted, so a new touch object is
    // expected. Holding on to the first one keeps its address from being reused, which makes the
    // comparison meaningful.
    deliver({touch(platform::TouchPhase::Began, 10, 10, 10, 10)});
    ASSERT_EQ(log->events.size(), 4u);
    EXPECT_NE(log->events[3]->touches()[0], first);

    // Its target leaves the stage: the next move hits again, now the stage itself.
    q->removeFromParent();
    deliver({touch(platform::TouchPhase::Moved, 11, 11, 10, 10)});
    EXPECT_EQ(log->events.size(), 4u);
    EXPECT_EQ(stage->touchProcessor()->currentTouches()[0]->target(), stage);
}

TEST_F(ViewTest, TwoTouchesOnOneObjectRunItsListenersOnceAndResignCancels) {
    auto parent = SPSprite::create();
    auto a = SPQuad::create(20, 20), b = SPQuad::create(20, 20);
    // Moves b to 30 to 50 in stage points; the second finger at 20 in the view lands at 40, inside
    // it, while the first lands at 10, inside a.
    b->setX(30);
    parent->addChild(a), parent->addChild(b);
    stage->addChild(parent);
    auto log = std::make_shared<TouchLog>();
    parent->addEventListener(&TouchLog::on, log, SPEventType::kTouch);
    view->start();
    deliver({touch(platform::TouchPhase::Began, 5, 5, 5, 5, 1), touch(platform::TouchPhase::Began, 20, 5, 20, 5, 2)});
    ASSERT_EQ(log->events.size(), 1u);
    EXPECT_EQ(log->events[0]->touches().size(), 2u);
    // Asking for the parent also counts touches on its children, so it finds both; asking for b
    // finds one.
    EXPECT_EQ(log->events[0]->touchesWithTarget(parent.get()).size(), 2u);
    EXPECT_EQ(log->events[0]->touchesWithTarget(b.get(), SPTouchPhaseBegan).size(), 1u);

    // The notification alone makes the view cancel both fingers: listeners get one more event, and
    // the processor forgets the touches.
    platform::NotificationCenter::defaultCenter().post(platform::Application::kWillResignActiveNotification);
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[1]->touches()[0]->phase(), SPTouchPhaseCancelled);
    EXPECT_TRUE(stage->touchProcessor()->currentTouches().empty());
}

TEST_F(ViewTest, StageStaysAtTheOriginAndCatchesTouchesOverNothing) {
    for (auto set : std::vector<std::function<void()>>{[&] { stage->setX(1); }, [&] { stage->setScaleX(2); },
                                                       [&] { stage->setRotation(1); }, [&] { stage->setWidth(5); }}) {
        EXPECT_THROW(set(), SPException);
    }
    // With no children under the point, the stage returns itself inside its 128 points and null
    // outside them.
    EXPECT_EQ(stage->hitTestPoint({100, 100}, true), stage.get());
    EXPECT_EQ(stage->hitTestPoint({200, 100}, true), nullptr);
    EXPECT_EQ(SPStage::mainStage(), stage.get());
}

TEST_F(ViewTest, AnExceptionInAFrameIsLoggedAndTheNextFrameRuns) {
    // Raises on its first render only, so a second render shows that the pulse survived and the
    // object stayed on the stage.
    struct Faulty : SPDisplayObject {
        int renders = 0;
        SPRectangle boundsInSpace(const SPDisplayObject*) const override { return {}; }
        void render(SPRenderSupport&) override {
            if (++renders == 1) SPException::raise("InvalidOperation", "broken drawable");
        }
    };
    auto faulty = std::make_shared<Faulty>();
    stage->addChild(faulty);
    view->setFrameRate(30);
    view->start();
    clock->advance(1.0 / 30);
    // The exception must stop inside the frame; if it left the loop, later work queued there would
    // be lost with it.
    EXPECT_NO_THROW(loop.runUntilIdle());
    clock->advance(1.0 / 30);
    loop.runUntilIdle();
    EXPECT_EQ(faulty->renders, 2);
}
