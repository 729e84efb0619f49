// The built client's HUD end to end: qvclient runs headless against its development server with a
// fixed frame step, and its screenshots, placed after the states it logs, show the HUD's plates and
// texts where the layout puts them, the amounts a later reply brings and the reward a tap claims.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace {

// The phone's window at scale 1 (480 x 320 points); the layout is authored at twice that. The
// column starts at (5, 45) with the mission button; the fixture player has a guild and no offer,
// so the random reward button comes next, 48 + 4 points lower.
constexpr unsigned kColumnX = 5, kMissionY = 45, kRewardY = 97, kButton = 48;
constexpr const char* kRewardButton = "29,121";
// Where a gain over the reward button floats: the column and the space right of it, short of the
// map's first buildings (whose lights blink green).
constexpr unsigned kFloatX1 = 104, kFloatY0 = 30, kFloatY1 = 170;
// Each run advances the scene by a thirtieth of a second a frame, however fast the machine is.
constexpr const char* kFrameStep = "--frame-step 0.0333333 ";

using Pixel = std::function<bool(const unsigned char*)>;
bool hudYellow(const unsigned char* p) { return p[0] > 200 && p[1] > 180 && p[2] < 80; }
bool white(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
// The generated pictures' colours: the plates (50, 70, 110), the open reward (230, 170, 40) and
// the closed one (140, 90, 40), each a flat fill inside a darker rim.
Pixel hudNear(int r, int g, int b) {
    return [=](const unsigned char* p) { return std::abs(p[0] - r) < 14 && std::abs(p[1] - g) < 14 && std::abs(p[2] - b) < 14; };
}
bool green(const unsigned char* p) { return p[1] > 120 && p[1] > p[0] + 60 && p[1] > p[2] + 60; }

int hudCount(const qvtest::Screenshot& s, unsigned x0, unsigned y0, unsigned x1, unsigned y1, const Pixel& test) {
    int n = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) n += test(s.at(x, y)) ? 1 : 0;
    return n;
}

// The green pixels of `shot` in the box that were not green in `base`: how many, and their mean row.
struct NewGreen {
    int count = 0;
    double meanY = 0;
};
NewGreen newGreen(const qvtest::Screenshot& base, const qvtest::Screenshot& shot, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    NewGreen r;
    double sum = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            if (green(shot.at(x, y)) && !green(base.at(x, y))) {
                ++r.count;
                sum += y;
            }
    r.meanY = r.count ? sum / r.count : 0;
    return r;
}

// The gateway's recorded request bodies that name a command.
int hudRequestsNaming(const qvtest::DevServerProcess& server, const std::string& method) {
    const platform::Value recorded = qvtest::devServerControl(server, "GET", "requests")["requests"];
    int n = 0;
    if (!recorded.isArray()) return n;
    for (const auto& r : recorded.array())
        if (r["path"].stringValue().find("json_gateway") != std::string::npos)
            n += r["body"].stringValue().find(method) != std::string::npos ? 1 : 0;
    return n;
}

TEST(ClientHudRun, TheWorldMapShowsTheHUDWithTheFixtureGoldAndResources) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto shot = client.path("hud.png");
    ASSERT_TRUE(client.start(server, std::string(kFrameStep) + "--after-log 'HIDE RADAR' --screenshot-at 30:'" + shot.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(shot); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto picture = qvtest::Screenshot::read(shot);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 480u);
    // Gold "250" in hudYellow at the top right; the four amounts in white in the strip at the top
    // middle, one per quarter.
    EXPECT_GT(hudCount(*picture, 330, 4, 420, 26, hudYellow), 20) << "gold";
    for (unsigned x : {140u, 190u, 240u, 290u})
        EXPECT_GT(hudCount(*picture, x, 4, x + 45, 24, white), 10) << "strip at " << x;
    // The generated plates: the mission button's timer look (the fixture's limited goal is running),
    // the menu button's at the bottom right, and the ready reward's open chest.
    EXPECT_GT(hudCount(*picture, kColumnX, kMissionY, kColumnX + kButton, kMissionY + kButton, hudNear(200, 60, 60)), 600) << "mission timer plate";
    EXPECT_GT(hudCount(*picture, 427, 267, 475, 315, hudNear(50, 70, 110)), 600) << "menu plate";
    EXPECT_GT(hudCount(*picture, kColumnX, kRewardY, kColumnX + kButton, kRewardY + kButton, hudNear(230, 170, 40)), 600) << "open reward";
    // Nothing of the HUD over the middle of the map.
    EXPECT_EQ(hudCount(*picture, 200, 150, 280, 170, hudYellow), 0);
}

