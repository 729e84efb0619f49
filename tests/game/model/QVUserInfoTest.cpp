/*
 * Delivers a decoded reply's metadata to the shared delegate and checks that the shared account
 * summary and user id come from it. The record classes are registered before the JSON is decoded,
 * so that its "_explicitType" names resolve, and the handlers are installed before the metadata is
 * delivered.
 */
#include <gtest/gtest.h>

#include "game/records/QVUserInfo.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "services/QVMetadataDelegate.h"

TEST(UserInfo, ReplyMetadataSetsTheSharedAccountSummaryAndUserId) {
    platform::Bundle::resetMain();
    QVUserInfo::registerClasses();
    QVUserInfo::installMetadataHandlers();
    const platform::Value metadata = xkDecodeJsonValue(R"({
        "user": {"_explicitType": "QVUser", "id": "u-77"},
        "user_info": {"_explicitType": "QVUserInfo", "is_tutorial_complete": true, "is_spender": true,
                      "hard_currency": 250, "usd_spent": 4.99, "facebook_reward_date": "2014-06-01 10:00:00"}})");
    QVMetadataDelegate::sharedInstance()->handleMetadata(metadata, true);

    auto info = QVUserInfo::sharedInstance();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isTutorialComplete);
    EXPECT_TRUE(info->isSpender);
    EXPECT_EQ(info->hardCurrency, 250);
    EXPECT_FLOAT_EQ(info->usdSpent, 4.99f);
    EXPECT_EQ(info->facebookRewardDate, "2014-06-01 10:00:00");
    EXPECT_EQ(QVUserInfo::userId(), "u-77");

    // Metadata without the pair, or with other records under those keys, leaves them in place.
    QVMetadataDelegate::sharedInstance()->handleMetadata(
        xkDecodeJsonValue(R"({"user": {"id": "plain dictionary"}, "server_time": 5})"), true);
    // Pointers are compared, so a new summary with equal fields would fail here too.
    EXPECT_EQ(QVUserInfo::sharedInstance(), info);
    EXPECT_EQ(QVUserInfo::userId(), "u-77");

    // Encoders write the members in declaration order.
    std::vector<std::string> names;
    // The order of ownProperties is checked as well as its contents, since the vectors compare
    // element by element.
    for (const auto& p : QVUserInfo::staticClassInfo().ownProperties()) names.push_back(p->name());
    EXPECT_EQ(names, (std::vector<std::string>{"isTutorialComplete", "isSpender", "hardCurrency", "usdSpent", "facebookRewardDate"}));
    // Both values are process-wide and would otherwise reach later tests.
    QVUserInfo::setSharedInstance(nullptr);
    QVUserInfo::setUserId("");
}
