// Replay stacks: where they stand and move each turn, the shots their fire events launch (only the
// last volley hurts), the counts they show, and how they die or run.
#include <cmath>
#include <limits>

#include <map>
#include <regex>
#include <tuple>

#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleFloatingBatch.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleTrace.h"
#include "game/battle/QVBattleUnitView.h"
#include "game/battle/QVBattleView.h"
#include "game/map/QVCamera.h"
#include "game/records/QVUnit.h"
#include "scenegraph/SPTextField.h"

namespace {
using namespace battleparts;
using Pair = std::pair<float, float>;

// Builds one snapshot with the same health in both figures, so a stack begins a turn with no
// difference between plain health and health after flee deaths. With 10 health per unit and counts
// rounded up, 100 health shows as 10 units, 40 as 4 and 85 as 9.
QVBattleUnitSnapshot snap(std::int32_t unitId, std::int32_t side, double health, double position, std::int32_t faction = 0) {
    QVBattleUnitModel m;
    m.setUnit(QVUnit::initWithUnitId(unitId, 1));
    m.side = side;
    m.faction = faction;
    m.health = health;
    m.healthAfterFleeDeathPercent = health;
    m.healthPerUnit = 10;
    m.position = position;
    m.roundUnitCountUp = true;
    return QVBattleUnitSnapshot(m);
}

// One turn's action with a single unit target. The 0.5 gives the hit a second, smaller figure:
// damage 30 takes 30 from the target's health but 15 from its health after flee deaths, which the
// shown count follows. The result is optional because a stack's action list may have turns without
// an action.
std::optional<QVBattleAction> attack(std::int32_t unitId, std::int32_t side, std::int32_t targetId, std::int32_t targetSide,
                                     double damage) {
    QVBattleAction a;
    a.unitId = unitId;
    a.side = side;
    auto t = QVBattleAttackTarget::unitTarget(targetId, targetSide, damage);
    t.updateDamageAfterFleeDeathPercent(0.5);
    a.attackTargets.push_back(t);
    return a;
}

// The battle view's side of the stacks: it turns fire events into shots at the views it knows.
struct Battle : QVBattleUnitViewProtocol {
    // Looks the target up by unit id and side, since the event carries no view. A target that
    // matches no living view launches nothing, so a test must have built the target stack before
    // the shooter's fire events play.
    void unitViewAttacksTarget(QVBattleUnitView& view, const QVBattleAttackTarget& target, SPPoint offset) override {
        // The views are held weakly: this recorder must not keep a destroyed stack alive, and an
        // expired entry is passed over.
        for (const auto& weak : views) {
            auto v = weak.lock();
            if (!v || v->unitId() != target.unitId || v->side() != target.side) continue;
            auto shot = view.launchProjectileWithTarget(v, static_cast<float>(target.damage),
                                                        static_cast<float>(target.damageAfterFleeDeathPercent), offset);
            // Launching at once fixes the flight's end before the shot is recorded; the shot then
            // stands still until flyShots gives it frames.
            shot->launchWithTarget(v, offset);
            shots.push_back(shot);
            // The muzzle is read back from the shot, so the tests check the offset that went
            // through the fire event and the shooter's view, not the argument seen here.
            muzzles.push_back(xy(shot->sourceOffset()));
            damages.push_back(shot->damage());
        }
    }
    // The three callbacks append to one list, so a test can check the order of a stack's last
    // events as well as their presence.
    void unitViewWillExplode(QVBattleUnitView& v) override { seen.push_back("explode " + v.key()); }
    void unitViewWillFlee(QVBattleUnitView& v) override { seen.push_back("flee " + v.key()); }
    void unitViewWasDestroyed(QVBattleUnitView& v) override { seen.push_back("destroyed " + v.key()); }
    // Gives the shots 100 frames of 0.1 s, 10 s in all. That covers the short flights here plus
    // the further frame on which a shot that has arrived deals its damage.
    void flyShots() {
        for (int i = 0; i < 100; ++i)
            for (const auto& s : shots) s->advanceTime(0.1);
    }

