#include "game/records/QVWorldDominationRecords.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeGuild(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationGuild, name);
    XK_PROPERTY(i, QVWorldDominationGuild, originWorldName);
    XK_PROPERTY(i, QVWorldDominationGuild, wdGuildBattlePoints);
    XK_PROPERTY(i, QVWorldDominationGuild, standingDefenseLeaders);
}
void describeEnemy(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWDEnemyInfo, wdPlayerId);
    XK_PROPERTY(i, QVWDEnemyInfo, wdPlayerName);
    XK_PROPERTY(i, QVWDEnemyInfo, wdTotalUnitValue);
}
void describeFortification(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationGuildFortification, level);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, currentHealth);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, maxHealth);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, fortificationId);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, guildId);
}
void describeInfo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationInfo, enemies);
    XK_PROPERTY(i, QVWorldDominationInfo, attacked);
    XK_PROPERTY(i, QVWorldDominationInfo, playerGuild);
    XK_PROPERTY(i, QVWorldDominationInfo, enemyGuild);
    XK_PROPERTY(i, QVWorldDominationInfo, wall);
    XK_PROPERTY(i, QVWorldDominationInfo, endTime);
    XK_PROPERTY(i, QVWorldDominationInfo, warId);
    XK_PROPERTY(i, QVWorldDominationInfo, playerUnits);
    XK_PROPERTY(i, QVWorldDominationInfo, player);
    XK_PROPERTY(i, QVWorldDominationInfo, fortification);
    XK_PROPERTY(i, QVWorldDominationInfo, enemyFortification);
}
void describeResult(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationWarResult, eventId);
    XK_PROPERTY(i, QVWorldDominationWarResult, winStatus);
    XK_PROPERTY(i, QVWorldDominationWarResult, winStreak);
    XK_PROPERTY(i, QVWorldDominationWarResult, winCount);
    XK_PROPERTY(i, QVWorldDominationWarResult, warCount);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsCumulative);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsGained);
    XK_PROPERTY(i, QVWorldDominationWarResult, allianceRank);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyOriginGuildName);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyPointsCumulative);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyPointsGained);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyAllianceRank);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsRequiredForNextBreakpoint);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdNextBreakpointRank);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWorldDominationGuild, platform::Object, describeGuild)
PLATFORM_CLASS_IMPL_WITH(QVWDEnemyInfo, platform::Object, describeEnemy)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationGuildFortification, platform::Object, describeFortification)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationInfo, platform::Object, describeInfo)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationWarResult, platform::Object, describeResult)
