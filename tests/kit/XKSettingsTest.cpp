/*
 * Tests how settings are resolved from bundle files, the server configuration and launch options.
 * XKServerConfig uses the "configuration" value to pick addresses and service keys, and
 * XKVelmoroKitSettings adds file values with defaults on top. A server_url in the settings file
 * wins; otherwise the address comes from the server configuration, which a launch option or a
 * later update can replace. The last tests follow the metadata, which starts from the session's
 * identity, grows by merging and passes the server address to the log. The shared instances
 * remember what they loaded, so bundles and options must be in place before their first use.
 */
#include <gtest/gtest.h>

#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKSession.h"
#include "kit/XKUUID.h"
#include "kit/XKVelmoroKitSettings.h"
#include "platform/Bundle.h"
#include "platform/LaunchOptions.h"
#include "platform/Paths.h"
#include "platform/Pasteboard.h"
#include "platform/PropertyList.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// Builds a valid configuration with deliberate gaps: no offer wall key, a performance key for
// "prod" only and a number among the ignored servers.
Dictionary serverSettings(const std::string& configuration) {
    // Gives each tier its own text, such as "analytics-dev", so a key taken from the wrong tier
    // shows in the comparison.
    auto tiers = [](const std::string& name) {
        return Value(Dictionary{{"prod", name + "-prod"}, {"dev", name + "-dev"}, {"beta", name + "-beta"}});
    };
    return Dictionary{{"configuration", configuration},
                      {"server_url", Dictionary{{"prod", "https://p/qv/"}, {"beta", "https://b/qv/"}, {"dev", "http://d:8/"}}},
                      {"game_key", "KEY"},
                      {"ignore_server_list", Array{"qa-1", 5, "qa-2"}},
                      {"crash_report_identifier", Dictionary{{"prod", "live-id"}, {"beta", "beta-id"}}},
                      {"analytics_key", tiers("analytics")},
                      {"attribution_key", tiers("attribution")},
                      {"kinvite_api_key", tiers("kinvite")},
                      {"rewarded_video_key", tiers("video")},
                      {"performance_monitor_key", Dictionary{{"prod", "perf"}}}};
}

// The shared settings, session and store on a fresh data folder and bundle.
struct SettingsFixture : ::testing::Test {
    qvtest::TempDir dir;
    qvtest::LoopbackHttpServer server;
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    std::shared_ptr<XKLog> log;

    SettingsFixture() {
        Paths::setDataDir(dir / "data");
        Paths::setUserStateDir(dir / "state");
        XKLog::Options options;
        options.directory = dir / "Logs";
        options.loop = loop;
        log = XKLog::create(options);
        XKLog::setShared(log);
        // Runs once the folders and the log are in place, so instances left from an earlier test
        // are not reused with old paths.
        reset();
    }
    ~SettingsFixture() override {
        reset();
        XKLog::setShared(nullptr);
        // reset() leaves the bundle and the launch options alone, because tests call it midway and
        // set them around it. They are restored here instead.
        Bundle::resetMain();
        LaunchOptions::setCurrent(LaunchOptions{});
        Paths::setDataDir({});
        Paths::setUserStateDir({});
    }
    static void reset() {
        XKVelmoroKitSettings::resetShared();
        XKServerConfig::resetShared();
        XKSession::resetShared();
        XKGlobalStorageManager::resetShared();
        XKUUID::resetProcessState();
        Pasteboard::resetProcessState();
    }
    // Writes the bundle files and makes their folder the main bundle. Passing nullopt writes no
    // settings file, but does not delete one from an earlier call in the same test. It does not
    // reset the shared instances, so values already loaded stay in force.
    void useBundle(const std::optional<Dictionary>& kitSettings, const Dictionary& server) {
        const auto root = dir / "bundle";
        Paths::ensureDir(root);
        if (kitSettings)
            writeFileAtomically(root / XKVelmoroKitSettings::kFileName,
                                *PropertyList::serialize(Value(*kitSettings), PropertyListFormat::XML));
        writeFileAtomically(root / XKServerConfig::kFileName, *PropertyList::serialize(Value(server), PropertyListFormat::XML));
        Bundle::setMainRoot(root);
    }
};

}  // namespace

