#pragma once
// Byte and text encodings shared by every layer: gzip, the Base64 flavours, SHA-256 of text and
// AES encryption with a random IV. Compression and crypto do the arithmetic (Compression.h,
// Crypto.h); this file fixes the exact rules the callers and stored data expect.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteView.h"
#include "platform/Compression.h"

namespace platform {

using EncodedBytes = std::vector<std::uint8_t>;

// --- gzip ------------------------------------------------------------------------------------
// Inflates a gzip or zlib stream. Empty input comes back empty; damaged, truncated or raw
// deflate data, and output beyond maxOutput, give nothing.
std::optional<EncodedBytes> gzipInflate(ByteView data, std::size_t maxOutput = compression::kDefaultInflateLimit);
// One gzip stream at the default level. Empty input comes back empty.
std::optional<EncodedBytes> gzipDeflate(ByteView data);
bool isGzipCompressed(ByteView data);
// The file's bytes, inflated when its extension is ".gz"; nothing when unreadable or damaged.
std::optional<EncodedBytes> dataWithUncompressedContentsOfFile(const std::filesystem::path& path,
                                                               std::size_t maxOutput = compression::kDefaultInflateLimit);

// --- Base64 ----------------------------------------------------------------------------------
inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kBase64URLAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Padded Base64 over the given 64-character alphabet, no line breaks.
std::string baseEncodingFunc(ByteView data, std::string_view alphabet);
std::string base64Encoding(ByteView data);
// With lineLength > 0, a "\n" follows each 4-character group that brings the line to lineLength
// or more.
std::string base64EncodingWithLineLength(ByteView data, unsigned lineLength);
std::string base64URLEncoding(ByteView data);

// Never fails: skips characters outside the alphabet and stops at the first "=" (see the .cpp
// for what a partial group gives).
EncodedBytes dataWithBase64EncodedString(std::string_view text);

// The chat's line-broken form: 64-character lines joined by "\r\n", none after the last.
std::string lineBrokenBase64EncodedString(ByteView data);
// Never fails: skips everything outside the alphabet, "=" included; a last group of 2 or 3
// values gives 1 or 2 bytes.
EncodedBytes dataFromLineBrokenBase64String(std::string_view text);

// Padded Base64 of an ASCII string; empty when the string holds anything beyond ASCII.
std::string base64String(std::string_view text);
// Length a multiple of 4 and nothing outside the alphabet and "=" (the empty text passes).
bool isBase64(std::string_view text);

// --- digests and encryption ------------------------------------------------------------------
// SHA-256 of the text's bytes.
EncodedBytes dataSHA256(std::string_view text);
// Lower-case hex SHA-256 of the text up to its first zero byte.
std::string stringSHA256(std::string_view text);

// 16 random IV bytes followed by the AES-CBC (PKCS#7) encryption of the data; the key must be
// 16 or 32 bytes. Nothing for empty data or a bad key.
std::optional<EncodedBytes> aesEncryptedDataWithKey(ByteView data, ByteView key);

}  // namespace platform
