#pragma once
// A number formatter with its locale fixed to US English, whatever the device's locale: the
// texts it makes are the same on every device.
#include <string>

class XKNumberFormatter {
public:
    enum class Style { None, Decimal, Currency, Percent };

    explicit XKNumberFormatter(Style style = Style::None) : style_(style) {}
    Style numberStyle() const { return style_; }
    void setNumberStyle(Style style) { style_ = style; }
    const std::string& locale() const { return locale_; }

    // None: rounded to a whole number ("1235"); Decimal: grouped, up to three decimals
    // ("1,234.568"); Currency: "$1,234.57" / "-$1,234.57"; Percent: "12%" for 0.12.
    std::string stringFromNumber(double number) const;

    static std::string localizedStringFromNumber(double number, Style style);

private:
    Style style_;
    std::string locale_ = "en_US";
};
