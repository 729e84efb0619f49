// The replay director: its states over whole battles at a fixed frame time, every stack at its
// snapshot at each turn start and at the end, the rows and buildings it makes, the frame-time cut,
// the wait for the simulation, and the framing it gives the map camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleFloatingBatch.h"
#include "game/battle/QVBattleScene.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleView.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVCamera.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUnit.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVGameCommon.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "scenegraph/GLFixture.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"

namespace {

// Well below the 0.1 s at which a step is cut, so each of these frames counts in full.
constexpr double kFrame = 1.0 / 30;

// A member of a JSON object without the braces around it; ran() joins it with the report and the
// properties. The three units differ in range, speed and health, so they meet and fall at
// different times.
const char* kRows = R"("unit_rows": [
    {"id": 1, "attack_range": 1, "movement_priority": 1, "damage_assigning_priority": 1, "health": 10, "attack_damage": 4,
     "battle_move_speed": 3, "move_speed": 2, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"},
    {"id": 2, "attack_range": 3, "movement_priority": 2, "damage_assigning_priority": 2, "health": 10, "attack_damage": 3,
     "battle_move_speed": 1, "move_speed": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "indirect"},
    {"id": 3, "attack_range": 2, "movement_priority": 3, "damage_assigning_priority": 3, "health": 40, "attack_damage": 9,
     "battle_move_speed": 2, "move_speed": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1, "range_type": "direct"}])";

// Another fragment for ran() to join. The rounds limit is the one figure that varies: with -1 a
// battle ends without a single turn.
std::string props(int rounds = 10) {
    return R"("shared_game_properties": {"short_distance_battle": 6, "long_distance_battle": 12, "short_battle_rounds": )" +
           std::to_string(rounds) + R"(, "battle_anim_turn_time": 0.5, "post_battle_time": 0.4,
           "short_battle_offender_death_percent": 0.25, "short_battle_defender_death_percent": 0.5})";
}

// Builds one side as a JSON object: {{1, 6}} gives one entry with unit_id 1 and amount 6. The
// extra text is placed after the units array inside the object, so it has to begin with a comma.
std::string side(const std::vector<std::pair<int, int>>& units, const std::string& extra = "") {
    std::string s = R"({"player_id": "p", "units": [)";
    for (std::size_t i = 0; i < units.size(); ++i)
        s += (i ? ", " : "") + std::string(R"({"unit_id": )") + std::to_string(units[i].first) + R"(, "amount": )" +
             std::to_string(units[i].second) + "}";
    return s + "]" + extra + "}";
}

// Counts the calls and reads the view's state during the call, which shows whether the view was
// already in its end state when it told its delegate. The state stays -1 if no view was set or the
// view is gone.
struct Recorder : QVBattleViewDelegate {
    int calls = 0;
    std::int32_t stateAtCall = -1;
    std::weak_ptr<QVBattleView> view;
    void battleSimulationDone() override {
        ++calls;
        if (auto v = view.lock()) stateAtCall = v->state();
    }
};

