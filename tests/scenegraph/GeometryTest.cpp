/*
 * Checks rectangles, points, matrices and number helpers against values worked out by hand, with
 * most cases placed on boundaries such as touching edges, zero lengths and a matrix without an
 * inverse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/SPException.h"
#include "scenegraph/SPGeometry.h"

namespace {
void expectRect(const SPRectangle& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}
}  // namespace

TEST(SPRectangle, ContainmentAndIntersection) {
    const SPRectangle r(0, 0, 10, 10);
    // All four edges count as inside, the right and bottom ones included.
    for (auto [x, y] : {std::pair{0.f, 0.f}, {10.f, 0.f}, {0.f, 10.f}, {10.f, 10.f}, {5.f, 10.f}})
        EXPECT_TRUE(r.containsX(x, y)) << x << "," << y;
    EXPECT_FALSE(r.containsX(10.01f, 5));
    EXPECT_TRUE(r.containsRectangle({0, 0, 10, 10}));
    // Fails on the right edge alone: 1 + 10 = 11 lies past 10.
    EXPECT_FALSE(r.containsRectangle({1, 1, 10, 1}));

    struct Case {
        SPRectangle other;
        bool intersects;
        SPRectangle intersection;
    };
    // A shared edge does not count as intersecting, yet the intersection keeps its position and
    // length with zero width; disjoint rectangles give all zeros.
    const Case cases[] = {
        {{10, 0, 5, 5}, false, {10, 0, 0, 5}},  // shared edge
        {{20, 20, 5, 5}, false, {0, 0, 0, 0}},  // disjoint
        {{5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{2, 2, 2, 2}, true, {2, 2, 2, 2}},
        {{-5, 3, 30, 1}, true, {0, 3, 10, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.intersectsRectangle(c.other), c.intersects) << c.other.description();
        const auto i = r.intersectionWithRectangle(c.other);
        expectRect(i, c.intersection.x, c.intersection.y, c.intersection.width, c.intersection.height);
    }
    // Spans x from 0 to 25 and y from -5 to 10, hence the height of 15.
    expectRect(r.uniteWithRectangle({20, -5, 5, 5}), 0, -5, 25, 15);
}

TEST(SPRectangle, EdgeSetters) {
    SPRectangle r(0, 10, 5, 5);
    // Edge setters keep the origin and change the size: bottom 30 with y at 10 gives height 20.
    r.setBottom(30);
    expectRect(r, 0, 10, 5, 20);
    r.setRight(3);
    EXPECT_FLOAT_EQ(r.width, 3);
    r.setBottomRight({8, 12});
    expectRect(r, 0, 10, 8, 2);
    EXPECT_TRUE(SPRectangle(1, 1, 0, 5).isEmpty());
}

TEST(SPPoint, Operations) {
    // The tolerance is exclusive: a difference of 0.0001 already counts as different.
    EXPECT_FALSE(SPPoint(0, 0).isEquivalent({0.0001f, 0}));
    EXPECT_TRUE(SPPoint(0, 0).isEquivalent({0.00009f, 0}));
    EXPECT_FLOAT_EQ(SPPoint(3, 4).length(), 5);
    const SPPoint n = SPPoint(3, 4).normalize();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_THROW(
        {
            try {
                SPPoint().normalize();
            } catch (const SPException& e) {
                EXPECT_EQ(e.name(), "InvalidOperation");
                // Rethrown so that EXPECT_THROW still sees the exception after its name is
                // checked.
                throw;
            }
        },
        SPException);
    const SPPoint v(0.1f, 0.7f);
    // Compared exactly: a cosine rounded to just above 1 would turn acos into NaN and fail here.
    EXPECT_EQ(SPPoint::angleBetweenPoint(v, v), 0.0f);
    EXPECT_NEAR(SPPoint::angleBetweenPoint({1, 0}, {0, 1}), 1.5707963f, 1e-6);
    const SPPoint r = SPPoint(1, 0).rotateBy(1.5707963f);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    const SPPoint i = SPPoint::interpolateFromPoint({0, 0}, {10, 20}, 0.25f);
    EXPECT_FLOAT_EQ(i.x, 2.5f);
    EXPECT_FLOAT_EQ(i.y, 5);
}

TEST(SPMatrix, ComposesInvertsAndTransforms) {
    // Steps apply in call order: (6, 5) moves to (1, 0), doubles to (2, 0), then moves to (12,
    // 20).
    SPMatrix m;
    m.translateXBy(-5, -5);
    m.scaleBy(2);
    m.translateXBy(10, 20);
    SPPoint p = m.transformPoint({6, 5});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 20);
    SPMatrix inv = m;
    inv.invert();
    p = inv.transformPoint({12, 20});
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, 5);

    SPMatrix r;
    r.rotateBy(1.5707964f);  // clockwise on a y-down screen
    p = r.transformPoint({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);

    SPMatrix a(1, 0, 0, 1, 5, 0), b(2, 0, 0, 2, 0, 0);
    // The scale also doubles the earlier offset, 5 to 10; the reverse order would leave it at 5.
    a.concatMatrix(b);  // translate, then scale
    EXPECT_TRUE(a.isEquivalent({2, 0, 0, 2, 10, 0}));

    SPMatrix singular(0, 0, 0, 0, 1, 1);
    // With a zero determinant the inversion throws nothing and leaves non-finite values, so
    // callers must check for themselves.
    singular.invert();
    EXPECT_FALSE(std::isfinite(singular.a));
}

TEST(SPUtils, Numbers) {
    // Exact powers stay as they are, 1025 goes up to 2048, and 0 gives 1.
    const int in[] = {0, 1, 2, 3, 1024, 1025}, out[] = {1, 1, 2, 4, 1024, 2048};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SPUtils::nextPowerOfTwo(in[i]), out[i]);
    // Random draws can only be checked for range; both limits are allowed, but reaching them is
    // not required.
    for (int i = 0; i < 200; ++i) {
        const float f = SPUtils::randomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        const int n = SPUtils::randomIntBetweenMin(3, 7);
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 7);
    }
}
