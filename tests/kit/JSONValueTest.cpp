/*
 * Checks that JSONValue yields an indexable value for a whole document and an empty result for a
 * truncated one.
 */
#include <gtest/gtest.h>

#include "kit/JSONValue.h"

TEST(JSONValue, ReadsDocumentsAndRefusesBrokenOnes) {
    auto v = JSONValue(R"({"a": [1, "two", true], "b": null})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"][1], platform::Value("two"));
    EXPECT_EQ((*v)["a"][2], platform::Value(true));
    EXPECT_FALSE(JSONValue(R"({"a": [1, )"));
}
