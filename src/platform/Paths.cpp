/*
 * Works out the folders for local state, and reads and writes whole files. The data and state
 * folders come from an override when one is set, else from the environment, looked up afresh at
 * each call; the other folders are built from the data folder. One mutex guards both overrides.
 * The atomic write fills a temporary file first, so readers of the target see either the old
 * contents or the new.
 */
#include "platform/Paths.h"

#include "platform/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>

namespace platform {

namespace fs = std::filesystem;

namespace {
std::mutex& pathsMutex() {
    static std::mutex m;
    return m;
}
fs::path& dataOverride() {
    static fs::path p;
    return p;
}
fs::path& stateOverride() {
    static fs::path p;
    return p;
}
fs::path homeDir() {
    const char* h = std::getenv("HOME");
    return h && *h ? fs::path(h) : fs::temp_directory_path();
}
fs::path fromEnv(const char* var, const char* xdgVar, const char* fallback) {
    // The first variable is taken as it is, while the others gain qvclient: for the data folder
    // XDG_DATA_HOME=/b gives /b/qvclient, and HOME=/h alone gives /h/.local/share/qvclient. An
    // empty variable counts as unset.
    if (const char* v = std::getenv(var); v && *v) return v;
    if (const char* x = std::getenv(xdgVar); x && *x) return fs::path(x) / "qvclient";
    return homeDir() / fallback / "qvclient";
}
}  // namespace

fs::path Paths::dataDir() {
    std::lock_guard lock(pathsMutex());
    // An empty override means none, so setDataDir with an empty path returns to the environment.
    if (!dataOverride().empty()) return dataOverride();
    return fromEnv("QV_DATA_DIR", "XDG_DATA_HOME", ".local/share");
}

void Paths::setDataDir(const fs::path& dir) {
    std::lock_guard lock(pathsMutex());
    dataOverride() = dir;
}

fs::path Paths::userStateDir() {
    std::lock_guard lock(pathsMutex());
    if (!stateOverride().empty()) return stateOverride();
    return fromEnv("QV_STATE_DIR", "XDG_STATE_HOME", ".local/state");
}

void Paths::setUserStateDir(const fs::path& dir) {
    std::lock_guard lock(pathsMutex());
    stateOverride() = dir;
}

fs::path Paths::documents() { return dataDir() / "Documents"; }
fs::path Paths::library() { return dataDir() / "Library"; }
fs::path Paths::caches() { return library() / "Caches"; }
fs::path Paths::preferences() { return library() / "Preferences"; }
fs::path Paths::temporary() { return dataDir() / "tmp"; }

bool Paths::ensureDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories also returns false for a folder that already exists, so the path itself
    // is checked.
    return fs::is_directory(dir, ec);
}

bool writeFileAtomically(const fs::path& path, const void* data, std::size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    // Process id and counter keep concurrent writers of one target apart: process 42 starts with
    // x.plist.tmp.42.0.
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    bool ok = true;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was taken; an
        // interrupted call is repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the target's name on incomplete contents.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename lives in the folder: until the folder reaches the disk a crash may bring back
    // the old file (or none).
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a failure here is only logged; false would claim an
    // untouched target.
    if (dirFd < 0 || ::fsync(dirFd) != 0) logWarning("%s: the folder could not be synced: %s", path.c_str(), std::strerror(errno));
    if (dirFd >= 0) ::close(dirFd);
    return true;
}

bool readFile(const fs::path& path, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;  // a folder "opens" and reports a huge size
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto len = in.tellg();
    if (len < 0) return false;
    out.resize(static_cast<std::size_t>(len));
    in.seekg(0);
    in.read(out.data(), len);
    // A file that shrank after its length was taken yields fewer bytes and gives false, with out
    // already resized.
    return static_cast<bool>(in) || in.gcount() == len;
}

}  // namespace platform
