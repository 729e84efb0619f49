/*
 * Keeps game data as database files in one folder per version and moves the client from one
 * version to the next. The names of the using, loading and previous folders live in memory and in
 * a key-value store, and startup reads them before load or start can act on them. load fetches a
 * version, the download is checked by opening it, and downloadingCompleted makes its folder the
 * one in use. After activateCurrentGameData has seen that switch, start opens the file, falling
 * back to the previous folder or the bundle's copy. Readers share one XKDatabaseQueue, and
 * replacing it clears the row cache.
 */
#include "services/XKGameDataLoader.h"

#include <unistd.h>

#include "kit/XKGlobalStorageManager.h"
#include "kit/assets/XKAssetManager.h"

#include <sqlcipher/sqlite3.h>

#include <cmath>
#include <map>
#include <set>
#include <system_error>

#include "platform/Bundle.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

PLATFORM_CLASS_IMPL(XKGameDataLoader, platform::Object)

XKGameDataLoader::XKGameDataLoader() = default;
XKGameDataLoader::~XKGameDataLoader() = default;

std::shared_ptr<XKGameDataLoader> XKGameDataLoader::create() { return std::shared_ptr<XKGameDataLoader>(new XKGameDataLoader()); }

namespace fs = std::filesystem;

namespace {
// These strings are the saved format of the loader's state. If the using key were renamed, startup
// would find no folder in use and go back to the default one.
constexpr const char* kCdnKey = "game_data_cdn";
constexpr const char* kPreviousKey = "game_data_previous";
constexpr const char* kUsingKey = "game_data_using_new";
constexpr const char* kLoadingKey = "game_data_loading";
constexpr const char* kStartTimeKey = "game_data_start_time";
// Holds 2 while downloadingCompleted is changing the folder names and 0 once they are saved.
constexpr const char* kCompletedStateKey = "game_data_completed_state";
// Set just before start opens the database and removed after a good open, so a value that remains
// means the opening failed or the process ended during it.
constexpr const char* kLoadingTablesKey = "game_data_loading_tables";

std::mutex& gameDataLoaderMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<XKGameDataLoader>& gameDataLoaderSlot() {
    static std::shared_ptr<XKGameDataLoader> loader;
    return loader;
}

struct Registry {
    std::mutex mutex;
    // In order of registration, with one entry per table name. The class pointers are not owned,
    // so a registered ClassInfo must live as long as the registry.
    std::vector<std::pair<std::string, const platform::ClassInfo*>> entries;
};
// Built on first use, so a registration made during static initialization finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

// --- collaborators -----------------------------------------------------------------------------

struct XKUserDefaultsGameDataStore::Impl {
    explicit Impl(fs::path f) : defaults(std::move(f)) {}
    platform::UserDefaults defaults;
};
XKUserDefaultsGameDataStore::XKUserDefaultsGameDataStore(fs::path file) : impl_(std::make_unique<Impl>(std::move(file))) {}
XKUserDefaultsGameDataStore::~XKUserDefaultsGameDataStore() = default;
std::optional<platform::Value> XKUserDefaultsGameDataStore::objectForKey(const std::string& key) const {
    return impl_->defaults.objectForKey(key);
}
void XKUserDefaultsGameDataStore::setObject(const std::string& key, platform::Value value) {
    impl_->defaults.setObject(key, std::move(value));
}
void XKUserDefaultsGameDataStore::removeObject(const std::string& key) { impl_->defaults.removeObject(key); }
bool XKUserDefaultsGameDataStore::synchronize() { return impl_->defaults.synchronize(); }

std::optional<platform::Value> XKGlobalStoreGameDataStore::objectForKey(const std::string& key) const {
    return XKGlobalStorageManager::sharedInstance().objectForKey(key);
}
void XKGlobalStoreGameDataStore::setObject(const std::string& key, platform::Value value) {
    // The storage manager takes the value first and the key second, the reverse of this interface.
    XKGlobalStorageManager::sharedInstance().setObject(value, key);
}
void XKGlobalStoreGameDataStore::removeObject(const std::string& key) {
    XKGlobalStorageManager::sharedInstance().removeObjectForKey(key);
}
bool XKGlobalStoreGameDataStore::synchronize() { return XKGlobalStorageManager::sharedInstance().synchronize(); }

void XKAssetManagerGameDataSource::assetForPath(const std::string& path, Success success, Failure failure) {
    XKAssetManager::defaultAssetManager()->assetForPath(
        path, [success](const std::string& data) { success(data); },
        [failure, path](const XKAssetOperationPtr&, const std::optional<platform::Error>& error) {
            // The error is optional here but the caller's handler needs one, so a general error
            // naming the path fills the gap.
            failure(error ? *error : platform::Error::withDescription("XKAssetManagerErrorDomain", 0, "download of " + path + " failed"));
        });
}

void XKAssetManagerGameDataSource::dropAsset(const std::string& path) { XKAssetManager::defaultAssetManager()->dropDownloadedAsset(path); }

void XKHttpGameDataAssetSource::assetForPath(const std::string& path, Success success, Failure failure) {
    platform::HttpRequest request;
    // The two parts are joined as they are. Paths from downloadDatabase begin with "sqlite/", so
    // the base has to end with its own slash.
    request.url = baseUrl_ + path;
    request.timeout = 120;
    request.stallTimeout = 30;  // a transfer that stops sending fails instead of holding the load
    platform::HttpClient::shared().send(std::move(request), [success, failure](platform::HttpResult result) {
        // Transport errors are handled first, because the status check below needs a response to
        // read.
        if (!result.ok()) return failure(*result.error);
        // Only 200 to 299 counts as success; a 404 page, for example, must not reach the caller as
        // database bytes.
        if (result.response->status < 200 || result.response->status >= 300)
            return failure(platform::Error::withDescription(XKGameDataLoader::kErrorDomain, result.response->status,
                                                            "download failed with status " + std::to_string(result.response->status)));
        success(std::move(result.response->body));
    });
}

// --- shared instance and registry --------------------------------------------------------------

std::shared_ptr<XKGameDataLoader> XKGameDataLoader::sharedInstance() {
    // The lock covers both the test and the creation, so two first callers get the same loader.
    std::lock_guard<std::mutex> lock(gameDataLoaderMutex());
    auto& slot = gameDataLoaderSlot();
    if (!slot) slot = create();
    return slot;
}

// The old loader is moved out under the lock but released after it, so its destructor can't run
// while the mutex is held. Setting null makes the next sharedInstance call create a new loader.
// The cache is cleared because its rows may have come from the old loader's database.
void XKGameDataLoader::setSharedInstance(std::shared_ptr<XKGameDataLoader> loader) {
    std::shared_ptr<XKGameDataLoader> old;
    {
        std::lock_guard<std::mutex> lock(gameDataLoaderMutex());
        old = std::exchange(gameDataLoaderSlot(), std::move(loader));
    }
    XKStaticObject::clearObjectAndQueryCache();
}

// Registering a table again replaces its class in place, so the table keeps its position in the
// list.
void XKGameDataLoader::registerTableName(const std::string& table, const platform::ClassInfo& cls) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& e : r.entries) {
        if (e.first == table) {
            e.second = &cls;
            return;
        }
    }
    r.entries.emplace_back(table, &cls);
}

