/*
 * Describes the properties of two event records to the class system and keeps a small tally of the
 * replies a QVWorldDominationWar receives.
 */
#include "game/events/QVPlayerEventRecords.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeReward(platform::ClassInfo& i) { XK_PROPERTY(i, QVRandomTimedReward, rewardReadyTime); }
void describeLockbox(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVPlayerLockboxEvent, lockboxEventId);
    XK_PROPERTY(i, QVPlayerLockboxEvent, playerId);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVRandomTimedReward, platform::Object, describeReward)
PLATFORM_CLASS_IMPL_WITH(QVPlayerLockboxEvent, platform::Object, describeLockbox)
PLATFORM_CLASS_IMPL(QVWorldDominationWar, platform::Object)

void QVWorldDominationWar::notifyDataDownloaded(const platform::Value&, int serviceType) {
    // The payload is not read: after replies of types 4 and 7 the count is two higher and the last
    // type is 7.
    ++repliesTaken_;
    lastServiceType_ = serviceType;
}
