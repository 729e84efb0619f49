#include "kit/XKNumberFormatter.h"

#include <execinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Digits of |number| with the given decimals, rounded half away from zero, with "," groups of
// three and trailing zeros of the fraction dropped down to minDecimals.
std::string usDigits(double number, int decimals, int minDecimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(number) * scale) / scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string text = buf;
    std::string whole = text, fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    while (static_cast<int>(fraction.size()) > minDecimals && !fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return fraction.empty() ? grouped : grouped + "." + fraction;
}
}  // namespace

std::string XKNumberFormatter::stringFromNumber(double number) const {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-\xe2\x88\x9e" : "\xe2\x88\x9e";
    switch (style_) {
        case Style::None: {
            const std::string digits = usDigits(number, 0, 0);
            std::string plain;
            for (char c : digits) {
                if (c != ',') plain += c;
            }
            return (number < 0 && plain != "0" ? "-" : "") + plain;
        }
        case Style::Decimal: {
            const std::string digits = usDigits(number, 3, 0);
            return (number < 0 && digits != "0" ? "-" : "") + digits;
        }
        case Style::Currency: {
            const std::string digits = usDigits(number, 2, 2);
            return (number < 0 && digits != "0.00" ? "-$" : "$") + digits;
        }
        case Style::Percent: {
            const std::string digits = usDigits(number * 100, 0, 0);
            return (number < 0 && digits != "0" ? "-" : "") + digits + "%";
        }
    }
    return {};
}

std::string XKNumberFormatter::localizedStringFromNumber(double number, Style style) {
    return XKNumberFormatter(style).stringFromNumber(number);
}
