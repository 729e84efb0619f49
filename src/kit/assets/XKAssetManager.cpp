/*
 * Serves asset files by relative path from the caches folder or the application bundle, and
 * downloads those that are missing or that the server's index shows as changed. setBaseCDNUrl
 * starts the index check, and both operation queues stay suspended until downloadQueuedAssets
 * runs, once the index has arrived, failed or proved current. A request reads the disk on the
 * worker thread, returns to the loop and may then go through queueAsset, which keeps one entry per
 * path and shares its result among callers. Pending entries and recorded checksums are both
 * guarded by operationMutex_.
 */
#include "kit/assets/XKAssetManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "kit/XKLog.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"

PLATFORM_CLASS_IMPL(XKAssetManager, platform::Object)

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps a path that cannot be examined from throwing; it gives false, as
// does a folder.
bool fileExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// nullopt means missing or unreadable, which request takes as the sign to download.
std::optional<std::string> readWhole(const fs::path& p) {
    std::string out;
    if (!fileExists(p) || !platform::readFile(p, out)) return std::nullopt;
    return out;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has. The casts matter since tolower is undefined for negative values. Checksums "AB12"
    // and "ab12" count as equal.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// A null image counts as having no size, so a failed decode and an empty picture take the same
// failure path in the callers.
bool hasPositiveSize(const platform::Image* image) { return image && image->width() > 0 && image->height() > 0; }

std::shared_ptr<const platform::Image> decodeImage(const std::string& data, const std::string& name) {
    // The name only supplies the scale; the pixels come from the data alone.
    auto image = platform::Image::decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), platform::Image::scaleOfFileName(name));
    return image ? std::make_shared<const platform::Image>(std::move(*image)) : nullptr;
}

std::mutex gDefaultMutex;
// The process-wide manager lives as long as the process: it is never destroyed at exit, when the
// notification centre it observes may already be gone.
std::shared_ptr<XKAssetManager>& defaultSlot() {
    static auto* slot = new std::shared_ptr<XKAssetManager>();
    return *slot;
}

}  // namespace

// --- creation ---------------------------------------------------------------------------------

std::shared_ptr<XKAssetManager> XKAssetManager::defaultAssetManager() {
    std::lock_guard lock(gDefaultMutex);
    // create runs while gDefaultMutex is held, so nothing reached from the constructor or init may
    // ask for the default manager: the mutex is not recursive.
    if (!defaultSlot()) defaultSlot() = create();
    return defaultSlot();
}

void XKAssetManager::setDefaultAssetManager(std::shared_ptr<XKAssetManager> manager) {
    std::lock_guard lock(gDefaultMutex);
    // Passing null makes the next defaultAssetManager call create a new manager. If this drops the
    // last reference to the old one, its destructor runs before this call returns and waits for
    // its worker thread.
    defaultSlot() = std::move(manager);
}

// Creation takes two steps because init calls shared_from_this, which needs a shared_ptr that
// already owns the object. A manager built by the constructor alone has no queues and no bundled
// index.
std::shared_ptr<XKAssetManager> XKAssetManager::create(Options options) {
    auto manager = std::make_shared<XKAssetManager>(std::move(options));
    manager->init();
    return manager;
}

XKAssetManager::XKAssetManager(Options options)
    : options_(std::move(options)), device_(options_.device.value_or(platform::Device::current())) {
    settings_ = options_.settings ? options_.settings : XKAssetSettings::defaults();
    loop_ = options_.loop ? options_.loop : platform::MainLoop::mainShared();
    http_ = options_.http;
    reachability_ = options_.reachability ? options_.reachability : platform::Reachability::shared();
    mainBundlePath_ = options_.mainBundlePath.value_or(platform::Bundle::main().root());
    cachesPath_ = options_.cachesPath.value_or(platform::Paths::caches());
    // Started in the body, when all members are constructed, because workerLoop uses the mutex,
    // the condition variable and the task list at once.
    worker_ = std::thread([this] { workerLoop(); });
}

XKAssetManager::~XKAssetManager() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    {
        std::lock_guard lock(workerMutex_);
        // The flag is set under the mutex so that the worker cannot miss it between testing its
        // condition and going to sleep.
        workerStop_ = true;
    }
    workerWake_.notify_all();
    // Waits for the task now running; tasks still in the list are dropped, since workerLoop tests
    // the stop flag before taking another.
    if (worker_.joinable()) worker_.join();
    if (assetMapRequestOperation_) assetMapRequestOperation_->cancel();
    std::vector<XKAssetOperationPtr> ops;
    {
        std::lock_guard lock(operationMutex_);
        // The operations are copied out so that cancel runs without operationMutex_ held.
        for (auto& [path, entry] : operationMap_) ops.push_back(entry.operation);
    }
    for (auto& op : ops)
        if (op) op->cancel();
}

void XKAssetManager::init() {
    // Closures that outlive this call hold the manager weakly, so a registered observer or a
    // posted change does not keep it alive.
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    // Any monitor's change counts; the handling runs on the loop.
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::Reachability::kChangedNotification, [weak, loop = loop_](const platform::Notification&) {
            loop->post([weak] {
                if (auto self = weak.lock()) self->handleNetworkChange();
            });
        });

    backgroundQueue_ = std::make_unique<XKAssetOperationQueue>("XKAssetManager_background", loop_);
    backgroundQueue_->setMaxConcurrentOperationCount(settings_->concurrentBackgroundDownloads());
    // Downloads may be queued from now on but wait for the index, which supplies the checksum for
    // their addresses and decides what is outdated. downloadQueuedAssets lifts the suspension.
    backgroundQueue_->setSuspended(true);
    immediateQueue_ = std::make_unique<XKAssetOperationQueue>("XKAssetManager_immediate", loop_);
    // This sets the width of the immediate queue, so it must come after the queue is created.
    handleNetworkChange();
    immediateQueue_->setSuspended(true);

    // Becomes true only when the saved list parses as a dictionary. An empty dictionary counts as
    // read; a missing or malformed file leads to seeding from the bundled index.
    bool listRead = false;
    const fs::path listFile = writeFileDictionaryPath();
    if (auto text = readWhole(listFile)) {
        if (auto value = platform::PropertyList::parse(*text); value && value->isDictionary()) {
            for (const auto& [key, md5] : value->dictionary())
                if (md5.isString()) downloadFileDictionary_[key] = md5.string();
            listRead = true;
        } else {
            // Kept for inspection; the list is seeded anew beside it.
            platform::moveFileAside(listFile, "not a property list of checksums");
        }
    }
    platform::Bundle bundle(mainBundlePath_);
    // Must be set before seedDownloadedList, which walks this index.
    bundledAssetMap_ = XKAssetMap::create(bundle.contentsOfResource("XKAssetMap", "json"), settings_->bundleAssetPrefix());
    if (!listRead) seedDownloadedList();
}

