#pragma once
// Broadcaster events the scene graph itself listens to: the game step's per-frame tick and the
// battle about to be shown. Their type strings are what the game posts.
#include <cstdint>
#include <memory>

#include "scenegraph/QVEvent.h"

class QVMsgPreRenderEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgPreRenderEvent)
public:
    static constexpr const char* kType = "qvMsgPreRender";
    explicit QVMsgPreRenderEvent(double seconds) : QVEvent(kType), seconds_(seconds) {}
    static std::shared_ptr<QVMsgPreRenderEvent> initWithSeconds(double seconds) { return std::make_shared<QVMsgPreRenderEvent>(seconds); }
    // Seconds since the previous frame.
    double seconds() const { return seconds_; }

private:
    double seconds_;
};

class QVMsgPrepareForBattleEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgPrepareForBattleEvent)
public:
    static constexpr const char* kType = "qvMsgPrepareForBattle";
    static std::shared_ptr<QVMsgPrepareForBattleEvent> initWithHexX(std::int32_t hexX, std::int32_t hexY) {
        return std::make_shared<QVMsgPrepareForBattleEvent>(hexX, hexY);
    }
    QVMsgPrepareForBattleEvent(std::int32_t hexX, std::int32_t hexY) : QVEvent(kType), hexX_(hexX), hexY_(hexY) {}
    std::int32_t hexX() const { return hexX_; }
    std::int32_t hexY() const { return hexY_; }

private:
    std::int32_t hexX_, hexY_;
};
