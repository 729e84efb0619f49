#pragma once
// The world-domination war as the server sends it: the war info with its guilds, enemies and
// barriers, and the report of the last war.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/records/QVPlayerModel.h"
#include "game/records/QVUnit.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldDominationGuild : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationGuild)
public:
    static std::shared_ptr<QVWorldDominationGuild> create() { return platform::makeObject<QVWorldDominationGuild>(); }

    std::string name;
    std::string originWorldName;
    std::int32_t wdGuildBattlePoints = 0;
    // War player id to whether that defense leader still stands.
    platform::Dictionary standingDefenseLeaders;

    // "Name (origin world)".
    std::string displayName() const;
    std::int32_t numDefenseLeaders() const;
    // Only the leaders whose value reads as true.
    std::int32_t numDefenseLeadersStanding() const;
};

// The local player's war record: the player record with the war's stamina.
class QVWorldDominationPlayer : public QVPlayerModel {
    PLATFORM_CLASS(QVWorldDominationPlayer)
public:
    static std::shared_ptr<QVWorldDominationPlayer> create() { return platform::makeObject<QVWorldDominationPlayer>(); }

    std::int32_t baseStamina = 0;
    double timeStaminaLastUpdated = 0;  // Unix seconds, server clock
    std::string wdWorldId;

    // The base regenerated at the shared hourly rate since the last update (on the server's
    // clock), rounded down and held at the full stamina; the server sets a new base after each
    // attack.
    std::int32_t stamina() const;
};

class QVWDEnemyInfo : public platform::Object {
    PLATFORM_CLASS(QVWDEnemyInfo)
public:
    static std::shared_ptr<QVWDEnemyInfo> create() { return platform::makeObject<QVWDEnemyInfo>(); }

    std::string wdPlayerId;
    std::string wdPlayerName;
    platform::Value wdTotalUnitValue;  // a number, or null when the server leaves it out
};

class QVWorldDominationGuildFortification : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationGuildFortification)
public:
    static std::shared_ptr<QVWorldDominationGuildFortification> create() {
        return std::make_shared<QVWorldDominationGuildFortification>();
    }

    std::int32_t level = 0;
    std::int32_t currentHealth = 0;
    std::int32_t maxHealth = 0;
    std::string fortificationId;
    std::string guildId;
};

class QVWorldDominationInfo : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationInfo)
public:
    static std::shared_ptr<QVWorldDominationInfo> create() { return platform::makeObject<QVWorldDominationInfo>(); }

    std::vector<std::shared_ptr<QVWDEnemyInfo>> enemies;
    platform::Array attacked;
    std::shared_ptr<QVWorldDominationGuild> playerGuild;
    std::shared_ptr<QVWorldDominationGuild> enemyGuild;
    platform::Dictionary wall;
    std::string endTime;  // Unix seconds as decimal text
    std::string warId;
    std::vector<std::shared_ptr<QVUnit>> playerUnits;
    std::shared_ptr<QVWorldDominationPlayer> player;
    std::shared_ptr<QVWorldDominationGuildFortification> fortification;
    std::shared_ptr<QVWorldDominationGuildFortification> enemyFortification;

    // The end time as Unix seconds; none when the text is not a finite number.
    std::optional<double> endTimeSeconds() const;
    // Copies the enemy's total unit value into every listed enemy of the same war player id;
    // nothing else changes and no enemy is added.
    void updateEnemy(const std::shared_ptr<QVWDEnemyInfo>& enemy);
};

class QVWorldDominationWarResult : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationWarResult)
public:
    static std::shared_ptr<QVWorldDominationWarResult> create() { return platform::makeObject<QVWorldDominationWarResult>(); }

    std::int32_t eventId = 0;
    std::int32_t winStatus = 0;  // 1: won
    std::int32_t winStreak = 0;
    std::int32_t winCount = 0;
    std::int32_t warCount = 0;
    std::int32_t wdPointsCumulative = 0;
    std::int32_t wdPointsGained = 0;
    platform::Value allianceRank;  // a number, or null when absent
    std::string wdEnemyOriginGuildName;
    std::int32_t wdEnemyPointsCumulative = 0;
    std::int32_t wdEnemyPointsGained = 0;
    std::int32_t wdEnemyAllianceRank = 0;
    std::int32_t wdPointsRequiredForNextBreakpoint = 0;
    std::int32_t wdNextBreakpointRank = 0;
};
