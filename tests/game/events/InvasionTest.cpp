/*
 * Checks one invasion record against rows loaded from a SQL file: decoding from a server reply,
 * wave counts and points, the parsed units, and whether it is in progress at a given time. Apart
 * from the decoding test, the tests build a bare record from an invasion id and a wave id and let
 * it find its own rows. The clock has to be set before a record is first asked about its event,
 * because it keeps the event it found then.
 */
#include <gtest/gtest.h>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVInvasionsAttackResultMenu.h"
#include "game/model/QVRecordClasses.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVUnit.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"

using namespace gametables;

namespace {

class Invasions : public TablesTest {
protected:
    Invasions() : TablesTest("invasion_rows.sql") {}

    static std::shared_ptr<QVInvasion> invasion(std::int32_t id, std::int32_t wave, std::int32_t status = 1) {
        auto i = QVInvasion::create();
        i->invasionId = id;
        i->waveId = wave;
        i->status = status;
        return i;
    }
};

}  // namespace

TEST_F(Invasions, TheServersTypedRecordDecodes) {
    platform::Bundle::resetMain();
    // The decoder picks the class by the _explicitType name, so the classes have to be registered
    // before the reply is decoded.
    qvRegisterRecordClasses();
    const auto reply = xkDecodeJsonValue(R"({"invasion_info": {"_explicitType": "QVInvasion", "invasion_id": 3,
        "incrementing_invasion_id": 7, "wave_id": 2, "total_waves_count": 4, "town_id": 1, "status": 1,
        "total_points_earned": 30}})");
    const auto record = reply["invasion_info"].as<std::shared_ptr<QVInvasion>>().value_or(nullptr);
    ASSERT_TRUE(record) << reply.debugDescription();
    EXPECT_EQ(record->invasionId, 3);
    EXPECT_EQ(record->incrementingInvasionId, 7);
    EXPECT_EQ(record->waveId, 2);
    EXPECT_EQ(record->totalWavesCount, 4);
    EXPECT_EQ(record->townId, 1);
    EXPECT_EQ(record->status, 1);
    EXPECT_EQ(record->totalPointsEarned, 30);
}

TEST_F(Invasions, TheWaveRowsCountsAndPoints) {
    at(15000);
    auto second = invasion(3, 2);
    EXPECT_EQ(second->numberOfWaves(), 4);
    EXPECT_EQ(second->pointsAwarded(), 10) << "only the waves before this one";
    // The points of the earlier waves add up: 10 for wave 1 and 20 for wave 2 leave 30 for wave 3,
    // so wave 4 starts at 60.
    EXPECT_EQ(invasion(3, 4)->pointsAwarded(), 60);
    ASSERT_TRUE(second->invasionEventStaticObject());
    EXPECT_EQ(second->invasionEventStaticObject()->pointsAwarded, 20);
    ASSERT_TRUE(second->commanderTierStat());
    const auto veteran = XKStaticObject::lookupObjectById<QVCommanderWithStatsStaticObject>(900);
    EXPECT_EQ(second->commanderTierStat(), veteran->commanderTierStatStaticObject());

    // A wave without a row: no units, no commander, the counts of the rows there are.
    auto missing = invasion(3, 9);
    EXPECT_FALSE(missing->invasionEventStaticObject());
    EXPECT_TRUE(missing->units().empty());
    EXPECT_FALSE(missing->commanderTierStat());
    EXPECT_EQ(missing->numberOfWaves(), 4);
    // Wave 9 lies past the last row, so the four rows count in full: 10 + 20 + 30 + 40 = 100.
    EXPECT_EQ(missing->pointsAwarded(), 100);
    EXPECT_EQ(invasion(8, 1)->numberOfWaves(), 0);
}

TEST_F(Invasions, UnitsInTheTextsOrderBadEntriesLeftOut) {
    const auto first = invasion(3, 1);
    const auto& units = first->units();
    ASSERT_EQ(units.size(), 3u) << "\"x\" is no unit id and \"many\" no amount";
    EXPECT_EQ(units[0]->unitId, 40);
    EXPECT_EQ(units[0]->amount, 2);
    EXPECT_EQ(units[1]->unitId, 12);
    EXPECT_EQ(units[1]->amount, 3);
    EXPECT_EQ(units[2]->unitId, 9);
    EXPECT_EQ(units[2]->amount, 2147483647) << "held at the edge";
    EXPECT_EQ(&first->units(), &units) << "parsed once";

    auto listText = invasion(3, 3);
    EXPECT_TRUE(listText->units().empty()) << "a list is not a units object";
    EXPECT_TRUE(invasion(3, 4)->units().empty()) << "no text";
    EXPECT_FALSE(invasion(3, 3)->commanderTierStat()) << "commander 0";
}

TEST_F(Invasions, InProgressOnlyWhileAnEventRuns) {
    at(15000);
    EXPECT_TRUE(invasion(3, 2, 1)->inProgress());
    EXPECT_FALSE(invasion(3, 2, 2)->inProgress()) << "the wave is over";
    // The event ends at 20000, so 5000 seconds are left at 15000.
    EXPECT_DOUBLE_EQ(invasion(3, 2)->timeLeft(), 5000);

    at(50000);
    // A new record is built after the clock has moved, since one already used would still hold the
    // event of 15000.
    auto late = invasion(3, 2, 1);
    EXPECT_FALSE(late->inProgress()) << "no event at all";
    EXPECT_DOUBLE_EQ(late->timeLeft(), 0);
    at(15000);
    EXPECT_FALSE(late->inProgress()) << "the event is the one of its first use";
}
