// The built client's timed events end to end: qvclient runs headless against its development
// server with a fixed frame step. After the log-in it asks once for the event boards and for the
// offered bundles, shows the first bundle to run out on the HUD's sale button with its countdown,
// asks once for the limited-time offer, and fetches the goals when the server pushes that they
// changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

namespace {

// The recorded command batches (any gateway) that name a command.
int requestsNaming(const qvtest::DevServerProcess& server, const std::string& method) {
    const platform::Value recorded = qvtest::devServerControl(server, "GET", "requests")["requests"];
    int n = 0;
    if (!recorded.isArray()) return n;
    for (const auto& r : recorded.array())
        n += r["body"].stringValue().find("\"" + method + "\"") != std::string::npos ? 1 : 0;
    return n;
}

int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ClientEventsRun, TheBundleCountsDownOnTheHUDTheBoardsAreAskedOnceAndPushedGoalsAreFetched) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // The log-in of a player whose HUD shows the offer badge (the fixture's player does not: the
    // small phone's column has no room for a fourth button over the context menus).
    std::ifstream in(std::filesystem::path(qvtest::devserverFixturesDir()) / "commands" / "start.game.load.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string load = text.str();
    const std::string off = "\"show_badge_bundle\": false";
    const auto at = load.find(off);
    ASSERT_NE(at, std::string::npos);
    load.replace(at, off.size(), "\"show_badge_bundle\": true");
    qvtest::devServerControl(server, "POST", "replies", R"({"service": "start.game", "method": "load", "reply": )" + load + "}");
    qvtest::HeadlessClient client;
    const auto shot = client.path("hud.png");
    ASSERT_TRUE(client.start(server, "--frame-step 0.0333333 --after-log 'HIDE RADAR' --screenshot-at 30:'" + shot.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(shot); })) << client.log();
    qvtest::devServerControl(server, "POST", "uplink/push", R"({"type": "server_message", "payload": [{"message": "UPDATE_GOALS"}]})");
    ASSERT_TRUE(client.waitFor([&] { return requestsNaming(server, "get_goals") > 0; })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    EXPECT_EQ(requestsNaming(server, "get_leaderboard_infos"), 1);
    EXPECT_GE(requestsNaming(server, "get_available_bundles"), 1);
    EXPECT_EQ(occurrences(client.log(), "QVPopupManager: QVLimitedTimeBundleMenu queued"), 1) << client.log();
    // The sale button second in the HUD's column (48-point buttons 4 points apart from y 45), with
    // the starter bundle's countdown in white on its lower edge: about 71 hours left.
    const auto picture = qvtest::Screenshot::read(shot);
    ASSERT_TRUE(picture);
    const auto white = [](const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; };
    const auto red = [](const unsigned char* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; };
    int plate = 0, countdown = 0;
    for (unsigned y = 97; y < 145; ++y)
        for (unsigned x = 5; x < 53; ++x) {
            plate += red(picture->at(x, y)) ? 1 : 0;
            countdown += white(picture->at(x, y)) && y >= 133 ? 1 : 0;
        }
    EXPECT_GT(plate, 600) << "the sale button's plate";
    EXPECT_GT(countdown, 8) << "the countdown on its lower edge";
}
