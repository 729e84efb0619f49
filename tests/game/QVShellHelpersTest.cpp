/*
 * Covers small helpers used around application start: splitting link queries, turning push tokens
 * into text, timing start-up milestones and reading the embedded commit. The first two are plain
 * conversions from input to output. The timer depends on the installed clock and the commit on the
 * bundle's root directory, so those tests replace both and let go of them at the end.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "game/core/QVGitEmbed.h"
#include "game/core/QVStartupTimeLogger.h"
#include "game/shell/QVAppDelegateSupport.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

using namespace platform;

TEST(AppDelegateSupport, QueryStringsSplitIntoEntries) {
    // A piece without "=" is dropped, a second "=" ends the value (c=2=3 gives 2), and the last of
    // several equal keys wins. A plus sign stays a plus sign, and empty keys and values are kept.
    const struct {
        const char* query;
        Dictionary expected;
    } cases[] = {
        {"a=1&b&c=2=3&a=4", Dictionary{{"a", "4"}, {"c", "2"}}},
        {"", Dictionary{}},
        {"name=J%C3%B6rg&x=%41%2b&p=a+b", Dictionary{{"name", "J\xC3\xB6rg"}, {"x", "A+"}, {"p", "a+b"}}},
        {"=v&k=", Dictionary{{"", "v"}, {"k", ""}}},
        // Escapes that make no text drop their piece only.
        {"bad=%zz&cut=%4&end=%&ok=1", Dictionary{{"ok", "1"}}},
        {"%ff=1&latin=%E9&ok=2", Dictionary{{"ok", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(QVAppDelegateSupport::parseQueryString(c.query), c.expected);
    }
}

TEST(AppDelegateSupport, PushTokensAreLowerCaseHexOfTheTokenBytes) {
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromData(Bytes{0x0a, 0x1b, 0x2c, 0x3d}), "0a1b2c3d");
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromData(Bytes{0xAB, 0x00, 0xFF}), "ab00ff");
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromData(Bytes{}), "");
    // The description form wraps the hex digits in angle brackets and splits them with spaces;
    // both are stripped, and bare digits pass through unchanged.
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromDescription("<0a1b 2c3d>"), "0a1b2c3d");
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromDescription("<<0a 1b>>"), "0a1b");
    EXPECT_EQ(QVAppDelegateSupport::pushTokenFromDescription("0a1b2c3d"), "0a1b2c3d");
}

TEST(StartupTimeLogger, MilestonesCountMillisecondsFromTheReset) {
    auto clock = std::make_shared<ManualClock>();
    ScopedClock scoped(clock);
    QVStartupTimeLogger logger;
    // Before any reset the times count from the reference date.
    logger.logStartupTimeForEvent("early");
    EXPECT_EQ(logger.startupTimes()["early_time"], Value(std::to_string(static_cast<long long>(clock->referenceTime() * 1000))));

    logger.reset();
    EXPECT_TRUE(logger.startupTimes().empty());
    clock->advance(1.2346);
    logger.logStartupTimeForEvent("login_success");
    clock->advance(0.5);
    logger.logStartupTimeForEvent("game_started");
    // Both times count from the reset, not from the previous milestone: 1234.6 ms rounds to 1235,
    // and 500 ms later 1734.6 rounds to 1735.
    EXPECT_EQ(logger.startupTimes(), (Dictionary{{"login_success_time", "1235"}, {"game_started_time", "1735"}}));
}

TEST(StartupTimeLogger, TheSharedInstanceTakesMilestonesFromAnyThread) {
    auto logger = QVStartupTimeLogger::sharedInstance();
    logger->reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // t * 50 + i gives each of the 200 calls its own name, so an entry lost between
            // threads shows up as a smaller size.
            for (int i = 0; i < 50; ++i) QVStartupTimeLogger::sharedInstance()->logStartupTimeForEvent("e" + std::to_string(t * 50 + i));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(logger->startupTimes().size(), 200u);
    EXPECT_EQ(QVStartupTimeLogger::sharedInstance(), logger);
    // The shared instance lives on after this test, so its entries are cleared for whoever uses it
    // next.
    logger->reset();
}

TEST(GitEmbed, TheCommitComesFromTheBundle) {
    qvtest::TempDir dir;
    Bundle::setMainRoot(dir.path());
    EXPECT_EQ(QVGitEmbed::latestGitCommit(), std::nullopt);
    EXPECT_EQ(QVGitEmbed::latestGitCommitSHA(), std::nullopt);
    ASSERT_TRUE(writeFileAtomically(dir / "latest_git_commit", "abc123\nMerge of the notifications\n"));
    EXPECT_EQ(QVGitEmbed::latestGitCommit(), "abc123\nMerge of the notifications\n");
    // The first line of the file alone is the SHA; the rest is only part of the full text.
    EXPECT_EQ(QVGitEmbed::latestGitCommitSHA(), "abc123");
    // The root is process-wide and points into a directory that goes away with this test.
    Bundle::resetMain();
}
