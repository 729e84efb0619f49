#pragma once
// A colour as four fractions, and colours read from hexadecimal text.
#include <optional>
#include <string_view>

namespace platform {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// "RGB", "ARGB", "RRGGBB" or "AARRGGBB" without any prefix; nothing for other lengths.
std::optional<Color> colorWithHexString(std::string_view text);
// The component at [start, start + length) as a fraction of 255; one digit counts twice ("F"
// is "FF"). Reading stops at the first character that is not a hex digit.
double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length);

}  // namespace platform
