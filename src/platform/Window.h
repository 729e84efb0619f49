#pragma once
// The window the interface is drawn into, with its OpenGL ES 1.1 context: an SDL window when a
// display exists, an offscreen framebuffer otherwise. Both show the landscape interface of the
// device profile at its scale, turn input into touches and drive the application's life cycle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/TouchInput.h"
#include "platform/gl/GLContext.h"

union SDL_Event;

namespace platform {

class Application;

struct WindowOptions {
    Device device = Device::current();
    bool headless = false;  // offscreen even when a display exists
    std::string title = "qvclient";
};

class Window {
public:
    // True when a window can be shown: an X11 or Wayland display is named and SDL is not told
    // to render offscreen.
    static bool displayAvailable();
    // On screen when asked and possible; offscreen when asked, when there is no display, or
    // when the on-screen window cannot be made (logged). Null only when no GL context at all
    // can be made. Input and life-cycle events run on `loop`.
    static std::unique_ptr<Window> create(const WindowOptions& options, MainLoop& loop = MainLoop::main(),
                                          Error* error = nullptr);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool isHeadless() const { return headless_; }
    const Device& device() const { return device_; }
    // The landscape interface in points; touches arrive in these units.
    Size interfaceSize() const { return device_.interfaceSize(InterfaceOrientation::LandscapeRight); }

    gl::GLContext& context() { return *context_; }
    int drawableWidth() const { return context_->pixelWidth(); }
    int drawableHeight() const { return context_->pixelHeight(); }
    bool makeCurrent() { return context_->makeCurrent(); }
    // Shows the frame. Read pixels before presenting: a swapped back buffer is undefined.
    void present() { context_->present(); }
    std::vector<std::uint8_t> readPixels() const { return context_->readPixels(); }
    void readPixels(std::vector<std::uint8_t>& into) const { context_->readPixels(into); }
    bool writePNG(const std::string& path, Error* error = nullptr) const { return context_->writePNG(path, error); }

    void setTouchHandler(TouchHandler handler) { touches_.setHandler(std::move(handler)); }
    TouchInput& touchInput() { return touches_; }

    // Focus, minimise and restore drive this application (held weakly).
    void attachApplication(const std::shared_ptr<Application>& app) { app_ = app; }
    // Called when the user closes the window; without a handler the main loop quits.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // One input or window event: mouse and touch input become touches, the modifier key (Ctrl)
    // held while dragging adds the mirrored finger, focus and minimise drive the application.
    // The on-screen window feeds it every event it polls; tests inject through it.
    void handleEvent(const SDL_Event& event);

protected:
    Window(const Device& device, bool headless, std::unique_ptr<gl::GLContext> context, MainLoop& loop);
    // The size of the window in the units of mouse positions.
    virtual Size windowSize() const;
    // Destroys the GL context ahead of the surface it draws into.
    void releaseContext();

    MainLoop& loop_;

private:
    void toPoints(double wx, double wy, double& x, double& y) const;
    void close();

    Device device_;
    bool headless_;
    std::unique_ptr<gl::GLContext> context_;
    TouchInput touches_;
    std::weak_ptr<Application> app_;
    std::function<void()> closeHandler_;
};

}  // namespace platform
