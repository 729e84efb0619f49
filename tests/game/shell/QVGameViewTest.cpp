// The stage: its layout, when scene switches take effect, the frame order and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/shell/QVGameView.h"
#include "scenegraph/QVBroadcaster.h"
#include "platform/ui/View.h"
#include "scenegraph/SPTween.h"
#include "game/shell/StageTestSupport.h"

using platform::InterfaceOrientation;
using platform::Value;

namespace {

Value dict(std::initializer_list<platform::Dictionary::Entry> entries) { return Value(platform::Dictionary(entries)); }

// The value is pi/2, about 1.5708 radians or 90 degrees. LandscapeRight puts the container at plus
// this angle, LandscapeLeft at minus it and portrait at 0.
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2;

// A scene that remembers how it was made and puts a native view into each overlay layer, as the
// real scenes do.
struct SpyScene : QVScene {
    // Adds one view to each of the two overlay layers, so a shown SpyScene accounts for an
    // overlayViews() of 2. Without a shared game it just stores its arguments.
    void initWithWidth(float w, float h, const Value& p) override {
        width = w, height = h, parameters = p;
        if (auto game = QVGameCommon::sharedInstance()) {
            game->overlayView()->addSubview(platform::ui::View::create({0, 0, 10, 10}));
            game->alertOverlayView()->addSubview(platform::ui::View::create({0, 0, 10, 10}));
        }
    }
    float width = 0, height = 0;
    Value parameters;
};
// A separate type so that a test can tell the next scene from the first. It derives from SpyScene,
// so shows<SpyScene> is true for it as well; shows<OtherScene> is the check that separates them.
struct OtherScene : SpyScene {};

template <class S>
QVSceneClass sceneClass() {
    // The class info is that of the QVScene base, so a test scene needs no class info of its own.
    // The lambda is what decides the type that gets made.
    return {&QVScene::staticClassInfo(), [] { return std::static_pointer_cast<QVScene>(std::make_shared<S>()); }};
}

template <class S>
bool shows(const std::shared_ptr<QVGameView>& stage) {
    // With no scene shown the cast is applied to a null pointer and yields null, so the answer is
    // false and not a crash.
    return dynamic_cast<S*>(stage->currentScene().get()) != nullptr;
}

struct ResizeSpy : platform::Object {
    // The event arrives by reference, so its numbers are copied out for checking after the
    // dispatch has ended.
    void on(SPResizeEvent& e) { events.push_back({e.width(), e.height(), e.animationTime()}); }
    struct Seen {
        float width, height;
        double time;
    };
    std::vector<Seen> events;
};

class StageTest : public ::testing::Test, protected qvtest::StageFixtureBase {
protected:
    std::size_t overlayViews() const {
        return game->overlayView()->subviews().size() + game->alertOverlayView()->subviews().size();
    }
};

}  // namespace

