#pragma once
// Keyed view animations. An animation applies configurations to its target for real (so the view
// ends in its final state at once) at points of a 0-to-1 time line, and records through a proxy
// the layer value of every animated property after each step; from the recordings it adds one
// key-frame animation per layer property and lets the view layer's animator play them. Animations
// nest (duration, repeat and speed inherited, delays and speeds added down the tree), reverse as a
// whole, play sounds at key frames, and serve as the kit's implicit actions ("didShowAnimation").
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKImplicitActions.h"
#include "platform/Object.h"
#include "platform/ui/Animation.h"

class XKSound;

inline constexpr const char* kXKAnimationDidFinishNotification = "XKAnimationDidFinish";

// What an animation needs of its target; objects without it record and animate nothing.
class XKAnimationTarget {
public:
    virtual ~XKAnimationTarget() = default;
    // The layer property a configuration key feeds ("alpha" -> "opacity"), or null.
    virtual const char* animationKeyForKey(std::string_view key) const = 0;
    // The layer's value for that property now.
    virtual std::optional<platform::ui::AnimatedValue> animationValueForKey(std::string_view key) const = 0;
    virtual void beginAnimation() = 0;
    virtual void endAnimation() = 0;
    virtual void addLayerAnimation(platform::ui::KeyframeAnimation animation, const std::string& key) = 0;
};

class XKKeyFrame : public platform::Object {
    PLATFORM_CLASS(XKKeyFrame)
public:
    static std::shared_ptr<XKKeyFrame> create() { return platform::makeObject<XKKeyFrame>(); }
    float keyTime = 0;
    XKConfigurationPtr keyConfiguration;
    // Kept and reversed with the frame; not used when playing.
    std::optional<platform::ui::TimingFunction> timingCurve;
    std::shared_ptr<XKSound> sound;

    // The same configuration at 1 - keyTime with the reversed curve (without the sound).
    std::shared_ptr<XKKeyFrame> reverseFrame() const;
};

class XKAnimation;

// Stands between the configuration decoder and the target while an animation records: every event
// reaches the target, and the target's layer values are recorded around each value.
class XKAnimationProxy : public platform::Object, public XKDecoderDelegate {
    PLATFORM_CLASS(XKAnimationProxy)
public:
    static std::shared_ptr<XKAnimationProxy> create(platform::ObjectPtr target);
    explicit XKAnimationProxy(platform::ObjectPtr target) : target_(std::move(target)) {}

    const platform::ObjectPtr& target() const { return target_; }
    float currentKeyTime() const { return currentKeyTime_; }
    // Applies the configuration (its parents first) through the proxy at the key time.
    void applyConfiguration(const XKConfigurationPtr& configuration, float keyTime);

    // The recordings: layer property -> values and key times.
    const std::map<std::string, std::vector<platform::ui::AnimatedValue>>& values() const { return values_; }
    const std::map<std::string, std::vector<double>>& keyTimes() const { return keyTimes_; }
    const std::map<std::string, std::shared_ptr<XKAnimationProxy>>& subproxies() const { return subproxies_; }

    void beginAnimation(const XKAnimation& animation);
    void endAnimation();

    void checkInitialAnimationValueForKey(std::string_view key);
    void storeAnimationValueForKey(std::string_view key);

    // Decoding.
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void didCloseObject(XKDecoder& d, const XKDelegatePtr& closed, const XKPropertyKey& k) override;
    void didOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& k) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void didCloseArray(XKDecoder& d, const XKDelegatePtr& closed, const XKPropertyKey& k) override;
    void didOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void willCloseArrayForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void didParseStringValue(XKDecoder& d, std::string_view s, const XKPropertyKey& k) override;
    void didParseNumberValue(XKDecoder& d, double v, const XKPropertyKey& k) override;
    void didParseBooleanValue(XKDecoder& d, bool b, const XKPropertyKey& k) override;
    void didParseNullValueForKey(XKDecoder& d, const XKPropertyKey& k) override;
    void didParseVariableName(XKDecoder& d, std::string_view n, const platform::Value& o, const XKPropertyKey& k) override;
    std::string_view nameForExplicitTypeName(std::string_view n) override;
    std::string_view keyNameForEncodedName(std::string_view n) override;
    std::string_view encodedNameForKeyName(std::string_view n) override;

