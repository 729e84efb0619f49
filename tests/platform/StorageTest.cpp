#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/Bundle.h"
#include "platform/Object.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

using namespace platform;

// XML dates keep whole seconds.
TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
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
    EXPECT_FALSE(PropertyList::serialize(Value(Dictionary{{"n", Value()}}), PropertyListFormat::XML, &err));
    EXPECT_FALSE(PropertyList::parse("not a plist", &err));
    EXPECT_FALSE(PropertyList::parse("<plist><dict><key>a</key>", &err));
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
        std::ofstream(file, std::ios::trunc) << "garbage that is no property list";
        UserDefaults u(file);
        EXPECT_FALSE(u.objectForKey("tutorial_step"));
        ASSERT_FALSE(u.corruptFileReport().empty());
        std::string kept;
        ASSERT_TRUE(readFile(u.corruptFileReport(), kept));
        EXPECT_EQ(kept, "garbage that is no property list");
        u.setBool("fresh", true);
        EXPECT_TRUE(UserDefaults(file).boolForKey("fresh"));
    }
}

TEST(UserDefaults, AValueNoPropertyListHoldsIsRefusedAndLaterSettingsStillSave) {
    qvtest::TempDir dir;
    auto file = dir / "prefs.plist";
    UserDefaults u(file);
    u.setString("before", "1");
    Error error;
    EXPECT_FALSE(u.setObject("server_reply", Value(Dictionary{{"id", 5}, {"name", Value()}}), &error));
    EXPECT_NE(error.localizedDescription().find("null"), std::string::npos);
    EXPECT_FALSE(u.setObject("typed", Value(std::make_shared<Object>())));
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
        EXPECT_EQ((*back)[0], Value(Date{std::floor(t)})) << *text;
    }
    qvtest::TempDir dir;
    auto file = dir / "prefs.plist";
    UserDefaults(file).setObject("last_seen", Value(Date{-3.2e9}));
    EXPECT_EQ(UserDefaults(file).objectForKey("last_seen"), Value(Date{-3.2e9}));
}

TEST(Paths, DataFolderOverrideAndAtomicWrites) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir.path());
    EXPECT_EQ(Paths::documents(), dir.path() / "Documents");
    EXPECT_EQ(Paths::caches(), dir.path() / "Library" / "Caches");
    ASSERT_TRUE(writeFileAtomically(Paths::documents() / "a.dat", std::string("one")));
    ASSERT_TRUE(writeFileAtomically(Paths::documents() / "a.dat", std::string("two")));
    std::string s;
    ASSERT_TRUE(readFile(Paths::documents() / "a.dat", s));
    EXPECT_EQ(s, "two");
    EXPECT_FALSE(writeFileAtomically("/proc/definitely/not/here", std::string("x")));
    Paths::setDataDir({});
}

TEST(Bundle, ReadsInfoAndRefusesPathsLeavingTheBundle) {
    EXPECT_EQ(Bundle::main().shortVersion(), "1.0.0");
    EXPECT_TRUE(Bundle::main().pathForResource("Info", "plist"));
    EXPECT_FALSE(Bundle::main().pathForResource("../CMakeLists", "txt"));
    EXPECT_FALSE(Bundle::main().pathForResource("/etc/passwd"));
    EXPECT_FALSE(isSafeRelativePath("a/../../b"));
    EXPECT_TRUE(isSafeRelativePath("images/tutorial/a.png"));
}
