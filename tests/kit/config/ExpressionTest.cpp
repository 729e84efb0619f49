#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>

#include "ConfigFixtures.h"
#include "kit/config/XKExpression.h"
#include "platform/Log.h"
#include "support/TestPaths.h"

using platform::Dictionary;
using platform::Value;

namespace {

TEST(ExpressionTest, PrecedenceGroupingAndLiterals) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"8 - 3 - 2", 7},  // groups to the right
        {"8 / 4 / 2", 4},
        {"2 + 3 * 4", 14},
        {"(8 - 3) - 2", 3},
        {"7 % 3", 1},
        {"-7 % 3", -1},
        {"7.9 % 2", 1},
        {"3.", 3},
        {"3.25 * 2", 6.5f},
        {".5", 0},        // not a number
        {"1e3", 1},       // 1, then an ignored identifier
        {"2 * (3 + 4", 14},  // the text ends inside the parenthesis
        {"-(2 + 3)", -5},
        {"+4", 4},
        {"4294967297", 1},  // integer literals wrap at 32 bits
        {"1 < 2", 1},
        {"2 <= 1", 0},
        {"3 >= 3", 1},
        {"3 != 3", 0},
        {"true && 1", 1},
        {"false || 0", 0},
        {"!0", 1},
        {"", 0},
        {"#", 0},
        {"'abc", 0},  // an unterminated literal ends at the text's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XKExpression e(c.text);
        EXPECT_FLOAT_EQ(e.floatValue(), c.value);
    }
}

TEST(ExpressionTest, RemainderAndDivisionByZero) {
    XKExpression rem("7 % 0");
    EXPECT_TRUE(std::isnan(rem.floatValue()));
    EXPECT_EQ(rem.intValue(), 0);
    XKExpression minRem("-2147483648 % -1");  // would trap in plain C++ arithmetic
    EXPECT_EQ(minRem.floatValue(), 0);
    EXPECT_TRUE(std::isinf(XKExpression("1 / 0").floatValue()));

    Value ctx(Dictionary{{"count", Value(7)}});
    XKExpression assign("count %= 0");
    EXPECT_TRUE(std::isnan(assign.floatValueWithContext(ctx)));
    EXPECT_EQ(ctx["count"], Value(7));  // kept
}

// Every side of an assignment is evaluated once, however deeply "%=" nests.
TEST(ExpressionTest, NestedRemainderAssignmentsEvaluateEachSideOnce) {
    std::ifstream in(std::string(qvtest::testDataDir()) + "/config/fixtures/nested-modulo-assign.txt");
    std::string nested;
    std::getline(in, nested);
    ASSERT_NE(nested.find("v%=(v%=("), std::string::npos);
    // The right side goes first: the innermost level leaves 1000 % 7 = 6, the next 6 % 6 = 0.
    Value ctx(Dictionary{{"v", Value(1000)}, {"level", Value(7)}});
    EXPECT_EQ(XKExpression(nested).integerValueWithContext(ctx), 0);
    EXPECT_DOUBLE_EQ(ctx["v"].doubleValue(), 0);
    // The innermost operand counts its evaluations.
    const std::string counting = std::regex_replace(nested, std::regex("\\(level\\)"), "(n += 1)");
    Value counted(Dictionary{{"v", Value(1000)}, {"n", Value(0)}});
    XKExpression(counting).floatValueWithContext(counted);
    EXPECT_DOUBLE_EQ(counted["n"].doubleValue(), 1);
    Value once(Dictionary{{"v", Value(100)}, {"w", Value(0)}});
    EXPECT_EQ(XKExpression("v %= (w += 7)").integerValueWithContext(once), 2);
    EXPECT_DOUBLE_EQ(once["w"].doubleValue(), 7);
}

