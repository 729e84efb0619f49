#include "game/ui/QVOverlayView.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVOverlayView, XKView)
PLATFORM_CLASS_IMPL(QVBlockingView, platform::ui::View)

namespace {
// A hidden child takes nothing: it must not keep a touch from what lies beneath it.
bool takesTouchAt(const platform::ui::View& sub, platform::ui::Point p) {
    return !sub.isHidden() && sub.isUserInteractionEnabled() && platform::ui::rectContains(sub.frame(), p);
}
}  // namespace

bool QVOverlayView::pointInside(Point p) const {
    for (const auto& sub : subviews())
        if (takesTouchAt(*sub, p)) return true;
    return false;
}

std::shared_ptr<platform::ui::View> QVOverlayView::hitTest(Point p) {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    // The topmost child that answers takes the touch; one that covers the point but answers nothing
    // (a label over a button) leaves it to those beneath.
    const auto children = subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!takesTouchAt(**it, p)) continue;
        if (auto result = (*it)->hitTest((*it)->convertFromSuperview(p)); result && result.get() != this) return result;
    }
    return nullptr;
}

void QVOverlayView::removeAllSubviews() {
    // Copy: removing changes the list.
    const auto children = subviews();
    for (const auto& child : children) child->removeFromSuperview();
}

QVBlockingView::QVBlockingView(const platform::Rect& frame) : View(frame) {
    setBackgroundColor({0, 0, 0, 0.5});
    activityView_ = platform::ui::ActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::WhiteLarge);
    addSubview(activityView_);
    activityView_->startAnimating();
    setFrame(frame);
}

void QVBlockingView::setFrame(const platform::Rect& frame) {
    View::setFrame(frame);
    centreIndicator();
}

void QVBlockingView::setActivityView(std::shared_ptr<platform::ui::ActivityIndicatorView> view) {
    if (activityView_) activityView_->removeFromSuperview();
    activityView_ = std::move(view);
    if (activityView_) addSubview(activityView_);
    centreIndicator();
}

void QVBlockingView::centreIndicator() {
    if (!activityView_) return;
    const platform::Rect b = bounds();
    activityView_->setFrame({b.width / 2, b.height / 2, 0, 0});
}