class BattleReplay : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        // Views frame the battle through the active camera, so it is made active before any view
        // exists. The fixture keeps it so that tests can read its position and zoom.
        camera = QVCamera::initWithScreenWidth(1024, 768);
        camera->activate();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log.push_back(line); });
    }
    // SetUp fills neither the placard host nor the shared properties, but both are cleared here so
    // that nothing a battle left in them reaches the next test.
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVCamera::setActiveCamera(nullptr);
        QVBattlePlacardHost::setShared(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        GLFixture::TearDown();
    }

    // A battle of the simulator's input form, run.
    std::shared_ptr<QVBattle> ran(const std::string& report, int rounds = 10) {
        std::string error;
        // Joins the three fragments into one document. Input that cannot be read fails the test
        // and gives null, so callers should check the result before using it.
        auto in = QVBattleSimInput::read(R"({"report": )" + report + ", " + kRows + ", " + props(rounds) + "}", &error);
        EXPECT_TRUE(in) << error;
        if (!in) return nullptr;
        // The replay's own tuning, which the simulator does not read.
        in->properties->battleAnimTurnTime = 0.5;
        in->properties->postBattleTime = 0.4;
        auto b = in->makeBattle();
        // Runs to its end on this thread, so the turns and snapshots are complete before a view
        // gets the battle.
        b->run();
        return b;
    }

    // Starts a view on a battle that has already run, so its stacks are there at once. The zoom
    // limits are set wide, and the recorder learns of the view before the start so that it can
    // read the state in any call.
    std::shared_ptr<QVBattleView> replay(const std::shared_ptr<QVBattle>& battle, std::int32_t orientation = QVBattleView::kHorizontal) {
        auto v = QVBattleView::initWithWidth(1024, 768, orientation);
        v->viewport = {{0, 0}, {1000, 500}};
        v->minZoom = 0.01f, v->maxZoom = 100;
        recorder->view = v;
        v->setDelegate(recorder);
        v->startBattleWithRunBattle(battle->report(), battle);
        return v;
    }

    // A battle without turns ends as it began, so its initial snapshot is also its final one.
    static const QVBattleSnapshot& finalSnapshot(const QVBattle& b) {
        return b.turns().empty() ? *b.initialSnapshot() : *b.turns().back().battleSnapshotAfter;
    }

    // Every stack at a turn start: the snapshot's figures, and where it stands unless it runs away.
    static void expectAtTurnStart(const QVBattleView& v) {
        for (const auto& u : v.units()) {
            if (u->isDestroyed() || u->snapshotsPerTurn().empty()) continue;
            // The index stops at the last snapshot, because the turn count can run past a stack's
            // list: with three snapshots, turn 5 still compares with index 2.
            const auto k = std::min<std::size_t>(static_cast<std::size_t>(v.currentTurn()), u->snapshotsPerTurn().size() - 1);
            const auto& s = u->snapshotsPerTurn()[k];
            EXPECT_EQ(u->health(), s.health) << u->key() << " turn " << v.currentTurn();
            EXPECT_EQ(u->healthAfterFleeDeathPercent(), s.healthAfterFleeDeathPercent) << u->key();
            EXPECT_EQ(u->healthPerUnit(), s.healthPerUnit) << u->key();
            // A fleeing stack leaves its place on the line, so only its figures, checked above,
            // are compared.
            if (u->isFleeing()) continue;
            const auto& info = *u->battleFieldInfo();
            // A snapshot's position is in battle units and has to be multiplied by the movement
            // scale first, since getScreenPosition does not do that.
            const SPPoint at = info.getScreenPosition(static_cast<float>(s.position * info.movementScale()));
            EXPECT_FLOAT_EQ(u->x(), at.x) << u->key() << " turn " << v.currentTurn();
            EXPECT_FLOAT_EQ(u->y(), at.y) << u->key();
        }
    }

    // Steps at a fixed frame time until done; answers the states passed through.
    std::vector<std::int32_t> runToEnd(QVBattleView& v, int maxFrames = 20000) {
        // The list begins with the present state and gets an entry for each step that ends in
        // another one. A replay that never finishes stops at the frame limit, about 666 s of play
        // at 20000 frames, and its list then lacks the end state.
        std::vector<std::int32_t> states{v.state()};
        for (int f = 0; f < maxFrames && v.state() != QVBattleView::kDone; ++f) {
            const auto turn = v.currentTurn();
            const auto before = v.state();
            v.step(kFrame);
            if (v.state() != before) states.push_back(v.state());
            // Stacks stand at their snapshots only as a turn begins, so the check runs on the step
            // that enters the turns and on those that change the turn number. Between them the
            // stacks are on the move.
            if (v.state() == QVBattleView::kTurns && (before != QVBattleView::kTurns || v.currentTurn() != turn)) expectAtTurnStart(v);
        }
        return states;
    }

    // Compares each stack's view with the battle's last snapshot. A living stack must have a view
    // with the same health and number of units. A dead one may have no view, but if it still has
    // one, that view has to be running away.
    void expectEndMatches(const QVBattleView& v, const QVBattle& b) {
        for (const auto& s : finalSnapshot(b).unitSnapshots()) {
            if (s.side == 1 && qvWire(b.type()) >= 2) continue;  // a building stands for the defenders
            std::shared_ptr<QVBattleUnitView> view;
            for (const auto& u : v.units())
                if (u->key() == s.key()) view = u;
            // ASSERT_TRUE leaves only this helper when it fails, not the test that called it. It
            // is needed here because the lines after it use the view.
            if (s.isAlive()) {
                ASSERT_TRUE(view) << s.key() << " is alive at the end";
                EXPECT_EQ(view->health(), s.health) << s.key();
                EXPECT_EQ(view->unitsLeft(), s.unitsLeft()) << s.key();
            } else if (view) {
                EXPECT_TRUE(view->isFleeing()) << s.key() << " is gone or running";
            }
        }
    }

    std::shared_ptr<QVCamera> camera;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> log;
};

