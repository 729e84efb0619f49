/*
 * Checks the string, colour and collection helpers, mostly by running tables of inputs and
 * expected results through one loop of checks. Each test builds its own data, so they can run in
 * any order. Non-ASCII text is written as escaped UTF-8 bytes, which lets a row hold broken
 * sequences as well as good ones. The collection test uses two small object types to filter by
 * class and by value, then repeats the search on dynamic dictionaries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CollectionUtils.h"
#include "platform/Color.h"
#include "platform/Object.h"
#include "platform/StringUtils.h"

using namespace platform;

// Negative positions count from the end and out-of-range ones are clamped. For "hello", -2 becomes
// 3, so -2 to 5 gives "lo"; -10 becomes 0; an end of -1 becomes 4 and gives "hell". A start after
// the end gives an empty string.
TEST(StringUtils, PythonSlicesCountUtf16UnitsAndNeverSplitACharacter) {
    struct Case { std::string text; int from, to; std::string out; };
    const std::string e = "\xc3\xa9";             // é: one unit, two bytes
    const std::string g = "\xf0\x9f\x98\x80";     // an emoji: two units, four bytes
    // In the emoji rows the text has 4 units: a at 0, the pair at 1 and 2, b at 3. A cut at 2
    // moves back to 1 whether it is a start or an end, so the slices 0 to 2 and 2 to 4 still join
    // into the whole text.
    for (const Case& c : {
             Case{"hello", 1, 3, "el"}, Case{"hello", -2, 5, "lo"}, Case{"hello", 3, 1, ""},
             Case{"hello", -10, 10, "hello"}, Case{"hello", 0, -1, "hell"}, Case{"", 0, 5, ""},
             Case{"hello", INT32_MIN, INT32_MAX, "hello"},
             Case{"caf" + e + "s", 3, 4, e}, Case{"caf" + e + "s", -2, 5, e + "s"},
             Case{"a" + g + "b", 1, 3, g}, Case{"a" + g + "b", -1, 4, "b"},
             Case{"a" + g + "b", 0, 2, "a"},        // the end inside the pair moves back
             Case{"a" + g + "b", 2, 4, g + "b"},    // the start inside the pair moves back
         }) {
        EXPECT_EQ(pythonSubstringFrom(c.text, c.from, c.to), c.out) << c.text << " " << c.from << " " << c.to;
    }
    EXPECT_EQ(utf16Length("a" + g + e), 4u);
    // Neither byte can begin a UTF-8 character, and each counts as one unit.
    EXPECT_EQ(utf16Length(std::string("\xff\xfe")), 2u);
}

TEST(StringUtils, UpperCaseMapsAccentedLettersWhole) {
    struct Case { std::string text, out; };
    // Some literals are split, as in "\xc3\xa7" "a", because a hex escape takes in all hex digits
    // that follow and would swallow the letter.
    for (const Case& c : {
             Case{"Research Lab 2", "RESEARCH LAB 2"},
             Case{"for\xc3\xaat", "FOR\xc3\x8aT"},                          // forêt: ê becomes Ê, not two bytes
             Case{"caf\xc3\xa9 \xd0\xb4", "CAF\xc3\x89 \xd0\x94"},            // é and д
             Case{"\xc3\xa7" "a \xc3\xb6l \xc3\xb1", "\xc3\x87" "A \xc3\x96L \xc3\x91"},  // ç ö ñ
             Case{"\xc3\x9f", "\xc3\x9f"},                                  // ß has no single capital
             Case{"\xf0\x9f\x98\x80x", "\xf0\x9f\x98\x80X"},                    // four-byte character kept
             Case{std::string("a\xff"), std::string("A\xff")},              // a byte that is not UTF-8 kept
             Case{"a\xc3", "A\xc3"},                                      // a truncated sequence kept
             Case{"\xed\xa0\x80z", "\xed\xa0\x80Z"},                          // a lone surrogate kept byte for byte
         }) {
        EXPECT_EQ(uppercaseStringGetter(c.text), c.out) << c.text;
    }
}

TEST(StringUtils, Utf8ValidityRefusesOverlongFormsSurrogatesAndTruncatedSequences) {
    struct Case { std::string text; bool valid; };
    // An overlong form spends more bytes than the value needs: C0 AF decodes to 0x2F, the "/" that
    // fits in one byte. The row with a null byte passes its length of 3, since building from a
    // plain literal would stop after "a".
    for (const Case& c : {
             Case{"", true}, Case{"plain", true}, Case{"for\xc3\xaat", true}, Case{"\xe2\x82\xac", true},
             Case{"\xf0\x9f\x98\x80", true}, Case{"\xef\xbf\xbd", true},              // U+FFFD itself is text
             Case{"\xed\x9f\xbf", true}, Case{"\xee\x80\x80", true},                // around the surrogates
             Case{"\xf4\x8f\xbf\xbf", true},                                     // U+10FFFF
             Case{"\xc0\xaf", false}, Case{"\xc1\xbf", false},                    // overlong two-byte "/" and DEL
             Case{"\xe0\x80\xaf", false}, Case{"\xf0\x80\x80\xaf", false},         // overlong three and four bytes
             Case{"\xed\xa0\x80", false}, Case{"\xed\xbf\xbf", false},              // lone high and low surrogate
             Case{"\xed\xa0\xbd\xed\xb8\x80", false},                           // a surrogate pair in CESU form
             Case{"\xf4\x90\x80\x80", false}, Case{"\xf8\x88\x80\x80\x80", false}, // beyond U+10FFFF
             Case{"ab\xc3", false}, Case{"\xe2\x82", false}, Case{"\xf0\x9f\x98", false},  // truncated
             Case{"\x80", false}, Case{"a\xbf" "b", false}, Case{"\xff", false},        // stray bytes
             Case{"\xc3(", false},                                                // lead byte without its follower
             Case{std::string("a\0b", 3), true},
         }) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
        // Two rules hold for each row: the cleaned text is valid, and text that was already valid
        // comes back unchanged.
        const std::string clean = sanitizedUtf8(c.text);
        EXPECT_TRUE(isValidUtf8(clean)) << testing::PrintToString(c.text);
        if (c.valid) {
            EXPECT_EQ(clean, c.text);
        }
    }
    // Each refused byte becomes one U+FFFD.
    EXPECT_EQ(sanitizedUtf8("a\xc0\xaf" "b\xe2\x82"), "a\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd");
    // The three bytes of the lone surrogate give three replacement characters, and decoding
    // resumes at the next byte, so the é after them survives.
    EXPECT_EQ(sanitizedUtf8("\xed\xa0\x80\xc3\xa9"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9");
}

TEST(StringUtils, ReplaceTrimAndPathComponent) {
    EXPECT_EQ(replaceAll("$A and $A", "$A", "x"), "x and x");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");  // a replacement is not searched again
    // An empty search text matches nothing and leaves the input as it is.
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    // Matching is plain text with no notion of numbered placeholders: the "%1" inside "%12" is
    // replaced too and its 2 stays.
    EXPECT_EQ(replaceAll("%1 of %12", "%1", "\xc3\xa9"), "\xc3\xa9 of \xc3\xa9" "2");

    struct Trim { std::string text, out; };
    // Spaces, tabs and line ends are cut from both ends, but not from the middle. The no-break
    // space, bytes C2 A0, is kept.
    for (const Trim& c : {Trim{"  a b \t", "a b"}, Trim{"\r\n x\r\n", "x"}, Trim{" \t\r\n", ""}, Trim{"", ""},
                          Trim{"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"}, Trim{"x", "x"}}) {
        EXPECT_EQ(trimWhitespace(c.text), c.out) << testing::PrintToString(c.text);
    }

    struct Path { std::string path, last; };
    // Trailing slashes are ignored when finding the last part, except that a path of just "/"
    // returns itself.
    for (const Path& c : {Path{"a/b/c.png", "c.png"}, Path{"c.png", "c.png"}, Path{"a/b/", "b"}, Path{"a//", "a"},
                          Path{"/", "/"}, Path{"", ""}, Path{"/x", "x"}}) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    }
}

TEST(StringUtils, HexDigitsPercentEscapesAndPrefixesInAnyCase) {
    // The refused characters are mostly the direct neighbours of the accepted ranges: "/" and ":"
    // around the digits, "@" and "G" around A to F, "`" and "g" around a to f. '\xff' is a
    // negative number where char is signed, which matters if it is used as an index.
    for (const auto& [c, value] : std::vector<std::pair<char, int>>{{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\xff', -1}})
        EXPECT_EQ(hexDigitValue(c), value) << c;

    struct Escaped { std::string text; std::optional<std::string> decoded; };
    // One bad escape refuses the whole text instead of decoding part of it. A plus sign stays a
    // plus sign. An empty input gives an empty string, which is different from no value.
    for (const Escaped& c : {Escaped{"a%20b%2f%2F", "a b//"}, Escaped{"%C3%a9", "\xc3\xa9"}, Escaped{"", ""}, Escaped{"+%25", "+%"},
                             Escaped{"%", std::nullopt}, Escaped{"ab%2", std::nullopt}, Escaped{"%g0", std::nullopt},
                             Escaped{"%C3", std::nullopt} /* not UTF-8 */, Escaped{"%00", std::string(1, '\0')}}) {
        EXPECT_EQ(percentDecoded(c.text), c.decoded) << c.text;
    }

    EXPECT_TRUE(startsWithIgnoringCase("HTTPS://x", "https://"));
    EXPECT_TRUE(startsWithIgnoringCase("nan", "NaN"));
    EXPECT_TRUE(startsWithIgnoringCase("abc", ""));
    EXPECT_FALSE(startsWithIgnoringCase("http", "https"));
    // "[" is 0x5B and "{" is 0x7B, so they differ by the same bit as upper and lower case letters.
    // Folding by that bit alone would wrongly make them equal.
    EXPECT_FALSE(startsWithIgnoringCase("[nf", "{nf"));  // case folds letters only
}

