#include "game/shell/QVAppDelegateSupport.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Crypto.h"
#include "platform/StringUtils.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes replaced; nothing when an escape is malformed or the result is not UTF-8.
std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (s.size() - i < 3) return std::nullopt;
        const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!platform::isValidUtf8(out)) return std::nullopt;
    return out;
}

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
        if (parts.size() < 2) continue;
        auto key = unescape(parts[0]);
        auto value = unescape(parts[1]);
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
