// Console calls: what a line parses to, and the reply when it cannot run, for a target with typed
// methods.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kit/devtools/CommandParser.h"

using platform::Value;
using T = CommandParameterType;

namespace {

// Methods are keyed with one colon per parameter, while the parser is given bare names, so "tile"
// has to reach "tile::". That must hold even for a line with too few arguments: tile(1) is
// answered with a count error, not as a missing method.
struct Target : CommandParserTarget {
    std::map<std::string, CommandMethod> methods{
        {"sync", {{}, [](const auto&) { return std::string("ok"); }}},
        {"tile::",
         {{T::Int, T::Int}, [](const auto& a) { return std::to_string(a[0].intValue()) + "," + std::to_string(a[1].intValue()); }}},
        {"echo:", {{T::String}, [](const auto& a) { return "[" + a[0].stringValue() + "]"; }}},
        {"scale:", {{T::Float}, [](const auto& a) { return std::to_string(a[0].doubleValue()); }}},
        {"odd:", {{T::Other}, [](const auto&) { return std::string("ran"); }}},
    };
    // The pointer refers into the map, so it holds only while the target lives and the map is
    // unchanged. Null is the answer for a method the target does not have.
    const CommandMethod* commandMethodNamed(const std::string& name) const override {
        auto it = methods.find(name);
        return it == methods.end() ? nullptr : &it->second;
    }
};

}  // namespace

TEST(CommandParser, RepliesToEachKindOfLine) {
    auto target = std::make_shared<Target>();
    // "listed" is named here but has no entry in Target, which separates a known name without a
    // method from a name nobody knows.
    CommandParser parser(target, {"sync", "tile", "echo", "scale", "odd", "listed"});
    const std::string syntax = CommandParser::syntaxErrorText();
    EXPECT_EQ(syntax,
              "Syntax error\nTo run an application, specify its name with an argument list surrounded by parentheses.\n\n"
              "Examples:\nlistApps()\nprint(\"Hello world.\")");
    // Together the cases fix the order of the checks: syntax, then the name, then its method, then
    // the argument count, then each type from the left. A line with several faults gets the reply
    // for the first of them.
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {"sync()", "ok"},
        {"sync", syntax},
        {"sync(()", syntax},
        {"tile(1, 2", syntax},
        {"tile(x, 2)", syntax},
        {"tile(\"a, 2)", syntax},
        {" sync()", "Command not found"},  // the name is not trimmed
        {"unknown()", "Command not found"},
        {"listed()", "Command not implemented"},
        {"tile(1)", "Wrong number of arguments.  Expected 2.  Found 1"},
        {"sync(1)", "Wrong number of arguments.  Expected 0.  Found 1"},
        {"tile(\"a\", 2)", "Argument 1 wrong type.  Expected int."},
        {"tile(1, \"b\")", "Argument 2 wrong type.  Expected int."},
        {"tile( 3 , -4 )", "3,-4"},
        {"tile(2.9, -2.9)", "2,-2"},
        {"tile(12abc, 1e2)", "12,100"},
        // Out of range saturates rather than wrapping into another hex; NaN has no value.
        {"tile(1e12, -1e30)", "2147483647,-2147483648"},
        {"tile(inf, 0)", "2147483647,0"},
        {"tile(nan, 0)", "Argument 1 wrong type.  Expected int."},
        {"echo(\"a b\")", "[a b]"},
        {"echo(\"\")", "[]"},
        {"echo(5)", "Argument 1 wrong type.  Expected string."},
        {"scale(\"x\")", "Argument 1 wrong type.  Expected float."},
        {"scale(0.5)", std::to_string(0.5)},
        {"odd(1)", "Only string, int, and float types implemented."},
    };
    for (const auto& c : cases) EXPECT_EQ(parser.executeCommand(c.line), c.reply) << c.line;
}

TEST(CommandParser, ParsesNameAndArguments) {
    // The name list is empty, yet the calls below still parse: splitting a line does not depend on
    // which commands are known.
    CommandParser parser(std::make_shared<Target>(), {});
    // One vector serves all the calls, so each parse has to replace what the last one left. After
    // say("hi") it holds one value, and none() must bring it back to zero.
    std::vector<Value> args;
    EXPECT_EQ(parser.parseCommand("map(10, -5)", args), "map");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].doubleValue(), 10);
    EXPECT_EQ(args[1].doubleValue(), -5);
    EXPECT_EQ(parser.parseCommand("say(\"hi\")", args), "say");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].stringValue(), "hi");
    EXPECT_EQ(parser.parseCommand("none()", args), "none");
    EXPECT_TRUE(args.empty());
    // The 1 is readable and the x is not. A failed parse returns no name and must not leave the 1
    // behind as a half-filled list.
    EXPECT_FALSE(parser.parseCommand("bad(1, x)", args));
    EXPECT_TRUE(args.empty());
}

TEST(CommandParser, GoneTargetRunsNothing) {
    auto target = std::make_shared<Target>();
    CommandParser parser(target, {"sync"});
    // This drops the last strong reference, so the parser must not own its target. A listed name
    // then gets the same reply as one without a method.
    target.reset();
    EXPECT_EQ(parser.executeCommand("sync()"), "Command not implemented");
}