    std::vector<std::weak_ptr<QVBattleUnitView>> views;
    std::vector<std::shared_ptr<QVProjectile>> shots;
    std::vector<Pair> muzzles;
    std::vector<double> damages;
    std::vector<std::string> seen;
};

class BattleUnitViews : public BattlePartsTest {
protected:
    // Makes a stack that is ready for its first turn. Snapshot k holds the figures at the start of
    // turn k and snapshot k + 1 the place to reach by its end, so positions 0 and 20 make a walk
    // in turn 0. Positions are scaled by 0.375 on screen, and the line of battle lies at y -128.
    std::shared_ptr<QVBattleUnitView> stack(std::vector<QVBattleUnitSnapshot> snapshots,
                                            std::vector<std::optional<QVBattleAction>> actions = {}, bool willNotFlee = true,
                                            std::int32_t orientation = 0) {
        auto v = QVBattleUnitView::initWithDelegate(battle, willNotFlee, std::move(snapshots), std::move(actions),
                                                    QVBattleFieldInfo::initWithOrientation(orientation, {0, -128}, 0.375f));
        // Registered with the recorder that is current now. A test that swaps in a new one must do
        // so before it makes its stacks.
        battle->views.push_back(v);
        field->addChild(v);
        // The order is that of a replay: the view takes its first snapshot, stands idle, and then
        // the battle starts. The tests call advanceTurn only after this.
        v->setup(0);
        v->goIdle();
        v->startBattle();
        return v;
    }
    // Frames of 1/16 s, so that every frame of a one-second attack is entered.
    static void play(QVBattleUnitView& v, double seconds) {
        // 0.0625 is exact in binary, so the steps add up without drift: 1.25 s gives 20 frames and
        // 1.5 s gives 24. The small margin keeps a length that is a hair too long from adding a
        // frame.
        for (double t = 0; t < seconds - 1e-9; t += 0.0625) v.advanceTime(0.0625);
    }
    std::string shownCount(const QVBattleUnitView& v) { return v.placard()->amountTextField()->text(); }

