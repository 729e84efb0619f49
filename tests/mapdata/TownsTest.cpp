#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "mapdata/QVMapData.h"

namespace {

struct TorusSetup {
    double inner = 10, outer = 20;
    int32_t circles = 0, towns = 6, w1 = 1, w2 = 0, jitter = 0;
    bool regular = true, deterministic = true;
    std::vector<QVResourceRow> rows;
};

std::shared_ptr<QVTorus> makeTorus(const TorusSetup& s) {
    auto rows = std::make_shared<QVResourceRowList>();
    for (const auto& r : s.rows) rows->push_back(std::make_shared<QVResourceRow>(r));
    return std::make_shared<QVTorus>(s.inner, s.outer, s.circles, s.towns, s.w1, s.w2, s.jitter, s.regular,
                                     s.deterministic, rows);
}

QVMapData generator(std::vector<std::shared_ptr<QVTorus>> tori) {
    return QVMapData(std::make_shared<QVWorldDefinition>(1, 4242, 300, 99, 0, 0, std::make_shared<QVTorusList>(tori),
                                                         std::make_shared<QVResourceLayerList>()));
}

std::vector<QVHexCoord> positions(const std::vector<std::shared_ptr<QVPlacedTown>>& towns) {
    std::vector<QVHexCoord> out;
    for (const auto& t : towns) out.push_back({t->x, t->y});
    return out;
}

// Every slot of every circle, jittered, kept when it lands in the segment's keep box.
std::set<std::pair<int32_t, int32_t>> bruteForce(const QVTorus& torus, int32_t x0, int32_t y0) {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t j = 0; j <= torus.numCircles; ++j) {
        const int32_t n = torus.townsPerCircle[static_cast<size_t>(j)];
        for (int32_t s = 0; s < n; ++s) {
            const double a = ((static_cast<double>(s) + static_cast<double>(s)) * 3.141592653589793) / n;
            const double r = torus.circleRadius(j);
            QVHexCoord h = qv_world_point_to_hex_double(r * std::cos(a), r * std::sin(a));
            QVHexCoord at = qv_jitter_hex(torus, h.x, h.y);
            if (at.x >= x0 - 2 && at.x <= x0 + 101 && at.y >= y0 - 2 && at.y <= y0 + 101) out.insert({at.x, at.y});
        }
    }
    return out;
}

}  // namespace

TEST(Towns, SixTownsOnAnAxisAlignedCircle) {
    // Six towns on radius 10 sit on the six axis hexes at distance 10.
    auto torus = makeTorus({});
    EXPECT_EQ(qv_angular_range(*torus, 0, 0).start, -3.141592653589793);
    EXPECT_EQ(qv_angular_range(*torus, 0, 0).end, 3.141592653589793);
    EXPECT_EQ(positions(qv_place_towns(*torus, 0, 0)), (std::vector<QVHexCoord>{{10, 0}, {0, 10}}));
    // Segment (-1, 0)'s candidate box reaches x = 1 and so holds (0, 0): the whole circle is
    // walked from the start angle -pi (slot 3) round to slot 2.
    auto west = qv_place_towns(*torus, -100, 0);
    EXPECT_EQ(positions(west), (std::vector<QVHexCoord>{{-10, 0}, {0, 10}, {-10, 10}}));
    EXPECT_EQ(west[0]->index, 3);
    EXPECT_EQ(west[2]->index, 2);
    EXPECT_EQ(positions(qv_place_towns(*torus, 0, -100)), (std::vector<QVHexCoord>{{0, -10}, {10, -10}, {10, 0}}));
    // Far from the centre only the box's own wedge is walked.
    auto far = makeTorus({.inner = 300, .towns = 60});
    auto east = qv_place_towns(*far, 200, -100);
    ASSERT_FALSE(east.empty());
    for (const auto& t : east) EXPECT_TRUE(t->index <= 3 || t->index >= 57) << t->index;
    for (const auto& t : qv_place_towns(*torus, -100, -100)) EXPECT_EQ(t->ringCount, 1);
}

