#pragma once
// The view layer's animator. Model values (a view's alpha, position, transform, ...) change at
// once; animations only change what is drawn: the renderer reads presentation values, sampled on
// scene time (see SceneTime). Two ways in: key-frame animations added to a view under a key, and
// block animations that turn the changes made inside a block into animations from the old values.
// Transactions group animations: a transaction's completions run once every animation added
// within it (nested transactions included) has ended. Main thread only.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// A cubic timing curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
struct TimingFunction {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default"; nothing for other names.
    static std::optional<TimingFunction> named(std::string_view name);

    // The curve run backwards in time.
    TimingFunction reversed() const { return {1 - x2, 1 - y2, 1 - x1, 1 - y1}; }
    // The curve's progress at time fraction t (0 to 1).
    double valueAt(double t) const;
    bool operator==(const TimingFunction&) const = default;
};

// The animatable layer properties: "position" and "anchorPoint" (Point), "opacity" (double),
// "transform" (AffineTransform), "hidden" (bool).
using AnimatedValue = std::variant<double, Point, AffineTransform, bool>;

// The value the property has on the view (its model value); nothing for an unknown key path.
std::optional<AnimatedValue> modelValue(const View& view, std::string_view keyPath);
// Sets the model value (values of the wrong kind are ignored).
void setModelValue(View& view, std::string_view keyPath, const AnimatedValue& value);

struct KeyframeAnimation {
    std::string keyPath;
    std::vector<AnimatedValue> values;
    // One per value, rising from 0 to 1; empty spaces the values evenly.
    std::vector<double> keyTimes;
    // Cubic calculation: a smooth curve through the values, else straight segments.
    bool cubic = false;
    // Applied to the whole time line.
    std::optional<TimingFunction> timing;
    // On the animator's media time; 0 starts when the animation is added.
    double beginTime = 0;
    // One pass in local time; 0 takes the default 0.25 s.
    double duration = 0;
    // Passes in all (a fraction plays part of the last one); infinity repeats for ever.
    double repeatCount = 0;
    // Local time over which passes repeat; wins over repeatCount when above 0.
    double repeatDuration = 0;
    bool autoreverses = false;
    double speed = 1;
    // Fill backwards holds the first value before the begin time; forwards the last value once
    // ended (until the animation is removed, which happens when it ends).
    bool fillBackwards = false;
    bool fillForwards = false;
    // Called once, when the animation ends (true), or is removed or replaced first (false).
    std::function<void(bool finished)> didStop;

    // Local seconds the animation is active for (infinite when it repeats for ever).
    double activeDuration() const;
    // The value at local time t (clamped to the active duration); nothing without values.
    std::optional<AnimatedValue> valueAtLocalTime(double t) const;
};

// Bits of a block animation's options; the curve is one of the four values under kCurveMask.
enum BlockAnimationOption : unsigned {
    kAnimationRepeat = 1u << 3,
    kAnimationAutoreverse = 1u << 4,
    kAnimationCurveEaseInOut = 0u << 16,
    kAnimationCurveEaseIn = 1u << 16,
    kAnimationCurveEaseOut = 2u << 16,
    kAnimationCurveLinear = 3u << 16,
    kAnimationCurveMask = 3u << 16,
};

class Animator {
public:
    static Animator& shared();

    // Seconds of scene time (the main loop's clock unless frames are stepped).
    static double mediaTime();

    // Adds the animation under the key, ending (false) one already there under that key. An
    // animation with no key path or no values is refused (false).
    bool addAnimation(View& view, KeyframeAnimation animation, const std::string& key);
    // Ends the animation (false) and removes it.
    void removeAnimation(View& view, const std::string& key);
    void removeAllAnimations(View& view);
    const KeyframeAnimation* animationForKey(const View& view, const std::string& key) const;
    std::vector<std::string> animationKeys(const View& view) const;
    std::size_t animationCount() const;

    // What the renderer draws for the property now: the last animation on it that is active
    // (or filling) wins, else the model value.
    std::optional<AnimatedValue> presentationValue(const View& view, std::string_view keyPath) const;

    // Ends the animations whose time is over (true) and those of views that have gone (false).
    // Runs from a main-loop timer armed for the next end, and before every drawing.
    void tick();

    // Tests: ends every animation (false), drops the transactions and the timer.
    void reset();

    // Block animations. The changes `animations` makes to views' animatable properties are
    // animated from their old values; `completion` gets whether all of them ran to the end.
    // Runs as a transaction of its own, so it completes on the next turn of the main loop when
    // nothing changed.
    void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                 std::function<void(bool finished)> completion = nullptr);

    // Called by views before an animatable property changes.
    void willChange(View& view, const char* keyPath);
    bool recordingBlock() const { return !blocks_.empty(); }
    // Called by a view as it goes: its animations end (false) on the next turn of the loop.
    void viewDestroyed(const View* view);

    // Transactions. Without an explicit one, animations join the implicit transaction of this
    // turn of the main loop, committed from a posted task.
    void beginTransaction();
    void commitTransaction();
    // Adds a completion to the current transaction (each added one runs, once).
    void addTransactionCompletion(std::function<void()> completion);

    ~Animator();

    struct Group;
    struct Impl;

private:
    Animator();
    std::unique_ptr<Impl> impl_;
    struct Block;
    std::vector<std::shared_ptr<Block>> blocks_;
};

}  // namespace platform::ui
