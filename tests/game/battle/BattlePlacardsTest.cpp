// The replay's line of battle, the count badges over the stacks and the rising loot labels.
#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVBattleFieldInfo.h"
#include "game/battle/QVBattleFloatingBatch.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/core/QVUtilsCommon.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTextField.h"

namespace {
using namespace battleparts;
using Pair = std::pair<float, float>;

// Orientation 0 adds the position to x. Other orientations run along (0.8660254, -0.5), 30 degrees
// upward, so position 10 from (100, 50) ends at (108.66, 45). The scale is stored but not applied
// here, which is why 40 stays 40 in the first case.
TEST(BattleFieldInfo, ScreenPositionRunsAlongTheLayoutsLine) {
    struct Case {
        std::int32_t orientation;
        SPPoint offset;
        float scale, position;
        Pair expected;
    } cases[] = {
        {0, {0, -128}, 0.375f, 40, {40, -128}},         // the caller scales positions: 40 units along x
        {1, {0, 0}, 0.375f, 10, {8.660254f, -5}},      // up and to the right along the hex rows
        {7, {100, 50}, 0.333f, 10, {108.660254f, 45}},  // any non-zero orientation is isometric
    };
    for (const auto& c : cases) {
        auto info = QVBattleFieldInfo::initWithOrientation(c.orientation, c.offset, c.scale);
        EXPECT_EQ(xy(info->getScreenPosition(c.position)), c.expected) << c.orientation;
        EXPECT_EQ(info->movementScale(), c.scale);
    }
    auto info = QVBattleFieldInfo::initWithOrientation(0, {0, -128}, 0.375f);
    // The caller multiplies by the scale itself: 40 times 0.375 is 15 along x, while y keeps the
    // offset's -128.
    EXPECT_EQ(xy(info->getScreenPosition(40 * info->movementScale())), (Pair{15, -128}));
    // Offsets add up instead of replacing one another: x becomes 0 + 200 + 0.5, and y becomes -128
    // + 0 + 1.
    info->addOffset({200, 0});
    info->addOffset({0.5f, 1});
    EXPECT_EQ(xy(info->getScreenPosition(0)), (Pair{200.5f, -127}));
}

class BattlePlacards : public BattlePartsTest {};

// An arrow is mirrored when its type and its side do not belong together. The pivot follows the
// type alone: x 16 is the far edge of the 16 wide picture and 0 its near edge, and y 8 is half its
// height.
TEST_F(BattlePlacards, ArrowsPointTheirOwnWaysOnEitherSide) {
    struct Case {
        std::int32_t type, alignment;
        bool mirrored;
        float pivotX;
    } cases[] = {
        {QVBattlePlacard::kOwnArrow, QVBattlePlacard::kAlignAttacker, false, 16},
        {QVBattlePlacard::kOwnArrow, QVBattlePlacard::kAlignDefender, true, 16},
        {QVBattlePlacard::kEnemyArrow, QVBattlePlacard::kAlignAttacker, true, 0},
        {QVBattlePlacard::kEnemyArrow, QVBattlePlacard::kAlignDefender, false, 0},
    };
    for (const auto& c : cases) {
        auto p = QVBattlePlacard::initWithType(c.type, c.alignment, nullptr);
        ASSERT_TRUE(p->arrowImage());
        EXPECT_EQ(p->arrowImage()->texture(),
                  QVMedia::textureNamed(c.type == 0 ? "battleAnimUnitBaseYou" : "battleAnimUnitBaseEnemy"));
        EXPECT_EQ(p->arrowImage()->scaleX(), c.mirrored ? -1 : 1) << c.type << c.alignment;
        EXPECT_EQ(p->arrowImage()->pivotX(), c.pivotX) << c.type << c.alignment;
        EXPECT_EQ(p->arrowImage()->pivotY(), 8);
        // The text's pivot, unlike the arrow's, depends on the side and not on the type.
        EXPECT_EQ(p->amountTextField()->pivotX(), c.alignment == 0 ? 16 : -15);
        EXPECT_EQ(p->size(), (QVBattleSize{140, 62}));
        EXPECT_FALSE(p->meterBarImage());
    }
}

// The base is 16 wide and ends at the origin for the attacker (-16 to 0), but starts there for the
// defender (0 to 16). The bar sits one unit inside it on both axes, and its x scale is the share
// left.
TEST_F(BattlePlacards, TheMeterShowsTheCountAndTheShareLeft) {
    for (std::int32_t alignment : {0, 1}) {
        auto p = QVBattlePlacard::initWithType(5, alignment, nullptr);
        ASSERT_TRUE(p->meterBaseImage() && p->meterBarImage());
        EXPECT_FALSE(p->arrowImage());
        EXPECT_EQ(p->meterBaseImage()->x(), alignment == 0 ? -16 : 0);
        EXPECT_EQ(p->meterBaseImage()->y(), -8);
        EXPECT_EQ(p->meterBarImage()->x(), alignment == 0 ? -15 : 1);
        EXPECT_EQ(p->meterBarImage()->y(), -7);
        EXPECT_EQ(p->size(), (QVBattleSize{152, 40}));
        p->updateWithAmount(12345, 0.4);
        EXPECT_EQ(p->amountTextField()->text(), QVUtilsCommon::compactValueFormat(12345));
        EXPECT_FLOAT_EQ(p->meterBarImage()->scaleX(), 0.4f);
    }
}

TEST_F(BattlePlacards, APlacardFollowsItsStackEachFrameAtTwiceTheZoomCorrection) {
    auto stack = SPSprite::create();
    auto p = QVBattlePlacard::initWithType(0, 0, stack);
    p->setOffset({5, -7});
    stack->setX(100), stack->setY(40);
    // The position is taken on the pre-render event, not when the stack moves: (100, 40) plus the
    // offset (5, -7) gives (105, 33).
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.1));
    EXPECT_EQ(xy({p->x(), p->y()}), (Pair{105, 33}));
    EXPECT_EQ(p->scaleX(), 2.0f);  // no map camera: zoom 1
    // The test gives up its own reference here. The event that follows must leave the placard at
    // its last place.
    stack.reset();
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.1));
    EXPECT_EQ(p->x(), 105.0f) << "a stack that is gone leaves its badge where it was";
}

