#pragma once
// The static game-data database: one read-only file per data version, kept in its own folder
// under Library/Caches/game_data_dbs. The loader downloads a new version, remembers across
// launches which version is in use, which is loading and which came before, opens the file in
// one of the two protected forms (SQLCipher key, or the compressed-encrypted form), checks it, and
// falls back to the previous version and then to the bundle's copy. It owns the one database
// queue of every static-row and localizer query, and the registry of table names.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Value.h"

class XKDatabase;
class XKDatabaseQueue;

// Where the loader keeps its "game_data_*" entries. The encrypted global store answers this in
// the game; until it is wired in, XKUserDefaultsGameDataStore keeps them in a defaults file.
class XKGameDataStore {
public:
    virtual ~XKGameDataStore() = default;
    virtual std::optional<platform::Value> objectForKey(const std::string& key) const = 0;
    virtual void setObject(const std::string& key, platform::Value value) = 0;
    virtual void removeObject(const std::string& key) = 0;
    virtual bool synchronize() = 0;
};

class XKUserDefaultsGameDataStore : public XKGameDataStore {
public:
    explicit XKUserDefaultsGameDataStore(std::filesystem::path file);
    ~XKUserDefaultsGameDataStore() override;
    std::optional<platform::Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, platform::Value value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// How the loader fetches the database file: the asset manager in the game. Both callbacks run
// on the main loop. XKHttpGameDataAssetSource fetches from a content base address directly.
class XKGameDataAssetSource {
public:
    virtual ~XKGameDataAssetSource() = default;
    using Success = std::function<void(std::string bytes)>;
    using Failure = std::function<void(platform::Error error)>;
    virtual void assetForPath(const std::string& path, Success success, Failure failure) = 0;
    // The loader refused the file fetched for the path: it must not be taken as current again.
    virtual void dropAsset(const std::string& path) { (void)path; }
};

// The game's own: the "game_data_*" entries in the encrypted global store.
class XKGlobalStoreGameDataStore : public XKGameDataStore {
public:
    std::optional<platform::Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, platform::Value value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;
};

// The game's own: downloads through the process-wide asset manager.
class XKAssetManagerGameDataSource : public XKGameDataAssetSource {
public:
    void assetForPath(const std::string& path, Success success, Failure failure) override;
    void dropAsset(const std::string& path) override;
};

class XKHttpGameDataAssetSource : public XKGameDataAssetSource {
public:
    explicit XKHttpGameDataAssetSource(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
    void assetForPath(const std::string& path, Success success, Failure failure) override;

private:
    std::string baseUrl_;
};

struct XKGameDataLoaderDelegate {
    virtual ~XKGameDataLoaderDelegate() = default;
    virtual void loadFailedWithError(const platform::Error&) {}
    virtual void loadFinished() {}
};

class XKGameDataLoader : public platform::Object {
    PLATFORM_CLASS(XKGameDataLoader)
public:
    static constexpr const char* kErrorDomain = "XKGameDataLoader";

    // Made, set up and cleaned up in XKGameDataLoader.cpp only: the loader's many members would
    // otherwise be compiled again in every source that makes one.
    static std::shared_ptr<XKGameDataLoader> create();
    ~XKGameDataLoader() override;
    // The process-wide loader (its queue serves every row query); tests may install their own.
    static std::shared_ptr<XKGameDataLoader> sharedInstance();
    static void setSharedInstance(std::shared_ptr<XKGameDataLoader> loader);

    // Collaborators; set before initialize. Defaults: a defaults file in Library, no asset
    // source (downloads fail), the bundle's "game_data" folder, the main loop.
    void setStore(std::shared_ptr<XKGameDataStore> store) { store_ = std::move(store); }
    void setAssetSource(std::shared_ptr<XKGameDataAssetSource> source) { assets_ = std::move(source); }
    void setBundleDataDirectory(std::filesystem::path dir) { bundleDataDir_ = std::move(dir); }
    void setMainLoop(std::shared_ptr<platform::MainLoop> loop) { loop_ = std::move(loop); }

    void initializeWithDefaultGameDataDirectory(const std::string& defaultDirectory, const std::string& prefix);
    void startup();
    platform::Dictionary loadingDetails();
    double percentageDownloaded() const { return 0.0; }

    // The log-in's entry: use `version`, downloading it from the content server when needed.
    void load(const std::optional<std::string>& version, const std::optional<std::string>& cdn,
              std::weak_ptr<XKGameDataLoaderDelegate> delegate, bool forceReloadMissingData = false,
              const std::optional<std::string>& localization = std::nullopt,
              const std::optional<std::string>& cerodPassword = std::nullopt);
    void downloadDatabase();
    void downloadingCompleted();

