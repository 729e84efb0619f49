// The battle run: its numeric rules, whole runs of small reports, the guild-war building turn,
// the run on a worker thread, the trace's number form and the replay's unit definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleTrace.h"
#include "game/battle/QVBattleUnitDefinition.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVBattleReport.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/MainLoop.h"

namespace {

// Rows every battle below shares: unit 1 moves first and hits hard, unit 2 is slow and soaks.
const char* kRows = R"("unit_rows": [
    {"id": 1, "attack_range": 1, "movement_priority": 1, "damage_assigning_priority": 1, "health": 10, "attack_damage": 4,
     "battle_move_speed": 3, "move_speed": 2, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"},
    {"id": 2, "attack_range": 1, "movement_priority": 2, "damage_assigning_priority": 2, "health": 10, "attack_damage": 3,
     "battle_move_speed": 1, "move_speed": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1}])";

// Builds battles from JSON text through the simulator's input form, so a test states only the
// report and the properties it cares about; the unit rows come from kRows.
class BattleSimulation : public ::testing::Test {
protected:
    // The game properties are shared by the whole process. Without the reset, one test's distances
    // and round limits could reach the next.
    void TearDown() override { QVSharedGameProperties::resetSharedInstance(); }

    // A battle from the simulator's input form, not yet run.
    static std::shared_ptr<QVBattle> battle(const std::string& report, const std::string& props = R"({"short_distance_battle": 4,
                                                "long_distance_battle": 12, "short_battle_rounds": 10})",
                                            const std::string& extra = "") {
        // The text in extra is pasted straight after the properties object, so it must begin with
        // a comma. A failed read is reported with EXPECT, since ASSERT cannot be used in a
        // function that returns a value, and gives null; callers check for it.
        std::string error;
        auto in = QVBattleSimInput::read(R"({"report": )" + report + ", " + kRows + R"(, "shared_game_properties": )" + props + extra + "}",
                                         &error);
        EXPECT_TRUE(in) << error;
        return in ? in->makeBattle() : nullptr;
    }
    static std::shared_ptr<QVBattle> ran(const std::string& report, const std::string& props = R"({"short_distance_battle": 4,
                                            "long_distance_battle": 12, "short_battle_rounds": 10})") {
        auto b = battle(report, props);
        if (b) {
            // A battle runs once, so what this returns can be inspected but not run again.
            EXPECT_TRUE(b->run());
        }
        return b;
    }
};

// The health is the whole stack's and perUnit is one unit's, so stack(50, 100) is half a unit.
// Side 0 attacks and side 1 defends.
std::shared_ptr<QVBattleUnitModel> stack(double health, double perUnit, double position = 0, std::int32_t side = 0) {
    auto m = QVBattleUnitModel::create();
    m->health = health;
    m->healthPerUnit = perUnit;
    m->position = position;
    m->side = side;
    return m;
}

TEST(BattleTrace, DoublesInTheirHexadecimalForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "0x1.9000000000000p+3"},
        {-0.35, "-0x1.6666666666666p-2"},
        {1.0, "0x1.0000000000000p+0"},
        {static_cast<double>(0.1f), "0x1.99999a0000000p-4"},
        {std::numeric_limits<double>::max(), "0x1.fffffffffffffp+1023"},
        {std::numeric_limits<double>::min(), "0x1.0000000000000p-1022"},
        {std::numeric_limits<double>::denorm_min(), "0x0.0000000000001p-1022"},
        {-std::numeric_limits<double>::denorm_min() * 3, "-0x0.0000000000003p-1022"},
        {0.0, "0x0.0p+0"},
        {-0.0, "-0x0.0p+0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(qvBattleHexDouble(c.value), c.text) << c.text;
}

