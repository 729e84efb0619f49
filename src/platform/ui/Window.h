#pragma once
// The root of the view tree: the landscape interface in points at the screen's scale. It draws the
// tree over what the scene drew in the same frame, and routes touches: a touch goes to the view
// its touch-down hit for its whole life; a touch that hits no view (or only the window) goes to
// the pass-through handler, the scene view below. While an alert is shown it takes every new touch.
// Each draw first runs one layout pass over the tree.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/Touch.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace platform::ui {

class AlertView;

class Window : public View {
    PLATFORM_CLASS(Window)
public:
    static std::shared_ptr<Window> create(Size points, double scale = 1);
    Window(Size points, double scale);
    ~Window() override;

    double scale() const { return scale_; }

    // The window alerts show in: the last one made key.
    void makeKeyWindow();
    static std::shared_ptr<Window> keyWindow();

    // Draws the tree into the context's framebuffer (made current) over what is there.
    void draw(gl::GLContext& context);
    // A frame's work without its drawing: ended animations, then layout. A frame left undrawn
    // still moves the views on.
    void advance();

    // One delivery from the platform window.
    void handleTouchEvent(const TouchEvent& event);
    void setPassThroughHandler(TouchHandler handler) { passThrough_ = std::move(handler); }
    // The rest of a live touch goes to `view` (a scroll view whose drag began in a subview that
    // passed the touch up, and which may scroll that subview away).
    void claimTouch(std::uint64_t id, const std::shared_ptr<View>& view);
    // The view that would take a touch-down at a window point: the shown alert's, else the tree's
    // (null where the tree lets the touch through).
    std::shared_ptr<View> hitTestWindow(Point p);

    // GL draw calls of the last draw.
    int lastDrawCalls() const { return renderer_.drawCalls(); }

    // The alert on top (shown and taking touches), or null.
    std::shared_ptr<AlertView> visibleAlert() const;
    std::size_t alertCount() const { return alertLayer_->subviews().size(); }

private:
    friend class AlertView;
    void presentAlert(const std::shared_ptr<AlertView>& alert);
    void removeAlert(AlertView& alert);
    void init();
    // Another view tracks a touch and it or `view` takes touches exclusively.
    bool blockedByExclusiveTouch(const View& view) const;
    // An ancestor of the touch's view that takes the moving touch over, or null.
    std::shared_ptr<View> takeOverFor(const View& view, const Touch& touch, Point down);

    double scale_;
    std::shared_ptr<View> alertLayer_;  // above the tree, not one of its subviews
    Renderer renderer_;
    TouchHandler passThrough_;
    // Which view took each live touch; the others go through to the scene.
    struct Owner {
        bool toView = false;
        std::weak_ptr<View> view;
        Point down;  // where it went down, for a scroll view that takes it over
    };
    std::map<std::uint64_t, Owner> owners_;
};

}  // namespace platform::ui
