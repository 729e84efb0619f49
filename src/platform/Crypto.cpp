/*
 * Thin wrappers that give libcrypto calls value semantics: views go in, and freshly sized vectors
 * come out. Both AES directions run through aesCbc(), and the digests and HMAC share mdFor().
 * Failures surface in two ways: the AES functions return an empty optional, while digest(), hmac()
 * and randomBytes() throw.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform::crypto {

namespace {
const EVP_MD* mdFor(Digest kind) {
    switch (kind) {
        case Digest::MD5: return EVP_md5();
        case Digest::SHA1: return EVP_sha1();
        case Digest::SHA256: return EVP_sha256();
    }
    // Reached only by a value outside the enum, which is treated as SHA-256.
    return EVP_sha256();
}

std::optional<Bytes> aesCbc(ByteView key, ByteView iv, ByteView input, bool encrypt) {
    const EVP_CIPHER* cipher = nullptr;
    if (key.size() == 16) cipher = EVP_aes_128_cbc();
    else if (key.size() == 32) cipher = EVP_aes_256_cbc();
    // A 24-byte key is refused too, as no cipher is chosen for it.
    if (!cipher || iv.size() != 16) return std::nullopt;
    // The smart pointer frees the context on each of the early returns below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes encrypt to 16, and 16
    // bytes encrypt to 32.
    Bytes out(input.size() + 16);
    int written = 0, final = 0;
    // OpenSSL takes int lengths; feed large inputs in slices.
    std::size_t offset = 0;
    while (offset < input.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(input.size() - offset, 1 << 30));
        int n = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &n, input.data() + offset, chunk) != 1) return std::nullopt;
        written += n;
        offset += static_cast<std::size_t>(chunk);
    }
    // Encryption emits the last padded block here. Decryption checks the padding here, so a wrong
    // key usually shows up at this point.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &final) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(written + final));
    return out;
}
}  // namespace

Bytes digest(Digest kind, ByteView data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, mdFor(kind), nullptr) != 1) {
        throw std::runtime_error("digest failed");  // only on allocation failure inside OpenSSL
    }
    // The buffer has room for the largest digest and shrinks to the real length, such as 20 for
    // SHA-1.
    out.resize(len);
    return out;
}

Bytes md5(ByteView data) { return digest(Digest::MD5, data); }
Bytes sha1(ByteView data) { return digest(Digest::SHA1, data); }
Bytes sha256(ByteView data) { return digest(Digest::SHA256, data); }

Bytes hmac(Digest kind, ByteView key, ByteView data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    static const std::uint8_t kEmpty = 0;
    // An empty view may hold a null pointer, so a dummy byte gives HMAC a valid address. The
    // length passed stays 0, so the byte is not read.
    const std::uint8_t* k = key.empty() ? &kEmpty : key.data();
    if (!HMAC(mdFor(kind), k, static_cast<int>(key.size()), data.empty() ? &kEmpty : data.data(), data.size(),
              out.data(), &len)) {
        throw std::runtime_error("hmac failed");
    }
    out.resize(len);
    return out;
}

std::optional<Bytes> aesCbcEncrypt(ByteView key, ByteView iv, ByteView plaintext) {
    return aesCbc(key, iv, plaintext, true);
}

std::optional<Bytes> aesCbcDecrypt(ByteView key, ByteView iv, ByteView ciphertext) {
    // Padded CBC output is at least one whole block, even for empty plaintext, so other lengths
    // cannot be genuine.
    if (ciphertext.empty() || ciphertext.size() % 16 != 0) return std::nullopt;
    return aesCbc(key, iv, ciphertext, false);
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no random source");
    return out;
}

std::string hex(ByteView data) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        // High nibble first: 0xAF gives "a" and then "f".
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

}  // namespace platform::crypto