// Returns a copy, so the caller can walk it without the lock and doesn't see later registrations.
std::vector<std::pair<std::string, const platform::ClassInfo*>> XKGameDataLoader::tableNamesMap() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries;
}

// Classes are compared by the address of their ClassInfo. A class registered for several tables
// gives the one registered first, and an unknown class gives an empty string.
std::string XKGameDataLoader::tableNameFromClassType(const platform::ClassInfo& cls) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& e : r.entries)
        if (e.second == &cls) return e.first;
    return {};
}

const platform::ClassInfo* XKGameDataLoader::classFromTableType(const std::string& table) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& e : r.entries)
        if (e.first == table) return e.second;
    return nullptr;
}

// --- helpers -----------------------------------------------------------------------------------

XKGameDataStore& XKGameDataLoader::store() {
    // The global store is used unless another one is in place by the first access.
    if (!store_) store_ = std::make_shared<XKGlobalStoreGameDataStore>();
    return *store_;
}

platform::MainLoop& XKGameDataLoader::loop() {
    if (!loop_) loop_ = platform::MainLoop::mainShared();
    return *loop_;
}

// A missing value removes the key, which is how "no such folder" is saved. The caller has to
// synchronize afterwards, so that several changes can share one write.
void XKGameDataLoader::storeString(const char* key, const std::optional<std::string>& value) {
    if (value) store().setObject(key, platform::Value(*value));
    else store().removeObject(key);
}

