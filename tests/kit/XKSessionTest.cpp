/*
 * Tests how one player identity is kept in several places and recovered when some are lost. The
 * storage manager and the keychain hold it under "XKID", while pasteboard slots and the cloud
 * store hold shared copies. A typical test seeds or deletes copies, calls newLaunch to drop what
 * the process remembers, then asks XKSession and looks at what was written back. The folders and
 * singletons are process-wide, so the fixture redirects them before each test and resets them
 * afterwards. Further tests cover the hashed hardware address, damaged keychain data and first use
 * from many threads.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "kit/XKGlobalStorageManager.h"
#include "kit/XKKeychainWrapper.h"
#include "kit/XKLog.h"
#include "kit/XKSession.h"
#include "kit/XKUUID.h"
#include "kit/md5_generator.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Pasteboard.h"
#include "platform/PropertyList.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Each test runs on its own data folder and per-user folder; newLaunch() forgets everything the
// process remembered, as a restart of the application does.
struct IdentityFixture : ::testing::Test {
    qvtest::TempDir dir;
    IdentityFixture() { useFolders(dir.path()); }
    ~IdentityFixture() override {
        // The singletons are dropped while the paths still point at this test's folder. The folder
        // itself still exists, since members are destroyed after the destructor body.
        newLaunch();
        Paths::setDataDir({});
        Paths::setUserStateDir({});
        XKSession::setHardwareAddressSource({});
    }
    static void useFolders(const fs::path& root) {
        Paths::setDataDir(root / "data");
        Paths::setUserStateDir(root / "state");
        // Comes after the path changes, so instances created from now on start with the new
        // folders.
        newLaunch();
    }
    // Only memory is cleared and files stay, so a value that was never written to disk is lost
    // here.
    static void newLaunch() {
        XKSession::resetShared();
        XKGlobalStorageManager::resetShared();
        XKUUID::resetProcessState();
        Pasteboard::resetProcessState();
    }
    static std::string storedIdentity() {
        return XKGlobalStorageManager::sharedInstance().objectForKey("XKID").value_or(Value()).stringValue();
    }
    // A missing item and an unreadable one both read as an empty string. A test that must tell
    // them apart passes an Error to the wrapper instead.
    static std::string keychainIdentity() { return XKKeychainWrapper::stringForKey("XKID").value_or(""); }
    // Reads a slot without asking for the board to be created. A missing board or missing data
    // gives an empty Dictionary, which the tests read as a free slot. Data that is present must be
    // a property list, because the parse result is dereferenced directly.
    static Dictionary slot(long n) {
        auto board = Pasteboard::withName(XKUUID::pasteboardNameAtSlot(n), false);
        if (!board || !board->dataForType(XKUUID::kPasteboardType)) return {};
        const Bytes data = *board->dataForType(XKUUID::kPasteboardType);
        return PropertyList::parse(std::string(data.begin(), data.end()))->dictionary();
    }
    static void writeSlot(long n, const std::string& value, const std::string& app) {
        auto board = Pasteboard::withName(XKUUID::pasteboardNameAtSlot(n), true);
        // The case table calls newLaunch after seeding, so the slot has to outlive the process
        // state.
        board->setPersistent(true);
        auto data = PropertyList::serialize(Value(Dictionary{{"XKUUID", value}, {"XKAppID", app}}), PropertyListFormat::Binary);
        board->setData(Bytes(data->begin(), data->end()), XKUUID::kPasteboardType);
    }
};

}  // namespace

TEST_F(IdentityFixture, FirstLaunchMakesOneIdentityAndKeepsItInEveryPlace) {
    const std::string id = XKSession::sharedSession().velmoroUuid();
    // The pattern is an upper-case version 4 UUID: the third group starts with 4 and the fourth
    // with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(XKSession::sharedSession().primaryID(), id);
    EXPECT_EQ(storedIdentity(), id);
    EXPECT_EQ(keychainIdentity(), id);
    EXPECT_EQ(slot(0), (Dictionary{{"XKUUID", id}, {"XKAppID", "com.qv.client"}}));
    EXPECT_TRUE(slot(1).empty());
    EXPECT_EQ(CloudKeyValueStore::standard().stringForKey("XKUUID"), id);

    // From here the identity can only come from the stored copies, so an equal answer shows that
    // it was really saved.
    newLaunch();
    EXPECT_EQ(XKSession::sharedSession().velmoroUuid(), id);
    EXPECT_TRUE(slot(1).empty());  // this application's slot is not written twice
}

TEST_F(IdentityFixture, TheStoreWinsOverTheKeychainAndTheKeychainOverTheSharedCopies) {
    struct Case {
        const char* what;
        std::string store, keychain, pasteboard, cloud;
        std::string expected, keychainAfter;
    };
    // The letters name the place a value was seeded in: G store, K keychain, P pasteboard, C
    // cloud. In the first row the store's G wins, yet the keychain keeps its K; in the second the
    // keychain is empty and is filled with G. An existing keychain value is therefore left alone,
    // while the store ends up with the winner.
    const Case cases[] = {
        {"all present", "G", "K", "P", "C", "G", "K"},
        {"store only", "G", "", "", "", "G", "G"},
        {"keychain over pasteboard", "", "K", "P", "C", "K", "K"},
        {"pasteboard of another game", "", "", "P", "C", "P", "P"},
        {"cloud copy alone", "", "", "", "C", "C", "C"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case keeps copies written by one row from deciding the next.
        useFolders(dir / ("case" + std::to_string(n++)));
        if (!c.store.empty()) {
            XKGlobalStorageManager::sharedInstance().setObject(Value(c.store), "XKID");
            // Writes the value out before newLaunch discards the instance that holds it.
            XKGlobalStorageManager::sharedInstance().synchronize();
        }
        if (!c.keychain.empty()) XKKeychainWrapper::setString(c.keychain, "XKID");
        if (!c.pasteboard.empty()) writeSlot(0, c.pasteboard, "com.other.game");
        if (!c.cloud.empty()) CloudKeyValueStore::standard().setObject("XKUUID", Value(c.cloud));
        newLaunch();

        EXPECT_EQ(XKSession::sharedSession().velmoroUuid(), c.expected);
        EXPECT_EQ(storedIdentity(), c.expected);
        EXPECT_EQ(keychainIdentity(), c.keychainAfter);
        // This application adds its own slot beside another game's.
        EXPECT_EQ(slot(c.pasteboard.empty() ? 0 : 1).get<std::string>("XKAppID"), "com.qv.client");
    }
}

TEST_F(IdentityFixture, LosingTheDataFolderOrTheKeychainKeepsThePlayer) {
    const std::string id = XKSession::sharedSession().velmoroUuid();

    // Memory is cleared before the files go, otherwise the session could answer from what it
    // remembers.
    newLaunch();
    fs::remove_all(dir / "data");  // reinstall: the application's data is gone
    EXPECT_EQ(XKSession::sharedSession().velmoroUuid(), id);
    EXPECT_EQ(storedIdentity(), id);

    newLaunch();
    fs::remove_all(dir / "data");
    fs::remove_all(Keychain::defaultDirectory());  // only the shared copies are left
    EXPECT_EQ(XKSession::sharedSession().velmoroUuid(), id);
    EXPECT_EQ(keychainIdentity(), id);
}

TEST_F(IdentityFixture, TheOverrideIsAnsweredAndNothingIsReadOrWritten) {
    XKSession& session = XKSession::sharedSession();
    session.setHackOverrideUdid("dev-player-7");
    EXPECT_EQ(session.velmoroUuid(), "dev-player-7");
    // A missing folder is the evidence that answering the override touched no storage.
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "state"));
    session.setHackOverrideUdid(std::nullopt);
    // Removing the override brings back normal lookup in the same session, so the override must
    // not be remembered as the identity.
    EXPECT_NE(session.velmoroUuid(), "dev-player-7");
}

TEST_F(IdentityFixture, FirstUseFromManyThreadsFindsOneIdentity) {
    // Sized once before the threads start, and each thread writes only its own element, so no lock
    // is needed. The joins make the writes visible to the checks below.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Odd threads ask for velmoroUuid and even ones for primaryID, so both entry points
            // race to create the identity and must agree on it.
            seen[i] = i % 2 ? XKSession::sharedSession().velmoroUuid() : XKSession::sharedSession().primaryID();
            XKSession::sharedSession().macAddress();
            XKSession::sharedSession().sessionId();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(keychainIdentity(), seen[0]);
}

TEST_F(IdentityFixture, DiscrepanciesAreLoggedAgainstTheStoresIdentity) {
    qvtest::LoopbackHttpServer server;
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    XKLog::Options options;
    options.directory = dir / "Logs";
    options.loop = loop;
    auto log = XKLog::create(options);
    XKLog::setShared(log);
    log->setServerURL(server.url("/"));

    // The comparison is made against the store's value, so without one there is nothing to report.
    // A stray message here would show up as an extra body below.
    XKSession::sharedSession().logVelmoroIdDiscrepancies();  // no identity stored: nothing
    XKGlobalStorageManager::sharedInstance().setObject(Value("G"), "XKID");
    XKKeychainWrapper::setString("K", "XKID");
    writeSlot(0, "P", "com.other.game");
    XKSession::sharedSession().logVelmoroIdDiscrepancies();
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(loop->runUntil([&] { return log->pendingUploadCount() == 0; }, 10));
    // The fixture does not undo the shared log, so the test does it.
    XKLog::setShared(nullptr);

    std::set<std::string> bodies;
    // The tail from ",app_uuid=" on is cut away before comparing; a body without it stays whole,
    // since find then returns npos. A set is used so the order of arrival does not matter.
    for (const auto& r : server.requests()) bodies.insert(r.body.substr(0, r.body.find(",app_uuid=")));
    EXPECT_EQ(bodies, (std::set<std::string>{
                          "message=message=keychain velmoroId (K) differs from GSM velmoroId (G),message_type=keychainIDs",
                          "message=message=pasteboard velmoroId (P) differs from GSM velmoroId (G),message_type=keychainIDs"}));
}

TEST_F(IdentityFixture, TheHardwareAddressIsHashedOnceAndNeverFromNothing) {
    using I = XKSystemUtilities::Interface;
    // Picks the first usable interface: lo is loopback, tun0 has no address and dummy is all
    // zeros, so eth0 is taken and wlan0 is not considered. The bytes become lower-case hex joined
    // by colons.
    EXPECT_EQ(XKSystemUtilities::hardwareAddressOf({I{"lo", {0, 0, 0, 0, 0, 0}, true}, I{"tun0", {}, false},
                                                    I{"dummy", {0, 0, 0, 0, 0, 0}, false},
                                                    I{"eth0", {0x02, 0x11, 0x22, 0x33, 0x44, 0xAB}, false},
                                                    I{"wlan0", {9, 9, 9, 9, 9, 9}, false}}),
              "02:11:22:33:44:ab");
    // A loopback interface is refused even when its address is not zero.
    EXPECT_EQ(XKSystemUtilities::hardwareAddressOf({I{"lo", {1, 2, 3, 4, 5, 6}, true}}), std::nullopt);
    // The length 25 covers 17 address characters, the zero byte and the 7 letters after it. The
    // digest equals that of the bare address further down, so hashing stops at the zero byte.
    EXPECT_EQ(md5_generator::generate_md5(std::string("02:11:22:33:44:55\0ignored", 25)),
              "5E7E452561ACD4ADE4111D4EE8F4EC56");

    // No interface with an address: nothing is answered and nothing stored.
    XKSession::setHardwareAddressSource([] { return std::optional<std::string>(); });
    EXPECT_EQ(XKSession::sharedSession().macAddress(), std::nullopt);
    // Storing a digest of nothing would be lasting, since later launches prefer the keychain's
    // value.
    EXPECT_FALSE(XKKeychainWrapper::stringForKey("MacAddress"));

    newLaunch();
    XKSession::setHardwareAddressSource([] { return std::optional<std::string>("02:11:22:33:44:55"); });
    EXPECT_EQ(XKSession::sharedSession().macAddress(), "5E7E452561ACD4ADE4111D4EE8F4EC56");
    EXPECT_EQ(XKKeychainWrapper::stringForKey("MacAddress"), "5E7E452561ACD4ADE4111D4EE8F4EC56");

    // Later launches take the keychain's value, whatever the interfaces say now.
    newLaunch();
    XKSession::setHardwareAddressSource([] { return std::optional<std::string>("02:00:00:00:00:09"); });
    EXPECT_EQ(XKSession::sharedSession().macAddress(), "5E7E452561ACD4ADE4111D4EE8F4EC56");

    // The keychain flag withholds it.
    newLaunch();
    // The digest from the earlier launches is still in the keychain, so the empty answer comes
    // from the flag.
    XKKeychainWrapper::setDictionary(Dictionary{{"sendMacAddress", false}}, "sendMacAddress");
    EXPECT_EQ(XKSession::sharedSession().macAddress(), std::nullopt);
}

TEST_F(IdentityFixture, KeychainWrapperKeepsStringsAsOneEntryDictionariesAndReportsErrors) {
    Error error;
    EXPECT_FALSE(XKKeychainWrapper::stringForKey("XKID", &error));
    EXPECT_TRUE(error.domain.empty());  // a missing item is no error
    ASSERT_TRUE(XKKeychainWrapper::setString("abc", "XKID", &error));
    // The string serves as both key and value of the single entry. Merging a later string instead
    // of replacing the item would leave two entries and no clear answer.
    EXPECT_EQ(XKKeychainWrapper::dictionaryForKey("XKID"), (Dictionary{{"abc", "abc"}}));
    ASSERT_TRUE(XKKeychainWrapper::setString("def", "XKID"));  // replaces the item
    EXPECT_EQ(XKKeychainWrapper::stringForKey("XKID"), "def");

    Keychain keychain = Keychain::standard();
    std::string bytes;
    readFile(keychain.itemsFile(), bytes);
    // One flipped bit in the middle of the file must be noticed and reported as a decode error,
    // not returned as a changed value.
    bytes[bytes.size() / 2] ^= 1;
    writeFileAtomically(keychain.itemsFile(), bytes);
    EXPECT_FALSE(XKKeychainWrapper::stringForKey("XKID", &error));
    EXPECT_EQ(error.domain, "XKKeychainWrapper");
    EXPECT_EQ(error.code, kKeychainDecode);
    // The identity survives the damaged keychain through the other copies and is written back.
    const std::string id = XKSession::sharedSession().velmoroUuid();
    // The write has to succeed over the unreadable items file, or this would read back empty.
    EXPECT_EQ(keychainIdentity(), id);
}

TEST_F(IdentityFixture, SlotsAllTakenWithoutAValueStillGiveAnIdentity) {
    for (long n = 0; n < XKUUID::kSlotCount; ++n) {
        auto board = Pasteboard::withName(XKUUID::pasteboardNameAtSlot(n), true);
        board->setPersistent(true);
        // These bytes occupy the slot but hold no identity, so there is neither a value to adopt
        // nor a free slot to write to.
        board->setData(Bytes{'n', 'o', 'p', 'e'}, XKUUID::kPasteboardType);
    }
    newLaunch();
    const std::string id = XKSession::sharedSession().velmoroUuid();
    // 32 hex digits and 4 hyphens make 36 characters.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(keychainIdentity(), id);
    EXPECT_EQ(CloudKeyValueStore::standard().stringForKey("XKUUID"), id);
}
