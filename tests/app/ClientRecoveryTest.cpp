// The built client on broken installs and damaged or unwritable data folders: it says what is
// wrong, or moves what it cannot read aside and plays on, and it exits cleanly either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The copy a store moved aside next to `file` ("<name>.corrupt-<seconds>"), or empty.
fs::path movedAside(const fs::path& file) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec))
        if (entry.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0) return entry.path();
    return {};
}

class ClientRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qvclient-recovery-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (pid_ > 0) stop();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path data() const { return dir_ / "data"; }
    std::string clientLog() const { return readText(data() / "Library" / "Caches" / "Logs" / "qvclient.log"); }
    std::string err() const { return readText(dir_ / "stderr.txt"); }

    // Starts the client with no frame limit: it plays until stop(). `wrap` runs the client's
    // command line (it ends by exec'ing it, so the child's id stays the client's).
    void launch(const qvtest::DevServerProcess& server, const std::string& wrap = "sh -c", std::string address = {}) {
        if (address.empty()) address = server.baseUrl();
        const std::string client = std::string("exec '") + qvtest::clientPath() + "' --headless --server '" + address +
                                   "' --data-dir '" + data().string() + "' >/dev/null 2>'" + (dir_ / "stderr.txt").string() + "'";
        const std::string cmd = "SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=yes QV_STATE_DIR='" + (dir_ / "state").string() + "' exec " + wrap + " \"" + client + "\"";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid_, 0);
    }

    // Waits until `done` holds; false when the client ended first (or never got there).
    bool waitFor(const std::function<bool()>& done) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (std::chrono::steady_clock::now() < bound) {
            if (done()) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Asks the client to quit as a person would (SIGTERM) and answers its exit code; -1 when it
    // did not exit normally.
    int stop() {
        int status = exitStatus_;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool inGame() const { return clientLog().find("proceedToLoadGame") != std::string::npos; }

    fs::path dir_;
    pid_t pid_ = -1;
    int exitStatus_ = 0;
};

bool loggedIn(const qvtest::DevServerProcess& server) {
    const Value all = qvtest::devServerControl(server, "GET", "requests");
    if (!all["requests"].isArray()) return false;
    for (const Value& r : all["requests"].array())
        if (r["path"].stringValue().find("json_gateway") != std::string::npos) return true;
    return false;
}

}  // namespace

// The preferences, the global store and the downloaded list, each a damaged property list (strings
// storing lengths past their terminators; an entry table past the trailer, which once hung every
// start): each is moved aside and the game goes on.
TEST_F(ClientRecovery, DamagedStoresAreMovedAsideAndTheGameSceneIsReached) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    for (const char* fixture : {"damaged-preferences.bplist", "plist-hang.bplist"}) {
        SCOPED_TRACE(fixture);
        const std::string damaged = readText(fs::path(qvtest::testsDir()) / "platform" / "fixtures" / fixture);
        ASSERT_FALSE(damaged.empty());
        fs::remove_all(data());
        const fs::path files[] = {data() / "Library" / "Preferences" / "qvclient.plist", data() / "Documents" / "globalstore.dat",
                                  data() / "Library" / "Caches" / "XKDownloadedList.plist"};
        for (const auto& file : files) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << damaged;
        }
        launch(server);
        EXPECT_TRUE(waitFor([&] { return inGame(); })) << err() << "\n" << clientLog();
        EXPECT_EQ(stop(), 0) << err();
        for (const auto& file : files) {
            const fs::path aside = movedAside(file);
            ASSERT_FALSE(aside.empty()) << file;
            EXPECT_EQ(readText(aside), damaged) << file;
        }
    }
}

// Every write to a read-only data folder fails: the client still logs in and exits 0 when asked
// to quit, with its store as it was.
TEST_F(ClientRecovery, ARunOnAReadOnlyDataFolderExitsCleanly) {
    std::string wrap = "sh -c";
    if (::geteuid() == 0) {
        // Permissions do not stop the superuser: a read-only bind mount in a mount namespace of
        // the client's own does.
        if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for a read-only folder";
        wrap = "unshare -m sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" && exec sh -c \"$1\"' '" +
               data().string() + "'";
    }
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    launch(server);
    ASSERT_TRUE(waitFor([&] { return inGame(); })) << err() << "\n" << clientLog();
    ASSERT_EQ(stop(), 0) << err();
    const fs::path store = data() / "Documents" / "globalstore.dat";
    const std::string before = readText(store);
    ASSERT_FALSE(before.empty());

    if (::geteuid() != 0) {
        for (const auto& entry : fs::recursive_directory_iterator(data()))
            fs::permissions(entry.path(), (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perm_options::remove);
        fs::permissions(data(), (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perm_options::remove);
    }
    qvtest::devServerControl(server, "DELETE", "requests");
    launch(server, wrap);
    EXPECT_TRUE(waitFor([&] { return loggedIn(server); })) << err();
    EXPECT_EQ(stop(), 0) << err();
    EXPECT_EQ(readText(store), before);
}

// The server's address typed without its final "/" still logs in.
TEST_F(ClientRecovery, AServerAddressWithoutItsFinalSlashLogsIn) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    std::string address = server.baseUrl();
    ASSERT_EQ(address.back(), '/');
    address.pop_back();
    launch(server, "sh -c", address);
    EXPECT_TRUE(waitFor([&] { return loggedIn(server); })) << err() << "\n" << clientLog();
    EXPECT_EQ(stop(), 0) << err();
}

// A broken install says what is missing on standard error and exits with status 1.
TEST_F(ClientRecovery, ABrokenBundleSaysWhatIsMissingAndExitsOne) {
    const fs::path good = qvtest::bundleDir();
    const fs::path noSettings = dir_ / "no-settings", badSettings = dir_ / "bad-settings", wrongType = dir_ / "wrong-type";
    for (const auto& copy : {noSettings, badSettings, wrongType}) fs::copy(good, copy, fs::copy_options::recursive);
    fs::remove(noSettings / "server_settings.plist");
    std::ofstream(badSettings / "server_settings.plist", std::ios::trunc) << readText(fs::path(qvtest::testsDir()) / "platform" / "fixtures" / "damaged-preferences.bplist");
    std::ofstream(wrongType / "server_settings.plist", std::ios::trunc)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>configuration</key><string>staging</string></dict></plist>";
    fs::create_directories(dir_ / "empty");
    const struct {
        fs::path bundle;
        std::string says;
    } cases[] = {
        {dir_ / "missing", "the bundle folder " + (dir_ / "missing").string() + " is missing or empty"},
        {dir_ / "empty", "the bundle folder " + (dir_ / "empty").string() + " is missing or empty"},
        {noSettings, "the server settings " + (noSettings / "server_settings.plist").string() + " are missing or unreadable"},
        {badSettings, "the server settings " + (badSettings / "server_settings.plist").string() + " are missing or unreadable"},
        {wrongType, "the server settings " + (wrongType / "server_settings.plist").string() + " are damaged: Configuration type is incorrect"},
    };
    for (const auto& c : cases) {
        const std::string cmd = "QV_BUNDLE_DIR='" + c.bundle.string() + "' QV_STATE_DIR='" + (dir_ / "state").string() + "' '" +
                                qvtest::clientPath() + "' --headless --frames 1 --data-dir '" + data().string() + "' >/dev/null 2>'" +
                                (dir_ / "stderr.txt").string() + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.bundle << ": " << status << "\n" << err();
        EXPECT_NE(err().find("qvclient: " + c.says), std::string::npos) << err();
    }
}
