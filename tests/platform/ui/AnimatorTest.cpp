// The animator on a manual clock: what is drawn over time (presentation values) while the model
// values change at once, and when completions run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/SceneTime.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Gives each test its own manual clock, main loop and 100 x 50 view. The animator is shared by the
// whole process, so what one test leaves in it would reach the next unless TearDown resets it.
class Animating : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>();
        loop_ = std::make_shared<MainLoop>(clock_);
        MainLoop::setMain(loop_);
        view_ = View::create({0, 0, 100, 50});
    }
    // The order matters: scene time goes back to the main loop first, then the animator is
    // emptied, and the loop is drained while it is still installed as the main one.
    void TearDown() override {
        SceneTime::setStepped(false);
        Animator::shared().reset();
        loop_->runUntilIdle();
        MainLoop::setMain(nullptr);
    }
    // Moving the clock alone does not run the work that has come due; the loop turn after it does,
    // including ends and completions.
    void advance(double seconds) {
        clock_->advance(seconds);
        loop_->runUntilIdle();
    }
    // Falls back to the model value when no animation applies. The result is dereferenced
    // unchecked, so the key path must be one the animator knows.
    double opacity() const { return std::get<double>(*Animator::shared().presentationValue(*view_, "opacity")); }
    Point position() const { return std::get<Point>(*Animator::shared().presentationValue(*view_, "position")); }

    // Builds a one-second opacity animation. Leaving the times empty spaces the values evenly, so
    // {1, 0} runs from 1 at the start to 0 at the end.
    static KeyframeAnimation fade(std::vector<double> values, std::vector<double> times = {}) {
        KeyframeAnimation a;
        a.keyPath = "opacity";
        for (double v : values) a.values.emplace_back(v);
        a.keyTimes = std::move(times);
        a.duration = 1;
        return a;
    }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MainLoop> loop_;
    std::shared_ptr<View> view_;
};

TEST(TimingFunctions, NamedCurvesAndReversal) {
    EXPECT_EQ(TimingFunction::named("easeIn"), TimingFunction::easeIn());
    EXPECT_FALSE(TimingFunction::named("bouncy"));
    EXPECT_NEAR(TimingFunction::linear().valueAt(0.3), 0.3, 1e-9);
    // Ease in starts slowly, ease out quickly; the ease-in-out curve is symmetric.
    EXPECT_LT(TimingFunction::easeIn().valueAt(0.25), 0.25);
    EXPECT_GT(TimingFunction::easeOut().valueAt(0.25), 0.25);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().valueAt(0.5), 0.5, 1e-6);
    // Reversing swaps the two control points and mirrors each through the middle: (x1, y1) becomes
    // (1 - x2, 1 - y2) and the other way round. Ease in, (0.42, 0) and (1, 1), turns into (0, 0)
    // and (0.58, 1).
    const TimingFunction reversed = TimingFunction::easeIn().reversed();
    EXPECT_DOUBLE_EQ(reversed.x1, 0);
    EXPECT_DOUBLE_EQ(reversed.y1, 0);
    EXPECT_DOUBLE_EQ(reversed.x2, 0.58);
    EXPECT_DOUBLE_EQ(reversed.y2, 1);
    // Played backwards, a curve meets its reverse: r(t) = 1 - f(1 - t).
    for (double t : {0.1, 0.4, 0.8})
        EXPECT_NEAR(reversed.valueAt(t), 1 - TimingFunction::easeIn().valueAt(1 - t), 1e-6) << t;
}

