// Gestures on the map: the camera controller's own rules, then touches injected through the
// platform's touch input into the scene view and the stage, as the window delivers them.
#include "game/mapview/MapViewTestSupport.h"

#include <cmath>
#include <limits>

#include "game/mapview/QVCameraController.h"
#include "platform/MainLoop.h"
#include "platform/TouchInput.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTouch.h"
#include "scenegraph/SPView.h"

namespace {

// --- the controller's rules, on touches made by hand ---------------------------------------------

class Gestures : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the controller already holds the space
    // when the space joins the stage.
    Gestures() { stage->addChild(space); }
    // Builds one touch with its current and previous positions given outright, so a test fixes
    // both the movement (x − px, y − py) and the time t. Nothing links two calls: to describe one
    // continuous finger, pass the last x, y as the next px, py.
    std::shared_ptr<SPTouch> touch(int phase, float x, float y, float px, float py, double t) {
        auto touch = SPTouch::create();
        touch->setPhase(phase);
        touch->setGlobalX(x), touch->setGlobalY(y), touch->setPreviousGlobalX(px), touch->setPreviousGlobalY(py);
        touch->setTimestamp(t);
        touch->setTarget(space);
        return touch;
    }
    // Calls the controller directly, without hit-testing or dispatch through the stage. The number
    // of touches in the set matters: one drags the map, two change the zoom.
    void send(SPTouchSet touches) { controller->onTouch(*SPTouchEvent::create(SPEventType::kTouch, std::move(touches))); }

    std::shared_ptr<SPStage> stage = SPStage::create(1024, 768);
    std::shared_ptr<SPSprite> space = SPSprite::create();
    std::shared_ptr<QVCamera> camera = QVCamera::initWithScreenWidth(1024, 768);
    // Has to stay below space and camera: members are initialised in declaration order, and this
    // initialiser uses both.
    std::shared_ptr<QVCameraController> controller = QVCameraController::initWithSpace(space, camera);
};

// Follows the velocity history through its cases: (100 + 300) / 2 = 200, then (300 + 500) / 2 =
// 400 once a third sample pushes out the first.
TEST_F(Gestures, AReversedDragForgetsTheOlderSamples) {
    controller->logRecentTouchVelocity({100, 0});
    controller->logRecentTouchVelocity({300, 0});
    EXPECT_EQ(controller->averageOfRecentTouchVelocities().x, 200);
    controller->logRecentTouchVelocity({500, 100});
    EXPECT_EQ(controller->averageOfRecentTouchVelocities().x, 400) << "only the last two count";
    // −50 runs against the positive x of the samples before it, so they are dropped. Averaged with
    // 500 it would give 225, a glide opposite to the finger's last movement.
    controller->logRecentTouchVelocity({-50, 0});
    EXPECT_EQ(controller->numRecentTouchVelocities(), 1);
    EXPECT_EQ(controller->averageOfRecentTouchVelocities().x, -50);
    controller->clearRecentTouchVelocities();
    // With no samples the average is zero, not a division by zero.
    EXPECT_EQ(controller->averageOfRecentTouchVelocities().x, 0);
}

TEST_F(Gestures, MovesCloserThanTheThresholdAdvanceTheReferenceWithoutASample) {
    // This is 0.01f widened to double. The double literal 0.01 is slightly larger and would fail
    // the exact comparison below.
    const double threshold = 0.009999999776482582;
    EXPECT_EQ(QVCameraController::kMinSampleInterval, threshold);
    send({touch(SPTouchPhaseBegan, 100, 100, 100, 100, 1.0)});
    send({touch(SPTouchPhaseMoved, 90, 100, 100, 100, 1.0 + 0.1)});
    EXPECT_EQ(controller->numRecentTouchVelocities(), 0) << "the first move only sets the reference";
    send({touch(SPTouchPhaseMoved, 80, 100, 90, 100, 1.1 + threshold)});
    EXPECT_EQ(controller->numRecentTouchVelocities(), 0) << "exactly the threshold is too close";
    EXPECT_EQ(controller->lastTouchTime(), 1.1 + threshold);
    // The interval runs from the skipped move at 1.1 + threshold, so it is 0.05 s and the velocity
    // −20 / 0.05 = −400. Timed from 1.1 it would be about −333.
    send({touch(SPTouchPhaseMoved, 60, 100, 80, 100, 1.1 + threshold + 0.05)});
    ASSERT_EQ(controller->numRecentTouchVelocities(), 1);
    EXPECT_NEAR(controller->averageOfRecentTouchVelocities().x, -20 / 0.05, 1e-2);
}

