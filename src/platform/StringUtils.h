#pragma once
// Text helpers over UTF-8 strings. Positions and lengths count UTF-16 code units, as the server
// and the data files do; no operation splits a character. Every layer's small string helpers
// live here, once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 code units of the text (a byte that is not valid UTF-8 counts as one).
std::size_t utf16Length(std::string_view text);

// The byte offset of the character boundary at or before a UTF-16 position (a position inside a
// surrogate pair moves back to the start of its character; past the end gives the size).
std::size_t utf8OffsetForUtf16(std::string_view text, std::size_t units);

// The slice [from, to) with negative indices counted from the end, both clamped to the length,
// empty unless the end lies after the start. An index inside a surrogate pair moves back to
// the start of its character.
std::string pythonSubstringFrom(std::string_view text, std::int32_t from, std::int32_t to);

// The text in upper case (simple Unicode case mapping).
std::string uppercaseStringGetter(std::string_view text);
// Each word (a run between whitespace) with its first letter in upper case and the rest in lower
// case (simple Unicode case mapping).
std::string capitalizedStringGetter(std::string_view text);

// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// Well-formed UTF-8 only: no overlong form, no surrogate, nothing beyond U+10FFFF, no truncated
// or stray byte.
bool isValidUtf8(std::string_view text);
// The text with every byte that isValidUtf8 refuses replaced by U+FFFD.
std::string sanitizedUtf8(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right; a replacement is never searched
// again. An empty `from` leaves the text as it is.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// The value of a hexadecimal digit in either case, -1 for any other character.
int hexDigitValue(char c);

// Percent escapes ("%2F", either case) replaced by their bytes; none when an escape is cut short or
// not hexadecimal, or when the bytes are not well-formed UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// Whether the text starts with the prefix, ASCII letters in any case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The part after the last "/", trailing slashes ignored ("a/b/" gives "b", "/" stays "/").
std::string_view lastPathComponent(std::string_view path);

// Without leading and trailing spaces, tabs, carriage returns and line feeds.
std::string_view trimWhitespace(std::string_view text);

}  // namespace platform
