#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/QVLanguageChoice.h"

TEST(LanguageChoice, PicksTheOfferedLocaleOfTheFirstPreferredLanguage) {
    struct Case {
        const char* offered;
        std::vector<std::string> preferred;
        bool testLocalization;
        const char* want;
    };
    const char* kOffered = "en-US fr-FR de-DE it-IT es-ES pt-BR";
    const std::vector<Case> cases = {
        {kOffered, {"fr-CA", "de-DE"}, false, "fr-FR"},    // only the first preference counts
        {kOffered, {"de-DE"}, false, "de-DE"},
        {kOffered, {"it"}, false, "it-IT"},                // a short code is its own key
        {kOffered, {"ja-JP"}, false, "en-US"},             // nothing offered for it
        {kOffered, {}, false, "en-US"},                    // no preference at all
        {"fr-FR de-DE", {}, false, "en-US"},               // the fallback need not be offered
        {"pt-PT pt-BR", {"pt-PT"}, false, "pt-BR"},        // the last matching piece wins
        {"fr-FR de-DE", {"f"}, false, "en-US"},            // a one-character key matches nothing
        {"fr-FR  de-DE ", {"de-AT"}, false, "de-DE"},      // empty pieces are skipped
        {"fr de", {"fr-BE"}, false, "fr"},                 // two characters are enough
        {"", {"fr-FR"}, false, "en-US"},
        {kOffered, {"fr-FR"}, true, "leet"},               // the test switch wins over everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " / " + (c.preferred.empty() ? "" : c.preferred[0]));
        EXPECT_EQ(qvBestFitLanguage(c.offered, c.preferred, c.testLocalization), c.want);
    }
}

TEST(LanguageChoice, CountsCharactersNotBytes) {
    // "é" is one character: "éa" is the key of "éa-XX" and must not be cut inside the letter.
    EXPECT_EQ(qvBestFitLanguage("en-US éa-XX", {"éa-YY"}, false), "éa-XX");
    EXPECT_EQ(qvBestFitLanguage("en-US é", {"é"}, false), "en-US");
}
