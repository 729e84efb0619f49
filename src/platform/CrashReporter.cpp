/*
 * Turns a fatal signal into a text report on disk and reads that report back in a later run.
 * enable() formats the paths and the report header into fixed global buffers and then installs
 * onFatalSignal, which fills a ".partial" file, renames it to the pending name and passes the
 * signal on. noteUncaughtException() must run before the abort it describes, because the handler
 * picks its text up from two more of those buffers. On the reading side loadPendingCrashReport()
 * fetches the bytes, parseCrashReport() turns them into fields and formatCrashReport() prints
 * them. The writer and the parser share the "key: value" line format, so a change to one needs the
 * other.
 */
#include "platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/StringUtils.h"

namespace platform {

namespace {

// First line of the header that enable() builds, and the line parseCrashReport() insists on.
// Changing it makes reports already on disk unreadable.
constexpr const char* kMagic = "qvclient crash report 1";
// Keep in step with signalName(). The handler restores gPrevious[sig], which is filled in for the
// signals listed here.
constexpr std::array<int, 6> kSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Everything the handler touches is prepared beforehand: it may only make async-signal-safe calls.
char gPath[4096];
char gTempPath[4096];
char gHeader[2048];
char gExceptionName[256];
char gExceptionReason[1024];
struct sigaction gPrevious[NSIG];
// Set once and never cleared, so a process writes at most one report. A second fault during the
// writing skips straight to the earlier handler.
volatile sig_atomic_t gHandling = 0;

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "SIGNAL";
    }
}

// Carries on after short writes and retries when a signal interrupts the call. On any other error
// the rest of the text is dropped, as a dying process has nobody to tell.
void writeAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}
void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }
// Formats by hand, since printf is not async-signal-safe. Digits fill the buffer from its end: for
// -45, '5' lands at index 23, '4' at 22 and '-' at 21, and the 3 bytes from 21 on are written.
void writeNumber(int fd, long long value) {
    char digits[24];
    int at = sizeof digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[--at] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && at > 1);
    if (negative) digits[--at] = '-';
    writeAll(fd, digits + at, sizeof digits - static_cast<std::size_t>(at));
}

void onFatalSignal(int sig, siginfo_t*, void*) {
    if (!gHandling) {
        gHandling = 1;
        // Writing to the temporary name means a crash inside the handler leaves no half-written
        // report under the pending name. O_TRUNC clears what an earlier attempt left, and if the
        // open fails the signal is still passed on below.
        const int fd = ::open(gTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, gHeader);
            writeText(fd, "signal: ");
            writeNumber(fd, sig);
            writeText(fd, " ");
            writeText(fd, signalName(sig));
            writeText(fd, "\ntime: ");
            writeNumber(fd, static_cast<long long>(::time(nullptr)));
            writeText(fd, "\n");
            // An empty first byte means no exception was noted, and the parser then leaves both
            // optional fields unset.
            if (gExceptionName[0]) {
                writeText(fd, "exception-name: ");
                writeText(fd, gExceptionName);
                writeText(fd, "\nexception-reason: ");
                writeText(fd, gExceptionReason);
                writeText(fd, "\n");
            }
            // Must stay the last section, because the parser takes each non-blank line after it as
            // a frame.
            writeText(fd, "backtrace:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
            ::rename(gTempPath, gPath);
        }
    }
    // The handler that was there before (or the default) takes the signal from here.
    ::sigaction(sig, &gPrevious[sig], nullptr);
    ::raise(sig);
}

// Flattens line breaks to spaces so that a value cannot start a new line in the report. It cuts at
// size - 1 characters to leave room for the terminator: with size 4, "abcdef" becomes "abc". The
// size must be at least 1.
void copyLine(char* out, std::size_t size, std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if (n + 1 >= size) break;
        out[n++] = (c == '\n' || c == '\r') ? ' ' : c;
    }
    out[n] = '\0';
}

// Accepts a value only when the whole text is one number: "12" gives 12, while "12x" and the empty
// text give nothing.
std::optional<long long> number(std::string_view s) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<CrashReport> parseCrashReport(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without "\n" ends at the end of the text, and a final "\n" adds no empty
        // line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || trimWhitespace(lines[0]) != kMagic) return std::nullopt;
    CrashReport report;
    bool haveSignal = false, inBacktrace = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (inBacktrace) {
            // Frames are taken before any key matching, so a frame that contains a colon is not
            // mistaken for a field.
            if (auto frame = trimWhitespace(lines[i]); !frame.empty()) report.frames.emplace_back(frame);
            continue;
        }
        if (trimWhitespace(lines[i]) == "backtrace:") {
            inBacktrace = true;
            continue;
        }
        // Splits at the first colon, so a value may hold colons itself. Lines without one and
        // unknown keys are skipped, and a repeated key overwrites the earlier value.
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trimWhitespace(lines[i].substr(0, colon));
        const std::string_view value = trimWhitespace(lines[i].substr(colon + 1));
        if (key == "signal") {
            // For "11 SIGSEGV" the space is at 2, which gives signal 11 and the name "SIGSEGV".
            // With no space the whole value is the number and the name stays empty.
            const std::size_t space = value.find(' ');
            auto n = number(value.substr(0, space));
            // A bad signal number rejects the whole report, whereas a malformed pid or time merely
            // becomes 0.
            if (!n || *n <= 0 || *n >= 1024) return std::nullopt;
            report.signal = static_cast<int>(*n);
            report.signalName = space == std::string_view::npos ? std::string() : std::string(trimWhitespace(value.substr(space + 1)));
            haveSignal = true;
        } else if (key == "version") {
            report.appVersion = value;
        } else if (key == "process") {
            report.processName = value;
        } else if (key == "pid") {
            report.pid = static_cast<long>(number(value).value_or(0));
        } else if (key == "time") {
            report.crashTime = number(value).value_or(0);
        } else if (key == "exception-name") {
            report.exceptionName = std::string(value);
        } else if (key == "exception-reason") {
            report.exceptionReason = std::string(value);
        }
    }
    if (!haveSignal) return std::nullopt;
    return report;
}