    std::shared_ptr<Battle> battle = std::make_shared<Battle>();
    std::shared_ptr<SPSprite> field = SPSprite::create();
};

TEST_F(BattleUnitViews, OnlyTheLastVolleyOfATurnCarriesDamage) {
    struct Case {
        std::int32_t unit;
        std::vector<Pair> muzzles;
        std::vector<double> damages;
        // The plain health left once the shots have landed: 100 - 30 = 70 when the third volley
        // flies, and 100 when the attack ends before it.
        double targetHealthAfterShots;
    } cases[] = {
        // Three fire events among malformed ones ("fire", "fire:x,y", "boom:1,1"): the third hurts.
        {1, {{1, 2}, {3, 4}, {5, 6}}, {0, 0, 30}, 70},
        // The attack ends after one of its three fire events: no damage from this view this turn.
        {2, {{0, 0}}, {0}, 100},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, or the muzzles and damages of the first unit would still
        // be in the lists compared for the second.
        battle = std::make_shared<Battle>();
        auto shooter = stack({snap(c.unit, 0, 100, 0), snap(c.unit, 0, 100, 0)}, {attack(c.unit, 0, 1, 1, 30)});
        // The second snapshot holds 40, which is neither 70 nor 100, so the checks after the next
        // turn start can tell the simulation's figure from what the shots left behind.
        auto target = stack({snap(1, 1, 100, 10), snap(1, 1, 40, 10)});
        shooter->advanceTurn(0);
        target->advanceTurn(0);
        EXPECT_EQ(shooter->animationState(), QVBattleUnitView::kAnimAttack);
        // The well-formed fire events are counted when the turn starts. Both units begin with
        // three, also the one whose attack stops after its first.
        EXPECT_EQ(shooter->nAttacksLeft(), 3);
        // Covers the one-second attack and a quarter second more, so the stack is back in its idle
        // animation while the turn of 1.5 s is still running.
        play(*shooter, 1.25);
        EXPECT_EQ(battle->muzzles, c.muzzles) << c.unit;
        EXPECT_EQ(battle->damages, c.damages) << c.unit;
        // The end of the attack clears what is left: the second unit fired once, yet neither
        // attacks nor targets may carry over into the next turn.
        EXPECT_EQ(shooter->nAttacksLeft(), 0);
        EXPECT_TRUE(shooter->attackTargets().empty());
        EXPECT_EQ(shooter->animationState(), QVBattleUnitView::kAnimIdle);
        // Damage is dealt by the shots and not by the fire events, so the target's health can be
        // read only after the flights.
        battle->flyShots();
        EXPECT_EQ(target->health(), c.targetHealthAfterShots) << c.unit;
        // The count follows the health after flee deaths: 100 - 15 = 85, or 8.5 units, shown as 9.
        // The plain 70 would show as 7.
        EXPECT_EQ(shownCount(*target), c.targetHealthAfterShots == 70 ? "9" : "10") << "85 after flee deaths, rounded up";
        // The next turn's snapshot sets the figures the simulation computed.
        target->advanceTurn(1);
        // The snapshot replaces the health instead of adding to it, so both cases end at 40
        // whatever the shots did before.
        EXPECT_EQ(target->health(), 40);
        EXPECT_EQ(shownCount(*target), "4");
    }
}

TEST_F(BattleUnitViews, AStackCoversItsTurnsDistanceInTheTurnTime) {
    auto v = stack({snap(1, 0, 100, 0), snap(1, 0, 100, 20)});  // 20 * 0.375 = 7.5 on screen
    v->advanceTurn(0);
    EXPECT_EQ(v->animationState(), QVBattleUnitView::kAnimWalk);
    // The speed comes from the distance and the turn time: 7.5 on screen in 1.5 s is 5 per second.
    EXPECT_EQ(v->velocity(), 5.0f);
    v->advanceTime(0.75);
    // A frame time that is negative or not a number counts as none.
    v->advanceTime(-1);
    v->advanceTime(std::numeric_limits<double>::quiet_NaN());
    // Half the turn has passed: 0.75 * 5 = 3.75. Had the NaN frame been added, the position would
    // be NaN from here on.
    EXPECT_EQ(v->currentPosition(), 3.75f);
    EXPECT_FALSE(v->battleActionsCompleted());
    v->advanceTime(0.75);
    // Compared exactly, because the stack must stand on the snapshot's place at the end of a turn;
    // a small error kept here would add up over a battle.
    EXPECT_EQ(v->currentPosition(), 7.5f);
    EXPECT_TRUE(v->battleActionsCompleted());
    EXPECT_EQ(xy({v->x(), v->y()}), (Pair{7.5f, -128}));
    EXPECT_EQ(v->animationState(), QVBattleUnitView::kAnimIdle);
}

TEST_F(BattleUnitViews, WithoutAUsableTurnTimeStacksStandAtOnceAndRunnersStay) {
    for (double turnTime : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        properties->battleAnimTurnTime = turnTime;
        // The third snapshot repeats the second, so turn 1 has no walk of its own and a change of
        // position after it could come only from the flight.
        auto v = stack({snap(1, 0, 100, 0), snap(1, 0, 100, 20), snap(1, 0, 100, 20)}, {}, false);
        v->advanceTurn(0);
        // The stack is at its end place as soon as the turn starts, before a single frame. A
        // distance over such a turn time has no usable speed, so the velocity is 0 and the turn
        // counts as completed.
        EXPECT_EQ(v->currentPosition(), 7.5f) << turnTime;
        EXPECT_EQ(v->velocity(), 0.0f) << turnTime;
        EXPECT_TRUE(v->battleActionsCompleted());
        v->advanceTurn(1);
        v->flee();
        play(*v, 1);
        // The flight's speed is also derived from the turn time. Without a usable one the runner
        // stays at 7.5 through a whole second of frames.
        EXPECT_EQ(v->currentPosition(), 7.5f) << turnTime;
    }
}

// In layout 0 both sides share the east-facing art and side 1 is mirrored by a scale of -1. In
// layout 1 each side has art of its own, so neither is mirrored.
TEST_F(BattleUnitViews, SidesFaceEachOtherInBothLayouts) {
    struct Case {
        std::int32_t orientation, side, faction;
        const char* animation;
        float scaleX, pivotX, pivotY;
        std::int32_t placardType;
        Pair placardOffset;
        QVBattleBounds bounds;
    } cases[] = {
        // Horizontal: x 0, y -128; the front edge stands on the line.
        {0, 0, 0, "tank_E_Idle", 1, 256, 0, QVBattlePlacard::kOwnArrow, {5 - 256, 30}, {-128, 128, -256, 0}},
        {0, 1, 2, "tank_E_Idle", -1, -256, 0, QVBattlePlacard::kEnemyArrow, {5 + 256, 30}, {-128, 128, 0, 256}},
        {1, 0, 0, "tank_NE_Idle", 1, 256, 0, QVBattlePlacard::kMeter, {6 - 256, 34}, {-128, 128, -256, 0}},
        {1, 1, 2, "tank_SW_Idle", 1, -256, 256, QVBattlePlacard::kMeter, {-6 + 256, -256 + 34}, {-384, -128, 0, 256}},
    };
    for (const auto& c : cases) {
        auto v = stack({snap(1, c.side, 100, 0, c.faction)}, {}, true, c.orientation);
        EXPECT_EQ(v->animatedSprite()->currentAnimationName(), c.animation);
        // The shadow's animation is named after the body's, with the last four letters, "Idle",
        // exchanged: "tank_E_Idle" goes with "tank_E_Shadow".
        EXPECT_EQ(v->shadowSprite()->currentAnimationName(), std::string(c.animation).replace(std::string(c.animation).size() - 4, 4, "Shadow"));
        EXPECT_EQ(v->unitSprite()->scaleX(), c.scaleX) << c.animation << c.side;
        EXPECT_EQ(v->pivotX(), c.pivotX) << c.animation << c.side;
        EXPECT_EQ(v->pivotY(), c.pivotY) << c.animation << c.side;
        EXPECT_EQ(v->placard()->type(), c.placardType);
        EXPECT_EQ(v->placard()->alignment(), c.side);
        EXPECT_EQ(xy(v->placard()->offset()), c.placardOffset) << c.animation << c.side;
        // The placard hangs in the shared placard layer and not under its stack, so removing the
        // stack from the field does not by itself remove the placard.
        EXPECT_EQ(v->placard()->parent(), placards->layer.get());
        // The vertical range starts at y -128 less the pivot and spans 256: a pivot of 0 gives
        // -128 to 128, and the 256 of the last case gives -384 to -128.
        EXPECT_EQ(v->boundsForCamera(), c.bounds) << c.animation << c.side;
        EXPECT_EQ(v->key(), "1_" + std::to_string(c.side));
    }
    auto intro = QVBattleUnitView::initAsIntroUnitWithUnitId(1, 0, 25, QVBattleFieldInfo::initWithOrientation(1, {}, 0.375f));
    EXPECT_EQ(intro->state(), QVBattleUnitView::kIdle);
    // An intro unit has a fixed amount and no snapshots. Starting a turn must leave that amount
    // alone and not look for a snapshot.
    intro->advanceTurn(0);
    EXPECT_EQ(intro->unitsLeft(), 25);
    EXPECT_EQ(shownCount(*intro), "25");
}

TEST_F(BattleUnitViews, AFleeingWinnerRunsBackUnderItsLootIcons) {
    auto v = stack({snap(1, 0, 100, 0), snap(1, 0, 100, 20)}, {}, false);
    v->advanceTurn(0);
    // Plays turn 0 to its end, so the flight starts from 7.5 and the distances below can be worked
    // out from there.
    play(*v, 1.5);
    const std::vector<std::int32_t> icons = {1, 2, 3};
    v->fleeAndShowResources(&icons);
    EXPECT_EQ(battle->seen, (std::vector<std::string>{"flee 1_0"}));
    EXPECT_EQ(v->unitSprite()->scaleX(), -1.0f) << "turned back";
    EXPECT_EQ(v->animationState(), QVBattleUnitView::kAnimWalk);
    ASSERT_TRUE(v->floatingBatch());
    EXPECT_EQ(v->floatingBatch()->y(), -128.0f);
    // 12 frames are 0.75 s, long enough for the three icons to have appeared one after another.
    // They alternate between 10 right and 10 left of the middle.
    for (int frame = 0; frame < 12; ++frame) v->advanceTime(0.0625);
    const auto& labels = v->floatingBatch()->activeFloatingLabels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->x(), 10.0f);
    EXPECT_EQ(labels[1]->x(), -10.0f);
    EXPECT_EQ(labels[2]->x(), 10.0f);
    // Two thirds of the type's speed, from where the turn ended, with no end.
    EXPECT_FLOAT_EQ(v->velocity(), static_cast<float>(30 / 1.5 * 0.667));
    // The velocity stays positive while the position falls: at 13.34 per second, 0.75 s leads from
    // 7.5 to about -2.5.
    EXPECT_FLOAT_EQ(v->currentPosition(), 7.5f - v->velocity() * 0.75f);
    v->advanceTurn(1);
    // The stack has two snapshots, so this turn lies beyond the last one. A runner must accept it
    // and keep its own path.
    v->advanceTurn(2);
    v->advanceTime(0.25);
    EXPECT_FLOAT_EQ(v->currentPosition(), 7.5f - v->velocity() * 1.0f) << "turns do not stop the flight";
    EXPECT_TRUE(v->isFleeing());
}

