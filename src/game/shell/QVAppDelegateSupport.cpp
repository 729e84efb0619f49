/*
 * Turns the query of an opened link into a dictionary and push tokens into plain hexadecimal text.
 */
#include "game/shell/QVAppDelegateSupport.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Crypto.h"
#include "platform/StringUtils.h"

namespace {

// Keeps empty parts: n separators give n + 1 parts, so "a&&b" gives "a", "" and "b", and an empty
// text gives one empty part. The parts point into the text passed in, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

platform::Dictionary QVAppDelegateSupport::parseQueryString(const std::string& query) {
    platform::Dictionary out;
    for (std::string_view piece : split(query, '&')) {
        const auto parts = split(piece, '=');
        // "a" gives one part and is skipped; "a=" gives two and is kept with an empty value;
        // "c=2=3" is read as "2" for "c".
        if (parts.size() < 2) continue;
        auto key = platform::percentDecoded(parts[0]);
        auto value = platform::percentDecoded(parts[1]);
        if (key && value) out.set(std::move(*key), std::move(*value));
    }
    return out;
}

std::string QVAppDelegateSupport::pushTokenFromData(const platform::Bytes& token) { return platform::crypto::hex(token); }

std::string QVAppDelegateSupport::pushTokenFromDescription(const std::string& text) {
    std::string_view s = text;
    auto isBracket = [](char c) { return c == '<' || c == '>'; };
    while (!s.empty() && isBracket(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBracket(s.back())) s.remove_suffix(1);
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}