TEST(KeyframeSampling, ValuesAtLocalTimes) {
    struct Case {
        const char* what;
        std::vector<double> values, times;
        bool cubic;
        double repeatCount;
        bool autoreverses;
        double t, want;
    };
    // All passes last one second. At 0.9 with keys at 0.8 and 1, the time is halfway between 10
    // and 20, hence 15. With two passes, 1.25 is 0.25 into the second, hence 2.5. With
    // autoreverse, 1.25 is 0.25 into the way back, which equals 0.75 forwards, hence 7.5.
    const Case cases[] = {
        {"halfway between key times", {0, 10, 20}, {0, 0.5, 1}, false, 0, false, 0.25, 5},
        {"uneven key times", {0, 10, 20}, {0, 0.8, 1}, false, 0, false, 0.9, 15},
        {"even spacing without key times", {0, 10, 40}, {}, false, 0, false, 0.75, 25},
        {"cubic through a key value", {0, 10, 0}, {0, 0.5, 1}, true, 0, false, 0.5, 10},
        {"cubic of two values is straight", {0, 10}, {0, 1}, true, 0, false, 0.3, 3},
        {"the end of a pass", {0, 10}, {0, 1}, false, 0, false, 1, 10},
        {"second pass starts over", {0, 10}, {0, 1}, false, 2, false, 1.25, 2.5},
        {"autoreverse plays back", {0, 10}, {0, 1}, false, 0, true, 1.25, 7.5},
        {"clamped after the end", {0, 10}, {0, 1}, false, 0, false, 9, 10},
    };
    for (const Case& c : cases) {
        KeyframeAnimation a;
        a.keyPath = "opacity";
        for (double v : c.values) a.values.emplace_back(v);
        a.keyTimes = c.times;
        a.cubic = c.cubic;
        a.duration = 1;
        a.repeatCount = c.repeatCount;
        a.autoreverses = c.autoreverses;
        // Local time starts at zero with the animation itself, so neither a clock nor a begin time
        // plays a part here.
        EXPECT_NEAR(std::get<double>(*a.valueAtLocalTime(c.t)), c.want, 1e-9) << c.what;
    }
    // The cubic curve is smooth: on its way up it passes above the straight line.
    KeyframeAnimation smooth;
    smooth.keyPath = "opacity";
    smooth.values = {0.0, 10.0, 0.0};
    smooth.keyTimes = {0, 0.5, 1};
    smooth.cubic = true;
    smooth.duration = 1;
    // A straight line from 0 to 10 over half a second would give exactly 8 at 0.4.
    EXPECT_GT(std::get<double>(*smooth.valueAtLocalTime(0.4)), 8.0);
    // Switching values (hidden) hold until the next key time.
    KeyframeAnimation hidden;
    hidden.keyPath = "hidden";
    hidden.values = {false, true};
    // The change falls exactly on the key time: 0.49 still reads false and 0.5 already reads true.
    hidden.keyTimes = {0, 0.5};
    hidden.duration = 1;
    EXPECT_FALSE(std::get<bool>(*hidden.valueAtLocalTime(0.49)));
    EXPECT_TRUE(std::get<bool>(*hidden.valueAtLocalTime(0.5)));
}

// The animation begins at 1 and, at double speed, ends at 1.5. At 1.25 it has run 0.25 s of clock
// time, which is 0.5 of local time, so the opacity is halfway at 0.5.
TEST_F(Animating, PresentationFollowsTheClockWhileTheModelChangesAtOnce) {
    // The model gets the final value first, so the drawn value does not jump when the animation is
    // removed at its end.
    view_->setAlpha(0);
    KeyframeAnimation a = fade({1, 0});
    a.beginTime = Animator::mediaTime() + 1;  // starts in a second
    a.speed = 2;                              // and takes half a second
    a.fillBackwards = true;
    ASSERT_TRUE(Animator::shared().addAnimation(*view_, a, "opacity"));
    EXPECT_DOUBLE_EQ(view_->alpha(), 0);  // the model
    EXPECT_DOUBLE_EQ(opacity(), 1);       // filled backwards before the begin time
    EXPECT_DOUBLE_EQ(view_->presentationAlpha(), 1);
    advance(1.25);
    EXPECT_NEAR(opacity(), 0.5, 1e-9);
    advance(0.25);
    EXPECT_EQ(Animator::shared().animationCount(), 0u);  // ended and removed
    EXPECT_DOUBLE_EQ(opacity(), 0);

    // Without fill, the model shows before the begin time.
    KeyframeAnimation b = fade({1, 0});
    b.beginTime = Animator::mediaTime() + 1;
    Animator::shared().addAnimation(*view_, b, "opacity");
    EXPECT_DOUBLE_EQ(opacity(), 0);
}

TEST_F(Animating, TransformAndPositionDriveWhatIsDrawn) {
    view_->setPosition({100, 100});
    KeyframeAnimation move;
    move.keyPath = "position";
    move.values = {Point{0, 0}, Point{200, 100}};
    move.duration = 2;
    Animator::shared().addAnimation(*view_, move, "position");
    KeyframeAnimation turn;
    turn.keyPath = "transform";
    turn.values = {AffineTransform{}, AffineTransform::scale(3, 3)};
    turn.duration = 2;
    Animator::shared().addAnimation(*view_, turn, "transform");
    // Halfway through both: the position is (100, 50) and the scale, going from 1 to 3, is 2.
    advance(1);
    EXPECT_EQ(position(), (Point{100, 50}));
    // The bounds' centre is drawn at the animated position, scaled by the animated transform.
    const AffineTransform m = view_->presentationBoundsToSuperview();
    const Point corner = m.apply({0, 0});
    // The centre of the 100 x 50 bounds is 50 and 25 away from the corner; doubled by the scale,
    // the corner lands on (0, 0).
    EXPECT_NEAR(corner.x, 100 - 50 * 2, 1e-9);
    EXPECT_NEAR(corner.y, 50 - 25 * 2, 1e-9);
    // Model position (100, 100) less the unscaled half size gives (50, 75).
    EXPECT_EQ(view_->boundsToSuperview().apply({0, 0}), (Point{50, 75}));  // the model stays
}

