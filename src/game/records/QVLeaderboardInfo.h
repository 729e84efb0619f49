#pragma once
// One page of a leaderboard as the local player sees it, with its rows and an earned reward.
#include <cstdint>
#include <memory>
#include <string>

#include "game/records/QVCheckedRecord.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVPlayerLeaderboardEntry : public platform::Object {
    PLATFORM_CLASS(QVPlayerLeaderboardEntry)
public:
    static std::shared_ptr<QVPlayerLeaderboardEntry> create() { return platform::makeObject<QVPlayerLeaderboardEntry>(); }

    std::string playerId;
    std::string playerName;
    double score = 0;
    std::int32_t bases = 0;
    std::int32_t level = 0;
    std::int32_t rank = 0;  // below 1: not ranked
};

class QVPlayerLeaderboardReward : public platform::Object {
    PLATFORM_CLASS(QVPlayerLeaderboardReward)
public:
    static std::shared_ptr<QVPlayerLeaderboardReward> create() { return platform::makeObject<QVPlayerLeaderboardReward>(); }

    std::int32_t leaderboardId = 0;
    std::int32_t ranking = 0;
    std::int32_t rewardLootGroupId = 0;
    double score = 0;
    double timeEnded = 0;  // Unix seconds
};

class QVLeaderboardInfo : public platform::Object, public QVCheckedRecord {
    PLATFORM_CLASS(QVLeaderboardInfo)
public:
    static std::shared_ptr<QVLeaderboardInfo> create() { return platform::makeObject<QVLeaderboardInfo>(); }

    std::int32_t leaderboardId = 0;
    std::int32_t playerRank = 0;  // below 1: not ranked
    double playerScore = 0;
    // Player rows on player boards, guild rows on guild boards, in rank order.
    platform::Array leaderboard;
    std::shared_ptr<QVPlayerLeaderboardReward> rewards;  // only when the server announces one
    std::int32_t leagueId = 0;
    std::int32_t leagueTier = 0;  // 0 until the server has placed the player
    double secondsLeft = 0;

};
