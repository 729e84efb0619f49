// The built client end to end: qvclient runs headless against its own development server; the
// server's recorded requests, the client's log file and its screenshots show what happened.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/coding/XKValueCoding.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;
};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    bool near(unsigned x, unsigned y, int r, int g, int b, int tolerance = 6) const {
        const unsigned char* p = at(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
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

// The loading scene's launch image and the game scene's backdrop.
constexpr int kLoading[3] = {20, 32, 58};
constexpr int kGame[3] = {0x2e, 0x5e, 0x2a};

class ClientRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvclient-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::string& args) {
        const fs::path errFile = dir_ / "stderr.txt";
        const std::string cmd =
            std::string("SKIP_SERVER_SELECTOR=yes QV_STATE_DIR='") + (dir_ / "state").string() + "' '" + QVCLIENT_PATH + "' " + args +
            " >/dev/null 2>'" + errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readText(errFile);
        return r;
    }

    // Runs the client against `server` for `frames` frames with its own data folder.
    Outcome runGame(const qvtest::DevServerProcess& server, long frames, const std::string& extra = {}) {
        return run("--headless --frames " + std::to_string(frames) + " --server '" + server.baseUrl() + "' --data-dir '" +
                   (dir_ / "data").string() + "' " + extra);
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
            if (path.find("/logger/") != std::string::npos) continue;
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

    static long indexOf(const std::vector<std::string>& list, const std::string& needle) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].find(needle) != std::string::npos) return static_cast<long>(i);
        return -1;
    }

    fs::path dir_;
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

}  // namespace