std::optional<std::string> XKGameDataLoader::storedString(const char* key) const {
    // store() may have to create the default store, which a const method can't do directly.
    auto* self = const_cast<XKGameDataLoader*>(this);
    auto v = self->store().objectForKey(key);
    // A stored value of another type is treated as absent, so it can't become a folder name.
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

bool XKGameDataLoader::directoryPathExists(const std::optional<fs::path>& path) {
    std::error_code ec;
    return path && fs::is_directory(*path, ec);
}
bool XKGameDataLoader::filePathExists(const std::optional<fs::path>& path) {
    std::error_code ec;
    return path && fs::exists(*path, ec);
}
// False covers an existing path as well as a failure, so the result only tells whether this call
// made the folder.
bool XKGameDataLoader::createDirectoryPath(const std::optional<fs::path>& path) {
    std::error_code ec;
    if (!path || fs::exists(*path, ec)) return false;
    return fs::create_directories(*path, ec);
}
bool XKGameDataLoader::deleteDirectoryPath(const std::optional<fs::path>& path) {
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return false;
    // On an error remove_all returns the largest unsigned value, which is also above zero, so the
    // error code has to be tested as well.
    return fs::remove_all(*path, ec) > 0 && !ec;
}
// An existing target is left as it is and gives false; nothing is merged into it.
bool XKGameDataLoader::copyDirectory(const std::optional<fs::path>& from, const std::optional<fs::path>& to) {
    std::error_code ec;
    if (!from || !to || fs::exists(*to, ec)) return false;
    if (to->has_parent_path()) fs::create_directories(to->parent_path(), ec);
    // Copied beside the target and renamed into place: a copy cut short (a full disk) leaves no
    // partial folder that a later start would take for the data. A copy left by a killed process
    // is swept at start like any stale temporary file.
    fs::path tmp = *to;
    // For a target "v7" and process 4711 this gives "v7.tmp.4711.0" in the same parent folder,
    // which lets the rename work without copying again.
    tmp += ".tmp." + std::to_string(::getpid()) + ".0";
    fs::remove_all(tmp, ec);
    fs::copy(*from, tmp, fs::copy_options::recursive, ec);
    if (!ec) fs::rename(tmp, *to, ec);
    if (ec) {
        platform::logError("game data: cannot copy %s to %s: %s", from->c_str(), to->c_str(), ec.message().c_str());
        std::error_code ignored;
        fs::remove_all(tmp, ignored);
        return false;
    }
    return true;
}

// Asking for the path also creates the folder, so callers can build on it without checking.
fs::path XKGameDataLoader::gameDataDirectoryPath() const {
    const fs::path dir = platform::Paths::caches() / "game_data_dbs";
    platform::Paths::ensureDir(dir);
    return dir;
}

namespace {
// A version name is one folder name under the data folder; anything else (from the server or a
// damaged store) names no folder.
bool isSafeDirectoryName(const std::string& name) {
    // These names become paths that deleteDirectoryPath removes with all their contents. An empty
    // name or "." would mean the whole data folder, ".." its parent, and a slash could lead
    // elsewhere. Dots within a name are fine, as in "1.2".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}
}  // namespace

std::optional<fs::path> XKGameDataLoader::usingDirectoryPath() const {
    if (!usingDirectory_ || !isSafeDirectoryName(*usingDirectory_)) return std::nullopt;
    return gameDataDirectoryPath() / *usingDirectory_;
}
std::optional<fs::path> XKGameDataLoader::loadingDirectoryPath() const {
    if (!loadingDirectory_ || !isSafeDirectoryName(*loadingDirectory_)) return std::nullopt;
    return gameDataDirectoryPath() / *loadingDirectory_;
}
std::optional<fs::path> XKGameDataLoader::previousDirectoryPath() const {
    if (!previousDirectory_ || !isSafeDirectoryName(*previousDirectory_)) return std::nullopt;
    return gameDataDirectoryPath() / *previousDirectory_;
}

// With localization "en" and a pass phrase the name is "GameDataProvider_en_cerod.db"; with
// neither it is "GameDataProvider.db". Both parts come from load, which sets them even when it
// gets no version, and a change of either makes start look for another file in the same folder.
std::string XKGameDataLoader::gameDatabaseName() const {
    std::string name = "GameDataProvider";
    if (localization_) name += "_" + *localization_;
    if (cerodPassword_) name += "_cerod";
    return name + ".db";
}

// The caller shares ownership, so the queue object outlives a swap on another thread. It may be
// closed by then, in which case inDatabase returns false and runs nothing.
std::shared_ptr<XKDatabaseQueue> XKGameDataLoader::gameDataDatabaseQueue() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_;
}

// --- start-up ----------------------------------------------------------------------------------

void XKGameDataLoader::initializeWithDefaultGameDataDirectory(const std::string& defaultDirectory, const std::string& prefix) {
    defaultGameDataDirectory_ = defaultDirectory;
    gameDataPrefix_ = prefix;
    startup();
}

// Needs defaultGameDataDirectory_ to be set already, since that is the fallback for a store
// without a using folder. Until this has run, load can't recognise the version in use.
void XKGameDataLoader::startup() {
    cdn_ = storedString(kCdnKey);
    previousDirectory_ = storedString(kPreviousKey);
    usingDirectory_ = storedString(kUsingKey);
    loadingDirectory_ = storedString(kLoadingKey);
    if (auto t = store().objectForKey(kStartTimeKey)) startTime_ = t->doubleValue();
    auto cs = store().objectForKey(kCompletedStateKey);
    completedState_ = cs ? static_cast<std::int32_t>(cs->intValue()) : 0;
    // With no folder in use saved, as on a first run, the default becomes the one in use and is
    // written at once, so the next start reads the same state.
    if (!usingDirectory_) {
        usingDirectory_ = defaultGameDataDirectory_;
        if (cdn_) storeString(kCdnKey, cdn_);
        if (previousDirectory_) storeString(kPreviousKey, previousDirectory_);
        if (usingDirectory_) storeString(kUsingKey, usingDirectory_);
        if (loadingDirectory_) storeString(kLoadingKey, loadingDirectory_);
        store().setObject(kCompletedStateKey, platform::Value(completedState_));
        store().synchronize();
    }
    tableMD5InfoMapping_ = platform::Dictionary();
    // Starting equal means activateCurrentGameData reports no switch until a download changes the
    // using folder.
    activeDirectory_ = usingDirectory_;
}

platform::Dictionary XKGameDataLoader::loadingDetails() {
    platform::Dictionary d;
    // A folder that is named in the store but gone from the disk is reported as the default one.
    if (usingDirectory_ && directoryPathExists(usingDirectoryPath())) d.set("using", platform::Value(*usingDirectory_));
    else d.set("using", platform::Value(defaultGameDataDirectory_.value_or("")));
    if (!activeDirectory_) activeDirectory_ = std::string();
    d.set("active", platform::Value(*activeDirectory_));
    return d;
}

// --- loading -----------------------------------------------------------------------------------

void XKGameDataLoader::load(const std::optional<std::string>& version, const std::optional<std::string>& cdn,
                            std::weak_ptr<XKGameDataLoaderDelegate> delegate, bool forceReloadMissingData,
                            const std::optional<std::string>& localization, const std::optional<std::string>& cerodPassword) {
    XKLocalizer::sharedInstance()->setLocale(localization);
    forceReloadMissingData_ = forceReloadMissingData;
    // Each load gets its own retry, whatever happened to the one before.
    backoff_ = 0;
    consecutiveFailures_ = 0;
    delegate_ = std::move(delegate);
    localization_ = localization;
    cerodPassword_ = cerodPassword;
    // A call without a version only changes the settings above; it starts no download and doesn't
    // call the delegate.
    if (!version) return;
    // The wanted version is already in use. With "v7" in use and "v8" loading, a request for "v7"
    // cancels "v8", deletes its folder and reports success. A new download of "v7" happens only
    // when forced and its database file is missing.
    if (usingDirectory_ && *version == *usingDirectory_) {
        bool downloadAgain = false;
        if (loadingDirectory_ && *loadingDirectory_ != *version) {
            deleteDirectoryPath(loadingDirectoryPath());
            loadingDirectory_.reset();
            ++downloadGeneration_;  // a reply of the cancelled download is ignored
            downloading_ = false;
            store().removeObject(kLoadingKey);
            store().synchronize();
        } else if (forceReloadMissingData_ && !filePathExists(*usingDirectoryPath() / gameDatabaseName())) {
            downloadAgain = true;
        }
        if (!downloadAgain) {
            notifyFinished();
            return;
        }
    }
    if (!cdn) return;
    // Checked before the name is saved, so a bad one reaches neither the store nor a path.
    if (!isSafeDirectoryName(*version)) {
        notifyFailed(platform::Error::withDescription(kErrorDomain, 2, "bad data version name"));
        return;
    }
    cdn_ = cdn;
    loadingDirectory_ = version;
    storeString(kCdnKey, cdn_);
    // Saved before the first byte arrives, so that after a killed process reset and
    // restorePrevious still know which partial folder to delete.
    storeString(kLoadingKey, loadingDirectory_);
    store().synchronize();
    downloading_ = true;
    // Makes replies to an earlier load stale; downloadDatabase takes its copy of the number after
    // this.
    ++downloadGeneration_;
    auto self = sharedAs<XKGameDataLoader>();
    // Posted to the loop so that load returns before the download begins. The captured pointer
    // keeps the loader alive until then.
    loop().post([self] { self->downloadDatabase(); });
}

void XKGameDataLoader::downloadDatabase() {
    if (!loadingDirectory_) return;
    // For version "v8" in plain naming this is "sqlite/v8/GameDataProvider.db". start builds the
    // same string to drop a refused file, so the two must stay alike.
    const std::string path = "sqlite/" + *loadingDirectory_ + "/" + gameDatabaseName();
    if (triedFullSetAtLeastOnce_ && consecutiveFailures_ > 4) return;
    std::weak_ptr<XKGameDataLoader> weak = sharedAs<XKGameDataLoader>();
    // Each callback compares this copy with the current number and gives up when they differ. If a
    // download began at 3 and a new load raised the number to 4, the late reply of 3 writes no
    // file and reports nothing. The weak pointer does the same for a loader that is gone.
    const std::uint64_t generation = downloadGeneration_;
    auto attempt = [weak, path, generation] {
        auto self = weak.lock();
        if (!self || generation != self->downloadGeneration_) return;
        if (!self->assets_) self->assets_ = std::make_shared<XKAssetManagerGameDataSource>();
        self->assets_->assetForPath(
            path,
            [weak, generation, path](std::string bytes) {
                auto s = weak.lock();
                if (!s || generation != s->downloadGeneration_) return;
                // Stopped before the write, so an empty reply can't replace a file already in the
                // folder.
                if (bytes.empty()) {
                    s->downloadFailed(platform::Error::withDescription(kErrorDomain, 3, "the game data download is empty"));
                    return;
                }
                const auto dir = s->loadingDirectoryPath();
                if (!dir) return s->downloadFailed(platform::Error::withDescription(kErrorDomain, 2, "bad data version name"));
                if (!directoryPathExists(dir)) createDirectoryPath(dir);
                // A failed write leaves whatever good file was there and counts as a failed download.
                const fs::path file = *dir / s->gameDatabaseName();
                if (!platform::writeFileAtomically(file, bytes))
                    return s->downloadFailed(platform::Error::withDescription(kErrorDomain, 4, "the game data could not be written"));
                // Bytes the checks refuse count as a failed download too. They may be a copy the
                // asset manager kept from an earlier process (one killed before it opened them):
                // dropped, the retry fetches the file afresh, in this same start.
                if (auto checked = s->openCheckedDatabase(file)) {
                    checked->close();
                } else {
                    std::error_code ignored;
                    // A refused file must not stay, or a later forced load would find it and take
                    // the version as complete.
                    fs::remove(file, ignored);
                    s->assets_->dropAsset(path);
                    return s->downloadFailed(platform::Error::withDescription(kErrorDomain, 5, "the game data download was refused"));
                }
                s->consecutiveFailures_ = 0;
                s->backoff_ = 0;
                s->downloadingCompleted();
            },
            [weak, generation](platform::Error error) {
                auto s = weak.lock();
                if (!s || generation != s->downloadGeneration_) return;
                s->downloadFailed(error);
            });
    };
    // The back-off waits on the loop's clock, not on a sleeping thread.
    if (backoff_ > 0) loop().after(backoff_, attempt);
    else attempt();
}

// Allows one retry for each load. The first failure sets the count to 1 and the back-off to (2^1 -
// 1) * 0.5 = 0.5, then tries again; the second failure finds the count at 1 and goes to the
// delegate.
void XKGameDataLoader::downloadFailed(const platform::Error& error) {
    if (consecutiveFailures_ >= 1) {
        notifyFailed(error);
        return;
    }
    consecutiveFailures_ = 1;
    backoff_ = (std::pow(2.0, consecutiveFailures_) - 1) * 0.5;
    if (consecutiveFailures_ <= 5) downloadDatabase();
}

// Moves each folder name one step along. With previous "v6", using "v7" and loading "v8", the
// result is previous "v7", using "v8", no loading folder, and "v6" is deleted. The open connection
// is not touched, so readers stay on "v7" until activateCurrentGameData and start have run.
void XKGameDataLoader::downloadingCompleted() {
    const auto oldPrevious = previousDirectory_;
    completedState_ = 2;
    store().setObject(kCompletedStateKey, platform::Value(completedState_));
    store().synchronize();
    previousDirectory_ = usingDirectory_;
    usingDirectory_ = loadingDirectory_;
    loadingDirectory_.reset();
    storeString(kPreviousKey, previousDirectory_);
    storeString(kUsingKey, usingDirectory_);
    storeString(kLoadingKey, loadingDirectory_);
    completedState_ = 0;
    store().setObject(kCompletedStateKey, platform::Value(completedState_));
    store().synchronize();
    // Deleted only after the new names are saved, so the store doesn't point at a removed folder.
    // The comparison matters when going back: with previous "v6" and using "v7", a download of
    // "v6" makes the old previous folder the one in use, and it must stay.
    if (oldPrevious && oldPrevious != usingDirectory_ && isSafeDirectoryName(*oldPrevious))
        deleteDirectoryPath(gameDataDirectoryPath() / *oldPrevious);
    downloading_ = false;
    notifyFinished();
}

void XKGameDataLoader::notifyFinished() {
    // The delegate is held weakly; if it is gone, the result is dropped without a message.
    if (auto d = delegate_.lock()) d->loadFinished();
}
void XKGameDataLoader::notifyFailed(const platform::Error& error) {
    if (auto d = delegate_.lock()) d->loadFailedWithError(error);
}

// --- opening -----------------------------------------------------------------------------------

void XKGameDataLoader::activateCurrentGameData() {
    // Opens nothing itself. Clearing alreadyLoaded_ makes the next start open the new folder
    // instead of returning at once.
    if (activeDirectory_ != usingDirectory_) {
        alreadyLoaded_ = false;
        activeDirectory_ = usingDirectory_;
    }
}

bool XKGameDataLoader::start() {
    if (alreadyLoaded_) return true;
    const auto usingPath = usingDirectoryPath();
    // A missing folder is normally refilled from the bundle, but not under a forced reload.
    const bool usingMissing = !directoryPathExists(usingPath) && !forceReloadMissingData_;
    // Covers a default folder that exists but lacks the file of the current name, for instance
    // after the localization changed. Only the default folder qualifies, because the bundle holds
    // that version and no downloaded one.
    const bool defaultFileMissing = !filePathExists(usingPath ? std::optional<fs::path>(*usingPath / gameDatabaseName()) : std::nullopt) &&
                                    usingDirectory_ && defaultGameDataDirectory_ && *usingDirectory_ == *defaultGameDataDirectory_;
    if ((usingMissing || defaultFileMissing) && !resetFromBundle()) return false;
    store().setObject(kLoadingTablesKey, platform::Value(true));
    store().synchronize();
    if (loadDatabase()) {
        store().removeObject(kLoadingTablesKey);
        store().synchronize();
        alreadyLoaded_ = true;
        return true;
    }
    // A fetched file the checks refused would otherwise be served from the cache at every start.
    if (usingDirectory_) {
        if (!assets_) assets_ = std::make_shared<XKAssetManagerGameDataSource>();
        // Has to come before restorePrevious, which changes usingDirectory_ and with it the path
        // to drop.
        assets_->dropAsset("sqlite/" + *usingDirectory_ + "/" + gameDatabaseName());
    }
    if (restorePrevious()) {
        store().removeObject(kLoadingTablesKey);
        store().synchronize();
        alreadyLoaded_ = true;
    }
    // False says that the using folder did not open. If restorePrevious found a substitute, that
    // one is already open and the next start returns true.
    return false;
}

// Closes the old database first, so after a failure there is no queue at all rather than one for
// the wrong version. The slow check of the new file runs before queueMutex_ is taken, so callers
// of gameDataDatabaseQueue don't wait for it.
bool XKGameDataLoader::loadDatabase() {
    closeCurrentDatabase();
    const auto dir = usingDirectoryPath();
    if (!dir) return false;
    auto queue = openCheckedDatabase(*dir / gameDatabaseName());
    if (!queue) return false;
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_ = std::move(queue);
    return true;
}

// The single way in for a database file: the downloaded file and the one to be used both pass
// here. Gives null for a missing, empty or refused file, otherwise a queue that is ready for
// queries.
std::shared_ptr<XKDatabaseQueue> XKGameDataLoader::openCheckedDatabase(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return nullptr;
    // An empty file would open as an empty database that passes the integrity check.
    if (fs::file_size(file, ec) == 0 || ec) {
        platform::logError("game data: %s is empty", file.string().c_str());
        return nullptr;
    }
    // The engine gets the prefixed name when there is a pass phrase, while the queue below gets
    // the plain path, which updateWithGameDataChanges later uses to copy the file.
    const std::string engineName = cerodPassword_ ? xkcerod::nameFor(*cerodPassword_, file.string()) : file.string();
    std::string error;
    auto db = XKDatabase::open(engineName, true, &error);
    if (!db) {
        // The engine name may carry the pass phrase: only the file path is logged.
        platform::logError("game data: cannot open %s: %s", file.string().c_str(), error.c_str());
        return nullptr;
    }
    auto queue = XKDatabaseQueue::create(std::move(db), file.string());
    bool ok = false;
    queue->inDatabase([&](XKDatabase& d) { ok = openDatabase(d); });
    if (!ok) {
        platform::logError("game data: %s refused (key or integrity check)", file.string().c_str());
        queue->close();
        return nullptr;
    }
    return queue;
}

bool XKGameDataLoader::openDatabase(XKDatabase& db) {
    // The compressed form needs no key, because its file layer decodes pages with the pass phrase
    // in the name. For the key form a wrong key isn't noticed here but by the integrity check,
    // which is the first to read pages.
    if (!cerodPassword_ && !db.setKey(fastInverseSquareRoot())) return false;
    return checkIntegrityOfDatabase(db);
}

bool XKGameDataLoader::checkIntegrityOfDatabase(XKDatabase& db) {
    bool allOk = true;
    const bool ran = db.query("PRAGMA integrity_check", [&](const platform::Dictionary& row) {
        const auto& first = row.begin()->second;
        // A sound database gives a single row "ok"; otherwise the rows describe problems, and the
        // first of them ends the check. Stopping early still makes query return true, hence the
        // separate flag. An engine error, as with a wrong key, shows in `ran`.
        if (!first.isString() || first.string() != "ok") {
            allOk = false;
            return false;
        }
        return true;
    });
    return ran && allOk;
}

bool XKGameDataLoader::closeCurrentDatabase() {
    std::shared_ptr<XKDatabaseQueue> old;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // The pointer is taken out under the lock but closed outside it, since close waits for a
        // running block. If that block asked for gameDataDatabaseQueue while the lock was held
        // here, both would wait forever.
        old = std::move(queue_);
        queue_.reset();
    }
    if (old) old->close();
    XKStaticObject::clearObjectAndQueryCache();
    return true;
}

