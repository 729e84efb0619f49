/*
 * Schedules the crate reminder and limits how often that happens with a date and a count kept in
 * QVLocalData. registerLocalNotifications asks the game how long the reward still takes, checks
 * the allowance, schedules, and then rewrites both stored values for the next check. The other
 * methods pass through to the platform's notification centre, where the game's notifications are
 * recognised by a key in their user info.
 */
#include "game/session/QVNotificationManager.h"

#include "game/data/QVSharedGameProperties.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

using platform::Date;
using platform::LocalNotification;
using platform::LocalNotifications;
using platform::Value;

PLATFORM_CLASS_IMPL(QVNotificationManager, platform::Object)

std::optional<std::string> QVLocalNotificationKey::key(const LocalNotification& notification) {
    return notification.userInfo.get<std::string>(kUserInfoKey);
}

void QVLocalNotificationKey::setKey(LocalNotification& notification, const std::string& key) {
    notification.userInfo.set(kUserInfoKey, key);
}

namespace {

// The game's server time; the device clock before a game object exists.
Date serverTime() {
    if (auto timers = QVTimerManager::timerManager()) return timers->serverTime();
    return Date{platform::Clock::shared()->referenceTime()};
}

std::int64_t storedCount() {
    auto v = QVLocalData::valueForKey(QVNotificationManager::kCountKey);
    // A missing count, or one that doesn't read as an integer, is taken as 0.
    return v ? v->as<std::int64_t>().value_or(0) : 0;
}

}  // namespace

void QVNotificationManager::registerForRemoteNotifications() {
    LocalNotifications::shared()->registerForRemoteNotificationTypes(
        platform::kRemoteNotificationTypeBadge | platform::kRemoteNotificationTypeSound | platform::kRemoteNotificationTypeAlert);
}

void QVNotificationManager::resetLocalNotifications() {
    auto center = LocalNotifications::shared();
    for (const LocalNotification& n : center->scheduledLocalNotifications()) center->cancelLocalNotification(n);
}

bool QVNotificationManager::canScheduleClaimRandomTimedRewardNotification() const {
    const auto props = QVSharedGameProperties::current();
    // Without a stored date the period counts from the Unix epoch, so the first one is allowed.
    Date last = Date::fromUnix(0);
    if (auto v = QVLocalData::valueForKey(kLastDateKey)) last = v->as<Date>().value_or(last);
    const double elapsed = serverTime().sinceReferenceDate - last.sinceReferenceDate;
    // With a period of 24 hours and a maximum of 3, a reminder is allowed while the count is below
    // 3, or once more than 86400 seconds have passed since the last one was scheduled.
    return elapsed > props->randomTimedRewardPushNotificationPeriodHours * 60 * 60 ||
           storedCount() < props->maxRandomTimedRewardPushNotificationPerPeriod;
}

void QVNotificationManager::registerLocalNotifications() {
    const auto props = QVSharedGameProperties::current();
    if (!props->enableRandomTimedReward) return;
    auto game = game_.lock();
    const double secondsLeft = game ? game->secondsLeftForRandomTimedReward() : 0;
    // Zero or less means the reward can be claimed already or there is no game to ask, so there is
    // nothing to remind of. The negated test turns away NaN as well.
    if (!(secondsLeft > 0) || !canScheduleClaimRandomTimedRewardNotification()) return;

    LocalNotification n;
    // Counted from the device clock, unlike the stored date, which is server time.
    n.fireDate = Date{platform::Clock::shared()->referenceTime() + secondsLeft};
    n.alertBody = kClaimRandomTimedRewardBody;
    n.alertAction = kClaimRandomTimedRewardAction;
    QVLocalNotificationKey::setKey(n, kClaimRandomTimedRewardKey);
    scheduleLocalNotification(n);

    // Written at each scheduling, so the period runs from the latest reminder, not from the first
    // of a series.
    QVLocalData::setValue(Value(serverTime()), kLastDateKey);
    const std::int64_t count = storedCount();
    // With a maximum of 3, a stored 0 becomes 1 and 2 becomes 3. A stored 3 gets this far only
    // after the period has passed, and starts again at 1.
    QVLocalData::setValue(Value(static_cast<long long>(count < props->maxRandomTimedRewardPushNotificationPerPeriod ? count + 1 : 1)),
                          kCountKey);
}

void QVNotificationManager::scheduleLocalNotification(const LocalNotification& notification) {
    LocalNotifications::shared()->scheduleLocalNotification(notification);
}

std::optional<LocalNotification> QVNotificationManager::localNotificationForKey(const std::string& key) const {
    // The first match wins, and the caller gets a copy: changing it leaves the scheduled
    // notification as it was.
    for (const LocalNotification& n : scheduledLocalNotifications())
        if (QVLocalNotificationKey::key(n) == key) return n;
    return std::nullopt;
}

std::vector<LocalNotification> QVNotificationManager::scheduledLocalNotifications() const {
    return LocalNotifications::shared()->scheduledLocalNotifications();
}
