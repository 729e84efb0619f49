#pragma once
// The private persistent key-value store: property-list values kept in memory and written,
// encrypted (AES-256-CBC over an XML property list), to Documents/globalstore.dat. A plain
// property-list file is read too. Thread-safe: the game-data loader uses it from its download
// thread while the main thread does.
//
// No data is ever dropped silently: a file that can be neither decrypted nor read as a plain
// property list is moved aside (corruptFileReport()) before an empty store replaces it; when it
// cannot be moved, synchronize() refuses to overwrite it. A failed write keeps the changes
// pending for the next synchronize().
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class XKGlobalStorageManager {
public:
    static constexpr const char* kFileName = "globalstore.dat";

    // The shared store over Documents of the current data folder, loaded on first use. It writes
    // its pending changes when the application enters the background or terminates; the exit
    // handlers never destroy it.
    static XKGlobalStorageManager& sharedInstance();
    // Drops the shared store (synchronising it first); the next sharedInstance() loads anew.
    static void resetShared();

    explicit XKGlobalStorageManager(std::filesystem::path file);
    ~XKGlobalStorageManager();
    XKGlobalStorageManager(const XKGlobalStorageManager&) = delete;
    XKGlobalStorageManager& operator=(const XKGlobalStorageManager&) = delete;

    std::optional<platform::Value> objectForKey(const std::string& key) const;
    // A null value changes nothing.
    void setObject(const platform::Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    bool keyExists(const std::string& key) const;

    // Writes the store when it changed; an empty store deletes the file. False when the file
    // could not be written (the changes stay pending).
    bool synchronize();
    // Removes the file and empties the store.
    void deleteFile();

    const std::filesystem::path& dataFileName() const { return file_; }
    // Where an unreadable file was moved at load; empty when that did not happen.
    const std::filesystem::path& corruptFileReport() const { return movedAside_; }

    // The store's key text; the cipher uses its first 32 bytes.
    static std::string inverseSquareRoot();
    // The file's bytes for a dictionary, and a dictionary from a file's bytes (encrypted or plain).
    static std::optional<std::string> encode(const platform::Dictionary& store);
    static std::optional<platform::Dictionary> decode(const std::string& fileBytes);

private:
    void load();
    void deleteFileLocked();
    void observeApplication();

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    mutable std::mutex mutex_;
    platform::Dictionary store_;
    bool dirty_ = false;
    std::shared_ptr<platform::Object> lifecycleObserver_;  // the shared store's notice registration
    // An unreadable file that could not be moved aside: writes refuse to replace it.
    bool unreadableInPlace_ = false;
};