// Installs the queue as given, without the key and integrity steps of openCheckedDatabase, so the
// caller must pass one that is ready to read. Null leaves the loader without a database.
void XKGameDataLoader::useDatabaseQueue(std::shared_ptr<XKDatabaseQueue> queue) {
    closeCurrentDatabase();
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_ = std::move(queue);
}

// Gives up the using and loading folders and goes back to the previous one, or to the bundle when
// there is none or it doesn't open either. With previous "v6", using "v7" and loading "v8", both
// "v7" and "v8" are deleted and "v6" is opened.
bool XKGameDataLoader::restorePrevious() {
    const auto previous = storedString(kPreviousKey);
    const auto loading = storedString(kLoadingKey);
    const auto usingDir = storedString(kUsingKey);
    for (const auto& name : {loading, usingDir})
        if (name && isSafeDirectoryName(*name)) deleteDirectoryPath(gameDataDirectoryPath() / *name);
    bool result = false;
    if (previous) {
        usingDirectory_ = previousDirectory_ = previous;
        activeDirectory_ = previous;
        previousDirectory_.reset();
        loadingDirectory_.reset();
        result = loadDatabase();
        // The previous key is still in the store at this point, so the reset inside
        // resetFromBundle finds the folder that failed and deletes it.
        if (!result && resetFromBundle()) result = loadDatabase();
    } else if (resetFromBundle()) {
        result = loadDatabase();
    }
    store().removeObject(kPreviousKey);
    store().removeObject(kLoadingKey);
    // Saves whichever folder the steps above settled on, so the next startup begins there.
    storeString(kUsingKey, usingDirectory_);
    store().synchronize();
    return result;
}