// States 3 to 6 are intro, turns, outro and done. The zero turns battle passes through all of them
// too, so a delegate can count on being told whatever the length of the battle.
TEST_F(BattleReplay, EveryBattlePlaysIntroTurnsOutroAndTellsItsDelegateOnce) {
    const struct {
        const char* name;
        std::string report;
        int rounds;
        bool turns;
    } cases[] = {
        {"armies", R"({"attack_type": 5, "attacker": )" + side({{1, 6}, {2, 4}, {3, 2}}) + R"(, "defender": )" + side({{1, 5}, {3, 1}}) + "}",
         10, true},
        {"zero turns", R"({"attack_type": 5, "attacker": )" + side({{1, 3}}) + R"(, "defender": )" + side({{2, 3}}) + "}", -1, false},
        {"fortification", R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_fortification",
           "attacker": )" + side({{1, 6}, {3, 2}}) + R"(, "defender": )" +
                              side({}, R"(, "wd_fortification_initial_health": 60, "wd_fortification_attack_damage": 5)") + "}",
         10, true},
        {"bunker", R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_bunker",
           "attacker": )" + side({{1, 6}}) + R"(, "defender": )" + side({{2, 5}}) + "}",
         10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each battle, so that calls from the one before are not counted.
        recorder = std::make_shared<Recorder>();
        auto battle = ran(c.report, c.rounds);
        ASSERT_TRUE(battle);
        EXPECT_EQ(battle->turns().empty(), !c.turns);
        auto v = replay(battle);
        const auto states = runToEnd(*v);
        EXPECT_EQ(states, (std::vector<std::int32_t>{3, 4, 5, 6}));
        // The turn number ends one past the number of turns: a battle without turns ends at 1, one
        // with four turns at 5.
        EXPECT_EQ(v->currentTurn(), static_cast<std::int32_t>(battle->turns().size()) + 1);
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_EQ(recorder->stateAtCall, QVBattleView::kDone) << "told on the frame that enters the end";
        for (int i = 0; i < 10; ++i) v->step(kFrame);
        EXPECT_EQ(recorder->calls, 1) << "and never again";
        expectEndMatches(*v, *battle);
        // Here no unit row names any art: every stack says so, and the replay ends all the same.
        EXPECT_NE(std::find(log.begin(), log.end(), "Couldn't load animation: _E_Idle"), log.end());
        // Wire values from 2 upward are the battles with a building. Its type is 9998 for a
        // fortification and 9999 for the bunker, and the initial snapshot must hold exactly one.
        if (qvWire(battle->type()) >= 2) {
            const std::int32_t type = battle->type() == QVBattleType::Fortification ? 9998 : 9999;
            const auto& info = battle->initialSnapshot()->buildingSnapshots();
            ASSERT_EQ(info.size(), 1u);
            EXPECT_EQ(info[0].type, type);
        }
    }
}

TEST_F(BattleReplay, DefendersAreMadeLastRowFirstButStandInTheirOwnRows) {
    // Units 1, 2 and 3 stand in rows 0, 1 and 2 of the isometric layout.
    auto battle = ran(R"({"attack_type": 5, "attacker": )" + side({{1, 4}}) + R"(, "defender": )" + side({{1, 3}, {2, 3}, {3, 1}}) + "}");
    auto v = replay(battle, QVBattleView::kIsometric);
    ASSERT_EQ(v->units().size(), 4u);
    std::vector<std::string> made;
    for (const auto& u : v->units()) made.push_back(u->key());
    // A key is the unit id and the side, so 3_1 is unit 3 of the defenders. The attacker comes
    // first, then the defenders from the last row to the first.
    EXPECT_EQ(made, (std::vector<std::string>{"1_0", "3_1", "2_1", "1_1"}));
    for (int row = 0; row < 3; ++row) {
        // Undoes the reversed order: index 0 is the attacker, so the defender of row 0 is at index
        // 3 and that of row 2 at index 1.
        const auto& u = v->units()[static_cast<std::size_t>(3 - row)];
        const SPPoint want = QVBattleView::fieldOffset(QVBattleView::kIsometric, row, 0, 1, false, 0);
        EXPECT_EQ(u->battleFieldInfo()->initialOffset().x, want.x) << u->key();
        EXPECT_EQ(u->battleFieldInfo()->initialOffset().y, want.y) << u->key();
    }
}