TEST(BattleModel, ToleranceCountsAndRankingDistance) {
    // The tolerance is 0.000001 and counts as alive itself; half of it is dead. A NaN health is
    // dead too.
    EXPECT_FALSE(QVBattleUnitModel::isAliveWithHealth(0.0000005));
    EXPECT_TRUE(QVBattleUnitModel::isAliveWithHealth(0.000001));
    EXPECT_FALSE(QVBattleUnitModel::isAliveWithHealth(std::nan("")));
    // The second argument is the part of the health already claimed. Of 5.0, a claim of 4.9999995
    // leaves half the tolerance, which is not worth a hit, while 4.9 leaves 0.1 and the target
    // stays valid.
    EXPECT_FALSE(QVBattleUnitModel::isValidTargetWithHealth(5.0, 5.0 - 0.0000005)) << "no more than the tolerance left unclaimed";
    EXPECT_TRUE(QVBattleUnitModel::isValidTargetWithHealth(5.0, 4.9));
    // 2.9999995 units: ceil of 2.9999985 and floor of 3.0000005 are both 3.
    EXPECT_EQ(QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(2.9999995, 1, true), 3);
    EXPECT_EQ(QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(2.9999995, 1, false), 3);
    EXPECT_FALSE(QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(0, 0, true)) << "0/0 has no count";
    // The quotient overflows to infinity, which no integer count can hold, so the result is empty
    // as it is for 0/0.
    EXPECT_FALSE(QVBattleUnitModel::unitsLeftWithHealthAfterFleeDeathPercent(1e300, 1e-300, true));

    // 50 health at 100 a unit is 0.5 units. The count rounds up, so a partly hurt last unit still
    // counts as one.
    auto hurt = stack(100 * 10 - 950, 100);
    EXPECT_DOUBLE_EQ(hurt->rawNumUnits(), 0.5);
    EXPECT_EQ(hurt->ceilNumUnits(), 1);
    EXPECT_TRUE(hurt->isAlive());
    EXPECT_TRUE(hurt->isValidTarget());
    // Here 0/0 is thrown as an error, unlike the flee count above, which returns an empty result.
    EXPECT_THROW(stack(0, 0)->ceilNumUnits(), QVBattleUndefinedError);

    // The distance drops its fraction toward zero. From -3.5 to 2.25 it is 5; flooring the
    // positions first would give -4 and 2, and so 6.
    const struct {
        double attacker, target, distance;
    } apart[] = {{10.9, 0, 10}, {0.4, 0, 0}, {0, 10.9, 10}, {-3.5, 2.25, 5}};
    for (const auto& c : apart) {
        auto a = stack(10, 1, c.attacker), t = stack(10, 1, c.target, 1);
        EXPECT_EQ(QVBattleAttackPriorityParameters(*a, *t).distance, c.distance) << c.attacker << " to " << c.target;
    }
    // 3e9 is above the int32 maximum of 2147483647, so the conversion has no defined result and is
    // refused.
    auto far = stack(10, 1, 3e9), near = stack(10, 1, 0, 1);
    EXPECT_THROW(QVBattleAttackPriorityParameters(*far, *near), QVBattleUndefinedError);
    // This position does fit an int32, but its absolute value, 2147483648, does not. The message
    // is checked so that the failure is known to come from that step and not from the conversion
    // tested above.
    auto low = stack(10, 1, -2147483648.0), zero = stack(10, 1, 0, 1);
    try {
        QVBattleAttackPriorityParameters(*low, *zero);
        FAIL() << "the absolute value of the smallest int32 has no value";
    } catch (const QVBattleUndefinedError& e) {
        EXPECT_STREQ(e.what(), "absDistance");
    }

    // A building's health stops at 0. A unit stack's does not:
    // DuplicateUnitIdsSendEveryHitToTheFirstStack expects -10.
    QVBattleBuildingModel fort(QVBattleBuildingModel::kFortification, 1, 40, false);
    fort.receiveDamage(1e9);
    EXPECT_EQ(fort.health, 0.0);
}

