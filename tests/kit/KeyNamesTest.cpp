/*
 * Exercises the helpers that convert names between spellings, the pool that stores strings once,
 * and the text form of dates. The key-name conversions remember their pairs for the whole process,
 * so an earlier conversion can decide a later answer. The date formatter is shared in the same
 * way, and the test that changes its zone sets it back to zero at the end. The pools, in contrast,
 * are local to their tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/XKDateFormatter.h"
#include "kit/coding/XKCStringPool.h"
#include "kit/coding/XKDecoder.h"

TEST(KeyNames, WireAndPropertyNames) {
    struct Case {
        const char* from;
        const char* to;
    } toProperty[] = {{"user_id", "userId"},     {"_explicit_type", "_explicitType"}, {"max__level", "maxLevel"},
                      {"level_2", "level2"},     {"name_", "name"},                   {"Gold_Amount", "GoldAmount"},
                      {"__a_b", "__aB"},         {"", ""}},
      toWire[] = {{"userIdent", "user_ident"}, {"sequenceNum", "sequence_num"}, {"hexX", "hex_x"}, {"ID", "_id"},
                  {"maxHPValue", "max_hpvalue"}};
    // Underscores vanish and the next letter is raised, so max__level becomes maxLevel, while
    // leading underscores are kept and trailing ones dropped.
    for (const auto& c : toProperty) EXPECT_STREQ(xk_key_name_for_encoded_name(c.from), c.to) << c.from;
    // A run of capitals gets a single underscore in front: maxHPValue becomes max_hpvalue.
    // Converting that back by rule could not restore the capitals, which is why remembered pairs
    // matter.
    for (const auto& c : toWire) EXPECT_STREQ(xk_encoded_name_for_key_name(c.from), c.to) << c.from;
    // The cast names the pointer overload, since there is also one taking a string view; null in
    // gives null out.
    EXPECT_EQ(xk_key_name_for_encoded_name(static_cast<const char*>(nullptr)), nullptr);

    // Whichever conversion ran first fixes the pair.
    EXPECT_STREQ(xk_key_name_for_encoded_name("user_id"), "userId");
    // The answer repeats the pair stored by the call above. The other two pairs check the same in
    // both starting directions.
    EXPECT_STREQ(xk_encoded_name_for_key_name("userId"), "user_id");
    EXPECT_STREQ(xk_encoded_name_for_key_name("levelCap"), "level_cap");
    EXPECT_STREQ(xk_key_name_for_encoded_name("level_cap"), "levelCap");
    EXPECT_STREQ(xk_key_name_for_encoded_name("hp_x"), "hpX");
    EXPECT_STREQ(xk_encoded_name_for_key_name("hpX"), "hp_x");
}

TEST(KeyNames, StandardizedKeys) {
    EXPECT_EQ(xkStandardizedKey("didTap buy now Button:"), "didTapBuyNowButton:");
    // Here the leading underscore is dropped, unlike in the wire conversion, which turns
    // _explicit_type into _explicitType.
    EXPECT_EQ(xkStandardizedKey("_player_id"), "playerId");
    EXPECT_EQ(xkStandardizedKey("  two  words"), "twoWords");
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {{"playerId", "player_id"}, {"maxHPValue", "max_hp_value"}, {"PlayerId", "_player_id"}, {"userID", "user_i_d"}, {"plain", "plain"}};
    // This conversion splits capitals differently from the wire one: maxHPValue gives max_hp_value
    // here, so the two are not interchangeable.
    for (const auto& c : cases) EXPECT_EQ(xkStandardizedArchiveKey(c.from), c.to) << c.from;
}

TEST(KeyNames, CStringHelpers) {
    EXPECT_TRUE(xk_cstring_has_suffix("items", "s"));
    // An affix longer than the text must answer false without reading outside it.
    EXPECT_FALSE(xk_cstring_has_suffix("s", "ies"));
    EXPECT_FALSE(xk_cstring_has_prefix("wi", "will"));
    EXPECT_TRUE(xk_cstring_has_prefix("willOpen", "will"));
    char buf[32];
    EXPECT_STREQ(xk_cstring_strip_affixes("willCloseAction", "will", "Action", buf), "Close");
    // The prefix is longer than the text and the suffix is null; the result is an empty string.
    EXPECT_STREQ(xk_cstring_strip_affixes("ab", "abc", nullptr, buf), "");
    EXPECT_EQ(xk_selector_for_property("button", "add", ":"), "addButton:");
    EXPECT_EQ(xk_selector_for_property("level", nullptr, nullptr), "level");
}

TEST(StringPool, InternsOnceAndKeepsLongStrings) {
    XKCStringPool pool;
    const char* a = pool.addString("alpha");
    std::string temp = "alpha";
    // Compares addresses, not contents: equal text from another buffer must return the pointer
    // handed out first.
    EXPECT_EQ(pool.addString(temp.c_str()), a);
    temp = "beta";  // the pooled copy does not depend on the caller's buffer
    EXPECT_STREQ(a, "alpha");
    // A lookup does not add the text; it answers null for one that was not pooled.
    EXPECT_EQ(pool.pooledStringForString("never"), nullptr);
    EXPECT_EQ(pool.addString(static_cast<const char*>(nullptr)), nullptr);
    // Only the first five characters belong to the view and no terminator follows them, so the
    // pool has to respect the length.
    EXPECT_EQ(pool.addBufferedString({"gammaXYZ", 5}), pool.addString("gamma"));

    // A text that does not fit the rest of the block goes to a fresh block.
    std::string big(4090, 'x');
    pool.addString(big);
    EXPECT_EQ(pool.blockCount(), 2u);
    // A text longer than a block is stored whole.
    std::string huge(10000, 'y');
    // Changing the last character makes the comparison below notice a copy cut short.
    huge.back() = 'z';
    const char* h = pool.addString(huge);
    EXPECT_EQ(std::string(h), huge);
    EXPECT_EQ(pool.addString(huge), h);

    XKCStringBiDictionary bi;
    bi.setValue("x", "a");
    // The second key wins when asking by value, yet the first still leads to x, so several keys
    // may share one value.
    bi.setValue("x", "b");
    EXPECT_STREQ(bi.cStringKeyForValue("x"), "b");
    EXPECT_STREQ(bi.valueForCStringKey("a"), "x");
}

TEST(StringPool, ConcurrentAddsAndLookups) {
    XKCStringPool pool;
    std::vector<std::thread> threads;
    std::vector<std::vector<const char*>> seen(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Only 500 distinct names occur, so each thread adds a name four times and the
                // threads compete for the same entries.
                std::string s = "name" + std::to_string(i % 500);
                // Each thread writes to its own inner vector, and the outer one is not resized, so
                // the results need no lock.
                seen[t].push_back(pool.addString(s));
                pool.pooledStringForString(s);
                xk_key_name_for_encoded_name(std::string_view("thread_key_" + std::to_string(i % 50)));
            }
        });
    }
    for (auto& th : threads) th.join();
    // Equal vectors of pointers prove that the threads received the same address for a name,
    // whichever of them added it.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
}

TEST(DateFormatter, FixedZoneTextBothWays) {
    auto& f = XKDateFormatter::iso8601DateFormatter();
    EXPECT_EQ(f.dateFormat(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(f.localeIdentifier(), "en_US_POSIX");
    f.setTimeZoneSecondsFromGMT(3600);
    EXPECT_EQ(f.stringFromDate(platform::Date::fromUnix(0)), "1970-01-01 01:00:00");
    // Half a second before the reference date is rounded down to the previous second, not towards
    // zero, which would have given 01:00:00.
    EXPECT_EQ(f.stringFromDate(platform::Date{-0.5}), "2001-01-01 00:59:59");
    EXPECT_EQ(f.dateFromString("2001-01-01 01:00:00"), platform::Date{0});
    f.setTimeZoneSecondsFromGMT(0);
    EXPECT_EQ(f.stringFromDate(platform::Date::fromUnix(951782400)), "2000-02-29 00:00:00");
    // Parsing is strict: impossible dates, missing zero padding, a T separator and hour 24 are all
    // refused.
    for (const char* bad : {"2001-02-29 00:00:00", "2001-1-01 00:00:00", "2001-01-01T00:00:00", "2001-01-01 24:00:00", "", "2001-13-01 00:00:00"})
        EXPECT_FALSE(f.dateFromString(bad).has_value()) << bad;
    f.setTimeZoneSecondsFromGMT(std::nullopt);
    // The device's zone: a date written and read back is the same date.
    platform::Date d = platform::Date::fromUnix(1394039049);
    EXPECT_EQ(f.dateFromString(f.stringFromDate(d)), d);
    f.setTimeZoneSecondsFromGMT(0);
}
