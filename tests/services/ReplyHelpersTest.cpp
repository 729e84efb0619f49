/*
 * Checks that typed look-ups in a server reply give 0 or null for a value of another kind, and
 * that a list of dictionaries can be indexed by each one's "key" member.
 */
#include <gtest/gtest.h>

#include "services/ReplyHelpers.h"

using namespace platform;

TEST(ReplyHelpers, TypedLookUpsAndKeyedDictionaries) {
    Value reply(Dictionary{{"n", 3.0}, {"s", "x"}, {"b", true}});
    EXPECT_EQ(qvdict::integerForKey(reply, "n"), 3);
    EXPECT_EQ(qvdict::integerForKey(reply, "s"), 0);
    EXPECT_EQ(qvdict::objectForKeyIfKind(reply, "b", Value::Kind::Double), nullptr);
    EXPECT_NE(qvdict::objectForKeyIfKind(reply, "s", Value::Kind::String), nullptr);

    // The element without a "key" and the plain string are passed over, so five elements leave two
    // entries.
    auto d = qvdict::dictionaryWithValuesAndKeysFromArray(Array{
        Value(Dictionary{{"key", "a"}, {"v", 1}}), Value(Dictionary{{"key", "b"}, {"v", 2}}),
        Value(Dictionary{{"key", "a"}, {"v", 3}}), Value(Dictionary{{"v", 4}}), Value("no key")});
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d["a"]["v"], Value(3));  // the later element replaces the earlier
}
