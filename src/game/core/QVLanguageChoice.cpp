/*
 * Picks a language by comparing only the first two characters of the codes, so region differences
 * do not matter: with "en-US fr-FR" offered, a user's "fr-CA" gives the key "fr" and the answer
 * "fr-FR".
 */
#include "game/core/QVLanguageChoice.h"

#include "platform/Locale.h"
#include "platform/StringUtils.h"
#include "platform/UserDefaults.h"

namespace {
// The first two characters (UTF-16 units, never half a character).
std::string firstTwo(const std::string& text) { return platform::pythonSubstringFrom(text, 0, 2); }
}  // namespace

std::string qvBestFitLanguage(const std::string& offered, const std::vector<std::string>& preferred,
                              bool testLocalization) {
    if (testLocalization) return "leet";
    const std::string language = preferred.empty() ? std::string("en-US") : preferred.front();
    // A one-character code stays as it is and can match no piece, so the default stands.
    const std::string key = platform::utf16Length(language) < 3 ? language : firstTwo(language);
    std::string answer = "en-US";
    // The last matching piece wins.
    for (std::size_t start = 0; start <= offered.size();) {
        const std::size_t end = std::min(offered.find(' ', start), offered.size());
        const std::string piece = offered.substr(start, end - start);
        // The length test skips the empty pieces that doubled spaces leave.
        if (platform::utf16Length(piece) > 1 && firstTwo(piece) == key) answer = piece;
        start = end + 1;
    }
    return answer;
}

std::string qvBestFitLanguage(const std::string& offered) {
    const bool testLocalization = platform::UserDefaults::standard().objectForKey("test_localization").has_value();
    return qvBestFitLanguage(offered, platform::preferredLanguages(), testLocalization);
}
