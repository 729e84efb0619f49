// The bundles the server offers: the list replaced whole, the first expiring bundle, contents read
// by the fixed rule, prices with and without the sale, which products a store may list, and the
// reminder before a bundle runs out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVShellEvents.h"
#include "game/data/GameTablesTestSupport.h"
#include "game/data/XKCommerceProduct.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Clock.h"
#include "platform/LocalNotifications.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Store.h"
#include "scenegraph/QVBroadcaster.h"
#include "support/TempDir.h"

namespace {

using platform::Value;

// Unlock times in these tests are written as offsets from this instant, and SetUp sets both the
// device and the server clock to it, so the seconds left come out exact instead of near.
constexpr std::int64_t kNow = 1797246000;

// Each test gets the rows of bundle_rows.sql, a data folder of its own and stopped time. Broadcast
// bundle events are collected as text in events, and scheduled() reads back the reminders the code
// under test left with the notification centre.
class CommerceBundles : public gametables::TablesTest {
protected:
    CommerceBundles() : TablesTest("bundle_rows.sql") {}
    // The data folder is redirected and the main loop, store and notification list are replaced
    // before the bundles are reset, so what a test writes lands in its temporary folder and not in
    // the one kept in previousDataDir.
    void SetUp() override {
        TablesTest::SetUp();
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(env.clock));
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
        platform::LocalNotifications::setShared(std::make_shared<platform::LocalNotifications>(dir / "notifications.plist"));
        QVCommerceBundle::resetForTesting();
        env.clock->setWallTime(kNow);  // first: the server time keeps its offset from the wall clock
        at(kNow);
        // Only the updated event carries a list, so only its line ends in a count: three bundles
        // give "qvMsgAvailableBundlesUpdated 3", while the changed event leaves its bare type.
        const auto heard = [this](const std::shared_ptr<QVEvent>& e) {
            std::string line = e->eventType();
            if (auto u = std::dynamic_pointer_cast<QVMsgAvailableBundlesUpdatedEvent>(e)) line += " " + std::to_string(u->availableBundles().size());
            events.push_back(line);
        };
        QVBroadcaster::sharedInstance().addEventListener(heard, token, QVMsgAvailableBundlesUpdatedEvent::kType);
        QVBroadcaster::sharedInstance().addEventListener(heard, token, "qvMsgAvailableBundlesChanged");
    }
    // The commerce singletons are reset while the shared store, notification list and main loop
    // still exist; only then are those set to null and the earlier data folder put back for the
    // next test.
    void TearDown() override {
        QVCommerceBundle::resetForTesting();
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::LocalNotifications::setShared(nullptr);
        platform::MainLoop::setMain(nullptr);
        XKGlobalStorageManager::resetShared();
        platform::Paths::setDataDir(previousDataDir);
        TablesTest::TearDown();
    }
    // Wraps a JSON array in the shape of a server reply. The whole value suits
    // notifyDataDownloaded; tests that call updateAvailableBundles directly take the inner array
    // out again.
    static Value list(const std::string& json) { return xkDecodeJsonValue(R"({"available_bundles": )" + json + "}"); }
    static std::shared_ptr<XKCommerceProduct> product(std::int32_t id) { return XKStaticObject::lookupObjectById<XKCommerceProduct>(id); }
    std::vector<platform::LocalNotification> scheduled() const { return platform::LocalNotifications::shared()->scheduledLocalNotifications(); }

    qvtest::TempDir dir;
    platform::ScopedClock scopedClock{env.clock};  // the reminders' dates are on the device clock
    std::filesystem::path previousDataDir;
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::vector<std::string> events;
};

