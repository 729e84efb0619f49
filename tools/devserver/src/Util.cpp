/*
 * Turns bytes into hex digests, gzip streams and decoded or checked text, and moves whole files to
 * and from disk. Nothing is kept between calls except one constant block of zeros. The digest
 * functions share one hex writer, and both compressors share one deflate loop, differing in how
 * they feed it. Failures to compress, inflate, read or write come back as an empty string, an
 * empty optional or false.
 */
#include "Util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace devserver {

namespace {

std::string toHex(const unsigned char* data, std::size_t size) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0xa7 becomes "a7".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xf]);
    }
    return out;
}

// Feeds `chunk` to a deflate stream set up for gzip framing, appending to out.
bool deflateInto(z_stream& z, const unsigned char* chunk, std::size_t size, int flush, std::string& out) {
    z.next_in = const_cast<unsigned char*>(chunk);
    z.avail_in = static_cast<uInt>(size);
    unsigned char buf[64 * 1024];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = deflate(&z, flush);
        // Z_BUF_ERROR must not count as a failure: it only means that the last pass filled buf
        // exactly and nothing was left to add.
        if (rc == Z_STREAM_ERROR) return false;
        out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // MD5 sets size to 16, which gives 32 digits; the buffer has room for the longest digest
    // OpenSSL makes.
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    return toHex(digest, size);
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return toHex(digest, size);
}

std::string hmacMd5Hex(std::string_view key, std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
         bytes.size(), digest, &size);
    return toHex(digest, size);
}

std::string gzipCompress(std::string_view bytes) {
    z_stream z{};
    // 15 is the largest window, 32 KiB; adding 16 asks zlib for a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    bool ok = deflateInto(z, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), Z_FINISH, out);
    deflateEnd(&z);
    return ok ? out : std::string();
}

std::optional<std::string> gunzip(std::string_view bytes, std::size_t maxOutput) {
    z_stream z{};
    // Adding 32 makes zlib tell gzip from zlib data by the header.
    if (inflateInit2(&z, 15 + 32) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    unsigned char buf[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Leaving here keeps rc different from Z_STREAM_END, so corrupt or empty input ends as
        // nullopt below.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        // Checked after every block, so out passes the limit by at most 64 KiB before the work
        // stops, however much the input would inflate to.
        if (out.size() > maxOutput) break;
        // A full buf may mean that zlib still holds output, so only a partly filled one proves
        // that the input ran out early.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // truncated input
    }
    inflateEnd(&z);
    // The size is tested again because the block that ends the stream can also be the one that
    // passes the limit.
    if (rc != Z_STREAM_END || out.size() > maxOutput) return std::nullopt;
    return out;
}

std::string gzipBomb(std::size_t inflatedBytes) {
    z_stream z{};
    // Run-length strategy: zero runs compress near the format's limit and quickly.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_RLE) != Z_OK) return {};
    static const std::vector<unsigned char> zeros(1 << 20, 0);
    std::string out;
    std::size_t left = inflatedBytes;
    bool ok = true;
    while (ok && left > 0) {
        // Only the last chunk finishes the stream: 2.5 MiB goes in as 1 MiB, 1 MiB and then 0.5
        // MiB with Z_FINISH.
        std::size_t n = std::min(left, zeros.size());
        left -= n;
        ok = deflateInto(z, zeros.data(), n, left == 0 ? Z_FINISH : Z_NO_FLUSH, out);
    }
    // The loop never runs for size 0, so the stream is finished here to give a complete gzip of
    // nothing.
    if (ok && inflatedBytes == 0) ok = deflateInto(z, zeros.data(), 0, Z_FINISH, out);
    deflateEnd(&z);
    return ok ? out : std::string();
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file sets the fail bit on ss, not on in, so it is returned as an empty string and
    // not as an error.
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    auto tmp = path;
    // Appends to the name itself ("port" becomes "port.tmp"), which keeps both files in one
    // folder, so the rename need not cross file systems.
    tmp += ".tmp";
    {
        // The inner block closes the stream before the rename, so bytes still buffered are written
        // out under the temporary name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

std::string percentDecode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the sign: "%41" becomes "A", while "%4" and "%zz" are copied
        // unchanged. Decoding is a single pass, so "%252e" gives "%2e", and '+' stays '+'.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Collects the differences of all bytes without leaving early, so the time taken does not show
    // where the first mismatch is.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // Counts the continuation bytes the lead byte promises: 0xc3 >> 5 is 6, so one follows. 4
        // marks a byte that cannot start a character.
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 4;
        // With one byte left and extra at 1, the sequence is cut short; this test also keeps the
        // loop below inside the text.
        if (extra == 4 || text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace devserver
