// Keyed view animations: what they record through the proxy, the layer animations they add, the
// timing down the nesting, reversal, and each play's completion.
#include <cmath>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/ui/XKAnimation.h"
#include "kit/ui/XKImageView.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animation.h"

using namespace kittest;
using platform::ui::AffineTransform;
using platform::ui::AnimatedValue;
using platform::ui::Animator;
using platform::ui::TimingFunction;

namespace {

// Each test plays animations on view_, a child of parent_, and moves time by hand with advance().
// What a play recorded is read from its proxy, and what it put on screen from the shared Animator.
class XKAnimationTest : public KitTest {
protected:
    void SetUp() override {
        // The base class installs the empty index that configurations() loads into, so it has to
        // run first.
        KitTest::SetUp();
        configurations(R"({
          "Faded": {"alpha": 0}, "Shown": {"alpha": 1}, "Dim": {"alpha": 0.2}, "Dimmer": {"alpha": 0.7},
          "TurnedAndGrown": {"rotation": 90, "scaling": [2, 2]},
          "Moved": {"location": "top left"}, "Named": {"name": "after"},
          "Configured": {"duration": 2, "delay": 0.5, "timingCurve": "easeIn", "endingConfiguration": "Faded",
                         "keyFrames": [{"keyTime": 0.5, "keyConfiguration": "Dim"}],
                         "subanimations": [{"delay": 1, "endingConfiguration": "Moved"}]}
        })");
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, 200, 100});
        view_ = XKView::create();
        view_->setFrameDirect({0, 0, 40, 20});
        parent_->addSubview(view_);
    }
    void TearDown() override {
        // The Animator and the counter outlive a test. The reset comes first, then the loop runs
        // anything still queued, and only then is the count zeroed, all while the main loop is
        // still installed.
        Animator::shared().reset();
        loop_->runUntilIdle();
        XKAnimationCounter::count() = 0;
        KitTest::TearDown();
    }
    void advance(double seconds) {
        clock_->advance(seconds);
        loop_->runUntilIdle();
    }
    static XKConfigurationPtr named(const char* name) { return XKConfiguration::configurationNamed(name); }
    static std::shared_ptr<XKKeyFrame> frame(float keyTime, const char* configuration) {
        auto f = XKKeyFrame::create();
        f->keyTime = keyTime;
        f->keyConfiguration = named(configuration);
        return f;
    }
    // The property must have been recorded with plain numbers: at() throws for a missing key and
    // std::get for another value type.
    static std::vector<double> opacities(const XKAnimationProxy& proxy) {
        std::vector<double> out;
        for (const auto& v : proxy.values().at("opacity")) out.push_back(std::get<double>(v));
        return out;
    }

    std::shared_ptr<XKView> parent_, view_;
};