TEST_F(CommerceBundles, TheListIsReplacedWholeAndTheShortestDurationExpiresFirst) {
    EXPECT_FALSE(QVCommerceBundle::getAvailableCommerceBundles()) << "nothing before the first list";
    EXPECT_FALSE(QVCommerceBundle::commerceBundleWithCommerceProductId(95));

    // 48 h unlocked an hour ago; 24 h unlocked two days ago (run out); a gold pack offered for good;
    // the 48 h product again, later, with its own count.
    QVCommerceBundle::notifyDataDownloaded(
        list(R"([{"commerce_product_id": 95, "commerce_bundle_id": 2, "last_unlocked": )" + std::to_string(kNow - 3600) + R"(, "purchase_count": 0},
                 {"commerce_product_id": 96, "commerce_bundle_id": 3, "last_unlocked": )" + std::to_string(kNow - 2 * 86400) + R"(},
                 {"commerce_product_id": 2, "player_id": "p1", "last_unlocked": 0},
                 "not a bundle",
                 {"commerce_product_id": 95, "commerce_bundle_id": 2, "last_unlocked": )" + std::to_string(kNow - 3600) + R"(, "purchase_count": 4}])"),
        0);
    // Five entries leave three bundles: the plain string is dropped and the two entries for
    // product 95 become one, which leaves 95, 96 and 2. One reply sends each event once, the
    // updated one first.
    EXPECT_EQ(events, (std::vector<std::string>{"qvMsgAvailableBundlesUpdated 3", "qvMsgAvailableBundlesChanged"}));
    const auto all = QVCommerceBundle::getAvailableCommerceBundles();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    EXPECT_EQ(QVCommerceBundle::commerceBundleWithCommerceProductId(95)->purchaseCount, 4) << "the later entry wins";

    // The choice goes by the full duration, not by the time left: 24 h for product 96 beats 48 h
    // for product 95. The gold pack has no duration to compare and is passed over.
    const auto first = QVCommerceBundle::getFirstExpiringCommerceBundle();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->commerceProductId, 96) << "the smaller duration, though it has run out";
    // Unlocked 48 h ago for 24 h, the plain sum would be minus 24 h; the result stops at zero.
    EXPECT_EQ(first->limitedSecondsLeft(), 0);
    EXPECT_DOUBLE_EQ(QVCommerceBundle::commerceBundleWithCommerceProductId(95)->limitedSecondsLeft(), 47 * 3600.0);
    EXPECT_EQ(QVCommerceBundle::getAvailableCommerceBundlesWithGroupId(5).size(), 2u);

    // An entry without a commerce_bundle_id is offered for good. Its seconds left are zero just
    // like those of a bundle that has run out, so zero alone must not be read as expired.
    const auto gold = QVCommerceBundle::commerceBundleWithCommerceProductId(2);
    EXPECT_TRUE(gold->isAlwaysAvailable);
    EXPECT_FALSE(gold->isLimitedTime());
    EXPECT_EQ(gold->limitedSecondsLeft(), 0);
    EXPECT_EQ(gold->playerId, "p1");

    // Equal durations: the earlier entry stays first. A reply without a list changes nothing.
    QVCommerceBundle::updateAvailableBundles(list(R"([{"commerce_product_id": 97, "commerce_bundle_id": 4, "last_unlocked": 0},
                                                      {"commerce_product_id": 96, "commerce_bundle_id": 3, "last_unlocked": 0}])")["available_bundles"].array());
    // Products 97 and 96 tie on duration, so the first in the reply wins; the lower product id
    // plays no part.
    EXPECT_EQ(QVCommerceBundle::getFirstExpiringCommerceBundle()->commerceProductId, 97);
    // Here available_bundles is an object and not an array. Such a reply must not empty the list,
    // so the two bundles of the previous update are still there.
    QVCommerceBundle::notifyDataDownloaded(xkDecodeJsonValue(R"({"available_bundles": {"95": 1}})"), 0);
    EXPECT_EQ(QVCommerceBundle::getAvailableCommerceBundles()->size(), 2u);
    EXPECT_EQ(QVCommerceBundle::commerceBundleWithCommerceProductId(97)->description(), "[4] 6,1");
}

TEST_F(CommerceBundles, ContentsAreReadByTheFixedRuleAndBadPiecesAreLeftOut) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {R"({"12": 3,"40":1})", {"12:3", "40:1"}},
        {"{}", {}},
        {"", {}},
        {R"({"12"})", {}},               // no amount
        {R"({"999": 2, "12": 1})", {"12:1"}},  // no such item
        {R"({ "40" : 7 })", {"40:7"}},
    };
    // An item is described as its id, a colon and its amount, so "12:3" is three of item 12. A
    // text that cannot be read gives no items at all, while an unknown item costs only its own
    // entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const auto& i : QVCommerceBundle::parseBundleJson(c.text)) got.push_back(i->debugDescription());
        EXPECT_EQ(got, c.items);
    }
    // A bundle holds its items, then its guild gift.
    auto b = QVCommerceBundle::initWithDictionary(xkDecodeJsonValue(R"({"commerce_product_id": 95, "commerce_bundle_id": 2})"));
    std::vector<std::string> got;
    for (const auto& i : b->items()) got.push_back(i->debugDescription());
    // Item 40 appears twice because the guild gift is appended as an entry of its own; its amount
    // of 2 is not added to the 1 already in the contents.
    EXPECT_EQ(got, (std::vector<std::string>{"12:3", "40:1", "40:2"}));
    EXPECT_EQ(b->imagePath(), "images/Items/two_day.png");
}