// A result of -1 means the left side is the better target. Each pair ties on the earlier criteria
// and differs on the one under test, and where it can, the id points the other way, so that the
// wrong criterion cannot produce the expected answer.
TEST(BattleModel, TargetsRankByPreferenceDistanceOutputCountThenId) {
    // The target has no unit object, so its id is written into the parameters directly. The
    // attacker stands at 0, which makes position the distance.
    auto rank = [](double health, double perUnit, double damage, std::int32_t id, double position = 0) {
        auto a = stack(10, 1);
        a->attackRange = 5;
        auto t = stack(health, perUnit, position, 1);
        t->damagePerUnit = damage;
        t->setUnit(nullptr);
        QVBattleAttackPriorityParameters p(*a, *t);
        p.unitId = id;
        return p;
    };
    // Three units at 5 beat four units at 3 although strong has the higher id and the smaller
    // count.
    auto strong = rank(30, 10, 5, 9), weak = rank(40, 10, 3, 1);  // output 15 against 12
    EXPECT_EQ(strong.compare(weak), -1);
    auto many = rank(40, 10, 3, 9), few = rank(36, 10, 3, 1);  // output 12 both, counts 4 and 3.6
    EXPECT_EQ(many.compare(few), -1);
    // Everything but the id is equal, so the lower id wins. The swapped call must give the
    // opposite sign and an identical target 0, as an ordering needs.
    auto first = rank(40, 10, 3, 1), second = rank(40, 10, 3, 2);
    EXPECT_EQ(first.compare(second), -1);
    EXPECT_EQ(second.compare(first), 1);
    EXPECT_EQ(first.compare(rank(40, 10, 3, 1)), 0);
    // The far target has an output of 100 against 12, yet loses by standing 3 away instead of 0.
    EXPECT_EQ(rank(10, 10, 100, 1, 3).compare(first), 1) << "nearer beats stronger";
    // Without the flag, first would lose to strong, with an output of 12 against 15 at the same
    // distance.
    first.isPreferredUnitType = true;
    EXPECT_EQ(first.compare(strong), -1) << "the preferred type beats everything";
}

TEST_F(BattleSimulation, AttackersWithoutDefendersRunOneTurnAndStay) {
    std::string units;
    // The comma goes before every stack but the first, which keeps the list valid JSON.
    for (int i = 0; i < 10; ++i) units += std::string(i ? "," : "") + R"({"unit_id": 1, "amount": 5})";
    auto b = ran(R"({"attacker": {"units": [)" + units + "]}}");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->units().size(), 10u);
    // With nobody to fight, the battle still records one turn rather than none, and no stack
    // advances from 0.
    EXPECT_EQ(b->turns().size(), 1u);
    EXPECT_EQ(b->turn(), 1);
    for (const auto& s : b->turns()[0].battleSnapshotAfter->unitSnapshots()) EXPECT_EQ(s.position, 0.0);
    EXPECT_EQ(b->endReason(), QVBattle::EndReason::Complete);
}

TEST_F(BattleSimulation, TurnLimitsAndCaps) {
    // Out of reach and unable to move (speeds 0): both sides live on.
    const std::string idle = R"({"attacker": {"units": [{"unit_id": 7, "amount": 1}]}, "defender": {"units": [{"unit_id": 8, "amount": 1}]},
                                 "is_long_battle": %s, "attack_type": 5})";
    auto with = [&](const char* longBattle) {
        std::string r = idle;
        // Only the two characters of the placeholder are replaced, so the flag's text goes in as a
        // bare JSON boolean.
        r.replace(r.find("%s"), 2, longBattle);
        return r;
    };
    // Unit ids without a row: every column 0, so health 0 — give them stats.
    auto stats = [](std::string r) {
        // The stats go in ahead of each side's units. The search text includes the unit id, so the
        // second search finds the defender even after the first insertion has moved the text.
        r.insert(r.find("\"units\": [{\"unit_id\": 7"), R"("unit_stats": {"7": {"health": 5}}, )");
        r.insert(r.find("\"units\": [{\"unit_id\": 8"), R"("unit_stats": {"8": {"health": 5}}, )");
        return r;
    };
    // A short battle of n rounds lasts n + 1 turns: 10 gives 11, 0 gives 1, and -4 gives none. The
    // long battle ignores its round limit of 10 and goes on until the cap. The counter of 0 in
    // that row is only a filler, as the loop compares counters for completed battles alone.
    const struct {
        const char* props;
        const char* longBattle;
        std::size_t turns;
        std::int32_t counter;
        QVBattle::EndReason end;
    } cases[] = {
        {R"({"short_distance_battle": 9, "short_battle_rounds": 10})", "false", 11, 11, QVBattle::EndReason::Complete},
        {R"({"short_distance_battle": 9, "short_battle_rounds": 0})", "false", 1, 1, QVBattle::EndReason::Complete},
        {R"({"short_distance_battle": 9, "short_battle_rounds": -4})", "false", 0, 0, QVBattle::EndReason::Complete},
        {R"({"long_distance_battle": 9, "short_battle_rounds": 10})", "true", QVBattleSetup::kClientTurnCap, 0, QVBattle::EndReason::Capped},
    };
    for (const auto& c : cases) {
        auto b = battle(stats(with(c.longBattle)), c.props);
        ASSERT_TRUE(b);
        // The battle from the helper carries the simulator input's turn cap. Its setup is copied,
        // given the default cap, and used for a second battle on the same report; the first one is
        // never run.
        QVBattleSetup setup = b->setup();
        setup.turnCap = QVBattleSetup{}.turnCap;  // the client's own cap
        auto client = QVBattle::create(b->report(), setup);
        ASSERT_TRUE(client->run());
        EXPECT_EQ(client->turns().size(), c.turns) << c.props;
        if (c.end == QVBattle::EndReason::Complete) {
            EXPECT_EQ(client->turn(), c.counter) << c.props;
        }
        EXPECT_EQ(client->endReason(), c.end) << c.props;
        EXPECT_FALSE(client->run()) << "a battle runs once";
    }
}

