/*
 * Animates numeric properties over time. Easing functions map a cycle's elapsed ratio to progress,
 * a registry maps property names to accessors, and a tween combines both to write interpolated
 * values to its target. The juggler drives tweens and delayed invocations alike: it passes elapsed
 * seconds to each object and drops those that report completion. Time flows in only through these
 * calls, so nothing moves unless the juggler, or the object itself, is advanced.
 */
#include "scenegraph/SPTween.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"

PLATFORM_CLASS_IMPL(SPTween, SPEventDispatcher)

// ---- transitions

float SPTransitions::linear(float r) { return r; }
// The ratio is ignored, so the result does not follow progress through the cycle.
float SPTransitions::randomize(float) { return SPUtils::randomFloat(); }
float SPTransitions::easeIn(float r) { return r * r * r; }
// The mirror image of easeIn(), 1 - easeIn(1 - r): at 0.5, easeIn() gives 0.125 and this gives
// 0.875.
float SPTransitions::easeOut(float r) {
    const float q = r - 1.0f;
    return q * q * q + 1.0f;
}
// Each half of the cycle is stretched to a full 0 to 1 range, eased, then squeezed into its half
// of the output. A ratio of 0.25 gives easeIn(0.5) * 0.5 = 0.0625. The other combined curves work
// the same way.
float SPTransitions::easeInOut(float r) {
    return r < 0.5f ? easeIn(r * 2.0f) * 0.5f : easeOut(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
float SPTransitions::easeOutIn(float r) {
    return r < 0.5f ? easeOut(r * 2.0f) * 0.5f : easeIn(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
// Negative until r reaches s / (s + 1), about 0.63, so the value first backs away from the target:
// at 0.5 it is about -0.088.
float SPTransitions::easeInBack(float r) {
    const float s = 1.70158f;
    return r * r * ((s + 1.0f) * r - s);
}
// Mirrors easeInBack() and so overshoots: at 0.5 it is about 1.088 before settling at 1.
float SPTransitions::easeOutBack(float r) {
    const float q = r - 1.0f, s = 1.70158f;
    return q * q * ((s + 1.0f) * q + s) + 1.0f;
}
float SPTransitions::easeInOutBack(float r) {
    return r < 0.5f ? easeInBack(r * 2.0f) * 0.5f : easeOutBack(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
float SPTransitions::easeOutInBack(float r) {
    return r < 0.5f ? easeOutBack(r * 2.0f) * 0.5f : easeInBack(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
float SPTransitions::easeInElastic(float r) {
    // The ends are returned exactly, as the formula would give about -0.0005 at 0.
    if (r == 0.0f || r == 1.0f) return r;
    const float p = 0.3f, s = p / 4.0f, q = r - 1.0f;
    return -1.0f * std::pow(2.0f, 10.0f * q) * std::sin((q - s) * (2.0f * 3.1415927f) / p);
}
float SPTransitions::easeOutElastic(float r) {
    // Without this, the decaying sine would leave the final value at about 1.0005 instead of 1.
    if (r == 0.0f || r == 1.0f) return r;
    const float p = 0.3f, s = p / 4.0f;
    return std::pow(2.0f, -10.0f * r) * std::sin((r - s) * (2.0f * 3.1415927f) / p) + 1.0f;
}
float SPTransitions::easeInOutElastic(float r) {
    return r < 0.5f ? easeInElastic(r * 2.0f) * 0.5f : easeOutElastic(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
float SPTransitions::easeOutInElastic(float r) {
    return r < 0.5f ? easeOutElastic(r * 2.0f) * 0.5f : easeInElastic(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
// The outgoing bounce run backwards and upside down.
float SPTransitions::easeInBounce(float r) { return 1.0f - easeOutBounce(1.0f - r); }
// Four parabolas of the same steepness that meet at 1. As s equals p squared, the first reaches 1
// at r = 1 / p, about 0.364; the later ones dip to 0.75, 0.9375 and 0.984375, and the last is back
// at 1 when r is 1.
float SPTransitions::easeOutBounce(float r) {
    const float s = 7.5625f, p = 2.75f;
    if (r < 1.0f / p) return s * r * r;
    if (r < 2.0f / p) {
        r -= 1.5f / p;
        return s * r * r + 0.75f;
    }
    if (r < 2.5f / p) {
        r -= 2.25f / p;
        return s * r * r + 0.9375f;
    }
    r -= 2.625f / p;
    return s * r * r + 0.984375f;
}
float SPTransitions::easeInOutBounce(float r) {
    return r < 0.5f ? easeInBounce(r * 2.0f) * 0.5f : easeOutBounce(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}
float SPTransitions::easeOutInBounce(float r) {
    return r < 0.5f ? easeOutBounce(r * 2.0f) * 0.5f : easeInBounce(r * 2.0f - 1.0f) * 0.5f + 0.5f;
}

// Names are case-sensitive. An unknown one yields null, which the tween's constructor turns into
// an exception.
SPTransitions::Function SPTransitions::find(const std::string& name) {
    static const std::map<std::string, Function> table = {
        {"linear", linear},
        {"randomize", randomize},
        {"easeIn", easeIn},
        {"easeOut", easeOut},
        {"easeInOut", easeInOut},
        {"easeOutIn", easeOutIn},
        {"easeInBack", easeInBack},
        {"easeOutBack", easeOutBack},
        {"easeInOutBack", easeInOutBack},
        {"easeOutInBack", easeOutInBack},
        {"easeInElastic", easeInElastic},
        {"easeOutElastic", easeOutElastic},
        {"easeInOutElastic", easeInOutElastic},
        {"easeOutInElastic", easeOutInElastic},
        {"easeInBounce", easeInBounce},
        {"easeOutBounce", easeOutBounce},
        {"easeInOutBounce", easeInOutBounce},
        {"easeOutInBounce", easeOutInBounce},
    };
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// ---- property registry

namespace SPTweenProperties {
namespace {
// A multimap, because unrelated classes may offer a property of the same name. Being a local
// static, it is built on first use, whichever code asks first.
std::multimap<std::string, Accessor>& table() {
    static std::multimap<std::string, Accessor> t;
    return t;
}
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}
void registerDisplayObjectProperties() {
    using D = SPDisplayObject;
    registerProperty("x", &D::x, &D::setX);
    registerProperty("y", &D::y, &D::setY);
    registerProperty("pivotX", &D::pivotX, &D::setPivotX);
    registerProperty("pivotY", &D::pivotY, &D::setPivotY);
    registerProperty("scaleX", &D::scaleX, &D::setScaleX);
    registerProperty("scaleY", &D::scaleY, &D::setScaleY);
    registerProperty("rotation", &D::rotation, &D::setRotation);
    registerProperty("alpha", &D::alpha, &D::setAlpha);
    registerProperty("width", &D::width, &D::setWidth);
    registerProperty("height", &D::height, &D::setHeight);
    registerProperty("visible", &D::visible, &D::setVisible);
    registerProperty("touchable", &D::touchable, &D::setTouchable);
    // Color belongs to SPQuad rather than to every display object. The casts select the getter and
    // setter by signature.
    registerProperty("color", static_cast<std::uint32_t (SPQuad::*)() const>(&SPQuad::color),
                     static_cast<void (SPQuad::*)(std::uint32_t)>(&SPQuad::setColor));
}
}  // namespace

void add(const std::string& name, Accessor accessor) {
    std::lock_guard lock(tableMutex());
    table().emplace(name, std::move(accessor));
}

// Returns the first accessor under the name that accepts the target, or null. The pointer outlives
// the lock because inserting into a multimap does not move existing entries.
const Accessor* find(const platform::Object& target, const std::string& name) {
    static std::once_flag once;
    // Done before the lock is taken, since add() takes the same mutex and it is not recursive.
    std::call_once(once, registerDisplayObjectProperties);
    std::lock_guard lock(tableMutex());
    auto [lo, hi] = table().equal_range(name);
    for (auto it = lo; it != hi; ++it)
        if (it->second.matches(target)) return &it->second;
    return nullptr;
}
}  // namespace SPTweenProperties

// ---- tweened property

SPTweenedProperty::SPTweenedProperty(std::shared_ptr<platform::Object> target, const std::string& name, float endValue)
    : target_(std::move(target)), endValue_(endValue) {
    // A null target leaves the accessor null as well, so it ends in the same exception as an
    // unknown name.
    accessor_ = target_ ? SPTweenProperties::find(*target_, name) : nullptr;
    if (!accessor_ || !accessor_->get || !accessor_->set)
        SPException::raise("InvalidOperation", "property not found or readonly: '" + name + "'");
    type_ = accessor_->type;
    // Refusing other types here lets setCurrentValue() treat everything except the two integer
    // kinds as floating point.
    if (type_ != 'f' && type_ != 'd' && type_ != 'i' && type_ != 'I')
        SPException::raise("InvalidOperation", "property not numeric: '" + name + "'");
}

float SPTweenedProperty::currentValue() const { return static_cast<float>(accessor_->get(*target_)); }

void SPTweenedProperty::setCurrentValue(float v) {
    double out;
    switch (type_) {
    // Negative values become 0 and fractions are cut off, so 2.9 is stored as 2.
    case 'I': out = v > 0 ? std::trunc(static_cast<double>(v)) : 0.0; break;
    // Rounds to nearest, with halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case 'i': out = std::trunc(static_cast<double>(v > 0 ? v + 0.5f : v - 0.5f)); break;
    default: out = static_cast<double>(v); break;
    }
    accessor_->set(*target_, out);
}

// ---- tween

std::shared_ptr<SPTween> SPTween::create(std::shared_ptr<platform::Object> target, double time,
                                         const std::string& transition) {
    return std::make_shared<SPTween>(std::move(target), time, transition);
}

SPTween::SPTween(std::shared_ptr<platform::Object> target, double time, const std::string& transition)
    : target_(std::move(target)), transition_(transition), totalTime_(std::max(0.0001, time)) {
    // The minimum keeps the duration above zero, as advanceTime() divides by it.
    if (!(time >= 0.0001)) totalTime_ = 0.0001;  // NaN too
    transitionFunc_ = SPTransitions::find(transition);
    if (!transitionFunc_) SPException::raise("InvalidOperation", "transition not found: '" + transition + "'");
}

// Without a target the call is ignored, but an unknown or non-numeric property raises. Only the
// end value is fixed here; the start value is read when a cycle begins.
void SPTween::animateProperty(const std::string& name, float targetValue) {
    if (!target_) return;
    properties_.emplace_back(target_, name, targetValue);
}

void SPTween::moveToX(float x, float y) {
    animateProperty("x", x);
    animateProperty("y", y);
}

void SPTween::scaleTo(float scale) {
    animateProperty("scaleX", scale);
    animateProperty("scaleY", scale);
}

void SPTween::fadeTo(float alpha) { animateProperty("alpha", alpha); }

// A delay is stored as negative current time. From time 0 with no delay, setDelay(2) gives -2, and
// a later setDelay(0.5) gives -0.5: the old delay is replaced, not added to.
void SPTween::setDelay(double delay) {
    currentTime_ = currentTime_ + delay_ - delay;
    delay_ = delay;
}

void SPTween::dispatchIfListened(const char* type) {
    // Avoids building an event that nobody would receive.
    if (hasEventListenerForType(type)) dispatchEvent(SPEvent::create(type, false));
}

void SPTween::advanceTime(double seconds) {
    // One cycle per turn: time left over after a cycle's end flows into the next.
    double t = seconds;
    for (;;) {
        // Ends the loop once no time is left; written this way it also stops on NaN. Negative time
        // passes.
        if (!(t > 0 || t < 0)) return;
        if (loop_ == SPLoopTypeNone && currentTime_ == totalTime_) return;
        // The restart is put off until more time arrives, so a looping tween rests at totalTime_
        // between cycles.
        if (currentTime_ == totalTime_) {
            currentTime_ = 0;
            ++loopCount_;
        }
        const double previous = currentTime_;
        const double restTime = totalTime_ - previous;
        // With a total of 1 and 0.75 elapsed, a step of 0.5 finishes the cycle and carries 0.25
        // into the next. During a delay, restTime includes the delay still to run.
        const double carry = t > restTime ? t - restTime : 0.0;
        // Clamping makes the end of a cycle exactly equal to totalTime_, which the equality tests
        // rely on.
        currentTime_ = std::min(totalTime_, previous + t);
        // Still inside the delay: no event is sent and no property touched.
        if (currentTime_ <= 0) return;

        // Sent once, not per loop, and before the start values are read, so a listener can still
        // adjust the target.
        if (previous <= 0 && loopCount_ == 0) dispatchIfListened(kStarted);

        const float ratio = static_cast<float>(currentTime_ / totalTime_);
        // Odd cycles are the return trips.
        const bool reversed = loop_ == SPLoopTypeReverse && loopCount_ % 2 == 1;
        for (auto& p : properties_) {
            // Read on the first step of each cycle, so changes made to the target during the delay
            // are taken into account.
            if (previous <= 0) p.setStartValue(p.currentValue());
            // The return trip plays the curve backwards to retrace the path. With easeIn at ratio
            // 0.25, progress is 1 - 0.75 cubed, about 0.58, which is where the outward trip stood
            // at 0.75.
            const float progress = reversed ? 1.0f - transitionFunc_(1.0f - ratio) : transitionFunc_(ratio);
            p.setCurrentValue(p.startValue() + progress * p.delta());
        }
        dispatchIfListened(kUpdated);

        if (previous < totalTime_ && currentTime_ == totalTime_) {
            if (loop_ == SPLoopTypeRepeat) {
                // The reset precedes the completed event, so its listeners see the start values.
                for (auto& p : properties_) p.setCurrentValue(p.startValue());
            } else if (loop_ == SPLoopTypeReverse) {
                // Lands exactly on the end value, then makes the old start the next goal. After
                // moving from 0 to 100, the next cycle reads 100 as its start and heads for 0.
                for (auto& p : properties_) {
                    p.setCurrentValue(p.endValue());
                    p.setEndValue(p.startValue());
                }
            }
            dispatchIfListened(kCompleted);
        }
        // A carry too large for the cycle length to make progress in double precision ends here.
        if (!(carry < t)) return;
        t = carry;
    }
}

// ---- delayed invocation

std::shared_ptr<SPDelayedInvocation> SPDelayedInvocation::create(std::shared_ptr<platform::Object> target,
                                                                 double delay) {
    // Gives null without a target, which delayInvocationAtTarget() passes on to its caller.
    if (!target) return nullptr;
    return std::make_shared<SPDelayedInvocation>(std::move(target), delay);
}

// A NaN delay fails the comparison and gets the minimum too.
SPDelayedInvocation::SPDelayedInvocation(std::shared_ptr<platform::Object> target, double delay)
    : target_(std::move(target)), totalTime_(delay >= 0.0001 ? delay : 0.0001) {}

// The calls run only on the step that crosses totalTime_. The new time is stored first, so a call
// that sets the time again to the end or beyond does not trigger them twice.
void SPDelayedInvocation::setCurrentTime(double time) {
    const double previous = currentTime_;
    currentTime_ = std::min(totalTime_, time);
    if (previous < totalTime_ && currentTime_ >= totalTime_) {
        auto calls = calls_;  // a call may record more
        for (auto& c : calls) c();
    }
}

// ---- juggler

void SPJuggler::addObject(std::shared_ptr<SPAnimatable> object) {
    if (object) objects_.push_back(std::move(object));
}

void SPJuggler::removeObject(const SPAnimatable* object) {
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [&](const auto& o) { return o.get() == object; }),
                   objects_.end());
}

void SPJuggler::removeObjectsWithTarget(const platform::Object* target) {
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const auto& o) {
                                      // Objects without an animation target are kept, so passing
                                      // null removes nothing.
                                      const platform::Object* t = o->animationTarget();
                                      return t && t == target;
                                  }),
                   objects_.end());
}

std::shared_ptr<SPDelayedInvocation> SPJuggler::delayInvocationAtTarget(std::shared_ptr<platform::Object> target,
                                                                        double time) {
    auto inv = SPDelayedInvocation::create(std::move(target), time);
    addObject(inv);
    return inv;
}

void SPJuggler::advanceTime(double seconds) {
    elapsedTime_ += seconds;
    // The copy lets objects add or remove entries while being advanced. One added now starts with
    // the next step; one removed by an earlier object in this pass is still advanced, and the copy
    // keeps it alive until then.
    const auto snapshot = objects_;
    for (const auto& o : snapshot) {
        o->advanceTime(seconds);
        if (o->isComplete()) removeObject(o.get());
    }
}
