/*
 * Fills one player in place from JSON, encodes that same object back to JSON and then renames it,
 * so a single instance shows that the wire keys hold in both directions and that a rename is
 * announced. The encode and rename steps depend on the decode having run first.
 */
#include <gtest/gtest.h>

#include "ConfigFixtures.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKPlayer.h"
#include "platform/NotificationCenter.h"

namespace {

TEST(XKPlayerTest, ArchivesUnderItsWireNamesAndAnnouncesRenames) {
    configtest::setUpConfigTests();
    auto player = XKPlayer::create();
    xkDecodeJsonInto(R"({"id": "p1", "invite_code": "F7", "username": "ann", "time_created": "2013-01-02 03:04:05"})", player);
    EXPECT_EQ(player->playerID, "p1");
    EXPECT_EQ(player->friendID, "F7");
    EXPECT_EQ(player->username, "ann");
    ASSERT_TRUE(player->timeCreated);

    const std::string json = XKJsonEncoder::jsonEncodedData(platform::Value(player));
    // Each pair is searched for on its own, so the order of keys is free, but a space after a
    // colon would fail.
    for (const char* part : {R"("id":"p1")", R"("invite_code":"F7")", R"("username":"ann")", R"("time_created":"2013-01-02 03:04:05")"})
        EXPECT_NE(json.find(part), std::string::npos) << json;

    auto observer = configtest::ConfigTestPanel::create();
    std::string announced;
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, XKPlayer::kNameChangedNotification, [&](const platform::Notification& n) { announced = n.userInfo["name"].stringValue(); },
        player);
    player->changeUsername("bea");
    EXPECT_EQ(player->username, "bea");
    EXPECT_EQ(announced, "bea");
    // The handler holds a reference to a local string, so it is removed before that string goes.
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

}  // namespace