TEST_F(BattleSimulation, SameSideStacksMoveFasterFirstAndEachInTheSameTurn) {
    // Two attacker stacks of one priority: the faster (unit 3, speed 4) moves first and closes to
    // range; the slower still walks toward the most advanced defender in the same turn.
    const std::string rows = R"(, "unit_rows": [
        {"id": 3, "attack_range": 1, "movement_priority": 1, "health": 10, "battle_move_speed": 4, "move_speed": 3},
        {"id": 4, "attack_range": 1, "movement_priority": 1, "health": 10, "battle_move_speed": 2, "move_speed": 1},
        {"id": 5, "attack_range": 0, "movement_priority": 9, "health": 10, "battle_move_speed": 0}])";
    // This test needs its own rows, so it reads the input directly instead of going through
    // battle(). Zero rounds limit it to a single turn.
    std::string error;
    auto in = QVBattleSimInput::read(R"({"report": {"attacker": {"units": [{"unit_id": 4, "amount": 1}, {"unit_id": 3, "amount": 1}]},
        "defender": {"units": [{"unit_id": 5, "amount": 1}]}}, "shared_game_properties": {"short_distance_battle": 5,
        "unit_travel_speed_scalar": 1, "short_battle_rounds": 0})" + rows + "}",
                                     &error);
    ASSERT_TRUE(in) << error;
    auto b = in->makeBattle();
    b->run();
    ASSERT_EQ(b->turns().size(), 1u);
    // Snapshots keep the report's order, not the order of moving: 0 is the slow unit 4, 1 the fast
    // unit 3, and 2 the defender.
    const auto& after = b->turns()[0].battleSnapshotAfter->unitSnapshots();
    // The defender stands at 5 and the range is 1, so a stack is in reach at 4, just what speed 4
    // covers from 0. The slow stack gets to 2.
    EXPECT_EQ(after[1].position, 4.0) << "the fast stack closed to range";
    EXPECT_EQ(after[0].position, 2.0) << "the slow one still moved in the same turn";
    // Both have movement priority 1, so speed 4 against 2 decides. The defender's priority of 9
    // puts it after either of them.
    EXPECT_EQ(b->units()[1]->compareMovementPriority(*b->units()[0]), -1) << "the faster moves first";
    EXPECT_EQ(b->units()[2]->compareMovementPriority(*b->units()[0]), 1);
    EXPECT_EQ(after[2].position, 5.0);
}

