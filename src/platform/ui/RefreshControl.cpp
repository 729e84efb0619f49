/*
 * Turns the end of a drag into a refresh. When the reported offset is far enough above the top,
 * the control shows its spinner first and then sends value-changed, and refreshing_ blocks further
 * triggers until endRefreshing clears it. Layout keeps the strip above the content and the spinner
 * centred in it.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(RefreshControl, Control)

std::shared_ptr<RefreshControl> RefreshControl::create() {
    // The spinner is added here and not in the constructor, so spinner_ is null in a control built
    // directly; the other methods check for that.
    auto control = make<RefreshControl>();
    control->spinner_ = ActivityIndicatorView::create(ActivityIndicatorStyle::White);
    control->spinner_->setHidden(true);
    control->addSubview(control->spinner_);
    return control;
}

RefreshControl::RefreshControl() : Control(Rect{0, -kHeight, 0, kHeight}) {}

void RefreshControl::beginRefreshing() {
    refreshing_ = true;
    if (spinner_) {
        spinner_->setHidden(false);
        spinner_->startAnimating();
    }
}

void RefreshControl::endRefreshing() {
    refreshing_ = false;
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->setHidden(true);
    }
}

bool RefreshControl::scrollViewDidEndDragging(Point contentOffset) {
    // Pulling down makes the offset negative: -50 triggers, -49 does not.
    if (refreshing_ || !isEnabled() || contentOffset.y > -kTriggerDistance) return false;
    beginRefreshing();
    // Keeps the control alive if a handler releases it.
    auto keep = sharedAs<RefreshControl>();
    sendActionsForControlEvents(kControlEventValueChanged);
    return true;
}

void RefreshControl::layoutSubviews() {
    // The strip spans the scroll view just above its content.
    if (auto parent = superview()) {
        const Rect f = frame();
        if (f.width != parent->bounds().width || f.y != -kHeight) setFrame(Rect{0, -kHeight, parent->bounds().width, kHeight});
    }
    if (spinner_) {
        const Rect s = spinner_->frame();
        spinner_->setFrame(Rect{(bounds().width - s.width) / 2, (bounds().height - s.height) / 2, s.width, s.height});
    }
}

}  // namespace platform::ui
