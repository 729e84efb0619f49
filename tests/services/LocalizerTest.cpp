/*
 * Checks how a string key turns into display text. An English table lies at the bottom, the table
 * of the chosen locale goes over it, and the rows of the game database go on top once the shared
 * loader has started. The tests also cover ordinals and dates, which follow the locale and a time
 * zone offset, and the kit's own string functions, which get their text through the shared
 * localizer.
 */
#include <gtest/gtest.h>

#include "GameDataTestSupport.h"
#include "kit/DynamicStrings.h"
#include "platform/PropertyList.h"
#include "services/XKLocalizer.h"

using namespace gamedatatest;

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed write SetUp still goes on, with the
// failure recorded.
void writePlist(const std::filesystem::path& path, const platform::Dictionary& d) {
    auto text = platform::PropertyList::serialize(platform::Value(d), platform::PropertyListFormat::XML);
    ASSERT_TRUE(text);
    ASSERT_TRUE(platform::writeFileAtomically(path, *text));
}

class Localizer : public ::testing::Test {
protected:
    void SetUp() override {
        writePlist(env.bundleDir / "localized_string_en-US.plist",
                   {{"Attack", "Attack (en)"}, {"Defend", "Defend (en)"}, {"Only English", "Only English (en)"}, {"Untranslated", "Untranslated (en)"}});
        // German lacks "Only English" and "Untranslated", so those two keys show the fallback to
        // the English table.
        writePlist(env.bundleDir / "localized_string_de-DE.plist", {{"Attack", "Angriff"}, {"Defend", "Verteidigen"}});
        loc = XKLocalizer::create();
        loc->setBundleDataDirectory(env.bundleDir);
    }
    // The environment installs its loader as the shared one; loc is given only the bundle folder.
    // Declared first, env is also destroyed last, after loc.
    LoaderEnvironment env;
    std::shared_ptr<XKLocalizer> loc;
};

}  // namespace

TEST_F(Localizer, LayersOverrideInOrderAndTheDatabaseJoinsOnceOpen) {
    EXPECT_EQ(loc->localizeString("Attack"), "Attack") << "no locale yet";
    // An absent key stays absent; it does not become an empty string.
    EXPECT_EQ(loc->localizeString(std::optional<std::string>()), std::nullopt);
    loc->setLocale("de-DE");
    EXPECT_EQ(loc->localizeString("Attack"), "Angriff") << "the database is not open yet";
    EXPECT_EQ(loc->localizeString("Only English"), "Only English (en)");
    EXPECT_EQ(loc->localizeString("Only in data"), "Only in data");

    ASSERT_TRUE(env.loader->start());
    // "Attack" is in all three layers: "Attack (en)", then "Angriff", then "Angriff (Daten)" from
    // the database, and the last one wins.
    EXPECT_EQ(loc->localizeString("Attack"), "Angriff (Daten)");
    EXPECT_EQ(loc->localizeString("Defend"), "Verteidigen");
    EXPECT_EQ(loc->localizeString("Only in data"), "Nur in den Daten");
    EXPECT_EQ(loc->localizeString("Untranslated"), "Untranslated (en)") << "a NULL translation changes nothing";
    EXPECT_EQ(loc->localizeString("Unknown"), "Unknown");

    // Another locale changes the formatters, not the table.
    loc->setLocale("en-US");
    EXPECT_EQ(loc->localizeString("Defend"), "Verteidigen");
    EXPECT_EQ(loc->ordinalNumberFormat(2), "2nd");
}

TEST_F(Localizer, OrdinalsAndDates) {
    // In English 11, 12 and 13 take "th" in spite of their last digit, and 112 shows that the last
    // two digits decide. 103 ends in 03 and so takes "rd".
    struct Case {
        const char* locale;
        int n;
        const char* text;
    } cases[] = {{"en-US", 1, "1st"},  {"en-US", 2, "2nd"},   {"en-US", 3, "3rd"},  {"en-US", 4, "4th"},
                 {"en-US", 11, "11th"}, {"en-US", 12, "12th"}, {"en-US", 13, "13th"}, {"en-US", 21, "21st"},
                 {"en-US", 112, "112th"}, {"en-US", 103, "103rd"}, {"de-DE", 3, "3."}, {"fr-FR", 1, "1er"}, {"fr-FR", 2, "2e"}};
    for (const auto& c : cases) {
        loc->setLocale(c.locale);
        EXPECT_EQ(loc->ordinalNumberFormat(c.n), c.text) << c.locale << " " << c.n;
    }
    // Without a locale the localizer reports en-US and formats by its rules.
    loc->setLocale(std::nullopt);
    EXPECT_EQ(loc->currentLocale(), "en-US");
    EXPECT_EQ(loc->ordinalNumberFormat(1), "1st");
    // 3600 seconds move 16:53:20 UTC to 17:53:20, which the second pattern shows as 5:53 PM.
    loc->setTimeZoneSecondsFromGMT(3600);
    const auto date = platform::Date::fromUnix(1400000000);  // 2014-05-13 16:53:20 UTC
    EXPECT_EQ(loc->stringfromDate(date, "yyyy-MM-dd HH:mm:ss"), "2014-05-13 17:53:20");
    EXPECT_EQ(loc->stringfromDate(date, "EEE, MMM d 'at' h:mm a"), "Tue, May 13 at 5:53 PM");
    // In a date pattern two single quotes stand for one literal quote.
    EXPECT_EQ(loc->stringfromDate(date, "EEEE d MMMM yy ''"), "Tuesday 13 May 14 '");
}

TEST(SharedLocalizer, FillsTheKitStringLookup) {
    auto shared = XKLocalizer::sharedInstance();
    shared->setLocale("en-US");
    EXPECT_EQ(kit::translateString("LOADING_GAME_DATA"), "Loading game data...");
    // %1$d takes the first element of the array, counting from one.
    EXPECT_EQ(kit::localizeDynamicString("%1$d towns", {platform::Value(3)}), "3 towns");
}
