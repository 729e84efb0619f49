#pragma once
// The keychain stand-in: small secret items that outlive the application's data folder. Items
// are found by label and application label and hold bytes. They live in one file in a per-user
// folder outside the data folder ($QV_KEYCHAIN_DIR, else <userStateDir>/keychain), encrypted
// with a per-user secret kept beside it, authenticated, and written atomically. Several
// processes may share it: every operation reads the file afresh.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/Value.h"

namespace platform {

// Status codes of keychain operations, numbered as the platform numbers them.
enum KeychainStatus : std::int64_t {
    kKeychainSuccess = 0,
    kKeychainIO = -36,                 // the file could not be read or written
    kKeychainDuplicateItem = -25299,
    kKeychainItemNotFound = -25300,
    kKeychainDecode = -26275,          // the file was damaged; it was moved aside
};

class Keychain {
public:
    static std::filesystem::path defaultDirectory();
    // A keychain at the default directory (read at each call, so tests may move it).
    static Keychain standard() { return Keychain(defaultDirectory()); }

    explicit Keychain(std::filesystem::path directory);

    std::int64_t copyData(const std::string& label, const std::string& applicationLabel, Bytes& out) const;
    std::int64_t add(const std::string& label, const std::string& applicationLabel, const Bytes& data);
    std::int64_t update(const std::string& label, const std::string& applicationLabel, const Bytes& data);
    std::int64_t remove(const std::string& label, const std::string& applicationLabel);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path itemsFile() const { return directory_ / "items.dat"; }
    std::filesystem::path secretFile() const { return directory_ / "secret"; }

private:
    std::int64_t load(Array& items) const;
    std::int64_t save(const Array& items) const;
    bool secret(Bytes& out, bool create) const;

    std::filesystem::path directory_;
};

}  // namespace platform