TEST(Color, HexStringsByLength) {
    struct Case { const char* text; std::optional<Color> color; };
    // The length picks the layout: 3 or 6 digits are red, green, blue; 4 or 8 put alpha first. A
    // single digit is doubled, so the 8 in "8F00" means 0x88, or 136 of 255. Five digits or a
    // leading "#" give no colour, while "GG0000" has a valid length and reads as black.
    for (const Case& c : {
             Case{"FF0000", Color{1, 0, 0, 1}}, Case{"80FF0000", Color{1, 0, 0, 128 / 255.0}},
             Case{"F00", Color{1, 0, 0, 1}}, Case{"8F00", Color{1, 0, 0, 0x88 / 255.0}},
             Case{"00ff7f", Color{0, 1, 127 / 255.0, 1}}, Case{"FF000", std::nullopt}, Case{"#FF0000", std::nullopt},
             Case{"", std::nullopt}, Case{"GG0000", Color{0, 0, 0, 1}} /* reading stops at a non-digit */,
         }) {
        EXPECT_EQ(colorWithHexString(c.text), c.color) << c.text;
    }
    // The numbers are a start and a length: two digits from index 1 are 7F, or 127. One digit A is
    // doubled to AA, or 170, and a start past the end gives 0.
    EXPECT_DOUBLE_EQ(colorComponentFrom("x7Fz", 1, 2), 127 / 255.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("A", 0, 1), 170 / 255.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("A", 5, 2), 0);
}

