#include <gtest/gtest.h>

#include <vector>

#include "mapdata/QVWorldDefinition.h"

namespace {
std::shared_ptr<QVTorus> torus(double inner, double outer, int32_t circles, int32_t towns, int32_t w1, int32_t w2,
                               std::shared_ptr<QVResourceRowList> rows = nullptr) {
    return std::make_shared<QVTorus>(inner, outer, circles, towns, w1, w2, 0, true, true, std::move(rows));
}
}  // namespace

TEST(WorldDefinition, TownsPerCircle) {
    struct Case {
        double inner, outer;
        int32_t circles, towns;
        std::vector<int32_t> expected;
    } cases[] = {
        {10, 40, 2, 10, {1, 3, 6}},          // radii 10, 20, 30: 1, 3, 5 and the remainder to the last
        {10, 40, 0, 7, {7}},                 // one circle on the inner radius carries every town
        {0, 90, 2, 5, {0, 1, 4}},            // radii 0, 30, 60: 0, 1, 3, remainder 1
        {5, 5, 3, 2, {0, 0, 1, 1}},          // equal shares truncate to 0; the last circles take the rest
        {10, 40, -1, 10, {}},                // a negative circle count has no circles
        {0, 0, 3, 10, {}},                   // radii summing to zero give no shares
        {-10, 30, 1, 10, {}},                // -10 and 10 sum to zero as well
        {10, 40, INT32_MAX, 10, {}},         // no wrap to a negative count, and no huge list
        {10, 40, 2, -5, {0, -1, -2}},        // negative counts truncate toward zero; nothing is handed out
    };
    for (const auto& c : cases) {
        auto t = torus(c.inner, c.outer, c.circles, c.towns, 1, 1);
        EXPECT_EQ(t->townsPerCircle, c.expected) << c.inner << " " << c.outer << " " << c.circles << " " << c.towns;
    }
    auto t = torus(10, 40, 2, 10, 1, 1);
    EXPECT_EQ(t->circleRadius(0), 10.0);
    EXPECT_EQ(t->circleRadius(2), ((1.0 - 2.0 / 3.0) * 10.0) + ((2.0 / 3.0) * 40.0));
}

TEST(WorldDefinition, TownsPerCircleNegativeShares) {
    // Radii -10 and 20 of total 10 give shares -1 and 2 of the towns.
    EXPECT_EQ(torus(-10, 50, 1, 10, 1, 1)->townsPerCircle, (std::vector<int32_t>{-10, 20}));
    // Radii 0.6, -0.2, -1 (total -0.6) give -10, 3, 16 and the remainder 1 to the last circle.
    EXPECT_EQ(torus(0.6, -1.8, 2, 10, 1, 1)->townsPerCircle, (std::vector<int32_t>{-10, 3, 17}));
    // Shares beyond the 32-bit range saturate; the remainder then exceeds the circle count and
    // goes round the circles again instead of past the first one.
    auto t = torus(1, -2.9, 1, 2000000000, 1, 1);
    EXPECT_EQ(t->townsPerCircle, (std::vector<int32_t>{INT32_MAX, -1147483647}));
}

TEST(WorldDefinition, RingPatterns) {
    struct Case {
        int32_t w1, w2, r1, r2;
        std::vector<int32_t> pattern;
    } cases[] = {
        {2, 4, 1, 2, {2, 1, 2}},
        {1, 0, 1, 0, {1}},
        {0, 1, 0, 1, {2}},
        {3, 1, 3, 1, {1, 1, 2, 1}},
        {1, 1, 1, 1, {1, 2}},
        {6, 9, 2, 3, {2, 1, 2, 1, 2}},
        {0, 0, 0, 0, {}},     // no weights, no pattern
        {-3, -5, -3, -5, {}}, // negative weights neither hang nor make a pattern
        {-1, 3, 1, -3, {}},   // the divisor -1 flips the signs
    };
    for (const auto& c : cases) {
        auto t = torus(10, 40, 1, 4, c.w1, c.w2);
        EXPECT_EQ(t->oneRingWeight, c.r1) << c.w1 << "," << c.w2;
        EXPECT_EQ(t->twoRingWeight, c.r2) << c.w1 << "," << c.w2;
        EXPECT_EQ(t->ringPattern, c.pattern) << c.w1 << "," << c.w2;
    }
}

TEST(WorldDefinition, RowsBySlotKeepServerOrder) {
    auto rows = std::make_shared<QVResourceRowList>();
    rows->push_back(std::make_shared<QVResourceRow>(3, 0.5, 2, 1, 1));
    rows->push_back(std::make_shared<QVResourceRow>(1, 0.25, 1, 2, 1));
    rows->push_back(std::make_shared<QVResourceRow>(3, 0.125, 2, 3, 2));
    auto t = torus(10, 40, 1, 4, 1, 1, rows);
    const QVResourceRowList* slot = t->rowsForKey(20003);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->size(), 2u);
    EXPECT_EQ((*slot)[0]->resource, 1);
    EXPECT_EQ((*slot)[1]->resource, 3);
    EXPECT_EQ(t->weightsBySlot.at(20003), (std::vector<float>{0.5f, 0.125f}));
    EXPECT_NE(t->rowsForKey(10001), nullptr);
    EXPECT_EQ(t->rowsForKey(10003), nullptr);
    EXPECT_EQ(t->resourceRows->size(), 3u);
}

TEST(WorldDefinition, RecordsAndNaturalRadius) {
    EXPECT_EQ(qv_natural_radius(100), 86.60254f);
    QVWorldDefinition def(9, 77, 100, 55, 3, -4, nullptr, nullptr);
    EXPECT_EQ(def.naturalRadius, 86.60254f);
    EXPECT_EQ(def.insideOriginX, 3);
    EXPECT_EQ(def.insideOriginY, -4);
    EXPECT_TRUE(def.tori->empty());
    EXPECT_TRUE(def.resourceLayers->empty());

    QVResourceLayer layer(2, 3, false, 0.5f, 1.5f, 4.0f, 11);
    EXPECT_EQ(layer.innerRadiusSquared, 2.25f);
    EXPECT_EQ(layer.outerRadiusSquared, 16.0f);
    EXPECT_EQ(layer.limited, 0);
}
