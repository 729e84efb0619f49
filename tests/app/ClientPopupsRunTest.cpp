// The built client end to end with the log-in popups and the small dialogs of the profile and
// settings: the web page popup loading its filled address, the news popup with its title, the
// promotion requested once and opening its link, a name typed into the rename dialog going out
// to the server, and the about box. Dialogs are opened by class name, taps and text go through
// the window's touch and text paths, each placed after a state the client logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessClient.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace {

// Every recorded request body of the command gateway, one after another.
std::string gatewayBodies(const qvtest::DevServerProcess& server) {
    std::string out;
    const platform::Value all = qvtest::devServerControl(server, "GET", "requests?path=/index.php/json_gateway");
    if (!all["requests"].isArray()) return out;
    for (const platform::Value& r : all["requests"].array()) out += r["body"].stringValue() + "\n";
    return out;
}

int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The phone's window at scale 1 is 480 × 320 points; panels are authored at twice that and
// centred. The web page popup (400 × 280) has its OK button centred 30 points above its lower
// edge; the promotion (400 × 260) is one button over the picture.
constexpr const char* kWebPageOkButton = "240,270";
constexpr const char* kPromotion = "240,160";
// The news panel (380 × 270): its action button centred 32 points above its lower edge.
constexpr const char* kNewsAction = "240,263";
// The result of the invasion wave the log-in's reports hold comes first: its okay button,
// 360 × 200 points centred, the button 14 points above the lower edge.
constexpr const char* kWaveResultOkay = "--after-log 'Showing dialog: QVInvasionsAttackResultMenu' --tap-at 15:240,227 ";
// The test environment skips the start-up popups for runs that look at the map; these runs want them.
constexpr const char* kWithPopups = "SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=no";

TEST(ClientPopupsRun, StartUpPopupsShowTheFilledPageTheNewsTitleAndThePromotionLink) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto news = client.path("news.png");
    ASSERT_TRUE(client.start(server, std::string(kWaveResultOkay) + "--after-log 'Showing dialog: QVLoginPopupMenu' --tap-at 15:" + std::string(kWebPageOkButton) +
                                         " --after-log 'Showing dialog: QVGameNewsPopup' --screenshot-at 15:'" + news.string() +
                                         "' --tap-at 16:" + kNewsAction + " --after-log 'Showing dialog: QVXPromoPopup' --tap-at 15:" + kPromotion, kWithPopups));
    ASSERT_TRUE(client.waitFor([&] {
        const std::string log = client.log();
        return std::filesystem::exists(news) && log.find("Opening link") != std::string::npos;
    })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const std::string log = client.log();
    // The page's address with the player's values in place of the placeholders.
    EXPECT_NE(log.find(server.baseUrl() + "news/login.html?player=1001&user=1001&world=3&guild=501"), std::string::npos) << log;
    EXPECT_NE(log.find("Opening link https://www.example.com/another-game"), std::string::npos) << log;
    EXPECT_EQ(log.find("Hid overlay: QVXPromoPopup"), std::string::npos) << "the promotion stays open behind the link";
    // The news row's action names a category but no item: the popup only closes.
    EXPECT_NE(log.find("Hid overlay: QVGameNewsPopup"), std::string::npos);
    EXPECT_EQ(log.find("QVItemStoreMenu not available"), std::string::npos);
    EXPECT_EQ(occurrences(gatewayBodies(server), "get_xpromo_details"), 1);

    // The news panel (380 × 270, centred) carries its title in white at the top.
    const auto shot = qvtest::Screenshot::read(news);
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->whitePixels(60, 30, 420, 60), 40) << "the title";
}

// The promotion's picture comes from the development server by its whole address and fills the
// panel (400 × 260, centred): the server's orange where the empty picture view is dark blue.
TEST(ClientPopupsRun, ThePromotionShowsItsPictureFromTheServer) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto shot = client.path("promotion.png");
    ASSERT_TRUE(client.start(server, std::string(kWaveResultOkay) + "--after-log 'Showing dialog: QVLoginPopupMenu' --tap-at 15:" + std::string(kWebPageOkButton) +
                                         " --after-log 'Showing dialog: QVGameNewsPopup' --tap-at 16:" + kNewsAction +
                                         " --after-log 'QVXPromoPopup: showing the picture' --screenshot-at 15:'" + shot.string() + "'",
                             kWithPopups));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(shot); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    EXPECT_NE(client.log().find("QVXPromoPopup: showing the picture from " + server.baseUrl() + "images/xpromo/promo.png"), std::string::npos);
    const auto picture = qvtest::Screenshot::read(shot);
    ASSERT_TRUE(picture);
    for (auto [x, y] : {std::pair{120u, 100u}, std::pair{240u, 200u}, std::pair{360u, 250u}}) {
        const unsigned char* p = picture->at(x, y);
        EXPECT_GT(p[0], 150) << x << "," << y;
        EXPECT_LT(p[2], 90) << x << "," << y;
        EXPECT_GT(p[0], p[1] + 40) << x << "," << y;
    }
}

// The rename dialog (320 × 128 points, centred): the entry's middle, and the change button's
// once the dialog has risen 68 points over the keyboard.
constexpr const char* kNameEntry = "190,155";
constexpr const char* kChangeButton = "340,87";

TEST(ClientPopupsRun, ATypedNameGoesOutAsUpdateName) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    // Opened over whatever popup comes first; the popups wait while it is open.
    ASSERT_TRUE(client.start(server, "--after-log 'Showing dialog: ' --open-dialog-at 2:QVChangeNameDialog"
                                     " --after-log 'Showing dialog: QVChangeNameDialog' --tap-at 15:" + std::string(kNameEntry) +
                                         " --type-at 18:'Lady Ann' --tap-at 30:" + kChangeButton, kWithPopups));
    ASSERT_TRUE(client.waitFor([&] { return client.log().find("Hid overlay: QVChangeNameDialog") != std::string::npos; })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();

    const std::string bodies = gatewayBodies(server);
    const std::size_t at = bodies.find("\"update_name\"");
    ASSERT_NE(at, std::string::npos) << bodies;
    const std::size_t end = bodies.find('\n', at);
    EXPECT_NE(bodies.substr(at, end - at).find("[\"Lady Ann\"]"), std::string::npos) << "the typed text alone: " << bodies.substr(at, end - at);
    EXPECT_EQ(occurrences(bodies, "update_name"), 1);
}

TEST(ClientPopupsRun, AboutShowsVersionDataVersionAndBuildLines) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const auto about = client.path("about.png");
    ASSERT_TRUE(client.start(server, "--after-log 'Showing dialog: ' --open-dialog-at 2:QVAboutMenu"
                                     " --after-log 'Showing dialog: QVAboutMenu' --screenshot-at 15:'" + about.string() + "'", kWithPopups));
    ASSERT_TRUE(client.waitFor([&] { return std::filesystem::exists(about); })) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const auto shot = qvtest::Screenshot::read(about);
    ASSERT_TRUE(shot);
    // The panel (320 × 200, from y 60): three lines of white text below the title.
    for (auto [y0, y1] : {std::pair{120u, 150u}, std::pair{155u, 185u}, std::pair{190u, 220u}})
        EXPECT_GT(shot->whitePixels(90, y0, 390, y1), 20) << y0;
}

}  // namespace
