#pragma once
// The marketing client's digest, Base64 and AES helpers: one set over text, one over bytes. Only
// the text digest has a caller (the report's token); the rest keep the client's whole surface.
#include <optional>
#include <string>
#include <string_view>

#include "platform/ByteView.h"
#include "platform/Encodings.h"

struct TazlinStringCrypto {
    // Lower-case hexadecimal SHA-256 (64 characters) of the UTF-8 bytes up to the first zero byte.
    static std::string tazlinStringSHA256(std::string_view text);
    // The 32 digest bytes of the whole text.
    static platform::EncodedBytes tazlinDataSHA256(std::string_view text);
};

struct TazlinDataCrypto {
    // Padded Base64 over the 64-character alphabet given; empty data gives "".
    static std::string baseEncodingFunc(platform::ByteView data, std::string_view alphabet);
    static std::string tazlinBase64Encoding(platform::ByteView data);
    // Minus and underscore in place of plus and slash, still padded.
    static std::string tazlinBase64URLEncoding(platform::ByteView data);
    // A fresh random 16-byte IV followed by the AES-CBC (PKCS#7) cipher text under a 16- or
    // 32-byte key; nothing for empty data or another key length.
    static std::optional<platform::EncodedBytes> tazlinAesEncryptedDataWithKey(platform::ByteView data, platform::ByteView key);
};
