/*
 * Checks the simulated device profiles, the choice of an interface orientation, and the parsing of
 * the command line. Most tests walk a table of inputs and expected values, so a new profile, flag
 * or refusal is usually one more row. The current device and the current launch options are
 * process-wide, so the tests that set them put a value back before they end. Parsing yields either
 * a complete set of options or nothing together with an error text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Device.h"
#include "platform/LaunchOptions.h"

using namespace platform;

TEST(Device, ProfilesReportPortraitScreensAndLandscapeWindows) {
    struct Case {
        DeviceKind kind;
        int scale;
        Size screen;
        int windowW, windowH;
        UserInterfaceIdiom idiom;
    };
    // Screens are portrait and in points, windows are landscape and in pixels. The window width is
    // therefore the screen height times the scale: a tall phone at scale 2 gives 568 * 2 = 1136 by
    // 320 * 2 = 640.
    const Case cases[] = {
        {DeviceKind::Phone, 1, {320, 480}, 480, 320, UserInterfaceIdiom::Phone},
        {DeviceKind::Phone, 2, {320, 480}, 960, 640, UserInterfaceIdiom::Phone},
        {DeviceKind::TallPhone, 1, {320, 568}, 568, 320, UserInterfaceIdiom::Phone},
        {DeviceKind::TallPhone, 2, {320, 568}, 1136, 640, UserInterfaceIdiom::Phone},
        {DeviceKind::Tablet, 1, {768, 1024}, 1024, 768, UserInterfaceIdiom::Pad},
        {DeviceKind::Tablet, 2, {768, 1024}, 2048, 1536, UserInterfaceIdiom::Pad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Device::nameOf(c.kind)) + " x" + std::to_string(c.scale));
        const Device d(c.kind, c.scale);
        EXPECT_EQ(d.scale(), c.scale);
        EXPECT_EQ(d.screenSize(), c.screen);
        // The bounds stay in points at both scales; only the window sizes below grow with the
        // scale.
        EXPECT_EQ(d.screenBounds(), (Rect{0, 0, c.screen.width, c.screen.height}));
        EXPECT_EQ(d.windowPixelWidth(), c.windowW);
        EXPECT_EQ(d.windowPixelHeight(), c.windowH);
        EXPECT_EQ(d.idiom(), c.idiom);
        // Each kind must survive the way to its name and back, as --device names a kind in text.
        EXPECT_EQ(Device::kindNamed(Device::nameOf(c.kind)), c.kind);
    }
    // A scale out of range is clamped to 1 or 2 here, unlike on the command line, where "--scale
    // 3" is refused.
    EXPECT_EQ(Device(DeviceKind::Phone, 3).scale(), 2);
    EXPECT_EQ(Device(DeviceKind::Phone, 0).scale(), 1);
    EXPECT_FALSE(Device::kindNamed("watch"));
    EXPECT_EQ(Device(DeviceKind::Tablet).model(), "iPad Simulator");
    EXPECT_EQ(Device(DeviceKind::TallPhone).model(), "iPhone Simulator");
    EXPECT_FALSE(Device().machine().empty());
}

TEST(Device, PortraitOrientationsKeepTheScreenAndTheOthersTurnIt) {
    // Scale 2 is used on purpose: a size given in pixels by mistake would show up as 960 by 640.
    const Device phone(DeviceKind::Phone, 2);
    struct Case {
        InterfaceOrientation o;
        Size size;
    };
    // Points, whatever the scale; unknown counts as turned.
    const Case cases[] = {
        {InterfaceOrientation::Unknown, {480, 320}},
        {InterfaceOrientation::Portrait, {320, 480}},
        {InterfaceOrientation::PortraitUpsideDown, {320, 480}},
        {InterfaceOrientation::LandscapeRight, {480, 320}},
        {InterfaceOrientation::LandscapeLeft, {480, 320}},
    };
    for (const auto& c : cases) EXPECT_EQ(phone.interfaceSize(c.o), c.size) << static_cast<int>(c.o);
    EXPECT_EQ(Device(DeviceKind::Tablet).interfaceSize(InterfaceOrientation::LandscapeLeft), (Size{1024, 768}));
}

TEST(Device, PreferredOrientationOfAMask) {
    // Each orientation has its own bit. The two landscape bits are 8 + 16 = 24, and portrait adds
    // 2 to make 26.
    EXPECT_EQ(kOrientationMaskLandscape, 24u);
    EXPECT_EQ(kOrientationMaskPortrait | kOrientationMaskLandscape, 26u);
    // LandscapeRight wins whenever the mask contains it, even next to portrait. A mask with a
    // single other orientation gives that one, and an empty mask falls back to LandscapeRight.
    EXPECT_EQ(preferredInterfaceOrientation(24), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(preferredInterfaceOrientation(26), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(preferredInterfaceOrientation(maskOf(InterfaceOrientation::LandscapeLeft)), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(preferredInterfaceOrientation(kOrientationMaskPortrait), InterfaceOrientation::Portrait);
    EXPECT_EQ(preferredInterfaceOrientation(0), InterfaceOrientation::LandscapeRight);
}

TEST(Device, CurrentDeviceFeedsTheScreen) {
    // The current device is shared by the whole process, so it is saved here and restored at the
    // end for later tests.
    const Device saved = Device::current();
    Device::setCurrent(Device(DeviceKind::TallPhone, 2));
    EXPECT_EQ(Screen::bounds(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(Screen::scale(), 2);
    Device::setCurrent(saved);
}

TEST(LaunchOptions, ParsesEveryFlag) {
    std::string error;
    // The order of the arguments matters: the entries after "--after-log" belong to that log line,
    // those before it count from the start. Flags that may be repeated keep their command-line
    // order and are not sorted by frame.
    auto o = LaunchOptions::parse({"--server", "http://127.0.0.1:8080/", "--server-list", "http://127.0.0.1:8080", "--data-dir", "/tmp/d", "--device", "tablet",
                                   "--scale", "2", "--headless", "--frames", "90", "--frame-step", "0.04", "--screenshot", "out.png",
                                   "--screenshot-at", "3:a.png", "--screenshot-at", "40:b:c.png", "--tap-at", "12:240,160.5",
                                   "--tap-at", "3:-1,0", "--after-log", "Hid overlay: X", "--screenshot-at", "1:d.png",
                                   "--tap-at", "2:5,6", "--type-at", "4:Ann: the 2nd", "--open-dialog-at", "1:QVAboutMenu",
                                   "--watch-battle", "42", "--buy", "qv.gold.1000", "--draw-shots-only"},
                                  error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->serverURL, "http://127.0.0.1:8080/");
    EXPECT_EQ(o->serverListURL, "http://127.0.0.1:8080");
    EXPECT_EQ(o->dataDir, "/tmp/d");
    EXPECT_EQ(o->device, DeviceKind::Tablet);
    EXPECT_EQ(o->scale, 2);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->frames, 90);
    EXPECT_DOUBLE_EQ(o->frameStep, 0.04);
    EXPECT_EQ(o->screenshot, "out.png");
    EXPECT_TRUE(o->drawShotsOnly);
    ASSERT_EQ(o->screenshotsAt.size(), 3u);
    // Frames given after --after-log count from its line.
    EXPECT_EQ(o->logAnchors, (std::vector<std::string>{"Hid overlay: X"}));
    // The last field is an index into logAnchors, or -1 for entries that count from the start. The
    // value splits at its first colon only, so "40:b:c.png" means frame 40 and the file "b:c.png".
    EXPECT_EQ(o->screenshotsAt, (std::vector<LaunchOptions::Screenshot>{{3, "a.png", -1}, {40, "b:c.png", -1}, {1, "d.png", 0}}));
    // Coordinates may be negative or fractional; only the frame number must be a positive integer.
    EXPECT_EQ(o->tapsAt, (std::vector<LaunchOptions::Tap>{{12, 240, 160.5, -1}, {3, -1, 0, -1}, {2, 5, 6, 0}}));
    // Everything after the first colon is text, including further colons and spaces.
    EXPECT_EQ(o->typesAt, (std::vector<LaunchOptions::TypedText>{{4, "Ann: the 2nd", 0}}));
    EXPECT_EQ(o->dialogsAt, (std::vector<LaunchOptions::DialogOpen>{{1, "QVAboutMenu", 0}}));
    EXPECT_EQ(o->watchBattle, 42);
    EXPECT_EQ(o->buy, "qv.gold.1000");
    EXPECT_FALSE(o->help);
    EXPECT_FALSE(o->debugOverlay);
    EXPECT_FALSE(o->debugConsolePort || o->configServerPort);

    // The developer ports: their usual port, or the one given (0: a free one).
    const struct {
        std::vector<std::string> args;
        std::optional<int> console, config;
    } ports[] = {
        {{"--debug-console"}, 7001, std::nullopt},
        {{"--config-server"}, std::nullopt, 2000},
        {{"--debug-console=0", "--config-server=2100"}, 0, 2100},
        {{"--config-server=65535", "--debug-console"}, 7001, 65535},
    };
    for (const auto& p : ports) {
        auto parsed = LaunchOptions::parse(p.args, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->debugConsolePort, p.console) << p.args[0];
        EXPECT_EQ(parsed->configServerPort, p.config) << p.args[0];
    }
    EXPECT_TRUE(LaunchOptions::parse({"--debug-overlay"}, error)->debugOverlay);
    EXPECT_TRUE(LaunchOptions::parse({"--performance-test"}, error)->performanceTest);
    EXPECT_FALSE(LaunchOptions::parse({}, error)->performanceTest);

    // An empty command line is valid. The zeros below can stand for "not given" because the parser
    // refuses 0 for --frames, --frame-step and --watch-battle.
    auto defaults = LaunchOptions::parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->device, DeviceKind::Phone);
    EXPECT_EQ(defaults->scale, 1);
    EXPECT_EQ(defaults->frames, 0);
    EXPECT_EQ(defaults->frameStep, 0);
    EXPECT_EQ(defaults->watchBattle, 0);
    EXPECT_FALSE(defaults->drawShotsOnly);
    EXPECT_TRUE(LaunchOptions::parse({"--help"}, error)->help);

    // The server's address is taken with or without its final "/".
    for (const char* typed : {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"})
        EXPECT_EQ(LaunchOptions::parse({"--server", typed}, error)->serverURL, "http://127.0.0.1:8080/") << typed;
    // The final "/" is added after a path as well, not just after a bare host.
    EXPECT_EQ(LaunchOptions::parse({"--server", "https://example.test/game"}, error)->serverURL, "https://example.test/game/");

    LaunchOptions::setCurrent(*o);
    EXPECT_EQ(LaunchOptions::current().serverURL, "http://127.0.0.1:8080/");
    // The options are process-wide, so defaults are put back to keep this command line from
    // reaching other tests.
    LaunchOptions::setCurrent(LaunchOptions{});
}

TEST(LaunchOptions, RefusesBadFlags) {
    // Numbers must be used up to their last character, so "3x", " 3" and "1.5" for an integer
    // fail. They must also fit: 99999999999 exceeds a 32-bit int, 1e400 exceeds a double and 65536
    // is one past the last port. The final row combines two flags that the full command line above
    // accepts, so there the refusal comes from what accompanies them.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},          {"--server"},          {"--server", "ftp://x"}, {"--server", "http://a b"},
        {"--server-list"},    {"--server-list", "127.0.0.1:8080"},
        {"--device", "watch"}, {"--scale", "3"},      {"--scale", "1.5"},      {"--frames", "0"},
        {"--frames", "-4"},   {"--frames", "3x"},    {"--frames", " 3"},      {"--frames", "99999999999"},
        {"--data-dir", ""},   {"--screenshot"},      {"headless"},            {"--screenshot-at", "3"},
        {"--screenshot-at", "0:a.png"}, {"--screenshot-at", "x:a.png"}, {"--screenshot-at", "4:"},
        {"--frame-step"}, {"--frame-step", "0"}, {"--frame-step", "-0.5"}, {"--frame-step", "nan"},
        {"--frame-step", "inf"}, {"--frame-step", "1e400"}, {"--frame-step", "0.1s"}, {"--frame-step", " 1"},
        {"--frame-step", ""}, {"--tap-at"}, {"--tap-at", "3"}, {"--tap-at", "3:1"}, {"--tap-at", "0:1,2"},
        {"--tap-at", "x:1,2"}, {"--tap-at", "3:1,"}, {"--tap-at", "3:,2"}, {"--tap-at", "3:nan,2"}, {"--tap-at", "3:1,2x"},
        {"--tap-at", "3,1:2"}, {"--after-log"}, {"--after-log", ""}, {"--type-at", "3:"}, {"--type-at", "0:a"},
        {"--open-dialog-at", "QVAboutMenu"}, {"--open-dialog-at"},
        {"--watch-battle"}, {"--watch-battle", "0"}, {"--watch-battle", "-3"}, {"--watch-battle", "4x"},
        {"--watch-battle", "9999999999"}, {"--buy"}, {"--buy", ""},
        {"--debug-console=", "x"}, {"--debug-console=65536"}, {"--debug-console=-1"}, {"--debug-console= 7"},
        {"--debug-console=7x"}, {"--debug-consoles"}, {"--config-server=+7"}, {"--config-server:7"},
        {"--draw-shots-only", "--frame-step", "0.04"},
    };
    for (const auto& args : bad) {
        // Declared inside the loop, so a message left by an earlier row cannot satisfy the check
        // that this row set one.
        std::string error;
        EXPECT_FALSE(LaunchOptions::parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}
