/*
 * Checks the exact text that `description` gives for each kind of value, from plain scalars to
 * nested containers, by running a table of values against their expected strings.
 */
#include <gtest/gtest.h>

#include "platform/Value.h"

using namespace platform;

TEST(ValueText, EveryKindHasItsTextForm) {
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value("a,b=c&d"), "a,b=c&d"},
        {Value(1), "1"},
        {Value(-42LL), "-42"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(0.1), "0.1"},
        {Value(2.0), "2"},
        {Value(1.0 / 3), "0.3333333333333333"},
        {Value(nullptr), "<null>"},
        {Value(Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e}), "<0a1b2c3d 4e>"},
        {Value(Date::fromUnix(0)), "1970-01-01 00:00:00 +0000"},
        {Value(Date{0}), "2001-01-01 00:00:00 +0000"},
        {Value(Array{}), "(\n)"},
        {Value(Array{1, "two words", "plain"}), "(\n    1,\n    \"two words\",\n    plain\n)"},
        {Value(Dictionary{{"k", 1}, {"list", Array{"x"}}, {"with space", ""}}),
         "{\n    k = 1;\n    list = (\n        x\n    );\n    \"with space\" = \"\";\n}"},
    };
    // A string is bare on its own but quoted inside a container when it is empty or has a space.
    // The debug text only names the failing case.
    for (const auto& c : cases) EXPECT_EQ(c.value.description(), c.text) << c.value.debugDescription();
}