// Five units at 4 damage give an output of 20. The defenders deal no damage, so their outputs tie
// at 0 and the count decides: three units rank before one. A fix of the lookup by id would change
// results and break agreement with the server.
TEST_F(BattleSimulation, DuplicateUnitIdsSendEveryHitToTheFirstStack) {
    // The defender has two stacks of unit 2. The attacker ranks the larger one first, but its hit
    // lands on the first stack of that id, which dies; from then on every hit lands on the dead
    // stack and the second one is never hurt, as the server decided.
    auto b = ran(R"({"attacker": {"units": [{"unit_id": 1, "amount": 5}]},
                     "defender": {"units": [{"unit_id": 2, "amount": 1}, {"unit_id": 2, "amount": 3}], "unit_stats": {"2": {"attack_damage": 0}}}})",
                 R"({"short_distance_battle": 0, "short_battle_rounds": 2})");
    ASSERT_TRUE(b);
    // Two rounds make three turns.
    ASSERT_EQ(b->turns().size(), 3u);
    for (const auto& turn : b->turns()) {
        // The only action is the attacker's; the defenders, with no attack damage, add none.
        ASSERT_EQ(turn.battleActions.size(), 1u);
        ASSERT_EQ(turn.battleActions[0].attackTargets.size(), 1u);
        // The hit is measured against the 30 health of the ranked stack. Measured against the
        // stack it lands on, it would stop at 10.
        EXPECT_EQ(turn.battleActions[0].attackTargets[0].damage, 20.0) << "all of the output, taken from the larger stack's health";
    }
    const auto& first = b->turns()[0].battleSnapshotAfter->unitSnapshots();
    // 10 health less 20 is -10, since a stack's health is not held at 0. Index 0 is the attacker,
    // 1 the first defending stack and 2 the second.
    EXPECT_EQ(first[1].health, -10.0);
    EXPECT_FALSE(first[1].isAlive());
    for (const auto& turn : b->turns()) EXPECT_EQ(turn.battleSnapshotAfter->unitSnapshots()[2].health, 30.0);
    EXPECT_EQ(b->turn(), 3);
}

// Against a building there is no exchange of blows: the report's damage is shared out over the
// attacking stacks in one turn.
TEST_F(BattleSimulation, GuildWarBuildingsTakeOneTurn) {
    const std::string four = R"([{"unit_id": 1, "amount": 1}, {"unit_id": 1, "amount": 2}, {"unit_id": 2, "amount": 1}, {"unit_id": 2, "amount": 5}])";
    auto fort = ran(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_fortification",
                       "attacker": {"units": )" + four + R"(}, "defender": {"wd_fortification_initial_health": 5000,
                       "wd_fortification_attack_damage": 50, "wd_fortification_is_destroyed": true}})");
    ASSERT_TRUE(fort);
    EXPECT_EQ(qvWire(fort->type()), 2);
    ASSERT_EQ(fort->turns().size(), 1u);
    EXPECT_EQ(fort->turn(), 1);
    const auto& actions = fort->turns()[0].battleActions;
    ASSERT_EQ(actions.size(), 4u);
    for (const auto& a : actions) {
        ASSERT_EQ(a.attackTargets.size(), 1u);
        EXPECT_EQ(a.attackTargets[0].buildingType, 9998);
        EXPECT_EQ(a.attackTargets[0].attackTargetType, 1);
        // The fortification's damage of 50 is divided by four stacks, whatever their size or own
        // attack values: the stack of five units gets the same 12.5 as a single one.
        EXPECT_EQ(a.attackTargets[0].damage, 12.5);
        EXPECT_EQ(a.attackTargets[0].damageAfterFleeDeathPercent, 0.0);
    }
    const auto& before = fort->initialSnapshot()->buildingSnapshots();
    const auto& after = fort->turns()[0].battleSnapshotAfter->buildingSnapshots();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].health, 5000.0);
    // The four shares of 12.5 add up to the 50 taken from 5000.
    EXPECT_EQ(after[0].health, 4950.0);
    // The flag comes from the report and not from the health, which is still 4950 here.
    EXPECT_TRUE(before[0].isDestroyed && after[0].isDestroyed) << "destroyed from creation on";

    // The report has no defender and so no damage to share: each stack still gets an action, with
    // 0 damage.
    auto bunker = ran(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_bunker",
                         "attacker": {"units": )" + four + "}}");
    ASSERT_TRUE(bunker);
    ASSERT_EQ(bunker->turns()[0].battleActions.size(), 4u);
    for (const auto& a : bunker->turns()[0].battleActions) {
        EXPECT_EQ(a.attackTargets[0].buildingType, 9999);
        EXPECT_EQ(a.attackTargets[0].damage, 0.0);
    }

    // The turn is recorded even without attackers, only with no actions in it.
    auto empty = ran(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_bunker"})");
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->turns().size(), 1u);
    EXPECT_TRUE(empty->turns()[0].battleActions.empty()) << "no stacks, no division";
}

