/*
 * Exercises the stores that keep small values between runs: the keychain, named pasteboards and
 * the cloud key-value store. Each test works in its own temporary directory and imitates a new
 * process by opening a second instance on the same path or by resetting the pasteboard's process
 * state. The keychain relies on two files, the encrypted items and a separate secret, and damage
 * to either must surface as an error once before the store starts again from empty.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Pasteboard.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(Keychain, ItemsRoundTripThroughAnEncryptedFile) {
    qvtest::TempDir dir;
    Keychain keychain(dir / "kc");
    Bytes out;
    EXPECT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainItemNotFound);
    // Update does not create a missing item, just as add does not overwrite an existing one; the
    // value read below is still the first.
    EXPECT_EQ(keychain.update("XKID", "XKID", Bytes{1}), kKeychainItemNotFound);
    ASSERT_EQ(keychain.add("XKID", "XKID", Bytes{'s', 'e', 'c', 'r', 'e', 't'}), kKeychainSuccess);
    EXPECT_EQ(keychain.add("XKID", "XKID", Bytes{2}), kKeychainDuplicateItem);
    // Both strings together identify an item, so sharing the first one is no duplicate.
    ASSERT_EQ(keychain.add("XKID", "other", Bytes{3}), kKeychainSuccess);

    // A second instance (another process) reads the same file; the text is not in it.
    Keychain again(dir / "kc");
    ASSERT_EQ(again.copyData("XKID", "XKID", out), kKeychainSuccess);
    EXPECT_EQ(out, (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
    EXPECT_EQ(qvtest::fileText(again.itemsFile()).find("secret"), std::string::npos);
    // No group permission bit may be set on the secret's file.
    EXPECT_EQ(fs::status(again.secretFile()).permissions() & fs::perms::group_all, fs::perms::none);

    ASSERT_EQ(again.update("XKID", "XKID", Bytes{9}), kKeychainSuccess);
    // The older instance sees a change made through the newer one, so it must not answer from a
    // copy read earlier.
    ASSERT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainSuccess);
    EXPECT_EQ(out, Bytes{9});
    ASSERT_EQ(keychain.remove("XKID", "XKID"), kKeychainSuccess);
    EXPECT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainItemNotFound);
    ASSERT_EQ(keychain.copyData("XKID", "other", out), kKeychainSuccess);
    EXPECT_EQ(out, Bytes{3});
}

TEST(Keychain, DamageIsReportedAndTheFileKeptAside) {
    struct Case {
        const char* what;
        std::function<void(Keychain&)> damage;
    };
    // The first two cases alter the items file; the third leaves it intact but removes the secret
    // needed to read it, which has to count as damage too.
    const Case cases[] = {
        {"a flipped byte", [](Keychain& k) {
             std::string s = qvtest::fileText(k.itemsFile());
             s[s.size() / 2] ^= 0x40;
             writeFileAtomically(k.itemsFile(), s);
         }},
        {"a truncated file", [](Keychain& k) {
             std::string s = qvtest::fileText(k.itemsFile());
             writeFileAtomically(k.itemsFile(), s.substr(0, s.size() - 7));
         }},
        {"a lost secret", [](Keychain& k) { fs::remove(k.secretFile()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        Keychain keychain(dir / "kc");
        ASSERT_EQ(keychain.add("XKID", "XKID", Bytes{7}), kKeychainSuccess);
        c.damage(keychain);
        // Taken before the first read, because that read moves the damaged content aside and there
        // would be nothing left to compare the kept copy with.
        const std::string damaged = qvtest::fileText(keychain.itemsFile());
        Bytes out;
        EXPECT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainDecode);
        const fs::path aside = qvtest::corruptCopyIn(dir / "kc");
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(qvtest::fileText(aside), damaged);
        // The keychain works again from empty.
        EXPECT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainItemNotFound);
        ASSERT_EQ(keychain.add("XKID", "XKID", Bytes{8}), kKeychainSuccess);
        ASSERT_EQ(keychain.copyData("XKID", "XKID", out), kKeychainSuccess);
        EXPECT_EQ(out, Bytes{8});
    }
}

TEST(Pasteboard, PersistentPasteboardsOutliveTheProcessAndOthersDoNot) {
    qvtest::TempDir dir;
    // The state directory is process-wide, so it is pointed at the temporary directory before any
    // pasteboard is opened.
    Paths::setUserStateDir(dir.path());
    Pasteboard::resetProcessState();
    // The flag says whether to create a missing pasteboard. A name that would climb out of the
    // directory is refused even when creation is asked for.
    EXPECT_FALSE(Pasteboard::withName("com.qv.a", false));
    EXPECT_FALSE(Pasteboard::withName("../escape", true));
    auto kept = Pasteboard::withName("com.qv.a", true);
    auto dropped = Pasteboard::withName("com.qv.b", true);
    ASSERT_TRUE(kept && dropped);
    // Within one process, the same name gives the same object.
    EXPECT_EQ(Pasteboard::withName("com.qv.a", false), kept);
    kept->setPersistent(true);
    kept->setData(Bytes{1, 2}, "T");
    dropped->setData(Bytes{3}, "T");

    Pasteboard::resetProcessState();  // a new process
    auto again = Pasteboard::withName("com.qv.a", false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isPersistent());
    EXPECT_EQ(again->dataForType("T"), (Bytes{1, 2}));
    EXPECT_FALSE(again->dataForType("other"));
    // This one was never marked persistent, so its data and even its name are gone after the
    // reset.
    EXPECT_FALSE(Pasteboard::withName("com.qv.b", false));

    CloudKeyValueStore cloud(dir / "cloud.plist");
    // A key that was never set reads as an empty string.
    EXPECT_EQ(cloud.stringForKey("XKUUID"), "");
    ASSERT_TRUE(cloud.setObject("XKUUID", Value("id-1")));
    EXPECT_EQ(CloudKeyValueStore(dir / "cloud.plist").stringForKey("XKUUID"), "id-1");
    // Undoes the process-wide changes before dir goes away, so later tests do not use its path.
    Pasteboard::resetProcessState();
    Paths::setUserStateDir({});
}
