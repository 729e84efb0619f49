// A full report fetched from the development server after a real log-in, run in the client (static
// rows from the downloaded game data, the game's properties, player and tutorial flag) on its
// worker thread, gives the battle simulator's trace of the same report.
#include <gtest/gtest.h>

#include "game/ModelLoginTestSupport.h"
#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleTrace.h"
#include "game/commands/QVArmyCommands.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUserInfo.h"
#include "platform/MainLoop.h"

using namespace logintest;

namespace {

// Four stacks a side of the fixture game data's units, per-report stats on two of them.
const char* kReport = R"({"_explicitType": "battles.PlayerBattle", "id": 41, "unique_id": 5041, "player_id": "1001",
  "attack_type": 5, "building_id": 12001, "winner": 0, "delta_time_battle_complete": -60, "battle_rounds": 7,
  "attacker": {"_explicitType": "battles.BattleParticipant", "player_id": "1001", "player_name": "Commander",
    "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 60}, {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 25},
              {"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 4}, {"_explicitType": "units.PlayerUnit", "unit_id": 4, "amount": 9}],
    "unit_stats": {"1": {"attack_damage": 12, "health": 110}, "3": {"health": 525.5}}},
  "defender": {"_explicitType": "battles.BattleParticipant", "player_id": "2002", "player_name": "Rival",
    "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 6}, {"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 45},
              {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 30}, {"_explicitType": "units.PlayerUnit", "unit_id": 4, "amount": 3}],
    "unit_stats": {"2": {"attack_damage": 33.25}}}})";

// The same units as the fixture game data's rows (tools/gamedata/game_tables.sql), written out.
const char* kUnitRows = R"([
  {"id": 1, "attack_range": 100, "range_increase": 0, "movement_priority": 1, "damage_assigning_priority": 1, "health": 100, "attack_damage": 10,
   "battle_move_speed": 80, "move_speed": 4, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"},
  {"id": 2, "attack_range": 100, "range_increase": 0, "movement_priority": 2, "damage_assigning_priority": 2, "health": 60, "attack_damage": 30,
   "battle_move_speed": 60, "move_speed": 3, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "indirect"},
  {"id": 3, "attack_range": 100, "range_increase": 0, "movement_priority": 3, "damage_assigning_priority": 3, "health": 500, "attack_damage": 80,
   "battle_move_speed": 50, "move_speed": 2, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"},
  {"id": 4, "attack_range": 100, "range_increase": 0, "movement_priority": 4, "damage_assigning_priority": 4, "health": 80, "attack_damage": 5,
   "battle_move_speed": 150, "move_speed": 8, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"}])";

// Keeps the delivered reports so the test can poll them. An empty list would leave the wait for
// received.size() unmet, so a reply without reports fails the test.
struct Fetcher : platform::Object, QVRequestBattleReportsCommandProtocol {
    void serviceDidFinishRequestBattleReports(const platform::Value& reports) override { received = reports; }
    platform::Value received;
};

// Counts deliveries. The counter is a plain int because the battle tells its delegate on the
// thread that drives the main loop, here the test's own, and not on the worker.
struct SimListener : QVBattleProtocol {
    void battleDidRun() override { ++calls; }
    int calls = 0;
};

class BattleSimEndToEnd : public ModelLoginTest {
protected:
    // The shared user info is put in place by the test body and not by the log-in support, so it
    // is cleared here, before the model goes down.
    void TearDown() override {
        QVUserInfo::setSharedInstance(nullptr);
        tearDownModel();
    }
};

// The same report text takes two routes, through the server reply and command on one side and
// through the simulator's input form on the other. Any value given to one route must be given to
// the other, or the traces differ for reasons that have nothing to do with the battle.
TEST_F(BattleSimEndToEnd, AFetchedReportRunsInTheClientAsTheSimulatorRunsIt) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    // Being told something only shows that the log-in reported back; the last step has to be
    // "done" before the model can be relied on.
    ASSERT_EQ(steps.back(), "done");
    auto info = QVUserInfo::create();
    // Must agree with tutorial_complete in the simulator input below.
    info->isTutorialComplete = true;
    QVUserInfo::setSharedInstance(info);
    // The battle values of the shared game properties, as a log-in reply would carry them.
    auto props = QVSharedGameProperties::sharedInstance();
    ASSERT_TRUE(props);
    // These six values are repeated in shared_game_properties further down and have to be changed
    // together. The scalar 1.25 is exact in binary, so the float here and the number read from
    // JSON are equal.
    props->shortDistanceBattle = 600;
    props->longDistanceBattle = 1200;
    props->shortBattleRounds = 7;
    props->shortBattleOffenderDeathPercent = 0.35;
    props->shortBattleDefenderDeathPercent = 0.6;
    props->unitTravelSpeedScalar = 1.25f;

    giveReply("battles.battle", "get_battle_reports", std::string(R"({"battle_reports": [)") + kReport + "]}");
    auto fetcher = std::make_shared<Fetcher>();
    // 41 is the report's id, not its unique_id 5041.
    QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(fetcher, {41});
    ASSERT_TRUE(runUntil([&] { return fetcher->received.size() > 0; }));
    // An element of another type becomes null here, so the assertion below stops the test before
    // the battle is built.
    auto report = fetcher->received[0].as<std::shared_ptr<QVBattleReport>>().value_or(nullptr);
    ASSERT_TRUE(report);

    // Only the report is handed over, so the properties and user info must already be shared at
    // this point.
    auto client = QVBattle::create(report);
    auto listener = std::make_shared<SimListener>();
    ASSERT_TRUE(client->runAsyncWithDelegate(listener));
    ASSERT_TRUE(runUntil([&] { return listener->calls > 0; }));
    // Taken as text now, before the simulator's input brings in its own shared properties.
    const std::string clientTrace = qvBattleTraceText(*client);

    std::string error;
    auto input = QVBattleSimInput::read(std::string(R"({"report": )") + kReport + R"(, "unit_rows": )" + kUnitRows + R"(,
        "shared_game_properties": {"short_distance_battle": 600, "long_distance_battle": 1200, "short_battle_rounds": 7,
          "short_battle_offender_death_percent": 0.35, "short_battle_defender_death_percent": 0.6, "unit_travel_speed_scalar": 1.25},
        "local_player_id": "1001", "tutorial_complete": true})",
                                        &error);
    ASSERT_TRUE(input) << error;
    auto tool = input->makeBattle();
    // Sits between makeBattle and run because making the battle replaces the shared properties.
    // The values are equal, so the run sees the same numbers.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);  // the log-in's own again
    tool->run();

    // The trace writes doubles in hexadecimal, so equal text means equal bits, not merely close
    // values.
    EXPECT_EQ(clientTrace, qvBattleTraceText(*tool));
    EXPECT_EQ(client->endReason(), QVBattle::EndReason::Complete);
    // Guards against two trivially short battles agreeing with each other.
    EXPECT_GE(client->turns().size(), 3u);
    // Four stacks a side, the attacker's first, so index 0 is the attacker's first stack and index
    // 4 the defender's.
    EXPECT_EQ(client->units().size(), 8u);
    EXPECT_EQ(client->units()[0]->faction, 0) << "the local player's stacks";
    EXPECT_EQ(client->units()[4]->faction, 2);
    EXPECT_EQ(client->setup().fleeFactor[0], 0.35);
}

}  // namespace
