/*
 * Checks that the settings object used by the command code is a view onto the kit's shared
 * singletons: metadata written through it lands in the shared kit settings, the uuid is the shared
 * session's, and the previous client version is read from global storage. The test points both
 * storage folders at a temporary directory before it resets the singletons, so state from an
 * earlier test in the process is not seen.
 */
#include <gtest/gtest.h>

#include "kit/XKGlobalStorageManager.h"
#include "kit/XKSession.h"
#include "kit/XKUUID.h"
#include "kit/XKVelmoroKitSettings.h"
#include "platform/Paths.h"
#include "platform/Pasteboard.h"
#include "services/XKKitServerCommandSettings.h"
#include "support/TempDir.h"

using namespace platform;

TEST(XKKitServerCommandSettings, ReadsTheKitsMetadataIdentityAndStore) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir / "data");
    Paths::setUserStateDir(dir / "state");
    XKVelmoroKitSettings::resetShared();
    XKSession::resetShared();
    XKGlobalStorageManager::resetShared();
    XKUUID::resetProcessState();
    Pasteboard::resetProcessState();

    XKKitServerCommandSettings settings;
    settings.setMetadata(Dictionary{{"server_url", "http://127.0.0.1:1/"}});
    // The second call merges instead of replacing: server_url is already there and is kept, while
    // player_id is new and is added.
    settings.setMetadata(Dictionary{{"server_url", "http://elsewhere/"}, {"player_id", "p1"}});
    EXPECT_EQ(settings.metadata()["server_url"], Value("http://127.0.0.1:1/"));  // the first value stays
    EXPECT_EQ(settings.metadata()["player_id"], Value("p1"));
    EXPECT_EQ(*XKVelmoroKitSettings::sharedSettings().metadata(), settings.metadata());

    EXPECT_FALSE(settings.velmoroUuid().empty());
    EXPECT_EQ(settings.velmoroUuid(), XKSession::sharedSession().velmoroUuid());
    EXPECT_FALSE(settings.userAgent().empty());
    EXPECT_FALSE(settings.previousClientVersion());
    XKGlobalStorageManager::sharedInstance().setObject(Value("1.2"), "prev_client_ver");
    EXPECT_EQ(settings.previousClientVersion(), "1.2");

    // Drop the singletons again before the folder overrides are cleared, so a later test does not
    // inherit the metadata or the "1.2" stored here.
    XKVelmoroKitSettings::resetShared();
    XKSession::resetShared();
    XKGlobalStorageManager::resetShared();
    XKUUID::resetProcessState();
    Pasteboard::resetProcessState();
    Paths::setDataDir({});
    Paths::setUserStateDir({});
}
