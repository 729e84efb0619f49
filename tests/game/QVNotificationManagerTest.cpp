/*
 * Runs the notification manager against a manual clock, a fake game, and preferences and a
 * notification store kept in a temporary directory. The fixture puts these into process-wide slots
 * before a test and takes them out afterwards, so both the order of installation and the clean-up
 * matter. Tests call registerLocalNotifications and check the outcome in two places: the reminders
 * held by the center, and the count and date kept in local data. Time moves only when a test
 * advances the clock, so fire dates and stored dates can be compared exactly.
 */
#include <gtest/gtest.h>

#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVNotificationManager.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// Tells the manager how long the next crate takes. The default of 600 puts the reminder 600
// seconds after the current time; zero or less means the crate can already be collected and
// nothing is due.
struct FakeGame : QVNotificationManagerGame {
    double secondsLeft = 600;
    double secondsLeftForRandomTimedReward() const override { return secondsLeft; }
};

// Members are built in this order and destroyed in reverse. The directory comes first so that it
// outlives the two stores with files in it, and the clock comes before the timers and the loop
// that are created from it.
struct NotificationManagerTest : ::testing::Test {
    qvtest::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock{clock};
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir / "prefs.plist");
    std::shared_ptr<LocalNotifications> center = std::make_shared<LocalNotifications>(dir / "notifications.plist");
    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create(clock);
    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
    std::shared_ptr<FakeGame> game = std::make_shared<FakeGame>();
    std::shared_ptr<QVNotificationManager> manager = QVNotificationManager::create();
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(clock);

    // Also called by hand between the cases of one test, so it has to work repeatedly on the same
    // fixture object.
    void SetUp() override {
        MainLoop::setMain(loop);
        QVLocalData::setUserDefaults(defaults.get());
        LocalNotifications::setShared(center);
        QVTimerManager::setTimerManager(timers);
        // The server's clock runs 1000 s ahead of the device's.
        timers->updateServerTime(static_cast<std::int64_t>(clock->wallTime()) + 1000);
        // Assigned on each run, which undoes a case that switched the rewards off. The limit the
        // tests count against is two reminders in 24 hours.
        props->enableRandomTimedReward = true;
        props->randomTimedRewardPushNotificationPeriodHours = 24;
        props->maxRandomTimedRewardPushNotificationPerPeriod = 2;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        // The no-game case only drops the fixture's pointer and expects the manager to find no
        // game, so the manager must not keep the game alive itself.
        manager->setGame(game);
    }
    // The local data holds a plain pointer to the defaults, so it is cleared before the fixture
    // destroys them. Work still queued on the loop runs while that loop is still the main one.
    void TearDown() override {
        QVSharedGameProperties::resetSharedInstance();
        QVTimerManager::setTimerManager({});
        LocalNotifications::setShared(nullptr);
        QVLocalData::setUserDefaults(nullptr);
        loop->runUntilIdle();
        MainLoop::setMain(nullptr);
    }

    // Empty when nothing is stored under the key, which lets a test tell "never scheduled" from a
    // count of zero.
    std::optional<std::int64_t> storedCount() const {
        auto v = QVLocalData::valueForKey(QVNotificationManager::kCountKey);
        return v ? v->as<std::int64_t>() : std::nullopt;
    }
    std::optional<Date> storedDate() const {
        auto v = QVLocalData::valueForKey(QVNotificationManager::kLastDateKey);
        return v ? v->as<Date>() : std::nullopt;
    }
};

}  // namespace

