/*
 * Checks the digest, HMAC, AES-CBC and random helpers, then the gzip, zlib and bzip2 ones, against
 * known answers, round trips and input they must refuse. Calls that can fail return an optional,
 * so each test asserts that it holds a value before reading it. The tests share no state and can
 * run in any order. Size limits are probed exactly at the boundary and one step beyond it.
 */
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>

#include "platform/Compression.h"
#include "platform/Crypto.h"

using namespace platform;

namespace {
// Reads two digits per byte, so "2b7e" gives 0x2b and 0x7e. A last unpaired digit is ignored, and
// std::stoi throws if a pair does not start with a hex digit.
crypto::Bytes fromHex(const std::string& h) {
    crypto::Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(std::uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}
}  // namespace

TEST(Crypto, DigestsAndHmacMatchPublishedVectors) {
    EXPECT_EQ(crypto::hex(crypto::md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(crypto::hex(crypto::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(crypto::hex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(crypto::hex(crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string msg = "what do ya want for nothing?";
    EXPECT_EQ(crypto::hex(crypto::hmac(crypto::Digest::MD5, "Jefe", msg)), "750c783e6ab0b503eaa86e310a5db738");
    EXPECT_EQ(crypto::hex(crypto::hmac(crypto::Digest::SHA1, "Jefe", msg)), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(crypto::hex(crypto::hmac(crypto::Digest::SHA256, "Jefe", msg)),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // An empty key with an empty message is valid input and still gives a full 32-byte tag.
    EXPECT_EQ(crypto::hmac(crypto::Digest::SHA256, "", "").size(), 32u);
}

TEST(Crypto, AesCbcKnownAnswerRoundTripAndRefusals) {
    const auto key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const auto block = fromHex("6bc1bee22e409f96e93d7e117393172a");
    auto enc = crypto::aesCbcEncrypt(key, iv, block);
    ASSERT_TRUE(enc);
    ASSERT_EQ(enc->size(), 32u);  // a whole padding block follows a full block
    // Only the first 16 bytes are compared, as the known answer covers one block and the second
    // block holds the encrypted padding.
    EXPECT_EQ(crypto::hex(ByteView(enc->data(), 16)), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(crypto::aesCbcDecrypt(key, iv, *enc), block);
    // The key's length picks the variant: these 32 bytes select AES-256, where the 16-byte key
    // above selected AES-128.
    auto enc256 = crypto::aesCbcEncrypt(fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), iv, block);
    ASSERT_TRUE(enc256);
    EXPECT_EQ(crypto::hex(ByteView(enc256->data(), 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");

    const auto key256 = crypto::randomBytes(32);
    // The lengths sit around the block boundary. Padding always adds 1 to 16 bytes, so 0, 1 and 15
    // bytes encrypt to 16, 16 bytes to 32, and 100 bytes to 112.
    for (std::string text : {std::string(), std::string("x"), std::string(15, 'a'), std::string(16, 'b'), std::string(100, 'c')}) {
        auto c = crypto::aesCbcEncrypt(key256, iv, text);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->size(), (text.size() / 16 + 1) * 16);
        auto p = crypto::aesCbcDecrypt(key256, iv, *c);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::string(p->begin(), p->end()), text);
    }
    EXPECT_FALSE(crypto::aesCbcEncrypt(fromHex("0011"), iv, block));          // bad key size
    EXPECT_FALSE(crypto::aesCbcEncrypt(key, fromHex("00"), block));           // bad IV size
    EXPECT_FALSE(crypto::aesCbcDecrypt(key, iv, ByteView(enc->data(), 20)));  // not whole blocks
    // The key is random on each run, and by chance about one wrong key in 256 leaves bytes that
    // look like valid padding. Both outcomes are therefore accepted, as long as the original block
    // does not come back.
    auto wrong = crypto::aesCbcDecrypt(key256, iv, *enc);                     // wrong key: padding check
    if (wrong) {
        EXPECT_NE(*wrong, block);
    }
}

TEST(Crypto, RandomBytesDiffer) {
    EXPECT_EQ(crypto::randomBytes(0).size(), 0u);
    // Two equal draws of 16 bytes have a chance of 1 in 2^128, so this does not fail by accident.
    EXPECT_NE(crypto::randomBytes(16), crypto::randomBytes(16));
}

TEST(Compression, GzipAndZlibRoundTripAndAutoDetect) {
    std::string text;
    // Builds 48890 bytes: 5000 times 6 fixed characters plus 18890 digits.
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    auto gz = compression::deflate(text, compression::Format::Gzip);
    auto zl = compression::deflate(text, compression::Format::Zlib, 9);
    ASSERT_TRUE(gz && zl);
    EXPECT_TRUE(compression::isGzip(*gz));
    EXPECT_FALSE(compression::isGzip(*zl));
    for (const auto& packed : {*gz, *zl}) {
        // No format is passed, so inflate has to tell gzip from zlib by the header.
        auto out = compression::inflate(packed);
        ASSERT_TRUE(out);
        EXPECT_EQ(std::string(out->begin(), out->end()), text);
    }
    // Cut short, garbage and empty input fail.
    EXPECT_FALSE(compression::inflate(ByteView(gz->data(), gz->size() / 2)));
    EXPECT_FALSE(compression::inflate("not compressed at all"));
    EXPECT_FALSE(compression::inflate(ByteView()));
}

TEST(Compression, InflateStopsAtTheCallersCap) {
    const std::string zeros(1 << 20, '\0');  // compresses about a thousand to one
    auto gz = compression::deflate(zeros);
    ASSERT_TRUE(gz);
    EXPECT_LT(gz->size(), 4096u);
    // One byte under the real size must fail outright instead of returning a shortened result,
    // while a cap equal to the size succeeds.
    EXPECT_FALSE(compression::inflate(*gz, zeros.size() - 1));
    auto exact = compression::inflate(*gz, zeros.size());
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), zeros.size());
    // A cap of 0 is a real limit of no bytes, not a way to say unlimited.
    EXPECT_FALSE(compression::inflate(*gz, 0));
}

TEST(Compression, Bzip2ProducesAStream) {
    const std::string text(10000, 'q');
    auto bz = compression::bzip2Compress(text);
    ASSERT_TRUE(bz);
    ASSERT_GE(bz->size(), 4u);
    // "BZh" is the bzip2 signature and the digit after it is the block size in units of 100 kB.
    EXPECT_EQ(std::string(bz->begin(), bz->begin() + 4), "BZh9");
    EXPECT_LT(bz->size(), 200u);
    std::string back(text.size(), '\0');
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    unsigned int backLen = static_cast<unsigned int>(back.size());
    // Unpacked with libbz2 itself, so the result does not depend on the wrapper being tested.
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(back.data(), &backLen, reinterpret_cast<char*>(bz->data()),
                                         static_cast<unsigned int>(bz->size()), 0, 0),
              BZ_OK);
    EXPECT_EQ(back.substr(0, backLen), text);
    EXPECT_TRUE(compression::bzip2Compress(""));
    // bzip2 block sizes run from 1 to 9, so 10 is refused.
    EXPECT_FALSE(compression::bzip2Compress(text, 10));
}
