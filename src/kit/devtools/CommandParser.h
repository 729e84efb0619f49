#pragma once
// Runs console lines such as map(10, -5): the name before "(" picks one of the allowed commands, the
// comma-separated arguments are numbers or double-quoted strings, and the target's method of that
// name ("name", then "name:", up to "name::::") is called when the arguments fit its parameters.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

enum class CommandParameterType { String, Int, Float, Other };

// A method a console can call: its parameters' types, and the call, which answers the reply text.
// Int parameters receive a whole number within the 32-bit range, Float ones a number, String ones
// text.
struct CommandMethod {
    std::vector<CommandParameterType> parameters;
    std::function<std::string(const std::vector<platform::Value>&)> invoke;
};

struct CommandParserTarget {
    virtual ~CommandParserTarget() = default;
    // The method under that exact name ("tile::"), or null.
    virtual const CommandMethod* commandMethodNamed(const std::string& name) const = 0;
};

class CommandParser {
public:
    static constexpr int kMaxParameters = 4;

    // The target is held weakly: it usually owns its parser.
    CommandParser(std::weak_ptr<CommandParserTarget> target, std::vector<std::string> commands);

    // The command name, with the arguments in `arguments`; none for a line that is not a call.
    std::optional<std::string> parseCommand(const std::string& line, std::vector<platform::Value>& arguments) const;
    // The reply: the method's text, or what kept it from running.
    std::string executeCommand(const std::string& line) const;

    static std::string syntaxErrorText();

private:
    std::weak_ptr<CommandParserTarget> target_;
    std::vector<std::string> commands_;
};