TEST(Towns, StampsFlattenAndSeedTheirSlots) {
    std::vector<QVResourceRow> rows;
    for (int32_t k = 1; k <= 6; ++k) rows.emplace_back(k, 1.0, 1, 3, 2);
    auto data = generator({makeTorus({.rows = rows})});
    auto seg = data.segmentAt(0, 0);
    EXPECT_EQ(seg->terrainAt(10, 0), 0);
    EXPECT_EQ(seg->resourceAt(10, 0), QVResource{});
    for (const auto& o : {QVHexCoord{1, 0}, {-1, 0}, {-1, 1}, {0, 1}}) {  // the slots inside the segment
        EXPECT_EQ(seg->terrainAt(10 + o.x, o.y), 0);
        EXPECT_EQ(seg->resourceAt(10 + o.x, o.y), (QVResource{3, 2, 0}));
    }
    for (const auto& o : {QVHexCoord{0, -1}, {1, -1}, {0, 1}, {1, 0}}) {
        EXPECT_EQ(seg->terrainAt(o.x, 10 + o.y), 0);
        EXPECT_EQ(seg->resourceAt(o.x, 10 + o.y).type, 3);
    }
    // The second ring is left to the terrain pass: a one-ring town does not clear it.
    auto bare = generator({});
    auto plainSeg = bare.segmentAt(0, 0);
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 0; y < 100; ++y) {
            const bool nearTown = qv_hex_step_distance(x, y, 10, 0) <= 1 || qv_hex_step_distance(x, y, 0, 10) <= 1;
            if (!nearTown) {
                ASSERT_EQ(seg->terrainAt(x, y), plainSeg->terrainAt(x, y)) << x << "," << y;
            }
        }
}

TEST(Towns, TwoRingTownsAndShuffledRows) {
    // Weights 0 and 1: every town has two rings; one row for slot 1 only.
    auto torus = makeTorus({.w1 = 0, .w2 = 1, .deterministic = false, .rows = {QVResourceRow(1, 1.0, 2, 4, 7)}});
    auto data = generator({torus});
    auto seg = data.segmentAt(0, 0);
    auto towns = qv_place_towns(*torus, 0, 0);
    ASSERT_EQ(towns.size(), 2u);
    const QVPlacedTown& town = *towns[0];
    EXPECT_EQ(town.ringCount, 2);
    EXPECT_EQ(town.slotCount, 18);
    // The slot order sorts the town's first 18 draws.
    QVRandom g(qv_hash_coords(town.x, town.y, 1));
    std::vector<float> f;
    for (int i = 0; i < 18; ++i) f.push_back(g.nextFloat());
    for (size_t i = 1; i < 18; ++i) EXPECT_LE(f[static_cast<size_t>(town.slotOrder[i - 1])], f[static_cast<size_t>(town.slotOrder[i])]);
    // The row for slot 1 lands on the first slot of the shuffled order, not on slot 0.
    const QVHexCoord first = kQVTownSlotOffsets[static_cast<size_t>(town.slotOrder[0])];
    int uranium = 0;
    for (const auto& o : kQVTownSlotOffsets) {
        const int32_t x = town.x + o.x, y = town.y + o.y;
        if (!seg->contains(x, y)) continue;
        EXPECT_EQ(seg->terrainAt(x, y), 0);
        if (seg->resourceAt(x, y).type == 4) {
            ++uranium;
            EXPECT_EQ(o, first);
            EXPECT_EQ(seg->resourceAt(x, y).level, 7);
        }
    }
    EXPECT_EQ(uranium, seg->contains(town.x + first.x, town.y + first.y) ? 1 : 0);
}

