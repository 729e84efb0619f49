// The built client end to end through the general menus, against the development server: the
// HUD's menu button, the main menu over the map with the bottom of the HUD hidden, the profile
// and its rename, the settings with a switch turned off (still off at the next start) and the
// hex grid shown, and the world list whose resume button changes world and logs in again. Taps go through the window's touch path and land after the states the client
// logs, never after a frame count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessClient.h"
#include "kit/coding/XKValueCoding.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace {

using platform::Value;

// The phone's window at scale 1 (480 x 320 points); the menus are laid out at twice that size
// and centred.
constexpr const char* kMenuButton = "451,291";       // the HUD's bottom right
constexpr const char* kXPButton = "100,25";          // the HUD's level and experience, top left
constexpr const char* kResourceStrip = "200,13";     // the HUD's resources, top middle, where the hidden radar lies too
constexpr const char* kProfileButton = "155,102";    // the main menu's first button
constexpr const char* kSettingsButton = "387,35";    // the profile's settings button
constexpr const char* kSoundSwitch = "265,117";      // the second settings row's switch
constexpr const char* kHexesSwitch = "265,162";      // the third row's
constexpr const char* kSettingsClose = "450,30";
constexpr const char* kEditButton = "265,74";        // beside the profile's name
// The rename dialog's entry, and its change button once the dialog has risen over the keyboard.
constexpr const char* kNameEntry = "190,155";
constexpr const char* kChangeNameButton = "340,87";
constexpr const char* kChangeWorldButton = "424,117";
constexpr const char* kErrorPopupClose = "377,82";
constexpr const char* kAboutButton = "346,162";
constexpr const char* kResumeSecondWorld = "370,155";  // the world list's second row

// The test environment skips the start-up popups (SKIP_LOGIN_POPUPS=YES); the client logs that
// once the map is up, so the first tap given after this lands on the map with its HUD.
const std::string kPastStartupPopups = "--after-log 'Start-up popups skipped'";

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The commands of the recorded batches: "method [params]".
std::vector<std::string> commands(const qvtest::DevServerProcess& server) {
    std::vector<std::string> out;
    const Value recorded = qvtest::devServerControl(server, "GET", "requests?path=/index.php/json_gateway")["requests"];
    if (!recorded.isArray()) return out;
    for (const Value& r : recorded.array()) {
        const auto body = xkDecodeJsonValue(r["body"].stringValue(), nullptr);
        if (!body || !body->isArray() || body->size() < 2 || !(*body)[1].isArray()) continue;
        for (const Value& c : (*body)[1].array()) {
            std::string params;
            if (c["params"].isArray())
                for (const Value& p : c["params"].array())
                    params += (params.empty() ? "" : ",") + (p.isNumber() ? std::to_string(p.intValue(0)) : p.stringValue());
            out.push_back(c["method"].stringValue() + " [" + params + "]");
        }
    }
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Pixels of a box that pass a test.
int pixels(const qvtest::Screenshot& s, unsigned x0, unsigned y0, unsigned x1, unsigned y1, bool (*test)(const unsigned char*)) {
    int n = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) n += test(s.at(x, y)) ? 1 : 0;
    return n;
}
bool dark(const unsigned char* p) { return p[0] < 50 && p[1] < 50 && p[2] < 50; }
// The menus' buttons (138, 109, 43) and the current world's yellow caption.
bool buttonColour(const unsigned char* p) { return std::abs(p[0] - 138) < 12 && std::abs(p[1] - 109) < 12 && std::abs(p[2] - 43) < 12; }
bool yellow(const unsigned char* p) { return p[0] > 220 && p[1] > 190 && p[2] < 60; }

// A switch's track: green when on, light grey when off.
bool greenAt(const qvtest::Screenshot& s, unsigned x, unsigned y) {
    const unsigned char* p = s.at(x, y);
    return p[1] > 150 && p[0] < 140 && p[2] < 140;
}

