#pragma once
// The player's event state that arrives with replies: the pending random timed reward and the
// state in the running lockbox event. Only what the local player reads is kept.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class QVRandomTimedReward : public platform::Object {
    PLATFORM_CLASS(QVRandomTimedReward)
public:
    static std::shared_ptr<QVRandomTimedReward> create() { return platform::makeObject<QVRandomTimedReward>(); }
    double rewardReadyTime = 0;  // Unix seconds, server clock
};

class QVPlayerLockboxEvent : public platform::Object {
    PLATFORM_CLASS(QVPlayerLockboxEvent)
public:
    static std::shared_ptr<QVPlayerLockboxEvent> create() { return platform::makeObject<QVPlayerLockboxEvent>(); }
    std::int32_t lockboxEventId = 0;
    std::string playerId;
    std::int32_t lockboxesOpened = 0;
    double timeLockboxUnlockable = 0;  // Unix seconds, server clock
    // Seconds until the next lockbox may be opened; 0 or less once it may.
    double cooldownSecondsLeft() const;
};