TEST(ClientHudRun, ALaterReplysAmountsAndAClaimedRewardShowOverTheMap) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), after = client.path("after.png");
    // The tap waits for a notice the test pushes once the new amounts are set, so the claim's
    // reply is the first to carry them.
    ASSERT_TRUE(client.start(server, std::string(kFrameStep) + "--after-log 'HIDE RADAR' --screenshot-at 30:'" + before.string() +
                                         "' --after-log 'Alert strip up' --tap-at 2:" + kRewardButton +
                                         " --after-log 'commandDidFinishLoading: rewards.rewards.claim_random_timed_reward'"
                                         " --screenshot-at 2:'" + after.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(before); })) << client.log();
    qvtest::devServerControl(server, "POST", "metadata",
                             R"({"player": {"_explicitType": "QVPlayerModel", "player_id": "1001", "player_name": "Commander",
                                            "level": 3, "experience": 450, "number_of_towns": 2, "guild_id": "g1",
                                            "resources": {"1": 3, "2": 4, "5": 2, "6": 7}, "immunity_type": 0}})");
    qvtest::devServerControl(server, "POST", "uplink/push",
                             R"({"type": "server_message", "payload": [{"message": "SEND_GROWL", "data": {"body": "SUPPLIES"}}]})");
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(after); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const auto a = qvtest::Screenshot::read(before), c = qvtest::Screenshot::read(after);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(hudRequestsNaming(server, "claim_random_timed_reward"), 1) << "one tap, one claim";
    // Four-digit amounts became single digits: far less white in each quarter of the strip. Only
    // the strip's plate counts: the home town's placard names show just under it.
    for (unsigned x : {140u, 190u, 240u, 290u}) {
        const int was = hudCount(*a, x, 4, x + 45, 21, white), is = hudCount(*c, x, 4, x + 45, 21, white);
        EXPECT_GT(was, 10) << x;
        EXPECT_LT(is * 2, was) << "strip at " << x << ": " << was << " then " << is;
    }
    // The claimed reward's "+100" shows in green over the button, which now shows the closed chest.
    // Its rise and fade follow the frames under the frame step, so two frames after the reply it
    // has barely begun to rise however slowly the machine drew them.
    const NewGreen gain = newGreen(*a, *c, 0, kFloatY0, kFloatX1, kFloatY1);
    EXPECT_GT(gain.count, 15) << "the gain shows";
    EXPECT_GT(gain.meanY, kRewardY) << "over the button";
    EXPECT_LT(gain.meanY, kRewardY + kButton);
    EXPECT_GT(hudCount(*c, kColumnX, kRewardY, kColumnX + kButton, kRewardY + kButton, hudNear(140, 90, 40)), 600) << "closed reward";
    EXPECT_EQ(hudCount(*c, kColumnX, kRewardY, kColumnX + kButton, kRewardY + kButton, hudNear(230, 170, 40)), 0);
}

TEST(ClientHudRun, AClaimReplyWhoseRewardsAreTextLogsOnceAndShowsNothing) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "command-replies",
                             R"({"service": "rewards.rewards", "method": "claim_random_timed_reward",
                                 "reply": {"success": true, "rewards": "100 iron"}})");
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), after = client.path("after.png");
    ASSERT_TRUE(client.start(server, std::string(kFrameStep) + "--after-log 'HIDE RADAR' --screenshot-at 30:'" + before.string() +
                                         "' --tap-at 31:" + kRewardButton +
                                         " --after-log 'commandDidFinishLoading: rewards.rewards.claim_random_timed_reward'"
                                         " --screenshot-at 2:'" + after.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(after); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const std::string log = client.log();
    const std::string line = "claim reply's \"rewards\" is not a dictionary";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
    EXPECT_EQ(log.find("QVRareRandomTimedRewardMenu"), std::string::npos) << "no rare dialog";
    EXPECT_EQ(hudRequestsNaming(server, "claim_random_timed_reward"), 1);
    const auto a = qvtest::Screenshot::read(before), b = qvtest::Screenshot::read(after);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(newGreen(*a, *b, 0, kFloatY0, kFloatX1, kFloatY1).count, 0) << "no floating text";
    // The spinner stopped: the button is enabled again and shows its open chest, nothing turning
    // over it (the reply left the reward ready).
    EXPECT_GT(hudCount(*b, kColumnX, kRewardY, kColumnX + kButton, kRewardY + kButton, hudNear(230, 170, 40)),
              hudCount(*a, kColumnX, kRewardY, kColumnX + kButton, kRewardY + kButton, hudNear(230, 170, 40)) - 40);
}

}  // namespace
