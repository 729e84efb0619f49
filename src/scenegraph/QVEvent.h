#pragma once
// Base event: a type string, and for display-object events, the dispatcher it travels through.
// The broadcaster's events and the scene graph's events share it.
#include <memory>
#include <string>

#include "platform/ClassInfo.h"
#include "platform/Object.h"

class QVEvent : public platform::Object {
    PLATFORM_CLASS(QVEvent)
public:
    static std::shared_ptr<QVEvent> create(std::string type = {}) { return std::make_shared<QVEvent>(std::move(type)); }
    // A plain QVEvent, whichever subclass it is called on: the payload-less broadcast.
    static std::shared_ptr<QVEvent> eventWithType(std::string type) { return create(std::move(type)); }
    explicit QVEvent(std::string type = {}) : eventType_(std::move(type)) {}

    const std::string& eventType() const { return eventType_; }
    void setEventType(std::string type) { eventType_ = std::move(type); }

private:
    std::string eventType_;
};
