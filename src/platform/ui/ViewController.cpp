/*
 * Builds the view on the first request and drops it on unload, after which another request builds
 * a new one.
 */
#include "platform/ui/ViewController.h"

#include "platform/ClassInfo.h"
#include "platform/ui/Window.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(ViewController, Object)

std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loading_) {
        // viewDidLoad may ask for the view again: it is there by then.
        loading_ = true;
        // While loading_ is set, a nested view() call returns view_ as it stands, possibly null,
        // instead of recursing.
        loadView();
        if (!view_) view_ = View::create();
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    const auto key = Window::keyWindow();
    view_ = View::create(key ? key->bounds() : Rect{});
}

void ViewController::unloadView() {
    if (!view_) return;
    auto old = std::move(view_);
    old->removeFromSuperview();
    viewDidUnload();
}

}  // namespace platform::ui
