// Fortifications and bunkers in the replay: their definitions, the health they show between and
// during turns, their explosion and their removal.
#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVBattleBuildingView.h"
#include "scenegraph/SPTextField.h"

namespace {
using namespace battleparts;

// Keeps the two callbacks in the order they arrive, so a test can tell a building that exploded
// first from one that was simply removed.
struct BuildingEvents : QVBattleBuildingViewProtocol {
    void buildingViewWillExplode(QVBattleBuildingView&) override { seen.push_back("explode"); }
    void buildingViewWasDestroyed(QVBattleBuildingView&) override { seen.push_back("destroyed"); }
    std::vector<std::string> seen;
};

// Builds buildings from a list of turns and brings them to the start of turn 0. Tests then drive
// them by hand: advanceTurn() applies a snapshot, receiveDirectDamage() a hit, and advanceTime()
// the frame in which a hit shows or an explosion starts.
class BattleBuildings : public BattlePartsTest {
protected:
    // Each pair is one turn's health and destroyed flag, in turn order. The orientation picks the
    // layout: 0 is the side view, 1 the isometric one.
    std::shared_ptr<QVBattleBuildingView> building(std::int32_t type, std::vector<std::pair<double, bool>> turns,
                                                   std::int32_t orientation = 0) {
        std::vector<QVBattleBuildingSnapshot> snapshots;
        for (auto [health, destroyed] : turns) snapshots.emplace_back(QVBattleBuildingModel(type, 1, health, destroyed));
        auto v = QVBattleBuildingView::initWithDelegate(events, type, 1, snapshots,
                                                        QVBattleFieldInfo::initWithOrientation(orientation, {30, 40}, 0.375f));
        // The parent gives the removal test something to check: parent() is null only once the
        // view has taken itself out.
        field->addChild(v);
        v->setup(0);
        v->waitForBattle();
        v->goIdle();
        v->startBattle();
        v->advanceTurn(0);
        return v;
    }
    // Needs a building with a placard; type 9999 has none, so calling this on one would
    // dereference null.
    std::string shownAmount(const QVBattleBuildingView& v) { return v.placard()->amountTextField()->text(); }

