#pragma once
// Digest helpers shared by the identity code and the command road's signing.
#include <string>
#include <string_view>

#include "platform/ByteView.h"

class md5_generator {
public:
    // MD5 of the text's bytes up to its first zero byte, 32 upper-case hexadecimal digits.
    static std::string generate_md5(std::string_view text);
    // MD5 of the bytes, 32 upper-case hexadecimal digits.
    static std::string generate_md5_from_data(platform::ByteView data);
};
