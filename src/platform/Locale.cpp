/*
 * Works out which languages and which number format the user prefers from the POSIX locale
 * variables, and answers in codes such as "fr-FR". Both queries look first at a replacement list
 * guarded by one mutex, and read the environment only when none is installed. Each value read then
 * passes through the same name conversion, where an empty code means no language.
 */
#include "platform/Locale.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::vector<std::string>>& overrideLanguages() {
    static std::optional<std::vector<std::string>> languages;
    return languages;
}
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
}  // namespace

std::string localeCodeFromPosixName(const std::string& name) {
    // Encoding and modifier are cut off: "sr_RS.UTF-8@latin" becomes "sr_RS", then "sr-RS". With
    // neither present, npos keeps the whole name.
    std::string code = name.substr(0, name.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX") return {};
    for (char& c : code)
        if (c == '_') c = '-';
    return code;
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard lock(overrideMutex());
        // An installed but empty list still counts as an answer, so the environment is not read.
        if (overrideLanguages()) return *overrideLanguages();
    }
    std::vector<std::string> out;
    const std::string list = env("LANGUAGE");
    for (std::size_t start = 0; start <= list.size();) {
        // The last piece has no colon after it: npos becomes the list's size, and start then
        // passes it and ends the loop.
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (auto code = localeCodeFromPosixName(list.substr(start, end - start)); !code.empty()) out.push_back(code);
        start = end + 1;
    }
    if (!out.empty()) return out;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto code = localeCodeFromPosixName(env(name)); !code.empty()) return {code};
    }
    return out;
}

std::string numberLocale() {
    {
        std::lock_guard lock(overrideMutex());
        if (const auto& languages = overrideLanguages()) return languages->empty() ? std::string() : languages->front();
    }
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        // The first variable set decides, as for the C library: LC_ALL=C means no language.
        if (const std::string value = env(name); !value.empty()) return localeCodeFromPosixName(value);
    }
    return {};
}

std::optional<std::vector<std::string>> setPreferredLanguagesForTesting(std::optional<std::vector<std::string>> languages) {
    std::lock_guard lock(overrideMutex());
    return std::exchange(overrideLanguages(), std::move(languages));
}

}  // namespace platform
