/*
 * Compares formatted numbers with exact expected text, first for the fixed US English formatter
 * and then for the one that follows the user's language. The second test changes the preferred
 * languages for the whole process, so it saves the earlier setting and puts it back after each
 * case.
 */
#include <gtest/gtest.h>

#include "kit/NXDebug.h"
#include "kit/XKNumberFormatter.h"
#include "platform/Locale.h"

TEST(XKNumberFormatter, UsEnglishWhateverTheDevice) {
    using S = XKNumberFormatter::Style;
    struct Case { double n; S style; const char* text; };
    for (const Case& c : {
             // Halves round away from zero: 1234.5 becomes 1235, and 0.125 is 12.5 percent and
             // becomes 13%. A value that rounds to zero loses its minus sign.
             Case{1234.5, S::None, "1235"}, Case{-0.4, S::None, "0"}, Case{1234567.891, S::Decimal, "1,234,567.891"},
             Case{1234.5678, S::Decimal, "1,234.568"}, Case{-1000, S::Decimal, "-1,000"}, Case{0.5, S::Decimal, "0.5"},
             Case{4.99, S::Currency, "$4.99"}, Case{1234.5, S::Currency, "$1,234.50"}, Case{-2, S::Currency, "-$2.00"},
             Case{0.125, S::Percent, "13%"}, Case{12, S::Percent, "1,200%"},
         }) {
        EXPECT_EQ(XKNumberFormatter::localizedStringFromNumber(c.n, c.style), c.text) << c.n;
    }
    EXPECT_EQ(XKNumberFormatter().locale(), "en_US");
    // Has no result to compare; the call just has to return.
    NXDebug::printCallStack();
}

TEST(XKNumberFormatter, TheDisplayFormatterWritesTheUsersLocale) {
    using S = XKNumberFormatter::Style;
    struct Case { const char* locale; double n; S style; const char* text; };
    // French groups digits with a no-break space and Swiss German with a curly apostrophe, written
    // here as UTF-8 bytes. The literals are split after those bytes because the digits that follow
    // would otherwise be read as part of the hex escape. An unknown language falls back to
    // English.
    for (const Case& c : {
             Case{nullptr, 245310, S::Decimal, "245,310"},  // no language named: the game's own English
             Case{"en-US", 2250000, S::Decimal, "2,250,000"}, Case{"en-GB", 1234.5, S::Decimal, "1,234.5"},
             Case{"de-DE", 245310, S::Decimal, "245.310"}, Case{"de-DE", -1234.5678, S::Decimal, "-1.234,568"},
             Case{"pt-BR", 4.99, S::Currency, "$4,99"}, Case{"fr-FR", 245310, S::Decimal, "245\xc2\xa0" "310"},
             Case{"de-CH", 245310.5, S::Decimal, "245\xe2\x80\x99" "310.5"}, Case{"es-MX", 245310, S::Decimal, "245,310"},
             Case{"de-DE", 1234.5, S::None, "1235"}, Case{"de-DE", 12, S::Percent, "1.200%"},
             Case{"xx", 245310, S::Decimal, "245,310"},
         }) {
        // A null locale becomes an empty language list.
        const auto before = platform::setPreferredLanguagesForTesting(c.locale ? std::optional<std::vector<std::string>>({c.locale}) : std::vector<std::string>{});
        EXPECT_EQ(XKNumberFormatter::displayFormatter(c.style).stringFromNumber(c.n), c.text) << (c.locale ? c.locale : "none") << " " << c.n;
        platform::setPreferredLanguagesForTesting(before);
    }
    // A price keeps US English whatever the user's locale.
    const auto before = platform::setPreferredLanguagesForTesting(std::vector<std::string>{"de-DE"});
    EXPECT_EQ(XKNumberFormatter(S::Currency).stringFromNumber(1234.5), "$1,234.50");
    platform::setPreferredLanguagesForTesting(before);
    // Too large for a fraction: whole digits, never "inf".
    const std::string huge = XKNumberFormatter(S::Decimal).stringFromNumber(1e300);
    // 1e300 has 301 digits, so the first group is a single 1.
    EXPECT_EQ(huge.substr(0, 6), "1,000,");
    EXPECT_EQ(huge.find("inf"), std::string::npos);
}
