/*
 * Formats log lines on the calling thread, queues them, and lets one writer thread append them to
 * a size-limited file that rolls into numbered archives. Callers of write fill the queue under
 * mutex_, run takes it whole and writes under fileMutex_, and sequence numbers tell waiting
 * callers how far it has come. The two mutexes are never held together. After stop the writer is
 * gone and write goes to the file itself.
 */
#include "kit/XKFileLogger.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "platform/Paths.h"
#include "platform/StringUtils.h"

namespace {

// The longest prefix of at most `maxBytes` bytes that ends on a character boundary.
std::string_view utf8Prefix(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[end] is the first byte left out; while it continues a character, the cut moves back. "aé"
    // cut to 2 bytes would split the é, so it gives "a".
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

XKFileLogger::XKFileLogger(std::filesystem::path directory, std::size_t maxFileSize, int archivedFiles,
                           std::shared_ptr<platform::Clock> clock)
    : directory_(std::move(directory)),
      maxFileSize_(std::max<std::size_t>(maxFileSize, 1024)),
      archivedFiles_(std::max(archivedFiles, 0)),
      clock_(clock ? std::move(clock) : platform::Clock::shared()) {
    platform::Paths::ensureDir(directory_);
    std::error_code ec;
    // On failure file_size returns its largest value, so ec must be tested too or a missing file
    // would count as full. No lock is needed because the writer thread starts only on the next
    // line.
    if (std::filesystem::file_size(fileAt(0), ec) > 0 && !ec) roll();
    thread_ = std::thread([this] { run(); });
}

XKFileLogger::~XKFileLogger() {
    stop();
    std::lock_guard lock(fileMutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::filesystem::path XKFileLogger::fileAt(int index) const {
    return directory_ / (index == 0 ? std::string("qvclient.log") : "qvclient." + std::to_string(index) + ".log");
}

std::string XKFileLogger::formatLine(int level, std::string_view message) const {
    const double wall = clock_->wallTime();
    const auto seconds = static_cast<std::time_t>(std::floor(wall));
    const int millis = std::min(999, static_cast<int>((wall - std::floor(wall)) * 1000));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const char* tag = level == 1 ? "ERROR" : level == 2 ? "WARNING" : "INFO";
    // Milliseconds are padded to three digits, so 7 reads ".007" and 34 reads ".034". The stamp is
    // in UTC.
    std::string line = std::string(stamp) + "." + (millis < 10 ? "00" : millis < 100 ? "0" : "") + std::to_string(millis) + " " + tag + " ";
    // A huge message is cut here, before it is queued, so no line holds megabytes.
    if (message.size() > kMaxLineMessage) {
        line += platform::sanitizedUtf8(utf8Prefix(message, kMaxLineMessage));
        line += " [cut, " + std::to_string(message.size()) + " bytes]";
    } else {
        line += platform::sanitizedUtf8(message);
    }
    line += '\n';
    return line;
}

void XKFileLogger::write(int level, std::string_view message, bool wait) {
    std::string line = formatLine(level, message);
    std::unique_lock lock(mutex_);
    if (stopped_) {
        // Released before fileMutex_ is taken, so a slow disk never holds up callers that need
        // only mutex_.
        lock.unlock();
        std::lock_guard fileLock(fileMutex_);
        writeLine(line);
        if (file_) std::fflush(file_);
        return;
    }
    // Waiting lines are queued even beyond the limit. The others are only counted here, and run
    // reports the count in one line ahead of its next batch.
    if (!wait && queue_.size() >= kMaxQueuedLines) {
        ++dropped_;
        return;
    }
    // Numbered under the same lock that queues, so queue order is number order and one writtenSeq_
    // covers every earlier line.
    const std::uint64_t seq = nextSeq_++;
    queue_.push_back(Line{std::move(line), seq});
    wake_.notify_one();
    if (wait) written_.wait(lock, [&] { return writtenSeq_ >= seq || stopped_; });
}

void XKFileLogger::flush() {
    std::unique_lock lock(mutex_);
    // Zero when nothing was ever queued, which writtenSeq_ already meets, so the wait ends at
    // once.
    const std::uint64_t last = nextSeq_ - 1;
    written_.wait(lock, [&] { return writtenSeq_ >= last || stopped_; });
}

void XKFileLogger::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined outside the lock, since run needs mutex_ to drain the queue and finish.
    if (thread_.joinable()) thread_.join();
}

void XKFileLogger::run() {
    for (;;) {
        std::deque<Line> batch;
        std::size_t dropped = 0;
        bool ending = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            // Taking the whole queue at once keeps disk work outside mutex_.
            batch.swap(queue_);
            std::swap(dropped, dropped_);
            // A stop that finds lines still queued writes them first and ends on a later, empty
            // round.
            ending = stopping_ && batch.empty();
            // Decided under the same lock that queues lines, so none can slip in unwritten.
            if (ending) stopped_ = true;
        }
        std::uint64_t last = 0;
        {
            std::lock_guard fileLock(fileMutex_);
            if (dropped) writeLine(formatLine(2, "[" + std::to_string(dropped) + " log lines dropped]"));
            for (const auto& l : batch) {
                writeLine(l.text);
                last = l.seq;
            }
            if (file_) std::fflush(file_);
        }
        {
            std::lock_guard lock(mutex_);
            // Numbers start at 1, so 0 means an empty batch and leaves the mark alone. The mark
            // also advances past lines the disk refused, so waiting callers never hang on them.
            if (last) writtenSeq_ = last;
        }
        written_.notify_all();
        if (ending) return;  // from now on callers write for themselves
    }
}

// Under fileMutex_.
void XKFileLogger::writeLine(const std::string& text) {
    // An empty file takes a line of any length, otherwise an oversized one would roll forever.
    // With a limit of 1024, a file of 1000 bytes rolls before a 30-byte line.
    if (file_ && fileSize_ > 0 && fileSize_ + text.size() > maxFileSize_) {
        std::fclose(file_);
        file_ = nullptr;
        roll();
    }
    if (!file_) {
        platform::Paths::ensureDir(directory_);
        file_ = std::fopen(fileAt(0).c_str(), "ab");
        if (!file_) return;  // no folder, no space: the line is lost, the caller goes on
        std::error_code ec;
        const auto size = std::filesystem::file_size(fileAt(0), ec);
        fileSize_ = ec ? 0 : static_cast<std::size_t>(size);
        if (fileSize_ > 0 && fileSize_ + text.size() > maxFileSize_) {
            std::fclose(file_);
            file_ = nullptr;
            roll();
            file_ = std::fopen(fileAt(0).c_str(), "ab");
            if (!file_) return;
            fileSize_ = 0;
        }
    }
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::ferror(file_)) {
        std::fclose(file_);  // try afresh with the next line
        file_ = nullptr;
        return;
    }
    fileSize_ += text.size();
}

void XKFileLogger::roll() {
    std::error_code ec;
    if (archivedFiles_ == 0) {
        std::filesystem::remove(fileAt(0), ec);
        return;
    }
    std::filesystem::remove(fileAt(archivedFiles_), ec);
    // Goes from the oldest down so that no rename lands on a file not yet moved: with three
    // archives, 3 is removed, then 2 becomes 3, 1 becomes 2 and the current file becomes 1.
    for (int i = archivedFiles_ - 1; i >= 1; --i)
        if (std::filesystem::exists(fileAt(i), ec)) std::filesystem::rename(fileAt(i), fileAt(i + 1), ec);
    std::filesystem::rename(fileAt(0), fileAt(1), ec);
}

std::string XKFileLogger::contents(std::size_t maxChars) const {
    std::string all;
    {
        std::lock_guard fileLock(fileMutex_);
        // Pushes buffered bytes out so that reading the file by path sees them. Lines still in the
        // queue are not included; call flush first to have them.
        if (file_) std::fflush(file_);
        for (int i = archivedFiles_; i >= 0; --i) {
            std::string data;
            if (platform::readFile(fileAt(i), data) && !data.empty()) all += platform::sanitizedUtf8(data);
        }
    }
    // Walk back from the end counting UTF-16 units.
    std::size_t units = 0, start = all.size();
    while (start > 0) {
        std::size_t i = start - 1;
        while (i > 0 && (static_cast<unsigned char>(all[i]) & 0xC0) == 0x80) --i;
        const std::size_t len = start - i;
        // Four-byte characters take a surrogate pair in UTF-16. With room for 2 units, "a😀b"
        // yields just "b", because the emoji would bring the count to 3.
        const std::size_t u = len == 4 ? 2 : 1;
        if (units + u > maxChars) break;
        units += u;
        start = i;
    }
    return all.substr(start);
}
