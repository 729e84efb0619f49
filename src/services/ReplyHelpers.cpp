/*
 * Reads reply dictionaries without failing on a value that is no dictionary or lacks the key, and
 * builds new dictionaries from them.
 */
#include "services/ReplyHelpers.h"

#include "platform/ClassInfo.h"
#include "platform/Crypto.h"

std::string qvMd5(std::string_view text) { return platform::crypto::hex(platform::crypto::md5(text)); }

namespace qvdict {
// The pointer leads into dict and is valid only while dict lives unchanged.
const platform::Value* objectForKeyIfKind(const platform::Value& dict, std::string_view key, platform::Value::Kind kind) {
    const platform::Value* v = dict.isDictionary() ? dict.find(key) : nullptr;
    return v && v->kind() == kind ? v : nullptr;
}
// Gives 0 for an absent key, so the caller cannot tell that from a stored 0.
std::int64_t integerForKey(const platform::Value& dict, std::string_view key) {
    const platform::Value* v = dict.isDictionary() ? dict.find(key) : nullptr;
    return v ? v->intValue(0) : 0;
}
// Compares keys alone: a key in both is dropped even when the values differ.
platform::Dictionary subtractDictionary(const platform::Dictionary& dict, const platform::Dictionary& other) {
    platform::Dictionary out;
    for (const auto& [k, v] : dict)
        if (!other.contains(k)) out.set(k, v);
    return out;
}
void safelySetObject(platform::Dictionary& dict, const platform::Value& value, const std::string& key) {
    // Skipping a null keeps whatever the dictionary already holds under that key.
    if (!value.isNull() && !key.empty()) dict.set(key, value);
}
platform::Dictionary dictionaryWithValuesAndKeysFromArray(const platform::Array& elements) {
    platform::Dictionary out;
    for (const auto& e : elements) {
        std::optional<std::string> key;
        if (e.isDictionary()) {
            key = e.get<std::string>("key");
        } else if (e.isObject()) {
            if (auto k = platform::callMethod(*e.object(), "key")) key = k->as<std::string>();
        }
        if (key) out.set(*key, e);
    }
    return out;
}
}  // namespace qvdict
