// The built client end to end with the map's context menus: a tap on an enemy building opens the
// tile menu with its order button, a tap in the player's own territory the build menu. Taps and
// screenshots wait for the states the client logs, never for a frame count alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerProcess.h"

namespace {

// The tablet's window, 1024 × 768 points, at zoom 1 on the home town (0, 0): hex (x, y) lies at
// (512 + 100·(x + y/2), 384 + 43.3·y). The fixture's enemy bunker stands on (-1, -3); hex (1, -2) is
// open ground inside the home town.
constexpr const char* kEnemyBuilding = "262,254";
constexpr const char* kOwnGround = "512,297";

// How many pixels of the box are near the colour.
int near(const qvtest::Screenshot& s, unsigned x0, unsigned y0, unsigned x1, unsigned y1, int r, int g, int b) {
    int n = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) {
            const unsigned char* p = s.at(x, y);
            n += std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30 ? 1 : 0;
        }
    return n;
}

TEST(ClientMapMenusRun, ATapOnTheEnemyBuildingShowsTheTileMenuAndOneOnOwnGroundTheBuildMenu) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto before = client.path("before.png"), tileMenu = client.path("tile.png"), buildMenu = client.path("build.png");
    ASSERT_TRUE(client.start(server, std::string("--device tablet --after-log 'FinishLoading: players.players.sync' --screenshot-at 2:'") +
                                         before.string() + "' --tap-at 3:" + kEnemyBuilding +
                                         " --after-log 'Showing dialog: QVTileContextMenu' --screenshot-at 10:'" + tileMenu.string() +
                                         "' --tap-at 12:" + kOwnGround + " --after-log 'Showing dialog: QVBuildContextMenu' --screenshot-at 10:'" +
                                         buildMenu.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(buildMenu); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const std::string log = client.log();
    EXPECT_NE(log.find("Showing dialog: QVTileContextMenu"), std::string::npos) << log;
    EXPECT_EQ(log.find("menu not available: QVTileContextMenu"), std::string::npos) << log;

    const auto map = qvtest::Screenshot::read(before), tile = qvtest::Screenshot::read(tileMenu), build = qvtest::Screenshot::read(buildMenu);
    ASSERT_TRUE(map && tile && build);
    ASSERT_EQ(tile->width, 1024u);
    // The menu's dark teal panel along the bottom edge, where the map showed before.
    const unsigned top = 768 - 160;
    const int panelBefore = near(*map, 0, top, 1024, 768, 24, 70, 64);
    const int panel = near(*tile, 0, top, 1024, 768, 24, 70, 64);
    EXPECT_GT(panel, 20000) << "panel pixels: " << panel << ", before " << panelBefore;
    // The HUD's plates along the bottom edge come near that colour too; the panel adds far more.
    EXPECT_GT(panel - panelBefore, 15000);
    // The red order button at the panel's right end carries "ATTACK" in white.
    const int red = near(*tile, 512, top, 1024, 768, 190, 40, 30);
    EXPECT_GT(red, 1500) << red;
    EXPECT_GT(tile->whitePixels(512, top, 1024, 768), 60);
    // The build menu replaced it: the same panel, one red button.
    EXPECT_GT(near(*build, 0, top, 1024, 768, 24, 70, 64), 20000);
    EXPECT_NE(log.find("Showing dialog: QVBuildContextMenu"), std::string::npos) << log;
}

}  // namespace
