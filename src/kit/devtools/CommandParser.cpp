/*
 * Turns one console line into a call on a target object and answers the text to show.
 * executeCommand has parseCommand cut the line into a name and loosely typed values, checks the
 * name against the allowed list, looks the method up on the target, then converts the values to
 * the method's declared types before invoking it. Each failure on the way returns its own message
 * and the method is not run. Parsing keeps no state between lines, so the same parser can serve
 * any number of them.
 */
#include "kit/devtools/CommandParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/StringUtils.h"

using platform::Value;

namespace {

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives three and an empty text
// gives one. parseCommand relies on this to count parentheses.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// A number read from the start of the text (a decimal, "inf" or "nan", signed or not), the rest
// ignored; none when the text does not start with one.
std::optional<double> scanNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const auto rest = text.substr(i);
    // strtod finds the end of these words itself, so the whole text is handed over.
    if (platform::startsWithIgnoringCase(rest, "inf") || platform::startsWithIgnoringCase(rest, "nan")) return std::strtod(std::string(text).c_str(), nullptr);
    std::size_t digits = 0, j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
    }
    // A lone sign or point has no digits and is not a number.
    if (digits == 0) return std::nullopt;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        // The exponent counts only when a digit follows: "2e+3" is 2000, while "2e" stops before
        // the "e" and gives 2.
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
            j = k;
        }
    }
    // Only the scanned prefix goes to strtod, which would otherwise read "0x10" as hexadecimal 16;
    // here it gives 0.
    return std::strtod(std::string(text.substr(0, j)).c_str(), nullptr);
}

// Truncated towards zero and held to the 32-bit range, so a huge number cannot wrap into another.
std::int32_t saturatedInt(double d) {
    // NaN passes both comparisons and has no defined cast, so callers must rule it out first. 3e9
    // gives 2147483647 and -3.9 gives -3.
    if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(d));
}

std::string format(const char* fmt, long a, long b = 0) {
    char buf[160];
    // A format with one placeholder ignores b. Text past 159 characters is cut.
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

CommandParser::CommandParser(std::weak_ptr<CommandParserTarget> target, std::vector<std::string> commands)
    : target_(std::move(target)), commands_(std::move(commands)) {}

std::string CommandParser::syntaxErrorText() {
    return "Syntax error\nTo run an application, specify its name with an argument list surrounded by parentheses.\n\n"
           "Examples:\nlistApps()\nprint(\"Hello world.\")";
}

std::optional<std::string> CommandParser::parseCommand(const std::string& line, std::vector<Value>& arguments) const {
    arguments.clear();
    const auto call = split(line, '(');
    // Two pieces mean exactly one "(", and the same test below means exactly one ")". Parentheses
    // and commas are cut before quotes are looked at, so quoted text cannot contain them. What
    // follows ")" is ignored.
    if (call.size() != 2) return std::nullopt;
    const auto inner = split(call[1], ')');
    if (inner.size() != 2) return std::nullopt;
    // Without this, "listApps()" would yield one empty piece, which is neither number nor string,
    // and be refused.
    if (inner[0].empty()) return call[0];
    for (const auto& raw : split(inner[0], ',')) {
        const std::string_view piece = platform::trimWhitespace(raw);
        if (auto number = scanNumber(piece)) {
            arguments.emplace_back(*number);
        } else if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
            // Spaces inside the quotes are kept. The length test above stops a single quote mark
            // from serving as both ends.
            arguments.emplace_back(std::string(piece.substr(1, piece.size() - 2)));
        } else {
            // Values read before the bad piece must not reach the caller.
            arguments.clear();
            return std::nullopt;
        }
    }
    return call[0];
}

std::string CommandParser::executeCommand(const std::string& line) const {
    std::vector<Value> arguments;
    const auto name = parseCommand(line, arguments);
    if (!name) return syntaxErrorText();
    if (std::find(commands_.begin(), commands_.end(), *name) == commands_.end()) return "Command not found";
    // This lock is held until the method returns, so the target that supplied the method pointer
    // stays alive during the call.
    const auto target = target_.lock();
    const CommandMethod* method = nullptr;
    std::string selector = *name;
    // The first selector found wins, whatever its parameter count; for "map" the tries are "map",
    // "map:", "map::" and so on. A mismatch with the arguments is reported below instead of trying
    // longer names.
    for (int colons = 0; colons <= kMaxParameters && !method; ++colons, selector += ':')
        method = target ? target->commandMethodNamed(selector) : nullptr;
    if (!method || !method->invoke) return "Command not implemented";
    if (method->parameters.size() != arguments.size())
        return format("Wrong number of arguments.  Expected %ld.  Found %ld", static_cast<long>(method->parameters.size()),
                      static_cast<long>(arguments.size()));
    // Converted values are collected first, so a bad third argument is reported before the method
    // has run at all.
    std::vector<Value> typed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Value& a = arguments[i];
        // Messages count arguments from 1.
        const long n = static_cast<long>(i + 1);
        switch (method->parameters[i]) {
            case CommandParameterType::String:
                if (!a.isString()) return format("Argument %ld wrong type.  Expected string.", n);
                typed.push_back(a);
                break;
            case CommandParameterType::Int:
                // NaN has no whole value to pass.
                if (!a.isNumber() || std::isnan(a.doubleValue())) return format("Argument %ld wrong type.  Expected int.", n);
                typed.emplace_back(saturatedInt(a.doubleValue()));
                break;
            case CommandParameterType::Float:
                if (!a.isNumber()) return format("Argument %ld wrong type.  Expected float.", n);
                typed.emplace_back(static_cast<float>(a.doubleValue()));
                break;
            case CommandParameterType::Other: return "Only string, int, and float types implemented.";
        }
    }
    return method->invoke(typed);
}