TEST_F(BattleReplay, GuildWarRoadMarchesMeetsTheReportApproachesForASecondAndGlidesThroughTheIntro) {
    // The manual clock does not run by itself, so the time the test passes with its frames is what
    // moves the march and the glide.
    platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(std::make_shared<platform::ManualClock>()));
    // Frames go over the broadcaster, so the map camera steps (and glides) as in the game.
    const auto frame = [](double dt) { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(dt)); };
    // A sixteenth of a second is exact in binary: 8 frames add up to exactly 0.5 and 16 to exactly
    // 1, with no rounding to shift a state change by a frame.
    constexpr double dt = 0.0625;
    const SPPoint along{0.8660254f, -0.5f};
    // Where a point is after marching 200 units a second along the isometric line. Half a second
    // is 100 units, which moves it by about (86.6, -50).
    const auto marched = [&](SPPoint p, double seconds) {
        return SPPoint(static_cast<float>(p.x + along.x * 200 * seconds), static_cast<float>(p.y + along.y * 200 * seconds));
    };
    const auto expectAt = [](const QVBattleUnitView& u, SPPoint p, const char* when) {
        EXPECT_NEAR(u.x(), p.x, 1e-3) << u.key() << " " << when;
        EXPECT_NEAR(u.y(), p.y, 1e-3) << u.key() << " " << when;
    };
    auto v = QVBattleView::initWithWidth(1024, 768, QVBattleView::kIsometric);
    v->viewport = {{0, 0}, {1000, 500}};
    v->minZoom = 0.3f, v->maxZoom = 0.8f;  // within the map camera's own limits
    recorder->view = v;
    v->setDelegate(recorder);

    // The army stands in its rows (units 1 and 2 stand in isometric rows 0 and 1), then marches.
    v->showInitialUnits({QVUnit::initWithUnitId(1, 6), QVUnit::initWithUnitId(2, 4)});
    EXPECT_EQ(v->state(), QVBattleView::kInitialUnits);
    ASSERT_EQ(v->initialUnits().size(), 2u);
    std::map<std::int32_t, SPPoint> rowStart;
    for (std::int32_t row = 0; row < 2; ++row) {
        const auto& u = *v->initialUnits()[static_cast<std::size_t>(row)];
        rowStart[u.unitId()] = QVBattleView::fieldOffset(QVBattleView::kIsometric, row, 0, 1, true, 0);
        expectAt(u, rowStart[u.unitId()], "standing");
    }
    // Before startUnitsMarching, passing time must neither move the army nor change the state.
    for (int i = 0; i < 4; ++i) frame(dt);
    EXPECT_EQ(v->state(), QVBattleView::kInitialUnits);
    for (const auto& u : v->initialUnits()) expectAt(*u, rowStart[u->unitId()], "standing still");
    v->startUnitsMarching();
    EXPECT_EQ(v->state(), QVBattleView::kMarching);
    for (int i = 0; i < 8; ++i) frame(dt);
    EXPECT_EQ(v->state(), QVBattleView::kMarching);
    EXPECT_DOUBLE_EQ(v->marchingElapsedTime(), 0.5);
    for (const auto& u : v->initialUnits()) expectAt(*u, marched(rowStart[u->unitId()], 0.5), "half a second on");

    // The report arrives: the battle's stacks take the marching army's places and march on; the
    // defenders wait a second's march further on.
    auto battle = ran(R"({"attack_type": 5, "attacker": )" + side({{1, 6}, {2, 4}}) + R"(, "defender": )" + side({{1, 5}, {3, 2}}) + "}");
    ASSERT_TRUE(battle);
    // The battle has already run, so the view changes state within this call. The assertions below
    // need no frame in between.
    v->startBattleWithRunBattle(battle->report(), battle);
    EXPECT_EQ(v->state(), QVBattleView::kApproaching);
    EXPECT_DOUBLE_EQ(v->approachingTime(), 1.0);
    EXPECT_DOUBLE_EQ(v->introTime(), 1.0);
    EXPECT_TRUE(v->initialUnits().empty());
    ASSERT_EQ(v->units().size(), 4u);
    std::vector<std::shared_ptr<QVBattleUnitView>> attackers;
    for (const auto& u : v->units()) {
        if (u->side() == 0) {
            attackers.push_back(u);
            EXPECT_EQ(u->state(), QVBattleUnitView::kMarching) << u->key();
            expectAt(*u, marched(rowStart[u->unitId()], 0.5), "taking over the march");
        } else {
            EXPECT_TRUE(u->isWaiting()) << u->key();
            const auto& info = *u->battleFieldInfo();
            // Rows are filled without gaps: this side has no unit 2, so unit 3 stands in row 1
            // here.
            const SPPoint base = QVBattleView::fieldOffset(QVBattleView::kIsometric, u->unitId() == 1 ? 0 : 1, 0, 1, false, 0);
            // The defenders' field lies 1.5 s of march ahead, which is the 0.5 s already marched
            // plus the 1.0 s of approach to come: 300 units, or about (259.8, -150).
            EXPECT_NEAR(info.initialOffset().x, marched(base, 1.5).x, 1e-3) << u->key();
            EXPECT_NEAR(info.initialOffset().y, marched(base, 1.5).y, 1e-3) << u->key();
        }
    }
    ASSERT_EQ(attackers.size(), 2u);

    // A second's approach; the frame that ends it counts only up to its end.
    for (int i = 0; i < 15; ++i) frame(dt);
    EXPECT_EQ(v->state(), QVBattleView::kApproaching);
    for (const auto& u : attackers) expectAt(*u, marched(rowStart[u->unitId()], 0.5 + 15 * dt), "approaching");
    // Fifteen frames made 0.9375 s, so this one would overshoot to 1.0275 s. Only the time up to
    // 1.0 may count, or the attackers would stand 5.5 units too far. At 0.09 the frame also stays
    // below the length at which steps are cut.
    frame(0.09);
    EXPECT_EQ(v->state(), QVBattleView::kIntro);
    for (const auto& u : v->units()) EXPECT_EQ(u->state(), QVBattleUnitView::kIdle) << u->key();
    for (const auto& u : attackers) {
        // The field moved up under them: they stand on it again without a jump.
        expectAt(*u, marched(rowStart[u->unitId()], 1.5), "arrived");
        // The offset of the field itself has moved by the whole march, so position 0 of the battle
        // is where the stack now stands.
        EXPECT_NEAR(u->battleFieldInfo()->initialOffset().x, marched(rowStart[u->unitId()], 1.5).x, 1e-3);
    }
    ASSERT_TRUE(camera->isSmoothZoomActive());
    EXPECT_DOUBLE_EQ(camera->smoothZoomTotalTime(), 1.0);
    QVPlanePoint target;
    float targetZoom = 0;
    // The framing is worked out here, before the glide moves the camera, so that the place where
    // the glide ends can be compared with it.
    v->calculateCameraPosition(target, targetZoom);

    // The one-second intro is the camera's glide to the battle's framing.
    const QVPlanePoint from = camera->cameraPos();
    // Fifteen more frames leave the one-second intro just unfinished; the single frame after the
    // checks completes it.
    for (int i = 0; i < 15; ++i) frame(dt);
    EXPECT_EQ(v->state(), QVBattleView::kIntro);
    EXPECT_TRUE(camera->isSmoothZoomActive()) << "the framing does not cut the glide short";
    EXPECT_GT(std::abs(camera->cameraPos().x - from.x), 0.0f);
    frame(dt);
    EXPECT_EQ(v->state(), QVBattleView::kTurns);
    EXPECT_FALSE(camera->isSmoothZoomActive());
    EXPECT_NEAR(camera->zoom(), targetZoom, 1e-3 * targetZoom) << "the glide ends at the battle's zoom";
    EXPECT_NEAR(camera->cameraPos().x, target.x, 1e-3) << "and on the battle's framing";
    EXPECT_NEAR(camera->cameraPos().y, target.y, 1e-3);
    for (const auto& u : v->units()) EXPECT_EQ(u->state(), QVBattleUnitView::kInBattle) << u->key();

    // In this layout the turns and the outro leave the camera where the intro put it.
    const QVPlanePoint framed = camera->cameraPos();
    const float framedZoom = camera->zoom();
    // Recording starts at the turns, the state just reached, so the list begins with 4 and not
    // with the intro's 3.
    std::vector<std::int32_t> states{v->state()};
    for (int f = 0; f < 20000 && v->state() != QVBattleView::kDone; ++f) {
        frame(kFrame);
        if (v->state() != states.back()) states.push_back(v->state());
    }
    EXPECT_EQ(states, (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(recorder->calls, 1);
    // Compared exactly and not within a tolerance: after the intro the camera must not move at
    // all.
    EXPECT_EQ(camera->cameraPos().x, framed.x);
    EXPECT_EQ(camera->cameraPos().y, framed.y);
    EXPECT_EQ(camera->zoom(), framedZoom);
    expectEndMatches(*v, *battle);
    // The main loop is shared by the whole process and TearDown does not reset it, so the test has
    // to do so itself.
    platform::MainLoop::setMain(nullptr);
}

TEST_F(BattleReplay, PastTheTutorialEveryStackRunsAtTheEndAndTheAttackersShowTheirGains) {
    // The flight depends on the player's tutorial flag, read through the game object: both are put
    // back as they were, for the tests that share this process.
    struct Restore {
        // Both members take the present instances when the object is made, and the destructor
        // hands them back. That also happens when a failed ASSERT leaves the test early.
        std::shared_ptr<QVGameCommon> game = QVGameCommon::sharedInstance();
        std::shared_ptr<QVUserInfo> info = QVUserInfo::sharedInstance();
        ~Restore() {
            QVUserInfo::setSharedInstance(info);
            QVGameCommon::setSharedInstance(game);
        }
    } restore;
    // This local is the owner that keeps the object alive until the test ends.
    const auto game = std::make_shared<QVGameCommon>();  // the slot is weak
    QVGameCommon::setSharedInstance(game);
    const std::string report = R"({"attack_type": 5, "attacker": )" + side({{1, 6}, {2, 4}}) + R"(, "defender": )" + side({{3, 1}, {2, 2}}) + "}";
    for (const bool tutorialComplete : {true, false}) {
        SCOPED_TRACE(tutorialComplete ? "past the tutorial" : "in the tutorial");
        auto info = QVUserInfo::create();
        info->isTutorialComplete = tutorialComplete;
        QVUserInfo::setSharedInstance(info);
        auto battle = ran(report);
        ASSERT_TRUE(battle);
        // The gains are the server's word, which the simulation does not read.
        battle->report()->attacker->resourcesGained = platform::Dictionary{
            {"0", platform::Value(0)}, {"1", platform::Value(120)}, {"3", platform::Value(7)}, {"9", platform::Value(5)}};
        auto v = replay(battle);
        // Stops on the frame that enters the outro, while the stacks that run are still in the
        // view.
        for (int f = 0; f < 20000 && v->state() != QVBattleView::kOutro; ++f) v->step(kFrame);
        ASSERT_EQ(v->state(), QVBattleView::kOutro);
        const auto defenders = std::count_if(v->units().begin(), v->units().end(), [](const auto& u) { return u->side() == 1; });
        // In the tutorial the beaten defenders die and leave no view, so one count tells the two
        // endings apart.
        EXPECT_EQ(defenders > 0, tutorialComplete) << "the beaten side ran instead of dying";
        // Without this check an empty list would let the loop below pass without testing anything.
        ASSERT_FALSE(v->units().empty());
        for (const auto& u : v->units()) {
            EXPECT_EQ(u->isFleeing(), tutorialComplete) << u->key();
            if (!tutorialComplete || u->side() != 0) {
                EXPECT_FALSE(u->floatingBatch()) << u->key() << ": only running attackers show gains";
                continue;
            }
            ASSERT_TRUE(u->floatingBatch()) << u->key();
            // Two of the four gains are left out: type 0 has an amount of 0, and type 9 is dropped
            // although its amount is 5.
            EXPECT_EQ(u->floatingBatch()->floatingResourceTypes(), (std::vector<std::int32_t>{1, 3})) << u->key();
            EXPECT_EQ(u->unitSprite()->scaleX(), -1.0f) << u->key() << " turned back";
        }
    }
}

TEST_F(BattleReplay, BuildingStandsAsTheDefendersFirstRowAndAMissingOneLeavesTheSideEmpty) {
    auto battle = ran(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_fortification",
        "attacker": )" + side({{1, 2}}) + R"(, "defender": )" + side({}, R"(, "wd_fortification_initial_health": 30)") + "}");
    auto v = replay(battle);
    // The report gives the defenders no units, only a fortification with a health of 30, so the
    // building is what stands for that side.
    ASSERT_EQ(v->buildings().size(), 1u);
    const auto& b = v->buildings()[0];
    EXPECT_EQ(b->type(), 9998);
    EXPECT_EQ(b->side(), 1);
    // Row 0, index 0 of the defending side, moved by a second of march along the line.
    const SPPoint base = QVBattleView::fieldOffset(QVBattleView::kHorizontal, 0, 0, 1, false, 0);
    // One second of march is 200 units. The horizontal line runs along x, so y stays at the base
    // value.
    EXPECT_FLOAT_EQ(b->battleFieldInfo()->initialOffset().x, base.x + 200);
    EXPECT_FLOAT_EQ(b->battleFieldInfo()->initialOffset().y, base.y);
    EXPECT_EQ(b->parent(), v->buildingsSpaceView().get());
}

