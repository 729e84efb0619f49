#pragma once
// The build's server configuration from the bundle's "server_settings.plist": the server type
// ("prod", "beta" or "dev"), the game-server addresses of each type, the game key, the outside
// services' keys, and the run-time base addresses of the game server and the content server.
// The client's --server flag replaces the base server address at creation.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Value.h"

// A configuration type outside the valid ones: a fault of the build, raised at start-up.
struct XKServerConfigError : std::logic_error {
    using std::logic_error::logic_error;
};

class XKServerConfig {
public:
    static constexpr const char* kFileName = "server_settings.plist";

    // Created on first use from the main bundle (and the launch options' server address).
    static XKServerConfig& sharedInstance();
    // Drops the shared instance (tests); the next call reads the bundle again.
    static void resetShared();
    static std::vector<std::string> validConfigType() { return {"prod", "beta", "dev"}; }

    // Fills the fields from a settings dictionary (absent when the file is missing). Throws
    // XKServerConfigError when "configuration" is missing or not a valid type.
    explicit XKServerConfig(const std::optional<platform::Dictionary>& settings);
    // Reads the bundle's file and fills the fields; answers what was read.
    static std::optional<platform::Dictionary> readLocalServerInfo();

    void updateBaseServerURL(std::string url);
    void updateBaseCDNURL(std::string url);

    std::optional<std::string> baseServerURL() const;
    std::optional<std::string> baseServerURLHost() const;
    std::optional<std::string> baseCDNURL() const;
    std::optional<std::string> baseStaticDataURL() const;
    std::optional<std::string> baseAssetURL() const;

    const std::optional<std::vector<std::string>>& ignoreServerList() const { return ignoreServerList_; }
    const std::optional<std::string>& customServerTag() const { return customServerTag_; }
    const std::string& configType() const { return configType_; }
    const std::optional<std::string>& localhostURL() const { return localhostURL_; }
    const std::optional<std::string>& betaServerURL() const { return betaServerURL_; }
    const std::optional<std::string>& productionServerURL() const { return productionServerURL_; }
    const std::optional<std::string>& gameKey() const { return gameKey_; }
    const std::optional<std::string>& crashReportBetaIdentifier() const { return crashReportBetaIdentifier_; }
    const std::optional<std::string>& crashReportLiveIdentifier() const { return crashReportLiveIdentifier_; }
    const std::optional<std::string>& appStoreId() const { return appStoreId_; }
    const std::optional<std::string>& adTrackerUrlScheme() const { return adTrackerUrlScheme_; }
    const std::optional<std::string>& adTrackerClientId() const { return adTrackerClientId_; }
    const std::optional<std::string>& analyticsKey() const { return analyticsKey_; }
    const std::optional<std::string>& attributionKey() const { return attributionKey_; }
    const std::optional<std::string>& offerWallKey() const { return offerWallKey_; }
    const std::optional<std::string>& offerWallSecret() const { return offerWallSecret_; }
    const std::optional<std::string>& kinviteAPIKey() const { return kinviteAPIKey_; }
    const std::optional<std::string>& rewardedVideoKey() const { return rewardedVideoKey_; }
    const std::optional<std::string>& rewardedVideoSecret() const { return rewardedVideoSecret_; }
    const std::optional<std::string>& performanceMonitorKey() const { return performanceMonitorKey_; }

    // "beta" counts as production.
    bool isProduction() const { return configType_ == "prod" || configType_ == "beta"; }
    bool isBeta() const { return configType_ == "beta"; }
    bool isLocal() const { return configType_ == "dev"; }

private:
    // The base addresses change at run time on the main thread while workers read them.
    mutable std::mutex mutex_;
    std::optional<std::string> baseServerURL_;
    std::optional<std::string> baseCDNURL_;

    std::optional<std::vector<std::string>> ignoreServerList_;
    std::optional<std::string> customServerTag_;
    std::string configType_;
    std::optional<std::string> localhostURL_, betaServerURL_, productionServerURL_;
    std::optional<std::string> gameKey_, crashReportBetaIdentifier_, crashReportLiveIdentifier_, appStoreId_;
    std::optional<std::string> adTrackerUrlScheme_, adTrackerClientId_;
    std::optional<std::string> analyticsKey_, attributionKey_, offerWallKey_, offerWallSecret_, kinviteAPIKey_;
    std::optional<std::string> rewardedVideoKey_, rewardedVideoSecret_, performanceMonitorKey_;
};