// Starts the downloaded list from the checksums of the bundled index, so that later comparisons
// with the server's index have a recorded value to work from. Paths without a checksum are left
// out and so count as not recorded.
void XKAssetManager::seedDownloadedList() {
    std::lock_guard lock(operationMutex_);
    for (const auto& path : bundledAssetMap_->allPathsInAssetIndex()) {
        auto md5 = bundledAssetMap_->md5OfAsset(path);
        if (!md5) {
            platform::logWarning("WARNING: md5 for %s is nil!", path.c_str());
            continue;
        }
        std::string key = path;
        // Turns the JSON-style escaped slash into a plain one, so "img\/a.png" is recorded as
        // "img/a.png". The search resumes at the replaced position and so handles several in one
        // path.
        for (std::size_t at = 0; (at = key.find("\\/", at)) != std::string::npos;) key.replace(at, 2, "/");
        downloadFileDictionary_[key] = *md5;
    }
    writeFileDictionaryLocked();
}

// The total timeout is left at the transport's default of 0, meaning no limit; only a stall or the
// size limit ends a slow transfer early.
XKAssetDownloadOperation::Transport XKAssetManager::transport() const {
    XKAssetDownloadOperation::Transport t;
    t.http = http_;
    t.loop = loop_;
    t.stallTimeout = options_.stallTimeout;
    t.maxResponseSize = options_.maxResponseSize;
    return t;
}

// --- index ------------------------------------------------------------------------------------

void XKAssetManager::setBaseCDNUrl(const std::string& url) {
    baseCDNUrl_ = url;
    // A finished index fetch is not repeated, whether it succeeded or failed; a later address then
    // only affects URLs built from that point on. If the cached index matched and no request was
    // made, there is no operation here and the check runs again.
    if (assetMapRequestOperation_ && assetMapRequestOperation_->isFinished()) return;
    startAssetMapOperation();
}

// Serves as the expected checksum of the index and as its cache-busting text.
// startAssetMapOperation reads it, so it has to be set before setBaseCDNUrl.
void XKAssetManager::setAssetIndexMd5(std::optional<std::string> md5) { assetIndexMd5_ = std::move(md5); }
void XKAssetManager::setOverrideAssetMapPath(std::optional<std::string> path) { overrideAssetMapPath_ = std::move(path); }

void XKAssetManager::applyServerMetadata(const XKAssetServerMetadata& metadata) {
    // The path and checksum go first because setBaseCDNUrl, called last, may start the index check
    // at once and reads both.
    setOverrideAssetMapPath("asset_index/default_full.json");
    setAssetIndexMd5(metadata.assetIndexMd5());
    auto cdn = metadata.cdnURL();
    if (!cdn) cdn = metadata.baseServerURL();
    setBaseCDNUrl(cdn.value_or(""));
}

// The override path counts only when the settings do not ask for a device-specific index. With the
// override "asset_index/default_full.json", no server prefix requested and compression on, the
// result is "asset_index/default_full.json.gz".
std::string XKAssetManager::determineAssetMapPath(bool withServerPrefix) const {
    std::string name;
    if (settings_->deviceSpecificAssetMap()) {
        if (device_.kind() == platform::DeviceKind::Tablet)
            name = device_.scale() == 2 ? "asset_index/ipad3_index_1.json" : "asset_index/ipad_index_1.json";
        else if (device_.screenSize().height == 568)
            name = "asset_index/iphone5_index_1.json";
        else
            name = "asset_index/iphone_index_1.json";
    } else {
        name = overrideAssetMapPath_.value_or("asset_index/default_1.json");
    }
    if (withServerPrefix) name = xkJoinPath(settings_->serverAssetPrefix(), name);
    if (settings_->isUsingCompressedAssetMap()) name += ".gz";
    return name;
}

std::optional<std::string> XKAssetManager::cachedAssetFromDiskForPath(const std::string& relativePath) const {
    if (!platform::isSafeRelativePath(relativePath)) return std::nullopt;
    // The caches folder is tried first, so a downloaded file hides the bundled one of the same
    // relative path.
    if (auto data = readWhole(cachesPath_ / relativePath)) return data;
    return readWhole(mainBundlePath_ / relativePath);
}

void XKAssetManager::setCurrentAssetMap(std::shared_ptr<XKAssetMap> map) {
    // Replacing the pointer does not disturb readers: each holds its own shared_ptr from
    // currentAssetMap, which keeps the earlier index alive while in use.
    std::lock_guard lock(mapMutex_);
    currentAssetMap_ = std::move(map);
}

std::shared_ptr<XKAssetMap> XKAssetManager::currentAssetMap() const {
    // Some callers already hold operationMutex_ when they come here, so mapMutex_ is always the
    // inner of the two. Code holding mapMutex_ must not take operationMutex_.
    std::lock_guard lock(mapMutex_);
    return currentAssetMap_;
}

// Gives the current index or, before there is one, an index built from the copy in the caches
// folder. That fallback is read once and kept, then released as soon as a current index exists.
std::shared_ptr<XKAssetMap> XKAssetManager::possiblyOldAssetMap() {
    if (auto current = currentAssetMap()) {
        oldAssetMap_.reset();
        return current;
    }
    if (!oldAssetMap_) {
        const std::string name = determineAssetMapPath(true);
        std::optional<std::string> data;
        if (platform::isSafeRelativePath(name)) data = readWhole(cachesPath_ / name);
        oldAssetMap_ = XKAssetMap::create(data, settings_->cacheAssetPrefix());
    }
    return oldAssetMap_;
}

