// The built client's first run end to end: the development server's tutorial flag cleared, the
// client shows the start scene, whose sync the step file's canned reply answers (the server gets
// none), then the map with the overlay. Taps through the touch path on Done, the pointed hex and the
// pointed button; a canned uplink result completes the waiting step and jumps over the next one;
// Done on the last step finishes: one "finish_tutorial", then the uplink subscribed and the first
// real sync. A second client killed on the third step resumes at the second, set up again, with the
// first step's canned sync still answering. Taps and screenshots wait for logged states.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace {

// The tablet's window, 1024 × 768 points, the map at zoom 1 on the home town (0, 0): hex (1, 1),
// open ground of the home town, lies at (662, 427). The step boxes are 600 × 200 points, 20 points
// in from their corner, with Done 16 points in from the box's bottom-right corner.
constexpr const char* kIntroDone = "524,708";
constexpr const char* kHex = "662,427";
constexpr const char* kBuildButton = "900,687";
constexpr const char* kOutroDone = "908,708";

struct Recorded {
    std::vector<std::string> tutorialLogs;  // the uploaded "TUTORIAL" records, in order
    std::vector<std::string> commands;      // the gateway batches' methods, in order
    std::vector<std::string> uplink;        // the uplink messages' types
};

Recorded recorded(const qvtest::DevServerProcess& server) {
    Recorded out;
    const platform::Value requests = qvtest::devServerControl(server, "GET", "requests")["requests"];
    if (!requests.isArray()) return out;
    for (const auto& r : requests.array()) {
        const std::string path = r["path"].stringValue(), body = r["body"].stringValue();
        if (path.find("log_simple_message") != std::string::npos) {
            if (body.find("message_type=TUTORIAL") == std::string::npos) continue;
            // "message=message=<name>,message_type=..."
            const auto from = body.find("message=message=");
            if (from == std::string::npos) continue;
            const auto start = from + 16;
            out.tutorialLogs.push_back(body.substr(start, body.find(',', start) - start));
        } else if (path.find("json_gateway") != std::string::npos) {
            for (const char* m : {"\"sync\"", "\"finish_tutorial\"", "\"subscribe\""})
                if (body.find(m) != std::string::npos) out.commands.push_back(std::string(m).substr(1, std::string(m).size() - 2));
        }
    }
    return out;
}

}  // namespace