// Works from the saved names, not from the members, and leaves the members as they are;
// resetFromBundle sets them afterwards. It doesn't close an open connection.
void XKGameDataLoader::reset() {
    for (const char* key : {kPreviousKey, kLoadingKey, kUsingKey}) {
        const auto name = storedString(key);
        if (name && isSafeDirectoryName(*name)) deleteDirectoryPath(gameDataDirectoryPath() / *name);
        store().removeObject(key);
    }
    store().removeObject(kStartTimeKey);
    store().synchronize();
}

bool XKGameDataLoader::resetFromBundle() {
    reset();
    previousDirectory_.reset();
    loadingDirectory_.reset();
    usingDirectory_ = activeDirectory_ = defaultGameDataDirectory_;
    storeString(kUsingKey, usingDirectory_);
    store().synchronize();
    const fs::path bundleDir = bundleDataDir_ ? *bundleDataDir_ : platform::Bundle::main().root() / "game_data";
    // Looked up under the current localized name before anything is copied. Note that the saved
    // state has been reset by then, even when this returns false.
    if (!filePathExists(bundleDir / gameDatabaseName())) return false;
    // Copies the whole bundle folder, so any other files in it come along with the one just looked
    // for.
    bundleCopyFailed_ = !copyDirectory(bundleDir, usingDirectoryPath());
    return !bundleCopyFailed_;
}

