// The developer ports after a real log-in against the development server, both opened on free
// loopback ports: the debug console answers over a socket and its sync reaches the server, bad
// bytes and an overlong line are answered and the next line still runs, and a layout pasted into
// the live layout server rebuilds the open settings menu in its new colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/devtools/QVDeveloperPorts.h"
#include "game/devtools/QVTcpServer.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVDynamicMapDataSegment.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/session/QVChatManager.h"
#include "game/shell/QVGame.h"
#include "kit/QVLocalData.h"
#include "kit/devtools/CommandParser.h"
#include "kit/devtools/XKConfigServer.h"
#include "platform/NotificationCenter.h"
#include "services/QVMetadataDelegate.h"
#include "support/LineClient.h"
#include "support/TestPaths.h"

using namespace logintest;

namespace {

// Logs in for each test and opens both ports on the game's own loop, which is why the client's
// waits take that loop as well.
class DevToolsEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        // Marks go to a property list under the test's temp directory. A bare pointer is handed
        // over, so TearDown sets it to null before the member is destroyed.
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        qvRegisterMenuClasses();
        setUpWindow({"GameDialogs.json", "Menus.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // Port 0 asks the system for a free port, so the two listeners do not collide with each
        // other or with another run. The flag true stands for a development build; without it
        // nothing is opened.
        ports = QVDeveloperPorts::open(0, 0, true, game.env.loop);
        ASSERT_TRUE(ports.console && ports.configServer);
    }
    void TearDown() override {
        // The ports close first, so no command can reach the window or model while they are taken
        // down.
        ports = {};
        tearDownWindow();
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVChatManager::setSharedInstance({});
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }
    // Sends a line and waits for the reply that ends in the prompt; the reply without it.
    std::string ask(qvtest::LineClient& client, const std::string& line) {
        // Only text after this point counts, so a prompt from an earlier reply does not end the
        // wait.
        const std::size_t from = client.received.size();
        client.sendLine(line);
        // waitFor() gives the position just after the match, so the prompt's length is taken off
        // again to leave the reply alone. Lines pushed meanwhile stay in it.
        const auto end = client.waitFor(*game.env.loop, QVTcpServer::kPrompt, from);
        if (end == std::string::npos) return "(no reply)";
        return client.received.substr(from, end - from - std::string(QVTcpServer::kPrompt).size());
    }

    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
    QVDeveloperPorts ports;
};

}  // namespace

