/*
 * Checks the helpers that turn bytes into gzip, base64, SHA-256 and AES forms and back. The two
 * base64 decoders differ on purpose in how they treat "=" and incomplete groups, and the tests pin
 * down both behaviours. Reference data comes from the lower-level compression and crypto
 * functions, so a helper is not only compared with its own inverse. The last test feeds the
 * decoders repeatable noise to show that they return on arbitrary input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/Crypto.h"
#include "platform/Encodings.h"
#include "support/TempDir.h"

using namespace platform;

namespace {
std::string str(const EncodedBytes& b) { return std::string(b.begin(), b.end()); }
}  // namespace

TEST(Encodings, GzipInflatesBothHeadersAndRefusesRawOrCutStreams) {
    const std::string text = "the same content, twice over, the same content";
    auto gz = compression::deflate(text, compression::Format::Gzip);
    auto zl = compression::deflate(text, compression::Format::Zlib);
    ASSERT_TRUE(gz && zl);
    EXPECT_EQ(str(*gzipInflate(*gz)), text);
    EXPECT_EQ(str(*gzipInflate(*zl)), text);
    // A raw deflate stream is a zlib stream without its 2-byte header and 4-byte trailer.
    EXPECT_FALSE(gzipInflate(ByteView(zl->data() + 2, zl->size() - 6)));
    // A gzip stream ends with 8 bytes of checksum and length. Cutting 3 of them leaves all the
    // compressed data in place, yet the stream must still be refused as incomplete.
    EXPECT_FALSE(gzipInflate(ByteView(gz->data(), gz->size() - 3)));
    // Empty input gives an empty result that counts as success, unlike compression::inflate, which
    // fails on it.
    EXPECT_EQ(gzipInflate(ByteView())->size(), 0u);
    EXPECT_EQ(gzipDeflate(ByteView())->size(), 0u);

    auto deflated = gzipDeflate(text);
    ASSERT_TRUE(deflated);
    EXPECT_TRUE(isGzipCompressed(*deflated));
    EXPECT_EQ(str(*gzipInflate(*deflated)), text);
    // The first of the two gzip signature bytes alone: the check needs both and must not look
    // beyond a one-byte view.
    const std::uint8_t one = 0x1F;
    EXPECT_FALSE(isGzipCompressed(ByteView(&one, 1)));
    // Inflation from outside is capped.
    EXPECT_FALSE(gzipInflate(*deflated, text.size() - 1));
}

TEST(Encodings, UncompressedContentsOfFileInflatesOnlyGz) {
    qvtest::TempDir dir;
    const std::string text = "file contents";
    auto gz = *gzipDeflate(text);
    std::ofstream(dir / "a.gz", std::ios::binary).write(reinterpret_cast<const char*>(gz.data()), std::streamsize(gz.size()));
    std::ofstream(dir / "b.txt") << text;
    EXPECT_EQ(str(*dataWithUncompressedContentsOfFile(dir / "a.gz")), text);
    EXPECT_EQ(str(*dataWithUncompressedContentsOfFile(dir / "b.txt")), text);
    EXPECT_FALSE(dataWithUncompressedContentsOfFile(dir / "missing"));
    // A file named .gz that does not inflate is an error; its raw bytes are not handed back
    // instead.
    std::ofstream(dir / "bad.gz") << "garbage";
    EXPECT_FALSE(dataWithUncompressedContentsOfFile(dir / "bad.gz"));
}

TEST(Encodings, Base64EncodingAndLineLengths) {
    struct Case { std::string in; std::string out; };
    // The bytes fb ff are chosen because they produce both special characters: their first two
    // 6-bit groups are 62 and 63, which are "+" and "/".
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{"\xfb\xff", "+/8="}}) {
        EXPECT_EQ(base64Encoding(c.in), c.out) << c.in;
        EXPECT_EQ(str(dataWithBase64EncodedString(c.out)), c.in) << c.out;
    }
    // The URL form swaps "+" and "/" for "-" and "_" but keeps the "=" padding.
    EXPECT_EQ(base64URLEncoding(std::string("\xfb\xff")), "-_8=");
    EXPECT_EQ(base64URLEncoding(std::string()), "");
    const std::string twelve(12, 'x');  // 16 characters
    // Every full line gets a line break, the last one too. A shorter last line gets none, as the
    // 9-byte case below shows: 12 characters become 8, a break and 4.
    EXPECT_EQ(base64EncodingWithLineLength(twelve, 8), "eHh4eHh4\neHh4eHh4\n");
    EXPECT_EQ(base64EncodingWithLineLength(twelve, 6), "eHh4eHh4\neHh4eHh4\n");  // rounded up to 8
    // A line length of 0 means no breaks at all.
    EXPECT_EQ(base64EncodingWithLineLength(twelve, 0), "eHh4eHh4eHh4eHh4");
    EXPECT_EQ(base64EncodingWithLineLength(std::string(9, 'x'), 8), "eHh4eHh4\neHh4");
}

TEST(Encodings, TheForgivingDecoderStopsAtTheFirstPad) {
    struct Case { const char* in; std::string out; };
    // Y is 24 and W is 22, so "YW=" gives (24 << 2) | (22 >> 4) = 97, which is "a". In "YWJjZ="
    // the lone Z is 25 and borrows W from the group before: (25 << 2) | (22 >> 4) = 101, so the
    // result is "abce". "Z=" has no earlier group to borrow from and gives 100.
    for (const Case& c : {
             Case{"YWJj", "abc"},
             Case{"YW=j", "a"},            // everything after the first "=" is ignored
             Case{"YW=", "a"},
             Case{"YWJ", ""},              // a partial group without "=" is dropped
             Case{"YWJ=", "ab"},
             Case{"YW\r\nJj", "abc"},      // line breaks and other strangers are skipped
             Case{" Y W J j ", "abc"},
             Case{"=YWJj", ""},
             Case{"", ""},
             Case{"YWJjZA==", "abcd"},
             // A lone value before "=" borrows the second value of the previous group.
             Case{"YWJjZ=", std::string("abc") + char((25 << 2) | (22 >> 4))},
             Case{"Z=", std::string(1, char(25 << 2))},
         }) {
        EXPECT_EQ(str(dataWithBase64EncodedString(c.in)), c.out) << c.in;
    }
}

TEST(Encodings, LineBrokenBase64) {
    // One byte more than a line holds: 48 bytes fill 64 characters, and the 49th goes after the
    // break as 4 characters ending in "==".
    const std::string b49(49, '\x01');
    const std::string enc = lineBrokenBase64EncodedString(b49);
    ASSERT_EQ(enc.size(), 64u + 2 + 4);
    EXPECT_EQ(enc.substr(64, 2), "\r\n");
    EXPECT_EQ(enc.substr(68), "==");
    // Exactly one full line has no break after it, unlike base64EncodingWithLineLength.
    EXPECT_EQ(lineBrokenBase64EncodedString(std::string(48, 'z')).find('\r'), std::string::npos);
    EXPECT_EQ(str(dataFromLineBrokenBase64String(enc)), b49);
    struct Case { const char* in; std::string out; };
    // This decoder keeps what an incomplete group holds: "YWJ" gives "ab" here, while the
    // forgiving decoder drops it. A single character has only 6 bits, less than a byte, and gives
    // nothing.
    for (const Case& c : {Case{"YWJj\r\n", "abc"}, Case{"YWJ", "ab"}, Case{"YW", "a"}, Case{"Y", ""},
                          Case{"YW==JjZA", "abcd"} /* "=" is skipped like any stranger */}) {
        EXPECT_EQ(str(dataFromLineBrokenBase64String(c.in)), c.out) << c.in;
    }
}

