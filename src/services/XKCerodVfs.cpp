/*
 * Lets SQLite read a database whose pages are stored compressed and, with a pass phrase,
 * enciphered; encodePages and encodeDatabase write that format. A file holds the page size and
 * page count, a table of pageCount + 1 offsets, then the pages. registerVfs must run before a
 * prefixed name is opened. cerodOpen splits such a name, opens the real file read-only and has
 * loadLayout check the table; cerodRead then fetches, deciphers and inflates one page at a time.
 * Reader and writer share offsetWidth, deriveKey and PageCipher, so a change to any of these
 * changes the format.
 */
#include "services/XKCerodVfs.h"

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <mutex>

#include "platform/Compression.h"

namespace xkcerod {

namespace {

// The limits SQLite itself sets for a page size.
constexpr std::uint32_t kMinPageSize = 512;
constexpr std::uint32_t kMaxPageSize = 65536;

// The bytes 00 00 10 00 give 4096. The width is 4 or 5 here, and may be at most 8 for the result
// to hold it.
std::uint64_t readBigEndian(const std::uint8_t* p, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

// Fills from the last byte backwards. With a width of 5, the value 2^32 is written as 01 00 00 00
// 00; bits beyond the width are dropped.
void writeBigEndian(std::uint8_t* p, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v & 0xff);
        v >>= 8;
    }
}

// A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 1000 & 999 is 992 and
// is refused.
bool validPageSize(std::uint32_t p) { return p >= kMinPageSize && p <= kMaxPageSize && (p & (p - 1)) == 0; }

// One AES-128 output-feedback context per file; the key schedule is made once and the IV reset
// for every page.
class PageCipher {
public:
    // A constructor failure shows only as a null context, so test ok() before calling apply.
    explicit PageCipher(const std::array<std::uint8_t, 16>& key) : ctx_(EVP_CIPHER_CTX_new()) {
        if (ctx_ && EVP_EncryptInit_ex(ctx_, EVP_aes_128_ofb(), nullptr, key.data(), nullptr) != 1) {
            EVP_CIPHER_CTX_free(ctx_);
            ctx_ = nullptr;
        }
    }
    ~PageCipher() { EVP_CIPHER_CTX_free(ctx_); }
    // A copy would free the same context twice.
    PageCipher(const PageCipher&) = delete;
    PageCipher& operator=(const PageCipher&) = delete;
    bool ok() const { return ctx_ != nullptr; }

