// The end of a won battle as the player sees it: past the tutorial the winning attackers turn
// back and walk off under their loot icons, drawn through the battle view under the map camera.
// The attacker's art is red at its back and green at its front, so a turned stack shows green
// before red; the defender is blue and the loot icons yellow.
#include <algorithm>

#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleReport.h"
#include "game/battle/QVBattleSimInput.h"
#include "game/battle/QVBattleView.h"
#include "game/data/QVStaticObject.h"
#include "game/mapview/QVCamera.h"
#include "game/model/QVUserInfo.h"
#include "game/shell/QVGameCommon.h"
#include "game/shell/QVShellEvents.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
using namespace battleparts;

constexpr int kWidth = 256, kHeight = 256;

struct Done : QVBattleViewDelegate {
    int calls = 0;
    void battleSimulationDone() override { ++calls; }
};

// Where one colour shows: how many pixels, their mean x and their top row.
struct Patch {
    int count = 0;
    double x = 0;
    int top = kHeight;
};

class BattleOutroPixels : public BattlePartsTest {
protected:
    void SetUp() override {
        BattlePartsTest::SetUp();
        // Every picture the fixture names, drawn from the test atlas: the stacks and the loot in
        // their colours, everything else (shadows, badges, shots) from a clear corner.
        std::string xml = "<TextureAtlas imagePath=\"battle.png\">";
        const auto region = [&](const std::string& name, int x, int y, int w, int h) {
            xml += "<SubTexture name=\"" + name + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                   std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"/>";
        };
        for (const char* unit : {"tank", "gunner"})
            for (const char* dir : {"E", "NE", "SW"})
                for (const char* state : {"Idle", "Walk", "Attack", "AttackWalk", "Shadow"}) {
                    const std::string name = std::string(unit) + "_" + dir + "_" + state;
                    if (std::string(state) == "Shadow")
                        region(name, 0, 16, 4, 4);
                    else if (std::string(unit) == "tank")
                        region(name, 0, 0, 32, 16);
                    else
                        region(name, 32, 0, 16, 16);
                }
        for (std::int32_t type = 0; type < 8; ++type) region(QVResourceTypes::floatyIconFilenameForResource(type), 48, 0, 12, 8);
        for (const char* clear : {"battleAnimUnitBaseYou", "battleAnimUnitBaseEnemy", "meterbase_wd", "meterbar_wd", "ball"})
            region(clear, 0, 16, 4, 4);
        writeFile(dir / "battle.xml", xml + "</TextureAtlas>");
        resetCaches();

        // A quick tank, so that its retreat shows within the loot's rise.
        QVStaticObject::lookupObjectById<QVUnitStaticObject>(1)->battleMoveSpeed = 90;
        properties->postBattleTime = 2.0;
        userInfo->isTutorialComplete = true;
        QVUserInfo::setSharedInstance(userInfo);
        QVGameCommon::setSharedInstance(game);
        context = platform::gl::GLContext::createHeadless(kWidth, kHeight);
        ASSERT_TRUE(context);
        context->makeCurrent();
        screen = std::make_unique<SPView>(*context, static_cast<float>(kWidth), static_cast<float>(kHeight));
        screen->setStage(SPStage::create(kWidth, kHeight));
        camera = QVCamera::initWithScreenWidth(kWidth, kHeight);
        camera->activate();
    }
    void TearDown() override {
        screen.reset();
        resetCaches();
        context.reset();
        QVCamera::setActiveCamera(nullptr);
        QVGameCommon::setSharedInstance(nullptr);
        QVUserInfo::setSharedInstance(nullptr);
        GLFixture::context().makeCurrent();
        BattlePartsTest::TearDown();
    }