// Decides whether the index on disk will do or a new one must be fetched. Each branch ends with a
// current index being set and then downloadQueuedAssets, in that order, because the released
// downloads and waiting blocks read the current index.
void XKAssetManager::startAssetMapOperation() {
    const std::string name = determineAssetMapPath(true);
    const auto data = cachedAssetFromDiskForPath(name);
    const std::string digest = md5ForData(data.value_or(""));
    // No request is needed when the copy on disk has the expected checksum or when the settings
    // turn the index off. Without an expected checksum the index is fetched.
    if ((assetIndexMd5_ && equalsIgnoringCase(*assetIndexMd5_, digest)) || !settings_->isUsingAssetIndex()) {
        setCurrentAssetMap(possiblyOldAssetMap());
        downloadQueuedAssets();
        return;
    }
    auto op = XKAssetDownloadOperation::createWithImagePath(name, baseCDNUrl_, assetIndexMd5_, cachesPath_, transport());
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    op->setCompletionBlockWithSuccess(
        [weak](const std::shared_ptr<XKAssetDownloadOperation>& done, const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            // Reads the stored file rather than the body passed in, because the body may still be
            // gzip data while the file is inflated.
            self->setCurrentAssetMap(XKAssetMap::create(readWhole(done->localFilePath()), self->settings_->cacheAssetPrefix()));
            self->downloadQueuedAssets();
        },
        [weak](const std::shared_ptr<XKAssetDownloadOperation>&, const platform::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            platform::logError("Failed to download asset map. Should log to server in this case. (%s)", error.localizedDescription().c_str());
            XKLogger::logMessage("Failed to download Asset Map", "FAILED_DOWNLOAD");
            // Cleared first, because possiblyOldAssetMap returns the current index whenever one is
            // set; only without one does it fall back to the cached copy.
            self->setCurrentAssetMap(nullptr);
            self->setCurrentAssetMap(self->possiblyOldAssetMap());
            self->downloadQueuedAssets();
        });
    // Kept so that setBaseCDNUrl can tell whether the fetch has finished and the destructor can
    // cancel it.
    assetMapRequestOperation_ = op;
    // Started directly and not through a queue: both queues are suspended until this operation
    // reports, so a queued fetch would wait for itself.
    op->start();
}

void XKAssetManager::getAssetMap(XKAssetMapBlock block) {
    if (!block) return;
    // With an index present the block runs before this call returns; otherwise it waits for
    // downloadQueuedAssets. The waiting list has no lock, so this belongs on the thread where the
    // index operation reports.
    if (auto current = currentAssetMap()) {
        block(current);
        return;
    }
    queuedMapOperations_.push_back(std::move(block));
}

void XKAssetManager::downloadQueuedAssets() {
    immediateQueue_->setSuspended(false);
    backgroundQueue_->setSuspended(false);
    // The list is taken over before any block runs, so a block that calls getAssetMap again cannot
    // change the vector being walked.
    auto waiting = std::move(queuedMapOperations_);
    queuedMapOperations_.clear();
    auto current = currentAssetMap();
    for (auto& block : waiting) block(current);
}

// --- path forms and lookup --------------------------------------------------------------------

std::string XKAssetManager::cacheForm(const std::string& path) const {
    // With the prefix "assets", "img/a.png" becomes "assets/img/a.png", while "assets/img/a.png"
    // stays as it is, so applying this twice is harmless.
    const std::string prefix = settings_->cacheAssetPrefix();
    if (!prefix.empty() && !path.starts_with(prefix)) return prefix + "/" + path;
    return path;
}

std::string XKAssetManager::bundleForm(const std::string& path) const {
    // The bundle has its own optional prefix, so one asset may have different relative paths in
    // the bundle and in the caches folder.
    const auto prefix = settings_->bundleAssetPrefix();
    if (prefix && !prefix->empty() && !path.starts_with(*prefix)) return xkJoinPath(*prefix, path);
    return path;
}

std::string XKAssetManager::makeFullPath(const std::string& path, bool inCache) const { return inCache ? cacheForm(path) : bundleForm(path); }

std::string XKAssetManager::makeFullUrl(const std::string& path) const {
    // Nothing puts a slash between the base address and what follows, so the base must bring its
    // own.
    const std::string prefix = settings_->serverAssetPrefix();
    if (settings_->useServerAssetPrefix() && !prefix.empty()) return baseCDNUrl_ + prefix + "/" + path;
    return baseCDNUrl_ + path;
}

// Finds the file to read for an asset, the cached copy before the bundled one. Once an index is
// current, a cached file counts only if the index lists the path; before that, its presence is
// enough. The bundled path is returned on the word of the bundled index, without looking at the
// disk, so callers must still cope with a missing file.
std::optional<fs::path> XKAssetManager::fileSystemPath(const std::string& path) const {
    if (!platform::isSafeRelativePath(path)) return std::nullopt;
    auto current = currentAssetMap();
    if (!current || current->assetExistsInIndex(path)) {
        const std::string form = cacheForm(path);
        if (platform::isSafeRelativePath(form) && fileExists(cachesPath_ / form)) return cachesPath_ / form;
    }
    if (bundledAssetMap_->assetExistsInIndex(path)) {
        const std::string form = bundleForm(path);
        if (platform::isSafeRelativePath(form)) return mainBundlePath_ / form;
    }
    return std::nullopt;
}

// Gives the relative form under which a file really exists, cache before bundle. Unlike
// fileSystemPath it checks the disk in both places and consults neither index.
std::optional<std::string> XKAssetManager::fileSystemIndex(const std::string& path) const {
    if (!platform::isSafeRelativePath(path)) return std::nullopt;
    const std::string cache = cacheForm(path);
    if (fileExists(cachesPath_ / cache)) return cache;
    const std::string bundle = bundleForm(path);
    if (fileExists(mainBundlePath_ / bundle)) return bundle;
    return std::nullopt;
}