    // XORs the page's key stream into the bytes, in place.
    bool apply(std::uint32_t pageNumber, std::uint64_t startOffset, std::uint8_t* data, std::size_t size) {
        // The IV holds the page number in bytes 0 to 3 and the low 32 bits of the page's file
        // offset in bytes 4 to 7, both lowest byte first, and zeros after that. Page 1 at offset
        // 0x1234 starts 01 00 00 00 34 12 00 00. Encoder and reader must pass the same pair or the
        // page will not decipher.
        std::uint8_t iv[16] = {};
        const auto start = static_cast<std::uint32_t>(startOffset & 0xffffffffu);
        for (int i = 0; i < 4; ++i) {
            iv[i] = static_cast<std::uint8_t>(pageNumber >> (8 * i));
            iv[4 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        }
        // Null for cipher and key keeps the prepared key schedule and restarts the stream with the
        // new IV. Output feedback just XORs a stream, so this one direction serves both
        // enciphering and deciphering.
        if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) != 1) return false;
        int len = 0;
        return size == 0 || EVP_EncryptUpdate(ctx_, data, &len, data, static_cast<int>(size)) == 1;
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

// --- the engine's file layer -------------------------------------------------------------------

sqlite3_vfs* gBase = nullptr;
// SQLite keeps the pointer it is given at registration, so this object must last as long as the
// process.
sqlite3_vfs gVfs;

// Lives in raw memory that SQLite allocates, and is zeroed rather than constructed. Its members
// are therefore plain pointers that releaseState must free.
struct CerodFile {
    // Must stay the first member, because SQLite's sqlite3_file pointer is cast to CerodFile and
    // back.
    sqlite3_file base;
    std::uint32_t pageSize;
    std::uint32_t pageCount;
    std::uint64_t* offsets;  // pageCount + 1 entries, checked at open
    std::uint8_t* work;      // stored bytes of one page
    PageCipher* cipher;      // null for compressed-only files
};

// Rounded up to a multiple of 8 so that the real file's state behind it is aligned; a size of 45
// would become 48.
constexpr std::size_t kStateSize = (sizeof(CerodFile) + 7) & ~std::size_t{7};

// The platform's file object sits directly behind CerodFile in the same allocation; szOsFile in
// registerVfs reserves room for both.
sqlite3_file* realFile(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kStateSize); }

// Clearing the pointers makes a second call harmless, and null members from a half-finished open
// are fine to free.
void releaseState(CerodFile* cf) {
    sqlite3_free(cf->offsets);
    sqlite3_free(cf->work);
    delete cf->cipher;
    cf->offsets = nullptr;
    cf->work = nullptr;
    cf->cipher = nullptr;
}

// Also cleans up after a failed open, so it has to cope with state that is only partly filled.
int cerodClose(sqlite3_file* f) {
    auto* cf = reinterpret_cast<CerodFile*>(f);
    sqlite3_file* real = realFile(f);
    if (real->pMethods) real->pMethods->xClose(real);
    real->pMethods = nullptr;
    releaseState(cf);
    return SQLITE_OK;
}

// Serves any byte range by walking the pages it touches. With 4096-byte pages, 100 bytes at offset
// 4000 take 96 from page 0 and then 4 from page 1. Calls on one file share its work area and
// cipher context, so they must not overlap.
int cerodRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    auto* cf = reinterpret_cast<CerodFile*>(f);
    if (amount <= 0) return SQLITE_OK;
    if (offset < 0) return SQLITE_IOERR_READ;
    auto* out = static_cast<std::uint8_t*>(buffer);
    auto wanted = static_cast<std::size_t>(amount);
    auto pos = static_cast<std::uint64_t>(offset);
    sqlite3_file* real = realFile(f);
    while (wanted > 0) {
        const std::uint64_t page = pos / cf->pageSize;
        // Beyond the last page there is nothing stored, so the rest of the buffer is filled with
        // zeros.
        if (page >= cf->pageCount) {
            std::memset(out, 0, wanted);
            return SQLITE_OK;
        }
        // The stored length is the distance to the next offset; the extra table entry supplies it
        // for the last page. loadLayout has already limited it to the work area.
        const std::uint64_t start = cf->offsets[page];
        const auto stored = static_cast<int>(cf->offsets[page + 1] - start);
        // A short read is an error here: the engine would otherwise take zero bytes for a page.
        const int rc = real->pMethods->xRead(real, cf->work, stored, static_cast<sqlite3_int64>(start));
        if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_CORRUPT;
        if (rc != SQLITE_OK) return rc;
        // The page number and start offset must equal those used by encodePages. Deciphering
        // overwrites the work area, which the next page refills.
        if (cf->cipher && !cf->cipher->apply(static_cast<std::uint32_t>(page), start, cf->work, static_cast<std::size_t>(stored)))
            return SQLITE_IOERR_READ;
        auto inflated = platform::compression::inflate(platform::ByteView(cf->work, static_cast<std::size_t>(stored)),
                                                       platform::compression::Format::Zlib, cf->pageSize);
        // A page has to inflate to exactly pageSize bytes; with a wrong pass phrase the data
        // normally fails to inflate and ends here.
        if (!inflated || inflated->size() != cf->pageSize) return SQLITE_CORRUPT;
        const std::uint64_t within = pos - page * cf->pageSize;
        const std::size_t n = std::min<std::size_t>(wanted, cf->pageSize - within);
        std::memcpy(out, inflated->data() + within, n);
        out += n;
        pos += n;
        wanted -= n;
    }
    return SQLITE_OK;
}