// The report's kind and its building type are separate: type() is 0 both here and for the ordinary
// report below, so isWorldDomination is what tells them apart.
TEST_F(BattleSimulation, GuildWarReportOfUnknownTypeFightsInPlaceWithoutFleeing) {
    auto b = battle(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_elsewhere",
                        "attack_type": 5, "attacker": {"units": [{"unit_id": 1, "amount": 1}]}, "defender": {"units": [{"unit_id": 1, "amount": 1}],
                        "has_range_increasing_building": true, "wd_fortification_attack_damage": 50}})",
                    R"({"short_distance_battle": 4, "long_distance_battle": 12, "short_battle_rounds": 3,
                        "short_battle_offender_death_percent": 0.25, "short_battle_defender_death_percent": 0.5})",
                    R"(, "tutorial_complete": true)");
    ASSERT_TRUE(b);
    EXPECT_EQ(qvWire(b->type()), 0);
    EXPECT_TRUE(b->setup().isWorldDomination);
    // The configured short distance of 4 is not used, which is why the defender also ends at 0.
    EXPECT_EQ(b->setup().distance, 0.0f);
    // A factor of 1 leaves the losses unreduced, in spite of the 0.25 and 0.5 in the properties.
    EXPECT_EQ(b->setup().fleeFactor[0], 1.0);
    EXPECT_EQ(b->setup().fleeFactor[1], 1.0);
    b->run();
    // The fortification damage in the report does not create a building when the type is unknown.
    EXPECT_TRUE(b->buildings().empty());
    EXPECT_EQ(b->units()[1]->position, 0.0);
    // Three rounds allow at most four turns.
    EXPECT_LE(b->turns().size(), 4u) << "the short-battle limit still holds";
    // The first line with its line break takes 15 characters and "battle " 7, together 22.
    EXPECT_EQ(qvBattleTraceText(*b).substr(0, 22), "battle-trace 1\nbattle ");

    // The same attack type, percentages and tutorial flag without the guild-war type: now the
    // percentages do become the flee factors, the offender's at index 0 and the defender's at 1.
    auto plain = battle(R"({"attack_type": 5, "defender": {"wd_fortification_attack_damage": 50}})",
                        R"({"short_distance_battle": 4, "short_battle_offender_death_percent": 0.25, "short_battle_defender_death_percent": 0.5})",
                        R"(, "tutorial_complete": true)");
    EXPECT_EQ(qvWire(plain->type()), 0) << "an ordinary report stays ordinary";
    EXPECT_EQ(plain->setup().fleeFactor[0], 0.25);
    EXPECT_EQ(plain->setup().fleeFactor[1], 0.5);
}