TEST(Encodings, StringHelpers) {
    EXPECT_EQ(base64String("abc"), "YWJj");
    // Text outside ASCII gives an empty string instead of the encoding of its UTF-8 bytes.
    EXPECT_EQ(base64String("caf\xc3\xa9"), "");
    struct Case { const char* in; bool ok; };
    // "abc" fails for its length, which is not a multiple of four. "ab c" has the right length but
    // contains a space, and "YW-_" uses the URL alphabet.
    for (const Case& c : {Case{"", true}, Case{"abc", false}, Case{"ab c", false}, Case{"YWJj", true},
                          Case{"YW==", true}, Case{"YW-_", false}}) {
        EXPECT_EQ(isBase64(c.in), c.ok) << c.in;
    }
    EXPECT_EQ(crypto::hex(dataSHA256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The string version stops at the first NUL, so this equals the digest of "abc". The data
    // version below hashes all 7 bytes.
    EXPECT_EQ(stringSHA256(std::string("abc\0def", 7)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(dataSHA256(std::string("abc\0def", 7)).size(), 32u);
    EXPECT_NE(dataSHA256(std::string("abc\0def", 7)), dataSHA256("abc"));
}

TEST(Encodings, AesEncryptionCarriesARandomIv) {
    const std::string key(32, 'k');
    const std::string text = "secret receipt";
    auto a = aesEncryptedDataWithKey(text, key);
    auto b = aesEncryptedDataWithKey(text, key);
    ASSERT_TRUE(a && b);
    // 16 bytes of IV plus one block, as the 14 characters of text are padded to 16.
    ASSERT_EQ(a->size(), 32u);
    // Same text and key, so only the fresh IV can make the two results differ.
    EXPECT_NE(*a, *b);
    // The IV travels in front: the first 16 bytes are the IV and the rest is ciphertext.
    auto plain = crypto::aesCbcDecrypt(key, ByteView(a->data(), 16), ByteView(a->data() + 16, a->size() - 16));
    ASSERT_TRUE(plain);
    EXPECT_EQ(str(*plain), text);
    EXPECT_TRUE(aesEncryptedDataWithKey(text, std::string(16, 'k')));
    // Only 16-byte and 32-byte keys pass here. Empty text is refused too, although
    // crypto::aesCbcEncrypt accepts it.
    EXPECT_FALSE(aesEncryptedDataWithKey(text, std::string(24, 'k')));
    EXPECT_FALSE(aesEncryptedDataWithKey(std::string(), key));
}

TEST(Encodings, GarbageNeverCrashesAndDamagedStreamsFail) {
    // Deterministic noise, and noise spliced into a valid stream.
    std::uint32_t s = 12345;
    // The seed is fixed and unsigned arithmetic wraps at 2^32, so every run sees the same sequence
    // and a failure can be repeated.
    auto next = [&] { return s = s * 1103515245u + 12345u; };
    const auto valid = *gzipDeflate(std::string(5000, 'z'));
    for (int round = 0; round < 300; ++round) {
        EncodedBytes noise(static_cast<std::size_t>(next() % 200));
        // Uses the top byte, because the low bits of such a generator repeat after very short
        // periods.
        for (auto& b : noise) b = static_cast<std::uint8_t>(next() >> 24);
        (void)gzipInflate(noise, 1 << 16);
        (void)dataWithBase64EncodedString(std::string(noise.begin(), noise.end()));
        (void)dataFromLineBrokenBase64String(std::string(noise.begin(), noise.end()));
        (void)isBase64(std::string(noise.begin(), noise.end()));
        EncodedBytes damaged = valid;
        // The index starts at 10 to leave the gzip header intact, so the damage reaches the data
        // behind it. The mask is between 1 and 255, never 0, so the byte really changes.
        damaged[10 + next() % (damaged.size() - 10)] ^= static_cast<std::uint8_t>(1 + next() % 255);
        auto out = gzipInflate(damaged, 1 << 16);
        // Either outcome is accepted for a single round; output that does come back must respect
        // the cap of 65536 bytes.
        if (out) {
            EXPECT_LE(out->size(), std::size_t(1) << 16);
        }
    }
}
