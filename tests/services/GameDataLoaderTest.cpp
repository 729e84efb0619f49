/*
 * Follows game data through XKGameDataLoader, from the bundle's copy at first start to download,
 * retry, switch, fall-back and per-world changes. Most tests script the replies for a path in
 * env.assets->results, call load(), then alternate between running the loop and advancing a manual
 * clock, so the back-off costs no real time. A finished load changes the version in use, but the
 * open database follows after activateCurrentGameData() and start(). queryOne reads through the
 * loader's queue and so shows which data is really open. The two closing tests replace the
 * scripted source with real HTTP to a local server.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>

#include "GameDataTestSupport.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "services/XKDatabase.h"
#include "services/XKLocalizer.h"
#include "support/DevServerProcess.h"
#include "support/LoopbackHttpServer.h"

using namespace gamedatatest;
namespace fs = std::filesystem;

namespace {

std::string readFileText(const fs::path& p) {
    std::string s;
    platform::readFile(p, s);
    return s;
}

// One value from the open database, through the loader's queue.
std::string queryOne(XKGameDataLoader& loader, const std::string& sql) {
    // The placeholders separate three failures: no queue at all, a query that matched nothing, and
    // an SQL error with its message. A failed comparison then says which one happened. Returning
    // the local afterwards relies on inDatabase having run the block before it returns.
    std::string out = "<no database>";
    if (auto q = loader.gameDataDatabaseQueue()) {
        q->inDatabase([&](XKDatabase& db) {
            out = "<no row>";
            if (!db.query(sql, [&](const platform::Dictionary& row) {
                    // Takes the first entry of the row's dictionary, so the query should select a
                    // single column.
                    out = row.begin()->second.description();
                    return false;
                }))
                out = "<error " + db.lastErrorMessage() + ">";
        });
    }
    return out;
}

// Titles row 2 with the marker, which lets a test tell from one query which build of the fixture
// is open. The marker goes into the SQL literal as it is, so it must not contain a single quote.
std::string fixtureWith(const std::string& marker) {
    return fixtureSql() + "\nUPDATE error SET title = '" + marker + "' WHERE id = 2;\n";
}

// Reuses download.db on every call and returns the contents, so bytes obtained earlier do not
// depend on the file's later state.
std::string buildBytes(const fs::path& dir, XKGameDataForm form, const std::string& marker) {
    buildFixture(dir / "download.db", form, fixtureWith(marker));
    return readFileText(dir / "download.db");
}

// Scripted replies are looked up by this path, so it must match what the loader asks for: the
// version folder, then the file name without localization or form suffix.
const char* kNewPath = "sqlite/qv_new/GameDataProvider.db";

}  // namespace

TEST(GameDataLoader, FileNamesCarryLocalizationThenForm) {
    auto l = XKGameDataLoader::create();
    EXPECT_EQ(l->gameDatabaseName(), "GameDataProvider.db");
    l->setLocalization("en-US");
    EXPECT_EQ(l->gameDatabaseName(), "GameDataProvider_en-US.db");
    // Having a password is enough to add the _cerod suffix; nothing is opened here, so its value
    // does not matter.
    l->setCerodPassword("x");
    EXPECT_EQ(l->gameDatabaseName(), "GameDataProvider_en-US_cerod.db");
    EXPECT_EQ(XKGameDataLoader::fastInverseSquareRoot().size(), 40u);
}

TEST(GameDataLoader, FirstLaunchCopiesTheBundleAndOpensIt) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    EXPECT_EQ(l.usingDirectory(), "qv_20140521_0");
    EXPECT_EQ(l.loadingDetails().get<std::string>("using"), "qv_20140521_0");
    RecordingDelegate d;
    // The empty deleter lets the loader take a shared_ptr to an object on the stack without trying
    // to delete it.
    auto delegate = std::shared_ptr<RecordingDelegate>(&d, [](auto*) {});
    // No loop run follows, so the finish counted below must have been reported inside load()
    // itself.
    l.load("qv_20140521_0", "http://cdn/", delegate);
    EXPECT_EQ(d.finished, 1) << "the version in use finishes at once";
    l.activateCurrentGameData();
    ASSERT_TRUE(l.start());
    EXPECT_TRUE(fs::exists(env.versionDir("qv_20140521_0") / "GameDataProvider.db"));
    EXPECT_EQ(queryOne(l, "SELECT count(*) FROM error"), "3");
    EXPECT_TRUE(l.start()) << "already loaded";
    // The next launch remembers the version.
    auto next = env.makeLoader();
    EXPECT_EQ(next->usingDirectory(), "qv_20140521_0");
    EXPECT_EQ(next->activeDirectory(), "qv_20140521_0");
}

TEST(GameDataLoader, DownloadsANewVersionRetriesOnceOnTheClockAndSwitches) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    ASSERT_TRUE(l.start());
    // The first request fails and the second delivers a valid database, which makes the retry the
    // one that finishes the load.
    env.assets->results[kNewPath] = {{false, ""}, {true, buildBytes(env.temp.path(), XKGameDataForm::Key, "from qv_new")}};
    auto d = std::make_shared<RecordingDelegate>();
    l.load("qv_new", "http://cdn/", d);
    EXPECT_TRUE(l.downloading());
    env.loop->runUntilIdle();
    EXPECT_EQ(env.assets->requests.size(), 1u);
    EXPECT_EQ(l.backoff(), 0.5);
    // The back-off is 0.5, so 0.4 must not trigger the retry and the further 0.1 must. The loop
    // runs after each step because advancing the clock alone does not deliver the callback.
    env.clock->advance(0.4);
    env.loop->runUntilIdle();
    EXPECT_EQ(env.assets->requests.size(), 1u) << "no retry before the back-off";
    env.clock->advance(0.1);
    env.loop->runUntilIdle();
    ASSERT_EQ(env.assets->requests.size(), 2u);
    EXPECT_EQ(d->finished, 1);
    EXPECT_TRUE(d->errors.empty());
    EXPECT_FALSE(l.downloading());
    EXPECT_EQ(l.consecutiveFailures(), 0);
    EXPECT_EQ(l.usingDirectory(), "qv_new");
    EXPECT_EQ(l.previousDirectory(), "qv_20140521_0");
    EXPECT_EQ(l.activeDirectory(), "qv_20140521_0") << "the new data waits for activation";
    EXPECT_EQ(l.loadingDetails().get<std::string>("active"), "qv_20140521_0");

    // Until this call the old database remains the active one, although usingDirectory() already
    // names qv_new.
    l.activateCurrentGameData();
    ASSERT_TRUE(l.start());
    EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 2"), "from qv_new");

    // A third version: the old previous one is deleted on completion.
    env.assets->results["sqlite/qv_third/GameDataProvider.db"] = {{true, buildBytes(env.temp.path(), XKGameDataForm::Key, "third")}};
    // Before this load qv_new is in use and qv_20140521_0 is previous. Completion moves qv_new to
    // previous and deletes the oldest folder, leaving qv_third and qv_new on disk.
    l.load("qv_third", "http://cdn/", d);
    env.loop->runUntilIdle();
    EXPECT_EQ(l.previousDirectory(), "qv_new");
    EXPECT_FALSE(fs::exists(env.versionDir("qv_20140521_0")));
    EXPECT_TRUE(fs::exists(env.versionDir("qv_new")));
}

TEST(GameDataLoader, TwoFailuresReportTheError) {
    LoaderEnvironment env;
    auto d = std::make_shared<RecordingDelegate>();
    env.assets->results[kNewPath] = {{false, ""}, {false, ""}};
    env.loader->load("qv_new", "http://cdn/", d);
    env.loop->runUntilIdle();
    env.clock->advance(0.5);
    env.loop->runUntilIdle();
    ASSERT_EQ(d->errors.size(), 1u);
    EXPECT_EQ(d->errors[0].code, 500);
    EXPECT_EQ(d->finished, 0);
    // The failed version is still recorded as loading after the error was reported; the load of
    // the version in use below is what clears it.
    EXPECT_EQ(env.loader->loadingDirectory(), "qv_new");
    EXPECT_EQ(env.loader->usingDirectory(), "qv_20140521_0");

    // The version in use, asked for again, cancels the pending download.
    fs::create_directories(env.versionDir("qv_new"));
    // The folder created just above plays the part of a download's leftovers, and the cancellation
    // is expected to remove it. Finishing needs no loop run, as this version is already in use.
    env.loader->load("qv_20140521_0", "http://cdn/", d);
    EXPECT_EQ(d->finished, 1);
    EXPECT_FALSE(env.loader->loadingDirectory());
    EXPECT_FALSE(fs::exists(env.versionDir("qv_new")));
    // Nothing without a version or, for a new version, without a content address.
    env.loader->load(std::nullopt, "http://cdn/", d);
    env.loader->load("qv_other", std::nullopt, d);
    // Both counts are unchanged from before the two calls, so an incomplete request is ignored
    // without a finish or an error.
    EXPECT_EQ(d->finished, 1);
    EXPECT_EQ(d->errors.size(), 1u);
}

// Bytes the checks refuse (garbage, another key, a damaged compressed file) are a failed attempt:
// dropped, so that the retry fetches them afresh (a copy the asset manager kept from a process
// killed before it opened it is handed back once), and used in this same load when good. Refused
// twice, the load fails and the data in use stays.
TEST(GameDataLoader, RefusedDownloadsAreDroppedAndFetchedAfreshInTheSameLoad) {
    // The bytes for "another key" start empty because they have to be built inside the loop. The
    // compressed case passes its length explicitly, since the literal begins with a zero byte and
    // would otherwise give an empty string.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string(4096, 'x')},
        {"another key", ""},
        {"header-only compressed file", std::string("\0\0\4\0\0\0\0\0", 8)},
    };
    // Taken by reference because the body fills in the bytes of one case.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderEnvironment env;
        if (std::string(c.what) == "another key") {
            std::string error;
            // The file is well formed and differs in its pass phrase, so the key is what gets it
            // refused.
            ASSERT_TRUE(xkBuildGameDatabase(fixtureSql(), env.temp / "other.db", XKGameDataForm::Key, "not the client key", 0, &error));
            c.bytes = readFileText(env.temp / "other.db");
        }
        auto& l = *env.loader;
        ASSERT_TRUE(l.start());
        const std::string good = buildBytes(env.temp.path(), XKGameDataForm::Key, "from qv_new");
        // Bad bytes arrive as a successful transfer, so the refusal has to come from the loader's
        // own checks and not from the asset source.
        env.assets->results[kNewPath] = {{true, c.bytes}, {true, good}};
        auto d = std::make_shared<RecordingDelegate>();
        l.load("qv_new", "http://cdn/", d);
        env.loop->runUntilIdle();
        EXPECT_EQ(d->finished, 0) << "refused bytes never finish a load";
        // Dropping the path from the asset source is what makes the retry fetch again; otherwise a
        // kept copy of the same bad bytes could come back.
        EXPECT_EQ(env.assets->dropped, std::vector<std::string>{kNewPath});
        EXPECT_FALSE(fs::exists(env.versionDir("qv_new") / "GameDataProvider.db")) << "the refused file is not left behind";
        env.clock->advance(0.5);
        env.loop->runUntilIdle();
        EXPECT_EQ(env.assets->requests.size(), 2u);
        ASSERT_EQ(d->finished, 1);
        EXPECT_TRUE(d->errors.empty());
        EXPECT_EQ(l.usingDirectory(), "qv_new");
        l.activateCurrentGameData();
        ASSERT_TRUE(l.start());
        EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 2"), "from qv_new");

        // Refused again by the fresh fetch: the load fails and the version in use stays.
        env.assets->results["sqlite/qv_bad/GameDataProvider.db"] = {{true, c.bytes}, {true, c.bytes}};
        l.load("qv_bad", "http://cdn/", d);
        env.loop->runUntilIdle();
        env.clock->advance(0.5);
        env.loop->runUntilIdle();
        ASSERT_EQ(d->errors.size(), 1u);
        // Refused data ends with code 5, which sets it apart from the 500 that two failed
        // transfers give in TwoFailuresReportTheError.
        EXPECT_EQ(d->errors[0].code, 5);
        // One drop from the refused qv_new attempt plus two from qv_bad makes 3.
        EXPECT_EQ(env.assets->dropped.size(), 3u);
        EXPECT_EQ(l.usingDirectory(), "qv_new");
        EXPECT_FALSE(fs::exists(env.versionDir("qv_bad") / "GameDataProvider.db"));
        // Activating after a failed load must be harmless: it opens qv_new again, as the marker in
        // the query shows.
        l.activateCurrentGameData();
        EXPECT_TRUE(l.start());
        EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 2"), "from qv_new");
    }
}

// A file in use that the checks refuse at a later start (damaged on disk) falls back to the
// previous version and is dropped from the asset caches.
TEST(GameDataLoader, AFileInUseRefusedAtStartFallsBackToThePreviousVersion) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    ASSERT_TRUE(l.start());
    env.assets->results[kNewPath] = {{true, buildBytes(env.temp.path(), XKGameDataForm::Key, "from qv_new")}};
    auto d = std::make_shared<RecordingDelegate>();
    l.load("qv_new", "http://cdn/", d);
    env.loop->runUntilIdle();
    ASSERT_EQ(d->finished, 1);
    // The database is closed first, so the damage is done to a file this loader no longer has
    // open.
    l.closeCurrentDatabase();
    ASSERT_TRUE(platform::writeFileAtomically(env.versionDir("qv_new") / "GameDataProvider.db", std::string(4096, 'x')));
    // A second loader on the same environment acts as the next launch and picks up the version the
    // first one saved.
    auto next = env.makeLoader();
    XKGameDataLoader::setSharedInstance(next);
    next->activateCurrentGameData();
    // False means that the requested version did not open, even though the fall-back has already
    // loaded the older one. The second start() below returns true for that reason.
    EXPECT_FALSE(next->start());
    EXPECT_EQ(env.assets->dropped, std::vector<std::string>{kNewPath});
    EXPECT_EQ(next->usingDirectory(), "qv_20140521_0");
    EXPECT_EQ(queryOne(*next, "SELECT count(*) FROM error"), "3");
    EXPECT_TRUE(next->start()) << "loaded after the fall-back";
    EXPECT_FALSE(fs::exists(env.versionDir("qv_new")));
    // The former previous version is now in use, so none is left to fall back to. A fresh loader
    // is asked in order to show that this was saved too.
    EXPECT_FALSE(env.makeLoader()->previousDirectory());
    next->closeCurrentDatabase();
    // Puts the environment's own loader back, so that the shared instance does not keep pointing
    // at this test's second one.
    XKGameDataLoader::setSharedInstance(env.loader);
}

TEST(GameDataLoader, EmptyDownloadAndFailedWriteKeepTheGoodFile) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    ASSERT_TRUE(l.start());
    const fs::path good = env.versionDir("qv_20140521_0") / "GameDataProvider.db";
    const std::string before = readFileText(good);
    auto d = std::make_shared<RecordingDelegate>();

    // Forced reload of the version in use whose file is missing: here it is first an empty
    // download, then one whose write fails (a folder stands where the file goes).
    fs::rename(good, env.temp / "aside.db");
    env.assets->results["sqlite/qv_20140521_0/GameDataProvider.db"] = {{true, ""}, {true, "x"}};
    // The final true forces the download; without it, a load of the version in use would finish at
    // once, as in the first-launch test.
    l.load("qv_20140521_0", "http://cdn/", d, true);
    // Made after load() and before the loop runs, so the file is missing when the load begins and
    // the obstacle is there when the data arrives. The inner folder keeps the directory from being
    // empty, so a file cannot simply replace it.
    fs::create_directories(good / "blocker");
    env.loop->runUntilIdle();
    env.clock->advance(0.5);
    env.loop->runUntilIdle();
    ASSERT_EQ(d->errors.size(), 1u) << d->finished << " " << env.assets->requests.size();
    // Neither attempt counts as a finish: the first brought no bytes, and the second brought a
    // byte that could not be stored.
    EXPECT_EQ(d->finished, 0);
    EXPECT_TRUE(fs::is_directory(good));

    // With a good file in place, a failing write leaves it as it was.
    fs::remove_all(good);
    fs::rename(env.temp / "aside.db", good);
    env.assets->results["sqlite/qv_next/GameDataProvider.db"] = {{true, "new bytes"}, {true, "new bytes"}};
    // The obstacle now stands in the new version's folder, so both attempts fail at the write and
    // the error count rises from 1 to 2.
    fs::create_directories(env.versionDir("qv_next") / "GameDataProvider.db" / "blocker");
    l.load("qv_next", "http://cdn/", d);
    env.loop->runUntilIdle();
    env.clock->advance(0.5);
    env.loop->runUntilIdle();
    EXPECT_EQ(d->errors.size(), 2u);
    EXPECT_EQ(l.usingDirectory(), "qv_20140521_0");
    // Compares the whole contents, so even a partial overwrite of the good file would show.
    EXPECT_EQ(readFileText(good), before);

    // An empty file in the version folder is refused at open, and the bundle takes over.
    { std::ofstream(env.versionDir("qv_20140521_0") / "GameDataProvider.db", std::ios::trunc); }
    // False although the bundle's data takes over, just as start() returns false after a
    // fall-back.
    EXPECT_FALSE(l.loadDatabase());
}

// A copy of the bundled data cut short (here by a file size limit standing in for a full disk)
// leaves nothing in the data folder, and the next start copies it whole.
TEST(GameDataLoader, ACopyOfTheBundleCutShortLeavesNothingBehind) {
    LoaderEnvironment env;
    std::uintmax_t smallest = UINTMAX_MAX;
    // The limit is set one byte under the smallest bundled file, so whichever file is copied first
    // is cut short. With a smallest file of 8192 bytes the limit is 8191.
    for (const auto& entry : fs::directory_iterator(env.bundleDir)) smallest = std::min(smallest, entry.file_size());
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Crossing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it turns
    // into a failed write that the loader can handle.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit and leaves the hard one alone, so the process may raise it again
    // afterwards.
    limited.rlim_cur = static_cast<rlim_t>(smallest - 1);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is stored and checked later, because the limit applies to the whole process and
    // must be lifted before the test goes on to write anything else.
    const bool started = env.loader->start();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(started);
    const fs::path dbs = env.versionDir("qv_20140521_0").parent_path();
    EXPECT_FALSE(fs::exists(env.versionDir("qv_20140521_0")));
    // Lists the parent folder as well, which catches a partial copy left under a temporary name
    // that the check above would miss.
    for (const auto& entry : fs::directory_iterator(dbs)) ADD_FAILURE() << "left behind: " << entry.path();

    ASSERT_TRUE(env.loader->start());
    EXPECT_EQ(readFileText(env.versionDir("qv_20140521_0") / "GameDataProvider.db"), readFileText(env.bundleDir / "GameDataProvider.db"));
}

TEST(GameDataLoader, BundleWithoutTheFileLeavesNoDatabase) {
    LoaderEnvironment env;
    // The file name becomes GameDataProvider_fr-FR.db, which the bundle does not contain, so there
    // is nothing to copy or to open.
    env.loader->setLocalization("fr-FR");
    EXPECT_FALSE(env.loader->start());
    EXPECT_EQ(env.loader->gameDataDatabaseQueue(), nullptr);
}

TEST(GameDataLoader, CompressedEncryptedFormOpensAndHidesThePassPhrase) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    auto d = std::make_shared<RecordingDelegate>();
    // The version is already in use, so this load serves to set the localization and pass phrase,
    // and start() then picks the _en-US_cerod file.
    l.load("qv_20140521_0", "http://cdn/", d, false, "en-US", kCerodPass);
    ASSERT_TRUE(l.start());
    EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 1"), "Too many towns");

    std::vector<std::string> lines;
    // The sink collects what two different failures log: a wrong pass phrase on an intact file,
    // then a file reduced to eight bytes.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    l.setCerodPassword("A-SECRET-PASS-PHRASE");
    EXPECT_FALSE(l.loadDatabase());
    const fs::path file = env.versionDir("qv_20140521_0") / "GameDataProvider_en-US_cerod.db";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("\0\0\4\0\0\0\0\0", 8); }
    EXPECT_FALSE(l.loadDatabase());
    // Removed before the local vector goes out of scope, since the sink holds a reference to it.
    platform::setLogSink(nullptr);
    // Without this check the loop below would pass on an empty log and prove nothing.
    EXPECT_FALSE(lines.empty());
    // Searches for the start of the phrase, so a shortened form in the log is caught as well.
    for (const auto& line : lines) EXPECT_EQ(line.find("A-SECRET"), std::string::npos) << line;
}

TEST(GameDataLoader, DeltasHoldForTheirWorldOnlyInBothForms) {
    for (bool cerod : {false, true}) {
        LoaderEnvironment env;
        auto& l = *env.loader;
        // Switches to the compressed form before start(). The empty braces pass no delegate, as
        // this test has no use for the callbacks.
        if (cerod) l.load("qv_20140521_0", "http://cdn/", {}, false, "en-US", kCerodPass);
        ASSERT_TRUE(l.start());
        const fs::path file = env.versionDir("qv_20140521_0") / l.gameDatabaseName();
        const std::string before = readFileText(file);

        EXPECT_TRUE(l.applyDeltasForWorldId(7)) << cerod;
        EXPECT_EQ(queryOne(l, "SELECT output_rate FROM resource_level WHERE id = 10"), "999");
        EXPECT_EQ(queryOne(l, "SELECT name FROM resource_level WHERE id = 10"), "Oil field (world 7)");
        EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 1"), "World 7's limit");
        EXPECT_EQ(queryOne(l, "SELECT count(*) FROM resource_level"), "4") << "a delta row without a target adds nothing";
        EXPECT_EQ(queryOne(l, "SELECT num_towns FROM town_expansion WHERE id = 1"), "2") << "near-miss names are skipped";

        // Repeating a world must give the same values and not stack its changes on top of each
        // other.
        EXPECT_TRUE(l.applyDeltasForWorldId(7));
        EXPECT_EQ(queryOne(l, "SELECT output_rate FROM resource_level WHERE id = 10"), "999") << "twice is once";

        // Changing worlds has to undo the earlier one: row 10 returns from 999 to 120.5, while row
        // 11 takes world 8's 1.5.
        EXPECT_TRUE(l.applyDeltasForWorldId(8));
        EXPECT_EQ(queryOne(l, "SELECT output_rate FROM resource_level WHERE id = 10"), "120.5") << "world 7 is gone";
        EXPECT_EQ(queryOne(l, "SELECT output_rate FROM resource_level WHERE id = 11"), "1.5");
        EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 1"), "Too many towns");

        // Row 11 goes from world 8's 1.5 back to 240.25, so moving on to this world leaves nothing
        // of world 8 behind.
        EXPECT_TRUE(l.applyDeltasForWorldId(12345));
        EXPECT_EQ(queryOne(l, "SELECT output_rate FROM resource_level WHERE id = 11"), "240.25");
        EXPECT_EQ(readFileText(file), before) << "the file is never written";
    }
}

TEST(GameDataLoader, PushedChangesGoToACopy) {
    LoaderEnvironment env;
    auto& l = *env.loader;
    ASSERT_TRUE(l.start());
    const fs::path file = env.versionDir("qv_20140521_0") / "GameDataProvider.db";
    const std::string before = readFileText(file);
    // One change mixes usable and unusable parts. The title is applied, with its apostrophe
    // intact, while the unknown column and the empty message are passed over without spoiling the
    // rest.
    platform::Dictionary change{{"target_type", "error"}, {"target_id", 2}, {"title", "It's changed"},
                                {"no_such_column", 1}, {"message", ""}};
    // The table name contains a quote and a statement of its own. The error table still counting 3
    // rows afterwards shows that the statement was not carried out.
    platform::Dictionary badTable{{"target_type", "nope\"; DROP TABLE error; --"}, {"target_id", 1}, {"title", "x"}};
    l.updateWithGameDataChanges(platform::Dictionary{{"a", platform::Value(change)}, {"b", platform::Value(badTable)}});
    EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE id = 2"), "It's changed");
    EXPECT_EQ(queryOne(l, "SELECT message FROM error WHERE id = 2"), "You will lose your rank.");
    EXPECT_EQ(queryOne(l, "SELECT count(*) FROM error"), "3");
    EXPECT_EQ(readFileText(file), before);
    // The copy sits beside the original with ".d" appended, giving GameDataProvider.db.d, and the
    // original's bytes stay as they were.
    EXPECT_TRUE(fs::exists(file.string() + ".d"));
}

// A content server that accepts the request and then sends nothing fails the fetch once the
// transfer has stalled, long before the whole transfer's time is up.
TEST(GameDataLoader, PlainHttpSourceGivesUpOnAStalledTransfer) {
    auto clock = std::make_shared<platform::ManualClock>();
    auto loop = std::make_shared<platform::MainLoop>(clock);
    platform::MainLoop::setMain(loop);
    {
        // The inner scope ends the source and the server before the main loop is unset below.
        qvtest::LoopbackHttpServer server([](const qvtest::RecordedRequest&) {
            qvtest::ScriptedReply r;
            r.silent = true;
            return r;
        });
        XKHttpGameDataAssetSource source(server.url("/"));
        std::optional<platform::Error> failed;
        source.assetForPath("sqlite/qv_20140601_1/GameDataProvider.db", [](std::string) { ADD_FAILURE() << "no data was sent"; },
                            [&](platform::Error e) { failed = std::move(e); });
        // Waits until the request has really arrived, so that the clock is advanced during a
        // transfer and not before it.
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.requests()[0].target, "/sqlite/qv_20140601_1/GameDataProvider.db");
        // The stall is measured on the manual clock, so 60 seconds pass here without a real wait.
        clock->advance(60);
        ASSERT_TRUE(loop->runUntil([&] { return failed.has_value(); }, 10));
        EXPECT_EQ(failed->code, static_cast<std::int64_t>(platform::HttpErrorCode::Stalled));
    }
    platform::MainLoop::setMain(nullptr);
}

// Against the development server: a failing download and a corrupt one, each ending with the
// data already in use.
TEST(GameDataLoader, FallBackChainAgainstTheDevelopmentServer) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    LoaderEnvironment env;
    platform::MainLoop::setMain(env.loop);
    auto& l = *env.loader;
    l.setAssetSource(std::make_shared<XKHttpGameDataAssetSource>(server.baseUrl()));
    ASSERT_TRUE(l.start());

    auto control = [&](const std::string& body) {
        platform::HttpRequest r;
        // One helper serves both directions: an empty body clears the faults with DELETE, and a
        // non-empty one is posted as a new fault.
        r.method = body.empty() ? "DELETE" : "POST";
        r.url = server.baseUrl() + "__control/faults";
        r.body = body;
        bool done = false;
        platform::HttpClient::shared().send(r, [&](platform::HttpResult) { done = true; }, env.loop);
        // Runs the loop until the server has answered, so the fault is in place before the next
        // load sends its request.
        ASSERT_TRUE(env.loop->runUntil([&] { return done; }));
    };
    auto runLoad = [&](const std::shared_ptr<RecordingDelegate>& d) {
        l.load("qv_20140601_1", server.baseUrl(), d, false, "en-US");
        ASSERT_TRUE(env.loop->runUntil([&] {
            // Only the retry's back-off is hurried; the transfer timeouts keep their time.
            const double next = env.loop->nextTimerDelay();
            // Steps exactly to the next timer if it is due within 0.5, the length of the back-off.
            // Longer timers are left alone, because skipping to them would make a healthy transfer
            // look stalled.
            if (next >= 0 && next <= 0.5) env.clock->advance(next);
            return d->finished + d->errors.size() > 0;
        }));
    };

    // Both attempts fail: the error is reported and the bundle's data stays.
    control(R"({"path":"/sqlite/*","kind":"status","status":503,"count":2})");
    // The fault's count of 2 covers the first attempt and its retry, so this load never reaches a
    // good reply.
    auto failed = std::make_shared<RecordingDelegate>();
    runLoad(failed);
    ASSERT_EQ(failed->errors.size(), 1u);
    EXPECT_EQ(l.usingDirectory(), "qv_20140521_0");

    // A corrupt body is refused and fetched afresh in the same load, which switches to the
    // server's version.
    control("");
    // The faults are cleared just above so that none carries over. A count of 1 spoils the first
    // attempt alone, and the retry receives the server's real file.
    control(R"({"path":"/sqlite/*","kind":"garbage","body":"not a database at all","count":1})");
    auto corrupt = std::make_shared<RecordingDelegate>();
    runLoad(corrupt);
    ASSERT_EQ(corrupt->finished, 1) << (corrupt->errors.empty() ? "" : corrupt->errors[0].debugDescription());
    EXPECT_EQ(l.usingDirectory(), "qv_20140601_1");
    l.activateCurrentGameData();
    ASSERT_TRUE(l.start());
    // This row names the version inside the data itself, which proves that the open database came
    // from the server and not from the bundle.
    EXPECT_EQ(queryOne(l, "SELECT title FROM error WHERE error_key = 'GAME_DATA_VERSION'"), "qv_20140601_1");
    platform::MainLoop::setMain(nullptr);
}