    // Shared by every building in a test, so a second building's events follow the first's unless
    // the list is cleared.
    std::shared_ptr<BuildingEvents> events = std::make_shared<BuildingEvents>();
    std::shared_ptr<SPSprite> field = SPSprite::create();
};

TEST_F(BattleBuildings, DefinitionsReadTheirLayoutsAndLogBadValuesOnce) {
    auto fort = QVBattleBuildingDefinition::definitionWithType(9998);
    EXPECT_EQ(fort->description(), "[9998] : fort");
    ASSERT_EQ(fort->settings().size(), 2u);
    // The settings are keyed by the orientation that the field info carries.
    const auto& h = fort->settings().at(0);
    EXPECT_EQ(h.placement, (QVBattlePoint{10, -4}));
    EXPECT_EQ(h.placardOffset, (QVBattlePoint{10.7f, -3.2f}));
    EXPECT_EQ(fort->settings().at(1).placement, (QVBattlePoint{1, 2})) << "\"vertical\" is the isometric layout";
    EXPECT_EQ(fort->settings().at(1).hitbox, (QVBattleRect{-20, -10, 40, 0}));
    // Asking again must not log again: each type is looked up at least twice here, yet the counts
    // below stay at 1.
    QVBattleBuildingDefinition::definitionWithType(9998);
    QVBattleBuildingDefinition::definitionWithType(9999);
    QVBattleBuildingDefinition::definitionWithType(9999);
    EXPECT_EQ(logged("\"hitbox\" of buildings.json 9998 has 3 of 4 numbers"), 1);
    EXPECT_EQ(logged("\"hitbox\" of buildings.json 9999 is not an array"), 1);
    // An unknown type still yields a definition, only one without layouts.
    EXPECT_TRUE(QVBattleBuildingDefinition::definitionWithType(4)->settings().empty());
}

TEST_F(BattleBuildings, AFortificationShowsSnapshotHealthBetweenTurnsAndHitsLive) {
    auto fort = building(9998, {{1000, false}, {400, false}, {400, false}});
    ASSERT_TRUE(fort->placard());
    // The placard hangs in a layer of its own, not under the building, so removing the building
    // has to detach it separately.
    EXPECT_EQ(fort->placard()->parent(), placards->layer.get());
    EXPECT_TRUE(fort->placard()->isMeter() == false);
    EXPECT_EQ(shownAmount(*fort), "1000");
    fort->advanceTurn(1);
    EXPECT_EQ(shownAmount(*fort), "400");
    EXPECT_DOUBLE_EQ(fort->healthPercent(), 0.4);
    // 400 - 50.7 leaves 349.3, shown as the whole number 349 after the next frame. The second
    // argument does not lower the health.
    fort->receiveDirectDamage(50.7, 99);
    fort->advanceTime(0.1);
    EXPECT_EQ(shownAmount(*fort), "349");
    // A turn without a snapshot reads the last one.
    fort->advanceTurn(7);
    // 400 of the first turn's 1000; the live hit of 50.7 no longer counts once a turn has been
    // applied.
    EXPECT_DOUBLE_EQ(fort->healthPercent(), 0.4);

    auto bunker = building(9999, {{500, false}, {10, false}});
    bunker->advanceTurn(1);
    // The snapshot's 10 of 500 would be 0.02, but this type does not show its loss between turns.
    EXPECT_DOUBLE_EQ(bunker->healthPercent(), 1.0);
    EXPECT_FALSE(bunker->placard());
}

TEST_F(BattleBuildings, ABuildingAtZeroTakesItsHealthBackUnlessTheSnapshotSaysDestroyed) {
    auto standing = building(9998, {{1000, false}, {300, false}});
    // No frame runs between the hit and the turn change, so no explosion starts and the snapshot
    // alone decides what becomes of the building.
    standing->receiveDirectDamage(1000, 0);
    standing->advanceTurn(1);
    EXPECT_EQ(standing->health(), 300);
    EXPECT_EQ(shownAmount(*standing), "300");

    auto fallen = building(9998, {{1000, false}, {0, true}});
    fallen->receiveDirectDamage(1000, 0);
    fallen->advanceTurn(1);
    EXPECT_TRUE(fallen->isDestroyed()) << "destroyed at once, without an explosion";
    EXPECT_FALSE(fallen->parent());
    EXPECT_FALSE(fallen->placard()->parent());
    // The list also covers the standing building above, which therefore sent no event.
    EXPECT_EQ(events->seen, (std::vector<std::string>{"destroyed"}));
}

TEST_F(BattleBuildings, ExplosionHidesTheArtAfterItsDelayAndEndsWithTheEffect) {
    // With a Death effect: hidden after "hideDelay", removed once the effect has finished.
    auto fort = building(9998, {{1000, false}, {0, true}});
    // The turn comes before the damage here. The destroyed flag alone does not remove a building
    // that still has health, so the next frame can start the explosion.
    fort->advanceTurn(1);
    fort->receiveDirectDamage(2000, 0);
    fort->advanceTime(0.1);
    EXPECT_TRUE(fort->isExploding());
    // Damage beyond the remaining health stops at 0 instead of going negative.
    EXPECT_EQ(fort->health(), 0);
    EXPECT_FALSE(fort->placard()->visible());
    ASSERT_TRUE(fort->deathEmitter());
    auto& manager = QVEmitterManager::sharedInstance();
    double t = 0;
    // The limit of 5 seconds ends the loop if the effect never completes; the check after it then
    // fails.
    while (!fort->isDestroyed() && t < 5) {
        manager.advanceTime(0.1);
        // Read after the emitters' step and before the fort's, so it is the state the fort acts on
        // in this same frame.
        const bool completed = fort->deathEmitter()->isCompleted();
        fort->advanceTime(0.1);
        t += 0.1;
        // The frame near 0.5 is left unchecked, because adding up 0.1 is inexact and the art may
        // change on either side of it.
        if (t < 0.45) {
            EXPECT_TRUE(fort->animatedSprite()->visible()) << t;
        } else if (t > 0.55) {
            EXPECT_FALSE(fort->animatedSprite()->visible()) << t;
        }
        EXPECT_EQ(fort->isDestroyed(), completed) << t;
    }
    EXPECT_TRUE(fort->isDestroyed());
    EXPECT_EQ(events->seen, (std::vector<std::string>{"explode", "destroyed"}));

    // Without one ("9999" has no Death event): gone the frame after the explosion starts.
    events->seen.clear();
    auto bunker = building(9999, {{100, false}, {0, true}});
    bunker->advanceTurn(1);
    bunker->receiveDirectDamage(100, 0);
    // The first frame only starts the explosion; the removal waits for the second.
    bunker->advanceTime(0.1);
    EXPECT_TRUE(bunker->isExploding());
    bunker->advanceTime(0.1);
    EXPECT_TRUE(bunker->isDestroyed());
    EXPECT_EQ(events->seen, (std::vector<std::string>{"explode", "destroyed"}));
}

TEST_F(BattleBuildings, HitPointsStayInTheHitbox) {
    auto fort = building(9998, {{1000, false}});
    // Repeated because the offset may differ from call to call.
    for (int i = 0; i < 20; ++i) {
        const SPPoint p = fort->hitboxOffset();  // hitbox (4, 5, 0.5, 1): the range across is empty
        EXPECT_EQ(xy(p), (std::pair<float, float>{4, 5}));
    }
    auto isometric = building(9998, {{1000, false}}, 1);  // (-20, -10, 40, 0)
    for (int i = 0; i < 50; ++i) {
        const SPPoint p = isometric->hitboxOffset();
        // Whole steps from -20 across a width of 40, with the far edge left out: -20 + 39 = 19.
        // The height of 0 keeps y at -10.
        EXPECT_TRUE(p.x >= -20 && p.x <= 19 && p.x == std::trunc(p.x)) << p.x;
        EXPECT_EQ(p.y, -10);
    }
}

TEST_F(BattleBuildings, LayoutMirrorsTheDefendersArtAndFramesItsFootprint) {
    auto fort = building(9998, {{1000, false}});
    EXPECT_EQ(fort->currentAnimationName(), "fort_E_Idle");
    EXPECT_EQ(fort->buildingSprite()->scaleX(), -1.0f);
    EXPECT_EQ(fort->pivotX(), -512.0f);
    EXPECT_EQ(fort->buildingSprite()->x(), -256.0f);
    // The pivot of -512 does not alter the position, which stays at the field point given in
    // building().
    EXPECT_EQ(xy({fort->x(), fort->y()}), (std::pair<float, float>{30, 40}));
    const QVBattleBounds b = fort->boundsForCamera();
    // X = 30 + 512 (the pivot is -512): from X - 512 to X + 512 - 256.
    EXPECT_EQ(b, (QVBattleBounds{40, 40 + 512, 30, 542 + 256}));
    // The layout's 10.7 is moved by 512 to make up for the pivot of -512; y has no pivot to
    // offset.
    EXPECT_EQ(xy(fort->placard()->offset()), (std::pair<float, float>{10.7f + 512, -3.2f}));

    auto isometric = building(9998, {{1000, false}}, 1);
    EXPECT_EQ(isometric->currentAnimationName(), "fort_SW_Idle");
    EXPECT_EQ(isometric->buildingSprite()->scaleX(), 1.0f);
    EXPECT_EQ(isometric->pivotY(), 512.0f);
    EXPECT_TRUE(isometric->placard()->isMeter());
}

TEST_F(BattleBuildings, ABuildingWithoutArtLogsItAndStillTakesItsTurns) {
    // Made directly, without a parent or the idle steps of building(). The log is checked before
    // setup(), so the art is looked for during creation.
    auto unknown = QVBattleBuildingView::initWithDelegate(events, 4242, 1, {QVBattleBuildingSnapshot(QVBattleBuildingModel(4242, 1, 10, false))},
                                                          QVBattleFieldInfo::initWithOrientation(0, {}, 0.375f));
    EXPECT_EQ(logged("Couldn't load animation: _E_Idle"), 1);
    EXPECT_FALSE(unknown->placard());
    unknown->setup(0);
    unknown->startBattle();
    unknown->advanceTurn(0);
    unknown->advanceTime(0.1);
    EXPECT_EQ(unknown->health(), 10);
    // With no layout there is no hitbox, and the offset falls back to the origin.
    EXPECT_EQ(xy(unknown->hitboxOffset()), (std::pair<float, float>{0, 0}));
}

}  // namespace
