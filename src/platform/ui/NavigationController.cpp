/*
 * Keeps a vector of controllers whose last entry is the one on screen. Push and pop swap the top
 * view inside the root view, inserting it below the bar so that the bar stays in front, and then
 * layoutTop sizes it. The root view is fetched before bar_ is used, as loadView is what creates
 * bar_.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ClassInfo.h"
#include "platform/ui/Window.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(NavigationController, ViewController)

void NavigationController::loadView() {
    const auto key = Window::keyWindow();
    auto root = View::create(key ? key->bounds() : Rect{});
    bar_ = View::create(Rect{0, 0, root->bounds().width, kBarHeight});
    bar_->setBackgroundColor(Color{0.97, 0.97, 0.97, 1});
    bar_->setAutoresizingMask(kFlexibleWidth);
    // The flag may have been set before there was a bar to apply it to.
    bar_->setHidden(barHidden_);
    root->addSubview(bar_);
    setView(root);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool) {
    if (!controller) return;
    auto root = view();
    if (auto previous = topViewController()) previous->view()->removeFromSuperview();
    stack_.push_back(controller);
    root->insertSubviewBelow(controller->view(), bar_.get());
    layoutTop();
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool) {
    // This also covers an empty stack, so both uses of back() below have an element.
    if (stack_.size() < 2) return nullptr;
    auto top = stack_.back();
    stack_.pop_back();
    // The check avoids loading a view just to remove it.
    if (top->isViewLoaded()) top->view()->removeFromSuperview();
    view()->insertSubviewBelow(stack_.back()->view(), bar_.get());
    layoutTop();
    return top;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    layoutTop();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    // The range check keeps the shift valid. By default the mask is 26, so orientation 3 (bit 8)
    // passes and 2 (bit 4) does not.
    return orientation > 0 && orientation < 32 && (supportedInterfaceOrientations() & (1u << orientation)) != 0;
}

void NavigationController::layoutTop() {
    auto top = topViewController();
    if (!top || !isViewLoaded()) return;
    const Rect b = view()->bounds();
    const double y = barHidden_ ? 0 : kBarHeight;
    auto v = top->view();
    // In bounds of 320 by 480 with the bar shown, the view gets y 44 and height 436.
    v->setFrame(Rect{0, y, b.width, b.height - y});
    v->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
}

}  // namespace platform::ui
