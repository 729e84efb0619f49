// Shots of the replay: their path and arc, the frame on which damage lands, the frames they live
// after it, and the speeds and targets that would keep one from ever ending.
#include <cmath>

#include "game/battle/BattlePartsTestSupport.h"
#include "game/battle/QVProjectile.h"
#include "scenegraph/SPQuad.h"

namespace {
using namespace battleparts;

class Projectiles : public BattlePartsTest {
protected:
    // A shot of that type from a shooter at the origin to a target at `to`.
    std::shared_ptr<QVProjectile> shot(const std::string& name, SPPoint to, double damage = 0) {
        source = std::make_shared<TargetDummy>();
        target = std::make_shared<TargetDummy>();
        target->at = to;
        auto model = QVProjectileModel::create();
        model->name = name;
        model->source = source;
        model->target = target;
        model->damage = damage;
        model->damageAfterFleeDeathPercent = damage / 2;
        auto p = QVProjectile::initWithModel(model);
        p->setDelegate(events);
        return p;
    }
    std::shared_ptr<TargetDummy> source, target;
    std::shared_ptr<ProjectileEvents> events = std::make_shared<ProjectileEvents>();
};

TEST_F(Projectiles, FlyStraightOrOnAnArcToAnEndFixedAtLaunch) {
    struct Case {
        const char* name;
        SPPoint halfway;
    } cases[] = {{"ball", {150, 200}}, {"arc", {150, 175}}};  // the arc peaks a quarter of 500 * 0.2 higher
    for (const auto& c : cases) {
        auto p = shot(c.name, {300, 400});
        EXPECT_FALSE(p->visible());
        p->launchWithTarget(nullptr, {77, 77});
        target->at = {-50, -50};  // moving after launch changes nothing
        EXPECT_TRUE(p->visible());
        p->advanceTime(2.5);
        EXPECT_FLOAT_EQ(p->totalFlightDistance(), 500) << c.name;
        EXPECT_FLOAT_EQ(p->totalFlightTime(), 5) << c.name;
        EXPECT_NEAR(p->x(), c.halfway.x, 1e-3) << c.name;
        EXPECT_NEAR(p->y(), c.halfway.y, 1e-3) << c.name;
        EXPECT_TRUE(p->isFlying());
        p->advanceTime(2.5);
        EXPECT_EQ(p->x(), 300.0f);
        EXPECT_EQ(p->y(), 400.0f);
        EXPECT_TRUE(p->hasReachedDestination()) << c.name;
    }
}

TEST_F(Projectiles, DamageLandsTheFrameAfterArrivalAndTheShotLivesThreeFramesMore) {
    auto p = shot("ball", {100, 0}, 40);
    p->launchWithTarget(nullptr, {});
    EXPECT_EQ(events->seen, (std::vector<std::string>{"launched", "flying"}));
    EXPECT_EQ(p->shakeConfig()["fire"]["amp"].doubleValue(), 2);
    p->advanceTime(1.0);  // 100 points at 100 per second: there
    EXPECT_TRUE(p->hasReachedDestination());
    EXPECT_TRUE(target->hits.empty());
    p->advanceTime(0.01);
    ASSERT_EQ(target->hits.size(), 1u);
    EXPECT_EQ(target->hits[0], (std::pair<double, double>{40, 20}));
    EXPECT_TRUE(p->hasStruckTarget());
    p->advanceTime(0.01);
    EXPECT_TRUE(p->hasNoMoreParticles());
    EXPECT_TRUE(p->isAlive());
    p->advanceTime(0.01);
    EXPECT_FALSE(p->isAlive());
    p->advanceTime(0.01);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"launched", "flying", "struck", "thrash"}));
    EXPECT_EQ(target->hits.size(), 1u);
    // The Hit effect plays on the target, where the shot struck.
    EXPECT_EQ(target->numChildren(), 1u);
}

TEST_F(Projectiles, WithoutAPositiveFiniteSpeedAShotLandsOnItsFirstFlyingFrame) {
    for (const char* name : {"still", "backwards", "endless", "backwards", "unknown", "odd", "odd"}) {
        auto p = shot(name, {300, 400}, 5);
        p->launchWithTarget(nullptr, {});
        p->advanceTime(0.01);
        EXPECT_TRUE(p->hasReachedDestination()) << name;
        EXPECT_EQ(p->x(), 300.0f) << name;
        p->advanceTime(0.01);
        EXPECT_EQ(target->hits.size(), 1u) << name;
    }
    EXPECT_EQ(logged("\"backwards\" has no positive speed"), 1) << "once per type";
    EXPECT_EQ(logged("\"endless\" has no positive speed"), 1);
    // Values of the wrong kind read as missing, each logged once.
    for (const char* line : {"\"speed\" of projectiles.json odd is not a number", "\"image\" of projectiles.json odd is not a string",
                             "\"isParabolicArc\" of projectiles.json odd is not a boolean",
                             "\"events\" of projectiles.json odd is not an object"})
        EXPECT_EQ(logged(line), 1) << line;
    // A type the file lacks, or a picture that does not exist, shows the loading mark.
    auto p = shot("still", {1, 1});
    ASSERT_TRUE(p->image());
    EXPECT_EQ(p->image()->texture(), QVMedia::textureNamed("hex_loading"));
}

TEST_F(Projectiles, AShotWhoseTargetIsGoneEndsItsFramesWithoutDamage) {
    auto p = shot("ball", {100, 0}, 40);
    p->launchWithTarget(nullptr, {});
    std::weak_ptr<TargetDummy> gone = target;
    target.reset();
    ASSERT_TRUE(gone.expired());
    for (int i = 0; i < 6; ++i) p->advanceTime(0.5);
    EXPECT_FALSE(p->isAlive());
    EXPECT_EQ(events->seen.back(), "thrash");
}

TEST_F(Projectiles, EndPointsFollowTheViewsPivotsFacingAndOffsets) {
    auto p = shot("ball", {300, 400});
    source->setX(50), source->setY(60), source->setPivotX(10), source->setPivotY(20);
    source->facing = -1;
    target->facing = -1;
    target->setPivotY(8);
    p->model()->sourceOffset = {4, 5};
    p->model()->targetOffset = {6, 7};
    p->launchWithTarget(nullptr, {});
    EXPECT_EQ(xy(p->start()), (std::pair<float, float>{-4 + 40, 40 + 5}));
    EXPECT_EQ(xy(p->end()), (std::pair<float, float>{300 + 6, 7 + 400 - 8}));
}

}  // namespace
