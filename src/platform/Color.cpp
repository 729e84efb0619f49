/*
 * Reads hex colour text by its length alone: each component is cut out and scaled to 0..1, with
 * alpha first in the 4- and 8-digit forms.
 */
#include "platform/Color.h"

#include <string>

#include "platform/StringUtils.h"

namespace platform {

double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length) {
    // substr throws when start is past the end, so that case becomes empty text and gives 0.
    std::string digits(start < text.size() ? text.substr(start, length) : std::string_view());
    if (length == 1) digits += digits;
    unsigned value = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        // A bad digit does not fail the whole colour: "1G" gives 1/255 and "GG" gives 0.
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value / 255.0;
}

std::optional<Color> colorWithHexString(std::string_view text) {
    switch (text.size()) {
        case 3: return Color{colorComponentFrom(text, 0, 1), colorComponentFrom(text, 1, 1), colorComponentFrom(text, 2, 1), 1};
        case 4:
            return Color{colorComponentFrom(text, 1, 1), colorComponentFrom(text, 2, 1), colorComponentFrom(text, 3, 1),
                         colorComponentFrom(text, 0, 1)};
        case 6: return Color{colorComponentFrom(text, 0, 2), colorComponentFrom(text, 2, 2), colorComponentFrom(text, 4, 2), 1};
        case 8:
            // "80FF0000" gives alpha 128/255, about 0.5, and red 1.
            return Color{colorComponentFrom(text, 2, 2), colorComponentFrom(text, 4, 2), colorComponentFrom(text, 6, 2),
                         colorComponentFrom(text, 0, 2)};
        default: return std::nullopt;
    }
}

}  // namespace platform
