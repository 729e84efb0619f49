/*
 * Runs the encrypted key-value store against real files in a temporary folder. The tests write
 * values, synchronise, and then read the file through a second store or by decrypting it directly,
 * so that a check does not rest on the first store's memory. They cover damaged files, failed
 * writes, use from several threads and the process-wide shared store. A replacement for fsync
 * records folder syncs in a list guarded by a mutex, and the rename test reads that list. Tests of
 * the shared store must reset it and the data folder, since both outlive a test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/XKGlobalStorageManager.h"
#include "platform/Application.h"
#include "platform/Crypto.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

// Every sync of a folder is noted with the names the folder held at that moment, then passed on.
namespace {
// Guards folderSyncs, because a sync can come from whichever thread writes a file.
std::mutex folderSyncMutex;
std::vector<std::pair<fs::path, std::vector<std::string>>> folderSyncs;
}  // namespace

// Defined in the test program itself, this takes the place of the C library's fsync for the
// store's calls. Looking the name up with RTLD_NEXT finds the library's own version, which still
// does the work.
extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    // Syncs of ordinary files are passed on without a record; only folders matter here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // A descriptor carries no path, so the path is read from the link that Linux keeps for it
        // under /proc. The result is already resolved, which matters when it is compared later.
        const fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        std::vector<std::string> names;
        // The names are listed before the real sync runs, so they show what that sync is about to
        // make durable.
        for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        std::lock_guard lock(folderSyncMutex);
        folderSyncs.emplace_back(folder, std::move(names));
    }
    return real(fd);
}

namespace {

// The leading whole blocks of AES-256-CBC data, decrypted without looking at padding: what a
// person recovering a damaged store would do.
std::string decryptBlocks(const std::string& cipher) {
    // The key is the first 32 of the 64 characters, which is the length AES-256 takes.
    const std::string key = XKGlobalStorageManager::inverseSquareRoot().substr(0, 32);
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
    // With padding on, OpenSSL would hold back the last block for a final call and check it there.
    // With it off, the update call yields all the blocks at once, even when the end of the data is
    // missing.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Drops an incomplete last block: 333 bytes would give 20 blocks, or 320 bytes.
    const std::size_t n = cipher.size() / 16 * 16;
    std::string out(n, '\0');
    int len = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(n));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

struct StoreFixture : ::testing::Test {
    qvtest::TempDir dir;
    // The path is only computed here. Neither the file nor its folder is created by the fixture,
    // so a store starts with nothing to read.
    fs::path file = dir / "Documents" / XKGlobalStorageManager::kFileName;
};

}  // namespace

TEST_F(StoreFixture, ValuesRoundTripEncryptedAndAnEmptyStoreDeletesTheFile) {
    {
        // The inner scope ends this store before the file is examined, and the later store has to
        // load its values from disk.
        XKGlobalStorageManager store(file);
        EXPECT_FALSE(store.keyExists("XKID"));
        store.setObject(Value("player-identity"), "XKID");
        store.setObject(Value(Dictionary{{"a", 1}, {"b", Array{"x", 2.5}}}), "game_data_loading");
        store.setObject(Value(), "XKID");  // null changes nothing
        ASSERT_TRUE(store.synchronize());
    }
    ASSERT_TRUE(fs::exists(file));
    // The value must not be readable in the raw file.
    EXPECT_EQ(qvtest::fileText(file).find("player-identity"), std::string::npos);
    // The format: AES-256-CBC, zero IV, of an XML property list.
    const std::string keyText = XKGlobalStorageManager::inverseSquareRoot();
    auto plain = crypto::aesCbcDecrypt(Bytes(keyText.begin(), keyText.begin() + 32), Bytes(16, 0), qvtest::fileText(file));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->begin() + 5), "<?xml");
    EXPECT_EQ(XKGlobalStorageManager::inverseSquareRoot().size(), 64u);

    XKGlobalStorageManager again(file);
    EXPECT_EQ(again.objectForKey("XKID"), Value("player-identity"));
    EXPECT_EQ(again.objectForKey("game_data_loading")->dictionary()["b"][1], Value(2.5));
    EXPECT_FALSE(again.objectForKey("missing"));
    // Both keys have to go, because the file is deleted only when the store is empty.
    again.removeObjectForKey("XKID");
    again.removeObjectForKey("game_data_loading");
    ASSERT_TRUE(again.synchronize());
    EXPECT_FALSE(fs::exists(file));  // the next launch is a first run
    EXPECT_TRUE(again.corruptFileReport().empty());
}

TEST_F(StoreFixture, PlainPropertyListsAreReadAndWrittenBackEncrypted) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        // On the second pass this replaces the encrypted file that the first pass left behind, so
        // the binary format is tested from a plain file as well.
        writeFileAtomically(file, *PropertyList::serialize(Value(Dictionary{{"prev_client_ver", "1.2"}}), format));
        XKGlobalStorageManager store(file);
        EXPECT_EQ(store.objectForKey("prev_client_ver"), Value("1.2"));
        store.setObject(Value(true), "flag");
        ASSERT_TRUE(store.synchronize());
        // The file no longer parses as a plain list, yet decodes to the old key plus the new one,
        // which makes two entries.
        EXPECT_FALSE(PropertyList::parse(qvtest::fileText(file)));
        auto decoded = XKGlobalStorageManager::decode(qvtest::fileText(file));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), 2u);
    }
}

TEST_F(StoreFixture, UnreadableFilesAreKeptAsideWithTheirDataRecoverable) {
    XKGlobalStorageManager original(file);
    original.setObject(Value("keep-me-safe"), "XKID");
    original.setObject(Value(std::string(200, 'p')), "cached_localized_product_info");
    ASSERT_TRUE(original.synchronize());
    // The intact bytes are kept in memory, as the cases below derive their damaged files from
    // them.
    const std::string good = qvtest::fileText(file);

    struct Case {
        const char* what;
        std::string bytes;
        bool holdsTheData;
    };
    std::string flipped = good;
    // In CBC a changed byte garbles its own block and flips the same bit in the next one. The file
    // is a whole number of 16-byte blocks, so 40 bytes from the end lies in the third block from
    // last. The second from last gets one flipped bit, and the last, with the padding, stays
    // intact. Cutting 9 bytes instead leaves a partial block, which decryptBlocks drops.
    flipped[good.size() - 40] ^= 0x20;  // damages the list's closing text, padding still valid
    const Case cases[] = {
        {"a damaged block", flipped, true},
        {"a truncated file", good.substr(0, good.size() - 9), true},
        {"random bytes", [] {
             // 333 is not a multiple of 16, so these bytes can never be whole cipher blocks.
             Bytes r = crypto::randomBytes(333);
             return std::string(r.begin(), r.end());
         }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileAtomically(file, c.bytes);
        // Loading happens with the damaged file in place, so the store starts empty and reports
        // where it put the old bytes.
        XKGlobalStorageManager store(file);
        EXPECT_FALSE(store.keyExists("XKID"));
        ASSERT_FALSE(store.corruptFileReport().empty());
        EXPECT_EQ(qvtest::fileText(store.corruptFileReport()), c.bytes);
        if (c.holdsTheData) {
            // The identity sits far enough ahead of the damage, with 200 letters of filler as a
            // second value, that its blocks still decrypt.
            EXPECT_NE(decryptBlocks(qvtest::fileText(store.corruptFileReport())).find("keep-me-safe"), std::string::npos);
        }
        // Writing the new store never touches the file kept aside.
        store.setObject(Value("new"), "XKID");
        ASSERT_TRUE(store.synchronize());
        EXPECT_EQ(qvtest::fileText(store.corruptFileReport()), c.bytes);
        // Both files are removed so that the next case starts with an empty folder.
        fs::remove(store.corruptFileReport());
        fs::remove(file);
    }
}

TEST_F(StoreFixture, FailedWritesStayPendingAndUnstorableValuesAreRefused) {
    Paths::ensureDir(dir / "Documents");
    fs::create_directories(file);  // a folder where the file belongs: every write fails
    XKGlobalStorageManager store(file);
    store.setObject(Value(Dictionary{{"bad", Value()}}), "nulls");  // no property list holds a null
    EXPECT_FALSE(store.keyExists("nulls"));
    store.setObject(Value(7), "count");
    EXPECT_FALSE(store.synchronize());
    // Removing the folder clears the obstacle. No value is set again, so the next synchronise can
    // succeed with the count on disk only if the failed write was kept pending.
    fs::remove(file);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(XKGlobalStorageManager(file).objectForKey("count"), Value(7));
}

TEST_F(StoreFixture, ConcurrentUseFromSeveralThreadsKeepsEveryValue) {
    XKGlobalStorageManager store(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) {
                // The thread number is part of the key, so no two threads write the same one and
                // each can check its own value at once.
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                store.setObject(Value(i), key);
                EXPECT_TRUE(store.keyExists(key));
                EXPECT_EQ(store.objectForKey(key), Value(i));
                // Writes at 0, 10, 20, 30 and 40 overlap with changes from the other threads.
                if (i % 10 == 0) store.synchronize();
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(store.synchronize());
    XKGlobalStorageManager again(file);
    EXPECT_EQ(again.objectForKey("k3_49"), Value(49));
    EXPECT_TRUE(again.keyExists("k0_0"));
}

TEST(XKGlobalStorageManagerShared, LivesInDocumentsOfTheDataFolder) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir.path());
    // A shared store made earlier would still point at its old folder, so it is dropped after the
    // data folder changes.
    XKGlobalStorageManager::resetShared();
    EXPECT_EQ(XKGlobalStorageManager::sharedInstance().dataFileName(), dir / "Documents" / "globalstore.dat");
    XKGlobalStorageManager::resetShared();
    Paths::setDataDir({});
}

// Pending changes of the shared store are written at the application's background and
// terminate notices (the exit handlers never write them).
TEST(XKGlobalStorageManagerShared, WritesPendingChangesAtBackgroundAndTerminate) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir.path());
    XKGlobalStorageManager::resetShared();
    const fs::path file = dir / "Documents" / XKGlobalStorageManager::kFileName;
    int n = 0;
    for (const char* notice : {Application::kDidEnterBackgroundNotification, Application::kWillTerminateNotification}) {
        // The value is 1 for the first notice and 2 for the second. A leftover file from the first
        // pass therefore cannot satisfy the second check.
        XKGlobalStorageManager::sharedInstance().setObject(Value(++n), "count");
        NotificationCenter::defaultCenter().post(notice);
        auto stored = XKGlobalStorageManager::decode(qvtest::fileText(file));
        ASSERT_TRUE(stored) << notice;
        // A missing key is turned into a null value, so the test reports a mismatch instead of
        // following a null pointer.
        EXPECT_EQ(stored->find("count") ? *stored->find("count") : Value(), Value(n)) << notice;
    }
    XKGlobalStorageManager::resetShared();
    // A dropped shared store no longer listens.
    NotificationCenter::defaultCenter().post(Application::kWillTerminateNotification);
    Paths::setDataDir({});
}

// A write reaches the disk as a whole: the file's bytes, then the folder holding the renamed file.
TEST_F(StoreFixture, TheFolderIsSyncedAfterTheRename) {
    {
        // The lock is released before the store is used, since the fsync replacement takes the
        // same mutex and would otherwise wait forever.
        std::lock_guard lock(folderSyncMutex);
        folderSyncs.clear();
    }
    XKGlobalStorageManager store(file);
    store.setObject(Value(1), "count");
    ASSERT_TRUE(store.synchronize());
    // Taken only after the synchronise for the same reason. As it is declared after the store, it
    // is also released before the store is destroyed.
    std::lock_guard lock(folderSyncMutex);
    // Made canonical to match the resolved paths in the record, even if the temporary folder lies
    // behind a symbolic link.
    const fs::path folder = fs::canonical(file.parent_path());
    bool synced = false;
    for (const auto& [path, names] : folderSyncs) {
        if (path != folder) continue;
        synced = true;
        // A sync made before the rename would list a temporary name here and fail.
        EXPECT_EQ(names, std::vector<std::string>{XKGlobalStorageManager::kFileName});  // renamed, no temporary left
    }
    EXPECT_TRUE(synced);
    folderSyncs.clear();
}

// An unreadable store that cannot be moved aside stays as it is: writes are refused and pending.
TEST_F(StoreFixture, AnUnreadableStoreThatCannotBeMovedAsideIsNeverOverwritten) {
    // A name so long that no ".corrupt-<seconds>" name beside it can exist.
    const fs::path store = dir / std::string(240, 's');
    const std::string damaged = "not a property list, encrypted or plain";
    ASSERT_TRUE(writeFileAtomically(store, damaged));
    {
        XKGlobalStorageManager unreadable(store);
        EXPECT_TRUE(unreadable.corruptFileReport().empty());
        EXPECT_FALSE(unreadable.keyExists("XKID"));
        unreadable.setObject(Value("new"), "XKID");
        EXPECT_FALSE(unreadable.synchronize());
        EXPECT_EQ(qvtest::fileText(store), damaged);
    }
    EXPECT_EQ(qvtest::fileText(store), damaged);  // nor at the end
}