TEST_F(NotificationManagerTest, CrateRemindersAreLimitedPerPeriodFromTheLastScheduling) {
    // A fresh installation: nothing stored, the first reminder is allowed.
    ASSERT_TRUE(manager->canScheduleClaimRandomTimedRewardNotification());
    manager->registerLocalNotifications();
    auto list = center->scheduledLocalNotifications();
    ASSERT_EQ(list.size(), 1u);
    // The fire date must not pick up the 1000 second server offset: it is 600 seconds after device
    // time, while the date stored below is 1000 seconds ahead of the device.
    EXPECT_EQ(list[0].fireDate, Date{clock->referenceTime() + 600});  // device time
    EXPECT_EQ(list[0].alertBody, "Your crate is ready to be collected!");
    EXPECT_EQ(list[0].alertAction, "Collect reward!");
    EXPECT_EQ(QVLocalNotificationKey::key(list[0]), "claim_random_timed_reward");
    EXPECT_EQ(storedDate(), timers->serverTime());  // server time
    EXPECT_EQ(storedCount(), 1);

    clock->advance(1200);
    manager->registerLocalNotifications();
    EXPECT_EQ(storedCount(), 2);
    clock->advance(1200);
    // Copied before the refused call to show that a refusal leaves the date alone. If it moved,
    // each refused attempt would push the end of the period further away.
    const Date second = *storedDate();
    manager->registerLocalNotifications();  // the maximum is reached within the period
    // Both reminders are past their fire dates by now, yet the center still lists them, so the
    // sizes here count everything scheduled so far.
    EXPECT_EQ(center->scheduledLocalNotifications().size(), 2u);
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(storedDate(), second);

    // The period runs from the last scheduling: exactly 24 h after it is not enough.
    clock->advance(24 * 3600 - 1200);
    // 1200 + 85200 = 86400 seconds since the second scheduling, so the limit still holds at the
    // boundary itself.
    EXPECT_FALSE(manager->canScheduleClaimRandomTimedRewardNotification());
    clock->advance(3600);
    manager->registerLocalNotifications();
    EXPECT_EQ(center->scheduledLocalNotifications().size(), 3u);
    // A new period starts the count again at 1 instead of going on to 3, and the date moves to the
    // current server time.
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(storedDate(), timers->serverTime());
}

TEST_F(NotificationManagerTest, NothingIsScheduledOrStoredWhenNoReminderIsDue) {
    const struct {
        const char* what;
        std::function<void(NotificationManagerTest&)> setUp;
    } cases[] = {
        {"the reward is claimable", [](NotificationManagerTest& t) { t.game->secondsLeft = 0; }},
        {"the reward is overdue", [](NotificationManagerTest& t) { t.game->secondsLeft = -30; }},
        {"random timed rewards are off", [](NotificationManagerTest& t) { t.props->enableRandomTimedReward = false; }},
        {"there is no game", [](NotificationManagerTest& t) { t.game.reset(); }},
        {"no shared game properties yet", [](NotificationManagerTest&) { QVSharedGameProperties::resetSharedInstance(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so each case first takes that state down. The
        // set-up of the last case is left for the framework's own TearDown.
        TearDown();
        // Earlier cases change the remaining time or drop the game altogether, so each case gets a
        // new one.
        game = std::make_shared<FakeGame>();
        SetUp();
        c.setUp(*this);
        manager->registerLocalNotifications();
        // The center and the defaults are shared by all cases, so anything one case schedules or
        // stores would show up in the following ones as well.
        EXPECT_TRUE(center->scheduledLocalNotifications().empty());
        EXPECT_FALSE(storedCount());
        EXPECT_FALSE(storedDate());
    }
}

TEST_F(NotificationManagerTest, NotificationsAreFoundByKeyAndResetAtLaunch) {
    LocalNotification other{Date{50}, "bundle expires", "Buy", Dictionary{{"bundle_id", 7}}};
    QVLocalNotificationKey::setKey(other, "first");
    QVLocalNotificationKey::setKey(other, "bundle");  // replaced, the other entry kept
    EXPECT_EQ(other.userInfo, (Dictionary{{"bundle_id", 7}, {QVLocalNotificationKey::kUserInfoKey, "bundle"}}));
    LocalNotification plain{Date{60}, "no key", "Open", {}};
    EXPECT_EQ(QVLocalNotificationKey::key(plain), std::nullopt);

    // The reminder without a key goes in first, so the lookups below have to pass over an entry
    // that has none.
    manager->scheduleLocalNotification(plain);
    manager->scheduleLocalNotification(other);
    manager->registerLocalNotifications();
    EXPECT_EQ(manager->localNotificationForKey("bundle"), other);
    EXPECT_EQ(manager->localNotificationForKey("claim_random_timed_reward")->alertAction, "Collect reward!");
    EXPECT_EQ(manager->localNotificationForKey("missing"), std::nullopt);

    manager->registerForRemoteNotifications();
    EXPECT_EQ(center->requestedRemoteNotificationTypes(), 7u);
    manager->resetLocalNotifications();
    EXPECT_TRUE(manager->scheduledLocalNotifications().empty());
    // Opens a second store on the same file to prove that the reset was written to disk and not
    // only applied in memory.
    EXPECT_TRUE(LocalNotifications(dir / "notifications.plist").scheduledLocalNotifications().empty());
}
