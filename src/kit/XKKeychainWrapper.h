#pragma once
// Keychain items of the identity code: each item, found by its name (label and application
// label), holds a binary property list of a dictionary; a string is kept as the one-entry
// dictionary mapping it to itself. Errors carry the domain "XKKeychainWrapper" and the keychain
// status as code.
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Keychain.h"
#include "platform/Value.h"

class XKKeychainWrapper {
public:
    static constexpr const char* kErrorDomain = "XKKeychainWrapper";

    static bool setString(const std::string& value, const std::string& key, platform::Error* error = nullptr);
    // The first value of the stored dictionary when it is a string.
    static std::optional<std::string> stringForKey(const std::string& key, platform::Error* error = nullptr);
    static bool setDictionary(const platform::Dictionary& value, const std::string& key, platform::Error* error = nullptr);
    static std::optional<platform::Dictionary> dictionaryForKey(const std::string& key, platform::Error* error = nullptr);
    // A missing item is no error; a keychain failure is, and an item without data gives code -1.
    static std::optional<platform::Bytes> dataForKey(const std::string& key, platform::Error* error = nullptr);

    static std::optional<platform::Bytes> dataFromDictionary(const platform::Dictionary& d);
    static std::optional<platform::Dictionary> dictionaryFromData(const platform::Bytes& data);
};
