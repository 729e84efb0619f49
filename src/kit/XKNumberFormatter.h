#pragma once
// A number formatter for a locale: store prices keep US English ("en_US", the default), so that a
// price reads the same on every device; the texts a player reads elsewhere use the display locale,
// the user's own (displayFormatter). Nothing here touches the process's C or C++ locale: requests,
// files and logs are written in the "C" locale whatever the user's is.
#include <string>

class XKNumberFormatter {
public:
    enum class Style { None, Decimal, Currency, Percent };

    // The digit-group separator and the decimal mark of a locale ("de-DE" or "de_DE"): "," and "."
    // for English and any language without an entry.
    struct Symbols {
        std::string group, decimal;
    };
    static Symbols symbolsForLocale(const std::string& locale);

    explicit XKNumberFormatter(Style style = Style::None) : style_(style) {}
    Style numberStyle() const { return style_; }
    void setNumberStyle(Style style) { style_ = style; }
    const std::string& locale() const { return locale_; }
    void setLocale(std::string locale) { locale_ = std::move(locale); }

    // None: rounded to a whole number ("1235"); Decimal: grouped, up to three decimals
    // ("1,234.568"); Currency: "$1,234.57" / "-$1,234.57"; Percent: "12%" for 0.12. The separators
    // are the locale's.
    std::string stringFromNumber(double number) const;

    static std::string localizedStringFromNumber(double number, Style style);

    // The user's locale for the numbers on screen: the platform's number locale, or "en-US" when
    // the environment names none (a "C" or "POSIX" locale), the game's own language.
    static std::string displayLocale();
    static XKNumberFormatter displayFormatter(Style style);

private:
    Style style_;
    std::string locale_ = "en_US";
};