int cerodReadOnly(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int cerodTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int cerodSync(sqlite3_file*, int) { return SQLITE_READONLY; }
// Reports the size of the unpacked database, from which SQLite works out its page count, not the
// size on disk. The product is formed in 64 bits because it can pass 2^32.
int cerodFileSize(sqlite3_file* f, sqlite3_int64* size) {
    auto* cf = reinterpret_cast<CerodFile*>(f);
    *size = static_cast<sqlite3_int64>(std::uint64_t{cf->pageSize} * cf->pageCount);
    return SQLITE_OK;
}
// Locks are granted without asking the real file, since this layer never writes to it.
int cerodLock(sqlite3_file*, int) { return SQLITE_OK; }
int cerodCheckReservedLock(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int cerodFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* real = realFile(f);
    return real->pMethods->xFileControl(real, op, arg);
}
int cerodSectorSize(sqlite3_file* f) {
    sqlite3_file* real = realFile(f);
    return real->pMethods->xSectorSize(real);
}
int cerodDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* real = realFile(f);
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1 tells SQLite that the shared-memory and mapping methods are absent, which is why the
// remaining entries may be null.
const sqlite3_io_methods kIoMethods = {
    1, cerodClose, cerodRead, cerodReadOnly, cerodTruncate, cerodSync, cerodFileSize, cerodLock, cerodLock,
    cerodCheckReservedLock, cerodFileControl, cerodSectorSize, cerodDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Reads the header and the offset table and checks every entry against the file, so that a page
// read never leaves the file or the work area. SQLITE_OK or the code to refuse the open with.
int loadLayout(CerodFile* cf, sqlite3_file* real) {
    sqlite3_int64 fileSize = 0;
    if (real->pMethods->xFileSize(real, &fileSize) != SQLITE_OK) return SQLITE_CANTOPEN;
    if (fileSize < 8) return SQLITE_NOTADB;
    std::uint8_t header[8];
    if (real->pMethods->xRead(real, header, 8, 0) != SQLITE_OK) return SQLITE_NOTADB;
    const auto pageSize = static_cast<std::uint32_t>(readBigEndian(header, 4));
    const auto pageCount = static_cast<std::uint32_t>(readBigEndian(header + 4, 4));
    if (!validPageSize(pageSize) || pageCount == 0) return SQLITE_NOTADB;
    const int width = offsetWidth(pageSize, pageCount);
    // One entry more than there are pages: 10 pages of 4096 bytes give 11 entries of 4 bytes, so
    // the table takes 44 bytes and the data starts at 52.
    const std::uint64_t tableBytes = (std::uint64_t{pageCount} + 1) * static_cast<std::uint64_t>(width);
    const auto size = static_cast<std::uint64_t>(fileSize);
    // Checked before allocating, so a false page count cannot ask for more than the file holds.
    // The second limit is there because xRead takes its length as an int.
    if (8 + tableBytes > size || tableBytes > 0x7fffffff) return SQLITE_NOTADB;

    auto* table = static_cast<std::uint8_t*>(sqlite3_malloc64(tableBytes));
    cf->offsets = static_cast<std::uint64_t*>(sqlite3_malloc64((std::uint64_t{pageCount} + 1) * sizeof(std::uint64_t)));
    cf->work = static_cast<std::uint8_t*>(sqlite3_malloc64(kWorkAreaSize));
    // Only the temporary table is freed here; the other two belong to cf, and cerodOpen releases
    // them through cerodClose.
    if (!table || !cf->offsets || !cf->work) {
        sqlite3_free(table);
        return SQLITE_NOMEM;
    }
    int rc = SQLITE_OK;
    if (real->pMethods->xRead(real, table, static_cast<int>(tableBytes), 8) != SQLITE_OK) rc = SQLITE_NOTADB;
    const std::uint64_t dataStart = 8 + tableBytes;
    for (std::uint64_t i = 0; rc == SQLITE_OK && i <= pageCount; ++i) {
        cf->offsets[i] = readBigEndian(table + i * static_cast<std::uint64_t>(width), width);
        // Offsets must lie between the end of the table and the end of the file, and must rise
        // strictly by no more than the work area. cerodRead relies on this and does not check
        // again.
        if (cf->offsets[i] < dataStart || cf->offsets[i] > size) rc = SQLITE_NOTADB;
        else if (i > 0 && (cf->offsets[i] <= cf->offsets[i - 1] || cf->offsets[i] - cf->offsets[i - 1] > kWorkAreaSize))
            rc = SQLITE_NOTADB;
    }
    sqlite3_free(table);
    cf->pageSize = pageSize;
    cf->pageCount = pageCount;
    return rc;
}

int cerodOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    std::string_view pass, path;
    // This layer is the default, so ordinary databases arrive here as well. They are opened by the
    // platform layer, which puts its own methods into f, and nothing else here sees them.
    if (!name || !parseName(name, pass, path)) return gBase->xOpen(gBase, name, f, flags, outFlags);
    // Other files of a prefixed database (journals) belong to the real path; the prefix, with
    // its pass phrase, never reaches the platform layer.
    if (!(flags & SQLITE_OPEN_MAIN_DB)) return gBase->xOpen(gBase, path.data(), f, flags, outFlags);

    auto* cf = reinterpret_cast<CerodFile*>(f);
    // Clears both this layer's state and the real file behind it, so cleanup finds null pointers
    // after a failure at any later step.
    std::memset(f, 0, gVfs.szOsFile);
    sqlite3_file* real = realFile(f);
    int realFlags = 0;
    int rc = gBase->xOpen(gBase, path.data(), real, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &realFlags);
    if (rc != SQLITE_OK) {
        real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    rc = loadLayout(cf, real);
    // An empty pass phrase means the pages are compressed only, and cipher stays null.
    if (rc == SQLITE_OK && !pass.empty()) {
        cf->cipher = new PageCipher(deriveKey(pass));
        if (!cf->cipher->ok()) rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) {
        cerodClose(f);
        // With null methods SQLite does not call xClose on the file, whose state has just been
        // released.
        f->pMethods = nullptr;
        return rc;
    }
    // Set last, once everything the methods depend on is ready.
    f->pMethods = &kIoMethods;
    // Tells SQLite that the file is read-only, whatever access it asked for.
    if (outFlags) *outFlags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

// The path is the tail of the zero-terminated name, so its data pointer serves as a C string. A
// name without the prefix, or null, comes back as the same pointer.
const char* stripPrefix(const char* name) {
    std::string_view pass, path;
    return name && parseName(name, pass, path) ? path.data() : name;
}

int cerodDelete(sqlite3_vfs*, const char* name, int syncDir) { return gBase->xDelete(gBase, stripPrefix(name), syncDir); }
int cerodAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gBase->xAccess(gBase, stripPrefix(name), flags, out); }
// Puts the prefix back in front of the completed path, because SQLite passes this result to xOpen,
// which needs the pass phrase. With a 20-byte prefix and room for 532 bytes, the platform layer
// gets 512, starting at out + 20.
int cerodFullPathname(sqlite3_vfs*, const char* name, int nOut, char* out) {
    const char* real = stripPrefix(name);
    if (real == name) return gBase->xFullPathname(gBase, name, nOut, out);
    const auto prefixLength = static_cast<int>(real - name);
    if (prefixLength >= nOut) return SQLITE_CANTOPEN;
    std::memcpy(out, name, static_cast<std::size_t>(prefixLength));
    return gBase->xFullPathname(gBase, real, nOut - prefixLength, out + prefixLength);
}
void* cerodDlOpen(sqlite3_vfs*, const char* path) { return gBase->xDlOpen(gBase, path); }
void cerodDlError(sqlite3_vfs*, int n, char* out) { gBase->xDlError(gBase, n, out); }
void (*cerodDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gBase->xDlSym(gBase, h, sym); }
void cerodDlClose(sqlite3_vfs*, void* h) { gBase->xDlClose(gBase, h); }
int cerodRandomness(sqlite3_vfs*, int n, char* out) { return gBase->xRandomness(gBase, n, out); }
int cerodSleep(sqlite3_vfs*, int us) { return gBase->xSleep(gBase, us); }
int cerodCurrentTime(sqlite3_vfs*, double* t) { return gBase->xCurrentTime(gBase, t); }
int cerodGetLastError(sqlite3_vfs*, int n, char* out) { return gBase->xGetLastError ? gBase->xGetLastError(gBase, n, out) : 0; }

}  // namespace

void registerVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // Must come before the registration below; afterwards the default would be this layer, and
        // its calls would lead back to itself.
        gBase = sqlite3_vfs_find(nullptr);
        std::memset(&gVfs, 0, sizeof gVfs);
        gVfs.iVersion = 1;
        gVfs.szOsFile = static_cast<int>(kStateSize) + gBase->szOsFile;
        // Room for the prefix and a pass phrase in front of the platform's longest path.
        gVfs.mxPathname = gBase->mxPathname + 256;
        gVfs.zName = "cerod";
        gVfs.xOpen = cerodOpen;
        gVfs.xDelete = cerodDelete;
        gVfs.xAccess = cerodAccess;
        gVfs.xFullPathname = cerodFullPathname;
        gVfs.xDlOpen = cerodDlOpen;
        gVfs.xDlError = cerodDlError;
        gVfs.xDlSym = cerodDlSym;
        gVfs.xDlClose = cerodDlClose;
        gVfs.xRandomness = cerodRandomness;
        gVfs.xSleep = cerodSleep;
        gVfs.xCurrentTime = cerodCurrentTime;
        gVfs.xGetLastError = cerodGetLastError;
        // The 1 makes this the default, so connections that name no file layer use it too.
        sqlite3_vfs_register(&gVfs, 1);
    });
}

