// The map camera: conversions, friction, zoom and its announcements, smooth zoom, shake and the
// saved position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVMapEmitterHost.h"
#include "game/session/QVGameCommon.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

// Records the zoom announcements while it lives.
struct ZoomEvents : platform::Object {
    // Holds the event types in order of arrival; an empty list means no announcement was made.
    std::vector<std::string> seen;
    void on(QVEvent& e) { seen.push_back(e.eventType()); }
    static std::shared_ptr<ZoomEvents> listen() {
        auto z = std::make_shared<ZoomEvents>();
        // One handler serves both directions, and the recorded type tells them apart.
        for (const char* type : {"qvMsgZoomedOutPastHexGridLevel", "qvMsgZoomedInPastHexGridLevel"})
            QVBroadcaster::sharedInstance().addEventListener(&ZoomEvents::on, z, type);
        return z;
    }
};

// A world edge at x = 10 that also counts how often it is asked. Position and velocity come by
// reference, so the check can correct both: x = 20 becomes 10 and the sideways speed becomes 0,
// while y is left alone.
struct CountingBounds : QVWorldBounds {
    int calls = 0;
    bool boundsCheckWithPosition(QVBoundsPoint& p, QVBoundsPoint& v) override {
        ++calls;
        if (p.x > 10) p.x = 10, v.x = 0;
        return true;
    }
};