// Compares the checksum recorded for the local file with the one in the current index. With "a1"
// recorded and "b2" in the index the asset is outdated. A missing checksum on either side also
// counts as outdated, but with no index, or a path the index does not list, there is nothing to
// compare and the answer is false.
bool XKAssetManager::isOutdated(const std::string& path) const {
    auto current = currentAssetMap();
    if (!current) return false;
    auto info = current->assetInfoForPath(path);
    if (!info) return false;
    std::optional<std::string> recorded;
    if (auto key = fileSystemIndex(path)) {
        // Taken only around the lookup, after the index and the disk have been consulted. Code
        // that already holds operationMutex_ must not call this function.
        std::lock_guard lock(operationMutex_);
        if (auto it = downloadFileDictionary_.find(*key); it != downloadFileDictionary_.end()) recorded = it->second;
    }
    return !info->md5 || !recorded || *recorded != *info->md5;
}

// Reads on the calling thread and starts no download. An outdated copy is withheld unless the
// caller accepts one.
std::optional<std::string> XKAssetManager::localAssetForPath(const std::string& path, bool returnIfOutOfDate) const {
    auto file = fileSystemPath(path);
    if (!file) return std::nullopt;
    if (!returnIfOutOfDate && isOutdated(path)) return std::nullopt;
    return readWhole(*file);
}

// The caller must hold operationMutex_. The recorded checksum alone is not enough: the file may
// have been deleted since, and fileSystemPath does not check that a bundled file exists, hence the
// test at the end.
bool XKAssetManager::assetExistsWithCorrectMD5Locked(const std::string& path) const {
    auto current = currentAssetMap();
    auto md5 = current ? current->md5OfAsset(path) : std::nullopt;
    auto it = downloadFileDictionary_.find(path);
    if (!md5 || it == downloadFileDictionary_.end() || it->second != *md5) return false;
    auto file = fileSystemPath(path);
    return file && fileExists(*file);
}

bool XKAssetManager::assetExistsWithCorrectMD5AtPath(const std::string& path) const {
    std::lock_guard lock(operationMutex_);
    return assetExistsWithCorrectMD5Locked(path);
}

// Looks only in the caches folder, so a bundled asset that was merely seeded into the list does
// not count as downloaded. The lock is released before the disk is touched.
bool XKAssetManager::assetWasDownloaded(const std::string& path) const {
    {
        std::lock_guard lock(operationMutex_);
        if (!downloadFileDictionary_.count(path)) return false;
    }
    const std::string form = cacheForm(path);
    return platform::isSafeRelativePath(form) && fileExists(cachesPath_ / form);
}

std::optional<fs::path> XKAssetManager::absolutePathForAssetPath(const std::string& path, bool cacheBust) {
    // Resolved before the refresh is requested, so the result describes the files as they are now.
    // The request below has no callbacks and downloads only if the asset is missing or outdated.
    auto file = fileSystemPath(path);
    if (cacheBust) assetForPath(path, nullptr, nullptr);
    return file;
}

// --- downloaded list --------------------------------------------------------------------------

fs::path XKAssetManager::writeFileDictionaryPath() const {
    // Normalising removes the doubled slash that an empty prefix would leave:
    // "caches//XKDownloadedList.plist" becomes "caches/XKDownloadedList.plist".
    return fs::path(cachesPath_.string() + "/" + settings_->cacheAssetPrefix() + "/" + "XKDownloadedList.plist").lexically_normal();
}

// The caller must hold operationMutex_. The whole list is written each time, so after a failed
// write, which is only logged, the next successful one makes up for it.
bool XKAssetManager::writeFileDictionaryLocked() {
    platform::Dictionary dict;
    for (const auto& [key, md5] : downloadFileDictionary_) dict.set(key, md5);
    auto text = platform::PropertyList::serialize(platform::Value(std::move(dict)), platform::PropertyListFormat::XML);
    const fs::path file = writeFileDictionaryPath();
    if (!text || !platform::Paths::ensureDir(file.parent_path()) || !platform::writeFileAtomically(file, *text)) {
        platform::logError("Could not write the downloaded list %s", file.c_str());
        return false;
    }
    return true;
}

bool XKAssetManager::writeFileDictionary() {
    std::lock_guard lock(operationMutex_);
    return writeFileDictionaryLocked();
}

std::map<std::string, std::string> XKAssetManager::downloadFileDictionary() const {
    std::lock_guard lock(operationMutex_);
    // Returns a copy, which stays valid after the lock is released.
    return downloadFileDictionary_;
}

// --- scheduler --------------------------------------------------------------------------------

void XKAssetManager::queueAsset(const std::string& path, XKAssetPriority priorityKind, XKAssetDownloadSuccess success,
                                XKAssetDownloadFailure failure) {
    // Joins a caller to the pending download of a path or starts a new one. There is at most one
    // entry per path, and callbacks collect in it until its operation reports, so ten callers for
    // one file cause a single transfer.
    const int priority = static_cast<int>(priorityKind);
    // The cache form is tested as well, because the prefix added to the path comes from the
    // settings.
    if (!platform::isSafeRelativePath(path) || !platform::isSafeRelativePath(cacheForm(path))) {
        if (failure)
            loop_->post([failure, path] {
                failure(nullptr, platform::Error::withDescription(XKAssetManagerErrorDomain, XKAssetManagerErrorUnsafePath, "Refused asset path: " + path));
            });
        return;
    }
    std::lock_guard lock(operationMutex_);
    auto it = operationMap_.find(path);
    if (it != operationMap_.end()) {
        Entry& entry = it->second;
        if (success) entry.onSuccess.push_back(std::move(success));
        if (failure) entry.onFailure.push_back(std::move(failure));
        const XKAssetOperationPtr& op = entry.operation;
        // A running or finished operation is left alone, as is one waiting at the same or a higher
        // priority; the callbacks just added will be served by its report.
        if (op->isExecuting() || op->isFinished() || op->queuePriority() >= priority) return;
        // A waiting download at lower priority gives way; its callers are served by the new one.
        op->cancel();
        // Only the operation is exchanged; the callbacks stay in the entry. Should the cancelled
        // one still report, entrySucceeded and entryFailed ignore it, because the entry now names
        // another operation.
        entry.operation = operationForAsset(path);
        startOperation(entry.operation, priority);
        return;
    }
    Entry entry;
    entry.operation = operationForAsset(path);
    if (success) entry.onSuccess.push_back(std::move(success));
    if (failure) entry.onFailure.push_back(std::move(failure));
    auto op = entry.operation;
    // The entry must be in the map before the operation starts, since a report that finds no entry
    // is discarded.
    operationMap_.emplace(path, std::move(entry));
    startOperation(op, priority);
}

