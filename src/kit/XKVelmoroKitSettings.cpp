/*
 * Serves tuning values from a property list in the bundle and keeps the metadata that requests
 * read. The getters go through setting(), which loads the file on first need, and then through a
 * conversion helper that supplies the default. Metadata takes a separate path: writers copy the
 * current dictionary, add to the copy and swap it in, so readers need no lock. The settings file,
 * the metadata writers and the shared instance each have their own mutex.
 */
#include "kit/XKVelmoroKitSettings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "kit/UIDeviceHardware.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKSession.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

using namespace platform;

namespace {

std::mutex& kitSettingsMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<XKVelmoroKitSettings>& kitSettingsSlot() {
    static std::unique_ptr<XKVelmoroKitSettings> slot;
    return slot;
}

// A value of the wrong kind is read through its own conversion, as the settings file's authors
// may write "5" or YES where a number or a flag is meant; containers give the default.
bool boolOf(const std::optional<Value>& v, bool fallback) {
    if (!v) return fallback;
    if (auto b = v->as<bool>()) return *b;
    if (auto d = v->as<double>()) return *d != 0;
    // Text is judged by its first telling character, after blanks, one sign and leading zeros:
    // "-05" reaches the 5 and is true, while "000" runs out and "no" stops at n, both false.
    if (auto s = v->as<std::string>()) {
        std::size_t i = 0;
        while (i < s->size() && std::isspace(static_cast<unsigned char>((*s)[i]))) ++i;
        if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) ++i;
        while (i < s->size() && (*s)[i] == '0') ++i;
        if (i >= s->size()) return false;
        const char c = (*s)[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return fallback;
}

// Text goes through strtod, so "2.5s" gives 2.5 and text with no leading number gives 0, not the
// fallback.
double doubleOf(const std::optional<Value>& v, double fallback) {
    if (!v) return fallback;
    if (auto d = v->as<double>()) return *d;
    if (auto b = v->as<bool>()) return *b ? 1 : 0;
    if (auto s = v->as<std::string>()) return std::strtod(s->c_str(), nullptr);
    return fallback;
}

// Text is read as decimal up to the first character that does not fit: "12abc" gives 12, and "abc"
// gives 0 rather than the fallback.
std::int64_t intOf(const std::optional<Value>& v, std::int64_t fallback) {
    if (!v) return fallback;
    if (auto i = v->as<std::int64_t>()) return *i;
    if (v->isDouble()) return fallback;  // out of range or not finite
    if (auto b = v->as<bool>()) return *b ? 1 : 0;
    if (auto s = v->as<std::string>()) return std::strtoll(s->c_str(), nullptr, 10);
    return fallback;
}

// A negative setting counts as unusable: -3 with a fallback of 10 gives 10, where a plain cast
// would give a huge number.
std::uint64_t unsignedOf(const std::optional<Value>& v, std::uint64_t fallback) {
    const std::int64_t i = intOf(v, static_cast<std::int64_t>(fallback));
    return i < 0 ? fallback : static_cast<std::uint64_t>(i);
}

std::string stringOf(const std::optional<Value>& v, const std::string& fallback) {
    if (!v) return fallback;
    return v->as<std::string>().value_or(fallback);
}

}  // namespace

XKVelmoroKitSettings& XKVelmoroKitSettings::sharedSettings() {
    // The lock is held while the instance is built, so nothing the constructor calls may ask for
    // the shared settings again: this mutex is not recursive and the thread would wait for itself.
    std::lock_guard lock(kitSettingsMutex());
    auto& slot = kitSettingsSlot();
    if (!slot) {
        slot = std::make_unique<XKVelmoroKitSettings>();
        // The log gets its sources only when an instance is created, which includes the first use
        // after resetShared().
        XKLog::sharedLog().setIdentitySource(XKSession::logIdentitySource());
        XKLog::sharedLog().setDeviceSource(UIDeviceHardware::logDeviceSource());
    }
    return *slot;
}

// References handed out earlier by sharedSettings() dangle after this call.
void XKVelmoroKitSettings::resetShared() {
    std::lock_guard lock(kitSettingsMutex());
    kitSettingsSlot().reset();
}

// Fills the first metadata snapshot before anyone can read it, which is why metadata() has no null
// case. Because setMetadata() keeps existing keys, the identity and hardware address stored here
// cannot be replaced by later values.
XKVelmoroKitSettings::XKVelmoroKitSettings() {
    XKSession& session = XKSession::sharedSession();
    const std::string identity = session.velmoroUuid();
    Dictionary initial{{"iphone_udid", identity}, {"app_uuid", identity}};
    // Without a hardware address the key stays absent and reads as nothing.
    if (auto mac = session.macAddress()) initial.set("mac_address", *mac);
    metadata_.store(std::make_shared<const Dictionary>(std::move(initial)));
}

std::optional<Dictionary> XKVelmoroKitSettings::settingsDictionary() {
    std::lock_guard lock(settingsMutex_);
    // A dictionary already held wins over the flag, so one given through setSettingsDictionary()
    // is served even when the file was found missing.
    if (settings_) return settings_;
    if (!settingsExists_) return std::nullopt;
    std::string data;
    if (readFile(Bundle::main().root() / kFileName, data)) {
        auto parsed = PropertyList::parse(data);
        if (parsed && parsed->isDictionary()) settings_ = parsed->dictionary();
    }
    // An unreadable file or one that is not a dictionary clears the flag, and later calls stop
    // before touching the disk. Setting the flag to true again allows another attempt.
    settingsExists_ = settings_.has_value();
    return settings_;
}

// Passing nothing drops the held dictionary; if the flag is still true, the next getter reads the
// file again.
void XKVelmoroKitSettings::setSettingsDictionary(std::optional<Dictionary> d) {
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(d);
}

bool XKVelmoroKitSettings::settingsDictionaryExists() const {
    std::lock_guard lock(settingsMutex_);
    return settingsExists_;
}

void XKVelmoroKitSettings::setSettingsDictionaryExists(bool exists) {
    std::lock_guard lock(settingsMutex_);
    settingsExists_ = exists;
}

std::optional<Value> XKVelmoroKitSettings::setting(const char* key) {
    // Loads the file if needed. This must come before the lock below, because settingsDictionary()
    // takes the same non-recursive mutex.
    settingsDictionary();
    std::lock_guard lock(settingsMutex_);
    const Value* v = settings_ ? settings_->find(key) : nullptr;
    // The value is copied while the lock is held, since the pointer leads into a dictionary that a
    // setter may replace.
    return v ? std::optional<Value>(*v) : std::nullopt;
}

std::string XKVelmoroKitSettings::serverURL() {
    // Only a real string counts here; a value of another kind is passed over for the server
    // configuration, and if that has no address the result is empty.
    if (auto v = setting("server_url"); v && v->isString()) return v->string();
    return XKServerConfig::sharedInstance().baseServerURL().value_or("");
}

// This and the getters below look their key up on each call, so a dictionary set later takes
// effect at once.
std::string XKVelmoroKitSettings::userAgent() { return stringOf(setting("user_agent"), "Velmoro"); }
bool XKVelmoroKitSettings::isUsingAssetIndex() { return boolOf(setting("is_using_asset_index"), false); }
bool XKVelmoroKitSettings::deviceSpecificAssetMap() { return boolOf(setting("device_specific_asset_map"), true); }
bool XKVelmoroKitSettings::isUsingCompressedAssetMap() { return boolOf(setting("is_using_compressed_asset_map"), false); }
std::string XKVelmoroKitSettings::serverAssetPrefix() { return stringOf(setting("server_asset_prefix"), "images"); }
bool XKVelmoroKitSettings::useServerAssetPrefix() { return boolOf(setting("use_server_asset_prefix"), true); }
std::string XKVelmoroKitSettings::cacheAssetPrefix() { return stringOf(setting("cache_asset_prefix"), ""); }
// Unlike the other text settings this has no default, so callers can tell an absent prefix from an
// empty one.
std::optional<std::string> XKVelmoroKitSettings::bundleAssetPrefix() {
    auto v = setting("bundle_asset_prefix");
    return v ? v->as<std::string>() : std::nullopt;
}
std::int64_t XKVelmoroKitSettings::concurrentBackgroundDownloads() {
    return intOf(setting("max_concurrent_background_downloads"), 1);
}
std::int64_t XKVelmoroKitSettings::concurrentImmediateDownloadsOn3GEdge() {
    return intOf(setting("max_concurrent_immediate_downloads_3g"), 1);
}
std::int64_t XKVelmoroKitSettings::concurrentImmediateDownloadsOnWifi() {
    return intOf(setting("max_concurrent_immediate_downloads_wifi"), 5);
}
// The maximum is the batch size for high-end devices and the minimum the one for low-end devices,
// as the keys show; nothing here checks that the first is the larger.
std::uint64_t XKVelmoroKitSettings::backgroundLoaderMaxBatchSize() {
    return unsignedOf(setting("background_loader_high_end_device_batch_size"), 5);
}
std::uint64_t XKVelmoroKitSettings::backgroundLoaderMinBatchSize() {
    return unsignedOf(setting("background_loader_low_end_device_batch_size"), 2);
}
// Both pauses are in seconds and may be fractional.
double XKVelmoroKitSettings::timeIntervalBetweenBatchesOnWifi() {
    return doubleOf(setting("time_interval_between_bg_download_batches_wifi"), 1.0);
}
double XKVelmoroKitSettings::timeIntervalBetweenBatchesOn3GEdge() {
    return doubleOf(setting("time_interval_between_bg_download_batches_3g"), 5.0);
}
std::uint64_t XKVelmoroKitSettings::highEndDeviceLimit() { return unsignedOf(setting("high_end_device_limit"), 10); }
double XKVelmoroKitSettings::commandQueueSendInterval() { return doubleOf(setting("command_queue_send_interval"), 30.0); }
std::string XKVelmoroKitSettings::appStoreURL() { return stringOf(setting("app_store_url"), ""); }
bool XKVelmoroKitSettings::usePersistentCommandQueue() { return boolOf(setting("use_persistent_command_queue"), true); }

// The caller's pointer keeps its snapshot alive and unchanged even if setMetadata() swaps in a new
// one meanwhile.
std::shared_ptr<const Dictionary> XKVelmoroKitSettings::metadata() const { return metadata_.load(); }

void XKVelmoroKitSettings::setMetadata(const Dictionary& values) {
    std::optional<std::string> newServerURL;
    {
        // Writers take turns from load to store; otherwise two could copy the same snapshot and
        // the later store would lose the other's keys.
        std::lock_guard lock(metadataWriteMutex_);
        auto current = metadata_.load();
        auto next = std::make_shared<Dictionary>(*current);
        for (const auto& [key, value] : values) {
            if (next->contains(key)) continue;  // the value already stored wins
            next->set(key, value);
            // Reached only when the address is first stored. If "server_url" already holds one
            // value, a second is skipped above and the log is not told.
            if (key == "server_url") newServerURL = value.as<std::string>();
        }
        metadata_.store(std::move(next));
    }
    // The log is called after the metadata lock is released, so it does not run with that lock
    // held.
    if (newServerURL) XKLog::sharedLog().setServerURL(newServerURL);
}
