/*
 * Pins the exact results of QVHexMath.h: integer division, coordinate hashing, hex distances,
 * conversions between grid, world and pixel space, and the QVRandom generator with its seeded
 * helpers. Expected values are mostly literals, plus some round trips, and floats are compared
 * with EXPECT_EQ, so a change of rounding fails as surely as a change of logic. The tests share no
 * state, but inside a generator test the order of draws matters because a draw advances the state
 * the next one reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "mapdata/QVHexMath.h"

TEST(HexMath, IntegerHelpers) {
    struct Case {
        int32_t a, b, floorDiv, ceilDiv, positiveMod;
    } cases[] = {
        {-1, 100, -1, 0, 99},     {-100, 100, -1, -1, 0}, {-101, 100, -2, -1, 99}, {99, 100, 0, 1, 99},
        {1, 100, 0, 1, 1},        {0, 100, 0, 0, 0},      {-1, 6, -1, 0, 5},       {7, -2, -4, -3, 1},
        {-7, -2, 3, 4, -3},       {INT32_MIN, -1, INT32_MIN, INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv_floor_div(c.a, c.b), c.floorDiv) << c.a << "/" << c.b;
        EXPECT_EQ(qv_ceil_div(c.a, c.b), c.ceilDiv) << c.a << "/" << c.b;
        // The remainder truncates as in C++, and the divisor is added once when it is negative. So
        // 7 mod -2 stays 1, while -7 mod -2 goes from -1 to -3; a non-negative result needs a
        // positive divisor.
        EXPECT_EQ(qv_positive_mod(c.a, c.b), c.positiveMod) << c.a << "%" << c.b;
    }
    EXPECT_EQ(qv_gcd(0, 0), 0);
    EXPECT_EQ(qv_gcd(7, 0), 7);
    EXPECT_EQ(qv_gcd(0, 4), 4);
    EXPECT_EQ(qv_gcd(12, 18), 6);
    EXPECT_EQ(qv_gcd(2, 4), 2);
    // Negative operands that would never settle end instead of spinning.
    EXPECT_EQ(qv_gcd(-3, -5), 1);
    EXPECT_EQ(qv_gcd(3, -5), 1);
    EXPECT_EQ(qv_positive_or_zero(-3), 0);
    EXPECT_EQ(qv_positive_or_zero(3), 3);
    // The key is x + 10000 * y in 32 bits: 3 - 20000 = -19997. For y = 300000 the product
    // 3000000000 comes out 2^32 lower.
    EXPECT_EQ(qv_segment_key(3, -2), -19997);
    EXPECT_EQ(qv_segment_key(0, 300000), -1294967296);  // wraps
    // Bounds are inclusive, so rectangles sharing just the corner (10, 10) overlap.
    EXPECT_TRUE(qv_rects_overlap(0, 0, 10, 10, 10, 10, 20, 20));
    EXPECT_FALSE(qv_rects_overlap(0, 0, 10, 10, 11, 0, 20, 10));
    const char letters[] = {'0', 'i', 'o', 't', 'u', '0', '0'};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(qv_resource_type_char(t == 6 ? -1 : t), letters[t]);
}

TEST(HexMath, CoordinateHash) {
    struct Case {
        int32_t x, y, seed, hash;
    } cases[] = {
        {0, 0, 0, 20000},
        {1, 2, 0, 2119201},
        {1, 2, 5, 2119204},
        {-1, 0, 0, -2147463650},
        {2147483646, 0, 0, -2147463650},  // a negative coordinate is shifted by 2^31 - 1 first
        {0, 0, -5, 20005},                // a negative mix is negated
        {0, 0, INT32_MIN, -2147463648},   // except the most negative value
        {1000, 3000, 0, 1815032328},      // the product wraps
        {-7, -9, 123456, 2063734888},
    };
    // The coordinate mix is XORed with the seed, made positive, then raised by 20000. For (1, 2)
    // the mix is 2099201; XOR 5 gives 2099204, and the hash is 2119204.
    for (const auto& c : cases) EXPECT_EQ(qv_hash_coords(c.x, c.y, c.seed), c.hash) << c.x << "," << c.y << "," << c.seed;
}

TEST(HexMath, Distances) {
    const int32_t neighbours[6][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    for (const auto& n : neighbours) {
        EXPECT_EQ(qv_hex_distance(5, 7, 5 + n[0], 7 + n[1]), 1.0f);
        EXPECT_EQ(qv_hex_step_distance(5, 7, 5 + n[0], 7 + n[1]), 1);
    }
    EXPECT_EQ(qv_hex_distance(0, 0, 1, 1), std::sqrt(3.0f));
    EXPECT_EQ(qv_hex_distance_squared(0, 0, 2, 3), 19.0f);
    EXPECT_EQ(qv_hex_step_distance(0, 0, 2, 3), 5);
    // Offsets of opposite sign share diagonal steps, so (-2, 3) costs max(2, 3) = 3, while (2, 3)
    // costs the sum 5.
    EXPECT_EQ(qv_hex_step_distance(0, 0, -2, 3), 3);
    EXPECT_EQ(qv_point_distance(1.0f, 1.0f, 4.0f, 5.0f), 5.0f);
    EXPECT_EQ(qv_vector_length(3.0f, 4.0f), 5.0f);
}

TEST(HexMath, Conversions) {
    EXPECT_EQ(qv_hex_to_friendly(-3, 5), (QVHexCoord{-1, 5}));
    // The friendly column is x + y / 2, truncating toward zero: 3 + (-5 / 2) = 3 - 2 = 1. Flooring
    // would give 0, and the inverse has to truncate alike for the round trip below.
    EXPECT_EQ(qv_hex_to_friendly(3, -5), (QVHexCoord{1, -5}));
    for (int32_t x = -4; x <= 4; ++x) {
        for (int32_t y = -5; y <= 5; ++y) {
            QVHexCoord f = qv_hex_to_friendly(x, y);
            EXPECT_EQ(qv_friendly_to_hex(f.x, f.y), (QVHexCoord{x, y}));
        }
    }
    EXPECT_EQ(qv_hex_to_world_point(1, 2), (QVPointF{2.0f, static_cast<float>(2 * 0.8660254037844386)}));
    QVPointF px = qv_hex_to_world_pixels(1, 1);
    EXPECT_EQ(px.x, 150.0f);
    // This division happens in float, whereas the corner below divides in double and narrows
    // afterwards. Exact comparison makes that order part of the result.
    EXPECT_EQ(px.y, static_cast<float>(0.8660254037844386) / 0.02f);
    EXPECT_EQ(qv_world_pixels_to_point(150.0f, 10.0f).x, 1.5f);
    QVPointF corner = qv_hex_corner_to_world_pixels(0, 0);
    EXPECT_EQ(corner.x, -50.0f);
    EXPECT_EQ(corner.y, static_cast<float>(-0.5773502691896258 / static_cast<double>(0.02f)));
    EXPECT_EQ(qv_hex_side_length_px(), 57.735027f);
    EXPECT_EQ(qv_world_y_to_hex_row(0.0f), 0);
    EXPECT_EQ(qv_world_y_to_hex_row(-0.6f), -1);
    EXPECT_EQ(qv_world_x_to_hex_column(0.0f, 0), 0);
    EXPECT_EQ(qv_world_x_to_hex_column(0.0f, 2), -1);
}

TEST(HexMath, PickingMapsHexCentresBack) {
    for (int32_t x = -3000; x <= 3000; x += 7) {
        for (int32_t y = -3000; y <= 3000; y += 11) {
            QVPointF p = qv_hex_to_world_point(x, y);
            ASSERT_EQ(qv_world_point_to_hex(p.x, p.y), (QVHexCoord{x, y})) << x << "," << y;
            ASSERT_EQ(qv_world_point_to_hex_double(p.x, p.y), (QVHexCoord{x, y})) << x << "," << y;
        }
    }
    // The lower third of a row strip belongs to the row below beyond the sloped edges.
    EXPECT_EQ(qv_world_point_to_hex(0.45f, -0.55f), (QVHexCoord{1, -1}));
    EXPECT_EQ(qv_world_point_to_hex(-0.45f, -0.55f), (QVHexCoord{0, -1}));
    // The lower edge of hex (0, 0) falls from y = -0.289 at x = ±0.5 to -0.577 at x = 0. At y =
    // -0.55 the middle is still inside, while at x = 0.45 the edge is already at about -0.317.
    EXPECT_EQ(qv_world_point_to_hex(0.0f, -0.55f), (QVHexCoord{0, 0}));
    EXPECT_EQ(qv_world_point_to_friendly(-1.5f, 1.7320508f), (QVHexCoord{-1, 2}));
}

TEST(HexMath, ParkMillerGenerator) {
    QVRandom g(1);
    const int32_t expected[5] = {16807, 282475249, 1622650073, 984943658, 1144108930};
    for (int32_t e : expected) EXPECT_EQ(g.next(), e);

    QVRandom negative(-1);
    EXPECT_EQ(negative.seed, 1);
    QVRandom most(INT32_MIN);
    EXPECT_EQ(most.state, INT32_MIN);  // |INT32_MIN| stays negative
    EXPECT_EQ(most.next(), 2147466844);
    // Steps whose products sit at the ends of the modulus.
    const int32_t steps[][2] = {{0, 0}, {2147483646, 2147466840}, {INT32_MAX, 0}, {127773, 2147480811}, {-1, 2147466844}};
    // A step multiplies by 16807 modulo 2^31 - 1, so 0 and the modulus itself both land on 0.
    for (const auto& s : steps) EXPECT_EQ(qv_random_step(s[0]), s[1]) << s[0];

    QVRandom a(42);
    // Integers come from the state modulo the span, not from scaling: the first state after 42 is
    // 705894, and 705894 % 4 = 2.
    EXPECT_EQ(a.nextInt(0, 3), 2);
    EXPECT_EQ(a.nextInt(0, 3), 3);
    EXPECT_EQ(a.nextInt(1, 5), 5);

    // An empty or reversed range answers its start and leaves the state alone.
    QVRandom b(42), c(42);
    EXPECT_EQ(b.nextInt(5, 5), 5);
    EXPECT_EQ(b.nextInt(6, 5), 6);
    EXPECT_EQ(b.nextFloat(), c.nextFloat());
    EXPECT_EQ(b.state, 705894);
    EXPECT_EQ(b.nextFloat(), 0.524587094783783f);
    QVRandom d(42);
    d.next();
    EXPECT_EQ(d.nextDouble(), 0.5245871020129822);

    QVRandom zero(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zero.next(), 0);
        EXPECT_EQ(zero.nextInt(3, 9), 3);
        EXPECT_EQ(zero.nextFloat(), 0.0f);
    }

}

TEST(HexMath, WeightedIndex) {
    const float weights[3] = {0.25f, 0.25f, 0.25f};
    QVRandom g(42);  // first draw 0.000328...
    EXPECT_EQ(g.nextWeightedIndex(weights, 3), 0);
    EXPECT_EQ(g.nextWeightedIndex(weights, 3), 2);  // 0.5246
    EXPECT_EQ(g.nextWeightedIndex(weights, 2), -1);  // 0.7354 is beyond the weights' sum
    const int32_t before = g.state;
    EXPECT_EQ(g.nextWeightedIndex(weights, 0), -1);
    EXPECT_NE(g.state, before);  // no weights still draws
}

TEST(HexMath, SeededDraws) {
    // Seeded helpers answer from the second step: 42 goes to 705894, then 1126542223, whose
    // remainder by 10 is 3.
    EXPECT_EQ(qv_seeded_random_int(0, 9, 42), 3);
    // The sign of the seed is dropped, so the same state modulo 11 gives 4, and -5 + 4 = -1.
    EXPECT_EQ(qv_seeded_random_int(-5, 5, -42), -1);
    EXPECT_EQ(qv_seeded_random_int(3, 3, 1), 3);
    EXPECT_EQ(qv_seeded_random_int(7, 2, 1), 7);
    EXPECT_EQ(qv_seeded_random_unit_float(42), 0.524587094783783f);
    EXPECT_EQ(qv_seeded_random_unit_float(1), 0.1315377950668335f);
    EXPECT_EQ(qv_seeded_random_float(2.0f, 4.0f, 1), (2.0f * 0.1315377950668335f) + 2.0f);
    // The full 32-bit span does not divide by zero.
    (void)qv_seeded_random_int(INT32_MIN, INT32_MAX, 9);
}