TEST_F(BattleReplay, LongFramesCountAsJustUnderATenthAndBadOnesAsNone) {
    auto v = replay(ran(R"({"attack_type": 5, "attacker": )" + side({{1, 3}}) + R"(, "defender": )" + side({{2, 3}}) + "}"));
    ASSERT_EQ(v->state(), QVBattleView::kIntro);
    // The horizontal intro lasts 0.2 s, where the isometric one lasts a second. The sums below
    // start from this figure.
    ASSERT_DOUBLE_EQ(v->introTime(), 0.2);
    // NaN, a negative time and minus infinity all count as no time. The intro's countdown must not
    // change, let alone turn into NaN.
    for (double bad : {std::nan(""), -1.0, -std::numeric_limits<double>::infinity()}) v->step(bad);
    EXPECT_DOUBLE_EQ(v->introTime(), 0.2);
    v->step(0.5);
    // Half a second counts as 0.099999, which leaves 0.100001 of the intro. The second long step
    // leaves 0.000002, so a third is needed.
    EXPECT_DOUBLE_EQ(v->introTime(), 0.2 - 0.099999);
    v->step(0.5);
    EXPECT_EQ(v->state(), QVBattleView::kIntro) << "0.2 s is more than two cut frames";
    // Positive infinity is a long frame, not a bad one: it is cut to the same 0.099999 and
    // finishes the intro.
    v->step(std::numeric_limits<double>::infinity());
    EXPECT_EQ(v->state(), QVBattleView::kTurns);
}

