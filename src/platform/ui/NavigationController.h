#pragma once
// A stack of view controllers: the top one's view fills the controller's view (below a 44-point
// bar strip unless the bar is hidden); the ones beneath wait off screen. There is no push
// animation to watch headless, so `animated` only exists for callers that pass it.
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationController : public ViewController {
    PLATFORM_CLASS(NavigationController)
public:
    static constexpr double kBarHeight = 44;

    static std::shared_ptr<NavigationController> create() { return platform::makeObject<NavigationController>(); }
    NavigationController() = default;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The top controller, taken off the stack (the root is never popped); null when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The bar strip (hidden with the bar).
    const std::shared_ptr<View>& navigationBar() const { return bar_; }

    // Orientations the stack may turn to, a mask of (1 << orientation) bits; subclasses narrow it.
    virtual unsigned supportedInterfaceOrientations() const { return 2 | 8 | 16; }
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;

protected:
    void loadView() override;

private:
    void layoutTop();
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<View> bar_;
    bool barHidden_ = false;
};

}  // namespace platform::ui