// Nesting and length are bounded, so the parser, the evaluation and the tree's teardown never run
// out of stack: what lies beyond is refused with a log line and evaluates as an empty expression;
// what lies within still evaluates.
TEST(ExpressionTest, DeepOrLongTextsAreRefusedWithALogLine) {
    std::ifstream in(std::string(qvtest::testDataDir()) + "/config/fixtures/expression-20000-parens.txt");
    std::string parens;
    std::getline(in, parens);
    ASSERT_EQ(parens.size(), 40001u);
    auto sum = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i) s += "+1";
        return s;
    };
    auto nested = [](int depth) { return std::string(depth, '(') + "2" + std::string(depth, ')'); };
    struct Case {
        std::string text;
        float value;
        const char* refusal;  // null when the text is read
    } cases[] = {
        {parens, 0, "characters long, more than 4096"},
        {sum(20000), 0, "characters long, more than 4096"},
        {nested(2000), 0, "nests more than 1024 levels"},
        {sum(2000), 0, "nests more than 1024 levels"},
        {std::string(2000, '-') + "1", 0, "nests more than 1024 levels"},
        {std::string(2000, '!') + "1", 0, "nests more than 1024 levels"},
        {nested(100), 2, nullptr},
        {sum(900), 900, nullptr},
        {"(" + sum(500) + ") * " + nested(60), 1000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string log;
        platform::setLogSink([&](platform::LogLevel, const std::string& line) { log += line + "\n"; });
        XKExpression e(c.text);
        Value ctx(Dictionary{});
        EXPECT_FLOAT_EQ(e.floatValueWithContext(ctx), c.value);
        e.description();
        platform::setLogSink(nullptr);
        if (c.refusal) {
            EXPECT_FALSE(e.rootNode());
            EXPECT_NE(log.find("is refused: it"), std::string::npos) << log;
            EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST(ExpressionTest, LogicalGroupingAndNot) {
    Value ctx(Dictionary{{"a", Value(true)}, {"b", Value(false)}, {"c", Value(false)}});
    // a || b && c is a || (b && c); a && b || c is a && (b || c).
    EXPECT_TRUE(XKExpression("a || b && c").boolValueWithContext(ctx));
    EXPECT_FALSE(XKExpression("a && b || c").boolValueWithContext(ctx));
    // ! binds more loosely than comparisons: !a == b is !(a == b).
    Value nums(Dictionary{{"a", Value(1)}, {"b", Value(2)}});
    EXPECT_TRUE(XKExpression("!a == b").boolValueWithContext(nums));
    EXPECT_EQ(XKExpression("x >= 2 && y").description(), "((x >= 2) && y)");
    EXPECT_EQ(XKExpression("-a * b").description(), "(-a * b)");
    EXPECT_EQ(XKExpression("!(a < 2)").description(), "!(a < 2)");
}

TEST(ExpressionTest, VariablesReadKeyPathsOfTheContext) {
    Value ctx(Dictionary{{"level", Value(6)},
                         {"name", Value("abc")},
                         {"town", Value(Dictionary{{"power", Value(150)}, {"owner", Value(Dictionary{{"ok", Value("yes")}})}})}});
    EXPECT_TRUE(XKExpression("level >= 5 && town.power > 100").boolValueWithContext(ctx));
    EXPECT_TRUE(XKExpression("town.owner.ok").boolValueWithContext(ctx));
    EXPECT_TRUE(XKExpression("name == 'abc'").boolValueWithContext(ctx));
    EXPECT_TRUE(XKExpression("'abc' == name").boolValueWithContext(ctx));
    EXPECT_FALSE(XKExpression("name == 'abd'").boolValueWithContext(ctx));
    EXPECT_TRUE(XKExpression("level == '6'").boolValueWithContext(ctx));  // a number against text compares texts
    EXPECT_FALSE(XKExpression("True").boolValueWithContext(ctx));        // a variable, absent
    EXPECT_TRUE(XKExpression("true").boolValue());
    EXPECT_EQ(XKExpression("missing.path + 1").integerValueWithContext(ctx), 1);
    // Without a context every variable is empty.
    EXPECT_EQ(XKExpression("level").intValue(), 0);

    // Typed objects are walked through their members.
    configtest::setUpConfigTests();
    auto panel = configtest::ConfigTestPanel::create();
    panel->level = 4;
    Value objCtx(Dictionary{{"panel", Value(panel)}});
    EXPECT_TRUE(XKExpression("panel.level == 4").boolValueWithContext(objCtx));
    XKExpression("panel.level += 2").floatValueWithContext(objCtx);
    EXPECT_EQ(panel->level, 6);
}

TEST(ExpressionTest, AssignmentsStoreFloatsEveryEvaluation) {
    Value ctx(Dictionary{{"count", Value(2)}, {"y", Value(9)}});
    XKExpression inc("count += 1.5");
    EXPECT_FLOAT_EQ(inc.floatValueWithContext(ctx), 3.5f);
    EXPECT_TRUE(ctx["count"].isDouble());
    EXPECT_DOUBLE_EQ(ctx["count"].doubleValue(), 3.5);
    EXPECT_FLOAT_EQ(inc.floatValueWithContext(ctx), 5.0f);

    XKExpression chain("x = y = 3");  // assignments do not chain
    chain.floatValueWithContext(ctx);
    EXPECT_DOUBLE_EQ(ctx["x"].doubleValue(), 9);
    EXPECT_EQ(ctx["y"], Value(9));

    XKExpression notVariable("4 = 5");
    EXPECT_FLOAT_EQ(notVariable.floatValueWithContext(ctx), 5);  // computed, stored nowhere
}

TEST(ExpressionTest, TextsShareOneLiveExpression) {
    auto a = XKExpression::expressionWithExpressionString("level > 1");
    auto b = XKExpression::expressionWithExpressionString("level > 1");
    EXPECT_EQ(a, b);
    std::weak_ptr<XKExpression> weak = a;
    a.reset();
    b.reset();
    EXPECT_TRUE(weak.expired());  // the table does not keep it alive
    EXPECT_TRUE(XKExpression::expressionWithExpressionString("level > 1"));
}

}  // namespace
