#pragma once
// The process-wide asset service: where an asset's local copy lies (the caches folder, else the
// bundle), whether it is current against the content server's index, its bytes or image, and the
// downloads that fetch missing or outdated copies, one per path at a time, on an immediate and a
// background queue that wait until the index is known. Every result reaches callers on the main
// loop.
//
// Downloading a file (the game-data database, for example): queueAsset(path, priority, success,
// failure) with success receiving the local file's path, or assetForPath() for its bytes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/assets/XKAssetDownloadOperation.h"
#include "kit/assets/XKAssetMap.h"
#include "kit/assets/XKAssetOperation.h"
#include "kit/assets/XKAssetSettings.h"
#include "platform/Device.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/Image.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Reachability.h"

inline constexpr const char* XKAssetManagerErrorDomain = "XKAssetManagerErrorDomain";
enum XKAssetManagerErrorCode : std::int64_t {
    XKAssetManagerErrorInvalidImageSize = 1000,  // an image that did not decode to a positive size
    XKAssetManagerErrorUnsafePath = 1001,        // a path that would leave the caches folder
    XKAssetManagerErrorUnreadable = 1002,        // the local copy could not be read
};

// What a finished download (or a copy found current) hands on.
struct XKAssetResponse {
    std::string localFilePath;  // the local copy, complete on disk
    std::shared_ptr<const std::string> body;  // the body as received; null when nothing was downloaded
};

using XKAssetDownloadSuccess = std::function<void(const XKAssetOperationPtr& operation, const XKAssetResponse& response)>;
using XKAssetDownloadFailure = std::function<void(const XKAssetOperationPtr& operation, const platform::Error& error)>;
using XKAssetDataSuccess = std::function<void(const std::string& data)>;
using XKAssetImageSuccess = std::function<void(std::shared_ptr<const platform::Image> image)>;
// The operation and the error may both be absent.
using XKAssetFailure = std::function<void(const XKAssetOperationPtr& operation, const std::optional<platform::Error>& error)>;
using XKAssetMapBlock = std::function<void(const std::shared_ptr<XKAssetMap>&)>;
using XKAssetBatchCompletion = std::function<void(const std::vector<std::string>& succeeded, const std::vector<std::string>& failed)>;
using XKAssetBatchProgress = std::function<void(const std::string& path, std::size_t finished, std::size_t total)>;

// How a manager is built; every member has a default.
struct XKAssetManagerOptions {
    std::shared_ptr<const XKAssetSettings> settings;     // default: the defaults
    std::shared_ptr<platform::HttpClient> http;          // default: the shared client
    std::shared_ptr<platform::MainLoop> loop;            // default: the main loop
    std::shared_ptr<platform::Reachability> reachability;  // default: the shared stand-in
    std::optional<std::filesystem::path> mainBundlePath;  // default: the main bundle's root
    std::optional<std::filesystem::path> cachesPath;      // default: Library/Caches
    std::optional<platform::Device> device;               // default: the current device
    double stallTimeout = 30;
    std::size_t maxResponseSize = std::size_t{128} << 20;
};

class XKAssetManager : public platform::Object {
    PLATFORM_CLASS(XKAssetManager)
public:
    using Options = XKAssetManagerOptions;

    // The one manager, created on first use with default options.
    static std::shared_ptr<XKAssetManager> defaultAssetManager();
    // Replaces the process-wide manager (tests, start-up wiring); null makes the next call create one.
    static void setDefaultAssetManager(std::shared_ptr<XKAssetManager> manager);
    static std::shared_ptr<XKAssetManager> create(Options options = {});
    ~XKAssetManager() override;

