/*
 * Names log files by their UTC start time and later reads that time back from the names to decide
 * which to delete; file system timestamps play no part. start prunes first and opens the new file
 * afterwards, so that file is not counted against the limits.
 */
#include "game/devtools/QVLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>

#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// The time a name was written with, as seconds since 1970; none for another name.
std::optional<std::int64_t> timeOfName(const std::string& name) {
    const std::string stem = fs::path(name).stem().string();
    std::tm tm{};
    const char* rest = ::strptime(stem.c_str(), kTimeFormat, &tm);
    if (!rest) return std::nullopt;
    int hh = 0, mm = 0;
    char s = 0;
    if (std::sscanf(rest, " %c%2d%2d", &s, &hh, &mm) != 3 || (s != '+' && s != '-')) return std::nullopt;
    const int sign = s == '-' ? -1 : 1;
    // Local time minus its offset gives UTC: "13:05:09 +0200" becomes 11:05:09.
    return static_cast<std::int64_t>(::timegm(&tm)) - sign * (hh * 3600 + mm * 60);
}

}  // namespace

std::string QVLog::fileNameForTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return std::string(buf) + ".log";
}

std::int64_t QVLog::getFileSize(const fs::path& path) {
    // The error_code overload reports failure here instead of throwing.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

std::vector<std::string> QVLog::sortLogFilesByDate(const std::vector<std::string>& names) {
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    for (const auto& n : names) keyed.emplace_back(timeOfName(n).value_or(INT64_MIN), n);
    // Stable, so names with equal times, or with none, keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [time, name] : keyed) out.push_back(std::move(name));
    return out;
}

void QVLog::cleanupLogFiles(const fs::path& directory) {
    std::vector<std::string> names;
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".log") continue;
        names.push_back(it->path().filename().string());
        total += getFileSize(it->path());
    }
    names = sortLogFilesByDate(names);
    const auto remove = [&](const std::string& name) {
        const fs::path path = directory / name;
        // The size has to be read before the file is removed; afterwards it would count as 0.
        total -= getFileSize(path);
        std::error_code ignored;
        fs::remove(path, ignored);
    };
    std::size_t first = 0;
    // With seven files first runs over 0, 1 and 2, leaving four. The count check also keeps the
    // unsigned subtraction from wrapping.
    if (names.size() >= kPruneFromCount)
        for (; first < names.size() - kKeepNewest; ++first) remove(names[first]);
    // Continues where the count pruning stopped. Even the newest file goes if it alone exceeds the
    // limit.
    for (; first < names.size() && total > kMaxTotalBytes; ++first) remove(names[first]);
}

void QVLog::start() {
    if (::isatty(STDERR_FILENO)) return;
    const fs::path documents = platform::Paths::documents();
    cleanupLogFiles(documents);
    const fs::path file = documents / fileNameForTime(static_cast<std::int64_t>(std::time(nullptr)));
    // Append mode keeps existing text if two starts in the same second share a name.
    [[maybe_unused]] auto* reopened = std::freopen(file.c_str(), "a", stderr);
}
