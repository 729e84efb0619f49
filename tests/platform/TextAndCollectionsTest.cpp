#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/CollectionUtils.h"
#include "platform/Color.h"
#include "platform/Object.h"
#include "platform/StringUtils.h"

using namespace platform;

TEST(StringUtils, PythonSlicesCountUtf16UnitsAndNeverSplitACharacter) {
    struct Case { std::string text; int from, to; std::string out; };
    const std::string e = "\xc3\xa9";             // é: one unit, two bytes
    const std::string g = "\xf0\x9f\x98\x80";     // an emoji: two units, four bytes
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
    EXPECT_EQ(utf16Length(std::string("\xff\xfe")), 2u);
}

TEST(StringUtils, UpperCase) {
    EXPECT_EQ(uppercaseStringGetter("Research Lab 2"), "RESEARCH LAB 2");
    EXPECT_EQ(uppercaseStringGetter("caf\xc3\xa9 \xd0\xb4"), "CAF\xc3\x89 \xd0\x94");  // é and д
    EXPECT_EQ(uppercaseStringGetter(std::string("a\xff")), std::string("A\xff"));
}

TEST(Color, HexStringsByLength) {
    struct Case { const char* text; std::optional<Color> color; };
    for (const Case& c : {
             Case{"FF0000", Color{1, 0, 0, 1}}, Case{"80FF0000", Color{1, 0, 0, 128 / 255.0}},
             Case{"F00", Color{1, 0, 0, 1}}, Case{"8F00", Color{1, 0, 0, 0x88 / 255.0}},
             Case{"00ff7f", Color{0, 1, 127 / 255.0, 1}}, Case{"FF000", std::nullopt}, Case{"#FF0000", std::nullopt},
             Case{"", std::nullopt}, Case{"GG0000", Color{0, 0, 0, 1}} /* reading stops at a non-digit */,
         }) {
        EXPECT_EQ(colorWithHexString(c.text), c.color) << c.text;
    }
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
    EXPECT_FALSE(objectIfExistsAtIndex(units, 3));

    auto kind = [](const std::shared_ptr<Unit>& u) { return u->kind; };
    EXPECT_EQ(firstObjectWithValue(units, std::string("sword"), kind), b);
    EXPECT_FALSE(firstObjectWithValue(units, std::string("bow"), kind));
    EXPECT_EQ(filteredArrayWithValue(units, std::string("sword"), kind), (std::vector<std::shared_ptr<Unit>>{b, c}));
    const std::set<std::shared_ptr<Unit>> set(units.begin(), units.end());
    EXPECT_EQ(filteredSetWithValue(set, std::string("sword"), kind).size(), 2u);
    EXPECT_TRUE(anyObjectWithValue(set, std::string("spear"), kind));

    // Dynamic values with a dotted key path; a null at the path never matches.
    const std::vector<Value> rows{Dictionary{{"goal", Dictionary{{"type", 3}}}}, Dictionary{{"goal", Value()}},
                                  Dictionary{{"goal", Dictionary{{"type", 4}}}}};
    EXPECT_EQ(filteredArrayWithValue(rows, 4, "goal.type").size(), 1u);
    EXPECT_EQ(firstObjectWithValue(rows, 3, "goal.type"), rows[0]);
    EXPECT_FALSE(firstObjectWithValue(rows, Value(), "goal"));
}
