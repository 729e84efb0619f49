#pragma once
// Time-driven change: animatables, the juggler that advances them every frame, tweens of numeric
// properties named by string, their transitions, and delayed calls.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "scenegraph/SPEvent.h"

class SPAnimatable {
public:
    virtual ~SPAnimatable() = default;
    virtual void advanceTime(double seconds) = 0;
    // True once there is nothing more to do; the juggler drops it then.
    virtual bool isComplete() const = 0;
    // The object animated, for removeObjectsWithTarget; none for objects without one.
    virtual const platform::Object* animationTarget() const { return nullptr; }
};

// Easing functions by name: ratio of elapsed time (0 to 1) to progress.
class SPTransitions {
public:
    SPTransitions() = delete;  // class operations only
    using Function = float (*)(float);
    // Null for an unknown name.
    static Function find(const std::string& name);

    static float linear(float r);
    static float randomize(float r);
    static float easeIn(float r);
    static float easeOut(float r);
    static float easeInOut(float r);
    static float easeOutIn(float r);
    static float easeInBack(float r);
    static float easeOutBack(float r);
    static float easeInOutBack(float r);
    static float easeOutInBack(float r);
    static float easeInElastic(float r);
    static float easeOutElastic(float r);
    static float easeInOutElastic(float r);
    static float easeOutInElastic(float r);
    static float easeInBounce(float r);
    static float easeOutBounce(float r);
    static float easeInOutBounce(float r);
    static float easeOutInBounce(float r);
};

// Named numeric properties that tweens may animate. The display objects' properties are
// registered here; other classes register theirs at start-up.
namespace SPTweenProperties {
struct Accessor {
    char type;  // 'f', 'd', 'i', 'I'; anything else is not numeric
    std::function<bool(const platform::Object&)> matches;
    std::function<double(platform::Object&)> get;
    std::function<void(platform::Object&, double)> set;  // empty: read-only
};
void add(const std::string& name, Accessor accessor);
// The accessor of the property on this object (its class or a base class), or null.
const Accessor* find(const platform::Object& target, const std::string& name);

template <class V>
constexpr char typeLetter() {
    if constexpr (std::is_same_v<V, float>) return 'f';
    else if constexpr (std::is_same_v<V, double>) return 'd';
    else if constexpr (std::is_same_v<V, bool>) return 'B';
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) == 4) return 'i';
    else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V> && sizeof(V) == 4) return 'I';
    else return '?';
}

template <class T, class V, class S>
void registerProperty(const std::string& name, V (T::*getter)() const, void (T::*setter)(S)) {
    Accessor a;
    a.type = typeLetter<std::decay_t<V>>();
    a.matches = [](const platform::Object& o) { return dynamic_cast<const T*>(&o) != nullptr; };
    a.get = [getter](platform::Object& o) { return static_cast<double>((static_cast<T&>(o).*getter)()); };
    if (setter)
        a.set = [setter](platform::Object& o, double v) { (static_cast<T&>(o).*setter)(static_cast<std::decay_t<S>>(v)); };
    add(name, std::move(a));
}
}  // namespace SPTweenProperties

class SPTweenedProperty {
public:
    // Raises "InvalidOperation" for a property that cannot be read and written, or is not numeric.
    SPTweenedProperty(std::shared_ptr<platform::Object> target, const std::string& name, float endValue);
    float startValue() const { return startValue_; }
    void setStartValue(float v) { startValue_ = v; }
    float endValue() const { return endValue_; }
    void setEndValue(float v) { endValue_ = v; }
    float delta() const { return endValue_ - startValue_; }
    float currentValue() const;
    void setCurrentValue(float v);
    char numericType() const { return type_; }

private:
    std::shared_ptr<platform::Object> target_;
    const SPTweenProperties::Accessor* accessor_;
    char type_;
    float startValue_ = 0, endValue_;
};

enum SPLoopType { SPLoopTypeNone = 0, SPLoopTypeRepeat = 1, SPLoopTypeReverse = 2 };

