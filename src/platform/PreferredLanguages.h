#pragma once
// The user's preferred languages, most preferred first, as language-region codes ("fr-FR", "pt",
// "en-US"). Linux keeps them in the locale environment: LANGUAGE (a colon-separated list), then
// the first of LC_ALL, LC_MESSAGES and LANG that is set. "C" and "POSIX" name no language.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> preferredLanguages();

// One locale name ("fr_FR.UTF-8@euro", "de_DE", "pt") as a code ("fr-FR", "de-DE", "pt"); empty
// for "C", "POSIX" and names that hold no language.
std::string languageCodeFromLocaleName(const std::string& name);

}  // namespace platform
