#pragma once
// Owns a view that is made on first use (loadView, then viewDidLoad) and can be let go again
// (viewDidUnload), as screens are built on demand.
#include <memory>

#include "platform/Object.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ViewController : public Object {
    PLATFORM_CLASS(ViewController)
public:
    ViewController() = default;

    // Loads the view when it is not loaded yet.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    // Lets the view go (it leaves its superview), then viewDidUnload.
    void unloadView();

protected:
    // Makes the view; by default a plain view of the key window's size (or empty).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}

private:
    std::shared_ptr<View> view_;
    bool loading_ = false;
};

}  // namespace platform::ui
