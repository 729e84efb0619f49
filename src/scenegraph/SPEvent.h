/*
 * Defines the events, the dispatcher that delivers them and the key by which member-function
 * listeners are found again. A listener given as a method or as a closure ends up as one Record
 * with a uniform callback, so dispatch treats both alike. While an event travels, dispatchers
 * write its target and current target; listeners read these and may set the stop flags, which
 * dispatch checks after a listener returns or before bubbling.
 */
#pragma once
// The scene graph's own events: per-type listener lists on any dispatcher, synchronous dispatch,
// and bubbling through display-object parents. Separate from the game's broadcaster.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class SPEventDispatcher;

namespace SPEventType {
// Types are compared by their text, so events and listeners may agree on any other string as well.
inline constexpr const char* kAdded = "added";
inline constexpr const char* kAddedToStage = "addedToStage";
inline constexpr const char* kRemoved = "removed";
inline constexpr const char* kRemovedFromStage = "removedFromStage";
inline constexpr const char* kEnterFrame = "enterFrame";
inline constexpr const char* kTouch = "touch";
inline constexpr const char* kCompile = "compile";
inline constexpr const char* kResize = "resize";
inline constexpr const char* kUndefined = "undefined";
}  // namespace SPEventType

class SPEvent : public platform::Object {
    PLATFORM_CLASS(SPEvent)
public:
    static std::shared_ptr<SPEvent> create(std::string type = SPEventType::kUndefined, bool bubbles = false) {
        return std::make_shared<SPEvent>(std::move(type), bubbles);
    }
    SPEvent(std::string type, bool bubbles) : type_(std::move(type)), bubbles_(bubbles) {}

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    const std::shared_ptr<SPEventDispatcher>& target() const { return target_; }
    const std::shared_ptr<SPEventDispatcher>& currentTarget() const { return currentTarget_; }
    // The remaining listeners of the current dispatcher still run; bubbling ends.
    void stopPropagation() { stopsPropagation_ = true; }
    // No further listener runs.
    void stopImmediatePropagation() { stopsImmediatePropagation_ = true; }
    bool stopsPropagation() const { return stopsPropagation_; }
    bool stopsImmediatePropagation() const { return stopsImmediatePropagation_; }

    // For dispatchers and broadcasts only.
    void setTarget(std::shared_ptr<SPEventDispatcher> t) { target_ = std::move(t); }
    void setCurrentTarget(std::shared_ptr<SPEventDispatcher> t) { currentTarget_ = std::move(t); }

private:
    std::string type_;
    bool bubbles_;
    // Owning pointers: an event kept after its dispatch also keeps these dispatchers alive.
    std::shared_ptr<SPEventDispatcher> target_, currentTarget_;
    // Nothing clears these, so an event once stopped stays stopped when it is dispatched again.
    bool stopsPropagation_ = false, stopsImmediatePropagation_ = false;
};

class SPEnterFrameEvent : public SPEvent {
    PLATFORM_CLASS(SPEnterFrameEvent)
public:
    static std::shared_ptr<SPEnterFrameEvent> create(std::string type = SPEventType::kEnterFrame, double passedTime = 0,
                                                     bool bubbles = false) {
        return std::make_shared<SPEnterFrameEvent>(std::move(type), passedTime, bubbles);
    }
    SPEnterFrameEvent(std::string type, double passedTime, bool bubbles)
        : SPEvent(std::move(type), bubbles), passedTime_(passedTime) {}
    double passedTime() const { return passedTime_; }

private:
    double passedTime_;
};

// The rotation event. It travels over the game's broadcaster, so it is a QVEvent.
class SPResizeEvent : public QVEvent {
    PLATFORM_CLASS(SPResizeEvent)
public:
    // The default size of 320 by 480 is portrait, since 320 < 480.
    static std::shared_ptr<SPResizeEvent> create(std::string type = SPEventType::kResize, float width = 320,
                                                 float height = 480, double animationTime = 0.5) {
        return std::make_shared<SPResizeEvent>(std::move(type), width, height, animationTime);
    }
    SPResizeEvent(std::string type, float width, float height, double animationTime)
        : QVEvent(std::move(type)), width_(width), height_(height), animationTime_(animationTime) {}
    float width() const { return width_; }
    float height() const { return height_; }
    double animationTime() const { return animationTime_; }
    // A square size counts as landscape.
    bool isPortrait() const { return width_ < height_; }

private:
    float width_, height_;
    double animationTime_;
};

