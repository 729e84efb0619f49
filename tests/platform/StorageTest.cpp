/*
 * Checks what survives a trip through storage: property lists in XML and binary form, user
 * settings, atomic writes with the files they leave behind, and lookups in the bundle. Values are
 * mostly written and then read back by a new parse or a new instance, so the comparison is with
 * the stored form and not with memory. Files go to temporary folders. The data folder override in
 * Paths reaches beyond one test, so the test that sets it clears it at the end.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Object.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using namespace platform;

// XML dates keep whole seconds.
TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
    // The values sit at the edges of their kinds: 1 << 40 needs more than 32 bits, the bytes
    // include 0 and 255, and the string is not plain ASCII. 0.25 is exact in binary, so it can be
    // compared for equality.
    Dictionary d{{"b", true}, {"i", -42}, {"big", 1LL << 40}, {"d", 0.25}, {"s", "héllo"},
                 {"data", Bytes{0, 1, 255}}, {"date", Date{12345}}, {"a", Array{1, "two"}}};
    for (auto fmt : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        auto text = PropertyList::serialize(Value(d), fmt);
        ASSERT_TRUE(text);
        auto back = PropertyList::parse(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, Value(d)) << back->debugDescription();
        EXPECT_EQ(back->dictionary().keys().size(), d.size());
    }
    Error err;
    // A null has no form in a property list, so one nested in a dictionary makes the whole call
    // fail.
    EXPECT_FALSE(PropertyList::serialize(Value(Dictionary{{"n", Value()}}), PropertyListFormat::XML, &err));
    EXPECT_FALSE(PropertyList::parse("not a plist", &err));
    EXPECT_FALSE(PropertyList::parse("<plist><dict><key>a</key>", &err));
}

// Files whose string objects store a length running past their terminator: the library
// asserts on them unless they are read by pointer. Each is read, or refused, without aborting;
// the fuzzer's inputs carry a leading selector byte, so they are tried with and without it. An
// entry table lying past the trailer once made the read loop without end.
TEST(PropertyList, DamagedStringLengthsNeverAbort) {
    for (const char* name : {"damaged-preferences.bplist", "damaged-plist-min.bin", "damaged-keyed-archive.bin", "damaged-key.bplist",
                             "plist-hang.bplist"}) {
        const std::string bytes = qvtest::fileText(std::string(qvtest::testDataDir()) + "/fixtures/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t skip : {0, 1}) {
            Error err;
            auto v = PropertyList::parse(bytes.substr(skip), &err);
            // A string as long as the file could only come from believing the damaged length,
            // since the file also holds its own structure.
            if (v && v->isString()) {
                EXPECT_LT(v->string().size(), bytes.size()) << name;
            }
        }
    }
    // The bytes up to the terminator are the string.
    auto good = PropertyList::serialize(Value("abcdef"), PropertyListFormat::Binary);
    ASSERT_TRUE(good);
    std::string bad = *good;
    // Puts a terminator over the "d" while the stored length still says 6, so only "abc" may come
    // back.
    bad[bad.find("abcdef") + 3] = '\0';
    auto back = PropertyList::parse(bad);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value("abc"));
}

TEST(UserDefaults, PersistsAcrossInstancesAndKeepsACorruptFileAside) {
    qvtest::TempDir dir;
    auto file = dir / "prefs.plist";
    {
        UserDefaults u(file);
        u.setBool("settings_music_enabled", true);
        u.setInteger("tutorial_step", 7);
        u.setString("name", "x");
        u.setDouble("t", 1.5);
        u.registerDefaults(Dictionary{{"fallback", "dflt"}});
        EXPECT_EQ(u.stringForKey("fallback"), "dflt");
    }
    {
        // The first instance is gone, so these values can come only from the file.
        UserDefaults u(file);
        EXPECT_TRUE(u.boolForKey("settings_music_enabled"));
        EXPECT_EQ(u.integerForKey("tutorial_step"), 7);
        EXPECT_EQ(u.stringForKey("name"), "x");
        EXPECT_EQ(u.doubleForKey("t"), 1.5);
        EXPECT_FALSE(u.objectForKey("fallback"));  // defaults are never stored
        u.removeObject("name");
        EXPECT_FALSE(u.objectForKey("name"));
    }
    {
        // The temporary stream closes at the end of this statement, so the garbage is on disk
        // before the settings are opened.
        std::ofstream(file, std::ios::trunc) << "garbage that is no property list";
        UserDefaults u(file);
        EXPECT_FALSE(u.objectForKey("tutorial_step"));
        // The report is the path of the copy kept aside, which must hold the unreadable bytes
        // unchanged.
        ASSERT_FALSE(u.corruptFileReport().empty());
        std::string kept;
        ASSERT_TRUE(readFile(u.corruptFileReport(), kept));
        EXPECT_EQ(kept, "garbage that is no property list");
        u.setBool("fresh", true);
        // Read by a second instance while the first is still alive, so the value must reach the
        // file without waiting for a destructor.
        EXPECT_TRUE(UserDefaults(file).boolForKey("fresh"));
    }
}

TEST(UserDefaults, AValueNoPropertyListHoldsIsRefusedAndLaterSettingsStillSave) {
    qvtest::TempDir dir;
    auto file = dir / "prefs.plist";
    UserDefaults u(file);
    u.setString("before", "1");
    Error error;
    // The null lies inside the dictionary, so the check has to go down into nested values. The
    // whole object is refused, including the valid id.
    EXPECT_FALSE(u.setObject("server_reply", Value(Dictionary{{"id", 5}, {"name", Value()}}), &error));
    EXPECT_NE(error.localizedDescription().find("null"), std::string::npos);
    EXPECT_FALSE(u.setObject("typed", Value(std::make_shared<Object>())));
    // A refused value must not stay in memory either, where it would be part of the next save.
    EXPECT_FALSE(u.objectForKey("server_reply"));
    u.setString("after", "2");
    EXPECT_TRUE(u.synchronize());
    UserDefaults reread(file);
    EXPECT_EQ(reread.stringForKey("before"), "1");
    EXPECT_EQ(reread.stringForKey("after"), "2");
    EXPECT_FALSE(reread.objectForKey("server_reply"));
}

TEST(PropertyList, FarDatesKeepTheirSecondsInBothFormatsAndInUserDefaults) {
    // Before 1933 and after 2069 (beyond 32-bit seconds from 2001), and a fraction.
    const double seconds[] = {-3.2e9, 4.1e9, -2147483649.0, 1e11, 12.5};
    // The value -2147483649 lies one second below the smallest 32-bit number, so a conversion
    // through 32 bits would change it.
    for (double t : seconds) {
        auto text = PropertyList::serialize(Value(Array{Date{t}}), PropertyListFormat::Binary);
        ASSERT_TRUE(text);
        auto back = PropertyList::parse(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ((*back)[0], Value(Date{t})) << back->debugDescription();
        // XML keeps whole seconds.
        text = PropertyList::serialize(Value(Array{Date{t}}), PropertyListFormat::XML);
        ASSERT_TRUE(text);
        back = PropertyList::parse(*text);
        ASSERT_TRUE(back);
        // Of these values only 12.5 has a fraction, and it comes back as 12.
        EXPECT_EQ((*back)[0], Value(Date{std::floor(t)})) << *text;
    }
    qvtest::TempDir dir;
    auto file = dir / "prefs.plist";
    // Each temporary instance lasts for one statement, so the next line reads the date from the
    // file.
    UserDefaults(file).setObject("last_seen", Value(Date{-3.2e9}));
    EXPECT_EQ(UserDefaults(file).objectForKey("last_seen"), Value(Date{-3.2e9}));

    // The first and last seconds of years 1 to 9999 are kept; beyond them the text form would
    // bring back another date, so such a date is refused in both forms and by the settings.
    for (double t : {-63113904000.0, 252423993599.0}) {
        auto text = PropertyList::serialize(Value(Array{Date{t}}), PropertyListFormat::XML);
        ASSERT_TRUE(text) << t;
        EXPECT_EQ(PropertyList::parse(*text), Value(Array{Date{t}})) << *text;
    }
    UserDefaults settings(file);
    // The first two lie one second outside the limits on either side. NaN needs its own care: each
    // comparison with it is false, so a test for "too small or too large" alone would let it
    // through.
    for (double t : {-63113904001.0, 252423993600.0, 1e13, -1e15, HUGE_VAL, double(NAN)}) {
        for (auto fmt : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
            Error err;
            EXPECT_FALSE(PropertyList::serialize(Value(Dictionary{{"d", Date{t}}}), fmt, &err)) << t;
            EXPECT_NE(err.localizedDescription().find("outside the years 1 to 9999"), std::string::npos) << t;
        }
        EXPECT_FALSE(settings.setObject("far", Value(Date{t}))) << t;
    }
    EXPECT_FALSE(UserDefaults(file).objectForKey("far"));
    // The refused dates leave the setting stored earlier untouched.
    EXPECT_EQ(UserDefaults(file).objectForKey("last_seen"), Value(Date{-3.2e9}));
}

TEST(Paths, DataFolderOverrideAndAtomicWrites) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir.path());
    EXPECT_EQ(Paths::documents(), dir.path() / "Documents");
    EXPECT_EQ(Paths::caches(), dir.path() / "Library" / "Caches");
    // The test does not create the Documents folder itself, so these calls have to bring it into
    // being.
    ASSERT_TRUE(writeFileAtomically(Paths::documents() / "a.dat", std::string("one")));
    // Writing to the same path again has to replace the file and not fail because it exists.
    ASSERT_TRUE(writeFileAtomically(Paths::documents() / "a.dat", std::string("two")));
    std::string s;
    ASSERT_TRUE(readFile(Paths::documents() / "a.dat", s));
    EXPECT_EQ(s, "two");
    // No folder can be created under /proc, so this write fails even for a privileged user.
    EXPECT_FALSE(writeFileAtomically("/proc/definitely/not/here", std::string("x")));
    // An empty path removes the override, so later tests do not use a temporary folder that is
    // gone.
    Paths::setDataDir({});
}

// Temporary files of atomic writes whose writer was killed are swept; a live writer's are kept.
TEST(StateFiles, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    qvtest::TempDir dir;
    // Yields the id of a process that has certainly ended. The child must also be waited for,
    // since an ended child keeps its id as a zombie until then and would still look alive.
    const pid_t dead = ::fork();
    // The child leaves through _exit, so it does not run the parent's exit handlers or flush its
    // copied output buffers.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadTag = ".tmp." + std::to_string(dead) + ".";
    const std::string liveTag = ".tmp." + std::to_string(::getpid()) + ".";
    std::filesystem::create_directories(dir / "Documents");
    std::filesystem::create_directories(dir / ("Library/Caches/game_data_dbs/qv_1" + deadTag + "0"));
    // The order matters: the first three names belong to the dead writer, and the loop below
    // expects everything from index 3 on to be kept. The last two only resemble temporary names:
    // one has "x" in place of a process id, the other has no number after it.
    const std::vector<std::string> names = {"Documents/globalstore.dat" + deadTag + "0", "Documents/globalstore.dat" + deadTag + "17",
                                            "Library/Caches/game_data_dbs/qv_1" + deadTag + "0/GameDataProvider.db",
                                            "Documents/globalstore.dat" + liveTag + "1", "Documents/globalstore.dat",
                                            "Documents/notes.tmp.x.1", "Documents/a.tmp.12"};
    for (const auto& name : names)
        std::ofstream(dir / name) << "x";
    // Two files and one folder make three. The database inside the folder goes with it and is not
    // counted separately.
    EXPECT_EQ(removeStaleTempFiles(dir.path()), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir / ("Documents/globalstore.dat" + deadTag + "0")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("Library/Caches/game_data_dbs/qv_1" + deadTag + "0")));
    for (std::size_t i = 3; i < names.size(); ++i) EXPECT_TRUE(std::filesystem::exists(dir / names[i])) << names[i];
    EXPECT_EQ(removeStaleTempFiles(dir / "missing"), 0u);
}

TEST(Bundle, ReadsInfoAndRefusesPathsLeavingTheBundle) {
    EXPECT_EQ(Bundle::main().shortVersion(), "1.0.0");
    EXPECT_TRUE(Bundle::main().pathForResource("Info", "plist"));
    EXPECT_FALSE(Bundle::main().pathForResource("../CMakeLists", "txt"));
    EXPECT_FALSE(Bundle::main().pathForResource("/etc/passwd"));
    // Counting levels shows why this is refused: "a" goes one down, the first ".." returns to the
    // start and the second leaves it.
    EXPECT_FALSE(isSafeRelativePath("a/../../b"));
    EXPECT_TRUE(isSafeRelativePath("images/tutorial/a.png"));
}

// Moving a file aside never replaces an earlier copy kept aside: with every name of this second
// and of the next nine taken, the file stays where it is.
TEST(StateFiles, MovingAsideNeverReplacesAnEarlierCopy) {
    qvtest::TempDir dir;
    const auto file = dir / "state.plist";
    ASSERT_TRUE(writeFileAtomically(file, std::string("unreadable")));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<std::filesystem::path> earlier;
    // Takes 10 stamps with 100 names each, 1000 files in all. For each second these are the plain
    // name and then the suffixes -1 to -99.
    for (auto stamp = now; stamp <= now + 9; ++stamp) {
        for (int n = 0; n < 100; ++n) {
            earlier.push_back(file);
            earlier.back() += ".corrupt-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : std::string());
            std::ofstream(earlier.back()) << "earlier";
        }
    }
    const auto moved = moveFileAside(file, "a test");
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // If more than nine seconds went by, the move may have found a free name, and the result would
    // say nothing about the rule.
    if (after > now + 9) GTEST_SKIP() << "the names taken were out of date before the move";
    // An empty path says that the file was not moved, so the original must still be in place with
    // its content.
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(qvtest::fileText(file), "unreadable");
    for (const auto& p : earlier) EXPECT_EQ(qvtest::fileText(p), "earlier") << p;
}