TEST_F(DevToolsEndToEnd, TheConsoleRunsCallsOverLoopbackAndItsSyncReachesTheServer) {
    EXPECT_EQ(ports.console->server()->getIPAddress(), "127.0.0.1");
    qvtest::LineClient client(ports.console->server()->port());
    ASSERT_TRUE(client.connected());
    // Waits out the greeting, which ends with the command list, so that it is not taken for the
    // first reply.
    ASSERT_NE(client.waitFor(*game.env.loop, "getChatHistory getMessageInbox \n\n"), std::string::npos) << client.received;
    EXPECT_NE(client.received.find("Available commands:\nprintPlayer printResources "), std::string::npos);

    control("DELETE", "requests");
    EXPECT_EQ(ask(client, "sync()"), "ok");
    EXPECT_EQ(waitForBodies(1, "json_gateway", "\"sync\"").size(), 1u) << "the sync reached the server";
    EXPECT_NE(client.waitFor(*game.env.loop, "Finished\r\n"), std::string::npos) << "its outcome is pushed";

    // Bytes that are not UTF-8 and an overlong line are answered, and the next line still runs.
    EXPECT_EQ(ask(client, "sync(\xc3\x28)"), SimpleTcpServer::kNotUtf8);
    EXPECT_EQ(ask(client, std::string(6000, 'x')), SimpleTcpServer::kLineTooLong);
    // The rows cover the ways a line can end: no parentheses is a syntax error, a wrong argument
    // count and a wrong type are told apart, a known command may answer that it is unimplemented,
    // an unknown name is not found, and an empty line gets an empty reply and just the prompt.
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {"sync", CommandParser::syntaxErrorText()},
        {"tile(1)", "Wrong number of arguments.  Expected 2.  Found 1"},
        {"tile(\"a\", 2)", "Argument 1 wrong type.  Expected int."},
        {"attack(1, 2)", "Unimplemented"},
        {"buildOutpost(1, 2)", "Unimplemented"},
        {"launchMissiles()", "Command not found"},
        {"", ""},
        {"centerCamera(4, 2)", "centering camera at [4,2]"},
        {"printResourceTypes()", "Resource Types:\n{NAME\tTYPE}\nIron\t\t1\nOil\t\t2\nTitanium\t3\nUranium\t\t4\nMoney\t\t5\nPower\t\t6"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(client, c.line), c.reply) << c.line;
    // Only the heading is compared, since the towns below it depend on the account.
    EXPECT_EQ(ask(client, "printTowns()").rfind("Your towns:\n", 0), 0u);
    // The gold line reads the account's gold, where the game's HUD reads it.
    QVUtilsCommon::Hooks hooks;
    hooks.gold = [] { return 250; };
    QVUtilsCommon::setHooks(std::move(hooks));
    const std::string resources = ask(client, "printResources()");
    EXPECT_NE(resources.find("[G]: 250"), std::string::npos) << resources;

    // One purchase line is one purchase at the server.
    const auto items = XKStaticObject::getAllObjectsByClass<QVItemStaticObject>();
    const auto row = std::find_if(items.begin(), items.end(), [](const auto& r) { return r->isBuyable; });
    ASSERT_NE(row, items.end());
    control("DELETE", "requests");
    const std::string line = "purchaseItem(" + std::to_string((*row)->itemId) + ", 1)";
    EXPECT_EQ(ask(client, line), "Purchasing 1 item(s) of type " + std::to_string((*row)->itemId) + " (" + (*row)->displayName + ")");
    // The sync above has already left a "Finished" in the received text, so the outcome is looked
    // for from this purchase's reply on.
    const std::size_t asked = client.received.find("Purchasing");
    // Either outcome will do, because the check is that one line sends one buy request; poll()
    // brings in new text while the loop turns.
    EXPECT_TRUE(runUntil([&] {
        client.poll();
        return client.received.find("Failed: ", asked) != std::string::npos || client.received.find("Finished\r\n", asked) != std::string::npos;
    })) << "its outcome is pushed";
    EXPECT_EQ(bodiesWith("json_gateway", "\"buy\"").size(), 1u);
}

