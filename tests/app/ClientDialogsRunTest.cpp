// The built client end to end with what slides and pops over the map: the error popup closed by a
// tap through the window's touch path, and a notice pushed over the uplink sliding the alert strip
// in and out. Screenshots and taps are placed after the states the client logs, never after a
// frame count, so the machine's speed changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace {

// The phone's window at scale 1: 480 × 320 points. The error popup's panel (640 × 400 design
// units, halved) is centred, its confirm button at the middle of its lower edge.
constexpr const char* kConfirmButton = "240,225";

TEST(ClientDialogsRun, ATapOnTheErrorPopupsConfirmButtonClosesItAndUndimsTheMap) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "command-replies",
                             R"({"service": "lockboxes.lockboxes", "method": "get_player_lockbox_event",
                                 "reply": {"success": false, "reason": "BATTLE_FAILURE_MAX_TOWNS"}})");
    qvtest::HeadlessClient client;
    const auto shown = client.path("shown.png"), closed = client.path("closed.png");
    // Fifteen frames after the popup shows, its 0.2 s entrance is over even at 60 frames a second:
    // the screenshot, then the tap.
    ASSERT_TRUE(client.start(server, "--after-log 'Showing dialog: QVErrorPopup' --screenshot-at 15:'" + shown.string() +
                                         "' --tap-at 15:" + kConfirmButton + " --after-log 'Hid overlay: QVErrorPopup' --screenshot-at 1:'" +
                                         closed.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(closed); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const auto before = qvtest::Screenshot::read(shown), after = qvtest::Screenshot::read(closed);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->width, 480u);
    // The panel's dark blue no longer covers the centre.
    const unsigned char* centre = after->at(240, 160);
    EXPECT_FALSE(centre[0] == 32 && centre[1] == 48 && centre[2] == 74);
    EXPECT_TRUE(before->at(240, 160)[2] > before->at(240, 160)[0]) << "the popup was up";
    // The map around where the panel was is back at full brightness: 1 / 0.6 of the dimmed one.
    for (auto [x0, y0] : {std::pair{0u, 0u}, std::pair{420u, 270u}}) {
        const double dimmed = before->brightness(x0, y0, x0 + 60, y0 + 50), lit = after->brightness(x0, y0, x0 + 60, y0 + 50);
        EXPECT_GT(dimmed, 4) << x0 << "," << y0;
        EXPECT_NEAR(lit / dimmed, 1 / 0.6, 0.2) << x0 << "," << y0 << ": " << dimmed << " then " << lit;
    }
    const std::string log = client.log();
    EXPECT_NE(log.find("Hid overlay: QVErrorPopup"), std::string::npos) << log;
}

TEST(ClientDialogsRun, APushedGrowlSlidesTheAlertStripInWithWhiteTextAndOutAgain) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), during = client.path("during.png"), after = client.path("after.png");
    ASSERT_TRUE(client.start(server, "--after-log 'goToState : STARTING --> IDLE' --screenshot-at 1:'" + before.string() +
                                         "' --after-log 'Alert strip down' --screenshot-at 1:'" + during.string() +
                                         "' --after-log 'Alert strip up' --screenshot-at 1:'" + after.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(before) && client.log().find("--> IDLE") != std::string::npos; }))
        << client.log();
    qvtest::devServerControl(server, "POST", "uplink/push",
                             R"({"type": "server_message",
                                 "payload": [{"message": "SEND_GROWL", "data": {"body": "RESEARCH COMPLETE"}}]})");
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(after); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const auto up = qvtest::Screenshot::read(before), down = qvtest::Screenshot::read(during), gone = qvtest::Screenshot::read(after);
    ASSERT_TRUE(up && down && gone);
    // The strip is 28 points high at the top edge: black at 70 % over the map and the HUD, so no
    // pixel of it is as bright as most of the map's, but for the notice in white.
    const auto lit = [](const qvtest::Screenshot& s, unsigned y0, unsigned y1) { return s.fractionBrighterThan(0, y0, 480, y1, 90); };
    EXPECT_GT(lit(*up, 0, 28), 0.5) << "the map shows where the strip comes";
    EXPECT_LT(lit(*down, 2, 26), 0.15) << "the dark strip covers the top edge";
    EXPECT_GT(down->whitePixels(0, 2, 480, 26), 40) << "the notice in white";
    EXPECT_GT(lit(*down, 32, 80), 0.5) << "nothing under the strip is darkened";
    EXPECT_GT(lit(*gone, 0, 28), 0.5) << "the strip is up out of sight again";
    // The HUD's resource amounts are white text at the top edge too: once the strip is up again
    // the white there is theirs alone (amounts run on the wall clock and may change a few digits
    // meanwhile).
    EXPECT_NEAR(gone->whitePixels(0, 0, 480, 28), up->whitePixels(0, 0, 480, 28), 150);
    const std::string log = client.log();
    EXPECT_EQ(log.find("Alert strip down"), log.rfind("Alert strip down")) << "one notice, one slide\n" << log;
}

}  // namespace