// The first colon after the prefix ends the pass phrase: "ab:/x:y" gives "ab" and "/x:y". A path
// may thus contain colons, a pass phrase may not. On false the outputs are left untouched.
bool parseName(std::string_view name, std::string_view& passPhrase, std::string_view& realPath) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    const std::string_view rest = name.substr(kPrefix.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    passPhrase = rest.substr(0, colon);
    realPath = rest.substr(colon + 1);
    return true;
}

std::string nameFor(const std::string& passPhrase, const std::string& path) {
    return std::string(kPrefix) + passPhrase + ":" + path;
}

// A short pass phrase is repeated to 16 bytes, so "abc" fills the key as "abcabc" and so on,
// ending in "a". From byte 16 on, a long one is XORed in from the start again: with 18 bytes, the
// last two change key[0] and key[1].
std::array<std::uint8_t, 16> deriveKey(std::string_view pass) {
    std::array<std::uint8_t, 16> key{};
    if (pass.empty()) return key;
    for (std::size_t k = 0; k < 16; ++k) key[k] = static_cast<std::uint8_t>(pass[k % pass.size()]);
    for (std::size_t j = 16; j < pass.size(); ++j) key[j % 16] ^= static_cast<std::uint8_t>(pass[j]);
    return key;
}

// Chosen from the unpacked size, which both sides know from the header alone. With 4096-byte
// pages, 1048575 pages use 4 bytes an entry and 1048576 pages, exactly 2^32 bytes, use 5.
int offsetWidth(std::uint32_t pageSize, std::uint32_t pageCount) {
    return std::uint64_t{pageSize} * pageCount < (std::uint64_t{1} << 32) ? 4 : 5;
}