TEST_F(CommerceBundles, PricesFollowTheSaleAndTheStoresListWhatIsOffered) {
    auto manager = QVCommerceProductManager::sharedInstance();
    auto b = QVCommerceBundle::initWithDictionary(xkDecodeJsonValue(R"({"commerce_product_id": 95, "commerce_bundle_id": 2})"));
    EXPECT_FLOAT_EQ(b->currentUsdCost(), 9.99f) << "no sale";
    // The window reaches ten seconds to either side of now, so the sale is running and neither
    // edge matters.
    manager->setSaleDiscount(25, kNow - 10, kNow + 10);
    // 9.99 less 25 percent is 7.4925, and the price is expected in whole cents. The float
    // comparison is tight enough to reject the uncut figure.
    EXPECT_FLOAT_EQ(b->currentUsdCost(), 7.49f);
    EXPECT_FLOAT_EQ(b->saleUsdCost(), 7.49f);
    // The 25 percent sale is still running here, so the unchanged price comes from this bundle and
    // not from a closed window.
    auto fixed = QVCommerceBundle::initWithDictionary(xkDecodeJsonValue(R"({"commerce_product_id": 97, "commerce_bundle_id": 4})"));
    EXPECT_FLOAT_EQ(fixed->currentUsdCost(), 9.99f) << "never on sale";

    // Gold always; other types never; a bundle while offered and not run out.
    EXPECT_TRUE(QVCommerceBundle::isCommerceProductAvailable(*product(2))) << "even before any list";
    EXPECT_FALSE(QVCommerceBundle::isCommerceProductAvailable(*product(95)));
    // The three entries cover a bundle with its full time left, one whose 86400 seconds end at
    // this very instant, and one whose bundle id is null.
    QVCommerceBundle::updateAvailableBundles(
        list(R"([{"commerce_product_id": 95, "commerce_bundle_id": 2, "last_unlocked": )" + std::to_string(kNow) + R"(},
                 {"commerce_product_id": 96, "commerce_bundle_id": 3, "last_unlocked": )" + std::to_string(kNow - 86400) + R"(},
                 {"commerce_product_id": 97, "commerce_bundle_id": null, "last_unlocked": 0}])")["available_bundles"].array());
    EXPECT_TRUE(QVCommerceBundle::isCommerceProductAvailable(*product(95)));
    // At zero seconds left the bundle is already off sale; the last moment does not count as
    // available.
    EXPECT_FALSE(QVCommerceBundle::isCommerceProductAvailable(*product(96))) << "run out exactly now";
    // The null id is treated like a missing one. With bundle id 4 the same product has a duration,
    // so the entry decides this and not the product.
    EXPECT_TRUE(QVCommerceBundle::isCommerceProductAvailable(*product(97))) << "a null bundle id: offered for good";
    EXPECT_TRUE(QVCommerceBundle::commerceBundleWithCommerceProductId(97)->isAlwaysAvailable);
    EXPECT_FALSE(QVCommerceBundle::isCommerceProductAvailable(*product(98)));
    EXPECT_FALSE(QVCommerceBundle::isCommerceProductAvailable(*product(1))) << "a bundle the server does not offer";
}

TEST_F(CommerceBundles, TheReminderGoesBeforeTheNextBundleRunsOutAndLeavesOtherNotifications) {
    platform::LocalNotification other;
    other.fireDate = platform::Date::fromUnix(kNow + 500);
    other.alertBody = "Your reward is ready";
    ASSERT_TRUE(platform::LocalNotifications::shared()->scheduleLocalNotification(other));

    // 48 h left less 6 h, and 24 h left less 2 h: the one-day reminder, in 22 hours.
    const std::string entries = R"([{"commerce_product_id": 95, "commerce_bundle_id": 2, "last_unlocked": )" + std::to_string(kNow) +
                                R"(}, {"commerce_product_id": 96, "commerce_bundle_id": 3, "last_unlocked": )" + std::to_string(kNow) + "}]";
    // Both bundles could have a reminder, after 42 h and after 22 h, but only the earlier one is
    // scheduled. With the unrelated notification that makes two.
    QVCommerceBundle::updateAvailableBundles(list(entries)["available_bundles"].array());
    auto now = scheduled();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], other);
    EXPECT_EQ(now[1].alertBody, "One day is nearly up");
    EXPECT_DOUBLE_EQ(now[1].fireDate.unixTime(), kNow + 22 * 3600.0);
    EXPECT_DOUBLE_EQ(QVCommerceBundle::commerceBundleWithCommerceProductId(96)->expireNotificationSecondsFromNow(), 22 * 3600.0);

    // A new list replaces only the reminder; one whose time has passed gives none.
    QVCommerceBundle::updateAvailableBundles(list(entries)["available_bundles"].array());
    // Still two after the same list again: the old reminder is taken away before the new one is
    // added, otherwise there would be three.
    EXPECT_EQ(scheduled().size(), 2u);
    // Unlocked 23 h ago, the bundle has 1 h left, and the reminder is due 2 h before the end, so
    // its time lies an hour back. The earlier reminder must go as well, which leaves the unrelated
    // notification alone.
    QVCommerceBundle::updateAvailableBundles(
        list(R"([{"commerce_product_id": 96, "commerce_bundle_id": 3, "last_unlocked": )" + std::to_string(kNow - 23 * 3600) + "}]")["available_bundles"].array());
    EXPECT_EQ(scheduled(), std::vector<platform::LocalNotification>{other});
}

}  // namespace
