#pragma once
// Persistent typed key-value store (the player-visible settings, flags, last-shown times).
// Stored as an XML property list under Library/Preferences, written atomically. A file that
// cannot be read is moved aside (never silently dropped) and reported through corruptFileReport().
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

class UserDefaults {
public:
    // The standard store: Library/Preferences/<name>.plist of the current data folder.
    static UserDefaults& standard();
    // Drops the standard store so the next call reads the (possibly changed) data folder again.
    static void resetStandard();

    explicit UserDefaults(std::filesystem::path file);

    std::optional<Value> objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;  // false when absent
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;

    // Setting a null value removes the key. Every change is written at once. A value a property
    // list cannot hold (a null inside a collection, a typed object) is refused: false, an error
    // and a log line, and the stored settings stay as they were.
    bool setObject(const std::string& key, Value value, Error* error = nullptr);
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setInteger(const std::string& key, std::int64_t v) { setObject(key, Value(static_cast<long long>(v))); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
    void removeObject(const std::string& key);
    // Values returned for absent keys; never written.
    void registerDefaults(const Dictionary& defaults);

    Dictionary dictionaryRepresentation() const;
    // Writes now; false when the file could not be written (the values stay in memory).
    bool synchronize();

    const std::filesystem::path& file() const { return file_; }
    // Where an unreadable file was moved, when it happened at load; empty otherwise.
    const std::filesystem::path& corruptFileReport() const { return movedAside_; }

private:
    void load();
    bool saveLocked();

    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    mutable std::mutex mutex_;
    Dictionary values_;
    Dictionary defaults_;
};

}  // namespace platform
