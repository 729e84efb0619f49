/*
 * Plays key-frame animations whose states are written as JSON configurations. Decoding goes
 * through a proxy that passes values to the target's own delegate and then reads back the target's
 * animatable value, tagged with the key time in force. Those samples are later handed to the
 * target as layer animations, one per animation key, with a sub-proxy doing the same for a nested
 * object. A play runs in a fixed order: decode, perform inside an animator transaction, then
 * complete once that transaction reports back. Animations form a tree in which a child can inherit
 * timing from its parent, while delays add up and speeds multiply down the branch.
 */
#include "kit/ui/XKAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "kit/UIDeviceHardware.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKImageView.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/XKSound.h"

using platform::ObjectPtr;
using platform::ui::AnimatedValue;
using platform::ui::TimingFunction;

namespace {
// One switch for the whole process, read at the start of animateWithTarget.
bool& fullAnimations() {
    static bool on = true;
    return on;
}

// An unknown name is logged and yields no curve, so assigning a bad name through a property clears
// the previous curve instead of keeping it.
std::optional<TimingFunction> curveNamed(std::string_view name) {
    auto curve = TimingFunction::named(name);
    if (!curve) platform::logWarning("Unknown timing curve '%.*s'", static_cast<int>(name.size()), name.data());
    return curve;
}
// The inverse used when a curve is read as a property: no curve gives an empty string, a curve
// equal to a named one gives that name, and other curves give their four control values joined by
// commas.
std::string curveName(const std::optional<TimingFunction>& curve) {
    if (!curve) return {};
    for (const char* n : {"linear", "easeIn", "easeOut", "easeInEaseOut", "default"})
        if (TimingFunction::named(n) == *curve) return n;
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", curve->x1, curve->y1, curve->x2, curve->y2);
    return text;
}

template <class C, class T, class G, class S>
std::shared_ptr<const XKPropertyDescriptor> prop(std::string name, G get, S set) {
    return xk::makeProperty<C, T>(std::move(name), std::move(get), std::move(set));
}

void describeKeyFrame(platform::ClassInfo& i) {
    using K = XKKeyFrame;
    XK_PROPERTY(i, K, keyTime);
    XK_PROPERTY(i, K, keyConfiguration);
    XK_PROPERTY(i, K, sound);
    i.addProperty(prop<K, std::string>("timingCurve", [](const K& k) { return curveName(k.timingCurve); },
                                       [](K& k, std::string n) { k.timingCurve = curveNamed(n); }));
}

void describeAnimation(platform::ClassInfo& i) {
    using A = XKAnimation;
    // The getter answers the resolved value but the setter writes the stored one, so reading this
    // property on a child that inherits its duration gives the parent's number. The two repeat
    // properties work alike.
    i.addProperty(prop<A, double>("duration", [](const A& a) { return a.duration(); }, [](A& a, double d) { a.storedDuration = d; }));
    i.addProperty(prop<A, float>("repeatCount", [](const A& a) { return a.repeatCount(); },
                                 [](A& a, float c) { a.storedRepeatCount = c; }));
    i.addProperty(prop<A, double>("repeatDuration", [](const A& a) { return a.repeatDuration(); },
                                  [](A& a, double d) { a.storedRepeatDuration = d; }));
    XK_PROPERTY(i, A, delay);
    XK_PROPERTY(i, A, speed);
    i.addProperty(prop<A, std::string>("timingCurve", [](const A& a) { return curveName(a.timingCurve); },
                                       [](A& a, std::string n) { a.timingCurve = curveNamed(n); }));
    XK_PROPERTY(i, A, preConfiguration);
    XK_PROPERTY(i, A, startingConfiguration);
    XK_PROPERTY(i, A, endingConfiguration);
    XK_PROPERTY(i, A, postConfiguration);
    // Bound to the add methods rather than to the vectors, so that decoded children also get the
    // null checks, the sound preparation and the link to their parent.
    i.addProperty(xk::adderProperty("keyFrames", &A::addKeyFrame));
    i.addProperty(xk::adderProperty("subanimations", &A::addSubanimation));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKKeyFrame, platform::Object, describeKeyFrame)
PLATFORM_CLASS_IMPL(XKAnimationProxy, platform::Object)
PLATFORM_CLASS_IMPL_WITH(XKAnimation, platform::Object, describeAnimation)

void xkRegisterAnimationClasses() {
    // The constructor of each animation calls this, so the guard keeps the registration to a
    // single run, also across threads.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(XKAnimation::staticClassInfo());
        r.registerClass(XKKeyFrame::staticClassInfo());
        xkimplicit::registerActionType("Animation");
    });
}