std::optional<platform::Bytes> encodePages(std::uint32_t pageSize, std::uint32_t pageCount, const PageSource& page,
                                           std::string_view passPhrase, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<platform::Bytes> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!validPageSize(pageSize)) return fail("page size must be a power of two from 512 to 65536");
    if (pageCount == 0) return fail("no pages");
    const int width = offsetWidth(pageSize, pageCount);
    const std::uint64_t dataStart = 8 + (std::uint64_t{pageCount} + 1) * static_cast<std::uint64_t>(width);
    // Reserves zeroed space for header and table; the offsets are filled in as the pages are
    // appended.
    platform::Bytes out(dataStart);
    writeBigEndian(out.data(), pageSize, 4);
    writeBigEndian(out.data() + 4, pageCount, 4);
    std::optional<PageCipher> cipher;
    if (!passPhrase.empty()) {
        cipher.emplace(deriveKey(passPhrase));
        if (!cipher->ok()) return fail("no cipher");
    }
    platform::Bytes zeroPage;
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        // Taken before the page is appended, since it serves both as table entry and as part of
        // the page's IV.
        const std::uint64_t start = out.size();
        writeBigEndian(out.data() + 8 + std::uint64_t{i} * static_cast<std::uint64_t>(width), start, width);
        std::optional<platform::ByteView> bytes = page(i);
        platform::Bytes stored;
        // No value from the source stands for a page of zeros. It is compressed once, then copied
        // for each use, because enciphering works in place and differs by page.
        if (!bytes) {
            if (zeroPage.empty()) {
                const platform::Bytes zeros(pageSize, 0);
                auto z = platform::compression::deflate(zeros, platform::compression::Format::Zlib, 9);
                if (!z) return fail("compression failed");
                zeroPage = std::move(*z);
            }
            stored = zeroPage;
        } else {
            if (bytes->size() != pageSize) return fail("page " + std::to_string(i) + " has the wrong size");
            auto z = platform::compression::deflate(*bytes, platform::compression::Format::Zlib, 9);
            if (!z) return fail("compression failed");
            stored = std::move(*z);
        }
        // The reader refuses a longer page, so encoding stops here rather than produce a file that
        // cannot be opened.
        if (stored.size() > kWorkAreaSize) return fail("page " + std::to_string(i) + " does not fit the work area");
        if (cipher && !cipher->apply(i, start, stored.data(), stored.size())) return fail("encryption failed");
        out.insert(out.end(), stored.begin(), stored.end());
    }
    // The closing entry marks the end of the data and gives the last page its length.
    writeBigEndian(out.data() + 8 + std::uint64_t{pageCount} * static_cast<std::uint64_t>(width), out.size(), width);
    return out;
}

