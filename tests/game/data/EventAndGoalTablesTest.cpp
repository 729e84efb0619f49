/*
 * Checks events, reward bands, invasions, goals, daily rewards, news and guild ranks against the
 * rows of event_rows.sql. Tests that depend on time first move the server clock with at() and then
 * ask the rows which phase they are in or which row is current. The reward band test also builds
 * rows in memory, to reach orders and gaps that are easier to set up by hand. Shared state that a
 * test changes, such as the localizer's time zone, has to be put back by that test.
 */
#include <gtest/gtest.h>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/records/QVItem.h"
#include "services/XKLocalizer.h"

using namespace gametables;

namespace {

class EventTables : public TablesTest {
protected:
    EventTables() : TablesTest("event_rows.sql") {}
};

using Events = QVEventLeaderboardStaticObject;
using Rewards = QVEventLeaderboardRewardStaticObject;
using Band = Rewards::Band;

std::shared_ptr<Events> event(std::int32_t id) { return XKStaticObject::lookupObjectById<Events>(id); }

// Ids count up from 1 in the order given. Every row uses a loot group with a single loot row, so
// each reward that is kept adds exactly one band.
std::vector<std::shared_ptr<Rewards>> rewardRows(std::initializer_list<std::int32_t> maxRankings) {
    std::vector<std::shared_ptr<Rewards>> rows;
    std::int32_t id = 0;
    for (auto max : maxRankings) {
        auto r = Rewards::create();
        r->objectID = ++id;
        r->maxRanking = max;
        r->lootGroupId = 60;  // one loot row
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

// Announcement [start - A, start), event [start, end], results (end, end + B].
TEST_F(EventTables, PhasesByTheServerClock) {
    auto e = event(1);  // 10000 to 20000, one hour before, two after
    ASSERT_TRUE(e);
    // One hour before 10000 is 6400, the first second of the announcement; two hours after 20000
    // is 27200, the last second of the results. The second 20000 still belongs to the event,
    // though no time is left. Time left is 0 in the other phases, also before the start.
    struct Case {
        std::int64_t now;
        bool pre, during, post;
        double left;
    } cases[] = {
        {6399, false, false, false, 0}, {6400, true, false, false, 0},  {9999, true, false, false, 0},
        {10000, false, true, false, 10000}, {15000, false, true, false, 5000}, {20000, false, true, false, 0},
        {20001, false, false, true, 0}, {27200, false, false, true, 0}, {27201, false, false, false, 0},
    };
    for (const auto& c : cases) {
        at(c.now);
        EXPECT_EQ(e->isPreEvent(), c.pre) << c.now;
        EXPECT_EQ(e->isDuringEvent(), c.during) << c.now;
        EXPECT_EQ(e->isPostEvent(), c.post) << c.now;
        EXPECT_DOUBLE_EQ(e->eventTimeLeft(), c.left) << c.now;
        // An event counts as active in any of its three phases, not only while it runs.
        EXPECT_EQ(Events::getActiveEvent() == e, c.pre || c.during || c.post) << c.now;
    }
    EXPECT_DOUBLE_EQ(e->duration(), 10000);

    auto noWindows = event(2);  // no announcement, no results
    // These moments lie just outside the event. With windows of length 0 both ranges are empty, so
    // neither phase ever holds.
    for (std::int64_t now : {49999, 60001}) {
        at(now);
        EXPECT_FALSE(noWindows->isPreEvent() || noWindows->isPostEvent()) << now;
    }
    auto backwards = event(3);  // ends before it starts
    // The length stops at 0 instead of going negative. No moment can be both at or after the start
    // and at or before the end, so the event never runs.
    EXPECT_DOUBLE_EQ(backwards->duration(), 0);
    for (std::int64_t now : {70000, 75000, 80000}) {
        at(now);
        EXPECT_FALSE(backwards->isDuringEvent()) << now;
        EXPECT_DOUBLE_EQ(backwards->eventTimeLeft(), 0) << now;
    }

    // Disabled rows and rows without an end are never current; the first listed wins.
    at(5000000);
    EXPECT_FALSE(Events::getActiveEvent()) << "row 4 is disabled, row 5 has no end";
    // Two events overlap here: 6 shows its results while 7 is running. getActiveEvent takes the
    // first listed whatever its phase, so a caller that wants the running one has to use
    // getActiveDuringEvent.
    at(115000);
    EXPECT_TRUE(event(6)->isPostEvent());
    EXPECT_TRUE(event(7)->isDuringEvent());
    EXPECT_EQ(Events::getActiveEvent(), event(6));
    EXPECT_EQ(Events::getActiveDuringEvent(), event(7));
    EXPECT_EQ(Events::getActivePostEvent(), event(6));
    EXPECT_FALSE(Events::hasActivePreEvent());
}

TEST_F(EventTables, KindsLeaguesAndDates) {
    EXPECT_EQ(event(1)->metric, 1);
    // The texts are matched with their case, and one that is not recognised reads as 0 instead of
    // failing.
    EXPECT_EQ(event(2)->metric, 0) << "upper case";
    EXPECT_FALSE(event(2)->isWorldDomination());
    EXPECT_TRUE(event(3)->isWorldDomination());
    EXPECT_TRUE(event(4)->isInvasion());
    EXPECT_TRUE(event(5)->isHoldout());
    EXPECT_TRUE(event(1)->isPlayerEvent());
    EXPECT_TRUE(event(2)->isGuildEvent());
    EXPECT_FALSE(event(3)->isPlayerEvent()) << "\"Player\"";
    EXPECT_EQ(event(1)->leaderboardId, 1);

    EXPECT_EQ(event(1)->eventleagueForTier(2)->objectID, 52);
    EXPECT_FALSE(event(1)->eventleagueForTier(4));
    EXPECT_EQ(QVEventLeagueStaticObject::getDefaultEventLeagueStaticObjectWithLeagueId(5)->tier, 3);
    EXPECT_FALSE(QVEventLeagueStaticObject::getDefaultEventLeagueStaticObjectWithLeagueId(6));

    auto& localizer = *XKLocalizer::sharedInstance();
    // Fixes the zone so that the expected text is the same on every machine. 10000 seconds is
    // 02:46:40 and 20000 is 05:33:20; the format drops the seconds.
    localizer.setTimeZoneSecondsFromGMT(0);
    EXPECT_EQ(event(1)->getDateInfoText("yyyy-MM-dd HH:mm"), "1970-01-01 02:46 - 1970-01-01 05:33");
    // The localizer is shared, so the fixed zone would otherwise carry over into later tests.
    localizer.setTimeZoneSecondsFromGMT(std::nullopt);
}

TEST_F(EventTables, RewardBands) {
    auto stored = XKStaticObject::getAllObjectsByClassWithWhereClause<Rewards>("where event_leaderboard_id = 1");
    auto all = Rewards::generateLootsAndRanksFromRewards(stored, [](const Rewards& r) { return r.eventLeagueId == 51; });
    // A band is its first rank and the number of ranks after it: {4, 6} covers 4 to 10 and {11,
    // 39} covers 11 to 50. Bands and loots run in parallel, one loot for each band.
    EXPECT_EQ(all.rankings, (std::vector<Band>{{1, 0}, {2, 0}, {3, 0}, {4, 6}, {11, 39}}));
    ASSERT_EQ(all.loots.size(), 5u);
    EXPECT_EQ(all.loots[0]->lootId, 102);
    const auto written = stored[2]->dictionary();
    EXPECT_FALSE(written.find("is_active")->boolValue(true)) << "read from \"isActive\", written as \"is_active\"";
    EXPECT_FALSE(written.contains("isActive"));
    EXPECT_TRUE(stored[0]->isActive);

    // The first kept row gives only its own maximum rank, even when that is 10. Each later band
    // starts one after the previous maximum: 1 then 5 gives {2, 3}, ranks 2 to 5. A repeated
    // maximum repeats the band. Rows that the filter drops do not move the start, so without the 5
    // the last band is {2, 8}, ranks 2 to 10.
    struct Case {
        std::vector<std::shared_ptr<Rewards>> rows;
        std::function<bool(const Rewards&)> keep;
        std::vector<Band> bands;
    } cases[] = {
        {rewardRows({1, 5, 5}), nullptr, {{1, 0}, {2, 3}, {2, 3}}},
        {rewardRows({1, 5, 10}), [](const Rewards& r) { return r.maxRanking != 5; }, {{1, 0}, {2, 8}}},
        {rewardRows({10, 5, 20}), nullptr, {{10, 0}, {5, 0}, {6, 14}}},  // out of order: a single rank
        {rewardRows({}), nullptr, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Rewards::generateLootsAndRanksFromRewards(c.rows, c.keep).rankings, c.bands);
    // A group without loot rows adds nothing but still moves the bands on.
    auto rows = rewardRows({1, 5, 9});
    // Unlike a filtered row, this one still counts: ranks 2 to 5 get no band, but the next starts
    // at 6, and {6, 3} covers 6 to 9.
    rows[1]->lootGroupId = 999;
    EXPECT_EQ(Rewards::generateLootsAndRanksFromRewards(rows).rankings, (std::vector<Band>{{1, 0}, {6, 3}}));
}

TEST_F(EventTables, InvasionsFortificationsAndMapRules) {
    using Invasions = QVInvasionEventStaticObject;
    // Invasion 2 has five waves, yet 6 is still accepted as the second argument and gives the
    // largest amount, 150; 1 gives 0.
    EXPECT_EQ(Invasions::pointsAwardedWithInvasionId(2, 1), 0);
    EXPECT_EQ(Invasions::pointsAwardedWithInvasionId(2, 4), 60);
    EXPECT_EQ(Invasions::pointsAwardedWithInvasionId(2, 6), 150);
    EXPECT_EQ(Invasions::pointsAwardedWithInvasionId(3, 2), 0);
    EXPECT_EQ(Invasions::numberOfWavesWithInvasionId(2), 5);
    // An invasion without rows has 0 waves, so no check is needed before asking.
    EXPECT_EQ(Invasions::numberOfWavesWithInvasionId(9), 0);
    EXPECT_EQ(Invasions::totalNumberOfWavesWithInvasionId(2, 2), 5);
    EXPECT_EQ(Invasions::totalNumberOfInvasionsWithInvasionId(2), 2);
    EXPECT_EQ(Invasions::totalNumberOfInvasionsWithInvasionId(1), 1);
    EXPECT_EQ(Invasions::lookupObjectByInvasionId(1, 1)->units, "{\"1\": 5}");
    EXPECT_FALSE(Invasions::lookupObjectByInvasionId(1, 4));

    using Forts = QVFortificationStaticObject;
    // -1 means that no amount could be read, whether the row is missing or its text is unusable,
    // so callers must not treat the result as a cost before testing for it.
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(1), 5);
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(2), -1) << "empty object";
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(3), -1) << "a list";
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(4), 7) << "a number as text";
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(5), -1) << "no text";
    EXPECT_EQ(Forts::upgradeResourceNeededForLevel(6), -1) << "no row";

    // The shared rows: rings [0, 50), [50, 150), [150, 1000).
    auto ring = [](double distance) {
        char tail[96];
        // Both placeholders take the same distance. The lower limit is inclusive and the upper one
        // is not, so a distance on a border matches one ring only: 150 falls in the third, not the
        // second. snprintf cuts text that does not fit, and the two numbers used here leave room
        // to spare.
        std::snprintf(tail, sizeof tail, "where inner_radius <= %f and outer_radius > %f", distance, distance);
        auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVNPCHexUnitStaticObject>(tail);
        // 0 stands for a distance outside all rings.
        return rows.empty() ? 0 : rows.front()->objectID;
    };
    EXPECT_EQ(ring(49.5), 1);
    EXPECT_EQ(ring(50), 2) << "the inner radius belongs to the ring";
    EXPECT_EQ(ring(150), 3);
    EXPECT_EQ(XKStaticObject::lookupObjectById<QVNPCHexUnitStaticObject>(2)->dictionary().find("amount")->intValue(), 200);
    EXPECT_EQ(XKStaticObject::lookupObjectById<QVTeleportOutpostRestrictionStaticObject>(2)->dictionary().find("level_requirement")->intValue(), 40);
    EXPECT_EQ(QVStrongholdStaticObject::getStrongholdWithHillId(2)->leagueTier, 2);
    EXPECT_FALSE(QVStrongholdStaticObject::getStrongholdWithHillId(9));
}

