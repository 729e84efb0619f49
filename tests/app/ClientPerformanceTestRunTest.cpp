// The built client with --performance-test: after log-in the benchmark scene takes the game's
// place, and its atlas steps load each atlas of the bundle in turn, a second apart on the real
// clock, the ground atlas twice since its unload step let it go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessClient.h"
#include "support/DevServerProcess.h"

namespace {

TEST(ClientPerformanceTestRun, TheBenchmarkReplacesTheGameAndLoadsEachAtlasInTurn) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    ASSERT_TRUE(client.start(server, "--device tablet --performance-test"));
    ASSERT_TRUE(client.waitForLog("Loading texture atlas: units")) << client.log() << client.err();
    EXPECT_EQ(client.stop(), 0);

    const std::string log = client.log();
    const auto start = log.find("Starting the performance test");
    ASSERT_NE(start, std::string::npos) << log;
    std::vector<std::string> loads;
    const std::string mark = "Loading texture atlas: ";
    for (auto at = log.find(mark, start); at != std::string::npos && loads.size() < 5; at = log.find(mark, at + 1))
        loads.push_back(log.substr(at + mark.size(), log.find('\n', at) - at - mark.size()));
    EXPECT_EQ(loads, (std::vector<std::string>{"map_props", "map_ground", "map_ground", "battle", "units"})) << log;
}

}  // namespace
