/*
 * Creates the application's window and turns SDL events into touches, keyboard input and
 * life-cycle calls. Creation tries an SDL window with its own GL context first and falls back to a
 * headless context, so callers hold the same interface either way. The on-screen variant registers
 * a poll source on the main loop and drains SDL's queue into handleEvent, which converts positions
 * to interface points before passing them to the touch input. Its teardown has a fixed order: poll
 * source, GL context, SDL window, then the video subsystem.
 */
#include "platform/Window.h"

#include <GLES/gl.h>
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/gl/GLExt.h"
#include "platform/ui/Keyboard.h"

namespace platform {

namespace {

constexpr const char* kDomain = "WindowErrorDomain";

// An empty value counts as unset, so DISPLAY= names no display.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The on-screen context: SDL's GL ES 1.1 context of one window, drawing into the window itself.
class SdlGLContext final : public gl::GLContext {
public:
    // Takes ownership of the context but not of the window, which must still exist when the
    // destructor deletes the context.
    SdlGLContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~SdlGLContext() override { SDL_GL_DeleteContext(context_); }

    bool makeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void present() override { SDL_GL_SwapWindow(window_); }
    // SDL is asked on each call, so the result follows a resize. Drawable pixels may differ from
    // the window units used for mouse positions.
    int pixelWidth() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return w;
    }
    int pixelHeight() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return h;
    }
    unsigned defaultFramebuffer() const override { return 0; }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

// Adds no event source: input arrives only when a caller passes it to handleEvent, and windowSize
// keeps the base version.
class HeadlessWindow final : public Window {
public:
    HeadlessWindow(const Device& device, std::unique_ptr<gl::GLContext> context, MainLoop& loop)
        : Window(device, true, std::move(context), loop) {}
};

// Owns the SDL window and one reference on SDL's video subsystem, both handed over by
// createOnScreen once its steps have succeeded.
class SdlWindow final : public Window {
public:
    SdlWindow(const Device& device, SDL_Window* window, std::unique_ptr<gl::GLContext> context, MainLoop& loop)
        : Window(device, false, std::move(context), loop), window_(window) {
        // Each poll empties the queue rather than taking one event. The callback captures this, so
        // the source must be removed before the object goes away.
        pollId_ = loop_.addPollSource([this] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) handleEvent(event);
        });
    }
    // The context must be released by hand here: as a member of the base class it would otherwise
    // be destroyed after this body, when the SDL window is already gone.
    ~SdlWindow() override {
        loop_.removePollSource(pollId_);
        releaseContext();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user shuts SDL down fully, which also lets go of its session-bus connection.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

protected:
    // toPoints asks for the size at each mouse event, so positions stay right after a resize.
    Size windowSize() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {static_cast<double>(w), static_cast<double>(h)};
    }

private:
    SDL_Window* window_;
    std::uint64_t pollId_ = 0;
};

std::unique_ptr<Window> createOnScreen(const WindowOptions& options, MainLoop& loop, std::string& why);

}  // namespace

// A driver setting of offscreen or dummy wins over the display variables: with
// SDL_VIDEODRIVER=dummy and DISPLAY=:0 the answer is false. Other driver names fall through to the
// display test.
bool Window::displayAvailable() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) return false;
    }
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