// The container sits at the centre of the 320 x 480 screen, (160, 240), and its pivot is the
// centre of the 480 x 320 game, (240, 160). Turning it by 90 degrees about that point makes the
// landscape game cover the portrait screen.
TEST_F(StageTest, LaysTheGameOutAroundTheScreenCentreTurnedIntoTheScreen) {
    // The phone reports its screen in portrait; the landscape game is turned into it.
    auto stage = makeStage(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(stage->deviceWidth(), 320);
    EXPECT_EQ(stage->deviceHeight(), 480);
    EXPECT_EQ(stage->gameWidth(), 480);
    EXPECT_EQ(stage->gameHeight(), 320);
    ASSERT_EQ(stage->numChildren(), 1u);
    const auto& container = stage->sceneContainer();
    EXPECT_EQ(stage->childAtIndex(0), container);
    EXPECT_EQ(container->x(), 160);
    EXPECT_EQ(container->y(), 240);
    EXPECT_EQ(container->pivotX(), 240);
    EXPECT_EQ(container->pivotY(), 160);
    EXPECT_FLOAT_EQ(container->rotation(), kHalfTurn);
    EXPECT_EQ(stage->currentScene(), nullptr);
}

// With no scene on the stage there is nothing to take down first, so the scene is made before
// switchScene returns and nothing stays queued. It gets the game's size, 480 x 320, and not the
// device's.
TEST_F(StageTest, TheFirstSwitchIsAppliedInsideTheCall) {
    auto stage = makeStage();
    auto params = dict({{"report", Value(7)}});
    stage->switchScene(sceneClass<SpyScene>(), params);
    ASSERT_TRUE(shows<SpyScene>(stage));
    auto& scene = static_cast<SpyScene&>(*stage->currentScene());
    EXPECT_EQ(scene.width, 480);
    EXPECT_EQ(scene.height, 320);
    EXPECT_EQ(scene.parameters, params);
    EXPECT_EQ(stage->sceneContainer()->childAtIndex(0), stage->currentScene());
    EXPECT_FALSE(stage->hasQueuedSceneChange());
}

TEST_F(StageTest, ASwitchTakesTwoFramesUnlessToldToLoadImmediately) {
    struct Case {
        const char* name;
        Value parameters;
        bool oneFrame;
    };
    // The flag counts by its truth value: 1 works like true, 0 like false, and absent or empty
    // parameters like false.
    const std::vector<Case> cases = {
        {"no parameters", Value(), false},
        {"empty", Value(platform::Dictionary{}), false},
        {"false", dict({{"loadImmediately", Value(false)}}), false},
        {"zero", dict({{"loadImmediately", Value(0)}}), false},
        {"true", dict({{"loadImmediately", Value(true)}}), true},
        {"one", dict({{"loadImmediately", Value(1)}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->steps.clear();
        game->scenesAtStep.clear();
        // Each case gets a new stage, but the game behind it is the fixture's and is shared by the
        // cases. That is why its step log is cleared above and its overlay layers are emptied at
        // the end of the loop.
        auto stage = makeStage();
        stage->switchScene(sceneClass<SpyScene>());
        // Something of the scene's own in the container stays above the next scene.
        auto marker = SPSprite::create();
        // The marker shows where the next scene goes: it must be inserted at index 0, underneath
        // what is already in the container, and not appended on top.
        stage->sceneContainer()->addChild(marker);
        ASSERT_EQ(overlayViews(), 2u);

        stage->switchScene(sceneClass<OtherScene>(), c.parameters);
        EXPECT_TRUE(shows<SpyScene>(stage)) << "a shown scene stays until the next frame";
        // The slow path uses this frame to remove the old scene, which leaves no scene and 0
        // overlay views, and makes the new one in the next frame. The fast path does both here, so
        // 2 views go and 2 come.
        stage->advanceTime(0.033);
        EXPECT_EQ(overlayViews(), c.oneFrame ? 2u : 0u) << "the old scene's native views go, the new one's come";
        if (c.oneFrame) {
            EXPECT_TRUE(shows<OtherScene>(stage));
        } else {
            EXPECT_EQ(stage->currentScene(), nullptr);
            EXPECT_TRUE(stage->hasQueuedSceneChange());
            stage->advanceTime(0.033);
            EXPECT_TRUE(shows<OtherScene>(stage));
            EXPECT_EQ(overlayViews(), 2u);
        }
        EXPECT_EQ(static_cast<OtherScene&>(*stage->currentScene()).parameters, c.parameters);
        EXPECT_EQ(stage->sceneContainer()->childAtIndex(0), stage->currentScene());
        EXPECT_EQ(stage->sceneContainer()->childAtIndex(1), marker);
        EXPECT_FALSE(stage->hasQueuedSceneChange());
        // The game's step runs after the switch of its frame, with the frame's seconds.
        ASSERT_FALSE(game->steps.empty());
        EXPECT_EQ(game->steps.back(), 0.033);
        // The scene noted during the game's step is already the new one, which proves that the
        // switch came before the step in that frame.
        EXPECT_EQ(game->scenesAtStep.back(), stage->currentScene());
        // Leftover views would stay in the shared layers, and the next case would count 4 instead
        // of 2 after its first switch.
        game->overlayView()->removeAllSubviews();
        game->alertOverlayView()->removeAllSubviews();
    }
}

// A later request replaces the queued one completely, parameters included. The loadImmediately of
// the first request must not carry over, so the switch takes two frames again.
TEST_F(StageTest, TheLastRequestBeforeTheFrameWins) {
    auto stage = makeStage();
    stage->switchScene(sceneClass<SpyScene>());
    auto first = dict({{"loadImmediately", Value(true)}});
    stage->switchScene(sceneClass<OtherScene>(), first);
    stage->switchScene(sceneClass<SpyScene>(), dict({{"second", Value(true)}}));
    stage->advanceTime(0.033);
    EXPECT_EQ(stage->currentScene(), nullptr) << "the second request has no loadImmediately";
    stage->advanceTime(0.033);
    ASSERT_TRUE(shows<SpyScene>(stage));
    // The check above would also pass for an OtherScene, which is a SpyScene, so this line is the
    // one that rules out the first request.
    EXPECT_FALSE(shows<OtherScene>(stage));
    EXPECT_TRUE(static_cast<SpyScene&>(*stage->currentScene()).parameters.contains("second"));
}

TEST_F(StageTest, AFrameWithoutARequestLeavesTheSceneAndRunsTheGameStep) {
    auto stage = makeStage();
    stage->advanceTime(0.02);  // nothing shown, nothing queued
    EXPECT_EQ(stage->currentScene(), nullptr);
    stage->switchScene(sceneClass<SpyScene>());
    auto scene = stage->currentScene();
    stage->advanceTime(0.03);
    EXPECT_EQ(stage->currentScene(), scene);
    // Two frames give two steps, the first of them with no scene shown. The switch between them
    // was applied in its own call and added no step.
    EXPECT_EQ(game->steps, (std::vector<double>{0.02, 0.03}));
}

// The resize event depends on the width alone: turning from one landscape to the other keeps 480
// and sends nothing, while portrait changes it to 320 and sends one event. The container is turned
// in both cases.
TEST_F(StageTest, RotationResizesOnlyWhenTheWidthChanges) {
    auto spy = std::make_shared<ResizeSpy>();
    QVBroadcaster::sharedInstance().addEventListener(&ResizeSpy::on, spy, "resize");
    auto stage = makeStage(InterfaceOrientation::LandscapeRight);
    const auto& container = stage->sceneContainer();

    // The other landscape: same width, no resize, but the container still turns, animated.
    stage->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 0.4);
    EXPECT_TRUE(spy->events.empty());
    EXPECT_EQ(stage->gameWidth(), 480);
    EXPECT_FLOAT_EQ(container->rotation(), kHalfTurn) << "the turn is animated";
    stage->advanceTime(0.2);
    // Halfway through the 0.4 seconds the angle is checked only to lie between the two ends, so
    // the test does not depend on the easing of the turn.
    EXPECT_GT(container->rotation(), -kHalfTurn);
    EXPECT_LT(container->rotation(), kHalfTurn);
    stage->advanceTime(0.2);
    EXPECT_FLOAT_EQ(container->rotation(), -kHalfTurn);

    // Portrait: the width changes, so the size is stored and "resize" goes out.
    stage->rotateToInterfaceOrientation(InterfaceOrientation::Portrait, 0);
    ASSERT_EQ(spy->events.size(), 1u);
    EXPECT_EQ(spy->events[0].width, 320);
    EXPECT_EQ(spy->events[0].height, 480);
    EXPECT_EQ(spy->events[0].time, 0);
    EXPECT_EQ(stage->gameWidth(), 320);
    EXPECT_EQ(stage->gameHeight(), 480);
    EXPECT_FLOAT_EQ(container->rotation(), 0) << "no animation time: at once";
}

TEST_F(StageTest, ANewRotationCancelsTheRunningTurn) {
    auto stage = makeStage(InterfaceOrientation::LandscapeRight);
    const auto& container = stage->sceneContainer();
    // No scene is shown in this test, so the stage's juggler holds nothing but the container's
    // turn and its count is the number of turns running.
    const auto tweensOnContainer = [&] { return stage->juggler()->count(); };

    stage->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 1.0);
    stage->advanceTime(0.5);
    // The first turn is halfway and has 0.5 seconds left. It must be dropped when the second
    // starts, or two tweens would set the same rotation.
    stage->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 1.0);
    EXPECT_EQ(tweensOnContainer(), 1u);
    stage->advanceTime(1.0);
    EXPECT_FLOAT_EQ(container->rotation(), kHalfTurn);

    // A turn without animation also ends a running one, which would otherwise carry on and
    // leave the container at the old target.
    stage->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 1.0);
    stage->advanceTime(0.25);
    stage->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0);
    EXPECT_EQ(tweensOnContainer(), 0u);
    // The cancelled turn had 0.75 seconds left, so a full second is long enough for it to show
    // itself if it were still running.
    stage->advanceTime(1.0);
    EXPECT_FLOAT_EQ(container->rotation(), kHalfTurn);
}