// --- per-world rows and pushed changes -----------------------------------------------------------

bool XKGameDataLoader::applyDeltasForWorldId(std::int32_t worldId) {
    // Opening the file again gives a new connection. Temporary tables belong to their connection,
    // so the rows of the world applied before disappear with the old one.
    loadDatabase();
    auto queue = gameDataDatabaseQueue();
    // With no database there is nothing to replace, which counts as success.
    if (!queue) return true;
    bool result = true;
    queue->inDatabase([&](XKDatabase& db) {
        std::vector<std::string> tables;
        if (!db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%_delta'",
                      [&](const platform::Dictionary& row) {
                          tables.push_back(xkrow::text(row, "name"));
                          return true;
                      })) {
            result = false;
            return;
        }
        std::set<std::string> copied;
        for (const auto& deltaTable : tables) {
            const auto at = deltaTable.find("_delta");
            // In LIKE an underscore matches any character, so a table named "mydelta" is listed
            // too; it is skipped here for lack of a real "_delta".
            if (at == std::string::npos) continue;
            const std::string target = deltaTable.substr(0, at);
            std::vector<platform::Dictionary> rows;
            if (!db.query("SELECT * FROM " + xkSqlIdentifier(deltaTable) + " WHERE world_id = ?", {platform::Value(worldId)},
                          [&](const platform::Dictionary& row) {
                              rows.push_back(row);
                              return true;
                          })) {
                result = false;
                break;
            }
            // A table without rows for this world gets no copy, so queries go on reading the
            // file's table.
            if (rows.empty()) continue;
            // The world's rows go into a temporary copy of the table, which every unqualified
            // query of this connection reads in place of the file's table.
            if (!copied.count(target)) {
                const std::string t = xkSqlIdentifier(target);
                // The temporary database can be written although the file is open read-only. A
                // table made from a SELECT has no indexes, so one on id is added for the updates
                // below and for lookups by id; for "unit" it is named "unit__world_id_index".
                if (!db.exec("CREATE TEMP TABLE " + t + " AS SELECT * FROM main." + t) ||
                    !db.exec("CREATE INDEX temp." + xkSqlIdentifier(target + "__world_id_index") + " ON " + t + "(id)")) {
                    result = false;
                    break;
                }
                copied.insert(target);
            }
            for (const auto& row : rows) {
                std::string assignments;
                std::vector<platform::Value> args;
                for (const auto& [column, value] : row) {
                    // world_id only selects the delta row and isn't written to the target. A row
                    // with world_id 3, id 12 and hp 50 sets id and hp where id is 12.
                    if (column == "world_id") continue;
                    if (!assignments.empty()) assignments += ",";
                    assignments += xkSqlIdentifier(column) + "=?";
                    args.push_back(value);
                }
                args.push_back(platform::Value(xkrow::integer(row, "id")));
                // This only replaces rows: an id missing from the copy changes nothing and is no
                // error. A delta column that the target lacks does fail, and updates made before
                // it stay in place.
                if (!db.query("UPDATE temp." + xkSqlIdentifier(target) + " SET " + assignments + " WHERE id=?", args, nullptr)) {
                    result = false;
                    break;
                }
            }
            if (!result) break;
        }
    });
    // Rows cached before this point may hold the values from the file.
    XKStaticObject::clearObjectAndQueryCache();
    return result;
}

