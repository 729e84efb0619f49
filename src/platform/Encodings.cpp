/*
 * Converts bytes to and from gzip and Base64 and adds text hashing and AES with a prefixed IV. The
 * Base64 encoders all go through baseEncodingFunc() and differ in alphabet and line breaks. The
 * two decoders share base64Value() but part ways at "=": one stops there, the other skips it.
 * Compression and cryptography are delegated to their own modules.
 */
#include "platform/Encodings.h"

#include <array>

#include "platform/Crypto.h"
#include "platform/Paths.h"

namespace platform {

// --- gzip ------------------------------------------------------------------------------------

std::optional<EncodedBytes> gzipInflate(ByteView data, std::size_t maxOutput) {
    // Empty input is answered here, so it succeeds without reaching the decompressor.
    if (data.empty()) return EncodedBytes{};
    return compression::inflate(data, maxOutput);
}

std::optional<EncodedBytes> gzipDeflate(ByteView data) {
    if (data.empty()) return EncodedBytes{};
    return compression::deflate(data, compression::Format::Gzip);
}

bool isGzipCompressed(ByteView data) { return compression::isGzip(data); }

std::optional<EncodedBytes> dataWithUncompressedContentsOfFile(const std::filesystem::path& path, std::size_t maxOutput) {
    std::string contents;
    if (!readFile(path, contents)) return std::nullopt;
    // The name decides, not the content, and the match is case-sensitive: gzip data in a file
    // called "a.GZ" comes back still compressed.
    if (path.extension() == ".gz") return gzipInflate(contents, maxOutput);
    return EncodedBytes(contents.begin(), contents.end());
}

// --- Base64 ----------------------------------------------------------------------------------

namespace {
// 6-bit value of a character of the standard alphabet, or -1.
int base64Value(unsigned char c) {
    // Just the standard alphabet is known, so the "-" and "_" of the URL form give -1 and the
    // decoders skip them.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string baseEncodingFunc(ByteView data, std::string_view alphabet) {
    std::string out;
    // A short alphabet gives an empty result, since the 6-bit indexes below run up to 63.
    if (data.empty() || alphabet.size() < 64) return out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Packs 3 bytes into 24 bits and reads them back as four 6-bit indexes: "Man" is 0x4D616E,
        // giving 19, 22, 5 and 46, or "TWFu".
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    // One or two left-over bytes are padded with zero bits and "=" up to 4 characters: "M" gives
    // "TQ==" and "Ma" gives "TWE=".
    if (rest) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        if (rest == 2) v |= std::uint32_t(data[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Encoding(ByteView data) { return base64EncodingWithLineLength(data, 0); }

std::string base64EncodingWithLineLength(ByteView data, unsigned lineLength) {
    const std::string flat = baseEncodingFunc(data, kBase64Alphabet);
    if (lineLength == 0) return flat;
    std::string out;
    out.reserve(flat.size() + flat.size() / lineLength + 1);
    std::size_t line = 0;
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        out.append(flat, i, 4);
        line += 4;
        // Breaks fall on whole groups, so a lineLength of 6 gives lines of 8 characters. A last
        // line that reaches the limit also gets its "\n".
        if (line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

// Keeps the "=" padding, unlike URL variants that drop it.
std::string base64URLEncoding(ByteView data) { return baseEncodingFunc(data, kBase64URLAlphabet); }

EncodedBytes dataWithBase64EncodedString(std::string_view text) {
    EncodedBytes out;
    out.reserve(text.size() / 4 * 3);
    // The group buffer is not cleared between groups: a lone value before "=" borrows the second
    // value of the previous group, which is what earlier encoders' output decodes to.
    std::array<std::uint8_t, 4> group{};
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            // "TQ==" arrives with values 19 and 16, and (19 << 2) | (16 >> 4) is 77, or "M". In
            // "TWFuT=" the lone T borrows 22 from the group before, which yields "M" again.
            if (count >= 1) out.push_back(std::uint8_t((group[0] << 2) | (group[1] >> 4)));
            if (count == 3) out.push_back(std::uint8_t((group[1] << 4) | (group[2] >> 2)));
            return out;
        }
        const int v = base64Value(c);
        // Skipping leaves the group count alone, so a line break in the middle of a group does no
        // harm.
        if (v < 0) continue;
        group[count++] = std::uint8_t(v);
        if (count == 4) {
            out.push_back(std::uint8_t((group[0] << 2) | (group[1] >> 4)));
            out.push_back(std::uint8_t((group[1] << 4) | (group[2] >> 2)));
            out.push_back(std::uint8_t((group[2] << 6) | group[3]));
            count = 0;
        }
    }
    return out;  // a trailing partial group without "=" is dropped
}

std::string lineBrokenBase64EncodedString(ByteView data) {
    const std::string flat = baseEncodingFunc(data, kBase64Alphabet);
    std::string out;
    out.reserve(flat.size() + flat.size() / 32);
    for (std::size_t i = 0; i < flat.size(); i += 64) {
        // Puts the break before each line but the first, so none trails: 100 bytes make 136
        // characters, in lines of 64, 64 and 8.
        if (i) out += "\r\n";
        out.append(flat, i, 64);
    }
    return out;
}

EncodedBytes dataFromLineBrokenBase64String(std::string_view text) {
    EncodedBytes out;
    out.reserve(text.size() / 4 * 3);
    std::array<std::uint8_t, 4> group{};
    int count = 0;
    for (unsigned char c : text) {
        const int v = base64Value(c);
        // "=" lands here too, so padding does not end a group: "TQ==TQ==" is read as the single
        // group TQTQ and gives 3 bytes, where dataWithBase64EncodedString() would stop after 1.
        if (v < 0) continue;
        group[count++] = std::uint8_t(v);
        if (count == 4) {
            out.push_back(std::uint8_t((group[0] << 2) | (group[1] >> 4)));
            out.push_back(std::uint8_t((group[1] << 4) | (group[2] >> 2)));
            out.push_back(std::uint8_t((group[2] << 6) | group[3]));
            count = 0;
        }
    }
    // A single left-over value holds just 6 bits, too few for a byte, and is dropped.
    if (count >= 2) out.push_back(std::uint8_t((group[0] << 2) | (group[1] >> 4)));
    if (count == 3) out.push_back(std::uint8_t((group[1] << 4) | (group[2] >> 2)));
    return out;
}

std::string base64String(std::string_view text) {
    for (unsigned char c : text) {
        // The caller cannot tell this refusal from the result for an empty text.
        if (c >= 0x80) return {};
    }
    return base64Encoding(text);
}

bool isBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    for (unsigned char c : text) {
        // The position of "=" is not checked, so "A=BC" passes.
        if (c != '=' && base64Value(c) < 0) return false;
    }
    return true;
}

// --- digests and encryption ------------------------------------------------------------------

EncodedBytes dataSHA256(std::string_view text) { return crypto::sha256(text); }

std::string stringSHA256(std::string_view text) {
    // Without a zero byte, find() returns npos and substr() keeps the whole text. For "ab", a zero
    // byte and "cd", this hashes "ab", while dataSHA256() hashes all 5 bytes.
    const std::size_t zero = text.find('\0');
    return crypto::hex(crypto::sha256(text.substr(0, zero)));
}

std::optional<EncodedBytes> aesEncryptedDataWithKey(ByteView data, ByteView key) {
    if (data.empty() || (key.size() != 16 && key.size() != 32)) return std::nullopt;
    // A fresh IV for each call makes equal inputs encrypt differently. The vector then doubles as
    // the output: 5 bytes of data give 16 of IV plus 16 of ciphertext, and a reader must split off
    // the first 16 before decrypting.
    EncodedBytes iv = crypto::randomBytes(16);
    auto cipher = crypto::aesCbcEncrypt(key, iv, data);
    if (!cipher) return std::nullopt;
    iv.insert(iv.end(), cipher->begin(), cipher->end());
    return iv;
}

}  // namespace platform