std::optional<platform::Bytes> encodeDatabase(platform::ByteView database, std::string_view passPhrase, std::string* error) {
    // The 16 bytes compared include the zero that ends the text, as in the file header; the
    // minimum of 100 bytes is that header's full length.
    if (database.size() < 100 || std::memcmp(database.data(), "SQLite format 3", 16) != 0) {
        if (error) *error = "not a plain database";
        return std::nullopt;
    }
    // The page size is big-endian at bytes 16 and 17: 10 00 gives 4096. Since 65536 does not fit
    // in two bytes, the format writes it as 1.
    std::uint32_t pageSize = (std::uint32_t{database[16]} << 8) | database[17];
    if (pageSize == 1) pageSize = 65536;
    // Zero is tested first to keep the remainder from dividing by it; encodePages checks the other
    // limits.
    if (pageSize == 0 || database.size() % pageSize != 0) {
        if (error) *error = "database size is not a whole number of pages";
        return std::nullopt;
    }
    const auto count = static_cast<std::uint32_t>(database.size() / pageSize);
    // The views point into database without copying, which works because encodePages finishes with
    // them before it returns.
    return encodePages(pageSize, count, [&](std::uint32_t i) -> std::optional<platform::ByteView> {
        return platform::ByteView(database.data() + std::uint64_t{i} * pageSize, pageSize);
    }, passPhrase, error);
}

}  // namespace xkcerod
