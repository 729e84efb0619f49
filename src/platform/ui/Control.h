#pragma once
// A view that turns touches into control events and sends each event's actions to the targets
// registered for it. An action is a method name on the target's class table, called with the
// control. Subclasses decide through beginTracking whether a touch-down starts tracking at all.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

enum ControlEvent : unsigned {
    kControlEventTouchDown = 1u << 0,
    kControlEventTouchDragInside = 1u << 2,
    kControlEventTouchDragOutside = 1u << 3,
    kControlEventTouchUpInside = 1u << 6,
    kControlEventTouchUpOutside = 1u << 7,
    kControlEventTouchCancel = 1u << 8,
    kControlEventValueChanged = 1u << 12,
    kControlEventAllTouchEvents = 0x0FFFu,
    kControlEventAllEvents = 0xFFFFFFFFu,
};

class Control : public View {
    PLATFORM_CLASS(Control)
public:
    explicit Control(const Rect& frame = {});

    // One registration per target and action: registering them again for an event they already
    // have changes nothing, so an event never reaches one action of one target twice.
    void addTarget(const std::shared_ptr<Object>& target, const std::string& action, unsigned events);
    // An empty action removes every action of the target for those events.
    void removeTarget(const Object* target, const std::string& action, unsigned events);
    // The actions registered for an event (any bit of `events`) on a target.
    std::vector<std::string> actionsForTarget(const Object* target, unsigned events) const;
    std::size_t registrationCount() const { return registrations_.size(); }
    // Calls every action registered for any of the events, in registration order.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isTracking() const { return tracking_; }

    // Tracking hooks, the touch's point in bounds space. Answering false from beginTracking
    // refuses the touch: no tracking, no events until the next touch-down.
    virtual bool beginTracking(Point /*p*/) { return true; }
    virtual bool continueTracking(Point /*p*/) { return true; }
    virtual void endTracking(Point /*p*/) {}
    virtual void cancelTracking() {}

    void touchesBegan(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesMoved(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesEnded(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesCancelled(const std::vector<Touch>& touches, const TouchEvent& event) override;

private:
    struct Registration {
        std::weak_ptr<Object> target;
        const Object* key;  // identity, also once the target has gone
        std::string action;
        unsigned events;
    };
    std::vector<Registration> registrations_;
    std::uint64_t trackedTouch_ = 0;
    bool enabled_ = true, highlighted_ = false, tracking_ = false, touchInside_ = false;
};

}  // namespace platform::ui
