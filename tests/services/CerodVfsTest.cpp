/*
 * Tests a SQLite file layer that serves databases stored as compressed and optionally encrypted
 * pages. A plain fixture database is built first, then packed either by the project's own encoder
 * or by RawFile and encryptPage, which lay out the same format by hand. The result is written to a
 * temporary directory and read back in one of two ways: readAll goes through the whole engine,
 * while direct calls of xOpen, xRead and xClose are used where the exact result code or byte range
 * matters. The damage tests change a copy of a good file, so a refusal comes from the damage.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <functional>
#include <random>

#include "GameDataTestSupport.h"
#include "platform/Compression.h"
#include "platform/Log.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"

using namespace gamedatatest;
using platform::Bytes;

namespace {

// A writer of the layout written here from its description alone (key stream block by block with
// plain AES), so that the reader is checked against more than its own writer.
struct RawFile {
    std::uint32_t pageSize = 0;
    std::vector<Bytes> stored;  // stored bytes per page, already final
    int width = 4;
    // Header and offset table are big-endian: page size and page count in four bytes each, then
    // one offset per page plus a final one, then the stored pages without gaps.
    Bytes bytes() const {
        Bytes out(8);
        auto put = [](std::uint8_t* p, std::uint64_t v, int w) {
            // Writes the lowest byte last and shifts, so 1024 in four bytes becomes 00 00 04 00.
            for (int i = w - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
        };
        put(out.data(), pageSize, 4);
        put(out.data() + 4, stored.size(), 4);
        const std::uint64_t start = 8 + (stored.size() + 1) * static_cast<std::uint64_t>(width);
        out.resize(start);
        std::uint64_t at = start;
        // Runs one step past the last page, because a page's stored length is the difference of
        // two neighbouring offsets. Stored sizes 10 and 20 at width 4 put the data at 8 + 3 * 4 =
        // 20 and give the entries 20, 30 and 50, the last being the file size.
        for (std::size_t i = 0; i <= stored.size(); ++i) {
            put(out.data() + 8 + i * static_cast<std::size_t>(width), at, width);
            if (i < stored.size()) at += stored[i].size();
        }
        for (const auto& s : stored) out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

// XORs the data with an AES key stream seeded by page number and file offset, so the length stays
// the same and equal pages at different places encrypt differently. The start passed in must be
// the offset at which the page really ends up in the file. The key comes from deriveKey, so that
// function is not checked independently here; KeyFromPassPhrase does that.
Bytes encryptPage(const Bytes& compressed, std::string_view pass, std::uint32_t page, std::uint32_t start) {
    const auto key = xkcerod::deriveKey(pass);
    std::uint8_t block[16] = {};
    for (int i = 0; i < 4; ++i) {
        // The seed is little-endian, unlike the header and table: page in bytes 0 to 3, offset in
        // bytes 4 to 7, the other eight zero.
        block[i] = static_cast<std::uint8_t>(page >> (8 * i));
        block[4 + i] = static_cast<std::uint8_t>(start >> (8 * i));
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    // Without this, padding would be on and the first 16-byte update would not simply return its
    // own encrypted block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out = compressed;
    for (std::size_t off = 0; off < out.size(); off += 16) {
        int len = 0;
        // Encrypts the block in place, so each output is both key stream and input for the next
        // round. The order matters: the seed itself is never used as key stream.
        EVP_EncryptUpdate(ctx, block, &len, block, 16);
        // The second bound cuts the last block short: 20 bytes of data use 16 bytes of the first
        // block and 4 of the second.
        for (std::size_t k = 0; k < 16 && off + k < out.size(); ++k) out[off + k] ^= block[k];
    }
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Returns the database as bytes and leaves plain.db in the directory. Tests that cut the result
// into 1024-byte pages must pass 1024 here, or the pieces would not match the database's own
// pages.
Bytes plainDatabase(const std::filesystem::path& dir, int pageSize = 0) {
    const auto file = dir / "plain.db";
    std::string error;
    EXPECT_TRUE(xkBuildGameDatabase(fixtureSql(), file, XKGameDataForm::Plain, "", pageSize, &error)) << error;
    std::string data;
    EXPECT_TRUE(platform::readFile(file, data));
    return Bytes(data.begin(), data.end());
}

// ASSERT_TRUE leaves only this helper when writing fails; the calling test is marked failed but
// runs on.
void writeBytes(const std::filesystem::path& path, const Bytes& b) { ASSERT_TRUE(platform::writeFileAtomically(path, b.data(), b.size())); }

// Opens a file in the compressed-encrypted form and reads every row of a table; the error text
// when anything is refused.
std::string readAll(const std::filesystem::path& path, const std::string& pass, std::string* rows = nullptr) {
    std::string error;
    auto db = XKDatabase::open(xkcerod::nameFor(pass, path.string()), true, &error);
    if (!db) return "open: " + error;
    // Checked before the query, so that damage in pages the query would not touch is still
    // reported.
    if (!XKGameDataLoader::checkIntegrityOfDatabase(*db)) return "integrity: " + db->lastErrorMessage();
    std::string out;
    if (!db->query("SELECT id, title FROM error ORDER BY id", [&](const platform::Dictionary& row) {
            out += row.begin()->second.description() + ";";
            return true;
        }))
        return "query: " + db->lastErrorMessage();
    // Set only after success, so a caller's string stays as it was when anything is refused.
    if (rows) *rows = out;
    return "";
}

}  // namespace

TEST(CerodVfs, KeyFromPassPhrase) {
    // Sixteen characters are the key as they stand. A longer phrase wraps round and is XORed in,
    // so the 17th character changes byte 0; a shorter one is repeated until 16 bytes are full.
    const auto k16 = xkcerod::deriveKey("0123456789abcdef");
    EXPECT_EQ(std::string(k16.begin(), k16.end()), "0123456789abcdef");
    const auto k17 = xkcerod::deriveKey("0123456789abcdefZ");
    EXPECT_EQ(k17[0], static_cast<std::uint8_t>('0' ^ 'Z'));
    EXPECT_EQ(std::string(k17.begin() + 1, k17.end()), "123456789abcdef");
    const auto k3 = xkcerod::deriveKey("abc");
    EXPECT_EQ(std::string(k3.begin(), k3.end()), "abcabcabcabcabca");
    // 65536 * 65535 is 4,294,901,760 and still fits 32 bits; one page more makes exactly 2^32,
    // which needs a fifth byte.
    EXPECT_EQ(xkcerod::offsetWidth(65536, 65535), 4);
    EXPECT_EQ(xkcerod::offsetWidth(65536, 65536), 5);
}

TEST(CerodVfs, NamesSplitAtTheFirstColonAfterThePrefix) {
    std::string_view pass, path;
    // Only the first colon after the prefix separates, so a path may contain colons but a pass
    // phrase may not.
    ASSERT_TRUE(xkcerod::parseName(":cerod:secret:/a/b:c.db", pass, path));
    EXPECT_EQ(pass, "secret");
    EXPECT_EQ(path, "/a/b:c.db");
    ASSERT_TRUE(xkcerod::parseName(":cerod::/x.db", pass, path));
    EXPECT_EQ(pass, "");
    EXPECT_FALSE(xkcerod::parseName(":cerod:nocolon", pass, path));
    EXPECT_FALSE(xkcerod::parseName("/plain.db", pass, path));
}

TEST(CerodVfs, ReadsFilesOfAnotherWriterEncryptedAndCompressedOnly) {
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 1024);
    for (const std::string pass : {"", "abc", "a pass phrase longer than sixteen bytes"}) {
        RawFile raw;
        raw.pageSize = 1024;
        // Must equal the data start that RawFile::bytes computes for width 4, since the offset
        // goes into the key stream; a difference would make the pages decrypt to garbage.
        std::uint64_t at = 8 + (plain.size() / 1024 + 1) * 4;
        for (std::size_t i = 0; i * 1024 < plain.size(); ++i) {
            auto z = platform::compression::deflate(platform::ByteView(plain.data() + i * 1024, 1024), platform::compression::Format::Zlib);
            ASSERT_TRUE(z);
            Bytes stored = pass.empty() ? *z : encryptPage(*z, pass, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(at));
            at += stored.size();
            raw.stored.push_back(stored);
        }
        writeBytes(dir / "other.db", raw.bytes());
        std::string rows;
        EXPECT_EQ(readAll(dir / "other.db", pass, &rows), "") << pass;
        EXPECT_EQ(rows, "1;2;3;") << pass;
    }
}

TEST(CerodVfs, WrongPassPhraseIsRefusedAndNeverLogged) {
    qvtest::TempDir dir;
    buildFixture(dir / "c.db", XKGameDataForm::Cerod);
    std::string rows;
    // Shows that the file is good with the right pass phrase, so the refusals below are due to the
    // phrase.
    EXPECT_EQ(readAll(dir / "c.db", kCerodPass, &rows), "");
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& l) { lines.push_back(l); });
    EXPECT_NE(readAll(dir / "c.db", "WRONG-SECRET-PASS"), "");
    EXPECT_NE(readAll(dir / "c.db", ""), "");
    // The sink holds a reference to the local vector, so it must be removed before the test
    // returns.
    platform::setLogSink(nullptr);
    for (const auto& l : lines) EXPECT_EQ(l.find("WRONG-SECRET-PASS"), std::string::npos) << l;
}

TEST(CerodVfs, CorruptFilesGiveErrors) {
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 1024);
    const Bytes good = *xkcerod::encodeDatabase(plain, kCerodPass);
    const std::size_t pages = plain.size() / 1024;
    // With 4-byte offsets the first stored page starts at dataStart. The byte at dataStart + 2 is
    // the first one after the two-byte zlib header, and because encryption is an XOR, flipping
    // bits there flips the same bits of the compressed data.
    const std::size_t table = 8, dataStart = 8 + (pages + 1) * 4;
    auto setWord = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 3; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"page size not a power of two", [&](Bytes& b) { setWord(b, 0, 1000); }},
        {"page size too small", [&](Bytes& b) { setWord(b, 0, 256); }},
        {"page size too large", [&](Bytes& b) { setWord(b, 0, 131072); }},
        {"no pages", [&](Bytes& b) { setWord(b, 4, 0); }},
        {"more pages than the file holds", [&](Bytes& b) { setWord(b, 4, 0x7fffffff); }},
        {"header only", [&](Bytes& b) { b.resize(8); }},
        {"zero bytes", [&](Bytes& b) { b.clear(); }},
        {"short header", [&](Bytes& b) { b.resize(5); }},
        {"offsets out of order", [&](Bytes& b) { std::swap_ranges(b.begin() + table + 4, b.begin() + table + 8, b.begin() + table + 8); }},
        {"offset past the end", [&](Bytes& b) { setWord(b, table + pages * 4, static_cast<std::uint32_t>(b.size() + 10)); }},
        {"offset inside the table", [&](Bytes& b) { setWord(b, table, static_cast<std::uint32_t>(dataStart - 4)); }},
        {"truncated last page", [&](Bytes& b) { b.resize(b.size() - 3); }},
        {"bad zlib stream", [&](Bytes& b) { b[dataStart + 2] ^= 0x55; }},
        {"page too long for the work area",
         [&](Bytes& b) {
             // One page claims everything after it plus 70,000 bytes of padding.
             setWord(b, table + pages * 4, static_cast<std::uint32_t>(b.size() + 70001));
             // Runs after the offset is set, so both lines use the old size and the last entry
             // equals the new file end. Only the page's length is then out of range, not its
             // offset.
             b.resize(b.size() + 70001, 0);
         }},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        writeBytes(dir / "bad.db", bad);
        EXPECT_NE(readAll(dir / "bad.db", kCerodPass), "") << c.what;
    }
}

// Pages are zlib streams of exactly one page: another size or another stream form is corrupt.
TEST(CerodVfs, PageThatIsNoZlibStreamOfOnePageIsCorrupt) {
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 1024);
    using platform::compression::Format;
    struct Case {
        const char* what;
        std::function<Bytes(Bytes)> store;
    } cases[] = {
        {"inflates short", [](Bytes p) { p.resize(512); return *platform::compression::deflate(p, Format::Zlib); }},
        {"inflates long", [](Bytes p) { p.resize(1025, 0); return *platform::compression::deflate(p, Format::Zlib); }},
        {"gzip stream", [](Bytes p) { return *platform::compression::deflate(p, Format::Gzip); }},
        {"raw deflate", [](Bytes p) {
             Bytes z = *platform::compression::deflate(p, Format::Zlib);
             return Bytes(z.begin() + 2, z.end() - 4);  // without the zlib header and checksum
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile raw;
        raw.pageSize = 1024;
        for (std::size_t i = 0; i * 1024 < plain.size(); ++i) {
            Bytes page(plain.begin() + static_cast<long>(i * 1024), plain.begin() + static_cast<long>(i * 1024 + 1024));
            // Only the second page is replaced. Page 0 stays valid, so opening and the first read
            // succeed and the error can be tied to page 1.
            raw.stored.push_back(i == 1 ? c.store(page) : *platform::compression::deflate(page, Format::Zlib));
        }
        writeBytes(dir / "w.db", raw.bytes());
        sqlite3_vfs* vfs = sqlite3_vfs_find("cerod");
        ASSERT_NE(vfs, nullptr);
        // SQLite leaves the memory of a file object to the caller, who must provide szOsFile bytes
        // and keep them until xClose.
        std::vector<char> fileMem(static_cast<std::size_t>(vfs->szOsFile));
        auto* f = reinterpret_cast<sqlite3_file*>(fileMem.data());
        // SQLite passes xOpen a name with further zero bytes behind it, where URI parameters would
        // be; a direct call has to supply them itself.
        const std::string name = xkcerod::nameFor("", (dir / "w.db").string()) + std::string(4, '\0');
        int flags = 0;
        ASSERT_EQ(vfs->xOpen(vfs, name.c_str(), f, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags), SQLITE_OK);
        char buf[2048];
        EXPECT_EQ(f->pMethods->xRead(f, buf, 100, 0), SQLITE_OK);
        EXPECT_EQ(f->pMethods->xRead(f, buf, 100, 1024), SQLITE_CORRUPT);
        f->pMethods->xClose(f);
    }
}

TEST(CerodVfs, ReadsAcrossPagesAndPastTheEnd) {
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 1024);
    writeBytes(dir / "c.db", *xkcerod::encodeDatabase(plain, "abc"));
    xkcerod::registerVfs();
    sqlite3_vfs* vfs = sqlite3_vfs_find("cerod");
    ASSERT_EQ(vfs, sqlite3_vfs_find(nullptr)) << "the layer is the default";
    std::vector<char> fileMem(static_cast<std::size_t>(vfs->szOsFile));
    auto* f = reinterpret_cast<sqlite3_file*>(fileMem.data());
    const std::string name = xkcerod::nameFor("abc", (dir / "c.db").string()) + std::string(4, '\0');
    int flags = 0;
    ASSERT_EQ(vfs->xOpen(vfs, name.c_str(), f, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags), SQLITE_OK);
    EXPECT_EQ(flags, SQLITE_OPEN_READONLY);
    sqlite3_int64 size = 0;
    f->pMethods->xFileSize(f, &size);
    EXPECT_EQ(static_cast<std::size_t>(size), plain.size());
    std::vector<std::uint8_t> buf(1500);
    // Bytes 700 to 2199 touch three pages: 324 from page 0, all 1024 of page 1 and 152 from page
    // 2.
    ASSERT_EQ(f->pMethods->xRead(f, buf.data(), 1500, 700), SQLITE_OK);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), plain.begin() + 700));
    // Half of this read lies past the end. The layer is expected to answer SQLITE_OK and to clear
    // the rest itself, since buf still holds data from the read before.
    ASSERT_EQ(f->pMethods->xRead(f, buf.data(), 200, size - 100), SQLITE_OK);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, plain.end() - 100));
    EXPECT_TRUE(std::all_of(buf.begin() + 100, buf.begin() + 200, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(f->pMethods->xWrite(f, buf.data(), 10, 0), SQLITE_READONLY);
    f->pMethods->xClose(f);

    // The full path keeps the prefix in front of the platform's path.
    char full[1024];
    ASSERT_EQ(vfs->xFullPathname(vfs, ":cerod:abc:/tmp/x.db", sizeof full, full), SQLITE_OK);
    EXPECT_STREQ(full, ":cerod:abc:/tmp/x.db");
    // The name needs 21 bytes with its terminator, so a buffer of 8 must give an error.
    EXPECT_NE(vfs->xFullPathname(vfs, ":cerod:abc:/tmp/x.db", 8, full), SQLITE_OK);
}

TEST(CerodVfs, WideOffsetsForFourGigabytesOfPages) {
    // 65536 pages of 64 KiB: the offsets take five bytes. Only the first pages hold data.
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 65536);
    const auto realPages = static_cast<std::uint32_t>(plain.size() / 65536);
    // The database header's page count stays valid, so the engine reads only those pages.
    auto file = xkcerod::encodePages(65536, 65536, [&](std::uint32_t i) -> std::optional<platform::ByteView> {
        // Pages without data are reported as absent, so four gigabytes never have to exist in
        // memory.
        if (i >= realPages) return std::nullopt;
        return platform::ByteView(plain.data() + std::size_t{i} * 65536, 65536);
    }, "wide");
    ASSERT_TRUE(file);
    ASSERT_EQ(xkcerod::offsetWidth(65536, 65536), 5);
    // The last entry, five bytes wide, is the file's end.
    const std::size_t last = 8 + 65536u * 5;
    std::uint64_t end = 0;
    // Entry 65536 starts at 8 + 327,680 = 327,688 and is joined from its highest byte down.
    for (int i = 0; i < 5; ++i) end = (end << 8) | (*file)[last + static_cast<std::size_t>(i)];
    EXPECT_EQ(end, file->size());
    writeBytes(dir / "wide.db", *file);
    std::string rows;
    EXPECT_EQ(readAll(dir / "wide.db", "wide", &rows), "");
    EXPECT_EQ(rows, "1;2;3;");
}

TEST(CerodVfs, RandomMutationsNeverReadOutsideBuffers) {
    qvtest::TempDir dir;
    const Bytes plain = plainDatabase(dir.path(), 1024);
    const Bytes good = *xkcerod::encodeDatabase(plain, kCerodPass);
    // The fixed seed makes a failing round repeatable by its number.
    std::mt19937 rng(20140521);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bad = good;
        const int kind = round % 3;
        if (kind == 0) {
            // Changes one to four bytes; the XOR value runs from 1 to 255, never 0, so each hit
            // alters its byte.
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        } else if (kind == 1) {
            // The new size is at most one less than the old, so the file is always cut, possibly
            // to nothing.
            bad.resize(rng() % bad.size());
        } else {
            // Damage the header and table region, where sizes and offsets live.
            const std::size_t region = std::min<std::size_t>(bad.size(), 8 + (plain.size() / 1024 + 1) * 4);
            // The random value may equal the old byte, so a round of this kind can leave the file
            // intact and rightly read whole.
            bad[rng() % region] = static_cast<std::uint8_t>(rng());
        }
        writeBytes(dir / "m.db", bad);
        // Refused, or read whole: damage never passes for other rows (the sanitizer watches the reads).
        std::string rows;
        const std::string error = readAll(dir / "m.db", kCerodPass, &rows);
        if (error.empty()) {
            EXPECT_EQ(rows, "1;2;3;") << "round " << round;
        }
        if (kind == 1) {
            EXPECT_NE(error, "") << "a cut file, round " << round;
        }
        refused += error.empty() ? 0 : 1;
    }
    // The 100 cut files must all be refused, so this also demands more than 100 refusals among the
    // other 200 rounds.
    EXPECT_GT(refused, 200) << "most damage is caught";
}