// The caller must hold operationMutex_. An asset whose recorded checksum and file are both current
// gets an operation that only reports success, so callers go through the same queue and callbacks
// whether or not a transfer is needed.
XKAssetOperationPtr XKAssetManager::operationForAsset(const std::string& path) {
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    if (assetExistsWithCorrectMD5Locked(path)) {
        // The block has to name its own operation, which exists only after create returns; the
        // holder is filled in afterwards. It is a weak pointer because the operation owns the
        // block, and a strong one would keep both alive for good.
        auto holder = std::make_shared<std::weak_ptr<XKAssetOperation>>();
        auto op = XKAssetBlockOperation::create([weak, path, holder] {
            auto self = weak.lock();
            if (!self) return;
            XKAssetResponse response;
            if (auto file = self->fileSystemPath(path)) response.localFilePath = file->string();
            // The response carries no body, so removeFileFromOperationMap skips the checksum
            // comparison.
            self->entrySucceeded(path, holder->lock(), response);
        });
        *holder = op;
        return op;
    }
    auto current = currentAssetMap();
    // The index's checksum is the cache-busting text, so the request address changes whenever the
    // file's content does.
    auto op = XKAssetDownloadOperation::createWithURL(cacheForm(path), makeFullUrl(path), current ? current->md5OfAsset(path) : std::nullopt,
                                                      cachesPath_, transport());
    op->setCompletionBlockWithSuccess(
        [weak, path](const std::shared_ptr<XKAssetDownloadOperation>& done, const std::string& body) {
            if (auto self = weak.lock())
                self->entrySucceeded(path, done, XKAssetResponse{done->localFilePath().string(), std::make_shared<const std::string>(body)});
        },
        [weak, path](const std::shared_ptr<XKAssetDownloadOperation>& done, const platform::Error& error) {
            if (auto self = weak.lock()) self->entryFailed(path, done, error);
        });
    return op;
}

void XKAssetManager::startOperation(const XKAssetOperationPtr& op, int priority) {
    // Set before the operation is added, so the queue receives it with its final priority.
    // queueAsset later compares against this same value.
    op->setQueuePriority(priority);
    if (priority == static_cast<int>(XKAssetPriority::VeryHigh)) {
        op->setThreadPriority(0.9);
        immediateQueue_->addOperation(op);
    } else {
        backgroundQueue_->addOperation(op);
    }
}

// Ends an entry: the operation must still be the one the entry names, otherwise the report comes
// from a replaced download and is dropped. Failure callbacks disappear with the entry.
void XKAssetManager::entrySucceeded(const std::string& path, const XKAssetOperationPtr& op, const XKAssetResponse& response) {
    std::vector<XKAssetDownloadSuccess> callbacks;
    {
        std::lock_guard lock(operationMutex_);
        auto it = operationMap_.find(path);
        if (it == operationMap_.end() || (op && it->second.operation != op)) return;
        // Moved out before the entry is erased and called after the lock is released, so a
        // callback may queue further assets, even the same path.
        callbacks = std::move(it->second.onSuccess);
        removeFileFromOperationMap(path, true, response.body.get());
    }
    for (auto& cb : callbacks)
        if (cb) cb(op, response);
}

void XKAssetManager::entryFailed(const std::string& path, const XKAssetOperationPtr& op, const platform::Error& error) {
    std::vector<XKAssetDownloadFailure> callbacks;
    {
        std::lock_guard lock(operationMutex_);
        auto it = operationMap_.find(path);
        if (it == operationMap_.end() || (op && it->second.operation != op)) return;
        // Follows the same order as entrySucceeded. The recorded checksum is left untouched, so an
        // older copy keeps its record.
        callbacks = std::move(it->second.onFailure);
        removeFileFromOperationMap(path, false);
    }
    for (auto& cb : callbacks)
        if (cb) cb(op, error);
}

// The caller must hold operationMutex_ and must already have taken the callbacks, because erasing
// the entry destroys them. On success the index's checksum is recorded; if the index has none for
// the path, the list stays as it was.
void XKAssetManager::removeFileFromOperationMap(const std::string& path, bool success, const std::string* body) {
    operationMap_.erase(path);
    if (success) {
        auto current = currentAssetMap();
        if (auto md5 = current ? current->md5OfAsset(path) : std::nullopt) {
            // Recorded under a checksum it does not have, a bad body would never be fetched again.
            if (body && !equalsIgnoringCase(md5ForData(*body), *md5)) {
                platform::logError("Download of %s does not match the asset index's checksum; it is not recorded", path.c_str());
                downloadFileDictionary_.erase(path);
            } else {
                downloadFileDictionary_[path] = *md5;
            }
        }
    }
    // Saving waits until no download is pending, so a run of many files rewrites the list once at
    // its end and not after each file. A failure that empties the map triggers the save too.
    if (operationMap_.empty()) writeFileDictionaryLocked();
}

// Forgets both the cached file and its recorded checksum, so the next request cannot take the copy
// for current. A bundled file is not touched.
void XKAssetManager::dropDownloadedAsset(const std::string& path) {
    std::lock_guard lock(operationMutex_);
    // A body that missed the index's checksum was never listed, but its copy is still cached.
    const std::string form = cacheForm(path);
    std::error_code ec;
    if (platform::isSafeRelativePath(form) && fs::remove(cachesPath_ / form, ec))
        platform::logInfo("Deleted the refused copy of %s", path.c_str());
    // With nothing recorded the list is unchanged and need not be written.
    if (!downloadFileDictionary_.erase(path)) return;
    platform::logInfo("Dropped %s from the downloaded list", path.c_str());
    writeFileDictionaryLocked();
}