TEST_F(BattleUnitViews, AStackShotToZeroAtItsPlaceRunsOrDies) {
    for (bool willNotFlee : {false, true}) {
        battle = std::make_shared<Battle>();
        auto v = stack({snap(1, 1, 100, 0), snap(1, 1, 0, 0)}, {}, willNotFlee);
        v->advanceTurn(0);
        // Both figures drop to 0 at once and the placard hides immediately, but whether the stack
        // runs or dies is settled on its next frame.
        v->receiveDirectDamage(100, 100);
        EXPECT_FALSE(v->placard()->visible()) << "no units left";
        v->advanceTime(0.1);
        if (!willNotFlee) {
            EXPECT_TRUE(v->isFleeing());
            EXPECT_EQ(battle->seen, (std::vector<std::string>{"flee 1_1"}));
            continue;
        }
        EXPECT_TRUE(v->isExploding());
        ASSERT_TRUE(v->deathEmitter());
        auto& manager = QVEmitterManager::sharedInstance();
        // The shared emitter manager is stepped along with the view, because the death effect has
        // to play out before the stack is destroyed. The limit of 50 rounds, 5 s, makes a stack
        // that never finishes fail the test instead of hanging it.
        for (int i = 0; i < 50 && !v->isDestroyed(); ++i) {
            manager.advanceTime(0.1);
            v->advanceTime(0.1);
        }
        EXPECT_TRUE(v->isDestroyed());
        EXPECT_FALSE(v->parent());
        EXPECT_FALSE(v->placard()->parent()) << "the badge leaves the placard layer with its stack";
        EXPECT_EQ(battle->seen, (std::vector<std::string>{"explode 1_1", "destroyed 1_1"}));
    }
}