namespace {

// The GL libraries SDL loads keep allocations past their unload; keeping them mapped keeps
// those allocations reachable (and leak reports readable).
void pinGLDrivers() {
    // RTLD_NOLOAD yields a handle only for a library already mapped, so nothing new is loaded and
    // absent names are skipped. RTLD_NODELETE makes the mapping permanent, and dlclose merely
    // returns the reference taken here.
    for (const char* lib : {"libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0", "libEGL.so.1", "libEGL_mesa.so.0",
                            "swrast_dri.so", "libgallium_dri.so"})
        if (void* h = dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
}

// On failure returns null with the reason in why, after undoing the completed steps in reverse
// order, so the subsystem reference stays balanced.
std::unique_ptr<Window> createOnScreen(const WindowOptions& options, MainLoop& loop, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // GL attributes are global to SDL and are read when the window and context are created, so
    // they must be set before both.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Device& device = options.device;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          device.windowPixelWidth(), device.windowPixelHeight(), SDL_WINDOW_OPENGL);
    if (!window) {
        why = std::string("SDL window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        why = std::string("SDL GL ES 1.1 context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    // Runs after context creation, since it can pin only libraries that are loaded by then.
    pinGLDrivers();
    gl::oes::load();
    auto glContext = std::make_unique<SdlGLContext>(window, context);
    glViewport(0, 0, glContext->pixelWidth(), glContext->pixelHeight());
    return std::make_unique<SdlWindow>(device, window, std::move(glContext), loop);
}

}  // namespace

// A failed on-screen attempt is only logged and leaves error untouched. error is written when the
// headless attempt fails as well, and may be null.
std::unique_ptr<Window> Window::create(const WindowOptions& options, MainLoop& loop, Error* error) {
    if (!options.headless && displayAvailable()) {
        std::string why;
        if (auto window = createOnScreen(options, loop, why)) return window;
        logWarning("Window: no on-screen window (%s); drawing offscreen", why.c_str());
    }
    Error contextError;
    const Device& device = options.device;
    auto context = gl::GLContext::createHeadless(device.windowPixelWidth(), device.windowPixelHeight(), &contextError);
    if (!context) {
        if (error) *error = Error::withDescription(kDomain, 1, "no GL context: " + contextError.localizedDescription());
        return nullptr;
    }
    return std::make_unique<HeadlessWindow>(device, std::move(context), loop);
}

// interfaceSize reads device_, which is already initialised when the body runs. windowSize would
// still resolve to the base version here, because the derived part does not exist yet.
Window::Window(const Device& device, bool headless, std::unique_ptr<gl::GLContext> context, MainLoop& loop)
    : loop_(loop), device_(device), headless_(headless), context_(std::move(context)), touches_(loop) {
    touches_.setInterfaceSize(interfaceSize());
}

Window::~Window() = default;

// Leaves context_ null, so the drawing and size calls that dereference it must not follow.
void Window::releaseContext() { context_.reset(); }

Size Window::windowSize() const {
    return {static_cast<double>(device_.windowPixelWidth()), static_cast<double>(device_.windowPixelHeight())};
}

// Scales each axis on its own. With a window 1200 wide and an interface 480 points wide, wx 300
// gives 300 * 480 / 1200 = 120. A zero-sized axis passes the value through instead of dividing by
// zero.
void Window::toPoints(double wx, double wy, double& x, double& y) const {
    const Size window = windowSize();
    const Size points = interfaceSize();
    x = window.width > 0 ? wx * points.width / window.width : wx;
    y = window.height > 0 ? wy * points.height / window.height : wy;
}

// Only asks for the end; the window itself stays until its owner destroys it. SDL can send both a
// close event and SDL_QUIT for one click, so a handler must bear being called twice.
void Window::close() {
    if (closeHandler_) {
        closeHandler_();
    } else {
        loop_.quit();
    }
}

void Window::handleEvent(const SDL_Event& event) {
    // Locked once, so the application stays alive for the whole event. When it is gone, life-cycle
    // events do nothing to it, but touches are still handled.
    auto app = app_.lock();
    double x = 0, y = 0;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touch input also arrives as synthesised mouse input; the finger events carry it.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            toPoints(event.button.x, event.button.y, x, y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                touches_.pointerDown(x, y);
            } else {
                touches_.pointerUp(x, y);
            }
            break;
        case SDL_MOUSEMOTION:
            // Only drags count: motion without the left button held is dropped, as there is no
            // finger to move.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK)) break;
            toPoints(event.motion.x, event.motion.y, x, y);
            touches_.pointerMove(x, y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so toPoints is not needed: x
            // 0.25 on a 480-point interface is 120.
            const Size points = interfaceSize();
            x = event.tfinger.x * points.width;
            y = event.tfinger.y * points.height;
            // Joins finger and device ids into one key, so equal finger ids on two devices stay
            // apart. The unsigned product may wrap; down, motion and up of one finger still
            // compute the same key.
            const auto key = static_cast<std::uint64_t>(event.tfinger.fingerId) * 0x9E3779B97F4A7C15ull ^
                             static_cast<std::uint64_t>(event.tfinger.touchId);
            if (event.type == SDL_FINGERDOWN) {
                touches_.fingerDown(key, x, y);
            } else if (event.type == SDL_FINGERMOTION) {
                touches_.fingerMove(key, x, y);
            } else {
                touches_.fingerUp(key, x, y);
            }
            break;
        }
        // Key releases matter only for the mirror; the keyboard sees presses alone.
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_LCTRL || event.key.keysym.sym == SDLK_RCTRL)
                touches_.setMirror(event.type == SDL_KEYDOWN);
            if (event.type == SDL_KEYDOWN) ui::Keyboard::shared().handleEvent(event);
            break;
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            ui::Keyboard::shared().handleEvent(event);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (app) app->becomeActive();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Keys and buttons released elsewhere never reach us: drop what is held.
                    touches_.cancelAll();
                    touches_.setMirror(false);
                    if (app) app->resignActive();
                    break;
                // Held input is dropped here too, so this case does not depend on a focus loss
                // having come first.
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    touches_.cancelAll();
                    touches_.setMirror(false);
                    if (app) app->enterBackground();
                    break;
                // Foreground comes before active. SDL also reports SHOWN for a window that first
                // appears, so this pair can run without an earlier enterBackground.
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    if (app) {
                        app->enterForeground();
                        app->becomeActive();
                    }
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    close();
                    break;
                default:
                    break;
            }
            break;
        case SDL_QUIT:
            close();
            break;
        default:
            break;
    }
}

}  // namespace platform
