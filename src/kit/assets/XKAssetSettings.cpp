/*
 * Answers the asset pipeline's settings from a dictionary, falling back to a default for each key.
 * The typed accessors go through a few helpers that convert the stored value, and the dictionary
 * is never changed after construction. The fallbacks repeat the values of the base class
 * accessors, so a default has to be changed in both places.
 */
#include "kit/assets/XKAssetSettings.h"

std::shared_ptr<const XKAssetSettings> XKAssetSettings::defaults() {
    // Built on the first call and shared by all callers; initialisation of a local static is
    // thread-safe.
    static const auto shared = std::make_shared<const XKAssetSettings>();
    return shared;
}

bool XKAssetDictionarySettings::flag(const char* key, bool fallback) const {
    const platform::Value* v = values_.find(key);
    if (!v) return fallback;
    if (auto b = v->as<bool>()) return *b;
    if (auto i = v->as<std::int64_t>()) return *i != 0;
    // Strings match exactly, so at this step "yes" or "TRUE" reads as false and not as the
    // fallback. The fallback is left for absent keys and for values of other kinds.
    if (v->isString()) return v->string() == "YES" || v->string() == "true" || v->string() == "1";
    return fallback;
}

std::uint32_t XKAssetDictionarySettings::count(const char* key, std::uint32_t fallback) const {
    auto v = values_.get<std::uint32_t>(key);
    // Replaces a missing result, not a zero: a stored 0 is returned as 0.
    return v.value_or(fallback);
}

double XKAssetDictionarySettings::interval(const char* key, double fallback) const {
    return values_.get<double>(key).value_or(fallback);
}

bool XKAssetDictionarySettings::isUsingAssetIndex() const { return flag("is_using_asset_index", false); }
bool XKAssetDictionarySettings::deviceSpecificAssetMap() const { return flag("device_specific_asset_map", true); }
bool XKAssetDictionarySettings::isUsingCompressedAssetMap() const { return flag("is_using_compressed_asset_map", false); }
std::string XKAssetDictionarySettings::serverAssetPrefix() const {
    return values_.get<std::string>("server_asset_prefix").value_or("images");
}
bool XKAssetDictionarySettings::useServerAssetPrefix() const { return flag("use_server_asset_prefix", true); }
std::string XKAssetDictionarySettings::cacheAssetPrefix() const {
    return values_.get<std::string>("cache_asset_prefix").value_or("");
}
std::optional<std::string> XKAssetDictionarySettings::bundleAssetPrefix() const {
    // Has no default: an absent key stays nullopt, whereas cacheAssetPrefix() turns it into an
    // empty string.
    return values_.get<std::string>("bundle_asset_prefix");
}
std::uint32_t XKAssetDictionarySettings::concurrentBackgroundDownloads() const {
    return count("max_concurrent_background_downloads", 1);
}
std::uint32_t XKAssetDictionarySettings::concurrentImmediateDownloadsOn3GEdge() const {
    return count("max_concurrent_immediate_downloads_3g", 1);
}
std::uint32_t XKAssetDictionarySettings::concurrentImmediateDownloadsOnWifi() const {
    return count("max_concurrent_immediate_downloads_wifi", 5);
}
std::uint32_t XKAssetDictionarySettings::backgroundLoaderMaxBatchSize() const {
    // The maximum batch size is the value for high-end devices and the minimum the one for low-end
    // devices, so the key names differ from the accessor names.
    return count("background_loader_high_end_device_batch_size", 5);
}
std::uint32_t XKAssetDictionarySettings::backgroundLoaderMinBatchSize() const {
    return count("background_loader_low_end_device_batch_size", 2);
}
double XKAssetDictionarySettings::timeIntervalBetweenBatchesOnWifi() const {
    return interval("time_interval_between_bg_download_batches_wifi", 1.0);
}
double XKAssetDictionarySettings::timeIntervalBetweenBatchesOn3GEdge() const {
    return interval("time_interval_between_bg_download_batches_3g", 5.0);
}
std::uint32_t XKAssetDictionarySettings::highEndDeviceLimit() const { return count("high_end_device_limit", 10); }