TEST_F(Animating, RefusesUnknownPropertiesAndEmptyValues) {
    KeyframeAnimation a = fade({});
    EXPECT_FALSE(Animator::shared().addAnimation(*view_, a, "x"));
    a = fade({1, 0});
    // This time the values are fine and only the key path is refused.
    a.keyPath = "bounds";
    EXPECT_FALSE(Animator::shared().addAnimation(*view_, a, "x"));
    EXPECT_EQ(Animator::shared().animationCount(), 0u);
}

// The fade lasts one second and the turn, in the nested transaction, three. At one second the
// outer transaction's own animation is over, but the nested one still holds its completion back
// until three.
TEST_F(Animating, TransactionCompletesOnceAllItsAnimationsEnded) {
    std::vector<std::string> log;
    auto& animator = Animator::shared();
    animator.beginTransaction();
    animator.addTransactionCompletion([&] { log.push_back("outer"); });
    KeyframeAnimation a = fade({1, 0});
    a.didStop = [&](bool finished) { log.push_back(finished ? "a yes" : "a no"); };
    animator.addAnimation(*view_, a, "fade");
    animator.beginTransaction();
    animator.addTransactionCompletion([&] { log.push_back("inner"); });
    KeyframeAnimation b = fade({1, 0});
    b.duration = 3;
    b.keyPath = "transform";
    b.values = {AffineTransform{}, AffineTransform::rotation(1)};
    animator.addAnimation(*view_, b, "turn");
    animator.commitTransaction();
    animator.commitTransaction();
    loop_->runUntilIdle();
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a yes"}));  // the outer one waits for the nested one
    advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a yes", "inner", "outer"}));
    // More time must not run a completion again.
    advance(5);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(Animating, ReplacedRemovedAndOrphanedAnimationsEndNotFinishedOnce) {
    auto& animator = Animator::shared();
    int completions = 0;
    std::vector<bool> stops;
    // Returns a copy that records how it stopped, so each animation contributes one entry to
    // stops.
    auto track = [&](KeyframeAnimation a) {
        a.didStop = [&](bool finished) { stops.push_back(finished); };
        return a;
    };
    // Two completions on the implicit transaction of this turn: both run.
    animator.addTransactionCompletion([&] { ++completions; });
    animator.addTransactionCompletion([&] { ++completions; });
    animator.addAnimation(*view_, track(fade({1, 0})), "fade");
    // The key is the same on the same view, so the first animation stops, not finished, before
    // this call returns. Transaction completions are checked after the loop has run.
    animator.addAnimation(*view_, track(fade({0, 1})), "fade");  // replaces the first
    EXPECT_EQ(stops, (std::vector<bool>{false}));
    animator.removeAllAnimations(*view_);
    EXPECT_EQ(stops, (std::vector<bool>{false, false}));
    loop_->runUntilIdle();
    EXPECT_EQ(completions, 2);

    // A view that goes away ends its animations, not finished, and its transaction completes.
    auto gone = View::create({0, 0, 10, 10});
    // The loop turn above closed the earlier implicit transaction, so this completion belongs to a
    // new one.
    animator.addTransactionCompletion([&] { ++completions; });
    animator.addAnimation(*gone, track(fade({1, 0})), "fade");
    // The animation does not keep the view alive: this drops the last owner, and the next loop
    // turn reports the stop.
    gone.reset();
    loop_->runUntilIdle();
    EXPECT_EQ(stops, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(completions, 3);
    advance(10);
    EXPECT_EQ(stops.size(), 3u);
    EXPECT_EQ(completions, 3);
}

TEST_F(Animating, RepeatCountAndDurationSetTheEnd) {
    struct Case {
        double repeatCount, repeatDuration;
        bool autoreverses;
        double speed, endsAfter;
    };
    // The one-second fade ends after its passes divided by the speed. A repeat count of zero plays
    // once; two autoreversed passes take 2 x 2 = 4 s; a repeat duration of 1.5 wins over three
    // repeats; one autoreversed pass at speed 4 takes 2 / 4 = 0.5 s.
    const Case cases[] = {{0, 0, false, 1, 1}, {2.5, 0, false, 1, 2.5}, {2, 0, true, 1, 4},
                          {3, 1.5, false, 1, 1.5}, {0, 0, true, 4, 0.5}};
    for (const Case& c : cases) {
        KeyframeAnimation a = fade({1, 0});
        a.repeatCount = c.repeatCount;
        a.repeatDuration = c.repeatDuration;
        a.autoreverses = c.autoreverses;
        a.speed = c.speed;
        bool ended = false;
        // Stores the flag itself, so ended turns true for a finished end and stays false for an
        // animation cut short.
        a.didStop = [&](bool finished) { ended = finished; };
        Animator::shared().addAnimation(*view_, a, "fade");
        advance(c.endsAfter - 0.01);
        EXPECT_FALSE(ended) << c.endsAfter;
        advance(0.01);
        EXPECT_TRUE(ended) << c.endsAfter;
    }
}

TEST_F(Animating, BlockAnimationsAnimateTheChangesMadeInside) {
    auto other = View::create({0, 0, 10, 10});
    view_->setCenter({0, 0});
    std::vector<bool> results;
    Animator::shared().animate(
        2, 1, kAnimationCurveLinear,
        [&] {
            view_->setAlpha(0.5);
            view_->setCenter({100, 0});
            view_->setCenter({200, 0});  // the first old value counts
        },
        [&](bool finished) { results.push_back(finished); });
    EXPECT_DOUBLE_EQ(view_->alpha(), 0.5);
    EXPECT_EQ(view_->center(), (Point{200, 0}));
    EXPECT_DOUBLE_EQ(opacity(), 1);  // the delay holds the old value
    EXPECT_EQ(position(), (Point{0, 0}));
    // One second of delay and one of the two seconds of motion: opacity is halfway from 1 to 0.5,
    // and x halfway from 0 to 200.
    advance(2);
    EXPECT_NEAR(opacity(), 0.75, 1e-9);
    EXPECT_NEAR(position().x, 100, 1e-9);
    EXPECT_TRUE(results.empty());
    advance(1);
    EXPECT_EQ(results, (std::vector<bool>{true}));

    // A block that changes nothing completes on the next turn; one whose animation is removed
    // reports it did not finish.
    Animator::shared().animate(1, 0, 0, [] {}, [&](bool finished) { results.push_back(finished); });
    loop_->runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    Animator::shared().animate(1, 0, kAnimationRepeat | kAnimationAutoreverse, [&] { other->setAlpha(0); },
                               [&](bool finished) { results.push_back(finished); });
    advance(30);
    EXPECT_EQ(results.size(), 2u);  // repeats for ever
    Animator::shared().removeAllAnimations(*other);
    loop_->runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
}

TEST_F(Animating, BlockCurvesShapeTheTimeLine) {
    const unsigned curves[] = {kAnimationCurveEaseInOut, kAnimationCurveEaseIn, kAnimationCurveEaseOut, kAnimationCurveLinear};
    const TimingFunction functions[] = {TimingFunction::easeInEaseOut(), TimingFunction::easeIn(),
                                        TimingFunction::easeOut(), TimingFunction::linear()};
    for (int i = 0; i < 4; ++i) {
        // Set outside a block, so it applies at once and gives each curve the same start.
        view_->setAlpha(1);
        Animator::shared().animate(1, 0, curves[i], [&] { view_->setAlpha(0); });
        // Only the clock moves here: the drawn value is worked out from the time when it is read
        // and needs no loop turn.
        clock_->advance(0.25);
        EXPECT_NEAR(opacity(), 1 - functions[i].valueAt(0.25), 1e-9) << i;
        // Runs past the end, so no animation is left over when the next curve starts.
        advance(1);
    }
}

TEST_F(Animating, SteppedSceneTimeMovesAnimationsTimersAndTheWheelOnlyWhenAdvanced) {
    // Must come before the animation, the timer and the wheel are started, so that all three begin
    // on stepped time.
    SceneTime::setStepped(true);
    std::vector<bool> results;
    int fired = 0;
    Animator::shared().animate(1, 0, kAnimationCurveLinear, [&] { view_->setAlpha(0); },
                               [&](bool finished) { results.push_back(finished); });
    SceneTime::loop().after(0.5, [&] { ++fired; });
    auto wheel = ActivityIndicatorView::create();
    wheel->startAnimating();
    // However long the main loop's clock runs, nothing on screen moves.
    advance(30);
    EXPECT_DOUBLE_EQ(opacity(), 1);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(wheel->leadingSpoke(), 0);
    // Each step moves everything by exactly its length.
    SceneTime::advance(0.25);
    EXPECT_NEAR(opacity(), 0.75, 1e-9);
    EXPECT_EQ(wheel->leadingSpoke(), 3);
    SceneTime::advance(0.25);
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(opacity(), 0.5, 1e-9);
    // The steps now add up to one second, the whole length of the fade. The main loop is run as
    // well before the completion is checked.
    SceneTime::advance(0.5);
    loop_->runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{true}));
    // Unstepped, scene time is the main loop's again.
    SceneTime::setStepped(false);
    EXPECT_EQ(SceneTime::now(), clock_->now());
    EXPECT_EQ(&SceneTime::loop(), loop_.get());
}

}  // namespace
