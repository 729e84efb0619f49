#pragma once
// The byte rules of JSON strings that both JSON readers apply (the delegate decoder and the direct
// value reader), so that the two read every string alike.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xkjson {

// Length of the well-formed UTF-8 sequence at p (2 to 4 bytes), or 0.
inline std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    auto cont = [&](std::size_t i, unsigned lo, unsigned hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// What a byte that starts no well-formed sequence becomes: U+FFFD.
inline constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The code point of a \u escape and what follows it: a high surrogate pairs with an escaped low one
// right after it (`pairedLow` ≥ 0 when there is one, and `paired` is set when it was used); any
// surrogate left alone becomes U+FFFD.
inline char32_t escapedCodePoint(int unit, int pairedLow, bool& paired) {
    paired = false;
    auto cp = static_cast<std::uint32_t>(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (pairedLow >= 0xDC00 && pairedLow <= 0xDFFF) {
            paired = true;
            return static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(pairedLow) - 0xDC00));
        }
        return U'\uFFFD';
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) return U'\uFFFD';
    return static_cast<char32_t>(cp);
}

// The white space a member name's parts are trimmed of.
inline bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline std::string_view trimTrailing(const char* s, const char* e) {
    while (e > s && isCSpace(e[-1])) --e;
    return std::string_view(s, static_cast<std::size_t>(e - s));
}

}  // namespace xkjson