TEST(ClientTutorialRun, TheScriptRunsFromTheStartSceneToTheFinishAndTheGameThenStarts) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "tutorial", R"({"complete": false})");
    qvtest::HeadlessClient client;
    client.drawEveryFrame = true;  // the tutorial's pointers and scenes in motion, under the sanitizers
    const auto intro = client.path("intro.png"), hex = client.path("hex.png"), done = client.path("done.png");
    const std::string flags = std::string("--device tablet --after-log 'QVStartTutorialScene: synced' --screenshot-at 30:'") + intro.string() +
                              "' --tap-at 32:" + kIntroDone + " --after-log 'QVTutorial: step 1 \"hex\"' --screenshot-at 20:'" +
                              hex.string() + "' --tap-at 22:" + kHex + " --after-log 'QVTutorial: step 2 \"menu\"' --tap-at 20:" +
                              kBuildButton + " --after-log 'QVTutorial: step 5 \"outro\"' --tap-at 20:" + kOutroDone +
                              " --after-log 'XKUplinkClient : Client subscribed.' --screenshot-at 10:'" + done.string() + "'";
    ASSERT_TRUE(client.start(server, flags));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(done); }, std::chrono::minutes(6))) << client.log();
    // The log records go up on their own: all six are at the server before the client stops.
    EXPECT_TRUE(client.waitFor([&] { return recorded(server).tutorialLogs.size() >= 6; })) << client.log();
    EXPECT_EQ(client.stop(), 0) << client.err();
    EXPECT_EQ(client.err().find("AddressSanitizer"), std::string::npos) << client.err();

    const std::string log = client.log();
    EXPECT_NE(log.find("QVTutorial: 1 canned uplink results"), std::string::npos) << log;
    EXPECT_NE(log.find("Showing dialog: QVBuildingStoreMenu"), std::string::npos) << log;
    // The outro stands alone: the build menu the steps opened closed before it showed.
    const auto outro = log.find("Showing dialog: QVGenericMenu", log.find("QVTutorial: step 5 \"outro\""));
    ASSERT_NE(outro, std::string::npos) << log;
    EXPECT_LT(log.find("Hid overlay: QVBuildingStoreMenu"), outro) << log;
    EXPECT_EQ(log.find("step 4 \"skipped\""), std::string::npos) << log;
    const Recorded r = recorded(server);
    EXPECT_EQ(r.tutorialLogs, (std::vector<std::string>{"intro", "hex", "menu", "wait", "outro", "finish_tutorial"}));
    // The start scene's sync was answered by the canned reply: the first sync the server saw came
    // after the finish and the uplink's subscription.
    ASSERT_EQ(std::count(r.commands.begin(), r.commands.end(), "finish_tutorial"), 1);
    ASSERT_FALSE(r.commands.empty());
    EXPECT_EQ(r.commands.front(), "finish_tutorial");
    const auto subscribe = std::find(r.commands.begin(), r.commands.end(), "subscribe");
    ASSERT_NE(subscribe, r.commands.end());
    EXPECT_NE(std::find(subscribe, r.commands.end(), "sync"), r.commands.end());
    // Every reply now says the tutorial is done.
    EXPECT_TRUE(qvtest::devServerControl(server, "GET", "tutorial")["complete"].boolValue());

    const auto introShot = qvtest::Screenshot::read(intro), hexShot = qvtest::Screenshot::read(hex), doneShot = qvtest::Screenshot::read(done);
    ASSERT_TRUE(introShot && hexShot && doneShot);
    // The yellow arrow right of the HUD's level, pointing at it; the message box at the bottom left.
    EXPECT_GT(introShot->near(60, 0, 260, 90, 255, 226, 0), 800);
    EXPECT_GT(introShot->near(30, 560, 610, 740, 88, 24, 112), 40000);
    EXPECT_LT(introShot->near(640, 560, 1000, 740, 88, 24, 112), 2000) << "the box stands at its own corner";
    // On the hex step the arrow stands above the hex, the box at the top right.
    EXPECT_GT(hexShot->near(612, 250, 712, 427, 255, 226, 0), 800);
    EXPECT_GT(hexShot->near(414, 30, 994, 210, 88, 24, 112), 40000);
    // After the finish neither box nor arrow is left.
    EXPECT_LT(doneShot->near(0, 0, 1024, 768, 88, 24, 112), 3000);
}

TEST(ClientTutorialRun, AClientStoppedOnTheThirdStepResumesAtTheSecondWithTheFirstStepsCannedSync) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "tutorial", R"({"complete": false})");
    qvtest::HeadlessClient client;
    ASSERT_TRUE(client.start(server, std::string("--device tablet --after-log 'QVStartTutorialScene: synced' --tap-at 30:") + kIntroDone +
                                         " --after-log 'QVTutorial: step 1 \"hex\"' --tap-at 22:" + kHex));
    ASSERT_TRUE(client.waitForLog("QVTutorial: step 2 \"menu\"")) << client.log();
    // The step's record goes up after the step is set up: the server holds it before the kill.
    ASSERT_TRUE(client.waitFor([&] { return recorded(server).tutorialLogs.size() >= 3; })) << client.log();
    ASSERT_TRUE(client.kill());
    const auto before = recorded(server);
    EXPECT_EQ(before.tutorialLogs, (std::vector<std::string>{"intro", "hex", "menu"}));

    // The same data folder: the resume point is in its user defaults.
    const auto resumed = client.path("resumed.png");
    ASSERT_TRUE(client.start(server, "--device tablet --after-log 'QVStartTutorialScene: synced' --screenshot-at 20:'" + resumed.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(resumed); })) << client.log();
    EXPECT_EQ(client.stop(), 0) << client.err();
    const std::string log = client.log();
    const auto second = log.rfind("QVTutorial: start at step 1 of 6");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("QVTutorial: step 1 \"hex\"", second), std::string::npos) << log;
    const auto after = recorded(server);
    EXPECT_EQ(after.tutorialLogs, (std::vector<std::string>{"intro", "hex", "menu", "hex"}));
    EXPECT_EQ(std::count(after.commands.begin(), after.commands.end(), "sync"), 0) << "the start scenes' syncs were both canned";
    EXPECT_EQ(std::count(after.commands.begin(), after.commands.end(), "finish_tutorial"), 0);
    const auto shot = qvtest::Screenshot::read(resumed);
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->near(414, 30, 994, 210, 88, 24, 112), 40000) << "the hex step's box, set up again";
}
