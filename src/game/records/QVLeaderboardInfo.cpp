/*
 * Registers the fields of a leaderboard page, its player rows and its reward under their member
 * names. The page holds the other two kinds of record: rows in its array and at most one reward
 * through a pointer, so each class is registered on its own.
 */
#include "game/records/QVLeaderboardInfo.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeEntry(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, playerId);
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, playerName);
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, score);
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, bases);
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, level);
    XK_PROPERTY(i, QVPlayerLeaderboardEntry, rank);
}
void describeQVPlayerLeaderboardReward(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVPlayerLeaderboardReward, leaderboardId);
    XK_PROPERTY(i, QVPlayerLeaderboardReward, ranking);
    XK_PROPERTY(i, QVPlayerLeaderboardReward, rewardLootGroupId);
    XK_PROPERTY(i, QVPlayerLeaderboardReward, score);
    XK_PROPERTY(i, QVPlayerLeaderboardReward, timeEnded);
}
void describeQVLeaderboardInfo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVLeaderboardInfo, leaderboardId);
    XK_PROPERTY(i, QVLeaderboardInfo, playerRank);
    XK_PROPERTY(i, QVLeaderboardInfo, playerScore);
    // The only field here registered through qvchecked::list instead of the macro. The array's C++
    // type names no row class, since a page may hold player or guild rows.
    i.addProperty(qvchecked::list<QVLeaderboardInfo>("leaderboard", "leaderboard", &QVLeaderboardInfo::leaderboard));
    XK_PROPERTY(i, QVLeaderboardInfo, rewards);
    XK_PROPERTY(i, QVLeaderboardInfo, leagueId);
    XK_PROPERTY(i, QVLeaderboardInfo, leagueTier);
    XK_PROPERTY(i, QVLeaderboardInfo, secondsLeft);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVPlayerLeaderboardEntry, platform::Object, describeEntry)
PLATFORM_CLASS_IMPL_WITH(QVPlayerLeaderboardReward, platform::Object, describeQVPlayerLeaderboardReward)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardInfo, platform::Object, describeQVLeaderboardInfo)
