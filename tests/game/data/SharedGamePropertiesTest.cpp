/*
 * Decodes a JSON reply into a QVSharedGameProperties object, hands it over as the shared instance
 * and reads the values back through current(). The class is registered and the shared instance
 * reset before the decode, so the first reads show a fresh object's defaults. Members missing from
 * the reply keep such defaults, and one the class lacks does not stop the decode.
 */
#include <gtest/gtest.h>

#include "game/data/QVSharedGameProperties.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"

TEST(SharedGameProperties, DecodeFromTheLoadGameReplyWithTheirTypes) {
    QVSharedGameProperties::registerClass();
    QVSharedGameProperties::resetSharedInstance();
    auto before = QVSharedGameProperties::current();
    EXPECT_FALSE(before->enableCerod);
    EXPECT_EQ(before->playerSyncInterval.intValue(), 0);
    EXPECT_EQ(before->maxStoredBattleReports, 0);
    EXPECT_EQ(before->userSaleSuffix, "");

    const char* reply = R"({"shared_game_properties": {"_explicitType": "QVSharedGameProperties",
        "player_sync_interval": 30, "map_sync_interval": 90.5, "enable_cerod": true,
        "client_uplink_heartbeat_time": 12.5, "client_uplink_reconnection_attempts": 4,
        "iap_network_failure_retries": 3, "peak_height_factor": 0.25, "user_sale_suffix": "_sale",
        "tos_url": "http://tos/", "max_stored_battle_reports": 50, "unknown_member": 1}})";
    auto decoded = xkDecodeJsonValue(reply);
    // A missing member and an object of another class both give null here, so the assertion below
    // stops the test before the values are read.
    auto props = std::dynamic_pointer_cast<QVSharedGameProperties>(decoded["shared_game_properties"].isObject()
                                                                       ? decoded["shared_game_properties"].object()
                                                                       : nullptr);
    ASSERT_NE(props, nullptr);
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    auto p = QVSharedGameProperties::current();
    EXPECT_EQ(p->playerSyncInterval.intValue(), 30);
    EXPECT_EQ(p->mapSyncInterval.doubleValue(), 90.5);
    EXPECT_TRUE(p->clientMapCacheSegmentSize.isNull()) << "a number the server left out stays absent";
    EXPECT_TRUE(p->enableCerod);
    EXPECT_EQ(p->clientUplinkHeartbeatTime, 12.5);
    EXPECT_EQ(p->clientUplinkReconnectionAttempts, 4);
    EXPECT_EQ(p->iapNetworkFailureRetries, 3u);
    EXPECT_FLOAT_EQ(p->peakHeightFactor, 0.25f);
    EXPECT_EQ(p->userSaleSuffix, "_sale");
    EXPECT_EQ(p->tosUrl, "http://tos/");
    EXPECT_EQ(p->maxStoredBattleReports, 50);
    EXPECT_FALSE(p->enableChatHistory);

    // A reply without the member leaves the shared instance in place.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
    EXPECT_EQ(QVSharedGameProperties::sharedInstance(), props);
    // Adding or removing a property of the class has to change this count as well.
    EXPECT_EQ(QVSharedGameProperties::staticClassInfo().ownProperties().size(), 134u);
    // The instance is static, so the decoded values would otherwise reach later tests.
    QVSharedGameProperties::resetSharedInstance();
}