// --- key frames ----------------------------------------------------------------------------------

std::shared_ptr<XKKeyFrame> XKKeyFrame::reverseFrame() const {
    auto f = create();
    f->keyConfiguration = keyConfiguration;
    // Mirrors the position within the pass: a frame at 0.25 comes back at 0.75. The sound is not
    // carried over, so a reversed frame is silent.
    f->keyTime = 1 - keyTime;
    if (timingCurve) f->timingCurve = timingCurve->reversed();
    return f;
}

// --- the proxy -----------------------------------------------------------------------------------

std::shared_ptr<XKAnimationProxy> XKAnimationProxy::create(ObjectPtr target) {
    auto proxy = std::make_shared<XKAnimationProxy>(std::move(target));
    if (proxy->target_) {
        // A target that is itself a decoder delegate is used directly; otherwise one is looked up
        // for it. The null delegate is the last resort, because inner() dereferences without a
        // check.
        proxy->inner_ = std::dynamic_pointer_cast<XKDecoderDelegate>(proxy->target_);
        if (!proxy->inner_) proxy->inner_ = xkDelegateForValue(platform::Value(proxy->target_), false);
    }
    if (!proxy->inner_) proxy->inner_ = std::make_shared<XKNullDelegate>();
    return proxy;
}

XKDecoderDelegate& XKAnimationProxy::inner() { return *inner_; }

void XKAnimationProxy::applyConfiguration(const XKConfigurationPtr& configuration, float keyTime) {
    // Samples taken during the decoding below are filed under this time, so it has to be set
    // first.
    currentKeyTime_ = keyTime;
    // Parents first; a chain that loops is cut.
    std::vector<XKConfigurationPtr> chain;
    for (auto c = configuration; c && chain.size() < 32; c = c->parentConfig()) {
        if (std::find(chain.begin(), chain.end(), c) != chain.end()) break;
        chain.push_back(c);
    }
    // Walking the chain backwards applies the most distant parent first. A value set by both
    // parent and child is sampled twice at the same key time, and the child's later write replaces
    // the parent's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& c = *it;
        if (c->jsonData().empty()) continue;
        // A configuration that fails to decode is logged and the rest of the chain still applies.
        // Values it wrote before failing stay on the target and in the samples.
        try {
            XKJsonDecoder decoder(std::string_view(c->jsonData()), sharedAs<XKAnimationProxy>());
            decoder.setContext(c.get());
            decoder.setFilename(c->name());
            decoder.decode();
        } catch (const std::exception& e) {
            platform::logError("Animation configuration %s not applied: %s", c->name().c_str(), e.what());
        }
    }
}

// Gives a key its starting point. If a property is first touched at, say, 0.5, its present value
// is recorded at 0 so the animation has something to move from. This must run before the new value
// reaches the target, or the old one is lost. At key time 0 nothing is needed, since the store
// after the write makes that first sample.
void XKAnimationProxy::checkInitialAnimationValueForKey(std::string_view key) {
    auto* t = animationTarget();
    const char* animationKey = t ? t->animationKeyForKey(key) : nullptr;
    if (!animationKey || keyTimes_.count(animationKey)) return;
    if (currentKeyTime_ != 0) storeAnimationValueForKey(key, 0);
}

