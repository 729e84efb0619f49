#pragma once
// Rows of the event leaderboard tables: timed events with their announcement and results
// windows, the league tiers their participants are sorted into, and the rank bands of rewards;
// and the rows of the world event and map rule tables (invasion waves, hills, fortification
// levels, NPC rings, teleport restrictions).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/XKStaticObject.h"

class QVEventLeagueStaticObject;
class QVLootStaticObject;

class QVEventLeaderboardStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVEventLeaderboardStaticObject)
public:
    static std::shared_ptr<QVEventLeaderboardStaticObject> create() { return platform::makeObject<QVEventLeaderboardStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // Metric numbers 1 to 9 of the whole, case-sensitive text; 0 otherwise.
    static std::int32_t metricFromString(const std::string& text);

    // Announcement [start - A, start), the event [start, end], results (end, end + B].
    bool isPreEvent() const;
    bool isDuringEvent() const;
    bool isPostEvent() const;
    bool isPlayerEvent() const { return type == "player"; }
    bool isGuildEvent() const { return type == "guild"; }
    bool isWorldDomination() const { return metric == 7; }
    bool isInvasion() const { return metric == 8; }
    bool isHoldout() const { return metric == 9; }
    double duration() const;
    double eventTimeLeft() const;
    std::shared_ptr<QVEventLeagueStaticObject> eventleagueForTier(std::int32_t tier) const;
    // The start and end dates in the format, joined by " - ".
    std::string getDateInfoText(const std::string& format) const;

    // The first enabled event (in query order) in any of its three windows.
    static std::shared_ptr<QVEventLeaderboardStaticObject> getActiveEvent();
    static bool hasActiveEvent() { return getActiveEvent() != nullptr; }
    static std::shared_ptr<QVEventLeaderboardStaticObject> getActivePreEvent();
    static std::shared_ptr<QVEventLeaderboardStaticObject> getActiveDuringEvent();
    static std::shared_ptr<QVEventLeaderboardStaticObject> getActivePostEvent();
    static bool hasActivePreEvent() { return getActivePreEvent() != nullptr; }
    static bool hasActiveDuringEvent() { return getActiveDuringEvent() != nullptr; }
    static bool hasActivePostEvent() { return getActivePostEvent() != nullptr; }

    std::int32_t leaderboardId = 0;
    bool isActive = false;
    double startTime = 0, endTime = 0;
    float preEventPopupHours = 0, postEventPopupHours = 0;
    std::string preDescription, duringDescription, leaderboardDescription, winnerDescription, title, metricName, type;
    std::int32_t metric = 0, leagueId = 0, warDurationMinutes = 0, wdStaminaRefillGoldCost = 0;
};

class QVEventLeagueStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVEventLeagueStaticObject)
public:
    static std::shared_ptr<QVEventLeagueStaticObject> create() { return platform::makeObject<QVEventLeagueStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The family's row with the highest tier number.
    static std::shared_ptr<QVEventLeagueStaticObject> getDefaultEventLeagueStaticObjectWithLeagueId(std::int32_t leagueId);

    bool isAvailable = false;
    std::int32_t leagueId = 0, tier = 0, size = 0;
    std::string baseCacheKey;
};

class QVEventLeaderboardRewardStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVEventLeaderboardRewardStaticObject)
public:
    static std::shared_ptr<QVEventLeaderboardRewardStaticObject> create() { return platform::makeObject<QVEventLeaderboardRewardStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    struct Band {
        std::int32_t location = 0, length = 0;
        bool operator==(const Band&) const = default;
    };
    struct LootsAndRanks {
        std::vector<std::shared_ptr<QVLootStaticObject>> loots;
        std::vector<Band> rankings;  // the rank band of each loot
    };
    // The loots of the used reward rows (all, or those the predicate keeps), each with the band of
    // final ranks it rewards. Rows are expected in ascending max ranking; one that falls below the
    // previous band is logged and rewards its own rank alone.
    static LootsAndRanks generateLootsAndRanksFromRewards(
        const std::vector<std::shared_ptr<QVEventLeaderboardRewardStaticObject>>& rewards,
        const std::function<bool(const QVEventLeaderboardRewardStaticObject&)>& keep = nullptr);

    std::int32_t eventLeaderboardId = 0;
    bool isActive = false;
    std::int32_t maxRanking = 0, lootGroupId = 0, eventLeagueId = 0;
};

class QVInvasionEventStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVInvasionEventStaticObject)
public:
    static std::shared_ptr<QVInvasionEventStaticObject> create() { return platform::makeObject<QVInvasionEventStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVInvasionEventStaticObject> lookupObjectByInvasionId(std::int32_t invasionId, std::int32_t waveId);
    static std::int32_t numberOfWavesWithInvasionId(std::int32_t invasionId);
    // The points of the waves before `waveId` of the invasion.
    static std::int32_t pointsAwardedWithInvasionId(std::int32_t invasionId, std::int32_t waveId);
    static std::int32_t totalNumberOfInvasionsWithInvasionId(std::int32_t invasionId);
    static std::int32_t totalNumberOfWavesWithInvasionId(std::int32_t invasionId, std::int32_t waveId);

    std::int32_t invasionId = 0, waveId = 0;
    std::string units;  // JSON object: unit id to count
    std::int32_t commanderWithStatsId = 0, minSecondsToArrive = 0, maxSecondsToArrive = 0;
    bool isAvailable = false;
    std::int32_t pointsAwarded = 0;
};

class QVStrongholdStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVStrongholdStaticObject)
public:
    static std::shared_ptr<QVStrongholdStaticObject> create() { return platform::makeObject<QVStrongholdStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVStrongholdStaticObject> getStrongholdWithHillId(std::int32_t hillId);

    std::int32_t hillId = 0, hillCount = 0;
    bool isAvailable = false;
    std::int32_t innerRadius = 0, outerRadius = 0, leagueId = 0, leagueTier = 0, techLevel = 0, pointsPerSecond = 0;
};

class QVFortificationStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVFortificationStaticObject)
public:
    static std::shared_ptr<QVFortificationStaticObject> create() { return platform::makeObject<QVFortificationStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::shared_ptr<QVFortificationStaticObject> getStaticFortificationForLevel(std::int32_t level);
    // The quantity of the upgrade item needed for that level; -1 when none is named.
    static std::int32_t upgradeResourceNeededForLevel(std::int32_t level);

    std::int32_t fortificationId = 0;
    std::string displayName;
    std::int32_t level = 0, health = 0;
    std::string itemRequirementJson;
};

class QVNPCHexUnitStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVNPCHexUnitStaticObject)
public:
    static std::shared_ptr<QVNPCHexUnitStaticObject> create() { return platform::makeObject<QVNPCHexUnitStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    std::int32_t outerRadius = 0, innerRadius = 0, amount = 0, unitId = 0;
};

class QVTeleportOutpostRestrictionStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVTeleportOutpostRestrictionStaticObject)
public:
    static std::shared_ptr<QVTeleportOutpostRestrictionStaticObject> create() {
        return std::make_shared<QVTeleportOutpostRestrictionStaticObject>();
    }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    std::int32_t itemId = 0, levelRequirement = 0, distanceFromCenter = 0;
};