TEST_F(BattleReplay, WithoutTheSimulationsResultTheViewHoldsTheIntroAndAReleasedViewDropsIt) {
    auto loop = std::make_shared<platform::MainLoop>();
    // The result of a simulation reaches the view through the main loop, so nothing arrives until
    // the test runs this loop.
    platform::MainLoop::setMain(loop);
    {
        auto v = QVBattleView::initWithWidth(1024, 768, 0);
        // A whole second of frames, five times the intro's 0.2 s: without a result the intro does
        // not run out.
        for (int i = 0; i < 30; ++i) v->step(kFrame);
        EXPECT_EQ(v->state(), QVBattleView::kIntro);
        EXPECT_TRUE(v->units().empty());
    }
    std::string error;
    auto in = QVBattleSimInput::read(R"({"report": {"attack_type": 5, "attacker": )" + side({{1, 3}}) + R"(, "defender": )" +
                                         side({{2, 3}}) + "}, " + kRows + ", " + props() + "}",
                                     &error);
    ASSERT_TRUE(in) << error;
    auto v = QVBattleView::initWithWidth(1024, 768, 0);
    v->startBattleWithBattleReport(in->report);
    // Taken before the view is released. The weak pointer keeps nothing alive, so its expiry shows
    // that the last owner has let the battle go.
    std::weak_ptr<QVBattle> battle = v->battle();
    v.reset();
    // The run finishes on its thread; its delivery finds no view and nothing happens.
    EXPECT_TRUE(loop->runUntil([&] { return battle.expired(); }, 30.0));
    // Runs whatever is still queued, so that a late delivery to the released view happens here,
    // within the test.
    loop->runUntilIdle();

    auto held = QVBattleView::initWithWidth(1024, 768, 0);
    held->startBattleWithBattleReport(in->report);
    // Steps the view without running the loop. When the loop then delivers the result, the stacks
    // appear and the view is still in its intro.
    for (int i = 0; i < 5 && held->units().empty(); ++i) held->step(kFrame);
    ASSERT_TRUE(loop->runUntil([&] { return !held->units().empty(); }, 30.0));
    EXPECT_EQ(held->state(), QVBattleView::kIntro);
    platform::MainLoop::setMain(nullptr);
}