TEST_F(BattleUnitViews, ATurnStartTakesTheSnapshotsFiguresAlsoWhenTheStackIsDead) {
    // The last volley never landed: the view still holds 100 when the snapshot says 0.
    for (bool willNotFlee : {true, false}) {
        battle = std::make_shared<Battle>();
        auto v = stack({snap(1, 0, 100, 0), snap(1, 0, 0, 0)}, {}, willNotFlee);
        v->advanceTurn(0);
        // Here the zero comes from the snapshot and not from a shot. No frame is played
        // afterwards: a stack that may not flee must be destroyed within this call, and one that
        // may must already be running.
        v->advanceTurn(1);
        EXPECT_EQ(v->health(), 0) << willNotFlee;
        EXPECT_EQ(v->healthAfterFleeDeathPercent(), 0);
        EXPECT_EQ(v->unitsLeft(), 0);
        EXPECT_EQ(v->isDestroyed(), willNotFlee);
        EXPECT_EQ(v->isFleeing(), !willNotFlee);
        EXPECT_EQ(battle->seen.back(), willNotFlee ? "destroyed 1_0" : "flee 1_0");
    }
}

TEST_F(BattleUnitViews, AUnitTypeWithoutArtOrEntryStillMovesAndCounts) {
    auto v = stack({snap(3, 0, 50, 0), snap(3, 0, 50, 20)}, {attack(3, 0, 1, 1, 5)});
    EXPECT_EQ(logged("Couldn't load animation: _E_Idle"), 1);
    EXPECT_FALSE(v->animatedSprite());
    EXPECT_EQ(v->numChildren(), 0u) << "nothing visible";
    v->advanceTurn(0);
    // With no animation there are no fire events to count, so the attack in this turn's action
    // launches nothing and holds nothing up.
    EXPECT_EQ(v->nAttacksLeft(), 0);
    play(*v, 1.5);
    EXPECT_EQ(v->currentPosition(), 7.5f);
    EXPECT_EQ(shownCount(*v), "5");
    EXPECT_TRUE(battle->shots.empty());
    EXPECT_EQ(xy(v->hitboxOffset()), (Pair{0, 0}));
    // A hitbox narrower than 1 or of negative size adds nothing: unit 2's is (2, 3, 0.5, -4).
    auto gunner = stack({snap(2, 0, 50, 0)});
    // Asked ten times, so that an offset which varied between calls would show up.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(xy(gunner->hitboxOffset()), (Pair{2, 3}));
}

}  // namespace

