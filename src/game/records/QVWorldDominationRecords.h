#pragma once
// The world-domination war as the server sends it: the war info with its guilds, enemies and
// barriers, and the report of the last war.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldDominationGuild : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationGuild)
public:
    static std::shared_ptr<QVWorldDominationGuild> create() { return std::make_shared<QVWorldDominationGuild>(); }

    std::string name;
    std::string originWorldName;
    std::int32_t wdGuildBattlePoints = 0;
    // War player id to whether that defense leader still stands.
    platform::Dictionary standingDefenseLeaders;
};

class QVWDEnemyInfo : public platform::Object {
    PLATFORM_CLASS(QVWDEnemyInfo)
public:
    static std::shared_ptr<QVWDEnemyInfo> create() { return std::make_shared<QVWDEnemyInfo>(); }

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
    static std::shared_ptr<QVWorldDominationInfo> create() { return std::make_shared<QVWorldDominationInfo>(); }

    std::vector<std::shared_ptr<QVWDEnemyInfo>> enemies;
    platform::Array attacked;
    std::shared_ptr<QVWorldDominationGuild> playerGuild;
    std::shared_ptr<QVWorldDominationGuild> enemyGuild;
    platform::Dictionary wall;
    std::string endTime;  // Unix seconds as decimal text
    std::string warId;
    platform::Array playerUnits;
    // The local player's war record; its class comes with the player model.
    platform::Value player;
    std::shared_ptr<QVWorldDominationGuildFortification> fortification;
    std::shared_ptr<QVWorldDominationGuildFortification> enemyFortification;
};

class QVWorldDominationWarResult : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationWarResult)
public:
    static std::shared_ptr<QVWorldDominationWarResult> create() { return std::make_shared<QVWorldDominationWarResult>(); }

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
