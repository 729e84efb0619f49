#include "platform/StringUtils.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace platform {

namespace {
// One decoded character: its bytes and its UTF-16 width.
struct Char {
    std::size_t offset;
    std::size_t bytes;
    char32_t code;  // 0xFFFD for an invalid byte
    int units;
};

Char decodeAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    auto c = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 < 0x80) return {i, 1, b0, 1};
    if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) return {i, 2, (char32_t(b0 & 0x1F) << 6) | c(1), 1};
    if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        const char32_t cp = (char32_t(b0 & 0x0F) << 12) | (c(1) << 6) | c(2);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {i, 3, cp, 1};
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        const char32_t cp = (char32_t(b0 & 0x07) << 18) | (c(1) << 12) | (c(2) << 6) | c(3);
        if (cp >= 0x10000 && cp <= 0x10FFFF) return {i, 4, cp, 2};
    }
    return {i, 1, 0xFFFD, 1};
}


// Byte offset of the character boundary at or before the given UTF-16 position.
std::size_t byteOffsetForUnit(std::string_view s, std::int64_t unit) {
    std::size_t i = 0;
    std::int64_t units = 0;
    while (i < s.size()) {
        const Char ch = decodeAt(s, i);
        if (units + ch.units > unit) break;
        units += ch.units;
        i += ch.bytes;
    }
    return i;
}
}  // namespace

std::size_t utf8OffsetForUtf16(std::string_view text, std::size_t units) {
    return byteOffsetForUnit(text, static_cast<std::int64_t>(std::min<std::size_t>(units, INT64_MAX)));
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Char ch = decodeAt(text, i);
        units += static_cast<std::size_t>(ch.units);
        i += ch.bytes;
    }
    return units;
}

std::string pythonSubstringFrom(std::string_view text, std::int32_t from, std::int32_t to) {
    const auto length = static_cast<std::int64_t>(utf16Length(text));
    std::int64_t start = from, end = to;  // 64-bit: adding the length cannot overflow
    if (start < 0) start += length;
    if (end < 0) end += length;
    start = std::clamp<std::int64_t>(start, 0, length);
    end = std::clamp<std::int64_t>(end, 0, length);
    if (end <= start) return {};
    const std::size_t a = byteOffsetForUnit(text, start);
    const std::size_t b = byteOffsetForUnit(text, end);
    return std::string(text.substr(a, b - a));
}

std::string uppercaseStringGetter(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Char ch = decodeAt(text, i);
        if (ch.code == 0xFFFD && ch.bytes == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
            out += text[i];  // keep bytes that are not UTF-8 as they are
        } else if (ch.code < 0x80) {
            out += static_cast<char>(ch.code >= 'a' && ch.code <= 'z' ? ch.code - 32 : ch.code);
        } else {
            char32_t upper = ch.code;
            if (utf8) upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(ch.code), utf8));
            appendUtf8(out, upper);
        }
        i += ch.bytes;
    }
    return out;
}

std::string capitalizedStringGetter(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    out.reserve(text.size());
    bool start = true;
    for (std::size_t i = 0; i < text.size();) {
        const Char ch = decodeAt(text, i);
        if (ch.code == 0xFFFD && ch.bytes == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
            out += text[i];  // keep bytes that are not UTF-8 as they are
            start = false;
        } else if (ch.code < 0x80) {
            const char c = static_cast<char>(ch.code);
            const bool space = c == ' ' || (c >= '\t' && c <= '\r');
            out += space ? c : start ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            start = space;
        } else {
            char32_t mapped = ch.code;
            if (utf8) mapped = static_cast<char32_t>(start ? towupper_l(static_cast<wint_t>(ch.code), utf8) : towlower_l(static_cast<wint_t>(ch.code), utf8));
            appendUtf8(out, mapped);
            start = false;
        }
        i += ch.bytes;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Char ch = decodeAt(text, i);
        // decodeAt reads a refused byte as U+FFFD of one byte; a real U+FFFD takes three.
        if (ch.code == 0xFFFD && ch.bytes == 1) return false;
        i += ch.bytes;
    }
    return true;
}

std::string sanitizedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Char ch = decodeAt(text, i);
        if (ch.code == 0xFFFD && ch.bytes == 1) out += "\xEF\xBF\xBD";
        else out.append(text.substr(i, ch.bytes));
        i += ch.bytes;
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (text.size() - i < 3) return std::nullopt;
        const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::string_view trimWhitespace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace platform