void XKAnimationProxy::storeAnimationValueForKey(std::string_view key) { storeAnimationValueForKey(key, currentKeyTime_); }

// Reads the value back from the target instead of taking the parsed one, so the sample has the
// form the target animates. Keys that the target cannot animate are skipped. Samples are appended
// in call order and not sorted, so key frames should be added in rising time.
void XKAnimationProxy::storeAnimationValueForKey(std::string_view key, double keyTime) {
    auto* t = animationTarget();
    const char* animationKey = t ? t->animationKeyForKey(key) : nullptr;
    if (!animationKey) return;
    auto value = t->animationValueForKey(key);
    if (!value) return;
    auto& values = values_[animationKey];
    auto& times = keyTimes_[animationKey];
    // The last write at one key time wins (rotation, scaling and translation make one transform).
    if (!times.empty() && times.back() == keyTime) {
        values.back() = *value;
        return;
    }
    values.push_back(*value);
    times.push_back(keyTime);
}

XKDelegatePtr XKAnimationProxy::willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) {
    XKDelegatePtr child = inner().willOpenObjectForKey(d, k);
    if (!child) return nullptr;
    const std::string key(k.name.data() ? k.name : std::string_view());
    ObjectPtr nested;
    if (auto* object = dynamic_cast<XKObjectDelegate*>(child.get())) nested = object->object();
    auto& sub = subproxies_[key];
    // The sub-proxy is kept while the nested object stays the same, which lets its samples build
    // up over successive key times. A different object gets a fresh proxy, and the samples of the
    // former one are dropped.
    if (!sub || sub->target_ != nested) sub = std::make_shared<XKAnimationProxy>(nested);
    // Refreshed at each opening, because the inner delegate may hand out a new child each time
    // even when the nested object is unchanged.
    sub->inner_ = child;
    sub->currentKeyTime_ = currentKeyTime_;
    checkInitialAnimationValueForKey(k.name);
    return sub;
}

void XKAnimationProxy::didCloseObject(XKDecoder& d, const XKDelegatePtr& closed, const XKPropertyKey& k) {
    auto* sub = dynamic_cast<XKAnimationProxy*>(closed.get());
    // The inner delegate never saw the wrapper, so it gets back the child it handed out itself.
    inner().didCloseObject(d, sub ? sub->inner_ : closed, k);
    storeAnimationValueForKey(k.name);
}

void XKAnimationProxy::didOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) { inner().didOpenObjectForKey(d, k); }
void XKAnimationProxy::willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& k) { inner().willCloseObjectForKey(d, k); }

XKDelegatePtr XKAnimationProxy::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    // Arrays are not wrapped: the elements go straight to the inner delegate, and the property is
    // sampled as a whole when the array closes.
    return inner().willOpenArrayForKey(d, k);
}
void XKAnimationProxy::didCloseArray(XKDecoder& d, const XKDelegatePtr& closed, const XKPropertyKey& k) {
    inner().didCloseArray(d, closed, k);
    storeAnimationValueForKey(k.name);
}
void XKAnimationProxy::didOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) { inner().didOpenArrayForKey(d, k); }
void XKAnimationProxy::willCloseArrayForKey(XKDecoder& d, const XKPropertyKey& k) { inner().willCloseArrayForKey(d, k); }

