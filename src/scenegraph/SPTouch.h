#pragma once
// Touches in stage coordinates, touch events, and the processor that keeps a finger's touch object
// from one event to the next and dispatches "touch" events to the touched objects.
#include <memory>
#include <vector>

#include "platform/Application.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPGeometry.h"

class SPDisplayObject;
class SPStage;
class SPDisplayObjectContainer;

enum SPTouchPhase { SPTouchPhaseBegan = 0, SPTouchPhaseMoved, SPTouchPhaseStationary, SPTouchPhaseEnded, SPTouchPhaseCancelled };

class SPTouch : public platform::Object {
    PLATFORM_CLASS(SPTouch)
public:
    static std::shared_ptr<SPTouch> create() { return platform::makeObject<SPTouch>(); }
    static std::shared_ptr<SPTouch> touch() { return create(); }

    double timestamp() const { return timestamp_; }
    float globalX() const { return globalX_; }
    float globalY() const { return globalY_; }
    float previousGlobalX() const { return previousGlobalX_; }
    float previousGlobalY() const { return previousGlobalY_; }
    int tapCount() const { return tapCount_; }
    int phase() const { return phase_; }
    std::shared_ptr<SPDisplayObject> target() const { return target_ ? target_ : rootTarget_.lock(); }

    // The position in the object's space.
    SPPoint locationInSpace(const SPDisplayObject* object) const;
    SPPoint previousLocationInSpace(const SPDisplayObject* object) const;

    // For the touch processor.
    void setTimestamp(double t) { timestamp_ = t; }
    void setGlobalX(float v) { globalX_ = v; }
    void setGlobalY(float v) { globalY_ = v; }
    void setPreviousGlobalX(float v) { previousGlobalX_ = v; }
    void setPreviousGlobalY(float v) { previousGlobalY_ = v; }
    void setTapCount(int v) { tapCount_ = v; }
    void setPhase(int v) { phase_ = v; }
    void setTarget(std::shared_ptr<SPDisplayObject> t);

private:
    double timestamp_ = 0;
    float globalX_ = 0, globalY_ = 0, previousGlobalX_ = 0, previousGlobalY_ = 0;
    int tapCount_ = 0, phase_ = SPTouchPhaseBegan;
    std::shared_ptr<SPDisplayObject> target_;
    // A touch on the stage itself does not hold the stage, which holds the touch.
    std::weak_ptr<SPDisplayObject> rootTarget_;
};

using SPTouchSet = std::vector<std::shared_ptr<SPTouch>>;

class SPTouchEvent : public SPEvent {
    PLATFORM_CLASS(SPTouchEvent)
public:
    static std::shared_ptr<SPTouchEvent> create(std::string type = SPEventType::kTouch, SPTouchSet touches = {},
                                                bool bubbles = true) {
        return std::make_shared<SPTouchEvent>(std::move(type), std::move(touches), bubbles);
    }
    SPTouchEvent(std::string type, SPTouchSet touches, bool bubbles)
        : SPEvent(std::move(type), bubbles), touches_(std::move(touches)) {}

    const SPTouchSet& touches() const { return touches_; }
    // All touches of one event share it.
    double timestamp() const { return touches_.empty() ? 0 : touches_.front()->timestamp(); }
    // Touches whose target is the object or, for a container, lies inside it.
    SPTouchSet touchesWithTarget(const SPDisplayObject* object) const;
    SPTouchSet touchesWithTarget(const SPDisplayObject* object, int phase) const;
    std::shared_ptr<SPTouchEvent> clone() const { return create(type(), touches_, bubbles()); }

private:
    SPTouchSet touches_;
};

class SPTouchProcessor : public platform::Object {
    PLATFORM_CLASS(SPTouchProcessor)
public:
    // The application's own notice that it is about to resign active; current touches are cancelled.
    static constexpr const char* kWillResignActiveNotification = platform::Application::kWillResignActiveNotification;

    static std::shared_ptr<SPTouchProcessor> create(SPDisplayObjectContainer* root = nullptr);
    ~SPTouchProcessor() override;

    SPDisplayObjectContainer* root() const { return root_; }
    void setRoot(SPDisplayObjectContainer* root) { root_ = root; }
    void processTouches(const SPTouchSet& touches);
    void cancelCurrentTouches();
    const SPTouchSet& currentTouches() const { return currentTouches_; }

private:
    SPDisplayObjectContainer* root_ = nullptr;  // the stage, which owns this processor
    SPTouchSet currentTouches_;
};
