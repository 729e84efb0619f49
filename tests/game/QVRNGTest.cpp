/*
 * Pins the exact number sequences of the generator, so that a change in its arithmetic shows at
 * once. Each draw is the previous state times 16807, modulo 2147483647, and ranges, floats and
 * weighted picks are built on such draws. Many checks run two generators from one seed side by
 * side, which also proves how many draws a call uses up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/core/QVRNG.h"

TEST(QVRNG, SequencesForOrdinaryNegativeAndExtremeSeeds) {
    // Negative seeds lose their sign, but INT_MIN has no positive counterpart and is kept. Seeds 0
    // and INT_MAX are both 0 modulo 2147483647, so they yield zeros for good.
    struct Case { std::int32_t seed; std::int32_t expectedSeed; std::vector<std::int32_t> first; };
    for (const Case& c : {
             Case{1, 1, {16807, 282475249, 1622650073}},
             Case{5, 5, {84035, 1412376245, 1670799424}},
             Case{-5, 5, {84035, 1412376245, 1670799424}},
             Case{-1, 1, {16807, 282475249, 1622650073}},
             Case{INT_MIN, INT_MIN, {2147466844, 1865075626, 1654734570}},
             Case{INT_MAX, INT_MAX, {0, 0, 0}},
             Case{2147483646, 2147483646, {2147466840, 1865008398, 524833574}},
             Case{0, 0, {0, 0, 0}},
             Case{123456789, 123456789, {469049721, 2053676357, 1781357515}},
         }) {
        QVRNG rng(c.seed);
        EXPECT_EQ(rng.getSeed(), c.expectedSeed) << c.seed;
        std::vector<std::int32_t> got;
        for (int i = 0; i < 3; ++i) got.push_back(rng.randomInt());
        EXPECT_EQ(got, c.first) << c.seed;
    }
    EXPECT_EQ(QVRNG::create()->randomInt(), 16807);
}

TEST(QVRNG, RangesIncludingTheWidestOne) {
    QVRNG rng(1);
    EXPECT_EQ(rng.randomIntFrom(3, 3), 3);
    EXPECT_EQ(rng.randomIntFrom(9, 2), 9);
    EXPECT_EQ(rng.randomInt(), 16807);  // neither call drew
    QVRNG a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t v = a.randomIntFrom(-3, 4);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 4);
        // A range of 8 values takes the draw modulo 8 and adds the lower bound, using one draw per
        // call.
        EXPECT_EQ(v, -3 + b.randomInt() % 8);
    }
    // The full 32-bit range: to - from + 1 does not fit 32 bits.
    QVRNG wide(1), ref(1);
    for (int i = 0; i < 100; ++i) {
        // A draw is at most 2147483646, so even the widest range never gives more than -2.
        const std::int64_t expected = std::int64_t(INT_MIN) + ref.randomInt();
        EXPECT_EQ(wide.randomIntFrom(INT_MIN, INT_MAX), expected);
    }
    QVRNG big(1);
    EXPECT_EQ(big.randomIntFrom(-2, INT_MAX), -2 + 16807);
}

TEST(QVRNG, FloatsDoublesAndWeights) {
    QVRNG rng(1);
    EXPECT_EQ(rng.randomFloat(), 16807.0f * 0x1p-31f);
    EXPECT_DOUBLE_EQ(rng.randomDouble(), 282475249 / 2147483647.0);
    EXPECT_EQ(rng.randomFloatFrom(10.0f, 20.0f), 10.0f + 10.0f * (1622650073.0f * 0x1p-31f));
    // A state of 2147483584 or more rounds up to exactly 1.
    QVRNG top(411174057);  // its next state is 2147483600
    // Floats near 2^31 lie 128 apart, so callers must expect 1.0 itself and not only values below
    // it.
    EXPECT_EQ(top.randomFloat(), 1.0f);

    const std::vector<double> w{0.25, 0.25, 0.5};
    // Each case: a seed whose first randomFloat lands in a known band.
    for (std::int32_t seed : {1, 5, 100, 9999, 123456789, 2000000000}) {
        QVRNG draw(seed), pick(seed);
        const float r = draw.randomFloat();
        const int expected = r < 0.25f ? 0 : (r < 0.5f ? 1 : 2);
        EXPECT_EQ(pick.randomIndexWithWeights(w), expected) << seed;
    }
    QVRNG empty(1), after(1);
    EXPECT_EQ(empty.randomIndexWithWeights({}), -1);
    after.randomInt();
    EXPECT_EQ(empty.randomInt(), after.randomInt());  // the empty list still drew once
    // Weights are not scaled to sum to 1, so a pick can fail with -1 even when the list is not
    // empty.
    QVRNG small(2000000000);  // draws about 0.74, beyond weights that sum to 0.2
    EXPECT_EQ(small.randomIndexWithWeights({0.1, 0.1}), -1);
}