TEST_F(DevToolsEndToEnd, APastedLayoutRebuildsTheOpenSettingsMenu) {
    auto settings = std::dynamic_pointer_cast<QVSettingsMenu>(qvMakeMenuNamed("QVSettingsMenu"));
    ASSERT_TRUE(settings);
    // Entries the test made itself, so the rebuilt menu can have them only by taking them over
    // from the old one.
    settings->setMenuEntries({QVSettingsMenuEntry::initWithName("Sound", "dev_test_sound", true, {}),
                              QVSettingsMenuEntry::initWithName("Music", "dev_test_music", false, {})});
    settings->show();
    settle();
    const std::size_t entries = settings->menuEntries().size();
    // The panel shows between the list and the buttons.
    EXPECT_TRUE(near(pixelIn(draw(), *settings->view(), 0.641, 0.5), 0x20304A));

    // The settings menu's own layout with another panel colour, pasted as it is written.
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/Menus.json", json));
    // Cuts the menu's entry out of the file from its key to the matching brace. The loop starts on
    // the opening brace and stops when the depth is back at 0; it counts braces inside strings
    // too, so the entry must not hold an unbalanced one there.
    const auto start = json.find("\"QVSettingsMenu\": {");
    ASSERT_NE(start, std::string::npos);
    std::size_t end = json.find('{', start);
    for (int depth = 0; end < json.size(); ++end) {
        if (json[end] == '{') ++depth;
        if (json[end] == '}' && --depth == 0) break;
    }
    std::string layout = "{" + json.substr(start, end + 1 - start) + "}";
    // Colours are decimal in the file: 2109514 is 0x20304A, the panel colour checked above, and
    // 16711680 is 0xFF0000, the one expected after the rebuild.
    const auto colour = layout.find("\"backgroundColor\": 2109514");
    ASSERT_NE(colour, std::string::npos);
    layout.replace(colour, std::string("\"backgroundColor\": 2109514").size(), "\"backgroundColor\": 16711680");

    int posted = 0;
    auto observer = std::make_shared<platform::Object>();
    platform::NotificationCenter::defaultCenter().addObserver(observer, XKConfigServer::kConfigurationsUpdatedNotification,
                                                              [&](const platform::Notification&) { ++posted; });
    qvtest::LineClient client(ports.configServer->server()->port());
    auto& loop = *game.env.loop;
    ASSERT_NE(client.waitFor(loop, "ENTER CONFIG NAME\n"), std::string::npos);
    client.sendLine("QVSettingsMenu");
    std::size_t at = client.waitFor(loop, "ENTER LINE OR \"DONE\"\n");
    std::size_t lines = 0;
    // One line at a time, each waiting for its own prompt: at moves past the last match, so an
    // earlier prompt is not counted twice. A last line without a line feed gives npos, which min()
    // turns into the layout's end.
    for (std::size_t from = 0; from < layout.size(); ++lines) {
        const auto nl = std::min(layout.find('\n', from), layout.size());
        client.sendLine(layout.substr(from, nl - from));
        at = client.waitFor(loop, "ENTER LINE OR \"DONE\"\n", at);
        ASSERT_NE(at, std::string::npos) << "line " << lines;
        from = nl + 1;
    }
    EXPECT_GT(lines, 10u);
    EXPECT_EQ(posted, 0);
    client.sendLine("DONE");
    ASSERT_NE(client.waitFor(loop, "ENTER CONFIG NAME\n", at), std::string::npos);
    EXPECT_EQ(posted, 1);
    // The observer's block holds posted by reference, so it is removed while that local still
    // exists.
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());

    auto rebuilt = shown<QVSettingsMenu>();
    ASSERT_TRUE(rebuilt);
    // The layout is applied by putting a new menu in place of the open one, not by changing it.
    EXPECT_NE(rebuilt, settings);
    settle();
    EXPECT_FALSE(settings->isOpen());
    EXPECT_EQ(rebuilt->menuEntries().size(), entries) << "the copy keeps the entries";
    EXPECT_TRUE(near(pixelIn(draw(), *rebuilt->view(), 0.641, 0.5), 0xFF0000));
}

namespace {

// The log-in's game object with the world's map, as the game answers it.
class MapGame : public TestGame {
public:
    using TestGame::TestGame;
    std::shared_ptr<QVMapDataSource> mapDataSource() const override { return source; }
    std::shared_ptr<QVMapDataSource> source;
};

}  // namespace

