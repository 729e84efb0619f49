#pragma once
// Translates the game's texts for the current language: the bundle's English strings, then the
// bundle's strings of the current language, then the data version's ui_strings table, each
// overriding the one before. Also formats ordinal numbers and dates for the current locale.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Object.h"
#include "platform/Value.h"

class XKLocalizer : public platform::Object {
    PLATFORM_CLASS(XKLocalizer)
public:
    static std::shared_ptr<XKLocalizer> create() { return std::shared_ptr<XKLocalizer>(new XKLocalizer()); }
    // The process-wide localizer; also installs itself as the kit's string lookup.
    static std::shared_ptr<XKLocalizer> sharedInstance();

    // The translation of a text, or the text itself (always itself while no locale is set).
    std::string localizeString(const std::string& text);
    std::optional<std::string> localizeString(const std::optional<std::string>& text);
    std::string localizeString(const char* text) { return localizeString(std::string(text ? text : "")); }

    const std::optional<std::string>& locale() const { return locale_; }
    // Changes the formatters' locale; the translation table keeps the first locale's files.
    void setLocale(std::optional<std::string> locale);
    // The locale code in use ("en-US" when none is set).
    std::string currentLocale() const { return locale_.value_or("en-US"); }

    // "1st", "2nd", "3rd"... in the current language.
    std::string ordinalNumberFormat(std::int32_t number) const;
    // A date with a pattern of letters (yyyy MM MMM MMMM dd d HH H hh h mm ss a EEE EEEE, 'quoted').
    std::string stringfromDate(platform::Date date, const std::string& format) const;
    // Formats dates in this zone instead of the device's (tests).
    void setTimeZoneSecondsFromGMT(std::optional<int> seconds) { zoneOffset_ = seconds; }

    // Where the bundle's string files are (default: the bundle's "game_data" folder).
    void setBundleDataDirectory(std::filesystem::path dir) { bundleDataDir_ = std::move(dir); }

private:
    XKLocalizer() = default;
    void mergeFile(const std::filesystem::path& file);

    std::optional<std::string> locale_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> UIStringsCache_;
    bool filesMerged_ = false;
    bool databaseMerged_ = false;
    std::optional<std::filesystem::path> bundleDataDir_;
    std::optional<int> zoneOffset_;
};
