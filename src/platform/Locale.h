#pragma once
// The user's language preferences, as locale codes in the platform's form ("fr-FR", "en").
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Most preferred first: $LANGUAGE (colon-separated), else the first of $LC_ALL, $LC_MESSAGES,
// $LANG that names a language. "fr_FR.UTF-8" reads as "fr-FR"; "C" and "POSIX" name none.
std::vector<std::string> preferredLanguages();
// The locale the user's numbers are written in: the first of $LC_ALL, $LC_NUMERIC, $LANG that names
// a language, or empty. Only what the player reads follows it; the process's own locale stays "C".
std::string numberLocale();
// Replaces the environment's answer for both (tests; the number locale is the list's first); none
// restores it. Answers the replacement it took the place of, for the caller to put back.
std::optional<std::vector<std::string>> setPreferredLanguagesForTesting(std::optional<std::vector<std::string>> languages);

// One POSIX locale name in the platform's form, or empty when it names no language.
std::string localeCodeFromPosixName(const std::string& name);

}  // namespace platform