TEST(Towns, JitterMovesTownsWithinItsBound) {
    auto still = makeTorus({.towns = 40, .jitter = 0});
    auto shaken = makeTorus({.towns = 40, .jitter = 2});
    auto a = qv_place_towns(*still, 0, 0);
    auto b = qv_place_towns(*shaken, 0, 0);
    EXPECT_EQ(qv_jitter_hex(*still, 7, 9), (QVHexCoord{7, 9}));
    bool moved = false;
    for (int32_t x = -5; x < 5; ++x) {
        QVHexCoord j = qv_jitter_hex(*shaken, x, 3);
        EXPECT_LE(std::abs(j.x - x), 2);
        EXPECT_LE(std::abs(j.y - 3), 2);
        moved |= !(j == QVHexCoord{x, 3});
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(a.empty());
    EXPECT_FALSE(b.empty());
}

TEST(Towns, WalkFindsEveryTownThatLandsNearTheSegment) {
    auto torus = makeTorus({.inner = 150, .outer = 450, .circles = 3, .towns = 400, .w1 = 1, .w2 = 2, .jitter = 3});
    for (int32_t sy = -5; sy <= 4; ++sy) {
        for (int32_t sx = -5; sx <= 4; ++sx) {
            std::set<std::pair<int32_t, int32_t>> walked;
            for (const auto& t : qv_place_towns(*torus, sx * 100, sy * 100)) walked.insert({t->x, t->y});
            EXPECT_EQ(walked, bruteForce(*torus, sx * 100, sy * 100)) << "segment " << sx << "," << sy;
        }
    }
    auto range = qv_angular_range(*torus, -500, 0);  // the box straddles the negative x axis
    EXPECT_GT(range.start, 1.5707963267948966);
    EXPECT_LT(range.end, -1.5707963267948966);
}

TEST(Towns, RingCountsFollowThePatternOrTheHash) {
    auto regular = makeTorus({.inner = 30, .circles = 0, .towns = 12, .w1 = 2, .w2 = 4});
    for (const auto& t : qv_place_towns(*regular, -100, -100)) EXPECT_EQ(t->ringCount, regular->ringPattern[static_cast<size_t>(t->index % 3)]);
    auto irregular = makeTorus({.inner = 30, .circles = 0, .towns = 12, .w1 = 1, .w2 = 3, .regular = false});
    for (const auto& t : qv_place_towns(*irregular, -100, -100)) {
        QVRandom g(qv_hash_coords(t->x, t->y, 2));
        EXPECT_EQ(t->ringCount, g.nextDouble() < 0.75 ? 2 : 1);
    }
    // No weights at all: one-ring towns, regular or not.
    for (bool reg : {true, false}) {
        auto none = makeTorus({.inner = 30, .towns = 12, .w1 = 0, .w2 = 0, .regular = reg});
        for (const auto& t : qv_place_towns(*none, -100, -100)) EXPECT_EQ(t->ringCount, 1);
    }
}

TEST(Towns, MalformedToriEndAndPlaceNothingWrong) {
    const TorusSetup setups[] = {
        {.towns = -10},                          // negative town count
        {.inner = -50, .outer = -10, .circles = 2, .towns = 30},  // negative radii
        {.inner = -10, .outer = 50, .circles = 1, .towns = 10},   // a circle with a negative share
        {.circles = -4},                         // negative circle count
        {.w1 = -3, .w2 = -5},                    // negative weights
        {.circles = INT32_MAX},                  // circle count at the 32-bit limit
        {.jitter = -5},                          // negative jitter
    };
    for (const auto& setup : setups) {
        auto data = generator({makeTorus(setup)});
        for (int32_t sy = -1; sy <= 0; ++sy)
            for (int32_t sx = -1; sx <= 0; ++sx) data.segmentAt(sx * 100, sy * 100);
    }
    // A circle with a negative town count has no slots; the next circle still walks its own.
    auto mixed = makeTorus({.inner = -10, .outer = 50, .circles = 1, .towns = 10});
    std::set<int32_t> radiusTwenty;
    for (int32_t sy = -1; sy <= 0; ++sy)
        for (int32_t sx = -1; sx <= 0; ++sx)
            for (const auto& t : qv_place_towns(*mixed, sx * 100, sy * 100)) radiusTwenty.insert(t->index);
    EXPECT_EQ(radiusTwenty.size(), 20u);
}

// A count beyond what a circle holds (a 1e308 count saturates to the 32-bit limit) walks no more
// slots than the circle holds, so a segment's walk ends; counts within it walk every slot.
TEST(Towns, HugeTownCountsWalkOnlyTheSlotsTheCircleHolds) {
    auto huge = makeTorus({.inner = 470, .outer = 520, .circles = 0, .towns = INT32_MAX});
    const int64_t most = QVTorus::maxSlotsOnCircle(470);
    EXPECT_EQ(huge->walkSlots(0), most);
    std::size_t placed = 0;
    for (int32_t sx = 3; sx <= 4; ++sx) placed += qv_place_towns(*huge, sx * 100, 0).size();
    EXPECT_GT(placed, 0u);
    EXPECT_LT(placed, static_cast<std::size_t>(most));
    auto full = makeTorus({.inner = 470, .outer = 520, .circles = 0, .towns = static_cast<int32_t>(most)});
    EXPECT_EQ(full->walkSlots(0), most);
    for (int32_t sx = 3; sx <= 4; ++sx) {
        std::set<std::pair<int32_t, int32_t>> walked;
        for (const auto& t : qv_place_towns(*full, sx * 100, 0)) walked.insert({t->x, t->y});
        EXPECT_EQ(walked, bruteForce(*full, sx * 100, 0));
    }
}

// A segment walks only the circles that can put a town into it (jitter included): what it places
// is still every town a walk of every slot would, and a circle far outside, with billions of
// slots, is not walked at all (the segment holding the world's centre used to walk them all). A
// negative jitter is left out of the comparison: the angular range already narrows its walk.
TEST(Towns, SegmentsWalkOnlyTheCirclesThatReachThem) {
    for (int32_t jitter : {0, 3}) {
        auto torus = makeTorus({.inner = 0.5, .outer = 420, .circles = 20, .towns = 4000, .jitter = jitter});
        for (int32_t sy = -5; sy <= 4; ++sy)
            for (int32_t sx = -5; sx <= 4; ++sx) {
                std::set<std::pair<int32_t, int32_t>> placed;
                for (const auto& t : qv_place_towns(*torus, sx * 100, sy * 100)) placed.insert({t->x, t->y});
                EXPECT_EQ(placed, bruteForce(*torus, sx * 100, sy * 100)) << jitter << " " << sx << "," << sy;
            }
    }
    auto far = makeTorus({.inner = 40.5, .outer = 1e7, .circles = 3, .towns = INT32_MAX, .jitter = 2});
    ASSERT_GT(far->walkSlots(3), 100000000);
    const QVRadialReach centre = qv_radial_reach(*far, -100, -100);
    EXPECT_FALSE(centre.everywhere);
    EXPECT_EQ(centre.inner, 0);
    EXPECT_TRUE(centre.reaches(40.5));
    EXPECT_TRUE(centre.reaches(-120));
    EXPECT_FALSE(centre.reaches(far->circleRadius(1)));
    EXPECT_FALSE(centre.reaches(far->circleRadius(3)));
    const QVRadialReach east = qv_radial_reach(*far, 1000, 0);
    EXPECT_FALSE(east.reaches(40.5));
    EXPECT_TRUE(east.reaches(1050));
    EXPECT_FALSE(east.reaches(1200));
    for (int32_t sy = -1; sy <= 0; ++sy)
        for (int32_t sx = -1; sx <= 0; ++sx)
            for (const auto& t : qv_place_towns(*far, sx * 100, sy * 100)) EXPECT_LT(t->index, far->townsPerCircle[0]);
    // Near the ends of the 32-bit grid far points saturate onto the edge: every circle is walked.
    EXPECT_TRUE(qv_radial_reach(*far, INT32_MAX - 99, 0).everywhere);
    EXPECT_TRUE(qv_radial_reach(*makeTorus({.jitter = INT32_MIN}), 0, 0).everywhere);
}
