/*
 * Loads the bundle's server settings once into an object whose fields then stay fixed, except for
 * the two base addresses. sharedInstance reads the file, constructs the object and applies the
 * launch option, all under the lock of the shared slot. The base addresses have a lock of their
 * own in each object; their getters return copies, and the host and content addresses are worked
 * out from such copies on each call. A missing or unreadable file is not reported separately but
 * ends in the constructor's exception.
 */
#include "kit/XKServerConfig.h"

#include <algorithm>
#include <memory>

#include "platform/Bundle.h"
#include "platform/LaunchOptions.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

using namespace platform;

namespace {

std::mutex& serverConfigMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<XKServerConfig>& serverConfigSlot() {
    static std::unique_ptr<XKServerConfig> slot;
    return slot;
}

std::optional<std::string> stringAt(const Dictionary& d, std::string_view key) { return d.get<std::string>(key); }
// Two-level lookup, such as "server_url" and then "prod"; a missing outer key gives nullopt.
std::optional<std::string> stringAt(const Dictionary& d, std::string_view key, std::string_view inner) {
    const Value* v = d.find(key);
    return v ? v->get<std::string>(inner) : std::nullopt;
}

}  // namespace

XKServerConfig& XKServerConfig::sharedInstance() {
    // Held during construction, so concurrent first calls build one object. If the constructor
    // throws, the slot stays empty and the next call tries again. Code run by the constructor must
    // not call sharedInstance, as this mutex is not recursive.
    std::lock_guard lock(serverConfigMutex());
    auto& slot = serverConfigSlot();
    if (!slot) {
        slot = std::make_unique<XKServerConfig>(readLocalServerInfo());
        // Replaces only the base address; the configuration type and the addresses kept for each
        // type still come from the file.
        if (const std::string server = LaunchOptions::current().serverURL; !server.empty()) slot->updateBaseServerURL(server);
    }
    return *slot;
}

// Destroys the object, so references obtained earlier from sharedInstance must no longer be used.
void XKServerConfig::resetShared() {
    std::lock_guard lock(serverConfigMutex());
    serverConfigSlot().reset();
}

std::optional<Dictionary> XKServerConfig::readLocalServerInfo() {
    std::string data;
    if (!readFile(Bundle::main().root() / kFileName, data)) return std::nullopt;
    auto parsed = PropertyList::parse(data);
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return parsed->dictionary();
}

XKServerConfig::XKServerConfig(const std::optional<Dictionary>& settings) {
    // Absent settings become an empty dictionary, so the type below is an empty string and the
    // constructor throws.
    const Dictionary d = settings.value_or(Dictionary{});
    // Entries that are not strings are skipped. A missing key leaves the list unset, whereas an
    // empty array gives a list that is present but empty.
    if (const Value* list = d.find("ignore_server_list"); list && list->isArray()) {
        std::vector<std::string> names;
        for (const Value& v : list->array())
            if (auto s = v.as<std::string>()) names.push_back(*s);
        ignoreServerList_ = std::move(names);
    }
    customServerTag_ = stringAt(d, "custom_server_tag");
    configType_ = stringAt(d, "configuration").value_or("");
    // The type is checked before it serves as a lookup key further down. The comparison is exact,
    // so "Prod" is refused.
    const auto valid = validConfigType();
    if (std::find(valid.begin(), valid.end(), configType_) == valid.end())
        throw XKServerConfigError("Configuration type is incorrect. Expected type: (prod, beta, dev)");

    localhostURL_ = stringAt(d, "server_url", "dev");
    betaServerURL_ = stringAt(d, "server_url", "beta");
    productionServerURL_ = stringAt(d, "server_url", "prod");
    // The starting address follows the type: a "beta" build starts with the same address as
    // betaServerURL_.
    baseServerURL_ = stringAt(d, "server_url", configType_);

    gameKey_ = stringAt(d, "game_key");
    crashReportBetaIdentifier_ = stringAt(d, "crash_report_identifier", "beta");
    crashReportLiveIdentifier_ = stringAt(d, "crash_report_identifier", "prod");
    appStoreId_ = stringAt(d, "appstore_id");
    adTrackerUrlScheme_ = stringAt(d, "ad_tracker_url_scheme");
    adTrackerClientId_ = stringAt(d, "ad_tracker_client_id");

    // A beta build uses the production keys of the outside services.
    const std::string tier = configType_ == "beta" ? "prod" : configType_;
    // With "beta" this reads the "prod" entry, with "dev" the "dev" entry. The server addresses
    // and crash report identifiers above do not use tier.
    analyticsKey_ = stringAt(d, "analytics_key", tier);
    attributionKey_ = stringAt(d, "attribution_key", tier);
    offerWallKey_ = stringAt(d, "offer_wall_key", tier);
    offerWallSecret_ = stringAt(d, "offer_wall_secret", tier);
    kinviteAPIKey_ = stringAt(d, "kinvite_api_key", tier);
    rewardedVideoKey_ = stringAt(d, "rewarded_video_key", tier);
    rewardedVideoSecret_ = stringAt(d, "rewarded_video_secret", tier);
    performanceMonitorKey_ = stringAt(d, "performance_monitor_key", tier);
}

void XKServerConfig::updateBaseServerURL(std::string url) {
    std::lock_guard lock(mutex_);
    baseServerURL_ = std::move(url);
}

void XKServerConfig::updateBaseCDNURL(std::string url) {
    std::lock_guard lock(mutex_);
    baseCDNURL_ = std::move(url);
}

// Returns a copy made under the lock, so a later update cannot change the string while the caller
// reads it.
std::optional<std::string> XKServerConfig::baseServerURL() const {
    std::lock_guard lock(mutex_);
    return baseServerURL_;
}

std::optional<std::string> XKServerConfig::baseServerURLHost() const {
    // baseServerURL takes mutex_ itself, and the mutex is not recursive, so this method must not
    // hold it. The work below is done on the copy.
    auto url = baseServerURL();
    if (!url) return std::nullopt;
    // An address without a scheme, such as "game:8080", yields no host.
    const auto scheme = url->find("://");
    if (scheme == std::string::npos) return std::nullopt;
    std::string rest = url->substr(scheme + 3);
    // Cutting off path, query and fragment first keeps an '@' or ':' in them from being taken for
    // part of the authority. "user@game:8080/a?b" becomes "user@game:8080", then "game:8080", then
    // "game".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // An IPv6 host contains colons, so it must be handled before the port is cut: "[::1]:8080" has
    // its ']' at 4, and three characters from 1 give "::1".
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

std::optional<std::string> XKServerConfig::baseCDNURL() const {
    std::lock_guard lock(mutex_);
    return baseCDNURL_;
}

// Plain concatenation: the content address is expected to end with a slash.
std::optional<std::string> XKServerConfig::baseStaticDataURL() const {
    // One copy serves both the test and the concatenation, so an update in between has no effect.
    // The constructor sets no content address, so the result is empty until updateBaseCDNURL is
    // called.
    auto cdn = baseCDNURL();
    return cdn ? std::optional(*cdn + "sqlite/") : std::nullopt;
}

std::optional<std::string> XKServerConfig::baseAssetURL() const {
    auto cdn = baseCDNURL();
    return cdn ? std::optional(*cdn + "images/") : std::nullopt;
}
