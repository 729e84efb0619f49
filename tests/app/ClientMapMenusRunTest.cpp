// The built client end to end with the map's context menus: a tap on an enemy building opens the
// tile menu with its order button, a tap in the player's own territory the build menu; the home
// town's placard and an army's arrow band over the map, a tap through a placard onto the hex
// beneath, and a menu that closes over the map clearing the selection. Taps and screenshots wait
// for the states the client logs, never for a frame count alone.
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

// The tablet's window, 1024 × 768 points, at zoom 1 on the home town (0, 0): hex (x, y) lies at
// (512 + 100·(x + y/2), 384 + 43.3·y). The fixture's enemy bunker stands on (-1, -3); hex (1, -2) is
// open ground inside the home town.
constexpr const char* kEnemyBuilding = "262,254";
constexpr const char* kOwnGround = "512,297";
// The order button of that building's menu, first of its order, message and bookmark buttons at the
// panel's right end.
constexpr const char* kAttackButton = "641,687";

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
    const int panelBefore = map->near(0, top, 1024, 768, 24, 70, 64);
    const int panel = tile->near(0, top, 1024, 768, 24, 70, 64);
    EXPECT_GT(panel, 20000) << "panel pixels: " << panel << ", before " << panelBefore;
    // The HUD's plates along the bottom edge come near that colour too; the panel adds far more.
    EXPECT_GT(panel - panelBefore, 15000);
    // The red order button at the panel's right end carries "ATTACK" in white.
    const int red = tile->near(512, top, 1024, 768, 190, 40, 30);
    EXPECT_GT(red, 1500) << red;
    EXPECT_GT(tile->whitePixels(512, top, 1024, 768), 60);
    // The build menu replaced it: the same panel, one red button.
    EXPECT_GT(build->near(0, top, 1024, 768, 24, 70, 64), 20000);
    EXPECT_NE(log.find("Showing dialog: QVBuildContextMenu"), std::string::npos) << log;
}

// A tap on the own command centre, whose menu replaces the open one, on a stronghold and on an open
// resource patch, on another own building, whose menu opens, and on the order button of an enemy's
// menu, which hands the order to the town
// selection: each tap first closes the menu that was open, and the client still exits cleanly,
// under the sanitizers, after all of them.
TEST(ClientMapMenusRun, TapsOnHexesWithoutABuiltMenuCloseTheOpenMenuAndTheClientExitsCleanly) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto tileMenu = client.path("tile.png"), ownCentre = client.path("centre.png"), last = client.path("last.png");
    // Own command centre (0, 0), own building (1, 0), the stronghold Hill Keep (5, -6), the open
    // patch (-4, 1); then the enemy bunker again and its menu's ATTACK button.
    const std::string flags =
        std::string("--device tablet --after-log 'FinishLoading: players.players.sync' --tap-at 2:") + kEnemyBuilding +
        " --after-log 'Showing dialog: QVTileContextMenu' --screenshot-at 10:'" + tileMenu.string() + "' --tap-at 12:512,384" +
        " --after-log 'Showing dialog: QVCommandCenterMenu' --screenshot-at 10:'" + ownCentre.string() + "' --tap-at 12:612,384" +
        " --after-log 'Showing dialog: QVResourceBuildingMenu' --tap-at 2:712,124" +
        " --after-log 'Showing dialog: QVHoldoutContextMenu' --tap-at 2:162,427" +
        " --after-log 'Showing dialog: QVResourceInfoMenu' --tap-at 2:" + kEnemyBuilding + " --tap-at 20:" + kAttackButton +
        " --after-log 'Showing dialog: QVTownSelectMenu' --screenshot-at 10:'" + last.string() + "'";
    ASSERT_TRUE(client.start(server, flags));
    // Many taps, each waiting on the state before it: a loaded machine may need more than the usual limit.
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(last); }, std::chrono::minutes(8))) << client.log();
    EXPECT_EQ(client.stop(), 0) << client.err();
    EXPECT_EQ(client.err().find("AddressSanitizer"), std::string::npos) << client.err();
    EXPECT_EQ(client.err().find("LeakSanitizer"), std::string::npos) << client.err();
    // The order went through the menu's own button: "Action!", then the town selection it asks for.
    const std::string log = client.log();
    const auto action = log.find("Action!");
    ASSERT_NE(action, std::string::npos) << log;
    EXPECT_NE(log.find("Showing dialog: QVTownSelectMenu", action), std::string::npos) << log;

    // The enemy's tile menu stood along the bottom edge; the tap on the own command centre put that
    // centre's menu in its place; the order closed the tile menu too, and the town selection took
    // its place.
    const auto withMenu = qvtest::Screenshot::read(tileMenu), after = qvtest::Screenshot::read(ownCentre),
               ordered = qvtest::Screenshot::read(last);
    ASSERT_TRUE(withMenu && after && ordered);
    const unsigned top = 768 - 160;
    const int panel = withMenu->near(0, top, 1024, 768, 24, 70, 64), left = after->near(0, top, 1024, 768, 24, 70, 64);
    EXPECT_GT(panel, 20000);
    EXPECT_GT(left, 20000) << "the command centre's menu";
    const auto centreShown = log.find("Showing dialog: QVCommandCenterMenu");
    ASSERT_NE(centreShown, std::string::npos) << log;
    EXPECT_NE(log.find("Showing dialog: QVResourceBuildingMenu", centreShown), std::string::npos) << log;
    const int afterOrder = ordered->near(0, top, 1024, 768, 24, 70, 64);
    EXPECT_GT(afterOrder, 20000) << "panel pixels under the town selection";
}

