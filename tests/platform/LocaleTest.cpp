/*
 * Turns POSIX locale names and environment variables into language and number locale codes and
 * compares them with the expected ones. The variables are set through a scoped helper whose
 * destructor puts the old values back, so one case does not leak into the next. The override for
 * testing outlives a block in the same way, so a test that sets it also has to take it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Locale.h"

namespace {
// Sets or clears an environment variable for the scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The value is copied because the setenv or unsetenv below may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was unset, which must be told apart from a variable set to an empty
    // string.
    std::optional<std::string> old_;
};
}  // namespace

TEST(Locale, PosixNamesReadAsLocaleCodes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fr_FR.UTF-8", "fr-FR"}, {"en_US@euro", "en-US"}, {"de", "de"}, {"C", ""}, {"POSIX", ""},
        {"C.UTF-8", ""},          {"", ""},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(platform::localeCodeFromPosixName(name), code) << name;
}

TEST(Locale, PreferredLanguagesComeFromTheEnvironment) {
    EnvVar all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    {
        EnvVar language("LANGUAGE", "pt_BR:C:en"), lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(platform::preferredLanguages(), (std::vector<std::string>{"pt-BR", "en"}));
    }
    {
        // An empty LANGUAGE counts as unset, so LANG decides.
        EnvVar language("LANGUAGE", ""), lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(platform::preferredLanguages(), (std::vector<std::string>{"de-DE"}));
    }
    {
        EnvVar language("LANGUAGE", nullptr), lang("LANG", "C.UTF-8");
        EXPECT_TRUE(platform::preferredLanguages().empty());
        platform::setPreferredLanguagesForTesting(std::vector<std::string>{"it-IT"});
        EXPECT_EQ(platform::preferredLanguages(), (std::vector<std::string>{"it-IT"}));
        platform::setPreferredLanguagesForTesting(std::nullopt);
        EXPECT_TRUE(platform::preferredLanguages().empty());
    }
}

TEST(Locale, NumbersFollowTheFirstNumericVariableSet) {
    EnvVar language("LANGUAGE", "fr_FR");  // a language list says nothing of numbers
    struct Case { const char* all; const char* numeric; const char* lang; const char* expected; };
    // LC_ALL goes before LC_NUMERIC, and that before LANG. The first one set ends the search even
    // when it names no locale: LC_ALL=C gives an empty result although LANG is de_DE.
    for (const Case& c : {Case{nullptr, nullptr, "de_DE.UTF-8", "de-DE"}, Case{nullptr, "pt_BR.UTF-8", "en_US.UTF-8", "pt-BR"},
                          Case{"it_IT", "pt_BR", "en_US", "it-IT"}, Case{"C", nullptr, "de_DE.UTF-8", ""},
                          Case{nullptr, nullptr, "C.UTF-8", ""}, Case{nullptr, nullptr, nullptr, ""}}) {
        EnvVar all("LC_ALL", c.all), numeric("LC_NUMERIC", c.numeric), lang("LANG", c.lang);
        EXPECT_EQ(platform::numberLocale(), c.expected) << (c.all ? c.all : "-") << " " << (c.numeric ? c.numeric : "-") << " " << (c.lang ? c.lang : "-");
    }
    EnvVar lang("LANG", "de_DE.UTF-8");
    // The setter returns the override it replaces, so passing that back restores the earlier state
    // and LANG counts again.
    const auto before = platform::setPreferredLanguagesForTesting(std::vector<std::string>{"en-GB", "de-DE"});
    EXPECT_EQ(platform::numberLocale(), "en-GB");
    EXPECT_EQ(platform::setPreferredLanguagesForTesting(before), (std::vector<std::string>{"en-GB", "de-DE"}));
    EXPECT_EQ(platform::numberLocale(), "de-DE");
}
