/*
 * Turns the locale environment into an ordered list of language codes without repeats. Names are
 * gathered first, LANGUAGE entries ahead of the single locale variable, then each is normalised,
 * and those without a language drop out.
 */
#include "platform/PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool allLetters(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}
}  // namespace

std::string languageCodeFromLocaleName(const std::string& name) {
    // Drop the codeset and the modifier.
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base == "C" || base == "POSIX") return {};
    std::string language = base, region;
    if (auto sep = base.find_first_of("_-"); sep != std::string::npos) {
        language = base.substr(0, sep);
        region = base.substr(sep + 1);
    }
    if (!allLetters(language)) return {};
    std::transform(language.begin(), language.end(), language.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A missing region, or one with anything but letters, is dropped: es_419 gives es, while
    // en_us.UTF-8 gives en-US.
    if (!allLetters(region)) return language;
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return language + "-" + region;
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> names;
    const std::string list = env("LANGUAGE");
    for (std::size_t start = 0; start <= list.size();) {
        // min turns the npos of the last entry into the list's length. For fr:de the entries span
        // 0 to 2 and 3 to 5, then start is 6 and the loop ends.
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // The first variable set wins even when it names no language: with LC_ALL=C, LANG is not
    // consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string v = env(var);
        if (!v.empty()) {
            names.push_back(v);
            break;
        }
    }
    std::vector<std::string> codes;
    for (const auto& n : names) {
        std::string code = languageCodeFromLocaleName(n);
        // The first occurrence keeps its place; fr and fr-FR count as different codes.
        if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(std::move(code));
    }
    return codes;
}

}  // namespace platform
