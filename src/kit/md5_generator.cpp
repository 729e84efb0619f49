#include "kit/md5_generator.h"

#include <cctype>

#include "platform/Crypto.h"

std::string md5_generator::generate_md5(std::string_view text) {
    return generate_md5_from_data(text.substr(0, text.find('\0')));
}

std::string md5_generator::generate_md5_from_data(platform::ByteView data) {
    std::string hex = platform::crypto::hex(platform::crypto::md5(data));
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}