// Down and up at one point leave no velocity sample, so the release has nothing to turn into
// momentum.
TEST_F(Gestures, ATapWithoutMovementNeitherScrollsNorGlides) {
    send({touch(SPTouchPhaseBegan, 100, 100, 100, 100, 1.0)});
    send({touch(SPTouchPhaseEnded, 100, 100, 100, 100, 1.2)});
    EXPECT_EQ(camera->cameraPos().x, 0);
    EXPECT_EQ(camera->cameraVelocity().x, 0);
}

TEST_F(Gestures, CoincidentFingersClampTheZoomAndAFingerLeftBehindDragsOn) {
    // Starting between the two expected results makes both visible: the infinite ratio has to
    // raise the zoom to 1, the undefined one has to bring it to 0.25.
    camera->setZoom(0.5f);
    // Both previous locations on one point: the ratio is ∞.
    send({touch(SPTouchPhaseMoved, 90, 100, 100, 100, 1.0), touch(SPTouchPhaseMoved, 110, 100, 100, 100, 1.0)});
    EXPECT_EQ(camera->zoom(), 1.0f);
    // Nothing moved at all: 0/0.
    send({touch(SPTouchPhaseStationary, 100, 100, 100, 100, 1.1), touch(SPTouchPhaseStationary, 100, 100, 100, 100, 1.1)});
    EXPECT_EQ(camera->zoom(), 0.25f);
    // A NaN would spread into every later position computed from the camera, so the position is
    // checked as well as the zoom.
    EXPECT_FALSE(std::isnan(camera->cameraPos().x) || std::isnan(camera->cameraPos().y));

    // One finger lifted: the other drags, its first sample timed from the last one-finger move.
    camera->setZoom(1.0f);
    // Read after the two-finger events, which may have moved the camera; only the change from here
    // on is compared.
    const float x = camera->cameraPos().x;
    send({touch(SPTouchPhaseMoved, 80, 100, 100, 100, 1.2)});
    // 20 points at zoom 1 are 0.2 camera units of 100 points. The finger goes left, so the camera
    // goes right.
    EXPECT_FLOAT_EQ(camera->cameraPos().x, x + 0.2f);
    // The move at 1.2 only set the time reference, so this one gives the first sample: −20 points
    // in 0.2 s, or −100.
    send({touch(SPTouchPhaseMoved, 60, 100, 80, 100, 1.4)});
    ASSERT_EQ(controller->numRecentTouchVelocities(), 1);
    EXPECT_NEAR(controller->averageOfRecentTouchVelocities().x, -20 / 0.2, 1e-3);
}

TEST_F(Gestures, ADraggingFingerStopsAnEarlierGlide) {
    camera->applyMomentum({5, 5});
    send({touch(SPTouchPhaseBegan, 100, 100, 100, 100, 1.0)});
    EXPECT_EQ(camera->cameraVelocity().x, 5) << "a finger down alone does not stop it";
    // One point of horizontal movement is enough to stop the glide, and it clears the vertical
    // velocity too.
    send({touch(SPTouchPhaseMoved, 101, 100, 100, 100, 1.1)});
    EXPECT_EQ(camera->cameraVelocity().x, 0);
    EXPECT_EQ(camera->cameraVelocity().y, 0);
}

// --- touches through the platform's input -----------------------------------------------------------

platform::gl::GLContext& context() {
    // Made on the first call and kept until the process ends, so the view of each test uses the
    // same context and never outlives it.
    static auto ctx = platform::gl::GLContext::createHeadless(64, 64);
    return *ctx;
}

// Drives the whole touch path: a call on the input is delivered when the loop runs, the handler
// passes it to the view, and the stage's world reacts. The tests then read the result from the
// base fixture's camera and from the world.
class InjectedTouches : public mapviewtest::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        context().makeCurrent();
        view = std::make_unique<SPView>(context(), 1024, 768, loop);
        view->setStage(stage);
        view->setFrameRate(30);
        view->start();
        // The same size as the stage, so injected coordinates are stage points one to one.
        input.setInterfaceSize({1024, 768});
        input.setHandler([this](const platform::TouchEvent& e) { view->handleTouchEvent(e); });
        world = QVIsoWorld::initWithWidth(1024, 768);
        stage->addChild(world);
    }
    void TearDown() override {
        // Detached first, because the handler dereferences the view that is reset below.
        input.setHandler(nullptr);
        view->stop();
        view.reset();
        world.reset();
        MapViewTest::TearDown();
    }
    // A frame later: the input's event is delivered with the clock's time.
    void later(double seconds = 1.0 / 30) {
        // The clock moves before the loop runs, so the event carries the new time. The default
        // step of 1/30 s lies above the controller's sampling threshold of about 0.01 s.
        env.clock->advance(seconds);
        loop.runUntilIdle();
    }

    // Declared before the input and the view, which both refer to it, and therefore destroyed
    // after them.
    platform::MainLoop loop{env.clock};
    platform::TouchInput input{loop};
    std::shared_ptr<SPStage> stage = SPStage::create(1024, 768);
    std::unique_ptr<SPView> view;
    std::shared_ptr<QVIsoWorld> world;
};

