// Fatal signals leave a report the next start can read; reports that are not ours are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/CrashReporter.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using platform::CrashReporter;

namespace {

// Each test runs with the user state directory pointed at a temporary directory named after the
// process id, so test processes running side by side do not share one. The directory is wiped
// before and after, so no report carries over from test to test.
struct CrashReporterTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("qv-crash-" + std::to_string(::getpid()));
    fs::path previous;
    void SetUp() override {
        fs::remove_all(dir);
        // Read before the override below, because TearDown must put this value back for the other
        // tests in the process.
        previous = platform::Paths::userStateDir();
        platform::Paths::setUserStateDir(dir);
    }
    void TearDown() override {
        platform::Paths::setUserStateDir(previous);
        fs::remove_all(dir);
    }
    // SetUp removes the directory without creating it again, and an ofstream does not create
    // missing parents, so the parent is made first.
    void writePending(const std::string& text) {
        fs::create_directories(CrashReporter::shared().pendingReportPath().parent_path());
        std::ofstream(CrashReporter::shared().pendingReportPath(), std::ios::binary) << text;
    }
};

}  // namespace

TEST_F(CrashReporterTest, AFatalSignalLeavesAReportWithTheExceptionOnItsWay) {
    struct Case {
        int signal;
        const char* name;
        bool exception;
    } cases[] = {{SIGSEGV, "SIGSEGV", false}, {SIGABRT, "SIGABRT", true}, {SIGFPE, "SIGFPE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Purged in every round, so the report found after the wait can only come from this
        // round's child.
        CrashReporter::shared().purgePendingCrashReport();
        // The signal ends the process that raises it, so a child raises it and the parent lives on
        // to read the file. Handlers are enabled in the child only, leaving the test runner's own
        // signal handling alone.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CrashReporter::shared().enable("812");
            // The line break is deliberate: reports are read line by line, and the parent expects
            // the reason back as "bad thing".
            if (c.exception) CrashReporter::noteUncaughtException("std::runtime_error", "bad\nthing");
            ::raise(c.signal);
            ::_exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Death by signal and a non-zero exit both pass. Only a normal exit with 0 fails, which is
        // what the _exit above gives if the signal was swallowed.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the signal must still end the process";

        ASSERT_TRUE(CrashReporter::shared().hasPendingCrashReport());
        auto bytes = CrashReporter::shared().loadPendingCrashReport();
        ASSERT_TRUE(bytes);
        auto report = platform::parseCrashReport(*bytes);
        ASSERT_TRUE(report) << *bytes;
        EXPECT_EQ(report->signal, c.signal);
        EXPECT_EQ(report->signalName, c.name);
        EXPECT_EQ(report->appVersion, "812");
        EXPECT_EQ(report->pid, static_cast<long>(child));
        EXPECT_GT(report->crashTime, 0);
        EXPECT_FALSE(report->frames.empty());
        if (c.exception) {
            EXPECT_EQ(report->exceptionName, "std::runtime_error");
            EXPECT_EQ(report->exceptionReason, "bad thing");
        } else {
            EXPECT_FALSE(report->exceptionName);
        }
        const std::string text = platform::formatCrashReport(*report);
        // For the first case the line reads "Exception Type:  SIGSEGV (11)".
        EXPECT_NE(text.find(std::string("Exception Type:  ") + c.name + " (" + std::to_string(c.signal) + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("Thread 0 Crashed:\n0   "), std::string::npos) << text;
    }
    // The last case's report is still pending here, because the loop purges at the start of a
    // round and not at its end.
    EXPECT_TRUE(CrashReporter::shared().purgePendingCrashReport());
    EXPECT_FALSE(CrashReporter::shared().hasPendingCrashReport());
}

TEST_F(CrashReporterTest, TextsThatAreNotReportsAreRefused) {
    // Most cases below start with this valid first line, so their refusal must come from the
    // signal line.
    const std::string head = "qvclient crash report 1\n";
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another format", "Incident Identifier: 1\nsignal: 11 SIGSEGV\n"},
        {"no signal", head + "version: 1\nbacktrace:\n0 a\n"},
        {"signal not a number", head + "signal: eleven\n"},
        {"signal out of range", head + "signal: 99999 X\n"},
        {"signal in the backtrace only", head + "backtrace:\nsignal: 11 SIGSEGV\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(platform::parseCrashReport(c.text)) << c.why;

    // Damage outside the signal line is tolerated: a carriage return is dropped, a pid that is no
    // number becomes 0, and frames lose their indentation and blank lines.
    auto report = platform::parseCrashReport(head + "signal: 6 SIGABRT\r\nversion: 9\npid: x\nbacktrace:\n  f1\n\nf2\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, 6);
    EXPECT_EQ(report->pid, 0);
    EXPECT_EQ(report->frames, (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(CrashReporterTest, AnOversizedPendingReportIsNotLoadedButStillPurged) {
    EXPECT_FALSE(CrashReporter::shared().loadPendingCrashReport());
    // The text starts like a valid report, so only its size can refuse it: the filler alone is
    // kMaxReportBytes long and the two lines before it push the file over the limit.
    writePending("qvclient crash report 1\nsignal: 11 SIGSEGV\n" + std::string(CrashReporter::kMaxReportBytes, 'x'));
    EXPECT_TRUE(CrashReporter::shared().hasPendingCrashReport());
    EXPECT_FALSE(CrashReporter::shared().loadPendingCrashReport());
    EXPECT_TRUE(CrashReporter::shared().purgePendingCrashReport());
    EXPECT_FALSE(CrashReporter::shared().hasPendingCrashReport());
}