// The first row from the top of the box with a few pixels near the colour, or -1.
int topRow(const qvtest::Screenshot& s, unsigned x0, unsigned y0, unsigned x1, unsigned y1, int r, int g, int b) {
    for (unsigned y = y0; y < y1; ++y)
        if (s.near(x0, y, x1, y + 1, r, g, b) >= 3) return static_cast<int>(y);
    return -1;
}

// Pixels of the band's colour (the player's cyan) within `halfWidth` of the line from (x0, y0) to
// (x1, y1), shifted down by `shift`, for x in [from, to).
int cyanAlong(const qvtest::Screenshot& s, double x0, double y0, double x1, double y1, unsigned from, unsigned to, int shift,
              int halfWidth) {
    int n = 0;
    for (unsigned x = from; x < to; ++x) {
        const int y = static_cast<int>(y0 + (x - x0) * (y1 - y0) / (x1 - x0)) + shift;
        for (int dy = -halfWidth; dy <= halfWidth; ++dy) {
            const unsigned char* p = s.at(x, static_cast<unsigned>(y + dy));
            n += p[2] > p[0] + 80 && p[1] > p[0] + 60 ? 1 : 0;
        }
    }
    return n;
}

TEST(ClientMapMenusRun, PlacardAndArmyBandShowOverTheMapAndATapThroughAPlacardSelectsTheHexBeneathUntilTheMenuCloses) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto map = client.path("map.png"), tapped = client.path("tapped.png"), closed = client.path("closed.png");
    // The non-player town's placard ("Rebel Post") stands over open hex (-4, 4), centred on
    // (312, 557); its close button sits at the panel's top right corner.
    ASSERT_TRUE(client.start(server, std::string("--device tablet --after-log 'FinishLoading: players.players.sync' --screenshot-at 2:'") +
                                         map.string() + "' --tap-at 3:300,545 --after-log 'Showing dialog: QVEstablishOutpostMenu' --screenshot-at 10:'" +
                                         tapped.string() + "' --tap-at 12:966,627 --after-log 'Close!' --screenshot-at 10:'" + closed.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(closed); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto before = qvtest::Screenshot::read(map), selected = qvtest::Screenshot::read(tapped), after = qvtest::Screenshot::read(closed);
    ASSERT_TRUE(before && selected && after);
    ASSERT_EQ(before->width, 1024u);

    // The home town's collapsed placard, three rows above the town: the level disc (yellow) at its
    // left, the owner and base names (white) right of it; nothing of it at the town's own hex.
    const int disc = before->near(420, 190, 460, 250, 245, 205, 60);
    EXPECT_GT(disc, 120) << "level disc pixels: " << disc;
    EXPECT_GT(before->whitePixels(456, 190, 560, 250), 40);
    EXPECT_LT(before->near(492, 364, 532, 404, 245, 205, 60), 10);

    // The fixture's army marching from the home town to the rival base (5, 3), a third of the way
    // out at log-in: cyan arrows along the rest of its route, none in a strip beside it.
    const int band = cyanAlong(*before, 512, 384, 1162, 513.9, 770, 1020, 0, 3);
    const int beside = cyanAlong(*before, 512, 384, 1162, 513.9, 770, 1020, 20, 3);
    EXPECT_GT(band, 200) << "band pixels " << band << ", beside " << beside;
    EXPECT_LT(beside, band / 10);

    // The placards stay put while the menu is open and the map's tiles redraw every frame.
    const int discTop = topRow(*before, 420, 120, 460, 260, 245, 205, 60);
    EXPECT_GT(discTop, 150);
    EXPECT_EQ(topRow(*selected, 420, 120, 460, 260, 245, 205, 60), discTop);

    // The tap went through the placard to the hex beneath: its outpost menu opened, and the hex
    // (below the placard's edge) lights up with the selection and the town preview.
    const std::string log = client.log();
    EXPECT_NE(log.find("Showing dialog: QVEstablishOutpostMenu"), std::string::npos) << log;
    // The open ground is tan; the selection and the preview tint it blue-grey.
    const auto blueOverRed = [](const qvtest::Screenshot& s) {
        double sum = 0;
        for (unsigned y = 552; y < 572; ++y)
            for (unsigned x = 292; x < 332; ++x) sum += s.at(x, y)[2] - s.at(x, y)[0];
        return sum / (40 * 20);
    };
    const double plain = blueOverRed(*before), lit = blueOverRed(*selected), cleared = blueOverRed(*after);
    EXPECT_GT(lit, plain + 30) << plain << " -> " << lit;
    // Closing the menu deselects the hex and hides the preview: the ground looks as before.
    EXPECT_NEAR(cleared, plain, 5) << plain << " -> " << lit << " -> " << cleared;
}

// At log-in the camera stands on the home town. On the phones' short screens the town's placard,
// three rows above a large base, started under the HUD's resource strip; it must show whole, below
// the strip, on every device: at log-in, and after the BASES button took the camera to the outpost
// (12, -7) and back home, a jump straight onto the town's hex.
TEST(ClientMapMenusRun, TheHomePlacardShowsBelowTheResourceStripAtLogInAndAfterTheBasesButtonOnEveryDevice) {
    struct Profile {
        const char* device;
        unsigned width, height, stripBottom;  // the strip's lower edge as the HUD's layout puts it
        const char* bases;                    // the BASES button, left of MENU at the bottom right
    } profiles[] = {{"phone", 480, 320, 22, "398,291"}, {"tall", 568, 320, 22, "486,291"}, {"tablet", 1024, 768, 44, "860,710"}};
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.device);
        qvtest::DevServerProcess server;
        ASSERT_TRUE(server.running()) << server.error();
        qvtest::HeadlessClient client;
        const auto login = client.path(std::string(p.device) + ".png"), outpost = client.path(std::string(p.device) + "-outpost.png"),
                   back = client.path(std::string(p.device) + "-back.png");
        ASSERT_TRUE(client.start(server, std::string("--device ") + p.device +
                                             " --frame-step 0.0333333 --after-log 'FinishLoading: players.players.sync' --screenshot-at 2:'" +
                                             login.string() + "' --tap-at 4:" + p.bases +
                                             " --after-log 'placard of the town at 12,-7 stands clear' --screenshot-at 2:'" + outpost.string() +
                                             "' --tap-at 4:" + p.bases + " --after-log 'map: jump to 0,0' --screenshot-at 10:'" + back.string() +
                                             "'"));
        ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(back); })) << client.log();
        ASSERT_EQ(client.stop(), 0) << client.err();
        const std::string log = client.log();
        const auto home = log.find("map: jump to 0,0");
        ASSERT_NE(home, std::string::npos) << log;
        EXPECT_NE(log.find("placard of the town at 0,0 stands clear", home), std::string::npos) << log;
        for (const auto& shot : {login, outpost, back}) {
            SCOPED_TRACE(shot.filename().string());
            const auto s = qvtest::Screenshot::read(shot);
            ASSERT_TRUE(s);
            ASSERT_EQ(s->width, p.width);
            // The placard's level disc (20 points across) stands left of its centre, which lies
            // straight above the town; under the strip's dark glass its colour would not show.
            const unsigned x0 = p.width / 2 - 90, x1 = p.width / 2 - 55;
            const int disc = s->near(x0, 0, x1, p.height / 2, 245, 205, 60);
            EXPECT_GT(disc, 200) << "level disc pixels: " << disc;
            EXPECT_GT(topRow(*s, x0, 0, x1, p.height / 2, 245, 205, 60), static_cast<int>(p.stripBottom));
        }
    }
}

