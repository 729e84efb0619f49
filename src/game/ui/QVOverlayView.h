#pragma once
// A full-screen native layer over the scene: it takes a touch only where one of its subviews
// does, and lets every other touch through to whatever lies below.
#include <memory>

#include "platform/ui/View.h"

class QVOverlayView : public platform::ui::View {
    PLATFORM_CLASS(QVOverlayView)
public:
    static std::shared_ptr<QVOverlayView> create(const platform::Rect& frame = {});
    explicit QVOverlayView(const platform::Rect& frame = {}) : View(frame) {}

    std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point p) override;
    void removeAllSubviews();
};
