/*
 * Compresses and expands whole buffers in memory with zlib and libbz2. Both zlib loops hand the
 * input over in slices, grow the output vector as needed and use total_out as the write position,
 * because a resize may move the buffer. A result is returned only when the library reports success
 * to the end; otherwise the caller gets nullopt, not partial data.
 */
#include "platform/Compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/Log.h"

namespace platform::compression {

namespace {
// zlib counts in uInt; feed and drain large buffers in slices.
constexpr std::size_t kSlice = 1u << 30;
}  // namespace

std::optional<Bytes> deflate(ByteView data, Format format, int level) {
    z_stream zs{};
    const int windowBits = format == Format::Gzip ? 15 + 16 : 15;
    if (level < -1 || level > 9) level = Z_DEFAULT_COMPRESSION;
    if (deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    Bytes out;
    std::size_t in = 0;
    int rc = Z_OK;
    do {
        if (zs.avail_in == 0 && in < data.size()) {
            const std::size_t n = std::min(kSlice, data.size() - in);
            zs.next_in = const_cast<Bytef*>(data.data() + in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
        }
        // The offset already counts the slice just handed over, so Z_FINISH starts with the last
        // slice and stays set until the stream ends, as zlib requires. Empty input starts with
        // Z_FINISH and still gives a valid stream.
        const int flush = in < data.size() ? Z_NO_FLUSH : Z_FINISH;
        // Keeps at least 16384 bytes free so that each call has room to write; growing by half
        // once the buffer is large limits the copying.
        if (out.size() - zs.total_out < 16384) out.resize(out.size() + std::max<std::size_t>(16384, out.size() / 2));
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(std::min(kSlice, out.size() - zs.total_out));
        rc = ::deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) break;
    } while (rc != Z_STREAM_END);
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

namespace {
// windowBits as zlib reads it: 15 for zlib only, 15 + 16 for gzip only, 15 + 32 for either.
std::optional<Bytes> inflateStream(ByteView data, int windowBits, std::size_t maxOutput) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) return std::nullopt;
    Bytes out;
    std::size_t in = 0;
    int rc = Z_OK;
    bool overLimit = false;
    while (true) {
        if (zs.avail_in == 0 && in < data.size()) {
            const std::size_t n = std::min(kSlice, data.size() - in);
            zs.next_in = const_cast<Bytef*>(data.data() + in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
        }
        if (zs.total_out == out.size()) {
            if (out.size() >= maxOutput) {
                // Full at the cap: one probe byte tells a stream that ends here from one that goes on.
                std::uint8_t probe = 0;
                zs.next_out = &probe;
                zs.avail_out = 1;
                // The call matters even when no byte comes out: it can read the trailer and set rc
                // to Z_STREAM_END, which output of exactly maxOutput bytes needs to succeed.
                rc = ::inflate(&zs, Z_SYNC_FLUSH);
                if (zs.avail_out == 0) overLimit = true;
                break;
            }
            // For 100 input bytes the buffer starts at 1074 and grows by 1074 until half its size
            // is more, never past maxOutput.
            const std::size_t grow = std::max<std::size_t>(data.size() / 2 + 1024, out.size() / 2);
            out.resize(std::min(maxOutput, out.size() + grow));
        }
        const std::size_t produced = zs.total_out;
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(std::min(kSlice, out.size() - produced));
        rc = ::inflate(&zs, Z_SYNC_FLUSH);
        // Bytes after the end of the stream are ignored, so a second gzip member is not read.
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in >= data.size()) break;  // input ended early
        // Z_BUF_ERROR only says that no progress was possible; the next round supplies input or
        // space. Other codes, such as a data error, end the loop.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    const std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (overLimit) {
        logWarning("inflate: output exceeds the limit of %zu bytes", maxOutput);
        return std::nullopt;
    }
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}
}  // namespace

std::optional<Bytes> inflate(ByteView data, std::size_t maxOutput) { return inflateStream(data, 15 + 32, maxOutput); }

std::optional<Bytes> inflate(ByteView data, Format only, std::size_t maxOutput) {
    return inflateStream(data, only == Format::Gzip ? 15 + 16 : 15, maxOutput);
}

bool isGzip(ByteView data) { return data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

std::optional<Bytes> bzip2Compress(ByteView data, int blockSize) {
    if (blockSize < 1 || blockSize > 9) return std::nullopt;
    // Keeps the worst-case sum below within unsigned int. For 1000 bytes that sum is 1000 + 10 +
    // 601 = 1611.
    if (data.size() > UINT_MAX / 2) return std::nullopt;
    // The documented worst case: 1% larger plus 600 bytes.
    unsigned int destLen = static_cast<unsigned int>(data.size() + data.size() / 100 + 601);
    Bytes out(destLen);
    // destLen goes in as the capacity of the buffer and comes back as the size written, which then
    // trims it.
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &destLen,
                                      const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                      static_cast<unsigned int>(data.size()), blockSize, 0, 0);
    if (rc != BZ_OK) return std::nullopt;
    out.resize(destLen);
    return out;
}

}  // namespace platform::compression
