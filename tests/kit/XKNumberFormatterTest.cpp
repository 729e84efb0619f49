#include <gtest/gtest.h>

#include "kit/NXDebug.h"
#include "kit/XKNumberFormatter.h"

TEST(XKNumberFormatter, UsEnglishWhateverTheDevice) {
    using S = XKNumberFormatter::Style;
    struct Case { double n; S style; const char* text; };
    for (const Case& c : {
             Case{1234.5, S::None, "1235"}, Case{-0.4, S::None, "0"}, Case{1234567.891, S::Decimal, "1,234,567.891"},
             Case{1234.5678, S::Decimal, "1,234.568"}, Case{-1000, S::Decimal, "-1,000"}, Case{0.5, S::Decimal, "0.5"},
             Case{4.99, S::Currency, "$4.99"}, Case{1234.5, S::Currency, "$1,234.50"}, Case{-2, S::Currency, "-$2.00"},
             Case{0.125, S::Percent, "13%"}, Case{12, S::Percent, "1,200%"},
         }) {
        EXPECT_EQ(XKNumberFormatter::localizedStringFromNumber(c.n, c.style), c.text) << c.n;
    }
    EXPECT_EQ(XKNumberFormatter().locale(), "en_US");
    NXDebug::printCallStack();
}
