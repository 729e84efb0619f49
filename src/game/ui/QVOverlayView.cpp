#include "game/ui/QVOverlayView.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVOverlayView, platform::ui::View)

std::shared_ptr<QVOverlayView> QVOverlayView::create(const platform::Rect& frame) {
    return std::make_shared<QVOverlayView>(frame);
}

std::shared_ptr<platform::ui::View> QVOverlayView::hitTest(platform::ui::Point p) {
    auto hit = View::hitTest(p);
    return hit.get() == this ? nullptr : hit;
}

void QVOverlayView::removeAllSubviews() {
    // Copy: removing changes the list.
    const auto children = subviews();
    for (const auto& child : children) child->removeFromSuperview();
}
