// The amount dialog's arithmetic at its edges: the slider's range from what can be paid and the
// queue's cap, the totals in single precision, and the whole seconds and minutes of a time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/menus/QVTrainUnitsMenu.h"

namespace {

TEST(TrainingArithmetic, TheSliderRangeFollowsTheAffordableAmountAndTheQueueCap) {
    struct Case {
        std::int32_t most, cap;
        float minimum, maximum, value;
        bool enabled;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (const Case& c : {Case{1, 100, 1, 1, 1, true}, Case{7, 100, 1, 7, 3, true}, Case{2, 100, 1, 2, 1, true},
                          Case{kMax, 100, 1, 100, 50, true},  // nothing among the four costs anything
                          Case{0, 100, 0, 1, 0, false}, Case{-3, 100, 0, 1, 0, false},
                          // No cap (the property absent) would give an inverted 1..0 slider.
                          Case{5, 0, 0, 1, 0, false}, Case{5, -1, 0, 1, 0, false}}) {
        const auto r = qvtraining::sliderRange(c.most, c.cap);
        EXPECT_EQ(r.minimum, c.minimum) << c.most << " / " << c.cap;
        EXPECT_EQ(r.maximum, c.maximum) << c.most << " / " << c.cap;
        EXPECT_EQ(r.value, c.value) << c.most << " / " << c.cap;
        EXPECT_EQ(r.enabled, c.enabled) << c.most << " / " << c.cap;
        EXPECT_LE(r.minimum, r.maximum);
    }
}

TEST(TrainingArithmetic, TotalsRoundHalvesAwayFromZeroAndHoldAtTheEdge) {
    EXPECT_EQ(qvtraining::totalCost(105, 4), 420);
    EXPECT_EQ(qvtraining::totalCost(2.5f, 1), 3);
    EXPECT_EQ(qvtraining::totalCost(0.5f, 3), 2);
    EXPECT_EQ(qvtraining::totalCost(0, 100), 0);
    EXPECT_EQ(qvtraining::totalCost(1.0e6f, 100000), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qvtraining::totalCost(std::nanf(""), 3), 0);
}

TEST(TrainingArithmetic, SecondsAndMinutesAreWholeAndNeverWrap) {
    EXPECT_EQ(qvtraining::wholeSeconds(119.9), 119);
    EXPECT_EQ(qvtraining::wholeSeconds(-4), 0);
    EXPECT_EQ(qvtraining::wholeSeconds(std::nan("")), 0);
    EXPECT_EQ(qvtraining::wholeSeconds(1.0e30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(qvtraining::minutesRoundedUp(0), 0);
    EXPECT_EQ(qvtraining::minutesRoundedUp(60), 1);
    EXPECT_EQ(qvtraining::minutesRoundedUp(61), 2);
    // 2^31 minutes and more stay positive in 64 bits.
    EXPECT_EQ(qvtraining::minutesRoundedUp(std::int64_t{60} * 3'000'000'000), 3'000'000'000);
    EXPECT_GT(qvtraining::minutesRoundedUp(std::numeric_limits<std::int64_t>::max()), 0);
}

}  // namespace