    // --- set-up and index --------------------------------------------------------------------
    // Stores the content-server address (it ends with a separator) and starts the index request
    // unless one already finished.
    void setBaseCDNUrl(const std::string& url);
    void setAssetIndexMd5(std::optional<std::string> md5);
    void setOverrideAssetMapPath(std::optional<std::string> path);
    // The log-in reply's part: the full default index name, the checksum, then the address
    // (the content address, else the game server's).
    void applyServerMetadata(const XKAssetServerMetadata& metadata);
    void startAssetMapOperation();
    // Calls back at once when the index is known, else once it is.
    void getAssetMap(XKAssetMapBlock block);
    std::shared_ptr<XKAssetMap> possiblyOldAssetMap();
    std::shared_ptr<XKAssetMap> currentAssetMap() const;
    std::shared_ptr<XKAssetMap> bundledAssetMap() const { return bundledAssetMap_; }
    std::optional<std::string> cachedAssetFromDiskForPath(const std::string& relativePath) const;
    std::string determineAssetMapPath(bool withServerPrefix) const;

    // --- lookup and local read ---------------------------------------------------------------
    std::string makeFullPath(const std::string& path, bool inCache) const;
    std::string makeFullUrl(const std::string& path) const;
    std::optional<std::filesystem::path> fileSystemPath(const std::string& path) const;
    std::optional<std::string> fileSystemIndex(const std::string& path) const;
    std::optional<std::string> localAssetForPath(const std::string& path, bool returnIfOutOfDate = true) const;
    bool assetExistsWithCorrectMD5AtPath(const std::string& path) const;
    bool assetWasDownloaded(const std::string& path) const;
    std::optional<std::filesystem::path> absolutePathForAssetPath(const std::string& path, bool cacheBust);

    // --- requests (results on the main loop) --------------------------------------------------
    void assetForPath(const std::string& path, XKAssetDataSuccess success, XKAssetFailure failure, bool returnIfOutOfDate = true);
    void imageForPath(const std::string& path, XKAssetImageSuccess success, XKAssetFailure failure, bool returnIfOutOfDate = true);
    // A picture by its absolute http(s) address (one the server hands out whole, outside the
    // index), kept in the caches folder under a name made from the address.
    void imageForURL(const std::string& url, XKAssetImageSuccess success, XKAssetFailure failure);
    static bool isAbsoluteURL(const std::string& text);
    // One after another; the first failure ends the fetch. Images or data by the flag.
    void assetsForPaths(const std::vector<std::string>& paths,
                        std::function<void(const std::map<std::string, std::string>& data,
                                           const std::map<std::string, std::shared_ptr<const platform::Image>>& images)> success,
                        XKAssetFailure failure, bool isImage, bool returnIfOutOfDate);
    void updateAssetsForPaths(const std::vector<std::string>& paths, XKAssetBatchCompletion completion, XKAssetBatchProgress progress);
    // The scheduler: one download per path; a request of higher priority takes over a waiting one.
    // Callable from any thread.
    void queueAsset(const std::string& path, XKAssetPriority priority, XKAssetDownloadSuccess success, XKAssetDownloadFailure failure);
    // Files outside the index (the downloaded list is not touched).
    void unmappedAssetForPath(const std::string& path, XKAssetDataSuccess success, XKAssetFailure failure);
    void unmappedAssetForURL(const std::string& url, const std::string& cachesDirectory, XKAssetDataSuccess success, XKAssetFailure failure);

    // --- downloaded list ---------------------------------------------------------------------
    std::filesystem::path writeFileDictionaryPath() const;
    bool writeFileDictionary();
    std::map<std::string, std::string> downloadFileDictionary() const;
    // Forgets a download its consumer refused and deletes its cached copy (never a bundled one),
    // so that the next request fetches it again instead of handing the refused bytes back as an
    // outdated copy.
    void dropDownloadedAsset(const std::string& path);

    // --- network -----------------------------------------------------------------------------
    void handleNetworkChange();
    void setOverrideMaxConcurrentImmediateDownloadCount(std::uint32_t count);
    void setOverrideMinConcurrentImmediateDownloadCount(std::uint32_t count);
    std::size_t immediateQueueWidth() const;
    std::size_t backgroundQueueWidth() const;
    // Downloads waiting or running, by path.
    std::size_t pendingDownloadCount() const;
    // The operation now serving a path, or null.
    XKAssetOperationPtr operationForPath(const std::string& path) const;