TEST_F(EventTables, Goals) {
    std::vector<std::string> names;
    for (const auto& g : QVGoalStaticObject::getAllGoalsForChainId(7)) names.push_back(g->displayName);
    // The order is part of the check: the chain is listed backwards, from its last goal to its
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{"Third", "Second", "First"}));
    EXPECT_EQ(QVGoalStaticObject::getLastGoalForChainId(7)->chainStep, 3);
    EXPECT_FALSE(QVGoalStaticObject::getLastGoalForChainId(9));
    EXPECT_EQ(XKStaticObject::lookupObjectById<QVGoalStaticObject>(1)->powerReward, 500);

    using Req = QVGoalRequirementStaticObject;
    auto first = Req::lookupGoalRequirementByGoalId(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 17u);
    EXPECT_EQ(first->targetType, 7u);
    EXPECT_EQ(first->showMeType, 8u);
    EXPECT_FLOAT_EQ(first->showMeZoom, 1.5f);
    auto second = Req::lookupGoalRequirementByGoalId(2);
    // Texts that are not recognised give 0 for each of the three types, the same number that
    // stringFromGoalShowMeType turns into "unknown".
    EXPECT_EQ(second->type, 0u);
    EXPECT_EQ(second->targetType, 0u);
    EXPECT_EQ(second->showMeType, 0u) << "lower case";
    EXPECT_FALSE(Req::lookupGoalRequirementByGoalId(4));
    // 24 still has a name and 25 does not; a number without a name gives "unknown" instead of
    // reading past the names.
    EXPECT_EQ(Req::stringFromGoalType(25), "unknown");
    EXPECT_EQ(Req::stringFromGoalType(24), "buildingresourcesspent");
    EXPECT_EQ(Req::stringFromGoalShowMeType(0), "unknown");
    EXPECT_EQ(Req::stringFromGoalTargetType(10), "artillery");
    EXPECT_EQ(Req::goalShowMeTypeFromString("movecameratohometown"), 12u);
}