// The scalar callbacks share one order: record the untouched value if needed, let the inner
// delegate write, then sample the result. Swapping the steps would store the wrong value at the
// wrong time.
void XKAnimationProxy::didParseStringValue(XKDecoder& d, std::string_view s, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    inner().didParseStringValue(d, s, k);
    storeAnimationValueForKey(k.name);
}
void XKAnimationProxy::didParseNumberValue(XKDecoder& d, double v, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    inner().didParseNumberValue(d, v, k);
    storeAnimationValueForKey(k.name);
}
void XKAnimationProxy::didParseBooleanValue(XKDecoder& d, bool b, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    inner().didParseBooleanValue(d, b, k);
    storeAnimationValueForKey(k.name);
}
void XKAnimationProxy::didParseNullValueForKey(XKDecoder& d, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    inner().didParseNullValueForKey(d, k);
    storeAnimationValueForKey(k.name);
}
void XKAnimationProxy::didParseVariableName(XKDecoder& d, std::string_view n, const platform::Value& o, const XKPropertyKey& k) {
    checkInitialAnimationValueForKey(k.name);
    inner().didParseVariableName(d, n, o, k);
    storeAnimationValueForKey(k.name);
}
std::string_view XKAnimationProxy::nameForExplicitTypeName(std::string_view n) { return inner().nameForExplicitTypeName(n); }
std::string_view XKAnimationProxy::keyNameForEncodedName(std::string_view n) { return inner().keyNameForEncodedName(n); }
std::string_view XKAnimationProxy::encodedNameForKeyName(std::string_view n) { return inner().encodedNameForKeyName(n); }

void XKAnimationProxy::beginAnimation(const XKAnimation& animation) {
    auto* t = animationTarget();
    if (t) {
        for (const auto& [key, values] : values_) {
            platform::ui::KeyframeAnimation layer;
            layer.keyPath = key;
            layer.values = values;
            layer.keyTimes = keyTimes_[key];
            layer.cubic = true;
            layer.timing = animation.timingCurve;
            // The duration is passed unscaled because the speed is given to the layer separately;
            // dividing here as well would apply it twice.
            layer.duration = animation.duration();
            layer.beginTime = platform::ui::Animator::mediaTime() + animation.absoluteDelay();
            layer.repeatCount = std::max(0.0f, animation.repeatCount());
            layer.repeatDuration = std::max(0.0, animation.repeatDuration());
            layer.speed = animation.absoluteSpeed();
            // Filling backwards shows the first sample during the delay, and filling forwards
            // holds the last one until the layer is removed.
            layer.fillBackwards = layer.fillForwards = true;
            t->addLayerAnimation(std::move(layer), key);
        }
        t->beginAnimation();
    }
    // Nested objects run with the timing of the same animation, so they stay in step with their
    // owner. This also happens when this proxy has no animation target of its own.
    for (const auto& [key, sub] : subproxies_) sub->beginAnimation(animation);
}

void XKAnimationProxy::endAnimation() {
    if (auto* t = animationTarget()) t->endAnimation();
    for (const auto& [key, sub] : subproxies_) sub->endAnimation();
}

// --- the animation -------------------------------------------------------------------------------

XKAnimation::XKAnimation() { xkRegisterAnimationClasses(); }

double XKAnimation::duration() const {
    // Compared and answered at single precision.
    const float stored = static_cast<float>(storedDuration);
    // A stored -1 means "inherit": the nearest ancestor with another value decides, and 0 is the
    // answer when there is none. The repeat getters follow the same rule.
    if (stored != -1.0f) return stored;
    auto super = superanimation();
    return super ? super->duration() : 0;
}
float XKAnimation::repeatCount() const {
    if (storedRepeatCount != -1.0f) return storedRepeatCount;
    auto super = superanimation();
    return super ? super->repeatCount() : 0;
}
double XKAnimation::repeatDuration() const {
    if (storedRepeatDuration != -1.0) return storedRepeatDuration;
    auto super = superanimation();
    return super ? super->repeatDuration() : 0;
}
// Speeds multiply down the tree: a child at 1.5 under a parent at 2 runs at 3.
double XKAnimation::absoluteSpeed() const {
    auto super = superanimation();
    return speed * (super ? super->absoluteSpeed() : 1.0);
}
double XKAnimation::absoluteDelay() const {
    auto super = superanimation();
    // Each level's delay is shortened by its own absolute speed before the levels are summed. A
    // parent with delay 1 and speed 2 gives 0.5; a child with delay 3 and speed 1.5 runs at 3 and
    // adds 1, making 1.5 in all.
    return delay / absoluteSpeed() + (super ? super->absoluteDelay() : 0.0);
}
double XKAnimation::absoluteDuration() const {
    const double pass = duration() / absoluteSpeed();
    // Counts one pass plus the repeats: duration 2 at speed 2 is a pass of 1, and a repeat count
    // of 3 makes 4. Without a positive count the repeat duration is added as it stands, not scaled
    // by speed.
    return pass + (repeatCount() > 0 ? pass * repeatCount() : repeatDuration());
}
double XKAnimation::totalDuration() const { return absoluteDuration() + absoluteDelay(); }
// Finds the latest end in the whole subtree, starting from the given length. With 3 passed in and
// a child whose total is 5, the answer is 5.
double XKAnimation::maxDurationForDuration(double d) const {
    double m = d;
    for (const auto& s : subanimations_) m = std::max(m, s->maxDurationForDuration(s->totalDuration()));
    return m;
}

