#pragma once
// The digests of the kit: identity hashes and asset-type digests. The command batch's signature
// is the batch's own (XKServerCommandBatch::signature).
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteView.h"

class md5_generator {
public:
    // MD5 of the text's bytes up to its first zero byte, 32 upper-case hexadecimal digits.
    static std::string generate_md5(std::string_view text);
    // MD5 of the bytes, 32 upper-case hexadecimal digits.
    static std::string generate_md5_from_data(platform::ByteView data);
    // SHA-1, lower-case hex.
    static std::string generate_sha1(std::string_view text);
    // generate_md5 of the strings joined, followed by the salt.
    static std::string generate_md5_hash_for_array(const std::vector<std::string>& strings);
    static std::string getSalt();
    static void setSalt(std::string salt);
};
