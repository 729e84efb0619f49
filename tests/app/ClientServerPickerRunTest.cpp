// The built client's developer server picker end to end: headless with the picker on, the
// development server's list, and a saved default that confirms itself after its countdown; and
// the emergency-off keyword, which starts the game on the production address unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "HeadlessClient.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "support/TestPaths.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace fs = std::filesystem;

namespace {

// Paths the server recorded for the game's gateway.
std::vector<std::string> gatewayPaths(const qvtest::DevServerProcess& server) {
    std::vector<std::string> out;
    const platform::Value all = qvtest::devServerControl(server, "GET", "requests")["requests"];
    if (!all.isArray()) return out;
    for (const platform::Value& q : all.array())
        if (q["path"].stringValue().find("json_gateway") != std::string::npos) out.push_back(q["path"].stringValue());
    return out;
}

// The saved default server in the client's user defaults, before it starts.
void saveDefault(const qvtest::HeadlessClient& client, const std::string& name) {
    platform::UserDefaults defaults(client.path("data") / "Library" / "Preferences" / "qvclient.plist");
    defaults.setString("XK_SERVER_SELECTOR_KEY", name);
}

std::string listFlag(const qvtest::DevServerProcess& server) {
    return "--server-list http://127.0.0.1:" + std::to_string(server.port());
}

TEST(ClientServerPickerRun, ASavedDefaultLogsInThroughTheQAServersTagAndReachesTheGame) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    saveDefault(client, "qa-local-devserver");
    ASSERT_TRUE(client.start(server, listFlag(server), "SKIP_SERVER_SELECTOR=NO"));
    ASSERT_TRUE(client.waitForLog("--> IDLE")) << client.log();
    EXPECT_EQ(client.stop(), 0) << client.err();

    const std::string log = client.log();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/local/";
    EXPECT_NE(log.find("server picker: base server address " + base), std::string::npos) << log;
    const auto paths = gatewayPaths(server);
    ASSERT_FALSE(paths.empty());
    for (const auto& p : paths) EXPECT_EQ(p, "/local/index.php/json_gateway");
}

TEST(ClientServerPickerRun, TheEmergencyOffKeywordStartsOnTheProductionAddressWithoutTheScreen) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::devServerControl(server, "POST", "faults", R"({"path": "/servers/qv/.json", "kind": "status", "status": 200, "body": "secret"})");
    qvtest::HeadlessClient client;

    // A bundle whose production address is a closed local port: the source bundle's files and the
    // build's generated ones, with the server settings replaced.
    const fs::path bundle = client.path("bundle");
    fs::create_directories(bundle);
    for (const fs::path& root : {fs::path(qvtest::bundleDir()), fs::path(qvtest::binaryDir()) / "bundle"})
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename() != "server_settings.plist" && !fs::exists(bundle / entry.path().filename()))
                fs::create_symlink(entry.path(), bundle / entry.path().filename());
    {
        std::ifstream in(fs::path(qvtest::bundleDir()) / "server_settings.plist");
        std::string settings((std::istreambuf_iterator<char>(in)), {});
        const std::string prod = "https://game.qv.invalid/qv/";
        const auto at = settings.find(prod);
        ASSERT_NE(at, std::string::npos);
        settings.replace(at, prod.size(), "http://127.0.0.1:9/qv/");
        std::ofstream(bundle / "server_settings.plist") << settings;
    }
    const std::string cmd = "SKIP_SERVER_SELECTOR=no QV_BUNDLE_DIR='" + bundle.string() + "'";
    ASSERT_TRUE(client.start(server, listFlag(server), cmd));
    ASSERT_TRUE(client.waitForLog("crash-report service: not available")) << client.log();  // doneSelectingServer ran
    EXPECT_EQ(client.stop(), 0) << client.err();

    const std::string log = client.log();
    EXPECT_NE(log.find("server picker: base server address http://127.0.0.1:9/qv/"), std::string::npos) << log;
    EXPECT_EQ(log.find("QA servers listed"), std::string::npos) << log;
    EXPECT_TRUE(gatewayPaths(server).empty());
}

}  // namespace
