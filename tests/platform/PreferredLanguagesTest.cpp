// The user's languages from the locale environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/PreferredLanguages.h"

namespace {

// Remembers the original value of each variable a test changes and restores it in TearDown, which
// runs even after a failed assertion.
class PreferredLanguagesEnv : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void set(const char* name, const char* value) {
        // Only the first change saves the value. LANGUAGE is set twice in one test, and saving
        // again would keep the test's own value as the original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(PreferredLanguages, LocaleNamesBecomeLanguageRegionCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"fr_FR.UTF-8", "fr-FR"}, {"de_DE@euro", "de-DE"}, {"pt_BR", "pt-BR"}, {"PT_br", "pt-BR"},
        {"ja", "ja"},             {"sr_RS@latin", "sr-RS"}, {"C", ""},          {"POSIX", ""},
        {"C.UTF-8", ""},          {"", ""},                 {"_US", ""},        {"en_1", "en"},
    };
    // Case is normalised, so PT_br gives pt-BR. A name without a language, such as _US, gives
    // nothing, while a malformed region is dropped alone: en_1 gives en.
    for (const auto& [name, code] : cases) EXPECT_EQ(platform::languageCodeFromLocaleName(name), code) << name;
}

TEST_F(PreferredLanguagesEnv, LanguageListFirstThenTheFirstLocaleVariableSet) {
    set("LANGUAGE", "pt_PT:fr::pt_PT");
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", "de_DE.UTF-8");
    set("LANG", "ja_JP.UTF-8");
    // The empty entry and the repeated pt_PT add nothing, and ja-JP is absent because LC_MESSAGES
    // is set and comes before LANG.
    EXPECT_EQ(platform::preferredLanguages(), (std::vector<std::string>{"pt-PT", "fr", "de-DE"}));

    set("LANGUAGE", nullptr);
    set("LC_MESSAGES", nullptr);
    EXPECT_EQ(platform::preferredLanguages(), (std::vector<std::string>{"ja-JP"}));

    set("LANG", "C");
    EXPECT_TRUE(platform::preferredLanguages().empty());
}
