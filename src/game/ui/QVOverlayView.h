#pragma once
// A full-screen layer over the scene: it takes a touch only where one of its interactive
// subviews lies (the frontmost such subview decides, even when it answers nothing), and lets
// every other touch through to whatever lies below. QVBlockingView is a local loading cover that
// menus place over their own content.
#include <memory>

#include "kit/ui/XKView.h"
#include "platform/ui/ActivityIndicatorView.h"

class QVOverlayView : public XKView {
    PLATFORM_CLASS(QVOverlayView)
public:
    static std::shared_ptr<QVOverlayView> create(const platform::Rect& frame = {}) { return make<QVOverlayView>(frame); }
    explicit QVOverlayView(const platform::Rect& frame = {}) : XKView(frame) {}

    bool pointInside(Point p) const override;
    std::shared_ptr<platform::ui::View> hitTest(Point p) override;
    void removeAllSubviews();
};

class QVBlockingView : public platform::ui::View {
    PLATFORM_CLASS(QVBlockingView)
public:
    static std::shared_ptr<QVBlockingView> create(const platform::Rect& frame = {}) { return make<QVBlockingView>(frame); }
    explicit QVBlockingView(const platform::Rect& frame = {});

    void setFrame(const platform::Rect& frame);
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& activityView() const { return activityView_; }
    void setActivityView(std::shared_ptr<platform::ui::ActivityIndicatorView> view);

private:
    void centreIndicator();
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityView_;
};
