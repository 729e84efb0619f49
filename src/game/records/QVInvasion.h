#pragma once
// The player's invasion as the server reports it (in "invasion_info" and in each wave's battle
// report): which invasion, which wave, the defended base, the status (1 in progress, 2 the player
// won the wave) and the survival points so far. The client never changes one: each reply brings a
// new record. What the rows tell about it is looked up on first use and kept with the record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"

class QVCommanderTierStatStaticObject;
class QVEventLeaderboardStaticObject;
class QVInvasionEventStaticObject;
class QVUnit;

class QVInvasion : public platform::Object {
    PLATFORM_CLASS(QVInvasion)
public:
    static std::shared_ptr<QVInvasion> create() { return platform::makeObject<QVInvasion>(); }

    static constexpr std::int32_t kStatusInProgress = 1;
    static constexpr std::int32_t kStatusWon = 2;

    std::int32_t invasionId = 0;
    std::int32_t incrementingInvasionId = 0;
    std::int32_t waveId = 0;
    std::int32_t totalWavesCount = 0;
    std::int32_t townId = 0;  // 0 or below: no base set
    std::int32_t status = 0;
    std::int32_t totalPointsEarned = 0;

    // The wave's row of the invasion table, or none.
    std::shared_ptr<QVInvasionEventStaticObject> invasionEventStaticObject() const;
    // The event running when first asked.
    std::shared_ptr<QVEventLeaderboardStaticObject> eventLeaderboardStaticObject() const;
    // In progress while an event (id 1 or more) is active and the status is 1.
    bool inProgress() const;
    // The event's time left in its running window, else 0.
    double timeLeft() const;
    // The rows of this invasion.
    std::int32_t numberOfWaves() const;
    // The survival points of the waves before this one.
    std::int32_t pointsAwarded() const;
    // The wave's units from its row's JSON ({"unit id": amount}), in the text's order; none
    // without a row or with text that is not such an object.
    const std::vector<std::shared_ptr<QVUnit>>& units() const;
    // The tier stats of the wave's commander, or none.
    std::shared_ptr<QVCommanderTierStatStaticObject> commanderTierStat() const;

private:
    mutable std::optional<std::shared_ptr<QVInvasionEventStaticObject>> row_;
    mutable std::optional<std::shared_ptr<QVEventLeaderboardStaticObject>> event_;
    mutable std::int32_t numberOfWaves_ = -1;
    mutable std::int32_t pointsAwarded_ = -1;
    mutable std::optional<std::vector<std::shared_ptr<QVUnit>>> units_;
    mutable std::optional<std::shared_ptr<QVCommanderTierStatStaticObject>> commanderTierStat_;
};

// One line of an invasion ranking as the server may send it; the rankings shown use the
// leaderboard entries.
class QVInvasionRankingInfo : public platform::Object {
    PLATFORM_CLASS(QVInvasionRankingInfo)
public:
    static std::shared_ptr<QVInvasionRankingInfo> create() { return platform::makeObject<QVInvasionRankingInfo>(); }

    std::int32_t rank = 0;
    std::string playerName;
    std::int32_t survivalPoints = 0;
};