void XKAnimation::addKeyFrame(std::shared_ptr<XKKeyFrame> frame) {
    if (!frame) return;
    if (frame->sound) frame->sound->prepareToPlay();
    keyFrames_.push_back(std::move(frame));
}

void XKAnimation::addSubanimation(std::shared_ptr<XKAnimation> animation) {
    // An animation must not be placed below one of its own descendants either, since the inherited
    // getters walk up the parents until there is none.
    if (!animation || animation.get() == this) return;
    animation->superanimation_ = sharedAs<XKAnimation>();
    subanimations_.push_back(std::move(animation));
}

bool XKAnimation::animationsArePlaying() { return XKAnimationCounter::animationsArePlaying(); }

void XKAnimation::setMinimumDeviceForAnimationUsage(int deviceType) {
    // Zero leaves the current setting untouched.
    if (deviceType == 0) return;
    fullAnimations() = UIDeviceHardware::deviceType() >= deviceType;
}
void XKAnimation::setFullAnimations(bool on) { fullAnimations() = on; }

void XKAnimation::animateWithTarget(const ObjectPtr& target) {
    if (!fullAnimations()) {
        // Reduced: the final state over the whole duration, the completion still following.
        keyFrames_.clear();
        subanimations_.clear();
        // With both ends equal, the samples at 0 and 1 match and nothing visibly moves. The change
        // is made on this object, so it also holds for its later plays.
        startingConfiguration = endingConfiguration;
    }
    decodeKeyFramesWithTarget(target);
    performAnimationsWithTarget(target);
}

void XKAnimation::decodeKeyFramesWithTarget(const ObjectPtr& target) {
    // Applied before the proxy exists, so it is not sampled and becomes the state from which the
    // animation starts.
    if (preConfiguration) xkSetConfiguration(target, preConfiguration);
    proxy_ = XKAnimationProxy::create(target);
    if (startingConfiguration) proxy_->applyConfiguration(startingConfiguration, 0);
    // Sounds are scheduled in real seconds, hence the division by speed. With duration 2, speed 2
    // and no delay, a frame at 0.5 sounds after 0.5 seconds.
    const double pass = duration() / absoluteSpeed();
    for (const auto& frame : keyFrames_) {
        if (frame->keyConfiguration) proxy_->applyConfiguration(frame->keyConfiguration, frame->keyTime);
        if (frame->sound) frame->sound->playAtTime(absoluteDelay() + pass * frame->keyTime);
    }
    if (endingConfiguration) proxy_->applyConfiguration(endingConfiguration, 1);
    // Children decode after the parent has written its ending state, so a child's implied starting
    // value is whatever the parent left on the target.
    for (const auto& sub : subanimations_) sub->decodeKeyFramesWithTarget(target);
}

