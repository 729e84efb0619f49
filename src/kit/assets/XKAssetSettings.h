#pragma once
// What the asset pipeline reads of the kit settings and of the log-in reply. Both are small
// interfaces so the settings classes can be wired in without this folder depending on them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

// The asset keys of the kit settings; every accessor answers the setting's default.
struct XKAssetSettings {
    virtual ~XKAssetSettings() = default;
    virtual bool isUsingAssetIndex() const { return false; }
    virtual bool deviceSpecificAssetMap() const { return true; }
    virtual bool isUsingCompressedAssetMap() const { return false; }
    virtual std::string serverAssetPrefix() const { return "images"; }
    virtual bool useServerAssetPrefix() const { return true; }
    virtual std::string cacheAssetPrefix() const { return ""; }
    virtual std::optional<std::string> bundleAssetPrefix() const { return std::nullopt; }
    virtual std::uint32_t concurrentBackgroundDownloads() const { return 1; }
    virtual std::uint32_t concurrentImmediateDownloadsOn3GEdge() const { return 1; }
    virtual std::uint32_t concurrentImmediateDownloadsOnWifi() const { return 5; }
    virtual std::uint32_t backgroundLoaderMaxBatchSize() const { return 5; }
    virtual std::uint32_t backgroundLoaderMinBatchSize() const { return 2; }
    virtual double timeIntervalBetweenBatchesOnWifi() const { return 1.0; }
    virtual double timeIntervalBetweenBatchesOn3GEdge() const { return 5.0; }
    virtual std::uint32_t highEndDeviceLimit() const { return 10; }

    // Defaults only.
    static std::shared_ptr<const XKAssetSettings> defaults();
};

// The same keys read from a settings dictionary (the kit settings property list); absent keys
// and values of the wrong kind give the defaults.
class XKAssetDictionarySettings : public XKAssetSettings {
public:
    explicit XKAssetDictionarySettings(platform::Dictionary values) : values_(std::move(values)) {}
    bool isUsingAssetIndex() const override;
    bool deviceSpecificAssetMap() const override;
    bool isUsingCompressedAssetMap() const override;
    std::string serverAssetPrefix() const override;
    bool useServerAssetPrefix() const override;
    std::string cacheAssetPrefix() const override;
    std::optional<std::string> bundleAssetPrefix() const override;
    std::uint32_t concurrentBackgroundDownloads() const override;
    std::uint32_t concurrentImmediateDownloadsOn3GEdge() const override;
    std::uint32_t concurrentImmediateDownloadsOnWifi() const override;
    std::uint32_t backgroundLoaderMaxBatchSize() const override;
    std::uint32_t backgroundLoaderMinBatchSize() const override;
    double timeIntervalBetweenBatchesOnWifi() const override;
    double timeIntervalBetweenBatchesOn3GEdge() const override;
    std::uint32_t highEndDeviceLimit() const override;

private:
    bool flag(const char* key, bool fallback) const;
    std::uint32_t count(const char* key, std::uint32_t fallback) const;
    double interval(const char* key, double fallback) const;
    platform::Dictionary values_;
};

// What the log-in reply tells the asset manager: the content-server address ("cdn_url") and the
// checksum of the current asset index ("asset_index_md5"), plus the game server's base address,
// which serves as content address when the reply names none.
struct XKAssetServerMetadata {
    virtual ~XKAssetServerMetadata() = default;
    virtual std::optional<std::string> cdnURL() const = 0;
    virtual std::optional<std::string> assetIndexMd5() const = 0;
    virtual std::optional<std::string> baseServerURL() const = 0;
};
