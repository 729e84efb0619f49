#include "game/shell/QVAppDelegateSupport.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Crypto.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (s.size() - i <= n) return false;  // truncated
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not text.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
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
    if (!isValidUtf8(out)) return std::nullopt;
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
