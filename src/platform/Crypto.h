#pragma once
// Digests, HMAC, AES-CBC and random bytes over OpenSSL libcrypto. Every input is a ByteView, so
// strings and byte vectors pass straight in; results are byte vectors (hex() writes them as text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteView.h"

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;

enum class Digest { MD5, SHA1, SHA256 };

Bytes md5(ByteView data);     // 16 bytes
Bytes sha1(ByteView data);    // 20 bytes
Bytes sha256(ByteView data);  // 32 bytes
Bytes digest(Digest kind, ByteView data);

Bytes hmac(Digest kind, ByteView key, ByteView data);

// AES-CBC with PKCS#7 padding; the key size (16 or 32 bytes) picks AES-128 or AES-256 and the
// IV must be 16 bytes. Empty on a bad key or IV size, and on decryption of damaged data (wrong
// length, wrong key, bad padding).
std::optional<Bytes> aesCbcEncrypt(ByteView key, ByteView iv, ByteView plaintext);
std::optional<Bytes> aesCbcDecrypt(ByteView key, ByteView iv, ByteView ciphertext);

// Cryptographically strong random bytes.
Bytes randomBytes(std::size_t count);

// Lower-case hexadecimal digits, two per byte.
std::string hex(ByteView data);

}  // namespace platform::crypto
