/*
 * Decides whether a plugin's conversion tracking starts, and remembers which conversions were
 * reported. initWithOptions has to run first, since the id it stores is the key for reading and
 * writing the record. That record is one user-defaults dictionary shared by the plugins, from id
 * to true. Starting does not mark a conversion as reported: until reportConversionTrack is called,
 * each conversionTrack on an enabled plugin starts it again.
 */
#include "game/commerce/marketing/TazlinMarketingBase.h"

#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

void TazlinMarketingBase::initWithOptions(const nlohmann::json& options, const std::string& pluginStringId) {
    pluginStringId_ = pluginStringId;
    // A missing section becomes an empty object and leaves the plugin enabled. The contains test
    // is needed because reading an absent key of a const json object is undefined.
    options_ = options.is_object() && options.contains(pluginStringId) ? options[pluginStringId] : nlohmann::json::object();
    pluginEnabled_ = true;
    if (!options_.is_object()) return;
    // Goes on after the first empty string, so each one is logged.
    for (auto it = options_.begin(); it != options_.end(); ++it) {
        if (it.value().is_string() && it.value().get<std::string>().empty()) {
            platform::logInfo("Null value found in config file for plugin: %s, key: %s", pluginStringId_.c_str(), it.key().c_str());
            pluginEnabled_ = false;
        }
    }
}

void TazlinMarketingBase::conversionTrack() {
    if (shouldSendConversionTrack()) startConversionTracking();
}

bool TazlinMarketingBase::shouldSendConversionTrack() const { return pluginEnabled_ && !isConversionTrackReported(); }

bool TazlinMarketingBase::isConversionTrackReported() const {
    const auto record = platform::UserDefaults::standard().objectForKey(kReportedKey);
    if (!record || !record->isDictionary()) return false;
    const auto* entry = record->dictionary().find(pluginStringId_);
    return entry && entry->boolValue(false);
}

void TazlinMarketingBase::reportConversionTrack() {
    auto& defaults = platform::UserDefaults::standard();
    const auto record = defaults.objectForKey(kReportedKey);
    // The whole dictionary is copied, changed and written back, which keeps the other plugins'
    // entries; a record of another type is replaced.
    platform::Dictionary updated = record && record->isDictionary() ? record->dictionary() : platform::Dictionary{};
    updated.set(pluginStringId_, platform::Value(true));
    defaults.setObject(kReportedKey, platform::Value(std::move(updated)));
    defaults.synchronize();
}

void TazlinMarketingBase::clearConversionTrackRecord() {
    auto& defaults = platform::UserDefaults::standard();
    const auto record = defaults.objectForKey(kReportedKey);
    if (!record || !record->isDictionary()) return;
    platform::Dictionary updated = record->dictionary();
    updated.erase(pluginStringId_);
    defaults.setObject(kReportedKey, platform::Value(std::move(updated)));
    defaults.synchronize();
}

std::optional<std::string> TazlinFacebookHelper::getAttributionID() {
    auto board = platform::Pasteboard::withName(kAttributionPasteboard, false);
    if (!board) return std::nullopt;
    auto data = board->dataForType(kAttributionType);
    if (!data || data->empty()) return std::nullopt;
    return std::string(data->begin(), data->end());
}