TEST_F(InjectedTouches, ADragFollowsTheFingerAndItsGlideStops) {
    // The world point under the finger at the press. A correct drag keeps it under the finger, so
    // the moves below are compared with it.
    const QVCameraPoint grabbed = camera->screenToWorldPos({500, 400});
    input.pointerDown(500, 400);
    later();
    for (auto [x, y] : {std::pair{470.0, 390.0}, std::pair{440.0, 380.0}, std::pair{410.0, 370.0}}) {
        input.pointerMove(x, y);
        later();
        const QVCameraPoint under = camera->screenToWorldPos({static_cast<float>(x), static_cast<float>(y)});
        EXPECT_NEAR(under.x, grabbed.x, 1e-3) << x;
        EXPECT_NEAR(under.y, grabbed.y, 1e-3) << x;
    }
    input.pointerUp(410, 370);
    later();
    EXPECT_FALSE(world->isTileSelected()) << "a finger that moved is no tap";
    EXPECT_GT(camera->cameraVelocity().x, 0) << "released moving left, the map glides on";
    EXPECT_GT(camera->cameraVelocity().y, 0);
    int frames = 0;
    // The cap of 300 frames, ten seconds, turns a glide that never ends into a failure instead of
    // a hang.
    while ((camera->cameraVelocity().x != 0 || camera->cameraVelocity().y != 0) && frames < 300) {
        camera->update(1.0 / 30);
        ++frames;
    }
    EXPECT_LT(frames, 300) << "the glide stops";
    // The right side is the camera x at which the grabbed point lies under the finger at 410. With
    // a camera starting at 0, grabbed.x is 500 − 512 = −12, which gives (−12 + 102) / 100 = 0.9.
    EXPECT_GT(camera->cameraPos().x, (grabbed.x - (410 - 512)) / 100 - 0.001f) << "and carried the map further";
}

TEST_F(InjectedTouches, APinchKeepsTheWorldPointUnderTheMidpoint) {
    camera->setZoom(0.5f);
    input.fingerDown(1, 300, 300);
    input.fingerDown(2, 500, 300);
    later();
    // (400, 300) is the midpoint of the two fingers before they move.
    const QVCameraPoint under = camera->screenToWorldPos({400, 300});
    input.fingerMove(1, 250, 340);
    // Delivered on its own, so the first finger moves while the second rests; the midpoint has to
    // hold through this uneven step too. Over both steps the spread grows from 200 to 340 points.
    later();
    input.fingerMove(2, 590, 340);
    later();
    EXPECT_GT(camera->zoom(), 0.5f);
    const QVCameraPoint after = camera->screenToWorldPos({(250 + 590) / 2.0f, 340});
    EXPECT_NEAR(after.x, under.x, 1e-2);
    EXPECT_NEAR(after.y, under.y, 1e-2);
    input.fingerUp(1, 250, 340);
    input.fingerUp(2, 590, 340);
    later();
    EXPECT_FALSE(world->isTileSelected());
}

TEST_F(InjectedTouches, ATapSelectsTheHexUnderTheFingerAndOpensItsMenu) {
    std::vector<std::string> opened;
    QVMapMenuOpener::registerMenu("QVEstablishOutpostMenu", [&](const QVMapMenuRequest& r) { opened.push_back(r.menuClass); });
    camera->moveCamera({2, 0});
    // Hex (3, 1) has its centre at plane (3.5, 0.866): screen (512 + 150, 384 + 43.3).
    input.pointerDown(662, 427);
    later();
    input.pointerUp(662, 427);
    later();
    ASSERT_TRUE(world->isTileSelected());
    EXPECT_EQ(world->selectedHexCoord(), (QVHexCoord{3, 1}));
    // Comparing whole lists also catches a tap that is handled twice, once on the press and once
    // on the release.
    EXPECT_EQ(opened, (std::vector<std::string>{"QVEstablishOutpostMenu"}));
    EXPECT_EQ(sounds->played, (std::vector<std::string>{"unit_amount_decrement.caf"}));
}

}  // namespace
