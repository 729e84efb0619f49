#pragma once
// gzip and zlib streams over zlib, bzip2 over libbz2. Inflation is capped: data from outside
// (server, downloads, files) can claim any size, so the caller sets the most it will accept and
// anything larger fails instead of exhausting memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteView.h"

namespace platform::compression {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kDefaultInflateLimit = 64u * 1024u * 1024u;

enum class Format {
    Gzip,  // gzip header and trailer
    Zlib,  // zlib header and Adler-32 trailer
};

// Compresses into one stream; level 0..9, or -1 for zlib's default. Empty on failure.
std::optional<Bytes> deflate(ByteView data, Format format = Format::Gzip, int level = -1);

// Decompresses one gzip or zlib stream, whichever header it carries. Empty on any error, on a
// stream cut short and when the output would exceed maxOutput bytes (logged as a warning).
std::optional<Bytes> inflate(ByteView data, std::size_t maxOutput = kDefaultInflateLimit);
// The same for a stream that must carry exactly the given header; any other form is an error.
std::optional<Bytes> inflate(ByteView data, Format only, std::size_t maxOutput = kDefaultInflateLimit);

// True when the data begins with the gzip magic bytes 1F 8B.
bool isGzip(ByteView data);

// One-shot bzip2 compression; block size 1..9 (x 100 kB). Empty on failure.
std::optional<Bytes> bzip2Compress(ByteView data, int blockSize = 9);

}  // namespace platform::compression