// With no report there is nothing to wait for: one step takes the view past intro, turns and outro
// to the end, and the delegate is still told once.
TEST_F(BattleReplay, AViewWithoutAReportEndsOnTheNextFrame) {
    auto v = QVBattleView::initWithWidth(1024, 768, 0);
    recorder->view = v;
    v->setDelegate(recorder);
    v->startBattleWithBattleReport(nullptr);
    v->step(kFrame);
    EXPECT_EQ(v->state(), QVBattleView::kDone);
    EXPECT_EQ(recorder->calls, 1);
}

TEST_F(BattleReplay, RowsAndOffsetsOfBothLayouts) {
    // Horizontal: a side's stacks one half sprite apart, centred on the line.
    const float ys[] = {-256, -128, 0};
    // The stacks lie 128 apart from -256 to 0, with the middle one at -128. The row of 5 does not
    // show: x stays 0 in this layout.
    for (int i = 0; i < 3; ++i) {
        const SPPoint p = QVBattleView::fieldOffset(QVBattleView::kHorizontal, 5, i, 9, true, 3);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, ys[i]) << i;
    }
    // Isometric: the inner sums are floats before the outer factor.
    const double K = QVBattleView::kIsoK;
    // For an attacker the factor of 256 is index minus row in x and index plus row in y; for a
    // defender the sign of the row turns round, so row 2, index 1 gives 3 and -1. Half of n is
    // then taken off both. Defenders are also moved 150 along the line, which is (129.9, -75).
    const struct {
        int row, index, n;
        bool attacker;
        double innerX, innerY;
    } iso[] = {
        {0, 0, 1, true, K * 256 * 0 - K * 256 * 0.5, 0.5 * 256 * 0 - 0.5 * 256 * 0.5},
        {1, 0, 2, true, K * 256 * -1 - K * 256 * 1.0, 0.5 * 256 * 1 - 0.5 * 256 * 1.0},
        {2, 1, 3, false, K * 256 * 3 - K * 256 * 1.5 + 129.903810567, 0.5 * 256 * -1 - 0.5 * 256 * 1.5 - 75},
    };
    for (const auto& c : iso) {
        const SPPoint p = QVBattleView::fieldOffset(QVBattleView::kIsometric, c.row, c.index, c.n, c.attacker, 0);
        // The inner sum has to be narrowed to float before the multiplication, as in the code
        // under test, or the exact comparison could fail in the last digit.
        EXPECT_EQ(p.x, static_cast<float>(K * static_cast<float>(c.innerX))) << c.row << "," << c.index;
        EXPECT_EQ(p.y, static_cast<float>(K * static_cast<float>(c.innerY))) << c.row << "," << c.index;
    }
    const SPPoint first = QVBattleView::fieldOffset(QVBattleView::kIsometric, 0, 0, 1, true, 0);
    // Worked by hand: the inner x is -128 K, and times K, whose square is 0.75, it is -96. The
    // inner y is -64, which times K is about -55.4.
    EXPECT_NEAR(first.x, -96.0, 0.05);
    EXPECT_NEAR(first.y, -55.4, 0.05);
}

