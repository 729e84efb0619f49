// The console log files in Documents: named by their start time, pruned by count and then by size,
// oldest first by the time in their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/devtools/QVLog.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

std::vector<std::string> logsIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(QVLog, NamesSortByTheirTimeOfDayAndZone) {
    EXPECT_EQ(QVLog::fileNameForTime(1400677509), "2014-05-21 13:05:09 +0000.log");
    const std::vector<std::string> names{
        "2014-05-21 13:05:09 +0000.log",  // afternoon
        "2014-05-21 09:30:00 +0000.log",  // morning of the same day
        "2014-05-20 23:59:59 +0000.log",
        "2014-05-21 12:00:00 -0300.log",  // 15:00 UTC
        "notes.log",                      // no time: counts as oldest
    };
    EXPECT_EQ(QVLog::sortLogFilesByDate(names),
              (std::vector<std::string>{"notes.log", "2014-05-20 23:59:59 +0000.log", "2014-05-21 09:30:00 +0000.log",
                                        "2014-05-21 13:05:09 +0000.log", "2014-05-21 12:00:00 -0300.log"}));
}

TEST(QVLog, PrunesByCountThenBySize) {
    const struct {
        int files;
        std::size_t bytes;
        std::vector<int> kept;  // days of the files left
    } cases[] = {
        {6, 1'000'000, {3, 4, 5, 6}},  // from five files on, the four newest
        {4, 1'000'000, {1, 2, 3, 4}},  // fewer: nothing by count
        {3, 4'000'000, {2, 3}},        // 12 MB: the oldest goes until at most 10 MB are left
        {1, 12'000'000, {}},
    };
    for (const auto& c : cases) {
        qvtest::TempDir dir;
        std::vector<std::string> expected;
        // Written newest first, so that directory order is not the answer.
        for (int day = c.files; day >= 1; --day) {
            const std::string name = "2014-05-0" + std::to_string(day) + " 15:00:00 +0000.log";
            writeFile(dir.path() / name, c.bytes);
            if (std::count(c.kept.begin(), c.kept.end(), day)) expected.push_back(name);
        }
        writeFile(dir.path() / "other.txt", 20'000'000);  // not a log: never counted or removed
        expected.push_back("other.txt");
        std::sort(expected.begin(), expected.end());
        QVLog::cleanupLogFiles(dir.path());
        EXPECT_EQ(logsIn(dir.path()), expected) << c.files << " files of " << c.bytes;
    }
    EXPECT_EQ(QVLog::getFileSize("/nonexistent/file.log"), 0);
}
