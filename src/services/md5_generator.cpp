/*
 * Turns text into MD5, SHA-1 and HMAC-MD5 hex digests and reads or edits platform dictionaries.
 * The array digest joins its strings, appends the salt and goes through generate_md5. The salt is
 * process-wide state behind one mutex and is fixed by whichever comes first, setSalt or getSalt.
 */
#include "services/md5_generator.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "platform/Crypto.h"
#include "qv/build_settings.h"

namespace {
std::string upper(std::string s) {
    // The unsigned char parameter keeps bytes above 127 from reaching toupper as negative values,
    // which is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
std::mutex saltMutex;
// Takes no lock itself, so callers hold saltMutex while they use the reference.
std::optional<std::string>& saltStorage() {
    static std::optional<std::string> s;
    return s;
}
std::string generateSaltString() {
    static constexpr const char* kTable = "k3Qz8LmP2vXa9RtY";
    static constexpr int kPairs[8] = {3, 11, 6, 0, 14, 9, 5, 12};
    std::string s = "qv-salt-";
    for (int p : kPairs) {
        s += kTable[p];
        // The modulo wraps within the 16 characters: p = 14 takes index 14, then 19 % 16 = 3.
        s += kTable[(p + 5) % 16];
    }
    return s;
}
}  // namespace

std::string md5_generator::generate_md5(std::string_view text) {
    auto zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return upper(platform::crypto::hex(platform::crypto::md5(text)));
}

// Unlike generate_md5, hashes zero bytes and what follows them.
std::string md5_generator::generate_md5_from_data(std::string_view data) { return upper(platform::crypto::hex(platform::crypto::md5(data))); }

std::string md5_generator::generate_sha1(std::string_view text) { return platform::crypto::hex(platform::crypto::sha1(text)); }

std::string md5_generator::getSalt() {
    std::lock_guard lock(saltMutex);
    if (!saltStorage()) saltStorage() = generateSaltString();
    return *saltStorage();
}

void md5_generator::setSalt(std::string salt) {
    std::lock_guard lock(saltMutex);
    // The first salt stays: a call after getSalt has generated the default changes nothing.
    if (!saltStorage()) saltStorage() = std::move(salt);
}

std::string md5_generator::generate_md5_hash_for_array(const std::vector<std::string>& strings) {
    std::string joined;
    for (const auto& s : strings) joined += s;
    return generate_md5(joined + getSalt());
}

std::string md5_generator::generateHMACString() { return qv::build::kBatchSecret; }

std::string md5_generator::generateHMACWithString(std::string_view text, std::string_view secret) {
    return platform::crypto::hex(platform::crypto::hmac(platform::crypto::Digest::MD5, secret, text));
}

std::string qvMd5(std::string_view text) { return platform::crypto::hex(platform::crypto::md5(text)); }

namespace qvdict {
const platform::Value* objectForKeyIfKind(const platform::Value& dict, std::string_view key, platform::Value::Kind kind) {
    const platform::Value* v = dict.isDictionary() ? dict.find(key) : nullptr;
    return v && v->kind() == kind ? v : nullptr;
}
// A missing key and a non-dictionary both give 0, just like a stored 0.
std::int64_t integerForKey(const platform::Value& dict, std::string_view key) {
    const platform::Value* v = dict.isDictionary() ? dict.find(key) : nullptr;
    return v ? v->intValue(0) : 0;
}
// Compares keys only: {a:1, b:2} less {a:9} leaves {b:2}.
platform::Dictionary subtractDictionary(const platform::Dictionary& dict, const platform::Dictionary& other) {
    platform::Dictionary out;
    for (const auto& [k, v] : dict)
        if (!other.contains(k)) out.set(k, v);
    return out;
}
// A null value leaves an existing entry as it was.
void safelySetObject(platform::Dictionary& dict, const platform::Value& value, const std::string& key) {
    if (!value.isNull() && !key.empty()) dict.set(key, value);
}
}  // namespace qvdict
