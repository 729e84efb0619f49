#pragma once
// Digest and signing helpers of the command road.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

class md5_generator {
public:
    // MD5 of the text up to its first zero byte, upper-case hex.
    static std::string generate_md5(std::string_view text);
    static std::string generate_md5_from_data(std::string_view data);
    // SHA-1, lower-case hex.
    static std::string generate_sha1(std::string_view text);
    // generate_md5 of the strings joined, followed by the salt.
    static std::string generate_md5_hash_for_array(const std::vector<std::string>& strings);
    static std::string getSalt();
    static void setSalt(std::string salt);
    // The batch signing secret, shared with the server.
    static std::string generateHMACString();
    // HMAC-MD5, lower-case hex.
    static std::string generateHMACWithString(std::string_view text, std::string_view secret);
};

// MD5 of the text's bytes, lower-case hex.
std::string qvMd5(std::string_view text);

// Typed look-ups every reply reader uses.
namespace qvdict {
// The member when it is of the kind asked for, else null.
const platform::Value* objectForKeyIfKind(const platform::Value& dict, std::string_view key, platform::Value::Kind kind);
std::int64_t integerForKey(const platform::Value& dict, std::string_view key);
platform::Dictionary subtractDictionary(const platform::Dictionary& dict, const platform::Dictionary& other);
void safelySetObject(platform::Dictionary& dict, const platform::Value& value, const std::string& key);
}  // namespace qvdict