TEST_F(BattleSimulation, InputValuesAreReadByTheirFieldsTypes) {
    std::string error;
    // Each value sits at the edge of what its field accepts: true for an integer, 0 and 7 for
    // booleans, null for an object or an optional string, and the largest int32 as an amount.
    auto in = QVBattleSimInput::read(R"({"report": {"attack_type": true, "building_id": -0, "is_long_battle": 0,
        "attacker": {"player_id": "a", "units": [{"unit_id": 1, "amount": 2147483647}]}, "defender": null},
        "unit_rows": [{"id": 1, "move_speed": 0.1, "damage_soaking_scalar": 0.1, "range_type": null}],
        "shared_game_properties": {"unit_travel_speed_scalar": 1e39, "short_battle_defender_death_percent": -0},
        "local_player_id": "a", "tutorial_complete": 7})",
                                     &error);
    ASSERT_TRUE(in) << error;
    EXPECT_EQ(in->report->attackType, 1);
    EXPECT_FALSE(in->report->defender);
    // The same 0.1 is read as a float for moveSpeed and as a double for the soaking scalar.
    // Reading both at one width would shift results in the last bits and show up in the traces.
    EXPECT_EQ(in->rows.at(1)->moveSpeed, 0.1f);
    EXPECT_EQ(in->rows.at(1)->damageSoakingScalar, 0.1);
    EXPECT_FALSE(in->rows.at(1)->hasRangeType);
    EXPECT_TRUE(std::isinf(in->properties->unitTravelSpeedScalar)) << "beyond binary32: infinity";
    // JSON's -0 must stay negative zero in a double field; going through an integer would lose the
    // sign.
    EXPECT_TRUE(std::signbit(in->properties->shortBattleDefenderDeathPercent));
    EXPECT_TRUE(in->tutorialComplete);
    EXPECT_EQ(in->turnCap, QVBattleSimInput::kDefaultTurnCap);
    // The extreme values must also survive a run, not just the reading. The faction is 0 because
    // the attacker's player id is the local one.
    auto b = in->makeBattle();
    b->run();
    EXPECT_EQ(b->units()[0]->faction, 0);

    // These are refused rather than coerced: one past the int32 maximum, an integer written with
    // an exponent, null or a fraction where the type has no room for it, a quoted number, a
    // missing or non-object report, Infinity, text after the end, and half of a surrogate pair.
    for (const char* bad : {R"({"report": {"attack_type": 2147483648}})", R"({"report": {"attack_type": 1e0}})", R"({"report": {"attack_type": null}})",
                            R"({"report": {"is_long_battle": 0.5}})", R"({"report": {}, "turn_cap": "9"})", R"({"report": 3})", R"({})",
                            R"({"report": {}, "shared_game_properties": {"long_distance_battle": Infinity}})", R"([1])",
                            R"({"report": {}} x)", R"({"report": {"attacker": {"player_id": "\ud800"}}})"}) {
        EXPECT_FALSE(QVBattleSimInput::read(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // A cap has to be at least 1, and the message must name the field.
    for (const char* bad : {R"({"report": {}, "turn_cap": 0})", R"({"report": {}, "turn_cap": -1})"}) {
        EXPECT_FALSE(QVBattleSimInput::read(bad, &error)) << bad;
        EXPECT_NE(error.find("turn_cap"), std::string::npos) << error;
    }
}

// Also notes the thread it was called on, so a test can tell delivery on the loop from delivery on
// the worker.
struct Listener : QVBattleProtocol {
    void battleDidRun() override {
        ++calls;
        thread = std::this_thread::get_id();
    }
    int calls = 0;
    std::thread::id thread;
};

TEST_F(BattleSimulation, AsyncRunTellsTheDelegateOnceOnTheMainLoopThenDropsIt) {
    auto loop = std::make_shared<platform::MainLoop>();
    // The main loop must be set before the run starts, as the delivery goes through it.
    platform::MainLoop::setMain(loop);
    const std::string report = R"({"attacker": {"units": [{"unit_id": 1, "amount": 6}]}, "defender": {"units": [{"unit_id": 2, "amount": 9}]}})";
    // The reference is a separate battle from the same text, because one battle cannot be run
    // twice.
    auto sync = ran(report);
    auto async = battle(report);
    ASSERT_TRUE(sync && async);
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = listener;
    ASSERT_TRUE(async->runAsyncWithDelegate(listener));
    // From here only the battle side keeps the listener alive, so the weak pointer expires exactly
    // when the delegate is let go.
    listener.reset();
    EXPECT_FALSE(async->runAsyncWithDelegate(std::make_shared<Listener>())) << "a second run is refused";
    // Waiting for the expiry also means the worker has finished, so the trace can be read
    // afterwards. The limit of 30 seconds turns a lost delivery into a failure instead of a hang.
    ASSERT_TRUE(loop->runUntil([&] { return watch.expired(); }, 30.0)) << "the delegate is dropped after delivery";
    platform::MainLoop::setMain(nullptr);

    EXPECT_FALSE(async->hasDelegate());
    EXPECT_EQ(qvBattleTraceText(*async), qvBattleTraceText(*sync));
    EXPECT_GT(async->turns().size(), 1u);
}

TEST_F(BattleSimulation, AsyncDeliveryHappensOnTheLoopThread) {
    auto loop = std::make_shared<platform::MainLoop>();
    platform::MainLoop::setMain(loop);
    auto b = battle(R"({"attacker": {"units": [{"unit_id": 1, "amount": 1}]}})");
    auto listener = std::make_shared<Listener>();
    ASSERT_TRUE(b->runAsyncWithDelegate(listener));
    ASSERT_TRUE(loop->runUntil([&] { return listener->calls > 0; }, 30.0));
    // Gives a second delivery, had one been queued, the chance to arrive before the count is
    // checked.
    loop->runUntilIdle();
    platform::MainLoop::setMain(nullptr);
    EXPECT_EQ(listener->calls, 1);
    // The test itself drives the loop, so its own thread is the loop's thread.
    EXPECT_EQ(listener->thread, std::this_thread::get_id());
    EXPECT_EQ(b->turns().size(), 1u);
}

TEST(BattleUnitDefinitions, EveryFixtureUnitHasBothLayouts) {
    std::set<float> horizontalPlaces;
    for (int id = 1; id <= 10; ++id) {
        auto a = QVBattleUnitDefinition::definitionWithUnitId(id), b = QVBattleUnitDefinition::definitionWithUnitId(id);
        // Two lookups of one id give separate objects with equal contents, so changing one does
        // not affect the other.
        EXPECT_NE(a, b);
        EXPECT_EQ(a->settings(), b->settings());
        EXPECT_EQ(a->settings().count(QVBattleUnitDefinition::kHorizontal), 1u) << id;
        EXPECT_EQ(a->settings().count(QVBattleUnitDefinition::kIsometric), 1u) << id;
        EXPECT_FALSE(a->name().empty());
        EXPECT_GT(a->attacksPerTurn(), 0);
        EXPECT_TRUE(a->events()["Fire"].isDictionary());
        // The horizontal layout spreads a side only by its place in one row: two rows would overlap.
        const auto& h = a->settings().at(QVBattleUnitDefinition::kHorizontal).placement;
        EXPECT_EQ(h.x, 0.0f) << id;
        // The insertion fails when an earlier unit already has this y. As x is 0 for each of them,
        // y alone keeps the rows apart.
        EXPECT_TRUE(horizontalPlaces.insert(h.y).second) << id << " shares its place";
    }
    // An unknown id gives an empty definition and not null, so callers can read it without a
    // check. Its description ends after the colon because the name is empty.
    auto none = QVBattleUnitDefinition::definitionWithUnitId(777);
    EXPECT_TRUE(none->settings().empty());
    EXPECT_EQ(none->attacksPerTurn(), 0);
    EXPECT_EQ(none->description(), "[777] : ");
}

TEST(BattleUnitDefinitions, PlacementsFloorAndShortArraysReadZero) {
    const auto data = xkDecodeJsonValue(R"({"5": {"name": "Gun", "attacksPerTurn": 2, "settings": {
        "horizontal": {"placement": [2.7, -0.5], "placardOffset": [1.5, 2.5], "hitbox": [1, 2, 3]}}},
        "6": [1, 2]})");
    auto d = QVBattleUnitDefinition::create();
    d->initWithUnitId(5, data);
    ASSERT_EQ(d->settings().size(), 1u);
    const auto& h = d->settings().at(QVBattleUnitDefinition::kHorizontal);
    // Placement is floored, so -0.5 becomes -1 where truncation would give 0. The placard offset
    // keeps its fractions.
    EXPECT_EQ(h.placement, (QVBattlePoint{2, -1}));
    EXPECT_EQ(h.placardOffset, (QVBattlePoint{1.5f, 2.5f}));
    // The hitbox has three numbers, so the missing fourth reads as 0.
    EXPECT_EQ(h.hitbox, (QVBattleRect{1, 2, 3, 0}));
    EXPECT_EQ(d->description(), "[5] : Gun");
    auto notAnObject = QVBattleUnitDefinition::create();
    // The entry for 6 is an array instead of an object and leaves the definition empty.
    notAnObject->initWithUnitId(6, data);
    EXPECT_TRUE(notAnObject->settings().empty());
}

}  // namespace
