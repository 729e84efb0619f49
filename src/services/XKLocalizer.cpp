/*
 * Looks texts up in one cache that is filled on demand, and formats ordinals and dates without
 * using that cache. The first lookup made with a locale set merges the two string files; the
 * database table is merged at the first lookup that finds its queue available. Later merges
 * overwrite earlier entries, so their order decides which translation wins. Lookups and merges run
 * under mutex_.
 */
#include "services/XKLocalizer.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "kit/DynamicStrings.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

PLATFORM_CLASS_IMPL(XKLocalizer, platform::Object)

std::shared_ptr<XKLocalizer> XKLocalizer::sharedInstance() {
    // The static's initializer runs once even with several threads, so the kit's lookup is
    // installed a single time.
    static std::shared_ptr<XKLocalizer> shared = [] {
        auto l = create();
        // The lookup holds the localizer weakly and answers nullopt once it is gone, so the kit
        // does not extend its life.
        std::weak_ptr<XKLocalizer> weak = l;
        kit::setStringLookup([weak](const std::string& key) -> std::optional<std::string> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->localizeString(key);
        });
        return l;
    }();
    return shared;
}

void XKLocalizer::setLocale(std::optional<std::string> locale) {
    std::lock_guard<std::mutex> lock(mutex_);
    locale_ = std::move(locale);
}

void XKLocalizer::mergeFile(const std::filesystem::path& file) {
    std::string data;
    // A file that is missing, unparsable or not a dictionary leaves the cache as it was. The
    // caller must already hold mutex_.
    if (!platform::readFile(file, data)) return;
    auto plist = platform::PropertyList::parse(data);
    if (!plist || !plist->isDictionary()) return;
    for (const auto& [key, value] : plist->dictionary())
        if (value.isString()) UIStringsCache_[key] = value.string();
}

std::optional<std::string> XKLocalizer::localizeString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return localizeString(*text);
}

std::string XKLocalizer::localizeString(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns before any merging, so lookups made before a locale is set do not use up the
    // one-time file merge.
    if (!locale_) return text;
    if (!filesMerged_) {
        // Set before reading, so a missing file is not tried again on every lookup.
        filesMerged_ = true;
        const auto dir = bundleDataDir_ ? *bundleDataDir_ : platform::Bundle::main().root() / "game_data";
        mergeFile(dir / "localized_string_en-US.plist");
        // With locale "fr-FR" this reads localized_string_fr-FR.plist over the English entries; a
        // text missing from it keeps its English string.
        mergeFile(dir / ("localized_string_" + *locale_ + ".plist"));
    }
    if (!databaseMerged_) {
        // Without a queue the flag stays false and the next lookup tries again, while the files'
        // strings serve in the meantime.
        if (auto queue = XKGameDataLoader::sharedInstance()->gameDataDatabaseQueue()) {
            databaseMerged_ = true;
            // Runs with mutex_ held. That mutex is not recursive, so nothing in this callback may
            // call localizeString.
            queue->inDatabase([&](XKDatabase& db) {
                db.query("SELECT string, i18n_string from ui_strings", [&](const platform::Dictionary& row) {
                    const platform::Value* from = row.find("string");
                    const platform::Value* to = row.find("i18n_string");
                    // A row without a translation leaves the text as the files give it.
                    if (from && from->isString() && to && to->isString()) UIStringsCache_[from->string()] = to->string();
                    return true;
                });
            });
        }
    }
    auto it = UIStringsCache_.find(text);
    return it == UIStringsCache_.end() ? text : it->second;
}

std::string XKLocalizer::ordinalNumberFormat(std::int32_t number) const {
    // The first two letters are enough to choose the rule: "fr-CA" and "fr-FR" both give "fr".
    const std::string lang = currentLocale().substr(0, 2);
    const std::string n = std::to_string(number);
    if (lang == "fr") return n + (number == 1 ? "er" : "e");
    if (lang == "de" || lang == "da" || lang == "no" || lang == "nb" || lang == "fi" || lang == "tr") return n + ".";
    if (lang == "es" || lang == "it" || lang == "pt") return n + "\u00BA";
    if (lang != "en") return n;
    // Both remainders are made positive so that negative numbers get the same suffix: -21 gives 21
    // and 1, hence "-21st".
    const int last2 = std::abs(number % 100), last = std::abs(number % 10);
    const char* suffix = "th";
    // 11 to 13 keep "th" whatever their last digit. 112 has last2 = 12 and gives "112th", while
    // 122 has last2 = 22 and last = 2 and gives "122nd".
    if (last2 < 11 || last2 > 13) {
        if (last == 1) suffix = "st";
        else if (last == 2) suffix = "nd";
        else if (last == 3) suffix = "rd";
    }
    return n + suffix;
}

std::string XKLocalizer::stringfromDate(platform::Date date, const std::string& format) const {
    static const char* kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"};
    static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Rounds down, not toward zero, so times before 1970 fall in the right second: -0.5 becomes
    // -1, where a plain cast would give 0.
    const auto unix = static_cast<std::time_t>(std::floor(date.sinceReferenceDate + platform::Date::kUnixOffset));
    std::tm tm{};
    if (zoneOffset_) {
        // Shifting the time and then reading it as UTC yields the zone's wall clock: with an
        // offset of 3600, Unix time 0 reads as 01:00.
        const std::time_t shifted = unix + *zoneOffset_;
        gmtime_r(&shifted, &tm);
    } else {
        localtime_r(&unix, &tm);
    }
    auto pad = [](int v, std::size_t width) {
        // Adds zeros but never cuts: pad(7, 2) is "07" and pad(12, 1) is "12".
        std::string s = std::to_string(v);
        return s.size() < width ? std::string(width - s.size(), '0') + s : s;
    };
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            const auto end = format.find('\'', i + 1);
            // Two quotes in a row give one quote character. Otherwise the text between the quotes
            // is copied as it is, and an unclosed quote takes the rest of the format.
            if (end == i + 1) out += '\'';
            else out += format.substr(i + 1, (end == std::string::npos ? format.size() : end) - i - 1);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        // Counts the run of equal letters, which selects the form: in March, "M" gives 3, "MM" 03,
        // "MMM" Mar and "MMMM" March.
        std::size_t n = 1;
        while (i + n < format.size() && format[i + n] == c) ++n;
        switch (c) {
        // Exactly two letters give the short year, so 2024 is "24" for "yy" and "2024" for "y" or
        // "yyyy".
        case 'y': out += n == 2 ? pad((tm.tm_year + 1900) % 100, 2) : pad(tm.tm_year + 1900, n); break;
        case 'M':
            if (n >= 4) out += kMonths[tm.tm_mon];
            else if (n == 3) out += std::string(kMonths[tm.tm_mon]).substr(0, 3);
            else out += pad(tm.tm_mon + 1, n);
            break;
        case 'd': out += pad(tm.tm_mday, n); break;
        case 'H': out += pad(tm.tm_hour, n); break;
        // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
        case 'h': out += pad(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, n); break;
        case 'm': out += pad(tm.tm_min, n); break;
        case 's': out += pad(tm.tm_sec, n); break;
        case 'a': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        case 'E': out += n >= 4 ? std::string(kDays[tm.tm_wday]) : std::string(kDays[tm.tm_wday]).substr(0, 3); break;
        // Separators and letters without a case here are copied unchanged, as many times as they
        // occur.
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}