TEST_F(XKAnimationTest, RecordedValuesAndKeyTimes) {
    struct Case {
        const char* what;
        const char *starting, *ending;
        std::vector<std::pair<float, const char*>> frames;
        std::vector<double> values, times;
    };
    // Null stands for no starting or ending configuration. In the third case both frames write at
    // 0.5, so 0.2 is overwritten by 0.7 and two entries remain: the captured 1 at time 0, and 0.7
    // at 0.5.
    const Case cases[] = {
        {"ending only captures the value before", nullptr, "Faded", {}, {1, 0}, {0, 1}},
        {"starting at key time 0 captures nothing before", "Faded", "Shown", {}, {0, 1}, {0, 1}},
        {"the last write at one key time wins", nullptr, nullptr, {{0.5f, "Dim"}, {0.5f, "Dimmer"}}, {1, 0.7}, {0, 0.5}},
        {"frames in order", nullptr, "Shown", {{0.25f, "Dim"}, {0.75f, "Dimmer"}}, {1, 0.2, 0.7, 1}, {0, 0.25, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the model at its last value, 0 after the first one, and the
        // captured value must be 1 again.
        view_->setAlpha(1);
        auto a = XKAnimation::create();
        a->storedDuration = 1;
        if (c.starting) a->startingConfiguration = named(c.starting);
        if (c.ending) a->endingConfiguration = named(c.ending);
        for (const auto& [t, name] : c.frames) a->addKeyFrame(frame(t, name));
        a->animateWithTarget(view_);
        ASSERT_TRUE(a->proxy());
        EXPECT_EQ(opacities(*a->proxy()), c.values);
        // Key times are floats, but 0.25, 0.5 and 0.75 are exact in binary, so they can be
        // compared with doubles directly.
        EXPECT_EQ(a->proxy()->keyTimes().at("opacity"), c.times);
        // The model takes the last value at once; the layer animation carries the recording.
        EXPECT_DOUBLE_EQ(view_->alpha(), c.values.back());
        const auto* layer = Animator::shared().animationForKey(*view_, "opacity");
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->keyTimes, c.times);
        EXPECT_TRUE(layer->cubic);
        EXPECT_TRUE(layer->fillBackwards && layer->fillForwards);
        // Ends the play, so the next case starts with nothing running on the shared view.
        advance(1);
        EXPECT_FALSE(a->isAnimating());
    }
}

TEST_F(XKAnimationTest, RotationAndScalingMakeOneTransformValue) {
    auto a = XKAnimation::create();
    a->storedDuration = 1;
    a->endingConfiguration = named("TurnedAndGrown");
    a->animateWithTarget(view_);
    const auto& times = a->proxy()->keyTimes().at("transform");
    // Rotation and scaling are both written at key time 1 and share one entry; the other is the
    // value captured at 0.
    EXPECT_EQ(times, (std::vector<double>{0, 1}));
    const auto& last = std::get<AffineTransform>(a->proxy()->values().at("transform").back());
    EXPECT_EQ(last, view_->transform());
    // With a quarter turn and a scale of 2, b is 2 x sin 90 = 2 and a is 2 x cos 90 = 0. The
    // tolerance covers the cosine not being exactly zero.
    EXPECT_NEAR(last.b, 2, 1e-6);  // turned a quarter and doubled
    EXPECT_NEAR(last.a, 0, 1e-6);
    EXPECT_TRUE(std::get<AffineTransform>(a->proxy()->values().at("transform").front()).isIdentity());
    // Only properties that a configuration writes are recorded.
    EXPECT_FALSE(a->proxy()->values().count("opacity"));
}

TEST_F(XKAnimationTest, TimingDownTheNesting) {
    auto parent = XKAnimation::create();
    parent->storedDuration = 3;
    parent->speed = 2;
    parent->delay = 1;
    auto child = XKAnimation::create();
    child->delay = 1;
    child->endingConfiguration = named("Faded");
    parent->addSubanimation(child);
    // 1/2 + 1/2 = 1 second; the child takes the parent's duration and runs at speed 2.
    EXPECT_DOUBLE_EQ(child->absoluteDelay(), 1);
    EXPECT_DOUBLE_EQ(child->absoluteSpeed(), 2);
    EXPECT_DOUBLE_EQ(child->duration(), 3);
    // Delay plus duration over speed: 1 + 3 / 2 = 2.5.
    EXPECT_DOUBLE_EQ(child->totalDuration(), 2.5);
    // The parent alone ends at 1/2 + 3/2 = 2, so the longer child decides the maximum.
    EXPECT_DOUBLE_EQ(parent->maxDurationForDuration(parent->totalDuration()), 2.5);
    // Taken before the play starts; the manual clock stands still between the two, which allows an
    // exact comparison of the begin time.
    const double now = Animator::mediaTime();
    parent->animateWithTarget(view_);
    // Only the child has a configuration, so this opacity animation is the child's and carries its
    // absolute timing.
    const auto* layer = Animator::shared().animationForKey(*view_, "opacity");
    ASSERT_TRUE(layer);
    EXPECT_DOUBLE_EQ(layer->speed, 2);
    EXPECT_DOUBLE_EQ(layer->beginTime, now + 1);
    // The duration is stored unscaled; at speed 2 its 3 seconds pass in 1.5.
    EXPECT_DOUBLE_EQ(layer->duration, 3);
    // A root without a duration passes 0 on.
    EXPECT_DOUBLE_EQ(XKAnimation::create()->duration(), 0);
}

TEST_F(XKAnimationTest, ConfiguredAnimationDecodesItsKeys) {
    auto made = std::dynamic_pointer_cast<XKAnimation>(
        xkCreateInstanceWithString(XKAnimation::staticClassInfo(), "Configured"));
    ASSERT_TRUE(made);
    EXPECT_DOUBLE_EQ(made->duration(), 2);
    EXPECT_DOUBLE_EQ(made->delay, 0.5);
    EXPECT_EQ(made->timingCurve, TimingFunction::easeIn());
    ASSERT_EQ(made->keyFrames().size(), 1u);
    EXPECT_FLOAT_EQ(made->keyFrames()[0]->keyTime, 0.5f);
    ASSERT_EQ(made->subanimations().size(), 1u);
    EXPECT_EQ(made->subanimations()[0]->superanimation(), made);
    // 0.5 from the parent plus 1 of its own, both at speed 1.
    EXPECT_DOUBLE_EQ(made->subanimations()[0]->absoluteDelay(), 1.5);
}

TEST_F(XKAnimationTest, ReverseAnimationFlipsFramesAndCurves) {
    auto a = XKAnimation::create();
    a->storedDuration = 1;
    a->timingCurve = TimingFunction::easeIn();
    a->startingConfiguration = named("Shown");
    a->endingConfiguration = named("Faded");
    a->addKeyFrame(frame(0.25f, "Dim"));
    a->addKeyFrame(frame(0.5f, "Dimmer"));
    // The result is a container with the reversed animation as its subanimation, even when there
    // was only one to reverse.
    auto r = a->reverseAnimation();
    ASSERT_EQ(r->subanimations().size(), 1u);
    const auto& child = r->subanimations()[0];
    EXPECT_DOUBLE_EQ(child->delay, 0);
    EXPECT_DOUBLE_EQ(child->duration(), 1);
    // The ends swap places. Pointers are compared, so a name has to give the same configuration
    // object on each lookup.
    EXPECT_EQ(child->startingConfiguration, named("Faded"));
    EXPECT_EQ(child->endingConfiguration, named("Shown"));
    ASSERT_EQ(child->keyFrames().size(), 2u);
    // Each key time t becomes 1 - t and the order flips, which keeps the times ascending: 0.5
    // stays 0.5 and comes first, 0.25 becomes 0.75.
    EXPECT_FLOAT_EQ(child->keyFrames()[0]->keyTime, 0.5f);
    EXPECT_EQ(child->keyFrames()[0]->keyConfiguration, named("Dimmer"));
    EXPECT_FLOAT_EQ(child->keyFrames()[1]->keyTime, 0.75f);
    // (0.42, 0) and (1, 1) reversed: (0, 0) and (0.58, 1).
    ASSERT_TRUE(child->timingCurve);
    // Each new control point is 1 minus the opposite old one: (1 - 1, 1 - 1) is the first and (1 -
    // 0.42, 1 - 0) the second.
    EXPECT_DOUBLE_EQ(child->timingCurve->x1, 0);
    EXPECT_DOUBLE_EQ(child->timingCurve->y1, 0);
    EXPECT_DOUBLE_EQ(child->timingCurve->x2, 0.58);
    EXPECT_DOUBLE_EQ(child->timingCurve->y2, 1);

    // A nested tree comes back flat, each delay measured from the end.
    auto nested = XKAnimation::create();
    nested->storedDuration = 2;
    auto late = XKAnimation::create();
    late->delay = 1;
    nested->addSubanimation(late);
    // The late child inherits the duration 2 and ends at 1 + 2 = 3. It finishes last going
    // forward, so in reverse it starts first.
    auto flat = nested->reverseAnimation();  // T = 3
    ASSERT_EQ(flat->subanimations().size(), 2u);
    EXPECT_DOUBLE_EQ(flat->subanimations()[0]->delay, 1);  // 3 - 2 - 0
    EXPECT_DOUBLE_EQ(flat->subanimations()[1]->delay, 0);  // 3 - 2 - 1
    EXPECT_TRUE(flat->subanimations()[1]->subanimations().empty());
}

TEST_F(XKAnimationTest, PlayCompletesThroughItsTransactionOnce) {
    std::vector<std::string> seen;
    auto a = XKAnimation::create();
    auto observer = XKView::create();
    // Passing the animation as the sender limits the observer to its notifications. The name is
    // captured by value because it changes with each turn of the loop.
    for (const char* name : {kXKAnimationDidFinishNotification, kXKImplicitActionDidFinishNotification})
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, name, [&, name](const platform::Notification&) { seen.push_back(name); }, a);
    a->storedDuration = 1;
    a->endingConfiguration = named("Faded");
    a->postConfiguration = named("Named");
    a->setPending(true);
    a->animateWithTarget(view_);
    EXPECT_TRUE(XKAnimation::animationsArePlaying());
    EXPECT_TRUE(view_->isAnimating());
    EXPECT_EQ(view_->hitTest({5, 5}), nullptr);  // takes no touches while animating
    a->animateWithTarget(view_);               // again while playing: records, starts nothing new
    advance(0.5);
    EXPECT_TRUE(seen.empty());
    advance(0.5);
    // Both notifications arrive only at the full second, the animation's own before the implicit
    // action's.
    EXPECT_EQ(seen, (std::vector<std::string>{kXKAnimationDidFinishNotification, kXKImplicitActionDidFinishNotification}));
    EXPECT_FALSE(XKAnimation::animationsArePlaying());
    EXPECT_FALSE(view_->isAnimating());
    EXPECT_FALSE(a->pending());
    // The post configuration is applied on completion, and the proxy with its recording is
    // released.
    EXPECT_EQ(view_->name(), "after");
    EXPECT_FALSE(a->proxy());
    // The second animateWithTarget() call above must not bring a late completion of its own.
    advance(5);
    EXPECT_EQ(seen.size(), 2u);
    // The handlers hold references to locals of this test, so they must be gone before it returns.
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(XKAnimationTest, PlayCompletesOnceWhenReplacedOrItsViewLeaves) {
    int finished = 0;
    auto observer = XKView::create();
    // No sender is given here, so completions of both plays are counted.
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, kXKImplicitActionDidFinishNotification, [&](const platform::Notification&) { ++finished; });
    auto fadeOut = XKAnimation::create();
    fadeOut->storedDuration = 10;
    fadeOut->endingConfiguration = named("Faded");
    auto fadeIn = XKAnimation::create();
    fadeIn->storedDuration = 1;
    fadeIn->endingConfiguration = named("Shown");
    fadeOut->animateWithTarget(view_);
    advance(0.1);
    fadeIn->animateWithTarget(view_);  // replaces the opacity animation of the first play
    // The second play loses its view while still running and must complete all the same.
    view_->removeFromSuperview();
    advance(1);
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(fadeOut->isAnimating());
    EXPECT_FALSE(fadeIn->isAnimating());
    EXPECT_FALSE(view_->isAnimating());  // touchable again
    EXPECT_FALSE(XKAnimation::animationsArePlaying());
    // Goes past the 10 seconds that the replaced play would have lasted, to show that it does not
    // complete again.
    advance(20);
    EXPECT_EQ(finished, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(XKAnimationTest, SubanimationCompletesNoEarlierThanItsParent) {
    std::vector<std::string> order;
    auto parent = XKAnimation::create();
    parent->storedDuration = 2;
    parent->endingConfiguration = named("Faded");
    auto child = XKAnimation::create();
    // The child's own timing is over at 0.5 seconds, yet its completion waits for the parent's 2
    // seconds.
    child->storedDuration = 0.5;
    child->endingConfiguration = named("Moved");
    parent->addSubanimation(child);
    auto observer = XKView::create();
    for (auto [a, name] : {std::pair{parent, "parent"}, std::pair{child, "child"}})
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, kXKAnimationDidFinishNotification, [&, name](const platform::Notification&) { order.push_back(name); }, a);
    parent->animateWithTarget(view_);
    advance(1);
    // At 1 second the child has run out but neither has reported.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(XKAnimation::animationsArePlaying());
    advance(1);
    // When the parent ends, the child reports first.
    EXPECT_EQ(order, (std::vector<std::string>{"child", "parent"}));
    EXPECT_FALSE(XKAnimation::animationsArePlaying());
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(XKAnimationTest, ReducedAnimationsShowTheEndAtOnceAndStillComplete) {
    // A static switch that affects every later animation, so the test turns it back on at the end.
    XKAnimation::setFullAnimations(false);
    auto a = XKAnimation::create();
    a->storedDuration = 1;
    a->addKeyFrame(frame(0.5f, "Dim"));
    a->endingConfiguration = named("Faded");
    a->animateWithTarget(view_);
    EXPECT_TRUE(a->keyFrames().empty());
    // The end value stands at both key times, so the fade from 1 is not seen. The frame at 0.5 was
    // dropped by the play, so Dim leaves no 0.2 in the list.
    EXPECT_EQ(opacities(*a->proxy()), (std::vector<double>{0, 0}));
    advance(1);
    EXPECT_FALSE(a->isAnimating());
    XKAnimation::setFullAnimations(true);
}

}  // namespace