class SPTween : public SPEventDispatcher, public SPAnimatable {
    PLATFORM_CLASS(SPTween)
public:
    static constexpr const char* kStarted = "tweenStarted";
    static constexpr const char* kUpdated = "tweenUpdated";
    static constexpr const char* kCompleted = "tweenCompleted";

    // Raises "InvalidOperation" for an unknown transition.
    static std::shared_ptr<SPTween> create(std::shared_ptr<platform::Object> target = nullptr, double time = 0,
                                           const std::string& transition = "linear");
    SPTween(std::shared_ptr<platform::Object> target, double time, const std::string& transition);

    void animateProperty(const std::string& name, float targetValue);
    void moveToX(float x, float y);
    void scaleTo(float scale);
    void fadeTo(float alpha);

    void advanceTime(double seconds) override;
    bool isComplete() const override { return currentTime_ >= totalTime_ && loop_ == SPLoopTypeNone; }
    const platform::Object* animationTarget() const override { return target_.get(); }

    const std::shared_ptr<platform::Object>& target() const { return target_; }
    const std::string& transition() const { return transition_; }
    double time() const { return totalTime_; }
    double currentTime() const { return currentTime_; }
    double delay() const { return delay_; }
    void setDelay(double delay);
    int loop() const { return loop_; }
    void setLoop(int loop) { loop_ = loop; }

private:
    void dispatchIfListened(const char* type);
    std::shared_ptr<platform::Object> target_;
    std::string transition_;
    SPTransitions::Function transitionFunc_;
    std::vector<SPTweenedProperty> properties_;
    double totalTime_, currentTime_ = 0, delay_ = 0;
    int loop_ = SPLoopTypeNone, loopCount_ = 0;
};

class SPDelayedInvocation : public platform::Object, public SPAnimatable {
public:
    // None when there is no target.
    static std::shared_ptr<SPDelayedInvocation> create(std::shared_ptr<platform::Object> target, double delay);
    SPDelayedInvocation(std::shared_ptr<platform::Object> target, double delay);

    // Records a call of the target's member function with its arguments (held until the call);
    // dropped when the target is not a T.
    template <class T, class... Params, class... Args>
    SPDelayedInvocation& call(void (T::*fn)(Params...), Args&&... args) {
        auto t = std::dynamic_pointer_cast<T>(target_);
        if (t)
            calls_.push_back([t, fn, tuple = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() {
                std::apply([&](auto&... a) { ((*t).*fn)(a...); }, tuple);
            });
        return *this;
    }

    void advanceTime(double seconds) override { setCurrentTime(currentTime_ + seconds); }
    bool isComplete() const override { return currentTime_ >= totalTime_; }
    const platform::Object* animationTarget() const override { return target_.get(); }
    void setCurrentTime(double time);
    double currentTime() const { return currentTime_; }
    double totalTime() const { return totalTime_; }
    const std::shared_ptr<platform::Object>& target() const { return target_; }

private:
    std::shared_ptr<platform::Object> target_;
    std::vector<std::function<void()>> calls_;
    double totalTime_, currentTime_ = 0;
};

class SPJuggler : public platform::Object, public SPAnimatable {
public:
    static std::shared_ptr<SPJuggler> create() { return platform::makeObject<SPJuggler>(); }
    static std::shared_ptr<SPJuggler> juggler() { return create(); }

    // The same object may be added twice; it is then advanced twice per pass.
    void addObject(std::shared_ptr<SPAnimatable> object);
    void removeObject(const SPAnimatable* object);
    void removeAllObjects() { objects_.clear(); }
    void removeObjectsWithTarget(const platform::Object* target);
    void removeTweensWithTarget(const platform::Object* target) { removeObjectsWithTarget(target); }
    std::shared_ptr<SPDelayedInvocation> delayInvocationAtTarget(std::shared_ptr<platform::Object> target, double time);

    void advanceTime(double seconds) override;
    bool isComplete() const override { return false; }
    double elapsedTime() const { return elapsedTime_; }
    std::size_t count() const { return objects_.size(); }

private:
    std::vector<std::shared_ptr<SPAnimatable>> objects_;
    double elapsedTime_ = 0;
};
