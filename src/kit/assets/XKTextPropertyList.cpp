/*
 * Parses old-style property list text by recursive descent into platform values. One Parser walks
 * the text with a single offset: value looks at the next character and picks dictionary, array,
 * data or string, calling itself for nested values, while skip passes over whitespace and comments
 * between tokens. A failure returns false up through the callers, and xkParseTextPropertyList
 * turns the first message into an error. Numbers and booleans have no form of their own and come
 * out as strings.
 */
#include "kit/assets/XKTextPropertyList.h"

#include <cctype>
#include <cstdint>

namespace {

// Bounds the recursion of value, so deeply nested text ends in a failure and not in an exhausted
// stack. The outermost value has depth 0.
constexpr int kMaxDepth = 256;

struct Parser {
    std::string_view s;
    std::size_t at = 0;
    std::string failure;

    // Returns false so that callers can fail and return in one statement. The first message is
    // kept; later ones are dropped.
    bool fail(const std::string& why) {
        if (failure.empty()) failure = why + " at offset " + std::to_string(at);
        return false;
    }
    void skip() {
        while (at < s.size()) {
            char c = s[at];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
            } else if (c == '/' && at + 1 < s.size() && s[at + 1] == '/') {
                while (at < s.size() && s[at] != '\n') ++at;
            } else if (c == '/' && at + 1 < s.size() && s[at + 1] == '*') {
                auto end = s.find("*/", at + 2);
                at = end == std::string_view::npos ? s.size() : end + 2;
            } else {
                break;
            }
        }
    }
    static bool bare(char c) {
        // The slash counts, so comment marks inside a bare string belong to it: a//b is one
        // string. The cast is needed because isalnum is undefined for negative char values.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' ||
               c == '-' || c == '<' || c == '>' || c == '~' || c == '@';
    }
    // Expects out to be empty, since the quoted form appends to it.
    bool string(std::string& out) {
        skip();
        if (at >= s.size()) return fail("unexpected end");
        if (s[at] == '"' || s[at] == '\'') {
            const char quote = s[at++];
            while (at < s.size() && s[at] != quote) {
                char c = s[at++];
                if (c != '\\') {
                    out.push_back(c);
                    continue;
                }
                if (at >= s.size()) return fail("unfinished escape");
                char e = s[at++];
                switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'a': out.push_back('\a'); break;
                case 'v': out.push_back('\v'); break;
                case 'U': {
                    std::uint32_t cp = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (at >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[at]))) return fail("bad \\U escape");
                        cp = cp * 16 + static_cast<std::uint32_t>(std::stoi(std::string(1, s[at++]), nullptr, 16));
                    }
                    // Four hex digits reach at most 0xFFFF, so three UTF-8 bytes are enough. For
                    // \U00e9 the value 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
                    if (cp < 0x80) {
                        out.push_back(static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    }
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        // Up to three octal digits make one raw byte: \101 is 1 * 64 + 0 * 8 + 1 =
                        // 65, the letter A.
                        for (int i = 0; i < 2 && at < s.size() && s[at] >= '0' && s[at] <= '7'; ++i) v = v * 8 + (s[at++] - '0');
                        out.push_back(static_cast<char>(v));
                    } else {
                        // Covers escaped quotes and backslashes, which stand for themselves.
                        out.push_back(e);
                    }
                }
            }
            if (at >= s.size()) return fail("unfinished string");
            ++at;
            return true;
        }
        const std::size_t start = at;
        while (at < s.size() && bare(s[at])) ++at;
        // An unquoted string cannot be empty, so an entry such as key = ; fails here.
        if (at == start) return fail("expected a string");
        out.assign(s.substr(start, at - start));
        return true;
    }
    bool expect(char c) {
        skip();
        if (at >= s.size() || s[at] != c) return fail(std::string("expected '") + c + "'");
        ++at;
        return true;
    }
    bool value(platform::Value& out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        skip();
        if (at >= s.size()) return fail("unexpected end");
        const char c = s[at];
        if (c == '{') {
            ++at;
            platform::Dictionary dict;
            for (;;) {
                skip();
                // Tested before a key is read, which lets a dictionary be empty. The last entry
                // needs its semicolon too.
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    break;
                }
                std::string key;
                platform::Value v;
                if (!string(key) || !expect('=') || !value(v, depth + 1) || !expect(';')) return false;
                dict.set(std::move(key), std::move(v));
            }
            out = platform::Value(std::move(dict));
            return true;
        }
        if (c == '(') {
            ++at;
            platform::Array array;
            for (;;) {
                skip();
                // Tested again after a comma, so a trailing one is accepted: ( a, b, ) has two
                // elements.
                if (at < s.size() && s[at] == ')') {
                    ++at;
                    break;
                }
                platform::Value v;
                if (!value(v, depth + 1)) return false;
                array.push_back(std::move(v));
                skip();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                } else if (at >= s.size() || s[at] != ')') {
                    return fail("expected ',' or ')'");
                }
            }
            out = platform::Value(std::move(array));
            return true;
        }
        // A bare string may begin with < as well. In <group> the g is no hex digit, so it is read
        // as a string at once; <absolute> starts as data, and the s after a and b sends it back.
        if (c == '<' && at + 1 < s.size() && (std::isxdigit(static_cast<unsigned char>(s[at + 1])) || s[at + 1] == '>' || s[at + 1] == ' ')) {
            const std::size_t save = at;
            ++at;
            platform::Bytes bytes;
            int nibbles = 0;
            unsigned acc = 0;
            while (at < s.size() && s[at] != '>') {
                const char h = s[at++];
                if (std::isspace(static_cast<unsigned char>(h))) continue;
                if (!std::isxdigit(static_cast<unsigned char>(h))) {
                    at = save;  // a bare string that begins with '<'
                    std::string text;
                    if (!string(text)) return false;
                    out = platform::Value(std::move(text));
                    return true;
                }
                acc = acc * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                if (++nibbles == 2) {
                    bytes.push_back(static_cast<std::uint8_t>(acc));
                    nibbles = 0;
                    acc = 0;
                }
            }
            // A digit left over means an odd count, as in <abc>, which makes no whole byte.
            if (at >= s.size() || nibbles) return fail("bad data");
            ++at;
            out = platform::Value(std::move(bytes));
            return true;
        }
        std::string text;
        if (!string(text)) return false;
        out = platform::Value(std::move(text));
        return true;
    }
};

}  // namespace

std::optional<platform::Value> xkParseTextPropertyList(std::string_view text, platform::Error* error) {
    Parser p;
    p.s = text;
    platform::Value out;
    bool ok = p.value(out, 0);
    if (ok) {
        p.skip();
        // Only whitespace and comments may follow the value. XML text beginning with <? fails
        // here, since the < alone is read as a string, and XKProject then tries the platform's
        // reader.
        if (p.at != text.size()) ok = p.fail("text after the value");
    }
    if (!ok) {
        if (error) *error = platform::Error::withDescription("XKTextPropertyListErrorDomain", 1, p.failure);
        return std::nullopt;
    }
    return out;
}
