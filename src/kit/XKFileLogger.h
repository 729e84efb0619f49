#pragma once
// Rolling log files written by one serial writer thread. The current file is "qvclient.log";
// earlier ones are "qvclient.1.log" (newest) up to "qvclient.<archived>.log". A write that fails
// (disk full, folder missing) drops the line; it never blocks or crashes the caller.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Clock.h"

class XKFileLogger {
public:
    // Longest message kept in one file line, in bytes; longer ones are cut.
    static constexpr std::size_t kMaxLineMessage = 16 * 1024;
    // Lines waiting for the writer beyond this are dropped (and counted in the file).
    static constexpr std::size_t kMaxQueuedLines = 10000;

    // Rolls the current file at once, so every launch begins a new file.
    XKFileLogger(std::filesystem::path directory, std::size_t maxFileSize, int archivedFiles,
                 std::shared_ptr<platform::Clock> clock = platform::Clock::shared());
    // Writes what is queued, then stops the writer.
    ~XKFileLogger();
    XKFileLogger(const XKFileLogger&) = delete;
    XKFileLogger& operator=(const XKFileLogger&) = delete;

    // Queues one line; with `wait` the call returns once the line is written (or dropped).
    void write(int level, std::string_view message, bool wait);
    // Returns once every line queued before the call is written.
    void flush();
    // Writes what is queued and ends the writer thread; later lines are written by the caller.
    void stop();

    // The text of the files, oldest first, cut to its last `maxChars` characters (UTF-16 units,
    // never splitting a character); bytes that are not UTF-8 read as U+FFFD.
    std::string contents(std::size_t maxChars) const;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path fileAt(int index) const;  // 0: current, 1..archived: older

private:
    struct Line {
        std::string text;
        std::uint64_t seq;
    };
    void run();
    void writeLine(const std::string& text);
    void roll();
    std::string formatLine(int level, std::string_view message) const;

    const std::filesystem::path directory_;
    const std::size_t maxFileSize_;
    const int archivedFiles_;
    std::shared_ptr<platform::Clock> clock_;

    // Writer side (the writer thread, or the caller once stopped, under fileMutex_).
    mutable std::mutex fileMutex_;
    std::FILE* file_ = nullptr;
    std::size_t fileSize_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::deque<Line> queue_;
    std::uint64_t nextSeq_ = 1, writtenSeq_ = 0;
    std::size_t dropped_ = 0;
    bool stopping_ = false, stopped_ = false;
    std::thread thread_;
};