class Camera : public ::testing::Test {
protected:
    Camera() {
        // The interactable level lives in shared properties, so each test installs its own and the
        // destructor resets them for the next one.
        auto props = QVSharedGameProperties::create();
        props->interactableZoomLevel = 0.5f;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    ~Camera() override { QVSharedGameProperties::resetSharedInstance(); }
    std::shared_ptr<QVCamera> camera = QVCamera::initWithScreenWidth(1024, 768);
};

TEST_F(Camera, StartsAtTheNearZoomAndConvertsBetweenScreenAndWorld) {
    EXPECT_EQ(camera->zoom(), 1.0f);
    EXPECT_EQ(camera->minZoom(), 1.0f);
    // The names run against the numbers: the maximum zoom is the smallest scale. Values accepted
    // by zoom(value) therefore lie between 0.25, far out, and 1.0, close up.
    EXPECT_EQ(camera->maxZoom(), 0.25f);
    // Camera positions are in plane units, where one unit is 100 world points across and 50 down,
    // so (2, 1) is world (200, 50). Screen (612, 484) lies 100 points right of and below the
    // centre, which at zoom 0.5 is 200 world points, giving (400, 250).
    camera->moveCamera({2, 1});
    camera->setZoom(0.5f);
    const QVCameraPoint w = camera->screenToWorldPos({612, 484});
    EXPECT_FLOAT_EQ(w.x, 200 + 100 / 0.5f);
    EXPECT_FLOAT_EQ(w.y, 50 + 100 / 0.5f);
    const QVCameraPoint s = camera->worldToScreenPos(w);
    EXPECT_FLOAT_EQ(s.x, 612);
    EXPECT_FLOAT_EQ(s.y, 484);
    EXPECT_FLOAT_EQ(camera->zoomCorrection(), 2.0f);
}

TEST_F(Camera, VisibleRectangleTakesTheLeftColumnOnTheLowestRowAndTheRightOnTheHighest) {
    // A hex's plane position is (x + y/2, 0.866·y), so rows slant and the column range depends on
    // the row. Half the screen is 5.12 units wide and 7.68 tall, or about 8.87 rows; the slant
    // adds 4.43 columns, making about 9.55 to either side. The expected bounds enclose that range.
    const QVHexRect r = camera->visibleRectangle();
    EXPECT_EQ(r.minX, -10);
    EXPECT_EQ(r.minY, -9);
    EXPECT_EQ(r.maxX, 11);
    EXPECT_EQ(r.maxY, 10);
}

TEST_F(Camera, FrictionSlowsAGlideAndStopsItWhenTheSpeedIsAtMostTheFriction) {
    // The speed here is 5, the length of (3, 4), and friction is taken off along the direction of
    // travel so the glide keeps its heading.
    camera->applyMomentum({3, 4});
    camera->update(0.1);  // f = 0.1·10 + 0.1·5 = 1.5
    EXPECT_FLOAT_EQ(camera->cameraVelocity().x, 3 - 1.5f * 3 / 5);
    EXPECT_FLOAT_EQ(camera->cameraVelocity().y, 4 - 1.5f * 4 / 5);
    // The step uses the velocity after friction: 3 - 0.9 = 2.1, so 0.1 seconds move the camera
    // 0.21 rather than 0.3.
    EXPECT_FLOAT_EQ(camera->cameraPos().x, 0.1f * 2.1f);

    // The new momentum replaces what was left of the old glide. Added to it, the speed would
    // exceed the friction and the camera would not stop in this frame.
    camera->applyMomentum({1, 0});  // f = 1 + 0.1 ≥ 1
    const QVPlanePoint before = camera->cameraPos();
    camera->update(0.1);
    EXPECT_EQ(camera->cameraVelocity().x, 0);
    EXPECT_EQ(camera->cameraPos().x, before.x) << "a stopped camera does not move";

    camera->applyMomentum({400, -300});
    // The frame cap turns a glide that never settles into a failed check instead of a hanging
    // test.
    int frames = 0;
    while ((camera->cameraVelocity().x != 0 || camera->cameraVelocity().y != 0) && frames < 1000) camera->update(1.0 / 30), ++frames;
    EXPECT_LT(frames, 1000) << "a fling ends in finite time";
}

TEST_F(Camera, TheFrameEventStepsTheCamera) {
    camera->applyMomentum({30, 0});
    // Nothing in the test connects the camera to the broadcaster, so the movement shows that a
    // camera listens for this event from its creation.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(0.1));
    EXPECT_GT(camera->cameraPos().x, 0);
}

TEST_F(Camera, MovesGoThroughTheBoundsUnlessTheyStayPut) {
    auto bounds = std::make_shared<CountingBounds>();
    camera->setWorldBounds(bounds);
    // Installing bounds may itself run a check, so later counts are measured from here rather than
    // from zero.
    const int atInstall = bounds->calls;
    camera->moveCamera(camera->cameraPos());
    EXPECT_EQ(bounds->calls, atInstall) << "no move, no check";
    // Momentum is set first so the clamp has a velocity to change: of (5, 5) the x part is zeroed
    // at the edge and the y part survives.
    camera->applyMomentum({5, 5});
    camera->moveCamera({20, 3});
    EXPECT_EQ(bounds->calls, atInstall + 1);
    EXPECT_EQ(camera->cameraPos().x, 10);
    EXPECT_EQ(camera->cameraVelocity().x, 0) << "the check may change the velocity";
    EXPECT_EQ(camera->cameraVelocity().y, 5);
    // Unlike moveCamera, a teleport ends the glide: the y speed of 5 that outlived the move above
    // is gone.
    camera->teleportCamera({1, 1});
    EXPECT_EQ(camera->cameraVelocity().y, 0);
}

TEST_F(Camera, ScrollDistanceMovesTheMapWithTheFinger) {
    camera->setZoom(0.5f);
    // The camera moves against the finger. At zoom 0.5 the drag (50, -25) covers (100, -50) world
    // points, which is (1, -1) in plane units, and negated that is (-1, 1).
    camera->scrollDistance({50, -25});
    EXPECT_FLOAT_EQ(camera->cameraPos().x, -1.0f);
    EXPECT_FLOAT_EQ(camera->cameraPos().y, 1.0f);
}

TEST_F(Camera, AnimatingTowardsATargetGivesTheBrakingSpeedAlongTheWay) {
    // The target is where the camera already stands. The distance is zero, so there is no
    // direction to divide out, and the velocity must come back as plain zero.
    camera->animateCameraTowards({0, 0});
    EXPECT_EQ(camera->cameraVelocity().x, 0);
    camera->animateCameraTowards({0, 5});
    // For a distance of 5 the speed is √100 · 1.2 = 12. The 100 equals 2 · 10 · 5, the square of
    // the speed that a constant friction of 10 would bring to rest over that distance; the factor
    // 1.2 sits on top.
    EXPECT_FLOAT_EQ(camera->cameraVelocity().y, std::sqrt(100.0f) * 1.2f);
    EXPECT_EQ(camera->cameraVelocity().x, 0);
    EXPECT_EQ(camera->cameraPos().y, 0) << "the position changes only with the frames";
}

TEST_F(Camera, ZoomIsClampedAndCrossingTheInteractableLevelIsAnnouncedOnce) {
    // Starting exactly on the level, a step either way is announced, as the first two rows show.
    // Moves that stay on one side are silent, and so are requests clamped back to where they
    // began, such as 1.0 to 2.0. The last row jumps from one limit to the other and still gives a
    // single event.
    struct Case {
        float from, to;
        float expected;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {0.5f, 0.4f, 0.4f, {"qvMsgZoomedOutPastHexGridLevel"}},
        {0.5f, 0.6f, 0.6f, {"qvMsgZoomedInPastHexGridLevel"}},
        {0.6f, 0.7f, 0.7f, {}},
        {0.3f, 0.4f, 0.4f, {}},
        {1.0f, 2.0f, 1.0f, {}},
        {0.25f, 0.1f, 0.25f, {}},
        {0.25f, 3.0f, 1.0f, {"qvMsgZoomedInPastHexGridLevel"}},
    };
    for (const auto& c : cases) {
        // The start value is set before the recorder exists, so `seen` holds just what the zoom
        // call below announces.
        camera->setZoom(c.from);
        auto events = ZoomEvents::listen();
        camera->zoom(c.to);
        EXPECT_EQ(camera->zoom(), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(events->seen, c.events) << c.from << " -> " << c.to;
    }
    camera->setZoom(7.0f);
    EXPECT_EQ(camera->zoom(), 7.0f) << "setZoom stores any value";
    camera->setZoom(0.5f);
    EXPECT_TRUE(camera->isZoomedOutPastInteractableLevel()) << "at the level counts as zoomed out";
    camera->setZoom(0.51f);
    EXPECT_FALSE(camera->isZoomedOutPastInteractableLevel());
}

TEST_F(Camera, APinchOfCoincidentFingersClampsInsteadOfGivingNaN) {
    // The ratio of finger distances is multiplied into the current zoom, so a zero start distance
    // yields infinity or NaN. Infinity clamps to the near limit of 1.0 and NaN ends at the far
    // limit of 0.25; the returned scroll must stay a number in both cases, or the camera position
    // would be lost for good.
    camera->setZoom(0.5f);
    // distance / 0 from two fingers that were on one point: ∞ or 0/0.
    QVCameraPoint d = camera->zoom(0.5f * std::numeric_limits<float>::infinity(), {10, 10}, {10, 10});
    EXPECT_EQ(camera->zoom(), 1.0f);
    EXPECT_FALSE(std::isnan(d.x));
    camera->setZoom(0.5f);
    d = camera->zoom(0.5f * std::numeric_limits<float>::quiet_NaN(), {10, 10}, {10, 10});
    EXPECT_EQ(camera->zoom(), 0.25f);
    EXPECT_FALSE(std::isnan(d.x) || std::isnan(d.y));
}

TEST_F(Camera, APinchStepKeepsTheMidpointsWorldPointInPlace) {
    const QVCameraPoint first{300, 200}, second{320, 210};
    camera->setZoom(0.8f);
    const QVCameraPoint worldBefore = camera->screenToWorldPos(first);
    // The zoom call changes the scale and returns the screen distance still to be scrolled; it is
    // the caller who must pass that to scrollDistance. Together they keep the world point that lay
    // under the first midpoint under the second one.
    const QVCameraPoint d = camera->zoom(0.5f, first, second);
    camera->scrollDistance(d);
    const QVCameraPoint worldAfter = camera->screenToWorldPos(second);
    EXPECT_NEAR(worldAfter.x, worldBefore.x, 1e-3);
    EXPECT_NEAR(worldAfter.y, worldBefore.y, 1e-3);
}

TEST_F(Camera, ASmoothZoomEndsOnTheTargetHavingMovedByStartMinusEnd) {
    camera->moveCamera({1, 1});
    // The points give a displacement, not a destination: the camera travels start minus end, (10,
    // 5) - (2, 1) = (8, 4), from wherever it stands. From (1, 1) it therefore ends on (9, 5).
    camera->smoothZoomFromPoint({10, 5}, {2, 1}, 0.5f, 1.0);
    EXPECT_TRUE(camera->isSmoothZoomActive());
    // Four quarter steps add up to the full second, and reaching the total clears both times,
    // which is how the zoom reports itself finished.
    for (int i = 0; i < 4; ++i) camera->advanceZoom(0.25);
    EXPECT_NEAR(camera->cameraPos().x, 1 + 8, 1e-4);
    EXPECT_NEAR(camera->cameraPos().y, 1 + 4, 1e-4);
    EXPECT_NEAR(camera->zoom(), 0.5f, 1e-5);
    EXPECT_EQ(camera->smoothZoomTotalTime(), 0);
    EXPECT_EQ(camera->smoothZoomElapsedTime(), 0);
    EXPECT_FALSE(camera->isSmoothZoomActive());
    // The easing is front-loaded: at 30% of the time 1 - 0.7^10 ≈ 0.97 of the way is done.
    EXPECT_FLOAT_EQ(QVCamera::polynomialConversion(0.3f), 1.0f - std::pow(0.7f, 10.0f));

    camera->smoothZoomFromPoint({0, 0}, {1, 1}, 1.0f, 1.0);
    camera->cancelSmoothZoom();
    EXPECT_FALSE(camera->isSmoothZoomActive());
}

TEST_F(Camera, TheShakeSpiralsInwardAndOnlyTheForwardConversionCarriesIt) {
    EXPECT_EQ(camera->cameraShakeOffsetAtTime(0), (QVCameraPoint{0, 0}));
    // An amplitude of 10, one turn a second, for 2 seconds. The radius grows with the time passed
    // in: 10 · 0.25 / 2 = 1.25. The camera counts its shake time down, so in play the radius
    // shrinks from 10 to 0.
    camera->makeShakeAmp(10, 1, 2);
    QVCameraPoint o = camera->cameraShakeOffsetAtTime(0.25);  // a = 1.25, a quarter turn
    EXPECT_NEAR(o.x, 0, 1e-5);
    EXPECT_NEAR(o.y, 1.25, 1e-5);
    // At the full 2 seconds the angle has made two whole turns, so the offset is the amplitude
    // along x alone.
    o = camera->cameraShakeOffsetAtTime(2);
    EXPECT_NEAR(o.x, 10, 1e-4);
    const QVCameraPoint world = camera->screenToWorldPos({100, 100});
    // worldToScreenPos adds the shake offset and screenToWorldPos does not, so a point sent there
    // and back lands 10 points to the right while the shake is at full time.
    const QVCameraPoint back = camera->worldToScreenPos(world);
    EXPECT_NEAR(back.x - 100, o.x, 1e-3) << "the round trip is off by the shake";
    // The first step leaves 0.5 seconds and the second overshoots; the time must stop at zero,
    // since a negative remainder would keep an offset alive.
    camera->update(1.5);
    camera->update(1.5);
    EXPECT_EQ(camera->shakeTime(), 0);
    EXPECT_EQ(camera->worldToScreenPos(world).x, 100);
}

TEST_F(Camera, TheSavedPositionIsRestoredOnce) {
    // With nothing saved the restore is a no-op, so callers need not check first.
    camera->resetToSavedPosition();
    EXPECT_EQ(camera->cameraPos().x, 0);
    camera->moveCamera({4, 2});
    camera->setZoom(0.6f);
    camera->saveCameraPosition();
    // Position and zoom are both moved away from the saved values, so the checks below can pass
    // through the restore alone.
    camera->moveCamera({-3, 0});
    camera->setZoom(1.0f);
    camera->resetToSavedPosition();
    EXPECT_EQ(camera->cameraPos().x, 4);
    EXPECT_EQ(camera->zoom(), 0.6f);
    camera->moveCamera({9, 9});
    camera->resetToSavedPosition();
    EXPECT_EQ(camera->cameraPos().x, 9) << "a second restore does nothing";
}

TEST_F(Camera, TheRegistryHoldsLiveCamerasWeakly) {
    // The fixture's own camera may already be in the registry, so the test compares against this
    // count instead of a fixed one.
    const auto before = QVCamera::liveCameras().size();
    {
        // The inner scope drops the sole strong reference at its end. Being registered or active
        // must not keep a camera alive, and the active camera then reads as null rather than
        // dangling.
        auto other = QVCamera::initWithScreenWidth(10, 10);
        other->activate();
        EXPECT_TRUE(other->isActive());
        EXPECT_EQ(QVCamera::liveCameras().size(), before + 1);
    }
    EXPECT_EQ(QVCamera::liveCameras().size(), before);
    EXPECT_EQ(QVCamera::activeCamera(), nullptr);
}

// Puts the test's camera into the game object through its inherited member, with no scene behind
// it.
struct GameWithCamera : QVGameCommon {
    explicit GameWithCamera(std::shared_ptr<QVCamera> c) { camera_ = std::move(c); }
};

TEST_F(Camera, TheFreeConversionsAndTheEffectsHostUseTheGamesCamera) {
    QVMapEmitterHost host;
    // These checks must run before a game is installed: without one the conversion falls back to
    // the origin and the host reports no zoom.
    EXPECT_EQ(qv_world_to_screen({100, 100}), (QVCameraPoint{0, 0})) << "no game: (0, 0)";
    EXPECT_FALSE(host.cameraZoom());
    auto game = std::make_shared<GameWithCamera>(camera);
    QVGameCommon::setSharedInstance(game);
    camera->moveCamera({1, 2});
    camera->setZoom(0.5f);
    EXPECT_EQ(qv_world_to_screen({100, 100}), camera->worldToScreenPos({100, 100}));
    EXPECT_EQ(qv_screen_to_world({10, 20}), camera->screenToWorldPos({10, 20}));
    // A vector has no position, so just the zoom applies: (10, 20) / 0.5 = (20, 40), whatever the
    // camera's place.
    EXPECT_EQ(qv_screen_vector_to_world({10, 20}), (QVCameraPoint{20, 40}));
    EXPECT_EQ(host.cameraZoom(), 0.5f);
    // Hex (3, 2) is at plane (4, 1.732): world (400, 86.6), 300 and 86.6 - 100 away from the camera.
    const SPPoint p = host.screenPointOfHex(3, 2);
    EXPECT_FLOAT_EQ(p.x, 512 + 300 * 0.5f);
    EXPECT_NEAR(p.y, 384 + (86.60254f - 100) * 0.5f, 1e-3);
    EXPECT_EQ(host.nonScalingOverlays(), nullptr) << "no world-map scene";
    // The game is shared between tests, so it is taken out again; otherwise later tests would find
    // this camera.
    QVGameCommon::setSharedInstance(nullptr);
}

}  // namespace
