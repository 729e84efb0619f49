// The client's run: the process-wide services first, then the application with its delegate,
// which makes the window's layers, the scene view and the game object and logs in.
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "game/devtools/QVDeveloperPorts.h"
#include "game/core/QVStartupTimeLogger.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVRecordClasses.h"
#include "game/reports/QVBattleReportDetailsMenu.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/reports/QVReportsMenu.h"
#include "game/reports/QVScoutingReportDetailsMenu.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVAppDelegate.h"
#include "game/shell/QVLoginPopups.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameUI.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/XKFaultGuard.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKVelmoroKitSettings.h"
#include "kit/assets/XKAssetManager.h"
#include "kit/assets/XKAssetSettings.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/CrashReporter.h"
#include "platform/Device.h"
#include "platform/Heap.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/StateFiles.h"
#include "platform/StopRequest.h"
#include "platform/StopWatchdog.h"
#include "platform/Window.h"
#include "platform/ui/Keyboard.h"
#include "services/QVMetadataDelegate.h"
#include "services/XKKitServerCommandSettings.h"
#include "services/XKMockedResponse.h"
#include "services/XKServerCommand.h"

using namespace platform;

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
// One for the process, made before the handlers go in and never destroyed: a signal may come at
// any moment, even between runs.
platform::StopWatchdog* gStopWatchdog = nullptr;
void onStopSignal(int) {
    gStopSignal = 1;
    platform::requestStop();
    if (gStopWatchdog) gStopWatchdog->signalled();
}

// The run's on-demand drawing for qvDrawFrameIfUndrawn, and the last frame drawn.
std::function<void()> gDrawUndrawnFrame;
long gLastDrawnFrame = 0;

// How long the main thread may show no progress after a stop signal before the watchdog ends
// the process. Loading the game scene takes seconds in one step under the sanitizers on a busy
// machine, and a run cut there would lose its last frame and screenshot; the generator gives way
// by itself, so this only bounds work that does not look at the stop request.
constexpr double kStopGraceSeconds = 30;

// The watchdog's ending: the main thread is stuck in long work. The global store (thread-safe)
// writes its pending changes, the log its queued lines; every store file is written atomically,
// so whatever the main thread was writing stays whole on disk.
[[noreturn]] void endStuckRun() {
    logWarning("qvclient: the main thread did not answer the stop signal within %.0f s; ending now", kStopGraceSeconds);
    XKGlobalStorageManager::sharedInstance().synchronize();
    XKLog::sharedLog().flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "qvclient: %s\n%s\n", why.c_str(), LaunchOptions::usage());
    return 2;
}

// What keeps the bundle from starting the client (empty when it can), checked before anything
// reads it so that a broken install ends in a message rather than an abort mid-launch.
std::string bundleProblem() {
    namespace fs = std::filesystem;
    const fs::path& root = Bundle::main().root();
    std::error_code ec;
    if (!fs::is_directory(root, ec) || fs::is_empty(root, ec)) return "the bundle folder " + root.string() + " is missing or empty";
    const std::string settings = (root / XKServerConfig::kFileName).string();
    if (!XKServerConfig::readLocalServerInfo()) return "the server settings " + settings + " are missing or unreadable";
    try {
        XKServerConfig::sharedInstance();
    } catch (const XKServerConfigError& e) {
        return "the server settings " + settings + " are damaged: " + e.what();
    }
    return {};
}

// The `--after-log` texts and whether a log line has shown each yet; lines come from any thread.
struct LogAnchors {
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> seen;
};

bool writeScreenshot(Window& window, const std::string& path) {
    Error error;
    if (window.writePNG(path, &error)) return true;
    std::fprintf(stderr, "qvclient: %s\n", error.localizedDescription().c_str());
    return false;
}

// Typed text as the window's keyboard delivers it: text events of at most 31 bytes, cut only
// between characters.
void typeText(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min<std::size_t>(text.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
        while (n > 0 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        text.copy(event.text.text, n, at);
        if (!ui::Keyboard::shared().handleEvent(event)) {
            logWarning("qvclient: typed text dropped, no field is editing");
            return;
        }
        at += n;
    }
}

}  // namespace

