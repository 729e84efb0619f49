/*
 * Sets unreadable files aside under a free name and sweeps up temporary files whose writing
 * process has ended. Filesystem failures come back as error codes and end in a log line or a
 * skipped entry. The sweep first gathers its finds and deletes them after the walk, so that the
 * iterator never stands on a removed entry.
 */
#include "platform/StateFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/Log.h"

namespace platform {

namespace fs = std::filesystem;

fs::path moveFileAside(const fs::path& file, const std::string& why) {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::error_code ec;
    fs::path aside;
    for (int n = 0; n < 100; ++n) {
        aside = file;
        aside += ".corrupt-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : std::string());
        if (!fs::exists(aside, ec)) break;
        // An empty path after the loop means that all 100 names, the bare stamp and "-1" to "-99",
        // were taken.
        aside.clear();
    }
    // Every name taken: renaming over one would lose an earlier file kept aside.
    if (aside.empty()) ec = std::make_error_code(std::errc::file_exists);
    else fs::rename(file, aside, ec);
    if (ec) {
        logError("%s could not be read (%s) and could not be moved aside: %s", file.c_str(), why.c_str(),
                 ec.message().c_str());
        return {};
    }
    logError("%s could not be read (%s); moved aside to %s", file.c_str(), why.c_str(), aside.c_str());
    return aside;
}

namespace {
// The writer's process id when the name ends in ".tmp.<pid>.<n>".
std::optional<pid_t> tempFileWriter(const std::string& name) {
    const auto at = name.rfind(".tmp.");
    if (at == std::string::npos || at == 0) return std::nullopt;
    const std::string rest = name.substr(at + 5);
    const auto dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
    const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    // At most nine digits of process id, so that the number fits both stol and pid_t;
    // "a.tmp.123.4" gives 123.
    if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)) || dot > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(rest.substr(0, dot)));
}

// Signal 0 is not delivered, it only asks whether the process exists; EPERM means that it does,
// under another user.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }
}  // namespace

std::size_t removeStaleTempFiles(const fs::path& root) {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entry;
        if (it->is_symlink(entry)) continue;
        const auto writer = tempFileWriter(it->path().filename().string());
        if (!writer || processRuns(*writer)) continue;
        stale.push_back(it->path());
        // A stale directory is removed whole, so its contents need no visit.
        if (it->is_directory(entry)) it.disable_recursion_pending();
    }
    for (const auto& path : stale) {
        std::error_code rm;
        // On an error remove_all answers the largest count, so the error code has to be tested
        // too.
        if (fs::remove_all(path, rm) > 0 && !rm) ++removed;
    }
    if (removed) logInfo("removed %zu stale temporary file(s) under %s", removed, root.c_str());
    return removed;
}

}  // namespace platform