    static std::string md5ForData(const std::string& data);
    static platform::Error invalidSizeErrorForImage(const platform::Image* image);

    const std::filesystem::path& cachesPath() const { return cachesPath_; }
    const std::filesystem::path& mainBundlePath() const { return mainBundlePath_; }
    const XKAssetSettings& settings() const { return *settings_; }

    explicit XKAssetManager(Options options);  // use create()

private:
    struct Entry {
        XKAssetOperationPtr operation;
        std::vector<XKAssetDownloadSuccess> onSuccess;
        std::vector<XKAssetDownloadFailure> onFailure;
    };
    void init();
    void request(const std::string& path, XKAssetDataSuccess dataSuccess, XKAssetImageSuccess imageSuccess, XKAssetFailure failure,
                 bool isImage, bool returnIfOutOfDate);
    XKAssetOperationPtr operationForAsset(const std::string& path);
    void startOperation(const XKAssetOperationPtr& op, int priority);
    void entrySucceeded(const std::string& path, const XKAssetOperationPtr& op, const XKAssetResponse& response);
    void entryFailed(const std::string& path, const XKAssetOperationPtr& op, const platform::Error& error);
    // Under operationMutex_.
    // A success records the path as current, unless the body received does not hash to the
    // index's checksum (a null body: nothing was downloaded).
    void removeFileFromOperationMap(const std::string& path, bool success, const std::string* body = nullptr);
    void downloadQueuedAssets();
    bool isOutdated(const std::string& path) const;
    bool assetExistsWithCorrectMD5Locked(const std::string& path) const;
    bool writeFileDictionaryLocked();
    std::string cacheForm(const std::string& path) const;
    std::string bundleForm(const std::string& path) const;
    void setCurrentAssetMap(std::shared_ptr<XKAssetMap> map);
    void seedDownloadedList();
    XKAssetDownloadOperation::Transport transport() const;
    // Background reads and decodes; results on the loop.
    void dispatch(std::function<void()> work);
    void dispatchLoadDataForPath(std::optional<std::filesystem::path> path, std::function<void(std::optional<std::string>)> done);
    void dispatchCreateImageForPath(std::filesystem::path path, std::function<void(std::shared_ptr<const platform::Image>)> done);
    void dispatchCreateImageForData(std::shared_ptr<const std::string> data, std::function<void(std::shared_ptr<const platform::Image>)> done);
    void workerLoop();

    Options options_;
    std::shared_ptr<const XKAssetSettings> settings_;
    std::shared_ptr<platform::MainLoop> loop_;
    std::shared_ptr<platform::HttpClient> http_;
    std::shared_ptr<platform::Reachability> reachability_;
    platform::Device device_;
    std::filesystem::path mainBundlePath_;
    std::filesystem::path cachesPath_;

    std::uint32_t overrideMaxConcurrentImmediateDownloadCount_ = 0;
    std::uint32_t overrideMinConcurrentImmediateDownloadCount_ = 0;
    std::string baseCDNUrl_;
    std::optional<std::string> assetIndexMd5_;
    std::optional<std::string> overrideAssetMapPath_;
    std::shared_ptr<XKAssetDownloadOperation> assetMapRequestOperation_;
    mutable std::mutex mapMutex_;  // the pointer of the current index, read from any thread
    std::shared_ptr<XKAssetMap> currentAssetMap_;
    std::shared_ptr<XKAssetMap> bundledAssetMap_;
    std::shared_ptr<XKAssetMap> oldAssetMap_;
    std::vector<XKAssetMapBlock> queuedMapOperations_;
    std::unique_ptr<XKAssetOperationQueue> backgroundQueue_;
    std::unique_ptr<XKAssetOperationQueue> immediateQueue_;

    mutable std::mutex operationMutex_;  // operationMap_ and changes of the downloaded list
    std::map<std::string, Entry> operationMap_;
    std::map<std::string, std::string> downloadFileDictionary_;
    std::mutex batchMutex_;

    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    std::deque<std::function<void()>> workerTasks_;
    bool workerStop_ = false;
    std::thread worker_;
};
