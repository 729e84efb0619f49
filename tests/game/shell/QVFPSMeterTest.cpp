// The frame-rate meter: sums until more than a second has passed, then the rate of those frames.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "game/shell/QVFPSMeter.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

TEST(QVFPSMeter, MeasuresOnceMoreThanASecondHasPassedAndCarriesOverToANewMeter) {
    QVFPSMeter::resetSharedSums();
    auto meter = QVFPSMeter::create();
    const struct {
        double seconds;
        float fps;
    } frames[] = {
        {0.25, 0}, {0.25, 0}, {0.25, 0}, {0.25, 0},  // exactly 1.0 s: nothing measured yet
        {0.25, 4.0f},                                // 5 frames over 1.25 s
        {0.5, 4.0f}, {0.5, 4.0f},                    // 1.0 s again: the last rate stays
        {std::numeric_limits<double>::quiet_NaN(), 4.0f},  // a bad frame time changes nothing
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgPreRenderEvent>(frames[i].seconds));
        EXPECT_FLOAT_EQ(meter->FPS(), frames[i].fps) << "frame " << i;
    }
    meter->addFrame(0.1);
    EXPECT_NEAR(meter->FPS(), 3 / 1.1, 1e-5);

    // A new game object's meter goes on with the sums the old one left.
    meter->addFrame(0.6);
    auto next = QVFPSMeter::create();
    next->addFrame(0.6);
    EXPECT_NEAR(next->FPS(), 2 / 1.2, 1e-5);
    QVFPSMeter::resetSharedSums();
}