TEST(ClientMenusRun, FromTheHUDThroughProfileAndSettingsToAnotherWorldAndBackWithSoundOff) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    client.drawEveryFrame = true;  // the menus' drawing while they open and close, under the sanitizers
    const auto map = client.path("map.png"), main = client.path("main.png"), profile = client.path("profile.png"),
               settings = client.path("settings.png"), toggled = client.path("toggled.png"), worlds = client.path("worlds.png");
    ASSERT_TRUE(client.start(
        server, kPastStartupPopups + std::string(" --screenshot-at 13:'") + map.string() + "' --tap-at 15:" + kMenuButton +
                    " --after-log 'Showing dialog: QVMainMenu' --screenshot-at 15:'" + main.string() + "' --tap-at 15:" + kProfileButton +
                    " --after-log 'Showing dialog: QVProfileMenu' --screenshot-at 15:'" + profile.string() + "' --tap-at 15:" +
                    kSettingsButton + " --after-log 'Showing dialog: QVSettingsMenu' --screenshot-at 15:'" + settings.string() +
                    "' --tap-at 15:" + kSoundSwitch + " --screenshot-at 18:'" + toggled.string() + "' --tap-at 20:" + kChangeWorldButton +
                    " --after-log 'commandDidFinishLoading: world.world.get_worlds' --screenshot-at 15:'" + worlds.string() +
                    "' --tap-at 15:" + kResumeSecondWorld));
    // The resumed world logs in anew: the game object is made a second time.
    ASSERT_TRUE(client.waitFor([&] { return count(client.log(), "RESTARTLOG: QVGame init") >= 2 && count(client.log(), "STARTING --> IDLE") >= 2; }))
        << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const auto sent = commands(server);
    EXPECT_TRUE(has(sent, "switch_world [7]")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(has(sent, "get_worlds []")) << ::testing::PrintToString(sent);
    const std::string log = client.log();
    EXPECT_NE(log.find("Showing dialog: QVChooseWorldMenu"), std::string::npos);

    const auto before = qvtest::Screenshot::read(map), menu = qvtest::Screenshot::read(main), prof = qvtest::Screenshot::read(profile),
               sett = qvtest::Screenshot::read(settings), off = qvtest::Screenshot::read(toggled), list = qvtest::Screenshot::read(worlds);
    ASSERT_TRUE(before && menu && prof && sett && off && list);
    // The bottom of the HUD (the dark captions of its buttons) goes while the main menu is open.
    EXPECT_GT(pixels(*before, 320, 280, 478, 300, dark), 20);
    EXPECT_EQ(pixels(*menu, 320, 280, 478, 300, dark), 0);
    // The profile shows the fixture's name in white where its name label lies, its level below.
    EXPECT_GT(prof->whitePixels(30, 60, 230, 88), 30);
    EXPECT_GT(prof->whitePixels(28, 92, 90, 110), 20);
    // "Sound Effects" was on and is off after the tap.
    EXPECT_TRUE(greenAt(*sett, 255, 117));
    EXPECT_FALSE(greenAt(*off, 255, 117));
    EXPECT_TRUE(greenAt(*off, 255, 72)) << "the music row stays on";
    // Three worlds: the current one first (its yellow mark), then the one to resume and the one
    // to join (their buttons).
    EXPECT_GT(pixels(*list, 320, 90, 420, 125, yellow), 20);
    EXPECT_EQ(pixels(*list, 320, 90, 420, 125, buttonColour), 0);
    for (unsigned y : {140u, 190u}) EXPECT_GT(pixels(*list, 320, y, 420, y + 30, buttonColour), 1000) << y;

    // A second run on the same data folder starts its media with sound effects off and shows the
    // switch off.
    const auto again = client.path("again.png");
    ASSERT_TRUE(client.start(server, kPastStartupPopups + std::string(" --tap-at 15:") + kMenuButton +
                                         " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" + kProfileButton +
                                         " --after-log 'Showing dialog: QVProfileMenu' --tap-at 15:" + kSettingsButton +
                                         " --after-log 'Showing dialog: QVSettingsMenu' --screenshot-at 15:'" + again.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(again); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    EXPECT_NE(client.log().find("Sound settings: effects off, music on"), std::string::npos) << client.log();
    const auto second = qvtest::Screenshot::read(again);
    ASSERT_TRUE(second);
    EXPECT_FALSE(greenAt(*second, 255, 117));
    EXPECT_TRUE(greenAt(*second, 255, 72));
}

TEST(ClientMenusRun, TheProfilesEditButtonRenamesThePlayer) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), typed = client.path("typed.png"), renamed = client.path("renamed.png");
    ASSERT_TRUE(client.start(
        server, kPastStartupPopups + std::string(" --tap-at 15:") + kMenuButton + " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" +
                    kProfileButton + " --after-log 'Showing dialog: QVProfileMenu' --screenshot-at 15:'" + before.string() +
                    "' --tap-at 15:" + kEditButton + " --after-log 'Showing dialog: QVChangeNameDialog' --tap-at 15:" + kNameEntry +
                    " --type-at 18:'Lady Ann' --screenshot-at 20:'" + typed.string() + "' --tap-at 22:" + kChangeNameButton +
                    " --after-log 'Hid overlay: QVChangeNameDialog' --screenshot-at 10:'" + renamed.string() + "' --tap-at 12:" +
                    kEditButton));
    // Opened a second time and left open: the client still quits cleanly.
    ASSERT_TRUE(client.waitFor([&] { return count(client.log(), "Showing dialog: QVChangeNameDialog") == 2; })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const auto sent = commands(server);
    EXPECT_TRUE(has(sent, "update_name [Lady Ann]")) << ::testing::PrintToString(sent);
    const auto a = qvtest::Screenshot::read(before), t = qvtest::Screenshot::read(typed), b = qvtest::Screenshot::read(renamed);
    ASSERT_TRUE(a && t && b);
    // The typed text stands dark in the white entry, risen to the top of the screen.
    EXPECT_GT(pixels(*t, 110, 15, 370, 45, dark), 80);
    // The tab's name label shows the new name: its white text changed.
    int changed = 0;
    for (unsigned y = 60; y < 88; ++y)
        for (unsigned x = 30; x < 230; ++x) changed += (a->at(x, y)[0] > 220) != (b->at(x, y)[0] > 220) ? 1 : 0;
    EXPECT_GT(changed, 50);
    EXPECT_GT(b->whitePixels(30, 60, 230, 88), 30);
}

TEST(ClientMenusRun, TheWorldHexesSwitchShowsTheMapsHexGrid) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), after = client.path("after.png");
    ASSERT_TRUE(client.start(
        server, kPastStartupPopups + std::string(" --screenshot-at 13:'") + before.string() + "' --tap-at 15:" + kMenuButton +
                    " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" + kProfileButton +
                    " --after-log 'Showing dialog: QVProfileMenu' --tap-at 15:" + kSettingsButton +
                    " --after-log 'Showing dialog: QVSettingsMenu' --tap-at 15:" + kHexesSwitch + " --tap-at 20:" + kSettingsClose +
                    " --after-log 'Hid overlay: QVSettingsMenu' --screenshot-at 10:'" + after.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(after); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto a = qvtest::Screenshot::read(before), b = qvtest::Screenshot::read(after);
    ASSERT_TRUE(a && b);
    // Open ground at the lower right, bare before: the grid's light lines cross it after (the
    // camera has not moved).
    int lighter = 0;
    for (unsigned y = 150; y < 260; ++y)
        for (unsigned x = 370; x < 470; ++x) {
            const unsigned char *p = a->at(x, y), *q = b->at(x, y);
            lighter += (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 60 ? 1 : 0;
        }
    EXPECT_GT(lighter, 80);
}

TEST(ClientMenusRun, TheSettingsOpenTheAboutBox) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto about = client.path("about.png");
    ASSERT_TRUE(client.start(
        server, kPastStartupPopups + std::string(" --tap-at 15:") + kMenuButton +
                    " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" + kProfileButton +
                    " --after-log 'Showing dialog: QVProfileMenu' --tap-at 15:" + kSettingsButton +
                    " --after-log 'Showing dialog: QVSettingsMenu' --tap-at 15:" + kAboutButton +
                    " --after-log 'Showing dialog: QVAboutMenu' --screenshot-at 15:'" + about.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(about); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto c = qvtest::Screenshot::read(about);
    ASSERT_TRUE(c);
    // The about box (320 x 200, from y 60): version, data version and build, three white lines.
    for (auto [y0, y1] : {std::pair{120u, 150u}, std::pair{155u, 185u}, std::pair{190u, 220u}})
        EXPECT_GT(c->whitePixels(90, y0, 390, y1), 20) << y0;
}

// The profile's six resource rows each draw their bar from the kit's art in the client's bundle: the
// back picture's dark grey with its light rim, and the fill picture's orange over it where the
// amount reaches a whole point of the bar (oil, metal and iron in the fixture).
void expectResourceBars(const qvtest::Screenshot& s, const char* button) {
    const auto near = [](const unsigned char* p, int r, int g, int b, int tolerance) {
        return std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance && std::abs(p[2] - b) < tolerance;
    };
    int rims = 0, backRows = 0, fill = 0;
    for (unsigned y = 130; y < 290; ++y) {
        int back = 0, rim = 0;
        for (unsigned x = 340; x < 445; ++x) {
            back += near(s.at(x, y), 60, 60, 60, 12) ? 1 : 0;
            rim += near(s.at(x, y), 200, 200, 200, 12) ? 1 : 0;
            fill += near(s.at(x, y), 255, 140, 0, 30) ? 1 : 0;
        }
        rims += rim > 60 ? 1 : 0;  // a bar's top or bottom edge
        backRows += back > 40 ? 1 : 0;
    }
    EXPECT_GE(rims, 6) << button << ": the bars' rims";
    EXPECT_GE(backRows, 6 * 12) << button << ": the bars' backs";
    EXPECT_GT(fill, 40) << button << ": the bars' fills";
}

TEST(ClientMenusRun, TheHUDsExperienceAndResourceButtonsOpenTheProfile) {
    for (const char* button : {kXPButton, kResourceStrip}) {
        qvtest::DevServerProcess server;
        ASSERT_TRUE(server.running()) << server.error();
        qvtest::HeadlessClient client;
        const auto shot = client.path("profile.png");
        ASSERT_TRUE(client.start(server, kPastStartupPopups + std::string(" --tap-at 15:") + button +
                                             " --after-log 'Showing dialog: QVProfileMenu' --screenshot-at 15:'" + shot.string() + "'"));
        ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(shot); })) << button << "\n" << client.log();
        ASSERT_EQ(client.stop(), 0) << client.err();
        const auto s = qvtest::Screenshot::read(shot);
        ASSERT_TRUE(s);
        EXPECT_GT(s->whitePixels(30, 60, 230, 88), 30) << button << ": the player's name";
        EXPECT_EQ(client.log().find("Showing dialog: QVEstablishOutpostMenu"), std::string::npos) << button << ": the map took the tap";
        expectResourceBars(*s, button);
    }
}