namespace {
struct Unit : Object {
    Unit(std::string k, int l) : kind(std::move(k)), level(l) {}
    std::string kind;
    int level;
};
// Adds nothing to its base, so the dynamic type alone sets it apart when filtering by class.
struct Hero : Unit {
    using Unit::Unit;
};
}  // namespace

TEST(CollectionUtils, FiltersByPredicateClassIndexAndKeyPath) {
    auto a = std::make_shared<Unit>("spear", 1);
    auto b = std::make_shared<Hero>("sword", 2);
    auto c = std::make_shared<Unit>("sword", 3);
    const std::vector<std::shared_ptr<Unit>> units{a, b, c};
    EXPECT_EQ(filter(units, [](const auto& u) { return u->level > 1; }), (std::vector<std::shared_ptr<Unit>>{b, c}));
    EXPECT_EQ(map(units, [](const auto& u) { return u->level; }), (std::vector<int>{1, 2, 3}));
    auto heroes = arrayWithObjectsOfClass<Hero>(units);
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_EQ(heroes[0], b);
    EXPECT_EQ(objectIfExistsAtIndex(units, 2), c);
    // An index one past the end gives null instead of reading outside the vector.
    EXPECT_FALSE(objectIfExistsAtIndex(units, 3));

    auto kind = [](const std::shared_ptr<Unit>& u) { return u->kind; };
    // Both b and c are swords; the first in vector order is returned.
    EXPECT_EQ(firstObjectWithValue(units, std::string("sword"), kind), b);
    EXPECT_FALSE(firstObjectWithValue(units, std::string("bow"), kind));
    EXPECT_EQ(filteredArrayWithValue(units, std::string("sword"), kind), (std::vector<std::shared_ptr<Unit>>{b, c}));
    // The set is ordered by pointer address, which can change from run to run. The checks
    // therefore ask how many match or whether one does, not which comes first.
    const std::set<std::shared_ptr<Unit>> set(units.begin(), units.end());
    EXPECT_EQ(filteredSetWithValue(set, std::string("sword"), kind).size(), 2u);
    EXPECT_TRUE(anyObjectWithValue(set, std::string("spear"), kind));

    // Dynamic values with a dotted key path; a null at the path never matches.
    const std::vector<Value> rows{Dictionary{{"goal", Dictionary{{"type", 3}}}}, Dictionary{{"goal", Value()}},
                                  Dictionary{{"goal", Dictionary{{"type", 4}}}}};
    // The path is followed one key at a time: "goal" gives the inner dictionary and "type" its
    // number. In the second row "goal" is null, so there is nothing to step into and the row is
    // passed over.
    EXPECT_EQ(filteredArrayWithValue(rows, 4, "goal.type").size(), 1u);
    EXPECT_EQ(firstObjectWithValue(rows, 3, "goal.type"), rows[0]);
    // Searching for null finds nothing, even though the second row holds a null under "goal".
    EXPECT_FALSE(firstObjectWithValue(rows, Value(), "goal"));
}