// The fixture's player occupies the Raider Camp (-2, -3): the base shows the occupying army's
// emblem, its own placard and the "Next Battle" countdown over it, and its command centre's menu
// the occupation panel. On the tablet the camp starts beside the HUD's buttons, so the map first
// glides there: a tap on open ground near the left edge moves the camera towards it.
TEST(ClientMapMenusRun, TheOccupiedBaseShowsItsEmblemPlacardsAndTheOccupationPanel) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // A player without lockboxes: the HUD's column keeps three buttons, so the event button, fourth
    // with them, does not lie over the open ground tapped below.
    std::ifstream in(std::filesystem::path(qvtest::devserverFixturesDir()) / "commands" / "start.game.load.json");
    std::stringstream loadText;
    loadText << in.rdbuf();
    std::string load = loadText.str();
    const std::string lockboxes = R"("item_type": 610, "item_id": 20, "player_id": "1001", "quantity": 3)";
    const auto at = load.find(lockboxes);
    ASSERT_NE(at, std::string::npos);
    load.replace(at, lockboxes.size(), R"("item_type": 610, "item_id": 20, "player_id": "1001", "quantity": 0)");
    qvtest::devServerControl(server, "POST", "replies", R"({"service": "start.game", "method": "load", "reply": )" + load + "}");
    qvtest::HeadlessClient client;
    const auto moved = client.path("moved.png"), menu = client.path("camp.png");
    // Open ground (-5, 1) lies at (62, 427); after the glide the camp's command centre stands at
    // (512, 220), its placards above it, two rows up.
    ASSERT_TRUE(client.start(server, std::string("--device tablet --frame-step 0.0333333 --after-log 'FinishLoading: players.players.sync'"
                                                 " --tap-at 2:96,427 --after-log 'Showing dialog: QVEstablishOutpostMenu'"
                                                 " --screenshot-at 60:'") +
                                         moved.string() + "' --tap-at 62:512,220 --after-log 'Showing dialog: QVTileContextMenu'" +
                                         " --screenshot-at 10:'" + menu.string() + "'"));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(menu); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto before = qvtest::Screenshot::read(moved), camp = qvtest::Screenshot::read(menu);
    ASSERT_TRUE(before && camp);
    ASSERT_EQ(camp->width, 1024u);

    for (const auto* s : {&*before, &*camp}) {
        // The occupying army's emblem, a disc in the player's blue, on the command centre.
        const int emblem = s->near(494, 202, 532, 240, 40, 110, 240);
        EXPECT_GT(emblem, 300) << "emblem pixels: " << emblem;
        // The countdown to the next battle: a dark plate with its white caption and a blue bar,
        // stacked under the base's placard: none of its plate over the base-name line's rows.
        EXPECT_GT(s->whitePixels(452, 135, 572, 153), 40);
        EXPECT_GT(s->near(452, 153, 572, 171, 90, 160, 240), 100);
        const int plateOverName = s->near(452, 112, 572, 134, 31, 30, 35);
        EXPECT_LT(plateOverName, 50) << "countdown plate pixels over the base's name line";
        // The base's placard above it: its level disc and the owner's name in white.
        EXPECT_GT(s->near(420, 90, 480, 130, 245, 205, 60), 150);
        EXPECT_GT(s->whitePixels(456, 90, 572, 120), 30);
    }
    // Selected, the placard expands onto the enemy's red plate.
    const auto red = [](const qvtest::Screenshot& s) {
        int n = 0;
        for (unsigned y = 90; y < 122; ++y)
            for (unsigned x = 452; x < 572; ++x) n += s.at(x, y)[0] > 150 && s.at(x, y)[1] < 90 && s.at(x, y)[2] < 80 ? 1 : 0;
        return n;
    };
    EXPECT_GT(red(*camp), 1500) << red(*before) << " red pixels before the selection";

    // The command centre's menu: no capture button, and the occupation panel with its text in
    // yellow on a slate plate, where the open ground's menu before had neither.
    const int plate = camp->near(62, 692, 360, 748, 70, 90, 120), text = camp->near(62, 692, 360, 748, 255, 222, 0);
    EXPECT_GT(plate, 4000) << plate;
    EXPECT_GT(text, 300) << text;
    EXPECT_LT(before->near(62, 692, 360, 748, 255, 222, 0), 20);
    EXPECT_NE(client.log().find("Showing dialog: QVTileContextMenu"), std::string::npos);
}

}  // namespace