// Stacks in range of each other from the first turn never move: each turn still waits for their
// volleys, so every attack the simulation made launches its three shots in its own turn (a
// fortification battle as well as one of two armies).
TEST_F(BattleUnitViews, AReplayInWhichNoStackMovesLaunchesEveryAttacksVolleys) {
    // The battle view works with the active camera, so one is installed here and taken out again
    // at the end, before this local one goes away.
    auto camera = QVCamera::initWithScreenWidth(1024, 768);
    camera->activate();
    // A range of 50 against a battle distance of 6 puts the armies in reach of each other from the
    // start, and a move speed of 0 keeps them in place.
    const std::string rows = R"("unit_rows": [{"id": 1, "attack_range": 50, "health": 10, "attack_damage": 3, "battle_move_speed": 0,
        "movement_priority": 1, "damage_assigning_priority": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1}],
        "shared_game_properties": {"short_distance_battle": 6, "long_distance_battle": 6, "short_battle_rounds": 3})";
    const char* reports[] = {
        R"({"attack_type": 5, "attacker": {"units": [{"unit_id": 1, "amount": 4}]}, "defender": {"units": [{"unit_id": 1, "amount": 5}]}})",
        R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "wd_battle_report_type": "wd_battle_report_type_fortification",
            "attacker": {"units": [{"unit_id": 1, "amount": 4}]}, "defender": {"units": [], "wd_fortification_initial_health": 40}})"};
    for (const char* report : reports) {
        SCOPED_TRACE(report);
        std::string error;
        auto in = QVBattleSimInput::read(std::string(R"({"report": )") + report + ", " + rows + "}", &error);
        ASSERT_TRUE(in) << error;
        in->properties->battleAnimTurnTime = 1.5;
        in->properties->postBattleTime = 0.4;
        auto battle = in->makeBattle();
        // The simulation runs to its end first; the view then replays the finished turns.
        battle->run();
        ASSERT_FALSE(battle->turns().empty());
        // Turn, shooter and target of every simulated hit, with its damage.
        std::map<std::tuple<int, std::string, std::string>, double> hits;
        for (std::size_t k = 0; k < battle->turns().size(); ++k)
            for (const auto& a : battle->turns()[k].battleActions)
                for (const auto& t : a.attackTargets) {
                    // A fortification is hit as a building and has no unit id, so its building
                    // type takes that place. Either way the key reads "number_side", the form the
                    // log uses.
                    const int target = t.attackTargetType == QVBattleAttackTarget::kUnitTarget ? t.unitId : t.buildingType;
                    hits[{static_cast<int>(k), a.key(), std::to_string(target) + "_" + std::to_string(t.side)}] = t.damage;
                }
        ASSERT_FALSE(hits.empty());
        std::map<std::string, double> start;
        for (const auto& u : battle->initialSnapshot()->unitSnapshots()) start[u.key()] = u.position;
        // Checks the premise of the test: if a stack moved, a turn could last long enough because
        // of the walk, and the wait for the volleys would go untested.
        for (const auto& turn : battle->turns())
            for (const auto& u : turn.battleSnapshotAfter->unitSnapshots()) EXPECT_EQ(u.position, start[u.key()]) << "no stack moves";

        // Leaves only this replay's lines in the log, or the launches of the first report would be
        // counted again for the second.
        log.clear();
        auto view = QVBattleView::initWithWidth(1024, 768, QVBattleView::kHorizontal);
        view->startBattleWithRunBattle(battle->report(), battle);
        // At most 5000 frames, about 167 s of battle, so a replay that stalls ends in the failed
        // check below.
        for (int f = 0; f < 5000 && view->state() != QVBattleView::kDone; ++f) view->step(1.0 / 30);
        ASSERT_EQ(view->state(), QVBattleView::kDone);

        std::map<std::tuple<int, std::string, std::string>, std::vector<std::string>> launches;
        // The groups are: 1 the state, 2 the turn, 3 the shooter, 4 the target, 5 the damage. One
        // of the three alternatives matches per line, and the matched group tells which.
        const std::regex line(R"(Battle view: (?:state (\d)|turn (\d+)|launch (\S+) at (\S+) damage (\S+)) at frame)");
        // A launch logged before the battle starts is filed under turn -1, which no simulated hit
        // has, and so fails the count at the end.
        int turn = -1;
        for (const auto& l : log) {
            std::smatch m;
            if (!std::regex_search(l, m, line)) continue;
            // Entering state 4 stands for the start of turn 0; the turn lines give the number from
            // then on.
            if (m[1].matched && m[1] == "4") turn = 0;
            else if (m[2].matched) turn = std::stoi(m[2]);
            else if (m[3].matched) launches[{turn, m[3], m[4]}].push_back(m[5]);
        }
        for (const auto& [key, damage] : hits) {
            // The damage is compared as text made from the double by the same function, so the
            // value must agree exactly and not just to a few digits. Three equal entries mean
            // three volleys within the attack's own turn.
            const auto& [k, from, to] = key;
            // The log names the attack's damage with each shot; the shots' own figures are tested above.
            EXPECT_EQ(launches[key], std::vector<std::string>(3, qvBattleHexDouble(damage)))
                << "turn " << k << ": " << from << " at " << to;
        }
        // The lookups above have added an entry for every simulated hit, launched or not. Equal
        // sizes therefore mean that no other key was launched.
        EXPECT_EQ(launches.size(), hits.size()) << "no shot the simulation did not make";
        // Both replays share the camera; a zoom left over from one must not run on into the next.
        camera->cancelSmoothZoom();
    }
    QVCamera::setActiveCamera(nullptr);
}