namespace {
// A scene that asks for the next scene while it is being made.
struct ChainingScene : QVScene {
    void initWithWidth(float, float, const Value&) override {
        // This calls back into the stage while the stage is still making this scene, through the
        // shared game's stage pointer.
        if (auto game = std::dynamic_pointer_cast<qvtest::StageTestGame>(QVGameCommon::sharedInstance()))
            game->stage->switchScene(sceneClass<OtherScene>());
    }
};
}  // namespace

TEST_F(StageTest, ASwitchAskedForByTheSceneBeingMadeWaitsForTheNextFrames) {
    auto stage = makeStage();
    stage->switchScene(sceneClass<ChainingScene>());
    EXPECT_TRUE(shows<ChainingScene>(stage));
    // One child shows that the inner request was queued and not carried out within the outer
    // switch, which would have made a second scene inside the first one's creation.
    EXPECT_EQ(stage->sceneContainer()->numChildren(), 1u);
    EXPECT_TRUE(stage->hasQueuedSceneChange());
    // The inner request has no loadImmediately, so one frame removes the chaining scene and the
    // next makes the other. The single child at the end shows that the first scene did not stay
    // behind.
    stage->advanceTime(0.033);
    stage->advanceTime(0.033);
    EXPECT_TRUE(shows<OtherScene>(stage));
    EXPECT_EQ(stage->sceneContainer()->numChildren(), 1u);
}