    Patch colour(const std::vector<std::uint8_t>& pixels, bool r, bool g, bool b) const {
        Patch p;
        double sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* px = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                const auto on = [](std::uint8_t c, bool want) { return want ? c > 190 : c < 70; };
                if (!on(px[0], r) || !on(px[1], g) || !on(px[2], b)) continue;
                ++p.count, sum += x;
                p.top = std::min(p.top, y);
            }
        if (p.count) p.x = sum / p.count;
        return p;
    }
    struct Shot {
        Patch back, front, defender, loot;
    };
    Shot shoot() {
        context->makeCurrent();
        screen->renderStage();
        const auto pixels = context->readPixels();
        return {colour(pixels, true, false, false), colour(pixels, false, true, false), colour(pixels, false, false, true),
                colour(pixels, true, true, false)};
    }

    std::shared_ptr<QVUserInfo> userInfo = QVUserInfo::create();
    std::shared_ptr<QVGameCommon> game = std::make_shared<QVGameCommon>();
    std::unique_ptr<platform::gl::GLContext> context;
    std::unique_ptr<SPView> screen;
    std::shared_ptr<QVCamera> camera;
};

TEST_F(BattleOutroPixels, WinnersTurnBackAndWalkOffUnderRisingLootWhileATypeWithoutArtJustEnds) {
    // Unit 1 is the tank; unit 3 has no row, no entry and no art; unit 2 the gunner defends.
    std::string error;
    auto in = QVBattleSimInput::read(R"({"report": {"attack_type": 5, "winner": 0,
        "attacker": {"player_id": "p", "units": [{"unit_id": 1, "amount": 6}, {"unit_id": 3, "amount": 2}],
                     "resources_gained": {"1": 300, "3": 12}},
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
    ASSERT_TRUE(battle->report()->winningUnitsWillFlee());

    auto view = QVBattleView::initWithWidth(kWidth, kHeight, QVBattleView::kHorizontal);
    view->viewport = {{0, 0}, {kWidth, kHeight}};
    view->minZoom = view->maxZoom = 0.5f;  // a quarter of the art's size on screen
    auto done = std::make_shared<Done>();
    view->setDelegate(done);
    screen->stage()->addChild(view);
    view->startBattleWithRunBattle(battle->report(), battle);
    EXPECT_EQ(logged("Couldn't load animation: _E_Idle"), 1) << "unit 3";

    const auto frame = [] { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(1.0 / 32)); };
    // The turns: the attacker faces the defender, its back (red) behind its front (green).
    Shot turn;
    for (int f = 0; f < 20000 && view->state() != QVBattleView::kOutro; ++f) {
        frame();
        if (f % 8 == 0 && view->state() == QVBattleView::kTurns) turn = shoot();
    }
    ASSERT_EQ(view->state(), QVBattleView::kOutro);
    ASSERT_GT(turn.back.count, 4);
    ASSERT_GT(turn.front.count, 4);
    EXPECT_LT(turn.back.x, turn.front.x);
    EXPECT_EQ(turn.loot.count, 0) << "no loot before the end";

    // The outro: turned back, so the front (green) now leads to the left, away from the fight.
    frame();
    const Shot early = shoot();
    for (int f = 0; f < 30; ++f) frame();  // before the first label starts to fade
    ASSERT_EQ(view->state(), QVBattleView::kOutro);
    const Shot late = shoot();
    for (const Shot* s : {&early, &late}) {
        ASSERT_GT(s->back.count, 4);
        ASSERT_GT(s->front.count, 4);
        EXPECT_LT(s->front.x, s->back.x) << "mirrored";
    }
    // Two thirds of the tank's 90 units a turn of 1.5 s, at a quarter on screen: 10 points a second.
    const double walked = 90 / 1.5 * 0.667 * 0.25 * 30 / 32;
    EXPECT_NEAR(late.back.x - early.back.x, -walked, 1.0) << "walking off to the left";
    EXPECT_NEAR(late.front.x - early.front.x, -walked, 1.0);
    // The loot rises over the stack: above its art, higher as time goes on.
    ASSERT_GT(late.loot.count, 10);
    EXPECT_LT(late.loot.top, late.back.top);
    EXPECT_LT(late.loot.top, early.loot.count ? early.loot.top : kHeight);

    for (int f = 0; f < 100 && view->state() != QVBattleView::kDone; ++f) frame();
    EXPECT_EQ(view->state(), QVBattleView::kDone);
    EXPECT_EQ(done->calls, 1);
    screen->stage()->removeChild(view.get());
}

}  // namespace
