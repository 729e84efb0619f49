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