TEST_F(EventTables, DailyRewardsNewsAndRanks) {
    auto reward = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVDailyRewardStaticObject>(id); };
    // The reward text maps item ids to counts. Entry 102 becomes an item with quantity 3, and the
    // row's day, 4, is copied to consecutiveDays. Entries that cannot be used are skipped one by
    // one, so the rest of the reward survives.
    auto items = QVItem::dailyRewards(*reward(1));
    ASSERT_EQ(items.size(), 1u) << "item 999 is not in the item table";
    EXPECT_EQ(items[0]->itemType, 102);
    EXPECT_EQ(items[0]->quantity, 3);
    EXPECT_EQ(items[0]->consecutiveDays, 4);
    EXPECT_TRUE(QVItem::dailyRewards(*reward(2)).empty()) << "a list";
    auto odd = QVItem::dailyRewards(*reward(3));
    ASSERT_EQ(odd.size(), 1u) << "a key that is no integer and a count that is no number are left out";
    EXPECT_EQ(odd[0]->itemType, 103);
    EXPECT_EQ(odd[0]->quantity, 2);
    EXPECT_TRUE(QVItem::dailyRewards(*reward(4)).empty()) << "bad JSON";
    // The fields run together without separators, so "4rewardJSON" is the exact text and not a
    // slip in the expectation.
    EXPECT_EQ(reward(1)->description(), "{ day 4rewardJSON {\"102\": 3, \"999\": 1}isAvailable 1 }");

    auto soon = XKStaticObject::lookupObjectById<QVGameNewsStaticObject>(1);
    // Both ends are included: the news shows from 1000 up to and including 8200, two hours later.
    struct Case {
        std::int64_t now;
        bool active;
    } cases[] = {{999, false}, {1000, true}, {8200, true}, {8201, false}};
    for (const auto& c : cases) {
        at(c.now);
        EXPECT_EQ(soon->isActive(), c.active) << c.now;
        EXPECT_EQ(QVGameNewsStaticObject::getCurrentGameNews() == soon, c.active) << c.now;
    }
    auto ages = XKStaticObject::lookupObjectById<QVGameNewsStaticObject>(2);
    // 700 000 hours are 2 520 000 000 seconds, more than a signed 32-bit integer holds (2 147 483
    // 647), so the multiplication has to be done in a wider type. The start is 1 400 000 000,
    // which gives the sum expected here.
    EXPECT_DOUBLE_EQ(ages->endTime(), 3920000000.0) << "700 000 hours in 64 bits";
    at(3000000000);
    EXPECT_EQ(QVGameNewsStaticObject::getCurrentGameNews(), ages);

    auto rank = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVGuildRankStaticObject>(id); };
    EXPECT_TRUE(rank(1)->isLeader());
    EXPECT_FALSE(rank(1)->isAllowedToChangeRanks()) << "no permissions text";
    auto officer = rank(2);
    EXPECT_TRUE(officer->isAllowedToChangeRanks());
    EXPECT_TRUE(officer->isAllowedToDismissMembers());
    // Each permission is looked up on its own, so holding two of them must not bring along the
    // others or leadership.
    EXPECT_FALSE(officer->isAllowedToAcceptJoinRequests() || officer->isAllowedToDeleteMessages() ||
                 officer->isAllowedToDeclareWarInWD() || officer->isAllowedToSendStrongholdArmyHome() || officer->isLeader());
    EXPECT_TRUE(rank(3)->isAllowedToDeclareWarInWD()) << "a substring";
    EXPECT_EQ(QVGuildRankStaticObject::lowestRank(), rank(3));
    // Holding the old object keeps its address in use, so the new one cannot land there and the
    // comparison after the reload is meaningful.
    auto before = QVGuildRankStaticObject::lowestRank();
    env.loader->applyDeltasForWorldId(7);
    EXPECT_NE(QVGuildRankStaticObject::lowestRank(), before) << "read again once the rows were replaced";
    // The answer must also be the object that the look-up by id now returns, not a separate copy
    // of the row.
    EXPECT_EQ(QVGuildRankStaticObject::lowestRank(), rank(3));
}
