#pragma once
// Small helpers of the development server: digests, gzip, text and files.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

std::string md5Hex(std::string_view bytes);
std::string hmacMd5Hex(std::string_view key, std::string_view bytes);
// Lower-case hex SHA-256.
std::string sha256Hex(std::string_view bytes);

// gzip framing (header, deflate, trailer); empty on failure.
std::string gzipCompress(std::string_view bytes);
// Inflates gzip or zlib data, refusing output beyond maxOutput bytes.
std::optional<std::string> gunzip(std::string_view bytes, std::size_t maxOutput);
// A gzip stream of `inflatedBytes` zero bytes: small on the wire, huge once inflated.
std::string gzipBomb(std::size_t inflatedBytes);

std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes through a temporary file and a rename, so readers never see half a file.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

std::string percentDecode(std::string_view text);
bool constantTimeEquals(std::string_view a, std::string_view b);
bool isValidUtf8(std::string_view text);

}  // namespace devserver