void XKAnimation::performAnimationsWithTarget(const ObjectPtr& target) {
    if (animating_) return;
    XKAnimationCounter::animationStarted();
    auto& animator = platform::ui::Animator::shared();
    // The number ties the completion to this play, letting completePlay ignore one that belongs to
    // an earlier play.
    const std::uint64_t play = ++play_;
    // The animation stays alive until its play completes.
    auto keep = sharedAs<XKAnimation>();
    animator.addTransactionCompletion([keep, play] { keep->completePlay(play); });
    animator.beginTransaction();
    animating_ = true;
    if (proxy_) proxy_->beginAnimation(*this);
    // Started inside the parent's open transaction, so the children are committed together with
    // it.
    for (const auto& sub : subanimations_) sub->performAnimationsWithTarget(target);
    animator.commitTransaction();
}

void XKAnimation::completePlay(std::uint64_t play) {
    if (play != play_ || !animating_) return;  // each play completes once
    pending_ = false;
    // Cleared before the configuration and the notifications below, so that an observer starting
    // the animation again is not turned away by the guard in performAnimationsWithTarget.
    animating_ = false;
    auto self = sharedAs<XKAnimation>();
    if (postConfiguration && proxy_) xkSetConfiguration(proxy_->target(), postConfiguration);
    if (auto proxy = std::move(proxy_)) proxy->endAnimation();
    proxy_.reset();
    // Lowers the playing count and posts "XKAnimationDidFinish".
    XKAnimationCounter::animationFinished(self);
    platform::NotificationCenter::defaultCenter().post(kXKImplicitActionDidFinishNotification, self);
}

std::optional<TimingFunction> XKAnimation::reverseTimingCurve() const {
    if (!timingCurve) return std::nullopt;
    return timingCurve->reversed();
}

std::shared_ptr<XKAnimation> XKAnimation::reverseAnimation() const {
    // The length of the whole tree is the axis around which each animation's time slot is
    // mirrored.
    const double total = maxDurationForDuration(totalDuration());
    auto root = create();
    addReverseAnimationToAnimation(*root, total);
    return root;
}

void XKAnimation::addReverseAnimationToAnimation(XKAnimation& root, double total) const {
    auto r = create();
    r->preConfiguration = postConfiguration;
    r->postConfiguration = preConfiguration;
    r->startingConfiguration = endingConfiguration;
    r->endingConfiguration = startingConfiguration;
    r->timingCurve = reverseTimingCurve();
    // Inherited values are resolved here, because the copy hangs under a new root and can no
    // longer reach its old parent.
    r->storedDuration = duration();
    r->storedRepeatCount = repeatCount();
    r->storedRepeatDuration = repeatDuration();
    // Mirrors the slot: for a top-level animation at speed 1 with total 5, duration 2 and delay 1,
    // playing from 1 to 3 becomes a delay of 2 and playing from 2 to 4.
    r->delay = total - absoluteDuration() - delay;
    r->speed = static_cast<float>(absoluteSpeed());
    // Walking backwards keeps the mirrored times rising: frames at 0.2 and 0.6 become 0.4 and 0.8.
    for (auto it = keyFrames_.rbegin(); it != keyFrames_.rend(); ++it) r->keyFrames_.push_back((*it)->reverseFrame());
    root.addSubanimation(r);
    // Children are added to the same root instead of under their reversed parent, so a speed
    // already resolved to its absolute value is not multiplied by the parent's again.
    for (const auto& sub : subanimations_) sub->addReverseAnimationToAnimation(root, total);
}

std::string XKAnimation::description() const {
    auto name = [](const XKConfigurationPtr& c) { return c ? c->description() : std::string("(null)"); };
    char head[64];
    std::snprintf(head, sizeof head, "<%s: %p>", className().c_str(), static_cast<const void*>(this));
    return std::string(head) + " start = " + name(startingConfiguration) + ", end = " + name(endingConfiguration);
}
