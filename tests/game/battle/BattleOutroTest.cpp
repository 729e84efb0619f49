// The end of a won battle as the player sees it: past the tutorial the winning attackers turn
// back and walk off under their loot icons. Measured on the stage, through the battle view's
// world space and the map camera's framing.
#include <algorithm>
#include <optional>

#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleReport.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleFloatingBatch.h"
#include "game/battle/QVBattleView.h"
#include "game/data/QVStaticObject.h"
#include "game/mapview/QVCamera.h"
#include "game/model/QVUserInfo.h"
#include "game/shell/QVGameCommon.h"
#include "game/shell/QVShellEvents.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
using namespace battleparts;

constexpr int kWidth = 64, kHeight = 64;

struct Done : QVBattleViewDelegate {
    int calls = 0;
    void battleSimulationDone() override { ++calls; }
};

class BattleOutro : public BattlePartsTest {
protected:
    void SetUp() override {
        BattlePartsTest::SetUp();
        // A quick tank, so that its retreat shows within the loot's rise.
        QVStaticObject::lookupObjectById<QVUnitStaticObject>(1)->battleMoveSpeed = 90;
        properties->postBattleTime = 2.0;
        userInfo->isTutorialComplete = true;
        QVUserInfo::setSharedInstance(userInfo);
        QVGameCommon::setSharedInstance(game);
        camera = QVCamera::initWithScreenWidth(kWidth, kHeight);
        camera->activate();
    }
    void TearDown() override {
        QVCamera::setActiveCamera(nullptr);
        QVGameCommon::setSharedInstance(nullptr);
        QVUserInfo::setSharedInstance(nullptr);
        BattlePartsTest::TearDown();
    }

    // Where a stack's art is on screen: the points of its back and front edges along its own
    // x axis, through every parent (world space, background, camera).
    struct Art {
        float back = 0, front = 0, top = 0;
    };
    static Art artOf(const QVBattleUnitView& u) {
        const auto& art = *u.animatedSprite();
        const float w = art.width();
        return {art.localToGlobal({0, 0}).x, art.localToGlobal({w, 0}).x, std::min(art.localToGlobal({0, 0}).y, art.localToGlobal({w, 0}).y)};
    }
    // The highest point of the stack's loot labels on screen, or none.
    static std::optional<float> lootTop(const QVBattleUnitView& u) {
        if (!u.floatingBatch()) return std::nullopt;
        std::optional<float> top;
        for (const auto& label : u.floatingBatch()->activeFloatingLabels()) {
            const float y = label->boundsInSpace(nullptr).y;
            if (!top || y < *top) top = y;
        }
        return top;
    }

    std::shared_ptr<QVUserInfo> userInfo = QVUserInfo::create();
    std::shared_ptr<QVGameCommon> game = std::make_shared<QVGameCommon>();
    std::shared_ptr<QVCamera> camera;
};

TEST_F(BattleOutro, WinnersTurnBackAndWalkOffUnderRisingLootWhileATypeWithoutArtJustEnds) {
    // Unit 1 is the tank; unit 3 has no row, no entry and no art; unit 2 the gunner defends.
    std::string error;
    auto in = QVBattleSimInput::read(R"({"report": {"attack_type": 5, "winner": 0,
        "attacker": {"player_id": "p", "units": [{"unit_id": 1, "amount": 6}, {"unit_id": 3, "amount": 2}]},
        "defender": {"player_id": "q", "units": [{"unit_id": 2, "amount": 2}]}},
      "unit_rows": [
        {"id": 1, "attack_range": 1, "movement_priority": 1, "damage_assigning_priority": 1, "health": 10, "attack_damage": 4,
         "battle_move_speed": 3, "move_speed": 2, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1},
        {"id": 2, "attack_range": 3, "movement_priority": 2, "damage_assigning_priority": 2, "health": 10, "attack_damage": 1,
         "battle_move_speed": 1, "move_speed": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1},
        {"id": 3, "attack_range": 2, "movement_priority": 3, "damage_assigning_priority": 3, "health": 40, "attack_damage": 9,
         "battle_move_speed": 2, "move_speed": 1, "damage_soaking_scalar": 1, "damage_soaking_exponent": 1}],
      "tutorial_complete": true,
      "shared_game_properties": {"short_distance_battle": 6, "long_distance_battle": 12, "short_battle_rounds": 10,
         "short_battle_offender_death_percent": 0.25, "short_battle_defender_death_percent": 0.5}})",
                                     &error);
    ASSERT_TRUE(in) << error;
    auto battle = in->makeBattle();
    battle->run();
    // The replay's own tuning, which the simulation does not read.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(properties);
    ASSERT_TRUE(battle->report()->winningUnitsWillFlee());
    // The simulator's input carries no gains: the attacker's loot, as the server reports it.
    battle->report()->attacker->resourcesGained.set("1", platform::Value(300));
    battle->report()->attacker->resourcesGained.set("3", platform::Value(12));

    auto view = QVBattleView::initWithWidth(kWidth, kHeight, QVBattleView::kHorizontal);
    view->viewport = {{0, 0}, {kWidth, kHeight}};
    view->minZoom = view->maxZoom = 0.25f;  // an eighth of the art's size on screen
    auto done = std::make_shared<Done>();
    view->setDelegate(done);
    stage->addChild(view);
    view->startBattleWithRunBattle(battle->report(), battle);
    EXPECT_EQ(logged("Couldn't load animation: _E_Idle"), 1) << "unit 3";

    const auto frame = [] { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(1.0 / 32)); };
    std::shared_ptr<QVBattleUnitView> tank;
    for (const auto& u : view->units())
        if (u->key() == "1_0") tank = u;
    ASSERT_TRUE(tank && tank->animatedSprite());
    // The turns: the tank faces the defender on its right.
    Art turn;
    for (int f = 0; f < 20000 && view->state() != QVBattleView::kOutro; ++f) {
        frame();
        if (view->state() == QVBattleView::kTurns) {
            turn = artOf(*tank);
            EXPECT_FALSE(tank->floatingBatch()) << "no loot before the end";
        }
    }
    ASSERT_EQ(view->state(), QVBattleView::kOutro);
    EXPECT_LT(turn.back, turn.front);

    // The outro: turned back, its front now on the left, walking off to the left under its loot.
    frame();
    const Art early = artOf(*tank);
    for (int f = 0; f < 8; ++f) frame();
    const auto earlyLoot = lootTop(*tank);
    for (int f = 0; f < 22; ++f) frame();
    ASSERT_EQ(view->state(), QVBattleView::kOutro);
    const Art late = artOf(*tank);
    for (const Art* a : {&early, &late}) EXPECT_GT(a->back, a->front) << "mirrored";
    // Two thirds of the tank's 90 units a turn of 1.5 s; an eighth of that on screen.
    const double walked = 90 / 1.5 * 0.667 * 0.125 * 30 / 32;
    EXPECT_NEAR(late.back - early.back, -walked, 0.05) << "walking off to the left";
    EXPECT_NEAR(late.front - early.front, -walked, 0.05);
    ASSERT_TRUE(earlyLoot);
    const auto lateLoot = lootTop(*tank);
    ASSERT_TRUE(lateLoot);
    EXPECT_LT(*earlyLoot, early.top) << "the loot rises over the stack";
    EXPECT_LT(*lateLoot, *earlyLoot);

    for (int f = 0; f < 100 && view->state() != QVBattleView::kDone; ++f) frame();
    EXPECT_EQ(view->state(), QVBattleView::kDone);
    EXPECT_EQ(done->calls, 1);
    stage->removeChild(view.get());
}

}  // namespace
