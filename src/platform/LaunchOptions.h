#pragma once
// What the process was started with: the command line of the client, parsed once at start and
// kept for the layers that read it later (the server address for the server settings).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Device.h"

namespace platform {

struct LaunchOptions {
    std::string serverURL;  // empty: the bundle's own configuration
    // The server picker's list service; empty: the bundle's "server_selector_url.txt".
    std::string serverListURL;
    std::string dataDir;    // empty: the default data folder
    DeviceKind device = DeviceKind::Phone;
    int scale = 1;
    bool headless = false;
    long frames = 0;  // 0: run until closed
    // Seconds each headless frame advances the scene by, whatever time passed; 0: the time that
    // passed. Makes what a frame shows independent of the machine's speed.
    double frameStep = 0;
    std::string screenshot;  // written after the last frame
    // Headless runs only: the frames no screenshot reads advance the scene undrawn, which spares
    // a run that looks only at its pictures the software drawing of the others.
    bool drawShotsOnly = false;
    // Texts of `--after-log`: a screenshot or tap given after one counts its frames from the
    // first frame that ends after a log line containing the text (`after`, -1: from the start).
    std::vector<std::string> logAnchors;
    struct Screenshot {
        long frame = 0;
        std::string path;
        int after = -1;
        bool operator==(const Screenshot&) const = default;
    };
    std::vector<Screenshot> screenshotsAt;  // written after the given frames
    // A touch down at the interface point after frame N, up again after frame N + 1.
    struct Tap {
        long frame = 0;
        double x = 0, y = 0;
        int after = -1;
        bool operator==(const Tap&) const = default;
    };
    std::vector<Tap> tapsAt;
    // Text typed after frame N, through the keyboard's text path to the first responder.
    struct TypedText {
        long frame = 0;
        std::string text;
        int after = -1;
        bool operator==(const TypedText&) const = default;
    };
    std::vector<TypedText> typesAt;
    // A registered dialog class made by name and shown after frame N.
    struct DialogOpen {
        long frame = 0;
        std::string className;
        int after = -1;
        bool operator==(const DialogOpen&) const = default;
    };
    std::vector<DialogOpen> dialogsAt;
    // A battle report id to fetch in full and replay after log-in; 0: none.
    long watchBattle = 0;
    // A store product key to buy after log-in, as a store row buys it; empty: none.
    std::string buy;
    // Developer aids: the frame-rate and memory overlay, and the debug console's and live layout
    // server's loopback ports (0: a free one). Only a development build opens the ports.
    static constexpr int kDefaultDebugConsolePort = 7001;
    static constexpr int kDefaultConfigServerPort = 2000;
    bool debugOverlay = false;
    // Runs the performance benchmark after log-in instead of the game.
    bool performanceTest = false;
    std::optional<int> debugConsolePort;
    std::optional<int> configServerPort;
    bool help = false;

    // The one-line usage text.
    static const char* usage();

    // Parses the arguments after the program name. On a bad or incomplete flag, answers
    // nothing and puts the reason in `error`.
    static std::optional<LaunchOptions> parse(const std::vector<std::string>& args, std::string& error);

    static LaunchOptions current();
    static void setCurrent(const LaunchOptions& options);
};

}  // namespace platform
