#pragma once
// The kit's tuning values, from the bundle's "velmorokit_settings.plist" (read once; every key
// has a default), and the server metadata every request reads. The metadata is replaced as a
// whole on the main thread and read from any thread: readers hold an unchanging snapshot.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Value.h"

class XKVelmoroKitSettings {
public:
    static constexpr const char* kFileName = "velmorokit_settings.plist";

    // Created on first use; creation reads the device identity and gives the log front its
    // identity and device sources.
    static XKVelmoroKitSettings& sharedSettings();
    // Drops the shared instance (tests).
    static void resetShared();

    XKVelmoroKitSettings();

    // The file's contents, loaded on first use; nothing when the file is missing (not retried).
    std::optional<platform::Dictionary> settingsDictionary();
    void setSettingsDictionary(std::optional<platform::Dictionary> d);
    bool settingsDictionaryExists() const;
    void setSettingsDictionaryExists(bool exists);

    std::string serverURL();  // the file's, else the server configuration's base address
    std::string userAgent();
    bool isUsingAssetIndex();
    bool deviceSpecificAssetMap();
    bool isUsingCompressedAssetMap();
    std::string serverAssetPrefix();
    bool useServerAssetPrefix();
    std::string cacheAssetPrefix();
    std::optional<std::string> bundleAssetPrefix();
    std::int64_t concurrentBackgroundDownloads();
    std::int64_t concurrentImmediateDownloadsOn3GEdge();
    std::int64_t concurrentImmediateDownloadsOnWifi();
    std::uint64_t backgroundLoaderMaxBatchSize();
    std::uint64_t backgroundLoaderMinBatchSize();
    double timeIntervalBetweenBatchesOnWifi();
    double timeIntervalBetweenBatchesOn3GEdge();
    std::uint64_t highEndDeviceLimit();
    double commandQueueSendInterval();
    std::string appStoreURL();
    bool usePersistentCommandQueue();
    std::int64_t commandRetryCount() const { return 1; }

    // The current snapshot; never null.
    std::shared_ptr<const platform::Dictionary> metadata() const;
    // Adds the keys not yet present; a key once written keeps its first value for the process.
    void setMetadata(const platform::Dictionary& values);

private:
    std::optional<platform::Value> setting(const char* key);

    mutable std::mutex settingsMutex_;
    std::optional<platform::Dictionary> settings_;
    bool settingsExists_ = true;

    std::mutex metadataWriteMutex_;
    std::atomic<std::shared_ptr<const platform::Dictionary>> metadata_;
};
