// The built client's HUD end to end: qvclient runs headless against its development server and
// its last frame's screenshot shows the HUD's texts where the layout puts them.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/DevServerProcess.h"
#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Shot {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool read(const fs::path& path) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        width = image.width;
        height = image.height;
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    }
    // Pixels of a box that pass a test.
    int count(unsigned x0, unsigned y0, unsigned x1, unsigned y1, const std::function<bool(const unsigned char*)>& test) const {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) n += test(&rgba[(static_cast<std::size_t>(y) * width + x) * 4]) ? 1 : 0;
        return n;
    }
};

bool yellow(const unsigned char* p) { return p[0] > 200 && p[1] > 180 && p[2] < 80; }
bool white(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }

TEST(ClientHudRun, TheWorldMapShowsTheHUDWithTheFixtureGoldAndResources) {
    qvtest::TempDir dir;
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    const fs::path shot = dir / "hud.png";
    const std::string cmd = std::string("SKIP_SERVER_SELECTOR=yes QV_STATE_DIR='") + (dir / "state").string() + "' exec '" +
                            QVCLIENT_PATH + "' --headless --server '" + server.baseUrl() + "' --data-dir '" + (dir / "data").string() +
                            "' --screenshot '" + shot.string() + "' >/dev/null 2>'" + (dir / "stderr.txt").string() + "'";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    // The HUD's view loads with the world-map scene; the frame drawn on stopping shows it.
    const fs::path log = dir / "data" / "Library" / "Caches" / "Logs" / "qvclient.log";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        loaded = readText(log).find("HIDE RADAR") != std::string::npos;
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(loaded) << readText(log);
    Shot picture;
    ASSERT_TRUE(picture.read(shot));
    ASSERT_EQ(picture.width, 480u);
    // Gold "250" in yellow at the top right; the four amounts in white in the strip at the top
    // middle, one per quarter.
    EXPECT_GT(picture.count(330, 4, 420, 26, yellow), 20) << "gold";
    for (unsigned x : {140u, 190u, 240u, 290u})
        EXPECT_GT(picture.count(x, 4, x + 45, 24, white), 10) << "strip at " << x;
    // Nothing of the HUD over the middle of the map.
    EXPECT_EQ(picture.count(200, 150, 280, 170, yellow), 0);
}

}  // namespace
