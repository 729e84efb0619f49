#pragma once
// Named pasteboards shared between applications of one user. A pasteboard exists in this process
// once created; made persistent, it is kept in a file in a per-user folder outside the data
// folder ($QV_PASTEBOARD_DIR, else <userStateDir>/pasteboards) and other processes see it.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

class Pasteboard {
public:
    static std::filesystem::path defaultDirectory();

    // The pasteboard of that name; null when it does not exist and `create` is false, or when
    // the name is not a plain file name.
    static std::shared_ptr<Pasteboard> withName(const std::string& name, bool create);

    const std::string& name() const { return name_; }
    bool isPersistent() const;
    // Persistent pasteboards are written to their file at once and at every change.
    void setPersistent(bool persistent);

    std::optional<Bytes> dataForType(const std::string& type) const;
    void setData(const Bytes& data, const std::string& type);

    // Forgets the pasteboards this process holds (tests start from the files alone).
    static void resetProcessState();

    Pasteboard(std::string name, std::filesystem::path file, Dictionary items, bool persistent);

private:
    void writeLocked() const;

    std::string name_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Dictionary items_;
    bool persistent_;
};

// The cloud key-value store stand-in: a property-list dictionary in a per-user file outside the
// data folder ($QV_CLOUD_STORE_FILE, else <userStateDir>/cloud-store.plist). Read at every
// call; every change is written atomically.
class CloudKeyValueStore {
public:
    static std::filesystem::path defaultFile();
    static CloudKeyValueStore standard() { return CloudKeyValueStore(defaultFile()); }
    explicit CloudKeyValueStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<Value> objectForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;  // empty when absent or not a string
    bool setObject(const std::string& key, const Value& value);

private:
    Dictionary load() const;
    std::filesystem::path file_;
};

}  // namespace platform
