// The bundles the development server offers after a real log-in: the list reaches the model
// through the reply fan-out, names the starter bundle as the first to run out with its countdown on
// the server clock, keeps the gift bundle offered for good, and schedules the reminder.
#include <gtest/gtest.h>

#include <memory>

#include "game/ModelLoginTestSupport.h"
#include "game/commands/QVItemCommands.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/data/XKCommerceProduct.h"
#include "platform/Clock.h"
#include "platform/LocalNotifications.h"

using namespace logintest;

namespace {

class BundlesEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel([this] { clock = std::make_unique<platform::ScopedClock>(game.env.clock); });
        QVServicesCommon::setClassesForNotifyDataDownloaded({&QVTown::notifyDataDownloaded, &QVBuilding::notifyDataDownloaded,
                                                             &QVPlayerCommon::notifyDataDownloaded, &QVPlayer::notifyDataDownloaded,
                                                             &QVCommerceBundle::notifyDataDownloaded});
        platform::LocalNotifications::setShared(std::make_shared<platform::LocalNotifications>(temp / "notifications.plist"));
        QVCommerceBundle::resetForTesting();
    }
    void TearDown() override {
        tearDownModel([] {
            QVCommerceBundle::resetForTesting();
            platform::LocalNotifications::setShared(nullptr);
        });
        clock.reset();
    }
    std::unique_ptr<platform::ScopedClock> clock;
};

}  // namespace

TEST_F(BundlesEndToEnd, TheOfferedListReachesTheModelWithItsCountdownAndReminder) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    QVCommerceBundle::resetForTesting();  // whatever the log-in asked for, the list comes from this request
    QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([] { return QVCommerceBundle::getAvailableCommerceBundles().has_value(); }));
    EXPECT_FALSE(waitForBodies(1, "json_gateway", "get_available_bundles").empty());

    EXPECT_EQ(QVCommerceBundle::getAvailableCommerceBundles()->size(), 5u);
    const auto first = QVCommerceBundle::getFirstExpiringCommerceBundle();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->commerceProductId, 1);
    EXPECT_EQ(first->appStoreKey(), "qv.bundle.starter");
    // Unlocked an hour before the reply, for 72 hours; the clocks may differ by the reply's travel.
    EXPECT_NEAR(first->limitedSecondsLeft(), 71 * 3600.0, 120.0);

    const auto gift = QVCommerceBundle::commerceBundleWithCommerceProductId(4);
    ASSERT_TRUE(gift);
    EXPECT_TRUE(gift->isAlwaysAvailable);
    EXPECT_TRUE(QVCommerceBundle::isCommerceProductAvailable(*gift->commerceProduct()));

    // The reminder six hours before the starter bundle runs out.
    const auto scheduled = platform::LocalNotifications::shared()->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].alertBody, "Your starter bundle ends soon!");
    EXPECT_NEAR(scheduled[0].fireDate.unixTime() - platform::Clock::shared()->wallTime(), 65 * 3600.0, 120.0);
}
