#pragma once
// The root of the native UI layers (and the dialog layer): it passes a touch through to the scene
// view below unless one of its subviews takes it.
#include <memory>

#include "platform/ui/View.h"

class QVMainView : public platform::ui::View {
    PLATFORM_CLASS(QVMainView)
public:
    static std::shared_ptr<QVMainView> create(const platform::Rect& frame = {});
    explicit QVMainView(const platform::Rect& frame = {}) : View(frame) {}

    // Inside where a subview that takes touches lies (its frame seen through this view's transform).
    bool pointInside(platform::ui::Point p) const override;
    // The front-most subview's answer; never this view itself.
    std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point p) override;
};
