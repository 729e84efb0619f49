/*
 * Turns a double into display text by building the digits first and adding sign, currency mark or
 * percent sign afterwards. stringFromNumber deals with NaN and infinity, looks up the separators
 * for the formatter's locale, and passes the magnitude to digits with the decimal counts of the
 * style. The locale is only a string from which language and region are cut, so no system locale
 * data is consulted.
 */
#include "kit/XKNumberFormatter.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/Locale.h"

namespace {
const char* const kNoBreakSpace = "\xc2\xa0";
const char* const kApostrophe = "\xe2\x80\x99";

// Digits of |number| with the given decimals, rounded half away from zero, in groups of three
// (none when `group` is empty) and trailing zeros of the fraction dropped down to minDecimals.
std::string digits(double number, int decimals, int minDecimals, const XKNumberFormatter::Symbols& symbols) {
    // Past 1e15 a double holds no fraction to show, and scaling could overflow to infinity.
    if (std::fabs(number) >= 1e15) decimals = minDecimals = 0;
    // With 1234.5678 and three decimals, scale is 1000, the scaled value rounds to 1234568, and
    // the text becomes "1234.568".
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(number) * scale) / scale;
    // The largest double has 309 digits before the point, and decimals are zero at that size, so
    // 512 bytes hold any finite input.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string text = buf;
    std::string whole = text, fraction;
    // snprintf writes the decimal point of the process's C locale; finding '.' relies on that
    // staying "C".
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    while (static_cast<int>(fraction.size()) > minDecimals && !fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in where the count of digits left is a multiple of three: for "1234"
        // that is only at i = 1, giving "1,234".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += symbols.group;
        grouped += whole[i];
    }
    return fraction.empty() ? grouped : grouped + symbols.decimal + fraction;
}
}  // namespace

XKNumberFormatter::Symbols XKNumberFormatter::symbolsForLocale(const std::string& locale) {
    const std::size_t cut = locale.find_first_of("-_");
    const std::string language = locale.substr(0, cut);
    // Two characters after the first separator: "de_CH.UTF-8" gives "CH", while a script tag as in
    // "zh-Hant" gives "Ha", which matches no region below.
    const std::string region = cut == std::string::npos ? std::string() : locale.substr(cut + 1, 2);
    static const std::set<std::string> dotGroups = {"de", "es", "it", "nl", "pt", "id", "da", "tr", "el", "ro", "hr", "sl", "sr", "vi", "is"};
    static const std::set<std::string> spaceGroups = {"fr", "ru", "pl", "sv", "nb", "nn", "no", "fi", "cs", "sk",
                                                       "uk", "hu", "bg", "lt", "lv", "et", "be", "kk"};
    // The region cases must come before the language sets, which also contain de, it, fr and es
    // and would answer first.
    if (region == "CH" && (language == "de" || language == "it" || language == "fr")) return {kApostrophe, "."};
    if (language == "es" && (region == "MX" || region == "US")) return {",", "."};
    if (dotGroups.count(language)) return {".", ","};
    if (spaceGroups.count(language)) return {kNoBreakSpace, ","};
    return {",", "."};
}

std::string XKNumberFormatter::stringFromNumber(double number) const {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-\xe2\x88\x9e" : "\xe2\x88\x9e";
    const Symbols symbols = symbolsForLocale(locale_);
    switch (style_) {
        case Style::None: {
            const std::string plain = digits(number, 0, 0, {{}, symbols.decimal});
            // The sign depends on the rounded text, so -0.4 shows as "0" and not "-0"; the other
            // styles do the same.
            return (number < 0 && plain != "0" ? "-" : "") + plain;
        }
        case Style::Decimal: {
            const std::string text = digits(number, 3, 0, symbols);
            return (number < 0 && text != "0" ? "-" : "") + text;
        }
        case Style::Currency: {
            const std::string text = digits(number, 2, 2, symbols);
            return (number < 0 && text != "0" + symbols.decimal + "00" ? "-$" : "$") + text;
        }
        case Style::Percent: {
            // Scaled before rounding: 0.125 becomes 12.5 and shows as "13%".
            const std::string text = digits(number * 100, 0, 0, symbols);
            return (number < 0 && text != "0" ? "-" : "") + text + "%";
        }
    }
    return {};
}

// The temporary formatter keeps the default locale, so the result has US English separators
// whatever the display locale is.
std::string XKNumberFormatter::localizedStringFromNumber(double number, Style style) {
    return XKNumberFormatter(style).stringFromNumber(number);
}

std::string XKNumberFormatter::displayLocale() {
    std::string locale = platform::numberLocale();
    return locale.empty() ? "en-US" : locale;
}

XKNumberFormatter XKNumberFormatter::displayFormatter(Style style) {
    XKNumberFormatter formatter(style);
    formatter.setLocale(displayLocale());
    return formatter;
}