TEST_F(ClientRun, LogsInAgainstTheDevelopmentServerAndShowsTheGameScene) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // Holding the load-game reply keeps the loading scene up for the first frames.
    control(server, "POST", "faults", R"({"path": "/index.php/json_gateway", "kind": "delay", "delay_ms": 1500})");
    const fs::path loading = dir_ / "loading.png", game = dir_ / "game.png";
    // A crash report left by an earlier run goes up at launch and is dropped.
    const fs::path pendingCrash = dir_ / "state" / "crash-reports" / "pending.crash";
    fs::create_directories(pendingCrash.parent_path());
    std::ofstream(pendingCrash) << "qvclient crash report 1\nversion: 811\nsignal: 11 SIGSEGV\nbacktrace:\nqvclient(main+0x1c) [0x4005d6]\n";
    auto r = runGame(server, 450, "--screenshot-at '5:" + loading.string() + "' --screenshot '" + game.string() + "'");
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
    // The load-game request is the first one that is not a log upload.
    std::string firstTarget;
    const Value recorded = control(server, "GET", "requests")["requests"];
    ASSERT_TRUE(recorded.isArray());
    for (const Value& q : recorded.array())
        if (q["path"].stringValue().find("/logger/") == std::string::npos) {
            firstTarget = q["target"].stringValue();
            break;
        }
    EXPECT_NE(firstTarget.find("authenticate_iphone"), std::string::npos) << firstTarget;
    // The development data runs a lockbox event: the player's lockbox state is asked for once.
    int lockboxRequests = 0;
    for (const Value& q : recorded.array()) {
        const std::string body = q["body"].stringValue();
        for (std::size_t at = body.find("get_player_lockbox_event"); at != std::string::npos;
             at = body.find("get_player_lockbox_event", at + 1))
            ++lockboxRequests;
    }
    EXPECT_EQ(lockboxRequests, 1);

    EXPECT_FALSE(fs::exists(pendingCrash));
    const std::string uploads = uploadedLog(server);
    EXPECT_NE(uploads.find(",crashed_build_num=811,exception=<null>,message_type=crash"), std::string::npos) << uploads;

    const std::string log = clientLog();
    for (const char* line : {"RESTARTLOG: login", "QVLoginController: loadFinished", "proceedToLoadGame", "IDLE"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    Picture before, after;
    ASSERT_TRUE(readPNG(loading, before));
    ASSERT_TRUE(readPNG(game, after));
    ASSERT_EQ(before.width, 480u);
    ASSERT_EQ(before.height, 320u);
    EXPECT_TRUE(before.near(240, 100, kLoading[0], kLoading[1], kLoading[2]));
    // The "Loading Data..." label: white text at the lower left.
    bool white = false;
    for (unsigned y = 295; y < 320 && !white; ++y)
        for (unsigned x = 10; x < 160 && !white; ++x) white = before.at(x, y)[0] > 200 && before.at(x, y)[2] > 200;
    EXPECT_TRUE(white);
    for (auto [x, y] : {std::pair{5u, 5u}, std::pair{240u, 160u}, std::pair{474u, 314u}})
        EXPECT_TRUE(after.near(x, y, kGame[0], kGame[1], kGame[2])) << x << "," << y;
}

TEST_F(ClientRun, AFailedGameDataDownloadIsRetriedInEnglishAndTheGameGoesOn) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    // The loader retries a failed download once by itself; two failures fail the load.
    control(server, "POST", "faults", R"({"path": "/images/sqlite/*", "kind": "status", "status": 500, "count": 2})");
    const fs::path game = dir_ / "game.png";
    auto r = runGame(server, 450, "--screenshot '" + game.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto seen = requests(server);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.find("/sqlite/") != std::string::npos; }), 3)
        << join(seen);
    const std::string uploads = uploadedLog(server);
    EXPECT_NE(uploads.find("data_download_failed"), std::string::npos) << uploads;
    EXPECT_NE(uploads.find("data_download_succeeded"), std::string::npos) << uploads;
    const std::string log = clientLog();
    EXPECT_NE(log.find("proceedToLoadGame"), std::string::npos) << log;
    Picture after;
    ASSERT_TRUE(readPNG(game, after));
    EXPECT_TRUE(after.near(240, 160, kGame[0], kGame[1], kGame[2]));
}

TEST_F(ClientRun, ALoadGameFailureShowsTheRetryAlertOverTheLoadingScene) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "faults", R"({"path": "/index.php/json_gateway", "kind": "status", "status": 503, "count": 100})");
    const fs::path shot = dir_ / "failed.png";
    auto r = runGame(server, 150, "--screenshot '" + shot.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = clientLog();
    EXPECT_NE(log.find("serviceDidFinishLoadGameWithError"), std::string::npos) << log;
    EXPECT_EQ(log.find("proceedToLoadGame"), std::string::npos) << log;
    Picture pic;
    ASSERT_TRUE(readPNG(shot, pic));
    // The alert dims the loading scene and covers its middle.
    EXPECT_FALSE(pic.near(240, 160, kLoading[0], kLoading[1], kLoading[2]));
    EXPECT_FALSE(pic.near(240, 160, kGame[0], kGame[1], kGame[2]));
}

TEST_F(ClientRun, AnUplinkThatRefusesLeavesTheGameRunningAndReconnecting) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    control(server, "POST", "faults", R"({"path": "/websocket", "kind": "status", "status": 403, "count": 100})");
    const fs::path game = dir_ / "game.png";
    auto r = runGame(server, 300, "--screenshot '" + game.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = clientLog();
    EXPECT_NE(log.find("proceedToLoadGame"), std::string::npos) << log;
    EXPECT_EQ(log.find("CONNECTING --> STARTING"), std::string::npos) << log;
    EXPECT_NE(log.find("CONNECTING --> UPLINK_DOWN"), std::string::npos) << log;
    EXPECT_NE(log.find("Reconnecting in"), std::string::npos) << log;
    Picture after;
    ASSERT_TRUE(readPNG(game, after));
    EXPECT_TRUE(after.near(240, 160, kGame[0], kGame[1], kGame[2]));
}

TEST_F(ClientRun, TabletAtScaleTwoIsTheLandscapeSizeInPixels) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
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
                             "--screenshot-at 0:x.png"}) {
        auto r = run(std::string(args) + " --headless --data-dir '" + (dir_ / "d").string() + "'");
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage: qvclient"), std::string::npos) << args << ": " << r.err;
    }
    EXPECT_EQ(run("--help").exitCode, 0);
}