private:
    void storeAnimationValueForKey(std::string_view key, double keyTime);
    XKAnimationTarget* animationTarget() const { return dynamic_cast<XKAnimationTarget*>(target_.get()); }
    XKDecoderDelegate& inner();

    platform::ObjectPtr target_;
    XKDelegatePtr inner_;  // the target's own decoding delegate
    float currentKeyTime_ = 0;
    std::map<std::string, std::vector<platform::ui::AnimatedValue>> values_;
    std::map<std::string, std::vector<double>> keyTimes_;
    std::map<std::string, std::shared_ptr<XKAnimationProxy>> subproxies_;
};

class XKAnimation : public platform::Object, public XKImplicitAction, public XKConfigurable {
    PLATFORM_CLASS(XKAnimation)
public:
    static std::shared_ptr<XKAnimation> create() { return platform::makeObject<XKAnimation>(); }
    XKAnimation();

    // Stored values; -1 means inherited from the superanimation (0 at the root).
    double storedDuration = -1;
    float storedRepeatCount = -1;
    double storedRepeatDuration = -1;
    double delay = 0;
    float speed = 1;
    std::optional<platform::ui::TimingFunction> timingCurve;
    XKConfigurationPtr preConfiguration, startingConfiguration, endingConfiguration, postConfiguration;

    double duration() const;
    float repeatCount() const;
    double repeatDuration() const;
    double absoluteSpeed() const;
    double absoluteDelay() const;
    double absoluteDuration() const;
    double totalDuration() const;
    double maxDurationForDuration(double d) const;

    const std::vector<std::shared_ptr<XKKeyFrame>>& keyFrames() const { return keyFrames_; }
    void addKeyFrame(std::shared_ptr<XKKeyFrame> frame);
    const std::vector<std::shared_ptr<XKAnimation>>& subanimations() const { return subanimations_; }
    void addSubanimation(std::shared_ptr<XKAnimation> animation);
    std::shared_ptr<XKAnimation> superanimation() const { return superanimation_.lock(); }

    bool isAnimating() const { return animating_; }
    const std::shared_ptr<XKAnimationProxy>& proxy() const { return proxy_; }

    // XKImplicitAction.
    void performActionWithTarget(const platform::ObjectPtr& target) override { animateWithTarget(target); }
    bool pending() const override { return pending_; }
    void setPending(bool pending) override { pending_ = pending; }

    void animateWithTarget(const platform::ObjectPtr& target);
    void decodeKeyFramesWithTarget(const platform::ObjectPtr& target);
    void performAnimationsWithTarget(const platform::ObjectPtr& target);

    std::shared_ptr<XKAnimation> reverseAnimation() const;
    std::optional<platform::ui::TimingFunction> reverseTimingCurve() const;

    // True while any play is in progress.
    static bool animationsArePlaying();
    // 0 changes nothing; otherwise full animations only on devices of at least that type.
    static void setMinimumDeviceForAnimationUsage(int deviceType);
    // Tests: full animations back on.
    static void setFullAnimations(bool on);

    std::string description() const override;

private:
    void addReverseAnimationToAnimation(XKAnimation& root, double total) const;
    void completePlay(std::uint64_t play);

    std::vector<std::shared_ptr<XKKeyFrame>> keyFrames_;
    std::vector<std::shared_ptr<XKAnimation>> subanimations_;
    std::weak_ptr<XKAnimation> superanimation_;
    std::shared_ptr<XKAnimationProxy> proxy_;
    bool pending_ = false;
    bool animating_ = false;
    std::uint64_t play_ = 0;  // the play whose completion is awaited
};

// Registers the animation classes for configurations and "Animation" as the implicit-action type.
void xkRegisterAnimationClasses();