// Identifies a member-function listener, so that it can be removed by object and function.
struct SPSelector {
    const std::type_info* type = nullptr;
    // Zero-filled, so that the bytes beyond a shorter pointer compare equal.
    std::array<unsigned char, 16> bytes{};

    template <class F>
    static SPSelector of(F fn) {
        static_assert(sizeof(F) <= 16, "unexpected member-function pointer size");
        SPSelector s;
        // Pointers of different types can hold the same bytes; the type keeps them apart.
        s.type = &typeid(F);
        std::memcpy(s.bytes.data(), &fn, sizeof(F));
        return s;
    }
    // Closure listeners carry such an empty selector, and removal takes it to mean any function.
    bool isNone() const { return type == nullptr; }
    bool operator==(const SPSelector& o) const { return type == o.type && bytes == o.bytes; }
};

class SPEventDispatcher : public platform::Object {
    PLATFORM_CLASS(SPEventDispatcher)
public:
    using Callback = std::function<void(platform::Object& listener, SPEvent& event)>;
    static std::shared_ptr<SPEventDispatcher> create() { return platform::makeObject<SPEventDispatcher>(); }

    // Member-function listener. The listening object is held weakly (a dead listener is skipped),
    // or strongly with retainObject. Registering the same pair twice calls it twice.
    template <class T, class E>
    void addEventListener(void (T::*fn)(E&), const std::shared_ptr<T>& object, const std::string& type,
                          bool retainObject = false) {
        static_assert(std::is_base_of_v<SPEvent, E>);
        // Wraps the typed method as a callback on the base types; T must derive from
        // platform::Object for the cast back.
        addRecord(type, object, SPSelector::of(fn),
                  [fn](platform::Object& o, SPEvent& e) {
                      // An event of another class is skipped silently: a method taking
                      // SPEnterFrameEvent is not called for a plain SPEvent of type "enterFrame".
                      if (auto* ev = dynamic_cast<E*>(&e)) (static_cast<T&>(o).*fn)(*ev);
                  },
                  retainObject);
    }
    // Closure listener owned by `object` (removable only with removeEventListenersAtObject).
    void addEventListener(const std::string& type, const std::shared_ptr<platform::Object>& object,
                          std::function<void(SPEvent&)> fn, bool retainObject = false);

    // Needs the same method that was registered. All records of the pair go at once, so a pair
    // added twice takes one removal.
    template <class T, class E>
    void removeEventListener(void (T::*fn)(E&), const platform::Object* object, const std::string& type) {
        removeRecords(type, object, SPSelector::of(fn));
    }
    // Matches by the object's address, whatever the function, but for this type only; other types
    // need a call of their own.
    void removeEventListenersAtObject(const platform::Object* object, const std::string& type) {
        removeRecords(type, object, SPSelector{});
    }
    // Counts records, not living objects: a listener that has died still counts until its record
    // is removed.
    bool hasEventListenerForType(const std::string& type) const;

    // Runs the listeners before it returns and ignores a null event. The dispatcher must be owned
    // by a shared pointer, as the event stores one to it.
    virtual void dispatchEvent(const std::shared_ptr<SPEvent>& event);

protected:
    // The dispatcher a bubbling event continues to; display objects answer their parent.
    virtual SPEventDispatcher* bubbleTarget() const { return nullptr; }

private:
    struct Record {
        // Set whether or not the object is retained; dispatch locks it to see if the listener
        // still lives.
        std::weak_ptr<platform::Object> weak;
        // Set only when retaining. A listener that owns this dispatcher then forms a cycle that
        // lasts until the record is removed.
        std::shared_ptr<platform::Object> strong;
        // Compared on removal and never dereferenced, so it may outlast the object.
        const platform::Object* key = nullptr;
        bool hasObject = false;
        SPSelector selector;
        Callback call;
    };
    using List = std::shared_ptr<const std::vector<Record>>;

    void addRecord(const std::string& type, const std::shared_ptr<platform::Object>& object, SPSelector selector,
                   Callback call, bool retain);
    void removeRecords(const std::string& type, const platform::Object* object, SPSelector selector);

    // Created with the first listener, so a dispatcher that never had one carries just a null
    // pointer.
    std::unique_ptr<std::map<std::string, List>> listeners_;
};