// The zoom is twice the smaller ratio of viewport to box: a 20 by 20 box in 1000 by 500 gives 2
// times 25, or 50. The camera's x is the middle of the second pair of bounds over 200, its y the
// middle of the first pair over 100. In the second case the middles are 100 and 400, which gives
// (2, 1).
TEST_F(BattleReplay, FramingFitsTheViewportAtTwiceTheRatioWithinTheLimits) {
    const float big = std::numeric_limits<float>::max();
    const struct {
        QVBattleBounds bounds;
        float minZoom, maxZoom;
        float x, y, zoom;
    } cases[] = {
        {{-10, 10, -10, 10}, -big, big, 0, 0, 2 * std::min(1000.0f / 20, 500.0f / 20)},
        {{-100, 300, 200, 600}, -big, big, 2, 1, 2 * std::min(1000.0f / 400, 500.0f / 400)},
        {{0, 10, 0, 10}, 0.5f, 3, 0.025f, 0.05f, 3},        // the upper limit
        {{0, 1e6f, 0, 1e6f}, 0.5f, 3, 2500, 5000, 0.5f},  // the lower limit
        {{0, 10, 0, 10}, 5, 3, 0.025f, 0.05f, 5},           // the upper limit first, then the lower wins
    };
    for (const auto& c : cases) {
        QVPlanePoint p;
        float zoom = 0;
        // The upper limit is applied before the lower one. In the last case a zoom of 100 is cut
        // to 3 and then raised to 5, so the minimum wins when the two contradict each other.
        QVBattleView::cameraFraming(c.bounds, {{0, 0}, {1000, 500}}, c.minZoom, c.maxZoom, p, zoom);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
        EXPECT_FLOAT_EQ(zoom, c.zoom);
    }
}

TEST_F(BattleReplay, TheCameraFramesTheEmptyFieldLiftsTheWorldBoundsAndWaitsOutAGlide) {
    // A circle of radius 5 around (1000, 1000) does not contain the origin. The camera can reach
    // (0, 0) only if the bounds are lifted for the move.
    camera->setWorldBounds(QVCircularWorldBounds::initWithRadius(5, 1000, 1000, true));
    auto v = QVBattleView::initWithWidth(1024, 768, 0);
    v->viewport = {{0, 0}, {1000, 500}};
    v->minZoom = -std::numeric_limits<float>::max(), v->maxZoom = std::numeric_limits<float>::max();
    v->updateCameraPosition();
    // Every stack gone or waiting: the 20 by 20 box around the origin, outside the world's bounds.
    EXPECT_EQ(v->battleBounds(), (QVBattleBounds{-10, 10, -10, 10}));
    EXPECT_EQ(camera->cameraPos().x, 0.0f);
    EXPECT_EQ(camera->cameraPos().y, 0.0f);
    EXPECT_FLOAT_EQ(camera->zoom(), 50.0f);
    EXPECT_TRUE(camera->worldBounds()) << "the bounds are back after the move";

    camera->smoothZoomFromPoint({0, 0}, {3, 3}, 1, 1.0);
    // This viewport would give a zoom of 10 for the empty field, so an update made during the
    // glide would show in the next check.
    v->viewport = {{0, 0}, {100, 100}};
    v->updateCameraPosition();
    EXPECT_FLOAT_EQ(camera->zoom(), 50.0f) << "nothing while the camera glides";
    // Ends the glide, since updates are skipped while it runs and the NaN case below would then
    // pass for the wrong reason.
    camera->cancelSmoothZoom();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A viewport of NaN makes the zoom NaN as well. The camera is set to 0.75 first, a value no
    // framing here produces, so any write to it would be noticed.
    v->viewport = {{0, 0}, {nan, nan}};
    camera->setZoom(0.75f);
    v->updateCameraPosition();
    EXPECT_FLOAT_EQ(camera->zoom(), 0.75f) << "a framing without a finite zoom is not given to the camera";
}

TEST_F(BattleReplay, TheSceneAnnouncesTheReplayAndItsEnd) {
    struct Listener : platform::Object {
        std::vector<std::string> seen;
        void on(QVEvent& e) { seen.push_back(e.eventType()); }
    };
    auto listener = std::make_shared<Listener>();
    auto& b = QVBroadcaster::sharedInstance();
    // The listeners have to be in place before the scene is made, because the opening event is
    // sent while initWithWidth runs.
    b.addEventListener(&Listener::on, listener, QVBattleScene::kBeginsEvent);
    b.addEventListener(&Listener::on, listener, QVBattleScene::kDoneEvent);
    auto scene = std::make_shared<QVBattleScene>();
    scene->initWithWidth(1024, 768, platform::Value(platform::Dictionary{}));
    ASSERT_TRUE(scene->battleView());
    EXPECT_EQ(scene->battleView()->orientation(), QVBattleView::kHorizontal);
    EXPECT_EQ(scene->battleView()->parent(), scene.get());
    EXPECT_EQ(listener->seen, (std::vector<std::string>{QVBattleScene::kBeginsEvent}));
    // The scene has no report, so a single step ends the replay and the closing event follows.
    scene->battleView()->step(kFrame);  // no report: nothing to replay
    EXPECT_EQ(listener->seen, (std::vector<std::string>{QVBattleScene::kBeginsEvent, QVBattleScene::kDoneEvent}));

    auto iso = std::make_shared<QVBattleScene>();
    // The presence of the key decides, not its value: even false selects the isometric layout,
    // while the empty dictionary above gives the horizontal one.
    iso->initWithWidth(1024, 768, platform::Value(platform::Dictionary{{"isometric", platform::Value(false)}}));
    EXPECT_EQ(iso->battleView()->orientation(), QVBattleView::kIsometric) << "any value under the key";
}

}  // namespace
