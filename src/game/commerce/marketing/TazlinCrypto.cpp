/*
 * Thin wrappers over the platform's SHA-256, Base64 and AES calls, with no state of their own;
 * both Base64 forms go through one shared routine and differ only in the alphabet they pass.
 */
#include "game/commerce/marketing/TazlinCrypto.h"

std::string TazlinStringCrypto::tazlinStringSHA256(std::string_view text) { return platform::stringSHA256(text); }

platform::EncodedBytes TazlinStringCrypto::tazlinDataSHA256(std::string_view text) { return platform::dataSHA256(text); }

std::string TazlinDataCrypto::baseEncodingFunc(platform::ByteView data, std::string_view alphabet) {
    // An alphabet of the wrong size gives the same "" as empty data.
    if (data.empty() || alphabet.size() != 64) return {};
    return platform::baseEncodingFunc(data, alphabet);
}

std::string TazlinDataCrypto::tazlinBase64Encoding(platform::ByteView data) { return baseEncodingFunc(data, platform::kBase64Alphabet); }

std::string TazlinDataCrypto::tazlinBase64URLEncoding(platform::ByteView data) {
    return baseEncodingFunc(data, platform::kBase64URLAlphabet);
}

std::optional<platform::EncodedBytes> TazlinDataCrypto::tazlinAesEncryptedDataWithKey(platform::ByteView data, platform::ByteView key) {
    return platform::aesEncryptedDataWithKey(data, key);
}