TEST(XKServerConfig, TheConfigurationPicksTheAddressAndTheServiceKeys) {
    struct Case {
        std::string configuration;
        std::string base, analytics;
        bool production, beta, local;
    };
    const Case cases[] = {
        {"prod", "https://p/qv/", "analytics-prod", true, false, false},
        {"beta", "https://b/qv/", "analytics-prod", true, true, false},  // beta builds use the production keys
        {"dev", "http://d:8/", "analytics-dev", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        XKServerConfig config(serverSettings(c.configuration));
        EXPECT_EQ(config.configType(), c.configuration);
        EXPECT_EQ(config.baseServerURL(), c.base);
        EXPECT_EQ(config.analyticsKey(), c.analytics);
        EXPECT_EQ(config.isProduction(), c.production);
        EXPECT_EQ(config.isBeta(), c.beta);
        EXPECT_EQ(config.isLocal(), c.local);
        // The three named addresses do not depend on the chosen configuration, unlike
        // baseServerURL.
        EXPECT_EQ(config.localhostURL(), "http://d:8/");
        EXPECT_EQ(config.productionServerURL(), "https://p/qv/");
        EXPECT_EQ(config.betaServerURL(), "https://b/qv/");
        EXPECT_EQ(config.gameKey(), "KEY");
        EXPECT_EQ(config.crashReportLiveIdentifier(), "live-id");
        // The 5 in the list is dropped rather than turned into text.
        EXPECT_EQ(config.ignoreServerList(), (std::vector<std::string>{"qa-1", "qa-2"}));
        EXPECT_FALSE(config.offerWallKey());  // a missing key leaves its service unconfigured
    }
    XKServerConfig dev(serverSettings("dev"));
    // The key exists for "prod" only, and a dev build gets nothing rather than another tier's key.
    EXPECT_FALSE(dev.performanceMonitorKey());
    EXPECT_EQ(dev.baseServerURLHost(), "d");

    // The name must match exactly, including case. An unknown one throws instead of falling back
    // to some server.
    for (const char* bad : {"production", "", "DEV"}) {
        EXPECT_THROW(XKServerConfig(serverSettings(bad)), XKServerConfigError) << bad;
    }
    EXPECT_THROW(XKServerConfig(std::nullopt), XKServerConfigError);  // a missing file is a build fault
}

TEST(XKServerConfig, ContentAddressesAreDerivedByPlainConcatenation) {
    XKServerConfig config(serverSettings("dev"));
    // There is no default content address, so callers must expect an empty answer until one is
    // set.
    EXPECT_FALSE(config.baseCDNURL());
    EXPECT_FALSE(config.baseStaticDataURL());
    config.updateBaseCDNURL("http://cdn/");
    EXPECT_EQ(config.baseStaticDataURL(), "http://cdn/sqlite/");
    EXPECT_EQ(config.baseAssetURL(), "http://cdn/images/");
    config.updateBaseCDNURL("http://cdn");
    EXPECT_EQ(config.baseStaticDataURL(), "http://cdnsqlite/");
    config.updateBaseServerURL("http://other/");
    EXPECT_EQ(config.baseServerURL(), "http://other/");
}

TEST_F(SettingsFixture, TheShippedBundleTargetsTheDevelopmentServerAndTheServerFlagReplacesIt) {
    XKServerConfig& config = XKServerConfig::sharedInstance();
    EXPECT_TRUE(config.isLocal());
    EXPECT_FALSE(config.isProduction());
    EXPECT_EQ(XKVelmoroKitSettings::sharedSettings().serverURL(), config.baseServerURL());
    EXPECT_EQ(XKVelmoroKitSettings::sharedSettings().userAgent(), "Velmoro");

    // Drops the loaded configuration, so the launch option set below applies to a fresh one.
    reset();
    LaunchOptions options;
    options.serverURL = "http://127.0.0.1:4567/";
    LaunchOptions::setCurrent(options);
    EXPECT_EQ(XKVelmoroKitSettings::sharedSettings().serverURL(), "http://127.0.0.1:4567/");
    XKServerConfig::sharedInstance().updateBaseServerURL("http://picked/");
    // No reset lies between the update and this check, so the settings must ask the server
    // configuration on each call instead of keeping the address.
    EXPECT_EQ(XKVelmoroKitSettings::sharedSettings().serverURL(), "http://picked/");
}

TEST_F(SettingsFixture, AMissingFileGivesEveryDefaultAndIsNotLookedForAgain) {
    useBundle(std::nullopt, serverSettings("dev"));
    XKVelmoroKitSettings& s = XKVelmoroKitSettings::sharedSettings();
    EXPECT_EQ(s.userAgent(), "Velmoro");
    EXPECT_EQ(s.serverAssetPrefix(), "images");
    EXPECT_EQ(s.cacheAssetPrefix(), "");
    // An unset bundle prefix stays distinguishable from an empty one, whereas the cache prefix
    // above defaults to empty text.
    EXPECT_EQ(s.bundleAssetPrefix(), std::nullopt);
    EXPECT_EQ(s.concurrentBackgroundDownloads(), 1);
    EXPECT_EQ(s.concurrentImmediateDownloadsOn3GEdge(), 1);
    EXPECT_EQ(s.concurrentImmediateDownloadsOnWifi(), 5);
    EXPECT_EQ(s.backgroundLoaderMaxBatchSize(), 5u);
    EXPECT_EQ(s.backgroundLoaderMinBatchSize(), 2u);
    EXPECT_EQ(s.timeIntervalBetweenBatchesOnWifi(), 1.0);
    EXPECT_EQ(s.timeIntervalBetweenBatchesOn3GEdge(), 5.0);
    EXPECT_EQ(s.highEndDeviceLimit(), 10u);
    EXPECT_EQ(s.commandQueueSendInterval(), 30.0);
    EXPECT_TRUE(s.usePersistentCommandQueue());
    EXPECT_TRUE(s.deviceSpecificAssetMap());
    EXPECT_TRUE(s.useServerAssetPrefix());
    EXPECT_FALSE(s.isUsingAssetIndex());
    EXPECT_FALSE(s.isUsingCompressedAssetMap());
    EXPECT_EQ(s.appStoreURL(), "");
    // With no settings file the address falls through to the server configuration's dev entry.
    EXPECT_EQ(s.serverURL(), "http://d:8/");
    EXPECT_FALSE(s.settingsDictionaryExists());

    // The file exists from now on, but the settings already remember that it was missing. Only a
    // new shared instance would read "Late".
    useBundle(Dictionary{{"user_agent", "Late"}}, serverSettings("dev"));
    EXPECT_EQ(s.userAgent(), "Velmoro");
}

TEST_F(SettingsFixture, FileValuesAreReadThroughTheirOwnConversions) {
    // Several values have a type other than the one asked for. Text such as "YES" and "no" becomes
    // a flag, the number 0 becomes false, and "8" and "12.5" become numbers.
    useBundle(Dictionary{{"server_url", "http://own/"},
                         {"user_agent", "Agent"},
                         {"bundle_asset_prefix", "b"},
                         {"is_using_asset_index", "YES"},
                         {"device_specific_asset_map", 0},
                         {"use_persistent_command_queue", "no"},
                         {"max_concurrent_immediate_downloads_wifi", "8"},
                         {"max_concurrent_background_downloads", 2.9},
                         {"command_queue_send_interval", "12.5"},
                         {"high_end_device_limit", -3},
                         {"server_asset_prefix", Array{"not", "text"}}},
              serverSettings("dev"));
    XKVelmoroKitSettings& s = XKVelmoroKitSettings::sharedSettings();
    EXPECT_EQ(s.serverURL(), "http://own/");  // the file wins over the server configuration
    EXPECT_EQ(s.userAgent(), "Agent");
    EXPECT_EQ(s.bundleAssetPrefix(), "b");
    EXPECT_TRUE(s.isUsingAssetIndex());
    EXPECT_FALSE(s.deviceSpecificAssetMap());
    EXPECT_FALSE(s.usePersistentCommandQueue());
    EXPECT_EQ(s.concurrentImmediateDownloadsOnWifi(), 8);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(s.concurrentBackgroundDownloads(), 2);
    EXPECT_EQ(s.commandQueueSendInterval(), 12.5);
    // A negative number does not fit this unsigned limit, so -3 gives way to the default instead
    // of wrapping to a huge value.
    EXPECT_EQ(s.highEndDeviceLimit(), 10u);
    // An array cannot be read as text, so the default stands.
    EXPECT_EQ(s.serverAssetPrefix(), "images");
    // A key absent from the file keeps its default even though the file itself was found.
    EXPECT_EQ(s.commandRetryCount(), 1);
    EXPECT_TRUE(s.settingsDictionaryExists());
}

TEST_F(SettingsFixture, MetadataStartsWithTheIdentityAndKeepsTheFirstValueOfEachKey) {
    XKSession::setHardwareAddressSource([] { return std::optional<std::string>("02:11:22:33:44:55"); });
    XKVelmoroKitSettings& s = XKVelmoroKitSettings::sharedSettings();
    // The source is removed before the metadata is first read, so the address must have been
    // collected while the settings were being created.
    XKSession::setHardwareAddressSource({});
    const std::string id = XKSession::sharedSession().velmoroUuid();
    auto initial = s.metadata();
    EXPECT_EQ(*initial, (Dictionary{{"iphone_udid", id}, {"app_uuid", id}, {"mac_address", "5E7E452561ACD4ADE4111D4EE8F4EC56"}}));

    s.setMetadata(Dictionary{{"player_id", "first"}, {"server_time", 5}});
    // Merging adds only new keys: "user" is taken, while the second player_id and the foreign
    // iphone_udid are ignored.
    s.setMetadata(Dictionary{{"player_id", "second"}, {"user", "u"}, {"iphone_udid", "other"}});
    auto now = s.metadata();
    EXPECT_EQ((*now)["player_id"], Value("first"));
    EXPECT_EQ((*now)["user"], Value("u"));
    EXPECT_EQ((*now)["iphone_udid"], Value(id));
    EXPECT_FALSE(now->contains("server_url"));
    // The current metadata has grown to six entries by now, while the earlier pointer still sees
    // three. An update must therefore publish a new dictionary and never edit one already handed
    // out.
    EXPECT_EQ(initial->size(), 3u);  // a reader's snapshot never changes under it

    // The first server address also reaches the log front, which then sends what it held.
    log->logMessage("held", "test");
    // The log has no server address yet, so the record waits instead of being sent.
    EXPECT_EQ(log->heldRecordCount(), 1u);
    s.setMetadata(Dictionary{{"server_url", server.url("/")}});
    EXPECT_EQ(log->heldRecordCount(), 0u);
    ASSERT_TRUE(server.waitForRequests(1));
    s.setMetadata(Dictionary{{"server_url", "http://elsewhere/"}});
    // The first address is kept like any other key, so a later one cannot redirect the metadata.
    EXPECT_EQ((*s.metadata())["server_url"], Value(server.url("/")));
    // Lets the upload finish before the fixture takes the log and the server down.
    ASSERT_TRUE(loop->runUntil([&] { return log->pendingUploadCount() == 0; }, 10));
}

TEST_F(SettingsFixture, MetadataIsReadSafelyWhileItIsReplaced) {
    // The settings are created here, before the reader starts, so the test is about replacement
    // and not about first use.
    XKVelmoroKitSettings& s = XKVelmoroKitSettings::sharedSettings();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            auto m = s.metadata();
            // iphone_udid is present from the start and is never removed, so a snapshot without it
            // would be a half-built dictionary.
            ASSERT_TRUE(m->contains("iphone_udid"));
        }
    });
    // Each pass uses a new key, since a repeated one would be ignored and the final count would
    // fall short.
    for (int i = 0; i < 300; ++i) s.setMetadata(Dictionary{{"k" + std::to_string(i), i}});
    // The reader loops until this flag is set, so joining first would never return.
    done = true;
    reader.join();
    // 300 added keys plus iphone_udid and app_uuid make 302. mac_address is counted separately
    // because this test sets no address source, so its presence depends on the machine.
    EXPECT_EQ(s.metadata()->size(), 302u + (s.metadata()->contains("mac_address") ? 1 : 0));
}
