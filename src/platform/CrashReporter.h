#pragma once
// The crash reporter. A fatal signal (bad memory access, illegal instruction, arithmetic fault,
// abort, trap) leaves a report in <userStateDir>/crash-reports/pending.crash before the process
// goes down; the next start reads it, hands it on and drops it. Reports are plain text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CrashReport {
    int signal = 0;
    std::string signalName;
    std::string appVersion;
    std::string processName;
    long pid = 0;
    std::int64_t crashTime = 0;  // seconds since 1970
    std::optional<std::string> exceptionName;
    std::optional<std::string> exceptionReason;
    std::vector<std::string> frames;  // innermost first
};

// The report in a pending file; none when the text is not a report.
std::optional<CrashReport> parseCrashReport(std::string_view text);
// The readable text form: header lines, then the crashed thread's frames.
std::string formatCrashReport(const CrashReport& report);

class CrashReporter {
public:
    static CrashReporter& shared();

    // Installs the fatal-signal handlers (once per process; later calls only update the version).
    // After writing its report a handler hands the signal to the handler that was there before.
    void enable(const std::string& appVersion);
    bool isEnabled() const { return enabled_; }

    std::filesystem::path pendingReportPath() const;
    bool hasPendingCrashReport() const;
    // The pending report's bytes; none when there is none, it cannot be read or it is too large.
    std::optional<std::string> loadPendingCrashReport() const;
    // Drops the pending report; false when one stays behind.
    bool purgePendingCrashReport();

    // The exception on its way out of the process, for the report the abort that follows writes.
    static void noteUncaughtException(std::string_view name, std::string_view reason);

    static constexpr std::size_t kMaxReportBytes = 1 << 20;

private:
    bool enabled_ = false;
};

}  // namespace platform