std::size_t XKAssetManager::pendingDownloadCount() const {
    std::lock_guard lock(operationMutex_);
    return operationMap_.size();
}

XKAssetOperationPtr XKAssetManager::operationForPath(const std::string& path) const {
    std::lock_guard lock(operationMutex_);
    auto it = operationMap_.find(path);
    return it == operationMap_.end() ? nullptr : it->second.operation;
}

// --- requests ---------------------------------------------------------------------------------

void XKAssetManager::assetForPath(const std::string& path, XKAssetDataSuccess success, XKAssetFailure failure, bool returnIfOutOfDate) {
    request(path, std::move(success), nullptr, std::move(failure), false, returnIfOutOfDate);
}

void XKAssetManager::imageForPath(const std::string& path, XKAssetImageSuccess success, XKAssetFailure failure, bool returnIfOutOfDate) {
    request(path, nullptr, std::move(success), std::move(failure), true, returnIfOutOfDate);
}

bool XKAssetManager::isAbsoluteURL(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

void XKAssetManager::imageForURL(const std::string& url, XKAssetImageSuccess success, XKAssetFailure failure) {
    if (!isAbsoluteURL(url)) {
        if (failure)
            loop_->post([failure, url] {
                failure(nullptr, platform::Error::withDescription(XKAssetManagerErrorDomain, XKAssetManagerErrorUnsafePath, "Refused image address: " + url));
            });
        return;
    }
    // One folder per address, so that two addresses ending in the same file name keep apart.
    std::uint64_t hash = 14695981039346656037ull;
    // Mixes in each byte by exclusive or and multiplication; unsigned overflow simply wraps, so
    // the same address gives the same folder on every run.
    for (unsigned char c : url) hash = (hash ^ c) * 1099511628211ull;
    // Padded to sixteen hexadecimal digits, so all folder names have the same length: a hash of
    // 255 gives "remote_images/00000000000000ff".
    const std::string folder = fmt::format("remote_images/{:016x}", hash);
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    unmappedAssetForURL(
        url, folder,
        [weak, success, failure](const std::string& data) {
            auto self = weak.lock();
            if (!self) return;
            // Decoding goes to the worker thread, and the size check below runs back on the loop.
            self->dispatchCreateImageForData(std::make_shared<const std::string>(data), [success, failure](std::shared_ptr<const platform::Image> image) {
                if (hasPositiveSize(image.get())) {
                    if (success) success(image);
                } else if (failure) {
                    failure(nullptr, invalidSizeErrorForImage(image.get()));
                }
            });
        },
        std::move(failure));
}

void XKAssetManager::request(const std::string& path, XKAssetDataSuccess dataSuccess, XKAssetImageSuccess imageSuccess, XKAssetFailure failure,
                             bool isImage, bool returnIfOutOfDate) {
    if (path.empty()) {
        // An empty path is answered at once, within the call, with neither an operation nor an
        // error, while a refused path is answered later through the loop.
        if (failure) failure(nullptr, std::nullopt);
        return;
    }
    if (!platform::isSafeRelativePath(path)) {
        if (failure)
            loop_->post([failure, path] {
                failure(nullptr, platform::Error::withDescription(XKAssetManagerErrorDomain, XKAssetManagerErrorUnsafePath, "Refused asset path: " + path));
            });
        return;
    }
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    // Resolved on the calling thread; only the reading happens on the worker. An absent path is
    // passed on and comes back as absent data, which leads to the download at the end.
    const auto file = fileSystemPath(path);

    // Delivers the downloaded (or current) copy at response.localFilePath.
    auto deliverLocal = [weak, dataSuccess, imageSuccess, failure, isImage](const XKAssetOperationPtr& op, const XKAssetResponse& response,
                                                                         bool failureGetsOperation) {
        // Reads the stored file rather than response.body, which may still be gzip data and is
        // absent when no transfer was needed.
        auto self = weak.lock();
        if (!self) return;
        if (isImage) {
            self->dispatchCreateImageForPath(response.localFilePath, [imageSuccess, failure, op, failureGetsOperation](std::shared_ptr<const platform::Image> image) {
                if (hasPositiveSize(image.get())) {
                    if (imageSuccess) imageSuccess(image);
                } else if (failure) {
                    // The operation is passed along only for the refresh of an outdated copy;
                    // after a first download an undecodable image is reported without it.
                    failure(failureGetsOperation ? op : nullptr, invalidSizeErrorForImage(image.get()));
                }
            });
        } else {
            std::optional<fs::path> local;
            // Stays unset when the response names no file, so the load yields no data and the
            // failure below is reported.
            if (!response.localFilePath.empty()) local = response.localFilePath;
            self->dispatchLoadDataForPath(local, [dataSuccess, failure, op](std::optional<std::string> data) {
                if (data) {
                    if (dataSuccess) dataSuccess(*data);
                } else if (failure) {
                    // The list called the copy current but it cannot be read.
                    failure(op, platform::Error::withDescription(XKAssetManagerErrorDomain, XKAssetManagerErrorUnreadable, "The local copy could not be read"));
                }
            });
        }
    };

    // Continues on the loop with one of three outcomes: an outdated copy starts a refresh, a
    // current copy is delivered, and no readable copy leads to a download at the highest priority.
    dispatchLoadDataForPath(file, [weak, path, dataSuccess, imageSuccess, failure, isImage, returnIfOutOfDate,
                                   deliverLocal](std::optional<std::string> data) {
        auto self = weak.lock();
        if (!self) return;
        if (data && self->isOutdated(path)) {
            XKAssetDownloadSuccess refreshed;
            XKAssetDownloadFailure refreshFailed;
            // A caller that refuses outdated data waits for the refresh and gets its result.
            // Otherwise both callbacks stay empty, the refresh runs silently, and the copy at hand
            // is delivered below.
            if (!returnIfOutOfDate) {
                refreshed = [deliverLocal](const XKAssetOperationPtr& op, const XKAssetResponse& response) { deliverLocal(op, response, true); };
                refreshFailed = [failure](const XKAssetOperationPtr& op, const platform::Error& error) {
                    if (failure) failure(op, error);
                };
            }
            // Low priority sends the refresh to the background queue, behind no one who is waiting
            // for a missing file in the immediate queue.
            self->queueAsset(path, XKAssetPriority::Low, refreshed, refreshFailed);
            if (returnIfOutOfDate) {
                if (isImage && imageSuccess) {
                    self->dispatchCreateImageForData(std::make_shared<const std::string>(std::move(*data)), imageSuccess);
                } else if (!isImage && dataSuccess) {
                    dataSuccess(*data);
                }
            }
            return;
        }
        if (data) {
            if (isImage) {
                self->dispatchCreateImageForData(std::make_shared<const std::string>(std::move(*data)),
                                                 [imageSuccess, failure](std::shared_ptr<const platform::Image> image) {
                                                     if (hasPositiveSize(image.get())) {
                                                         if (imageSuccess) imageSuccess(image);
                                                     } else if (failure) {
                                                         failure(nullptr, invalidSizeErrorForImage(image.get()));
                                                     }
                                                 });
            } else if (dataSuccess) {
                dataSuccess(*data);
            }
            return;
        }
        // Nothing could be read, so the caller has nothing to show meanwhile; the request goes to
        // the immediate queue.
        self->queueAsset(
            path, XKAssetPriority::VeryHigh,
            [deliverLocal](const XKAssetOperationPtr& op, const XKAssetResponse& response) { deliverLocal(op, response, false); },
            [failure](const XKAssetOperationPtr& op, const platform::Error& error) {
                if (failure) failure(op, error);
            });
    });
}

void XKAssetManager::assetsForPaths(const std::vector<std::string>& paths,
                                    std::function<void(const std::map<std::string, std::string>&,
                                                       const std::map<std::string, std::shared_ptr<const platform::Image>>&)> success,
                                    XKAssetFailure failure, bool isImage, bool returnIfOutOfDate) {
    // Shared by the steps of one batch. The step function holds this state and the state holds the
    // function, which keeps the chain alive between callbacks; it must be cleared to release both.
    struct State {
        std::vector<std::string> paths;
        std::size_t index = 0;
        std::map<std::string, std::string> data;
        std::map<std::string, std::shared_ptr<const platform::Image>> images;
        std::function<void()> step;
    };
    auto state = std::make_shared<State>();
    state->paths = paths;
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    std::weak_ptr<State> weakState = state;
    // Loads one path, and its success callback advances the index and calls the step again, so the
    // files arrive strictly one after another. The first failure ends the chain: the failure
    // closure is called once and success is not called at all.
    state->step = [weak, weakState, state, success, failure, isImage, returnIfOutOfDate]() mutable {
        auto self = weak.lock();
        auto s = weakState.lock();
        if (!self || !s) return;
        // An empty list of paths lands here on the first step and succeeds with two empty maps.
        if (s->index >= s->paths.size()) {
            if (success) success(s->data, s->images);
            // Ends the chain's hold on itself once this step has returned.
            self->loop_->post([s] { s->step = nullptr; });
            return;
        }
        const std::string path = s->paths[s->index];
        auto onFailure = [s, failure, loop = self->loop_](const XKAssetOperationPtr& op, const std::optional<platform::Error>& error) {
            if (failure) failure(op, error);
            // Clearing is posted because resetting the function right here could destroy the
            // closure that is still running.
            loop->post([s] { s->step = nullptr; });
        };
        if (isImage) {
            self->imageForPath(path, [s, path](std::shared_ptr<const platform::Image> image) {
                // A null image leaves its path out of the result but does not stop the chain.
                if (image) s->images[path] = image;
                ++s->index;
                if (s->step) s->step();
            }, onFailure, returnIfOutOfDate);
        } else {
            self->assetForPath(path, [s, path](const std::string& data) {
                s->data[path] = data;
                ++s->index;
                if (s->step) s->step();
            }, onFailure, returnIfOutOfDate);
        }
    };
    // Calls a copy, so this closure survives even if the loop clears the stored one while the
    // first step is running.
    auto first = state->step;
    first();
}

// Queues all paths at low priority and collects the outcomes; a failed path is counted and does
// not stop the others. An empty list completes at once, without a progress report.
void XKAssetManager::updateAssetsForPaths(const std::vector<std::string>& paths, XKAssetBatchCompletion completion, XKAssetBatchProgress progress) {
    if (paths.empty()) {
        if (completion) completion({}, {});
        return;
    }
    struct Batch {
        std::vector<std::string> succeeded, failed, remaining;
        std::size_t total = 0;
    };
    auto batch = std::make_shared<Batch>();
    batch->remaining = paths;
    batch->total = paths.size();
    std::weak_ptr<XKAssetManager> weak = std::static_pointer_cast<XKAssetManager>(shared_from_this());
    auto report = [weak, batch, completion, progress](const std::string& path, bool ok) {
        auto self = weak.lock();
        if (!self) return;
        std::size_t n;
        std::vector<std::string> succeeded, failed;
        {
            // Guards the lists of the batch. The results are copied out under it, so that progress
            // and completion run without the lock.
            std::lock_guard lock(self->batchMutex_);
            (ok ? batch->succeeded : batch->failed).push_back(path);
            batch->remaining.erase(std::remove(batch->remaining.begin(), batch->remaining.end(), path), batch->remaining.end());
            n = batch->remaining.size();
            if (n == 0) {
                succeeded = batch->succeeded;
                failed = batch->failed;
            }
        }
        // The second argument is the number settled so far: for three different paths the first
        // report leaves two remaining and gives 1 of 3.
        if (progress) progress(path, batch->total - n, batch->total);
        if (n == 0 && completion) completion(succeeded, failed);
    };
    for (const auto& path : paths)
        queueAsset(path, XKAssetPriority::Low, [report, path](const XKAssetOperationPtr&, const XKAssetResponse&) { report(path, true); },
                   [report, path](const XKAssetOperationPtr&, const platform::Error&) { report(path, false); });
}

void XKAssetManager::unmappedAssetForPath(const std::string& path, XKAssetDataSuccess success, XKAssetFailure failure) {
    const auto slash = path.find_last_of('/');
    // The folder of the asset is kept in the caches: "a/b/c.png" is stored under "a/b", and a path
    // without a slash goes directly into the caches folder.
    unmappedAssetForURL(makeFullUrl(path), slash == std::string::npos ? std::string() : path.substr(0, slash), std::move(success), std::move(failure));
}

void XKAssetManager::unmappedAssetForURL(const std::string& url, const std::string& cachesDirectory, XKAssetDataSuccess success,
                                         XKAssetFailure failure) {
    // Built first even if no transfer follows, because the operation works out the local path from
    // the address. For a refused path that is empty; the operation is then started anyway and main
    // reports the error.
    auto op = XKAssetDownloadOperation::createForUnmappedURL(url, cachesDirectory, cachesPath_, transport());
    if (!op->localFilePath().empty()) {
        // A file already present is delivered at once, within this call and without asking the
        // server whether it has changed.
        if (auto data = readWhole(op->localFilePath())) {
            if (success) success(*data);
            return;
        }
    }
    op->setCompletionBlockWithSuccess(
        [success](const std::shared_ptr<XKAssetDownloadOperation>&, const std::string& body) {
            if (success) success(body);
        },
        [failure](const std::shared_ptr<XKAssetDownloadOperation>& done, const platform::Error& error) {
            if (failure) failure(done, error);
        });
    // Runs outside the queues and the pending entries, so it does not wait for the index, and
    // calls for the same address do not share a transfer. The operation keeps itself alive until
    // it reports.
    op->start();
}

// --- network ----------------------------------------------------------------------------------

void XKAssetManager::handleNetworkChange() {
    // Chooses the width of the immediate queue: on Wi-Fi the "Max" override applies, on any other
    // connection the "Min" one. An override of 0 means none, so the value comes from the settings.
    // The background queue keeps the width set in init.
    const bool wifi = reachability_->connectionKind() == platform::Reachability::kWifi;
    std::uint32_t count;
    if (wifi)
        count = overrideMaxConcurrentImmediateDownloadCount_ ? overrideMaxConcurrentImmediateDownloadCount_ : settings_->concurrentImmediateDownloadsOnWifi();
    else
        count = overrideMinConcurrentImmediateDownloadCount_ ? overrideMinConcurrentImmediateDownloadCount_ : settings_->concurrentImmediateDownloadsOn3GEdge();
    immediateQueue_->setMaxConcurrentOperationCount(count);
}

void XKAssetManager::setOverrideMaxConcurrentImmediateDownloadCount(std::uint32_t count) {
    // Applied at once through handleNetworkChange, though it shows only while on Wi-Fi; 0 returns
    // to the settings.
    overrideMaxConcurrentImmediateDownloadCount_ = count;
    handleNetworkChange();
}

void XKAssetManager::setOverrideMinConcurrentImmediateDownloadCount(std::uint32_t count) {
    overrideMinConcurrentImmediateDownloadCount_ = count;
    handleNetworkChange();
}

std::size_t XKAssetManager::immediateQueueWidth() const { return immediateQueue_->maxConcurrentOperationCount(); }
std::size_t XKAssetManager::backgroundQueueWidth() const { return backgroundQueue_->maxConcurrentOperationCount(); }

std::string XKAssetManager::md5ForData(const std::string& data) { return platform::crypto::hex(platform::crypto::md5(data)); }

platform::Error XKAssetManager::invalidSizeErrorForImage(const platform::Image* image) {
    // A null image, from a failed decode, is reported as zero by zero: "Invalid size for image:
    // 0.000000x0.000000."
    const double w = image ? image->width() : 0.0;
    const double h = image ? image->height() : 0.0;
    return platform::Error::withDescription(XKAssetManagerErrorDomain, XKAssetManagerErrorInvalidImageSize,
                                            fmt::format("Invalid size for image: {:f}x{:f}.", w, h));
}

// --- background work --------------------------------------------------------------------------

void XKAssetManager::workerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(workerMutex_);
            // The condition is tested again after each wake-up, so a spurious one does no harm,
            // and a task added before the wait began is not missed.
            workerWake_.wait(lock, [&] { return workerStop_ || !workerTasks_.empty(); });
            if (workerStop_) return;
            task = std::move(workerTasks_.front());
            workerTasks_.pop_front();
        }
        // Runs without the mutex, so dispatch can add work meanwhile. With a single worker the
        // tasks run one at a time, in the order they were added.
        task();
    }
}