TEST_F(DevToolsEndToEnd, TheMapCommandDrawsLoadingHexesThenTownsAndBuildings) {
    // The function is static state, so the old one is kept and put back at the end.
    auto saved = QVDynamicMapDataSegment::networkReachable();
    QVDynamicMapDataSegment::networkReachable() = [] { return true; };
    std::vector<std::string> mapSteps;
    auto mapGame = std::make_shared<MapGame>(mapSteps);
    ASSERT_TRUE(player->world());
    mapGame->source = QVMapDataSource::initWithWorld(player->world(), 20, 81);
    // Console commands get the map through the shared game object, so it is swapped for the one
    // with a source.
    QVGameCommon::setSharedInstance(mapGame);

    qvtest::LineClient client(ports.console->server()->port());
    ASSERT_NE(client.waitFor(*game.env.loop, "\n\n"), std::string::npos);
    // The console also pushes log lines ("Map segment loaded\r\n", one per segment) whenever they
    // are logged, so one may land between a command and its reply: the map's own rows end in a
    // bare line feed, and the pushed lines are left out.
    const auto rows = [](const std::string& text) {
        std::vector<std::string> out;
        // Runs to from == size, so text after the last line feed is a row too: the map's 21 line
        // feeds give 22 rows.
        for (std::size_t from = 0; from <= text.size();) {
            const auto nl = std::min(text.find('\n', from), text.size());
            const std::string row = text.substr(from, nl - from);
            if (row.empty() || row.back() != '\r') out.push_back(row);
            from = nl + 1;
        }
        return out;
    };
    auto first = rows(ask(client, "map(0, 0)"));
    // A border, 20 map rows of 80 hexes and a border.
    ASSERT_EQ(first.size(), 22u);
    EXPECT_EQ(first.front(), std::string(80, '-'));
    EXPECT_EQ(first.back(), std::string(80, '-'));
    for (std::size_t r = 1; r <= 20; ++r) EXPECT_EQ(first[r], std::string(80, 'L')) << "row " << r;

    // Once the segments have come, the rival capital and its second building show.
    EXPECT_NE(client.waitFor(*game.env.loop, "Map segment loaded\r\n"), std::string::npos);
    auto& source = *mapGame->source;
    // The map is 80 columns wide, and one hex in every 20 is asked until none is loading.
    ASSERT_TRUE(runUntil([&] {
        for (int x : {0, 20, 40, 60})
            if (source.getTileAtHex(x, 0)->isLoading()) return false;
        return true;
    }));
    auto loaded = rows(ask(client, "map(0, 0)"));
    ASSERT_EQ(loaded.size(), 22u);
    // Row 0 is the border, so hex row y is at 1 + y: index 4, column 6 is hex (6, 3), the one
    // asked for by tile() below.
    EXPECT_EQ(loaded[1 + 3][6], 'B') << "the capital's second building";
    EXPECT_NE(loaded[1 + 3].find('T'), std::string::npos) << "the capital's hexes: " << loaded[1 + 3];
    for (std::size_t r = 1; r <= 20; ++r) EXPECT_EQ(loaded[r].find('L'), std::string::npos) << loaded[r];
    EXPECT_EQ(ask(client, "tile(6, 3)"), mapGame->source->getTileAtHex(6, 3)->description());

    QVGameCommon::setSharedInstance(gameObject);
    mapGame->source.reset();
    QVDynamicMapDataSegment::networkReachable() = saved;
    // The dirty rectangle is static too and would carry over into the next test.
    QVTile::resetDirtyRectangle();
}

// A port is opened only with both a port number and the development flag: numbers with the flag
// off open nothing, and neither does the flag without numbers.
TEST(DeveloperPorts, OnlyADevelopmentBuildOpensThemAndOnlyOnLoopback) {
    auto loop = std::make_shared<platform::MainLoop>();
    auto closed = QVDeveloperPorts::open(0, 0, false, loop);
    EXPECT_FALSE(closed.console);
    EXPECT_FALSE(closed.configServer);
    auto none = QVDeveloperPorts::open(std::nullopt, std::nullopt, true, loop);
    EXPECT_FALSE(none.console || none.configServer);
    auto open = QVDeveloperPorts::open(0, 0, true, loop);
    ASSERT_TRUE(open.console && open.configServer);
    EXPECT_EQ(open.console->server()->getIPAddress(), "127.0.0.1");
    EXPECT_EQ(open.configServer->server()->getIPAddress(), "127.0.0.1");
    EXPECT_NE(open.console->server()->port(), open.configServer->server()->port());
}
