#pragma once
// Pull-to-refresh for a scroll view: dragging the content down past the top by kTriggerDistance
// and letting go starts refreshing and sends value-changed; the owner calls endRefreshing when
// the reload is done. While refreshing a spinner shows in the strip above the content.
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Control.h"

namespace platform::ui {

class RefreshControl : public Control {
    PLATFORM_CLASS(RefreshControl)
public:
    static constexpr double kHeight = 50;
    static constexpr double kTriggerDistance = 50;

    static std::shared_ptr<RefreshControl> create();
    RefreshControl();

    bool isRefreshing() const { return refreshing_; }
    // From code: no event is sent.
    void beginRefreshing();
    void endRefreshing();

    // The scroll view reports the offset its drag ended at; a pull far enough starts a refresh
    // and sends value-changed. True when it did.
    bool scrollViewDidEndDragging(Point contentOffset);

    void layoutSubviews() override;
    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return spinner_; }

private:
    bool refreshing_ = false;
    std::shared_ptr<ActivityIndicatorView> spinner_;
};

}  // namespace platform::ui