TEST(ClientMenusRun, AFailedWorldListShowsTheErrorPopupOverAnEmptyList) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "command-replies",
                             R"({"service": "world.world", "method": "get_worlds", "reply": {"worlds": {"not": "a list"}}})");
    qvtest::HeadlessClient client;
    const auto shot = client.path("failed.png");
    ASSERT_TRUE(client.start(server, kPastStartupPopups + std::string(" --tap-at 15:") + kMenuButton +
                                         " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" + kProfileButton +
                                         " --after-log 'Showing dialog: QVProfileMenu' --tap-at 15:" + kSettingsButton +
                                         " --after-log 'Showing dialog: QVSettingsMenu' --tap-at 15:" + kChangeWorldButton +
                                         " --after-log 'Showing dialog: QVErrorPopup' --tap-at 15:" + kErrorPopupClose +
                                         " --after-log 'Hid overlay: QVErrorPopup' --screenshot-at 3:'" + shot.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(shot); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const std::string log = client.log();
    EXPECT_NE(log.find("get_worlds: \"worlds\" is dictionary, not a list"), std::string::npos) << log;
    const auto s = qvtest::Screenshot::read(shot);
    ASSERT_TRUE(s);
    // The world list is open, uncovered and empty: no row's mark or button.
    EXPECT_EQ(count(log, "Hid overlay: QVChooseWorldMenu"), 0);
    EXPECT_EQ(pixels(*s, 60, 85, 420, 290, yellow), 0);
    EXPECT_EQ(pixels(*s, 60, 85, 420, 290, buttonColour), 0);
}

}  // namespace
