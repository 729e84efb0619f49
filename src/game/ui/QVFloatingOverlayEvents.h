#pragma once
// Requests for floating texts: a list of entries shown over a HUD view, or over a hex of the map
// (following the camera). The overlay controllers make one proxy per event.
#include <cstdint>
#include <memory>

#include <vector>

#include "kit/ui/XKView.h"
#include "platform/Value.h"
#include "platform/ui/View.h"
#include "scenegraph/QVEvent.h"

class QVMsgAddHUDFloatingOverlayEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgAddHUDFloatingOverlayEvent)
public:
    static constexpr const char* kType = "qvMsgAddHUDFloatingOverlayEvent";
    QVMsgAddHUDFloatingOverlayEvent(const std::shared_ptr<platform::ui::View>& targetView, platform::Array entries,
                                    std::int32_t alignment = 1)
        : QVEvent(kType), targetView_(targetView), entries_(std::move(entries)), alignment_(alignment) {}

    std::shared_ptr<platform::ui::View> targetView() const { return targetView_.lock(); }
    const platform::Array& entries() const { return entries_; }
    std::int32_t alignment() const { return alignment_; }

private:
    std::weak_ptr<platform::ui::View> targetView_;
    platform::Array entries_;
    std::int32_t alignment_;
};

class QVMsgAddMapFloatingOverlayEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgAddMapFloatingOverlayEvent)
public:
    static constexpr const char* kType = "qvMsgAddMapFloatingOverlayEvent";
    QVMsgAddMapFloatingOverlayEvent(std::int32_t hexX, std::int32_t hexY, platform::Array entries)
        : QVEvent(kType), hexX_(hexX), hexY_(hexY), entries_(std::move(entries)) {}

    std::int32_t hexX() const { return hexX_; }
    std::int32_t hexY() const { return hexY_; }
    const platform::Array& entries() const { return entries_; }

private:
    std::int32_t hexX_, hexY_;
    platform::Array entries_;
};

// The layer of floating texts over the map: each text follows its hex while the camera moves; the
// layer fades out while the map is zoomed out past the hex-grid level.
class QVFloatingDialogProxy;
class QVMsgPreRenderEvent;

class QVMapFloatingOverlayViewController : public XKViewController {
    PLATFORM_CLASS(QVMapFloatingOverlayViewController)
public:
    static constexpr double kFadeSeconds = 0.5;
    static std::shared_ptr<QVMapFloatingOverlayViewController> create();
    void onAddFloatingEntry(const std::shared_ptr<QVMsgAddMapFloatingOverlayEvent>& event);
    void onPreRender(QVEvent& event);
    void onZoomedOutPastHexGridLevel(QVEvent&) { fadeOut(); }
    void onZoomedInPastHexGridLevel(QVEvent&) { fadeIn(); }
    void fadeOut();
    void fadeIn();
    const std::vector<std::shared_ptr<QVFloatingDialogProxy>>& floatingDialogs() const { return floatingDialogs_; }

    const platform::ClassInfo& viewClass() const override;

private:
    std::vector<std::shared_ptr<QVFloatingDialogProxy>> floatingDialogs_;
};

// The layer of floating texts over the HUD and menus: each text rises from its target view.
class QVHUDFloatingOverlayViewController : public XKViewController {
    PLATFORM_CLASS(QVHUDFloatingOverlayViewController)
public:
    static std::shared_ptr<QVHUDFloatingOverlayViewController> create();
    void onAddFloatingEntry(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& event);

    const platform::ClassInfo& viewClass() const override;

protected:
    void viewDidLoad() override;
};
