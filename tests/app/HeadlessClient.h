#pragma once
// The built client run headless in the background against a development server, for the end-to-end
// tests: started with its own folders, watched through its log file and its screenshots, and
// stopped as a terminal would (one more frame, then exit).
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

extern char** environ;

namespace qvtest {

class HeadlessClient {
public:
    // `tag` tells apart the folders of several clients in one test.
    explicit HeadlessClient(const std::string& tag = {}) {
        // A parameterised test's name holds a "/": one folder all the same.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        dir_ = std::filesystem::temp_directory_path() / ("qvclient-" + std::to_string(::getpid()) + "-" + test + (tag.empty() ? "" : "-" + tag));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~HeadlessClient() {
        if (pid_ > 0) {  // a test that failed before stopping it
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    HeadlessClient(const HeadlessClient&) = delete;
    HeadlessClient& operator=(const HeadlessClient&) = delete;

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    // The client draws only the frames its screenshots read (`--draw-shots-only`): most of a run's
    // time under the sanitizers went into drawing frames in software that nothing looked at. A run
    // that should put its drawing of every frame under the sanitizers sets this before start().
    bool drawEveryFrame = false;

    // Starts the client against `server`, headless with no frame limit, and the extra flags;
    // `environment` is put in front of the command (the server picker and the start-up popups are
    // skipped by default).
    bool start(const DevServerProcess& server, const std::string& extra = {},
               const std::string& environment = "SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=yes") {
        const std::string cmd = environment + " QV_STATE_DIR='" + path("state").string() + "' exec '" + qvtest::clientPath() +
                                "' --headless" + (drawEveryFrame ? "" : " --draw-shots-only") + " --server '" + server.baseUrl() + "' --data-dir '" + path("data").string() + "' " +
                                extra + " >/dev/null 2>'" + path("stderr.txt").string() + "'";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
        return ::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) == 0;
    }

    // Polls until `reached` holds; false when the client ended first or after four minutes.
    // Waits until `reached` holds or the client exits; the limit only guards against a hang.
    bool waitFor(const std::function<bool()>& reached, std::chrono::seconds limit = std::chrono::minutes(4)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!reached()) {
            if (pid_ <= 0 || ::waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool waitForLog(const std::string& text) {
        return waitFor([&] { return log().find(text) != std::string::npos; });
    }

    // Ends the client at once, as a crash would, and waits for it; true when SIGKILL ended it.
    bool kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }
    // Waits for the client to end by itself; true when the signal `sig` ended it.
    bool waitForEndBySignal(int sig, std::chrono::seconds limit = std::chrono::minutes(4)) {
        waitFor([] { return false; }, limit);
        return pid_ <= 0 && WIFSIGNALED(status_) && WTERMSIG(status_) == sig;
    }

    // Stops the client; its exit code, or -1 when it did not exit by itself.
    int stop() {
        int status = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const { return readText(path("data") / "Library" / "Caches" / "Logs" / "qvclient.log"); }
    std::string err() const { return readText(path("stderr.txt")); }

    static std::string readText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int status_ = 0;  // the wait status of the last client that ended
};

// A screenshot's pixels, in interface points of the phone at scale 1.
struct Screenshot {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;

    static std::optional<Screenshot> read(const std::filesystem::path& file) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
        image.format = PNG_FORMAT_RGBA;
        Screenshot s;
        s.width = image.width;
        s.height = image.height;
        s.rgba.resize(PNG_IMAGE_SIZE(image));
        const bool ok = png_image_finish_read(&image, nullptr, s.rgba.data(), 0, nullptr) != 0;
        png_image_free(&image);
        if (!ok) return std::nullopt;
        return s;
    }
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // The mean of the three channels over the box [x0, x1) × [y0, y1).
    double brightness(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
        double sum = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) sum += at(x, y)[0] + at(x, y)[1] + at(x, y)[2];
        return sum / (3.0 * (x1 - x0) * (y1 - y0));
    }
    // The share of the box's pixels with a channel above `level`.
    double fractionBrighterThan(unsigned x0, unsigned y0, unsigned x1, unsigned y1, int level) const {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) n += std::max({at(x, y)[0], at(x, y)[1], at(x, y)[2]}) > level ? 1 : 0;
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    }
    // How many pixels of the box are within 30 of the colour in every channel.
    int near(unsigned x0, unsigned y0, unsigned x1, unsigned y1, int r, int g, int b) const {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) {
                const unsigned char* p = at(x, y);
                n += std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30 ? 1 : 0;
            }
        return n;
    }
    // How many pixels of the box are near white.
    int whitePixels(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) n += at(x, y)[0] > 220 && at(x, y)[1] > 220 && at(x, y)[2] > 220 ? 1 : 0;
        return n;
    }
};

}  // namespace qvtest