void qvDrawFrameIfUndrawn() {
    if (gDrawUndrawnFrame) gDrawUndrawnFrame();
}

int qvRunClient(int argc, char** argv, const QVClientRunHooks& hooks) {
    platform::keepFreedHeapForReuse();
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
    // Atomic writes of the stores cut short by an earlier kill leave their temporary files behind.
    platform::removeStaleTempFiles(Paths::dataDir());
    if (const std::string problem = bundleProblem(); !problem.empty()) {
        std::fprintf(stderr, "qvclient: %s\n", problem.c_str());
        return 1;
    }
    const Device device(options.device, options.scale);
    Device::setCurrent(device);
    // A crash from here on leaves a report that the next start uploads.
    platform::CrashReporter::shared().enable(platform::Bundle::main().buildVersion());

    // Whether this is the first run is decided before anything writes the global store.
    QVGameCommon::isFirstRun();
    QVStartupTimeLogger::sharedInstance()->reset();
    qvRegisterRecordClasses();
    qvRegisterStaticTables();
    QVSharedGameProperties::registerClass();
    xkRegisterServerCommandClasses();
    // Screens made from configurations: the kit's view classes, the game's and its colour names.
    qvRegisterScreenClasses();
    // A badly typed configuration costs the tap, timer or reply that opened it, not the game.
    xkInstallFaultGuard();
    XKVelmoroKitSettings::sharedSettings();
    XKServerCommandSettings::setShared(std::make_shared<XKKitServerCommandSettings>());
    QVMetadataDelegate::sharedInstance();
    // The asset pipeline reads its switches from the kit settings.
    XKAssetManagerOptions assetOptions;
    assetOptions.settings = std::make_shared<XKAssetDictionarySettings>(
        XKVelmoroKitSettings::sharedSettings().settingsDictionary().value_or(platform::Dictionary{}));
    XKAssetManager::setDefaultAssetManager(XKAssetManager::create(assetOptions));
    // The UI kit finds bundle pictures among their device variants.
    XKImageLookup::Sources lookupSources;
    lookupSources.variantSearch = std::make_shared<XKDeviceImageSearch>();
    XKImageLookup::setSharedImageLookup(XKImageLookup::create(lookupSources));
    // Mocked replies are assets too: a downloaded one replaces the one shipped.
    XKMockedResponse::setAssetLookup(XKMockedResponse::assetManagerLookup());

    MainLoop& loop = MainLoop::main();
    WindowOptions windowOptions;
    windowOptions.device = device;
    windowOptions.headless = options.headless || !Window::displayAvailable();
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
    auto delegate = std::make_shared<QVAppDelegate>(*window, loop);
    QVAppDelegateCommon::setSharedDelegate(delegate);
    app->setDelegate(delegate);

    bool done = false;
    window->setCloseHandler([&] {
        done = true;
        loop.quit();
    });
    if (!gStopWatchdog) gStopWatchdog = new platform::StopWatchdog();
    platform::StopWatchdog& watchdog = *gStopWatchdog;
    watchdog.arm(kStopGraceSeconds, endStuckRun);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    // Screenshots and taps placed after a state the log reports rather than after a frame
    // number, which would depend on how fast the machine reaches that state.
    auto anchors = std::make_shared<LogAnchors>();
    anchors->texts = options.logAnchors;
    anchors->seen.assign(anchors->texts.size(), false);
    std::vector<long> anchorFrames(anchors->texts.size(), -1);  // the frame before each one's frame 1
    if (!anchors->texts.empty())
        XKLog::sharedLog().setLineObserver([anchors](int, const std::string& line) {
            std::lock_guard lock(anchors->mutex);
            for (std::size_t i = 0; i < anchors->texts.size(); ++i)
                if (!anchors->seen[i] && line.find(anchors->texts[i]) != std::string::npos) anchors->seen[i] = true;
        });

    long frame = 0;
    long stopSeenAt = 0;
    bool screenshotFailed = false;
    delegate->setStepPace(hooks.stepPace);
    // Left undrawn, a frame is drawn after all when a screenshot or a frame hook reads it.
    if (hooks.draws || options.drawShotsOnly) {
        gLastDrawnFrame = 0;
        delegate->setDrawFilter([&] {
            if (options.drawShotsOnly || !hooks.draws(frame + 1)) return false;
            gLastDrawnFrame = frame + 1;
            return true;
        });
        gDrawUndrawnFrame = [&] {
            if (gLastDrawnFrame == frame) return;
            delegate->drawFrameNow();
            gLastDrawnFrame = frame;
        };
    }
    delegate->setFrameObserver([&] {
        watchdog.beat();
        if (done) return;
        ++frame;
        if (!anchorFrames.empty()) {
            std::lock_guard lock(anchors->mutex);
            for (std::size_t i = 0; i < anchorFrames.size(); ++i)
                if (anchorFrames[i] < 0 && anchors->seen[i]) anchorFrames[i] = frame - 1;
        }
        const auto isFrame = [&](long n, int after) {
            if (after < 0) return n == frame;
            return anchorFrames[static_cast<std::size_t>(after)] >= 0 && anchorFrames[static_cast<std::size_t>(after)] + n == frame;
        };
        for (const auto& shot : options.screenshotsAt)
            if (isFrame(shot.frame, shot.after)) {
                qvDrawFrameIfUndrawn();
                if (!writeScreenshot(*window, shot.path)) screenshotFailed = true;
            }
        // Taps go through the same touch path as the mouse and fingers.
        for (const auto& tap : options.tapsAt) {
            if (isFrame(tap.frame, tap.after)) window->touchInput().pointerDown(tap.x, tap.y);
            if (isFrame(tap.frame + 1, tap.after)) window->touchInput().pointerUp(tap.x, tap.y);
        }
        for (const auto& open : options.dialogsAt)
            if (isFrame(open.frame, open.after)) XKDialogManager::sharedDialogManager()->showDialogNamed(open.className);
        // Typing goes through the same text path as the window's keyboard.
        for (const auto& typed : options.typesAt)
            if (isFrame(typed.frame, typed.after)) typeText(typed.text);
        // A stop signal ends the run after one whole frame drawn after it, so that the last
        // screenshot shows what the program did before the signal.
        if (gStopSignal && !stopSeenAt) stopSeenAt = frame;
        const bool hookDone = hooks.frame && hooks.frame(*window, frame);
        const bool last = hookDone || (options.frames > 0 && frame >= options.frames) || (stopSeenAt && frame > stopSeenAt);
        if (last && !options.screenshot.empty()) {
            qvDrawFrameIfUndrawn();
            if (!writeScreenshot(*window, options.screenshot)) screenshotFailed = true;
        }
        if (last) {
            done = true;
            loop.quit();
        }
    });
    // Developer ports, when asked for and this is a development build.
    QVDeveloperPorts developerPorts = QVDeveloperPorts::openFromLaunchOptions();
    app->launch();

    // After a stop signal the run waits for its last frame while frames come; without them (an
    // inactive application) it ends once none came for two seconds.
    for (long framesSeen = -1, quietTicks = 0; !done;) {
        loop.runFor(0.25);
        watchdog.beat();
        if (!gStopSignal) continue;
        if (frame != framesSeen) framesSeen = frame, quietTicks = 0;
        else if (++quietTicks >= 8) break;
    }

    // The teardown writes the stores itself.
    watchdog.disarm();
    developerPorts = {};
    if (!anchors->texts.empty()) XKLog::sharedLog().setLineObserver(nullptr);
    app->terminate();
    delegate->setDrawFilter(nullptr);
    gDrawUndrawnFrame = nullptr;
    delegate.reset();
    QVAppDelegateCommon::setSharedDelegate(nullptr);
    window.reset();
    return screenshotFailed ? 1 : 0;
}