    void activateCurrentGameData();
    bool start();
    bool loadDatabase();
    // The database at the file opened with the form's key and checked; none when refused.
    std::shared_ptr<XKDatabaseQueue> openCheckedDatabase(const std::filesystem::path& file);
    bool openDatabase(XKDatabase& db);
    static bool checkIntegrityOfDatabase(XKDatabase& db);
    bool closeCurrentDatabase();
    // Makes an already open queue the loader's, closing the current one (tools and benchmarks
    // that open a file themselves).
    void useDatabaseQueue(std::shared_ptr<XKDatabaseQueue> queue);
    bool restorePrevious();
    bool resetFromBundle();
    // True when the last copy of the bundle's data into the data folder failed (a full disk): the
    // game has no static data then unless another copy could be opened.
    bool bundleCopyFailed() const { return bundleCopyFailed_; }
    void reset();

    // Reopens the database and lays one world's replacement rows over the base rows. They live in
    // temporary copies of the tables on this connection, never in the file, so they hold for that
    // world only and work with the read-only form too.
    bool applyDeltasForWorldId(std::int32_t worldId);
    // Row changes pushed by the server, written into a copy of the file that then serves.
    void updateWithGameDataChanges(const platform::Dictionary& changes);

    // The 40-character key of the key-encrypted form.
    static std::string fastInverseSquareRoot(double ignored = 0);

    // File helpers.
    static bool directoryPathExists(const std::optional<std::filesystem::path>& path);
    static bool filePathExists(const std::optional<std::filesystem::path>& path);
    static bool createDirectoryPath(const std::optional<std::filesystem::path>& path);
    static bool deleteDirectoryPath(const std::optional<std::filesystem::path>& path);
    static bool copyDirectory(const std::optional<std::filesystem::path>& from, const std::optional<std::filesystem::path>& to);

    // Table registry: table name to row class and back.
    static void registerTableName(const std::string& table, const platform::ClassInfo& cls);
    static std::vector<std::pair<std::string, const platform::ClassInfo*>> tableNamesMap();
    static std::string tableNameFromClassType(const platform::ClassInfo& cls);
    static const platform::ClassInfo* classFromTableType(const std::string& table);

    // Paths and names.
    std::filesystem::path gameDataDirectoryPath() const;
    std::optional<std::filesystem::path> usingDirectoryPath() const;
    std::optional<std::filesystem::path> loadingDirectoryPath() const;
    std::optional<std::filesystem::path> previousDirectoryPath() const;
    std::string gameDatabaseName() const;

    // State.
    const std::optional<std::string>& previousDirectory() const { return previousDirectory_; }
    const std::optional<std::string>& usingDirectory() const { return usingDirectory_; }
    const std::optional<std::string>& activeDirectory() const { return activeDirectory_; }
    const std::optional<std::string>& loadingDirectory() const { return loadingDirectory_; }
    const std::optional<std::string>& cdn() const { return cdn_; }
    double startTime() const { return startTime_; }
    std::int32_t completedState() const { return completedState_; }
    bool downloading() const { return downloading_; }
    bool forceReloadMissingData() const { return forceReloadMissingData_; }
    void setForceReloadMissingData(bool v) { forceReloadMissingData_ = v; }
    const std::optional<std::string>& localization() const { return localization_; }
    void setLocalization(std::optional<std::string> v) { localization_ = std::move(v); }
    const std::optional<std::string>& cerodPassword() const { return cerodPassword_; }
    void setCerodPassword(std::optional<std::string> v) { cerodPassword_ = std::move(v); }
    std::shared_ptr<XKDatabaseQueue> gameDataDatabaseQueue() const;
    double backoff() const { return backoff_; }
    std::int32_t consecutiveFailures() const { return consecutiveFailures_; }

private:
    XKGameDataLoader();
    XKGameDataStore& store();
    void storeString(const char* key, const std::optional<std::string>& value);
    std::optional<std::string> storedString(const char* key) const;
    void downloadFailed(const platform::Error& error);
    void notifyFinished();
    void notifyFailed(const platform::Error& error);
    platform::MainLoop& loop();

    std::optional<std::string> defaultGameDataDirectory_;
    std::optional<std::string> gameDataPrefix_;
    std::optional<std::string> previousDirectory_, usingDirectory_, activeDirectory_, loadingDirectory_, cdn_;
    double startTime_ = 0;
    std::int32_t completedState_ = 0;
    double backoff_ = 0;
    std::int32_t consecutiveFailures_ = 0;
    bool triedFullSetAtLeastOnce_ = false;
    bool downloading_ = false;
    bool alreadyLoaded_ = false;
    bool bundleCopyFailed_ = false;
    bool forceReloadMissingData_ = false;
    platform::Dictionary tableMD5InfoMapping_;
    std::optional<std::string> localization_, cerodPassword_;
    std::weak_ptr<XKGameDataLoaderDelegate> delegate_;

    mutable std::mutex queueMutex_;
    std::shared_ptr<XKDatabaseQueue> queue_;
    std::shared_ptr<XKGameDataStore> store_;
    std::shared_ptr<XKGameDataAssetSource> assets_;
    std::optional<std::filesystem::path> bundleDataDir_;
    std::shared_ptr<platform::MainLoop> loop_;
    std::uint64_t downloadGeneration_ = 0;
};