// Applies the changes to a copy with ".d" added to its name, then swaps the connection over to it.
// The source file is never written, so loadDatabase brings back the unchanged data. A second call
// copies the file then in use, so its changes add to the first ones.
void XKGameDataLoader::updateWithGameDataChanges(const platform::Dictionary& changes) {
    const auto current = gameDataDatabaseQueue();
    if (!current) return;
    const fs::path file = current->path();
    const fs::path copyPath = file.string() + ".d";
    std::error_code ec;
    fs::remove(copyPath, ec);
    // An empty set of changes still removes a leftover copy above, but keeps the current
    // connection.
    if (changes.empty()) return;
    fs::copy_file(file, copyPath, ec);
    if (ec) return;
    const std::string engineName = cerodPassword_ ? xkcerod::nameFor(*cerodPassword_, copyPath.string()) : copyPath.string();
    // The compressed form is opened read-only. Updates on it fail, anyUpdated stays false and the
    // database in use is kept.
    auto db = XKDatabase::open(engineName, cerodPassword_.has_value());
    if (!db) return;
    auto queue = XKDatabaseQueue::create(std::move(db), copyPath.string());
    bool opened = false;
    queue->inDatabase([&](XKDatabase& d) { opened = openDatabase(d); });
    if (!opened) return;
    bool anyUpdated = false;
    queue->inDatabase([&](XKDatabase& d) {
        // Columns by table, so that table_info is asked once for each table however many changes
        // name it. An unknown table gets an empty set, and its changes end up with nothing to
        // assign.
        std::map<std::string, std::set<std::string>> columnsOf;
        for (const auto& [key, change] : changes) {
            (void)key;
            if (!change.isDictionary()) continue;
            const auto table = change.get<std::string>("target_type");
            if (!table) continue;
            if (!columnsOf.count(*table)) {
                auto& cols = columnsOf[*table];
                d.query("PRAGMA table_info(" + xkSqlIdentifier(*table) + ")", [&](const platform::Dictionary& row) {
                    cols.insert(xkrow::text(row, "name"));
                    return true;
                });
            }
            const auto& cols = columnsOf[*table];
            std::string assignments;
            std::vector<platform::Value> args;
            for (const auto& [column, value] : change.dictionary()) {
                // Null and empty text mean "no change" here, so a change can't blank a column.
                if (value.isNull() || (value.isString() && value.string().empty())) continue;
                // Drops the entries that steer the change, such as target_type, unless the table
                // has a column of that name. With target_type "unit", target_id 12 and hp 50, what
                // runs is an update of "unit" that sets hp to 50 where id is 12.
                if (!cols.count(column)) continue;
                if (!assignments.empty()) assignments += ",";
                assignments += xkSqlIdentifier(column) + "=(?)";
                args.push_back(value);
            }
            if (assignments.empty()) continue;
            args.push_back(change["target_id"]);
            // One failed change doesn't stop the rest. Success means that the statement ran, even
            // if no row had that id.
            if (d.query("UPDATE " + xkSqlIdentifier(*table) + " set " + assignments + " where id=?", args, nullptr)) anyUpdated = true;
        }
    });
    if (!anyUpdated) return;
    // Done only once the copy is ready, so each earlier return leaves readers on the old database.
    // Closing also clears the cached rows, which are then read again from the copy.
    closeCurrentDatabase();
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_ = std::move(queue);
}

std::string XKGameDataLoader::fastInverseSquareRoot(double) {
    // Assembled at run time from two tables so that the key is not one string in the binary.
    static constexpr char kA[] = "q7Vm2xK9pL4tR8wZ3nB6";
    static constexpr char kB[] = "h5Jc1Yd0Gs7Fe4Ua9Ti2";
    std::string key;
    key.reserve(40);
    for (int step = 0; step < 20; ++step) {
        // The first table is read in steps of 7 modulo 20, at 0, 7, 14, 1, 8 and so on; 7 and 20
        // share no factor, so each position is used once. The second is read backwards from 19 to
        // 0. Taken in turn they give 40 characters, and any change to a table, the step or the
        // order gives a key that existing files don't open with.
        key += kA[(step * 7) % 20];
        key += kB[19 - step];
    }
    return key;
}