// The scale falls evenly from 1.5 to 0.5 within 0.5 s, so it is 1.0 at 0.25 s. Alpha holds at 1
// until 1.0 s and reaches 0 at 1.5 s, so it is 0.5 at 1.25 s. Past the end both keep their last
// value.
TEST_F(BattlePlacards, LabelsFadeAndShrinkOnTheirTuning) {
    auto label = QVBattleFloatingView::initWithResource(1);
    EXPECT_EQ(label->scaleX(), 1.5f);
    struct Case {
        double t;
        float alpha, scale;
    } cases[] = {{0, 1, 1.5f}, {0.25, 1, 1.0f}, {1.0, 1, 0.5f}, {1.25, 0.5f, 0.5f}, {1.5, 0, 0.5f}, {9, 0, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(label->alphaAtTime(c.t), c.alpha) << c.t;
        EXPECT_FLOAT_EQ(label->scaleAtTime(c.t), c.scale) << c.t;
    }
    label->advanceTime(1.25);
    EXPECT_FLOAT_EQ(label->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(label->y(), -25);
    EXPECT_FALSE(label->shouldDestroy());
    // Brings the total to 1.5 s, the fade's start of 1.0 plus its length of 0.5, and only then may
    // the label go.
    label->advanceTime(0.25);
    EXPECT_TRUE(label->shouldDestroy());
    // The "+" stands left of the origin, the icon right of it.
    ASSERT_EQ(label->numChildren(), 2u);
    EXPECT_EQ(label->childAtIndex(0), label->plusSign());
    EXPECT_GT(label->plusSign()->pivotX(), 0);
}

TEST_F(BattlePlacards, ABatchReleasesOneLabelPerCooldownLeftAndRight) {
    auto batch = QVBattleFloatingBatch::create();
    batch->setFloatingResourceTypes({1, 2, 3});
    batch->setHorizontalSpreadFactor(10);
    batch->setCooldown(0.25);
    // Four cooldowns' worth of time passes before start without a release.
    batch->advanceTime(1);
    EXPECT_TRUE(batch->activeFloatingLabels().empty()) << "nothing before start";
    batch->start();
    std::vector<float> releasedAt;
    for (int frame = 1; frame <= 8; ++frame) {
        const auto before = batch->numChildren();
        // Frames of 0.125 and a cooldown of 0.25 are exact in binary, so the release times can be
        // compared for equality. After the first release one more frame fills the cooldown, and
        // the third label needs two full frames again.
        batch->advanceTime(0.125);
        if (batch->numChildren() > before) releasedAt.push_back(static_cast<float>(frame * 0.125));
    }
    // The first label goes out on the first frame; the time that frame counted is not taken back.
    EXPECT_EQ(releasedAt, (std::vector<float>{0.125f, 0.25f, 0.5f}));
    ASSERT_EQ(batch->numChildren(), 3u);
    EXPECT_EQ(batch->childAtIndex(0)->x(), 10.0f);
    EXPECT_EQ(batch->childAtIndex(1)->x(), -10.0f);
    EXPECT_EQ(batch->childAtIndex(2)->x(), 10.0f);
    // All three types are out by now, but the batch has to stay while its labels are still
    // showing.
    EXPECT_FALSE(batch->shouldDestroy());
    // Another 2.5 s outlasts a label's life of 1.5 s, even for the one released at 0.5 s.
    for (int frame = 0; frame < 20; ++frame) batch->advanceTime(0.125);
    EXPECT_EQ(batch->numChildren(), 0u) << "faded labels leave";
    EXPECT_TRUE(batch->shouldDestroy());

    // With nothing to release, a started batch is finished on its first step.
    auto empty = QVBattleFloatingBatch::create();
    empty->start();
    empty->advanceTime(0.1);
    EXPECT_EQ(empty->numChildren(), 0u);
    EXPECT_TRUE(empty->shouldDestroy());
}

}  // namespace
