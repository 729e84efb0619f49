// Process entry of the client. Until the game shell takes over the frame, each frame clears to
// a colour and draws one test quad, so that a window or a screenshot shows the drawing path works.
#include <GLES/gl.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVRecordClasses.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// The handler does no more than set this flag, a write that is allowed at any moment; the frame
// pulse and the real-time loop poll it and end the run from ordinary code.
volatile std::sig_atomic_t gStopSignal = 0;
void onStopSignal(int) { gStopSignal = 1; }

// The test pattern: a backdrop and a quad over the middle half of the interface.
void drawTestFrame(Window& window) {
    window.makeCurrent();
    const Size points = window.interfaceSize();
    glViewport(0, 0, window.drawableWidth(), window.drawableHeight());
    glClearColor(0.10f, 0.20f, 0.40f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y grows downwards, and units are interface points
    // whatever the drawable's pixel size.
    glOrthof(0, static_cast<GLfloat>(points.width), static_cast<GLfloat>(points.height), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const auto w = static_cast<GLfloat>(points.width), h = static_cast<GLfloat>(points.height);
    // Strip order: top left, top right, bottom left, bottom right. An interface of 480x320 points
    // gives corners from (120, 80) to (360, 240).
    const GLfloat vertices[] = {w * 0.25f, h * 0.25f, w * 0.75f, h * 0.25f, w * 0.25f, h * 0.75f, w * 0.75f, h * 0.75f};
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColor4f(1.0f, 0.60f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // GL keeps the pointer to the local array, not a copy, so the array is switched off before the
    // function returns and its memory goes away.
    glDisableClientState(GL_VERTEX_ARRAY);
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "qvclient: %s\n%s\n", why.c_str(), LaunchOptions::usage());
    // Bad arguments exit with 2, while failures to set up or to write the screenshot exit with 1.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    auto parsed = LaunchOptions::parse(std::vector<std::string>(argv + 1, argv + argc), why);
    if (!parsed) return usageError(why);
    const LaunchOptions options = *parsed;
    if (options.help) {
        std::printf("%s\n", LaunchOptions::usage());
        return 0;
    }
    LaunchOptions::setCurrent(options);
    if (!options.dataDir.empty()) {
        Paths::setDataDir(options.dataDir);
        if (!Paths::ensureDir(Paths::dataDir())) {
            std::fprintf(stderr, "qvclient: cannot create the data folder %s\n", options.dataDir.c_str());
            return 1;
        }
    }
    const Device device(options.device, options.scale);
    Device::setCurrent(device);
    // Server replies name these record classes; they decode only once registered.
    qvRegisterRecordClasses();

    // Headless with a frame count runs as fast as it can: the loop's clock jumps to the next
    // frame whenever nothing else is ready, so frames keep their 1/30 s spacing in game time.
    const bool headless = options.headless || !Window::displayAvailable();
    std::shared_ptr<ManualClock> fastClock;
    // The clock and the loop are replaced before MainLoop::main() is taken below, since the window
    // and the pulse are built on that reference. Game time starts at 0, wall time at the real one.
    if (headless && options.frames > 0) {
        fastClock = std::make_shared<ManualClock>(0.0, SystemClock().wallTime());
        Clock::setShared(fastClock);
        MainLoop::setMain(std::make_shared<MainLoop>(fastClock));
    }
    MainLoop& loop = MainLoop::main();

    WindowOptions windowOptions;
    windowOptions.device = device;
    windowOptions.headless = headless;
    Error error;
    auto window = Window::create(windowOptions, loop, &error);
    if (!window) {
        std::fprintf(stderr, "qvclient: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    logInfo("qvclient: %s at scale %d, %dx%d pixels, %s%s", Device::nameOf(device.kind()), device.scale(),
            window->drawableWidth(), window->drawableHeight(), window->context().versionString().c_str(),
            window->isHeadless() ? ", headless" : "");

    auto app = Application::shared();
    app->setRootSupportedInterfaceOrientations(kOrientationMaskLandscape);
    window->attachApplication(app);
    // Shared by reference between the close handler, the pulse and the loops below; once it is
    // set, a further pulse neither counts nor draws.
    bool done = false;
    window->setCloseHandler([&] {
        done = true;
        loop.quit();
    });
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    long frame = 0;
    bool screenshotFailed = false;
    auto pulse = std::make_shared<FramePulse>(
        [&](double) {
            if (done) return;
            ++frame;
            drawTestFrame(*window);
            // A frame count of 0 sets no limit. With 3, the third pulse is the last one and the
            // one that writes the screenshot.
            const bool last = options.frames > 0 && frame >= options.frames;
            if (last && !options.screenshot.empty()) {
                Error pngError;
                // Written before present(), because a buffer swap may leave the drawn buffer's
                // contents undefined.
                if (!window->writePNG(options.screenshot, &pngError)) {
                    std::fprintf(stderr, "qvclient: %s\n", pngError.localizedDescription().c_str());
                    screenshotFailed = true;
                }
            }
            window->present();
            if (last || gStopSignal) {
                done = true;
                loop.quit();
            }
        },
        loop);
    pulse->setFramesPerSecond(30);
    app->attachFramePulse(pulse);
    app->launch();

    if (fastClock) {
        // Each round runs what is ready, then moves the clock by exactly the wait until the next
        // timer. Ninety frames thus pass about 3 s of game time without sleeping.
        while (!done) {
            loop.runUntilIdle();
            if (done) break;
            const double next = loop.nextTimerDelay();
            // A negative delay means no timer is waiting: advancing the clock would wake nothing,
            // so the loop ends instead of spinning.
            if (next < 0) break;
            fastClock->advance(next);
        }
    } else {
        while (!done && !gStopSignal) loop.runFor(0.25);
    }

    app->terminate();
    // The pulse's callback draws through the window, so this reference to the pulse goes before
    // the window does.
    pulse.reset();
    window.reset();
    return screenshotFailed ? 1 : 0;
}
