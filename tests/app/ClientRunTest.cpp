// The built client end to end: qvclient runs headless against its own development server; the
// server's recorded requests, the client's log file and its screenshots show what happened.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/coding/XKValueCoding.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

extern char** environ;

namespace fs = std::filesystem;
using platform::Value;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;
};

// The loading scene's launch image.
constexpr int kLoading[3] = {20, 32, 58};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    bool near(unsigned x, unsigned y, int r, int g, int b, int tolerance = 6) const {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    // The world map (ground and whatever stands on it): neither the loading scene nor a blank frame.
    bool showsTheMap(unsigned x, unsigned y) const {
        const unsigned char* p = at(x, y);
        return !near(x, y, kLoading[0], kLoading[1], kLoading[2], 12) && p[0] + p[1] + p[2] > 60;
    }
    // The mean colour of a box centred on a point.
    std::array<int, 3> mean(unsigned cx, unsigned cy, unsigned halfW, unsigned halfH) const {
        long sum[3] = {0, 0, 0}, n = 0;
        for (unsigned y = cy - halfH; y <= cy + halfH; ++y)
            for (unsigned x = cx - halfW; x <= cx + halfW; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += at(x, y)[c];
        return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
    }
    // How many pixels of a box pass a test.
    int count(unsigned cx, unsigned cy, unsigned halfW, unsigned halfH, const std::function<bool(const unsigned char*)>& test) const {
        int n = 0;
        for (unsigned y = cy - halfH; y <= cy + halfH; ++y)
            for (unsigned x = cx - halfW; x <= cx + halfW; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

bool readPNG(const fs::path& path, Picture& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}


class ClientRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvclient-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (background_ > 0) {  // a test that failed before stopping its client
            ::kill(background_, SIGKILL);
            ::waitpid(background_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    std::string command(const std::string& args) const {
        return std::string("SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=yes QV_STATE_DIR='") + (dir_ / "state").string() + "' exec '" + qvtest::clientPath() +
               "' " + args + " >/dev/null 2>'" + (dir_ / "stderr.txt").string() + "'";
    }
    Outcome outcome(int status) const {
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readText(dir_ / "stderr.txt");
        return r;
    }
    std::string gameArgs(const qvtest::DevServerProcess& server, const std::string& extra) const {
        return "--headless --server '" + server.baseUrl() + "' --data-dir '" + (dir_ / "data").string() + "' " + extra;
    }

    Outcome run(const std::string& args) { return outcome(std::system(command(args).c_str())); }

    // Runs the client against `server` for `frames` frames with its own data folder.
    Outcome runGame(const qvtest::DevServerProcess& server, long frames, const std::string& extra = {}) {
        return run(gameArgs(server, "--frames " + std::to_string(frames) + " " + extra));
    }

    // Starts the client against `server` in the background, to be stopped once a state is reached.
    void startGame(const qvtest::DevServerProcess& server, const std::string& extra = {}) {
        const std::string cmd = command(gameArgs(server, extra));
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
        ASSERT_EQ(::posix_spawn(&background_, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    }
    // Waits until `reached` holds, polling; false when the client ended first or after two minutes.
    bool waitFor(const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!reached()) {
            int status = 0;
            if (background_ <= 0 || ::waitpid(background_, &status, WNOHANG) == background_) {
                background_ = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // Stops the client as a terminal would: it draws one more frame, writes its screenshot and exits.
    Outcome stop() {
        int status = -1;
        if (background_ > 0) {
            ::kill(background_, SIGTERM);
            ::waitpid(background_, &status, 0);
            background_ = -1;
        }
        return outcome(status);
    }

    static std::string readText(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string clientLog() const { return readText(dir_ / "data" / "Library" / "Caches" / "Logs" / "qvclient.log"); }

    static Value control(const qvtest::DevServerProcess& server, const std::string& method, const std::string& path,
                         const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }

    // "METHOD path" of every recorded request, the log uploads left out.
    static std::vector<std::string> requests(const qvtest::DevServerProcess& server) {
        std::vector<std::string> out;
        const Value all = control(server, "GET", "requests");
        const Value& list = all.isArray() ? all : all["requests"];
        if (!list.isArray()) return out;
        for (const Value& r : list.array()) {
            const std::string path = r["path"].stringValue();
            // Log uploads and the launch's install report go out beside the game's own traffic.
            if (path.find("/logger/") != std::string::npos || path.find("/marketing") != std::string::npos) continue;
            out.push_back(r["method"].stringValue() + " " + path);
        }
        return out;
    }

    // The bodies of the client's log uploads.
    static std::string uploadedLog(const qvtest::DevServerProcess& server) {
        std::string out;
        const Value all = control(server, "GET", "requests");
        if (!all["requests"].isArray()) return out;
        for (const Value& r : all["requests"].array())
            if (r["path"].stringValue().find("/logger/") != std::string::npos) out += r["body"].stringValue() + "\n";
        return out;
    }

    // How many times the recorded requests ask for the player's lockbox state.
    static int lockboxRequests(const qvtest::DevServerProcess& server) {
        int n = 0;
        const Value recorded = control(server, "GET", "requests")["requests"];
        if (!recorded.isArray()) return n;
        for (const Value& q : recorded.array()) {
            const std::string body = q["body"].stringValue();
            for (std::size_t at = body.find("get_player_lockbox_event"); at != std::string::npos;
                 at = body.find("get_player_lockbox_event", at + 1))
                ++n;
        }
        return n;
    }

    static long indexOf(const std::vector<std::string>& list, const std::string& needle) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].find(needle) != std::string::npos) return static_cast<long>(i);
        return -1;
    }

    fs::path dir_;
    pid_t background_ = -1;
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

}  // namespace

// The reply held ten minutes: no run of a few frames sees it, however fast the machine.
constexpr const char* kHoldLoadGame = R"({"path": "/index.php/json_gateway", "kind": "delay", "delay_ms": 600000})";

TEST_F(ClientRun, LogsInAgainstTheDevelopmentServerAndShowsTheGameScene) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    const fs::path game = dir_ / "game.png";
    // A crash report left by an earlier run goes up at launch and is dropped.
    const fs::path pendingCrash = dir_ / "state" / "crash-reports" / "pending.crash";
    fs::create_directories(pendingCrash.parent_path());
    std::ofstream(pendingCrash) << "qvclient crash report 1\nversion: 811\nsignal: 11 SIGSEGV\nbacktrace:\nqvclient(main+0x1c) [0x4005d6]\n";
    startGame(server, "--screenshot '" + game.string() + "'");
    // Logged in with the uplink synchronised, the lockbox state asked for and the report sent.
    ASSERT_TRUE(waitFor([&] {
        return clientLog().find("--> IDLE") != std::string::npos && lockboxRequests(server) > 0 &&
               uploadedLog(server).find("message_type=crash") != std::string::npos;
    })) << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto seen = requests(server);
    const long loadGame = indexOf(seen, "POST /index.php/json_gateway");
    const long database = indexOf(seen, "/sqlite/");
    const long index = indexOf(seen, "/asset_index/");
    const long tutorial = indexOf(seen, "/images/tutorial/");
    const long uplink = indexOf(seen, "WS /websocket");
    ASSERT_EQ(loadGame, 0) << join(seen);
    EXPECT_GT(database, loadGame) << join(seen);
    EXPECT_GT(index, loadGame) << join(seen);
    EXPECT_GT(tutorial, database) << join(seen);
    EXPECT_GT(tutorial, index) << join(seen);
    EXPECT_GT(uplink, tutorial) << join(seen);
    // The load-game request is the first one that is not a log upload or the install report.
    std::string firstTarget;
    bool marketingReport = false;
    const Value recorded = control(server, "GET", "requests")["requests"];
    ASSERT_TRUE(recorded.isArray());
    for (const Value& q : recorded.array())
        marketingReport = marketingReport || q["path"].stringValue().find("/marketing") != std::string::npos;
    EXPECT_TRUE(marketingReport);
    for (const Value& q : recorded.array())
        if (q["path"].stringValue().find("/logger/") == std::string::npos &&
            q["path"].stringValue().find("/marketing") == std::string::npos) {
            firstTarget = q["target"].stringValue();
            break;
        }
    EXPECT_NE(firstTarget.find("authenticate_iphone"), std::string::npos) << firstTarget;
    // The development data runs a lockbox event: the player's lockbox state is asked for once.
    EXPECT_EQ(lockboxRequests(server), 1);

    EXPECT_FALSE(fs::exists(pendingCrash));
    const std::string uploads = uploadedLog(server);
    EXPECT_NE(uploads.find(",crashed_build_num=811,exception=<null>,message_type=crash"), std::string::npos) << uploads;

    const std::string log = clientLog();
    for (const char* line : {"RESTARTLOG: login", "QVLoginController: loadFinished", "proceedToLoadGame", "IDLE"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Invitations are on and the bundle holds the invitation key: the (stand-in) client starts.
    EXPECT_NE(log.find("QVFriendInviteClient: started for user"), std::string::npos) << log;
    // Sound on the null output device: the world map's ambience loops and the theme plays, both
    // generated AIFC files through our player, and no audio set-up or loading step failed.
    for (const char* line : {"Sound loop ambiance.aifc: playing", "Music theme_fadein.aifc: playing"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const bool audio = line.find("OpenAL") != std::string::npos || line.find("audio") != std::string::npos ||
                           line.find("AVAudioPlayer") != std::string::npos || line.find("sound") != std::string::npos;
        EXPECT_FALSE(line.find("Could not") != std::string::npos && audio) << line;
    }

    Picture after;
    ASSERT_TRUE(readPNG(game, after));
    ASSERT_EQ(after.width, 480u);
    ASSERT_EQ(after.height, 320u);
    // Points off the HUD's plates (the menu button fills the bottom right corner).
    for (auto [x, y] : {std::pair{5u, 5u}, std::pair{240u, 160u}, std::pair{420u, 230u}}) EXPECT_TRUE(after.showsTheMap(x, y)) << x << "," << y;
}

TEST_F(ClientRun, TheLoadingSceneStaysUpWhileTheLoadGameReplyIsHeld) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "faults", kHoldLoadGame);
    const fs::path loading = dir_ / "loading.png";
    auto r = runGame(server, 5, "--frame-step 0.04 --screenshot '" + loading.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture before;
    ASSERT_TRUE(readPNG(loading, before));
    ASSERT_EQ(before.width, 480u);
    ASSERT_EQ(before.height, 320u);
    EXPECT_TRUE(before.near(240, 100, kLoading[0], kLoading[1], kLoading[2]));
    // The "Loading Data..." label: white text at the lower left.
    bool white = false;
    for (unsigned y = 295; y < 320 && !white; ++y)
        for (unsigned x = 10; x < 160 && !white; ++x) white = before.at(x, y)[0] > 200 && before.at(x, y)[2] > 200;
    EXPECT_TRUE(white);
}

TEST_F(ClientRun, AFailedGameDataDownloadIsRetriedInEnglishAndTheGameGoesOn) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // The loader retries a failed download once by itself; two failures fail the load.
    control(server, "POST", "faults", R"({"path": "/images/sqlite/*", "kind": "status", "status": 500, "count": 2})");
    const fs::path game = dir_ / "game.png";
    startGame(server, "--screenshot '" + game.string() + "'");
    ASSERT_TRUE(waitFor([&] {
        return clientLog().find("--> IDLE") != std::string::npos &&
               uploadedLog(server).find("data_download_succeeded") != std::string::npos;
    })) << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto seen = requests(server);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.find("/sqlite/") != std::string::npos; }), 3)
        << join(seen);
    const std::string uploads = uploadedLog(server);
    EXPECT_NE(uploads.find("data_download_failed"), std::string::npos) << uploads;
    const std::string log = clientLog();
    EXPECT_NE(log.find("proceedToLoadGame"), std::string::npos) << log;
    Picture after;
    ASSERT_TRUE(readPNG(game, after));
    EXPECT_TRUE(after.showsTheMap(240, 160));
}

// Game data the checks refuse, whether the server sent garbage or the asset cache kept a bad copy
// from a process killed before it opened it, is dropped and fetched afresh in the same start: the
// database in use at its end is the server's file, byte for byte.
TEST_F(ClientRun, RefusedGameDataIsFetchedAfreshAndUsedInTheSameStart) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // The version the server offers is the one folder the build made for it.
    const fs::path served = fs::path(qvtest::devserverGeneratedDir()) / "sqlite";
    std::string version;
    for (const auto& entry : fs::directory_iterator(served)) version = entry.path().filename().string();
    ASSERT_FALSE(version.empty());
    const fs::path caches = dir_ / "data" / "Library" / "Caches";
    const fs::path used = caches / "game_data_dbs" / version;
    for (const bool keptCopy : {false, true}) {
        SCOPED_TRACE(keptCopy ? "a bad copy kept in the asset cache" : "garbage from the server");
        // A first start each time: no data, no stored state.
        fs::remove_all(dir_ / "data");
        fs::remove_all(dir_ / "state");
        control(server, "DELETE", "requests");
        if (keptCopy) {
            for (const auto& entry : fs::directory_iterator(served / version)) {
                fs::create_directories(caches / "sqlite" / version);
                std::ofstream(caches / "sqlite" / version / entry.path().filename(), std::ios::binary) << std::string(4096, 'x');
            }
        } else {
            control(server, "POST", "faults", R"({"path": "/images/sqlite/*", "kind": "garbage"})");
        }
        startGame(server);
        ASSERT_TRUE(waitFor([&] { return clientLog().find("proceedToLoadGame") != std::string::npos; })) << clientLog();
        auto r = stop();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string log = clientLog();
        EXPECT_NE(log.find("game data: " + (used / "").string()), std::string::npos) << "the bad bytes were refused\n" << log;
        const auto seen = requests(server);
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.find("/sqlite/") != std::string::npos; }),
                  keptCopy ? 1 : 2)
            << join(seen);
        std::error_code ec;
        EXPECT_FALSE(fs::is_empty(used, ec));
        for (const auto& entry : fs::directory_iterator(used, ec))
            EXPECT_EQ(readText(entry.path()), readText(served / version / entry.path().filename())) << entry.path();
        EXPECT_EQ(log.find("refused (key or integrity check)", log.find("proceedToLoadGame")), std::string::npos)
            << "the start opens the fresh file\n" << log;
    }
}

// A stop signal while the main thread generates the map of a world that takes minutes (a torus of
// a million circles round the home town) ends the client within seconds, exiting 0, with its log
// written to the end.
TEST_F(ClientRun, AStopSignalEndsTheClientPromptlyWhileItGeneratesTheMap) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    std::string reply = readText(fs::path(qvtest::sourceDir()) / "tools" / "devserver" / "fixtures" / "commands" / "start.game.load.json");
    const std::string bare = R"("torii": [])";
    const auto at = reply.find(bare);
    ASSERT_NE(at, std::string::npos);
    reply.replace(at, bare.size(),
                  R"("torii": [{"inner_radius": 20, "outer_radius": 140, "num_circles": 1000000, "num_towns": 1500000000,
                      "one_ring_weight": 1, "two_ring_weight": 1, "max_jitter": 1, "is_regular_distribution": 1,
                      "deterministic_resource_placement": 0, "resource_rows_from_server": []}])");
    control(server, "POST", "command-replies", R"({"service": "start.game", "method": "load", "reply": )" + reply + "}");
    startGame(server);
    ASSERT_TRUE(waitFor([&] { return clientLog().find("map: generating") != std::string::npos; })) << clientLog();
    const auto signalled = std::chrono::steady_clock::now();
    auto r = stop();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Generation runs for minutes; the exit takes what is left of the step under way, a frame and
    // the teardown, well within the watchdog's 30 s.
    EXPECT_LT(took, 25) << clientLog();
    EXPECT_EQ(clientLog().find("did not answer the stop signal"), std::string::npos) << "the generation itself gives way";
}

TEST_F(ClientRun, ALoadGameFailureShowsTheRetryAlertOverTheLoadingScene) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "faults", R"({"path": "/index.php/json_gateway", "kind": "status", "status": 503, "count": 100})");
    const fs::path shot = dir_ / "failed.png";
    startGame(server, "--screenshot '" + shot.string() + "'");
    ASSERT_TRUE(waitFor([&] { return clientLog().find("serviceDidFinishLoadGameWithError") != std::string::npos; })) << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = clientLog();
    EXPECT_EQ(log.find("proceedToLoadGame"), std::string::npos) << log;
    Picture pic;
    ASSERT_TRUE(readPNG(shot, pic));
    // The alert dims the loading scene and covers its middle.
    EXPECT_FALSE(pic.near(240, 160, kLoading[0], kLoading[1], kLoading[2]));
}

TEST_F(ClientRun, AnUplinkThatRefusesLeavesTheGameRunningAndReconnecting) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "faults", R"({"path": "/websocket", "kind": "status", "status": 403, "count": 100})");
    const fs::path game = dir_ / "game.png";
    startGame(server, "--screenshot '" + game.string() + "'");
    ASSERT_TRUE(waitFor([&] { return clientLog().find("Reconnecting in") != std::string::npos; })) << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = clientLog();
    EXPECT_NE(log.find("proceedToLoadGame"), std::string::npos) << log;
    EXPECT_EQ(log.find("CONNECTING --> STARTING"), std::string::npos) << log;
    EXPECT_NE(log.find("CONNECTING --> UPLINK_DOWN"), std::string::npos) << log;
    // The warning reaches the terminal too, not only the log file.
    EXPECT_NE(r.err.find("[WARNING] Websocket Failed With Error"), std::string::npos) << r.err;
    Picture after;
    ASSERT_TRUE(readPNG(game, after));
    EXPECT_TRUE(after.showsTheMap(240, 160));
}

TEST_F(ClientRun, TabletAtScaleTwoIsTheLandscapeSizeInPixels) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // Held, so the loading scene is still up after the second frame however fast the log-in.
    control(server, "POST", "faults", kHoldLoadGame);
    const fs::path shot = dir_ / "tablet.png";
    auto r = run("--headless --device tablet --scale 2 --frames 2 --server '" + server.baseUrl() + "' --screenshot '" +
                 shot.string() + "' --data-dir '" + (dir_ / "d").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    ASSERT_TRUE(readPNG(shot, pic));
    EXPECT_EQ(pic.width, 2048u);
    EXPECT_EQ(pic.height, 1536u);
    EXPECT_TRUE(pic.near(1024, 500, kLoading[0], kLoading[1], kLoading[2]));
}

TEST_F(ClientRun, BadFlagsPrintUsageAndExitTwo) {
    for (const char* args : {"--bogus", "--frames", "--frames 0", "--scale 3", "--device watch", "--server ftp://x",
                             "--screenshot-at 0:x.png", "--frame-step 0", "--frame-step nan"}) {
        auto r = run(std::string(args) + " --headless --data-dir '" + (dir_ / "d").string() + "'");
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage: qvclient"), std::string::npos) << args << ": " << r.err;
        EXPECT_NE(r.err.find("[--frame-step S]"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_EQ(run("--help").exitCode, 0);
}

// The world map on a tablet, once every segment of the first screen has loaded: the camera sits on
// the home town (hex (0, 0)), so a hex (x, y) is centred on (512 + 100·(x + y/2), 384 + 43.3·y).
TEST_F(ClientRun, TheTabletMapShowsTheHomeTownItsGlowAndTheGroundAroundIt) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    const fs::path shot = dir_ / "map.png";
    startGame(server, "--device tablet --screenshot '" + shot.string() + "'");
    const auto mapReplies = [&] {
        const std::string log = clientLog();
        std::size_t n = 0;
        for (std::size_t at = log.find("FinishLoading: world.world.get_map_data"); at != std::string::npos;
             at = log.find("FinishLoading: world.world.get_map_data", at + 1))
            ++n;
        return n;
    };
    // The four segments around the home town, and the player sync that follows them.
    ASSERT_TRUE(waitFor([&] { return mapReplies() >= 4 && clientLog().find("players.players.sync") != std::string::npos; }))
        << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = clientLog();
    EXPECT_EQ(log.find("Can't find texture"), std::string::npos) << log;
    // The fixture's entry that is not a world hex is logged and the rest of its reply placed.
    EXPECT_NE(log.find("get_map_data: skipping a hex that is not a world hex"), std::string::npos) << log;

    Picture map;
    ASSERT_TRUE(readPNG(shot, map));
    ASSERT_EQ(map.width, 1024u);
    ASSERT_EQ(map.height, 768u);
    const auto describe = [](std::array<int, 3> c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    };
    // The command centre stands on the home hex: a light grey block at the screen centre.
    const int building = map.count(512, 360, 20, 20, [](const unsigned char* p) {
        return p[0] > 170 && p[1] > 170 && p[2] > 170 && std::abs(p[0] - p[2]) < 30;
    });
    EXPECT_GT(building, 200) << "command centre pixels at the centre: " << building;
    // Forest (-2, 3), mountain (2, 4) and plain (-3, -1), as the generator places them for the
    // fixture world's seed (mapdump shows the first two closed and the third open).
    const auto forest = map.mean(462, 514, 25, 12);
    const auto mountain = map.mean(912, 545, 20, 10);
    const auto plain = map.mean(162, 341, 25, 12);
    // Hex (1, -2) lies inside the home town's radius with nothing on it: the ground under the
    // player's translucent blue glow. The fixture's enemy army marching on the town adds the
    // pulsing attack glow over it, so the hex is compared with the plain by its blue over red.
    const auto glow = map.mean(512, 297, 15, 8);
    EXPECT_GT(glow[2], plain[2] + 30) << describe(glow) << " over " << describe(plain);
    EXPECT_GT(glow[2] - glow[0], plain[2] - plain[0] + 30) << describe(glow) << " over " << describe(plain);
    EXPECT_GT(forest[1], forest[0] + 20) << "green trees: " << describe(forest);
    EXPECT_GT(forest[1], forest[2] + 20) << "green trees: " << describe(forest);
    EXPECT_LT(std::max({mountain[0], mountain[1], mountain[2]}) - std::min({mountain[0], mountain[1], mountain[2]}), 30)
        << "grey rock: " << describe(mountain);
    EXPECT_GT(plain[0], plain[2] + 30) << "tan ground: " << describe(plain);
    EXPECT_GT(plain[0], plain[1]) << "tan ground: " << describe(plain);
}

TEST_F(ClientRun, ARefusedCommandOpensTheErrorPopupOverTheDimmedMap) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "command-replies",
            R"({"service": "lockboxes.lockboxes", "method": "get_player_lockbox_event",
                "reply": {"success": false, "reason": "BATTLE_FAILURE_MAX_TOWNS"}})");
    const fs::path shot = dir_ / "refused.png";
    startGame(server, "--screenshot '" + shot.string() + "'");
    ASSERT_TRUE(waitFor([&] { return clientLog().find("Showing dialog: QVErrorPopup") != std::string::npos; })) << clientLog();
    auto r = stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture picture;
    ASSERT_TRUE(readPNG(shot, picture));
    ASSERT_EQ(picture.width, 480u);
    // The map around the panel is dimmed to 60 %: still drawn, but no channel above 60 % of full.
    for (auto [x, y] : {std::pair{5u, 5u}, std::pair{474u, 314u}}) {
        const unsigned char* p = picture.at(x, y);
        const int brightest = std::max({p[0], p[1], p[2]});
        EXPECT_LE(brightest, 255 * 6 / 10 + 3) << x << "," << y;
        EXPECT_GT(brightest, 8) << x << "," << y;
    }
    // Glyphs: white text in the title's and the message's frames.
    auto whiteIn = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x)
                if (picture.at(x, y)[0] > 200 && picture.at(x, y)[1] > 200 && picture.at(x, y)[2] > 200) return true;
        return false;
    };
    EXPECT_TRUE(whiteIn(100, 75, 380, 110)) << "title";
    EXPECT_TRUE(whiteIn(100, 135, 380, 175)) << "message";
    EXPECT_FALSE(whiteIn(5, 5, 60, 60)) << "nothing outside the panel";
}
