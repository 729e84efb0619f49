/*
 * Drives tweens, easing functions and the juggler by hand: time moves when a test calls
 * advanceTime, and the property values, event logs and counts are checked after the step. Quads
 * serve as targets for the float properties, while a small object with int, unsigned, double and
 * bool fields covers number conversion. Those fields can be animated by name once their accessors
 * are registered, so that test registers them before it creates a tween.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTween.h"

namespace {
// Keeps event types and delayed calls in one list, so a comparison checks their order as well as
// their number.
struct Counter : platform::Object {
    std::vector<std::string> log;
    void on(SPEvent& e) { log.push_back(e.type()); }
    void hit(int n) { log.push_back("hit" + std::to_string(n)); }
};

struct Numbers : platform::Object {
    int i = 0;
    unsigned u = 5;
    double d = 0;
    bool flag = false;
    int getI() const { return i; }
    void setI(int v) { i = v; }
    unsigned getU() const { return u; }
    void setU(unsigned v) { u = v; }
    double getD() const { return d; }
    void setD(double v) { d = v; }
    bool getFlag() const { return flag; }
    void setFlag(bool v) { flag = v; }
};

// The static flag makes repeat calls return early, so the accessors are registered once per
// process.
void registerNumbers() {
    static bool done = false;
    if (done) return;
    done = true;
    SPTweenProperties::registerProperty("i", &Numbers::getI, &Numbers::setI);
    SPTweenProperties::registerProperty("u", &Numbers::getU, &Numbers::setU);
    SPTweenProperties::registerProperty("d", &Numbers::getD, &Numbers::setD);
    SPTweenProperties::registerProperty("flag", &Numbers::getFlag, &Numbers::setFlag);
}
}  // namespace

TEST(SPTransitions, EasingTable) {
    struct Case {
        const char* name;
        float r, expected;
    };
    // Expected values can be worked out by hand: easeIn cubes the ratio, so 0.5 gives 0.125, and
    // easeOut gives (0.5 - 1)^3 + 1 = 0.875. The combined curves run each half at double speed and
    // half height: easeInOut at 0.25 is easeIn(0.5) / 2 = 0.0625.
    const Case cases[] = {
        {"linear", 0.3f, 0.3f},
        {"easeIn", 0.5f, 0.125f},
        {"easeOut", 0.5f, 0.875f},
        {"easeInOut", 0.25f, 0.0625f},
        {"easeInOut", 0.75f, 0.9375f},
        {"easeOutIn", 0.25f, 0.4375f},
        {"easeInBack", 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        {"easeOutBack", 0.5f, 0.25f * (2.70158f * -0.5f + 1.70158f) + 1.0f},
        {"easeInElastic", 0.0f, 0.0f},
        {"easeInElastic", 1.0f, 1.0f},
        {"easeOutElastic", 0.5f, std::pow(2.0f, -5.0f) * std::sin((0.5f - 0.075f) * 6.2831855f / 0.3f) + 1.0f},
        {"easeOutBounce", 0.2f, 7.5625f * 0.04f},
        {"easeOutBounce", 1.0f, 1.0f},
        {"easeInBounce", 0.0f, 0.0f},
        {"easeInOutBounce", 0.5f, 0.5f},
        {"easeOutInElastic", 0.5f, 0.5f},
        {"easeInOutBack", 1.0f, 1.0f},
        {"easeOutInBack", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        auto f = SPTransitions::find(c.name);
        ASSERT_TRUE(f) << c.name;
        EXPECT_NEAR(f(c.r), c.expected, 1e-5) << c.name << " " << c.r;
    }
    // A random curve has no fixed result, so just its range is checked.
    const float r = SPTransitions::find("randomize")(0.0f);
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 1.0f);
    // An unknown name yields null here, whereas creating a tween with one throws.
    EXPECT_EQ(SPTransitions::find("easeSideways"), nullptr);
}

TEST(SPTween, MinimumTimeDelayAndEvents) {
    auto q = SPQuad::create();
    auto t0 = SPTween::create(q, 0);
    t0->animateProperty("x", 10);
    // A duration of 0 is raised to 0.0001 s, so 0.00001 s is a tenth of the way and x reaches 1 of
    // 10.
    t0->advanceTime(0.00001);  // runs 0.0001 s
    EXPECT_FLOAT_EQ(q->x(), 1.0f);
    t0->advanceTime(1);
    EXPECT_TRUE(t0->isComplete());
    EXPECT_FLOAT_EQ(q->x(), 10);

    auto c = std::make_shared<Counter>();
    auto t = SPTween::create(q, 1.0);
    t->animateProperty("y", 10);
    for (const char* type : {SPTween::kStarted, SPTween::kUpdated, SPTween::kCompleted})
        t->addEventListener(&Counter::on, c, type);
    // The delay puts the current time below zero: two steps of 0.4 bring it from -1.0 to -0.2 with
    // no event. The third crosses zero and uses the remaining 0.2 s at once, so y is 2.
    t->setDelay(1.0);
    t->advanceTime(0.4);
    t->advanceTime(0.4);
    EXPECT_TRUE(c->log.empty());
    EXPECT_NEAR(t->currentTime(), -0.2, 1e-9);
    t->advanceTime(0.4);
    EXPECT_EQ(c->log, (std::vector<std::string>{"tweenStarted", "tweenUpdated"}));
    EXPECT_NEAR(q->y(), 2.0f, 1e-5);
    EXPECT_EQ(t->transition(), "linear");
    EXPECT_EQ(SPTween::create(q, 1, "easeOutBounce")->transition(), "easeOutBounce");
}

TEST(SPTween, RepeatAndReverseLoops) {
    auto q = SPQuad::create();
    auto c = std::make_shared<Counter>();
    auto rep = SPTween::create(q, 1.0);
    rep->animateProperty("x", 10);
    rep->setLoop(SPLoopTypeRepeat);
    rep->addEventListener(&Counter::on, c, SPTween::kCompleted);
    // The step spans a cycle boundary: the first second completes once, and the other 0.5 s
    // carries into the next cycle, which starts again from 0 and reaches 5.
    rep->advanceTime(1.5);
    EXPECT_EQ(c->log.size(), 1u);
    EXPECT_FLOAT_EQ(q->x(), 5);
    EXPECT_FALSE(rep->isComplete());

    auto q2 = SPQuad::create();
    auto rev = SPTween::create(q2, 1.0, "easeIn");
    rev->animateProperty("x", 10);
    rev->setLoop(SPLoopTypeReverse);
    rev->advanceTime(0.5);
    EXPECT_FLOAT_EQ(q2->x(), 1.25f);
    rev->advanceTime(0.5);
    EXPECT_FLOAT_EQ(q2->x(), 10);
    // The way back mirrors the ratio before easing it: halfway gives 0.125 * 10 = 1.25, not the
    // 8.75 of a fresh easeIn from 10 to 0.
    rev->advanceTime(0.5);
    EXPECT_FLOAT_EQ(q2->x(), 1.25f);
    rev->advanceTime(0.5);
    EXPECT_FLOAT_EQ(q2->x(), 0);
}

TEST(SPTween, ALongFrameOnATinyLoopingTweenDoesNotExhaustTheStack) {
    auto q = SPQuad::create();
    auto owner = std::make_shared<Counter>();
    int cycles = 0;
    auto t = SPTween::create(q, 0);
    t->animateProperty("x", 10);
    t->setLoop(SPLoopTypeRepeat);
    t->addEventListener(SPTween::kCompleted, owner, [&](SPEvent&) { ++cycles; });
    t->advanceTime(5.0);  // 50,000 cycles in one frame
    EXPECT_NEAR(cycles, 50000, 2);
    // Near 1e15 neighbouring doubles are 0.125 apart, so subtracting a 0.0001 s cycle changes
    // nothing and a loop waiting for the remainder to shrink would not end.
    t->advanceTime(1e15);  // too long to make progress in double precision: ends, no hang
}

TEST(SPTween, NumericTypesAndRefusedProperties) {
    registerNumbers();
    auto n = std::make_shared<Numbers>();
    struct Case {
        const char* prop;
        float to;
        double expected;
    };
    // Integers round halves away from zero, and an unsigned property stops at 0 when the end value
    // is negative.
    const Case cases[] = {{"i", 2.5f, 3}, {"i", -2.5f, -3}, {"u", -4.0f, 0}, {"d", 0.25f, 0.25}};
    for (const auto& c : cases) {
        auto t = SPTween::create(n, 1);
        t->animateProperty(c.prop, c.to);
        t->advanceTime(1);
        const double got = std::string(c.prop) == "i" ? n->i : std::string(c.prop) == "u" ? n->u : n->d;
        EXPECT_DOUBLE_EQ(got, c.expected) << c.prop << " " << c.to;
        // Restores the starting values, so a case does not inherit the result of the one before.
        n->i = 0, n->u = 5, n->d = 0;
    }
    auto t = SPTween::create(n, 1);
    // The flag is registered but is a bool, so it is refused for its type; the second name was not
    // registered at all. FAIL() returns from the test if no exception comes.
    try {
        t->animateProperty("flag", 1);
        FAIL();
    } catch (const SPException& e) {
        EXPECT_STREQ(e.what(), "property not numeric: 'flag'");
    }
    try {
        t->animateProperty("nothing", 1);
        FAIL();
    } catch (const SPException& e) {
        EXPECT_STREQ(e.what(), "property not found or readonly: 'nothing'");
    }
    EXPECT_THROW(SPTween::create(n, 1, "wobble"), SPException);
}

TEST(SPJuggler, SnapshotTargetsAndDelayedCalls) {
    auto j = SPJuggler::create();
    auto q = SPQuad::create();
    auto a = SPTween::create(q, 1), b = SPTween::create(q, 1);
    a->animateProperty("x", 10);
    b->animateProperty("y", 10);
    auto c = std::make_shared<Counter>();
    // a's listener removes b during the pass; b still advances in it.
    a->addEventListener(SPTween::kUpdated, c, [&](SPEvent&) { j->removeObject(b.get()); });
    // Order matters: a goes in first, so its listener removes b before b's turn in the same pass.
    j->addObject(a);
    j->addObject(b);
    j->advanceTime(0.5);
    EXPECT_FLOAT_EQ(q->y(), 5);
    EXPECT_EQ(j->count(), 1u);
    j->advanceTime(0.5);
    EXPECT_EQ(j->count(), 0u);  // completed and dropped
    EXPECT_DOUBLE_EQ(j->elapsedTime(), 1.0);

    auto nested = SPJuggler::create();
    j->addObject(nested);
    auto t = SPTween::create(q, 1);
    j->addObject(t);
    // The tween t goes because its target is q.
    j->removeObjectsWithTarget(q.get());
    EXPECT_EQ(j->count(), 1u);  // the nested juggler has no target

    auto counter = std::make_shared<Counter>();
    // The proxy returned here records the method and its argument; the call runs once 1.0 s has
    // passed, in the second 0.6 s step, and then leaves the juggler.
    j->delayInvocationAtTarget(counter, 1.0)->call(&Counter::hit, 7);
    EXPECT_EQ(SPDelayedInvocation::create(nullptr, 1), nullptr);
    j->advanceTime(0.6);
    EXPECT_TRUE(counter->log.empty());
    j->advanceTime(0.6);
    EXPECT_EQ(counter->log, (std::vector<std::string>{"hit7"}));
    EXPECT_EQ(j->count(), 1u);
}