void XKAssetManager::dispatch(std::function<void()> work) {
    {
        std::lock_guard lock(workerMutex_);
        workerTasks_.push_back(std::move(work));
    }
    workerWake_.notify_one();
}

void XKAssetManager::dispatchLoadDataForPath(std::optional<fs::path> path, std::function<void(std::optional<std::string>)> done) {
    // The task captures the loop and not the manager, so it needs no check that the manager still
    // exists; callbacks that use the manager lock their own weak pointer. An unset path still
    // makes the round trip, so done always arrives through the loop.
    dispatch([path = std::move(path), done = std::move(done), loop = loop_]() mutable {
        std::optional<std::string> data;
        if (path) data = readWhole(*path);
        loop->post([done = std::move(done), data = std::move(data)]() mutable { done(std::move(data)); });
    });
}

void XKAssetManager::dispatchCreateImageForPath(fs::path path, std::function<void(std::shared_ptr<const platform::Image>)> done) {
    dispatch([path = std::move(path), done = std::move(done), loop = loop_]() mutable {
        std::shared_ptr<const platform::Image> image;
        // The path is passed as the name because the file name can carry the image's scale. An
        // unreadable file gives a null image, as a failed decode does.
        if (auto data = readWhole(path)) image = decodeImage(*data, path.string());
        loop->post([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

void XKAssetManager::dispatchCreateImageForData(std::shared_ptr<const std::string> data, std::function<void(std::shared_ptr<const platform::Image>)> done) {
    // The shared pointer hands the bytes to the worker without copying them and keeps them alive
    // until decoding is over.
    dispatch([data = std::move(data), done = std::move(done), loop = loop_]() mutable {
        std::shared_ptr<const platform::Image> image = data ? decodeImage(*data, "") : nullptr;
        loop->post([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}
