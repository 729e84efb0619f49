// The built client's on-screen keyboard on the phone, by pixels: drawn as rows of keys under the chat,
// which keeps its list's last line in view above them; a tap beside the field lowers it; and an error
// popup never opens under it. Taps and screenshots wait for logged states.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace keyboardrun {

const std::string kPastStartupPopups = "--after-log 'Start-up popups skipped'";

// The phone's window, 480 × 320 points; the keyboard covers the lower 162. The chat dialog (740 × 450
// design units, halved, centred): its entry along the bottom, its list above.
constexpr const char* kChatEntry = "190,246";
constexpr const char* kBesideTheEntry = "240,80";  // the list above the entry, once the dialog has risen
constexpr unsigned kKeyboardTop = 158;

// The keys' grey, and the chat list's dark blue.
int keyPixels(const qvtest::Screenshot& s, unsigned y0, unsigned y1) { return s.near(0, y0, 480, y1, 115, 115, 122); }
int listPixels(const qvtest::Screenshot& s, unsigned y0, unsigned y1) { return s.near(60, y0, 420, y1, 24, 42, 58); }

TEST(ClientKeyboardRun, TheChatKeepsItsListAboveDrawnKeysAndATapBesideTheEntryLowersThem) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto up = client.path("up.png"), down = client.path("down.png");
    ASSERT_TRUE(client.start(server, kPastStartupPopups + " --open-dialog-at 15:QVChatMenu --after-log 'Showing dialog: QVChatMenu' --tap-at 15:" +
                                         kChatEntry + " --type-at 18:'hello' --screenshot-at 30:'" + up.string() + "' --tap-at 32:" +
                                         kBesideTheEntry + " --screenshot-at 50:'" + down.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(down); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto u = qvtest::Screenshot::read(up), d = qvtest::Screenshot::read(down);
    ASSERT_TRUE(u && d);
    // Four rows of keys, each with its grey keys.
    const unsigned rowHeight = (320 - kKeyboardTop) / 4;
    for (unsigned row = 0; row < 4; ++row)
        EXPECT_GT(keyPixels(*u, kKeyboardTop + row * rowHeight, kKeyboardTop + (row + 1) * rowHeight), 1500) << "key row " << row;
    // The list stands above the entry over more than one row's header (a row is about 40 points).
    int listRows = 0;
    for (unsigned y = 0; y < kKeyboardTop; ++y) listRows += listPixels(*u, y, y + 1) > 150 ? 1 : 0;
    EXPECT_GT(listRows, 60) << "points of list height over the keyboard";
    // The tap beside the entry lowered the keyboard: the white entry back at the dialog's foot, where
    // the keys were.
    EXPECT_GT(d->whitePixels(70, 236, 320, 256), 3000);
    EXPECT_LT(u->whitePixels(70, 236, 320, 256), 300);
    EXPECT_EQ(client.log().find("Hid overlay: QVChatMenu"), std::string::npos) << "the tap beside the entry does nothing else";
}

// The rename dialog reached from the HUD's menu: the entry, and its change button once risen.
constexpr const char* kMenuButton = "451,291";
constexpr const char* kProfileButton = "155,102";
constexpr const char* kEditButton = "265,74";
constexpr const char* kNameEntry = "190,155";
constexpr const char* kChangeNameButton = "340,87";

TEST(ClientKeyboardRun, AnErrorPopupLowersTheKeyboardRatherThanOpenUnderIt) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "command-replies",
                             R"({"service": "players.players", "method": "update_name", "reply": {"success": false, "reason": "NAME_TAKEN"}})");
    qvtest::HeadlessClient client;
    const auto typed = client.path("typed.png"), refused = client.path("refused.png");
    ASSERT_TRUE(client.start(server, kPastStartupPopups + " --tap-at 15:" + kMenuButton + " --after-log 'Showing dialog: QVMainMenu' --tap-at 15:" +
                                         kProfileButton + " --after-log 'Showing dialog: QVProfileMenu' --tap-at 15:" + kEditButton +
                                         " --after-log 'Showing dialog: QVChangeNameDialog' --tap-at 15:" + kNameEntry +
                                         " --type-at 18:'Lady Ann' --screenshot-at 20:'" + typed.string() + "' --tap-at 22:" + kChangeNameButton +
                                         " --after-log 'Showing dialog: QVErrorPopup' --screenshot-at 15:'" + refused.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(refused); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto t = qvtest::Screenshot::read(typed), r = qvtest::Screenshot::read(refused);
    ASSERT_TRUE(t && r);
    // The greys of the menus beneath share the keys' colour here and there: the keys are a mass of it.
    const int keys = keyPixels(*t, kKeyboardTop, 320);
    EXPECT_GT(keys, 8000) << "the keys were up while typing";
    EXPECT_LT(keyPixels(*r, kKeyboardTop, 320), keys / 4) << "and gone under the popup";
}

}  // namespace keyboardrun
