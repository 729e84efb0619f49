#pragma once
// Sends the process's standard error, where console lines go, into "<start time>.log" in Documents
// when it is not a terminal, after pruning the older files: from five files on only the four newest
// stay, and then the oldest go until the rest hold at most 10,000,000 bytes. Nothing starts it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QVLog {
public:
    static constexpr std::size_t kKeepNewest = 4;
    static constexpr std::size_t kPruneFromCount = 5;
    static constexpr std::int64_t kMaxTotalBytes = 10'000'000;

    static void start();
    static void cleanupLogFiles(const std::filesystem::path& directory);
    // Oldest first, by the time in each name; names without one count as oldest.
    static std::vector<std::string> sortLogFilesByDate(const std::vector<std::string>& names);
    // 0 when the file cannot be read.
    static std::int64_t getFileSize(const std::filesystem::path& path);
    // The file name for a start time: "2014-05-21 13:05:09 +0000.log".
    static std::string fileNameForTime(std::int64_t unixSeconds);
};