std::string formatCrashReport(const CrashReport& r) {
    char date[64] = "unknown";
    const std::time_t t = static_cast<std::time_t>(r.crashTime);
    std::tm tm{};
    // A time of 0 or less, which includes one that did not parse, prints as "unknown".
    if (r.crashTime > 0 && ::gmtime_r(&t, &tm)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &tm);
    std::string out;
    out += "Process:         " + (r.processName.empty() ? std::string("unknown") : r.processName) + " [" + std::to_string(r.pid) + "]\n";
    out += "Version:         " + (r.appVersion.empty() ? std::string("unknown") : r.appVersion) + "\n";
    out += std::string("Date/Time:       ") + date + "\n";
    out += "Exception Type:  " + (r.signalName.empty() ? std::string("signal") : r.signalName) + " (" + std::to_string(r.signal) + ")\n";
    if (r.exceptionName) out += "Exception Name:  " + *r.exceptionName + "\n";
    if (r.exceptionReason) out += "Exception Reason: " + *r.exceptionReason + "\n";
    out += "\nThread 0 Crashed:\n";
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        std::string index = std::to_string(i);
        // Pads the index to 4 columns but keeps at least one space: "7" gets three spaces, "12"
        // gets two and "1000" grows to 5 columns.
        index.resize(std::max<std::size_t>(index.size() + 1, 4), ' ');
        out += index + r.frames[i] + "\n";
    }
    return out;
}

CrashReporter& CrashReporter::shared() {
    static CrashReporter reporter;
    return reporter;
}

std::filesystem::path CrashReporter::pendingReportPath() const { return Paths::userStateDir() / "crash-reports" / "pending.crash"; }

void CrashReporter::enable(const std::string& appVersion) {
    const std::filesystem::path path = pendingReportPath();
    Paths::ensureDir(path.parent_path());
    const std::string temp = path.string() + ".partial";
    // The comparison is >= because the terminating zero needs a byte too. A path that snprintf cut
    // short would send the report to the wrong file.
    if (path.string().size() >= sizeof gPath || temp.size() >= sizeof gTempPath) {
        logError("crash reporter: the report path is too long: %s", path.string().c_str());
        return;
    }
    std::snprintf(gPath, sizeof gPath, "%s", path.string().c_str());
    std::snprintf(gTempPath, sizeof gTempPath, "%s", temp.c_str());
    char process[256] = "qvclient";
    // The default name stays when the file cannot be opened or read.
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
        if (std::fgets(process, sizeof process, f)) process[std::strcspn(process, "\n")] = '\0';
        std::fclose(f);
    }
    // The version goes through copyLine() because it comes from the caller and a line break in it
    // would add a header line.
    char version[256];
    copyLine(version, sizeof version, appVersion);
    std::snprintf(gHeader, sizeof gHeader, "%s\nversion: %s\nprocess: %s\npid: %ld\n", kMagic, version, process,
                  static_cast<long>(::getpid()));
    // The buffers above are refreshed on each call, but installing twice would save onFatalSignal
    // as its own predecessor, and the raise at its end would then come back to it.
    if (enabled_) return;
    enabled_ = true;

    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    // A separate stack, so that running out of stack can still be reported.
    static std::array<char, 64 * 1024> alternateStack;
    // The buffer is static because it must outlive this call. sigaltstack registers it for the
    // calling thread alone.
    stack_t ss{};
    ss.ss_sp = alternateStack.data();
    ss.ss_size = alternateStack.size();
    ::sigaltstack(&ss, nullptr);
    for (int sig : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // With an empty mask just the signal being handled is blocked. The handler's own raise
        // therefore stays pending until it returns, and then reaches the restored action.
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, &gPrevious[sig]);
    }
}

bool CrashReporter::hasPendingCrashReport() const {
    std::error_code ec;
    // The error_code overload makes a failed lookup count as "no report" instead of throwing.
    return std::filesystem::is_regular_file(pendingReportPath(), ec);
}

std::optional<std::string> CrashReporter::loadPendingCrashReport() const {
    const auto path = pendingReportPath();
    std::error_code ec;
    // Having no report is the normal case, so it returns without a warning.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    // A report of exactly kMaxReportBytes still passes.
    if (ec || size > kMaxReportBytes) {
        logWarning("crash reporter: pending report unreadable or too large: %s", path.string().c_str());
        return std::nullopt;
    }
    std::string bytes;
    if (!readFile(path, bytes)) return std::nullopt;
    return bytes;
}

bool CrashReporter::purgePendingCrashReport() {
    std::error_code ec;
    std::filesystem::remove(pendingReportPath(), ec);
    std::filesystem::remove(pendingReportPath().string() + ".partial", ec);
    // Checks the disk again instead of trusting the remove calls, so having nothing to remove
    // counts as success. A leftover ".partial" file does not affect the result.
    return !hasPendingCrashReport();
}

void CrashReporter::noteUncaughtException(std::string_view name, std::string_view reason) {
    // The substitute name keeps the first byte non-zero, which is what the handler tests before it
    // writes either exception line.
    copyLine(gExceptionName, sizeof gExceptionName, name.empty() ? std::string_view("exception") : name);
    copyLine(gExceptionReason, sizeof gExceptionReason, reason);
}

}  // namespace platform
