/*
 * Registers the timed reward and lockbox event records, and works out the lockbox cooldown from
 * the stored unlock time and the current time at each call.
 */
#include "game/records/QVPlayerEventRecords.h"

#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

namespace {
void describeQVRandomTimedReward(platform::ClassInfo& i) { XK_PROPERTY(i, QVRandomTimedReward, rewardReadyTime); }
void describeLockbox(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVPlayerLockboxEvent, lockboxEventId);
    XK_PROPERTY(i, QVPlayerLockboxEvent, playerId);
    XK_PROPERTY(i, QVPlayerLockboxEvent, lockboxesOpened);
    XK_PROPERTY(i, QVPlayerLockboxEvent, timeLockboxUnlockable);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVRandomTimedReward, platform::Object, describeQVRandomTimedReward)
PLATFORM_CLASS_IMPL_WITH(QVPlayerLockboxEvent, platform::Object, describeLockbox)

double QVPlayerLockboxEvent::cooldownSecondsLeft() const {
    // The unlock time is on the server's clock, so the device's clock stands in only when there is
    // no timer manager. The result is not held at 0: unlockable at 1000, asked at 1030, gives -30.
    auto timers = QVTimerManager::timerManager();
    const double now = timers ? timers->serverTime().unixTime() : platform::Clock::shared()->wallTime();
    return timeLockboxUnlockable - now;
}
