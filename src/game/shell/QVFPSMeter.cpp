/*
 * Measures the frame rate from the pre-render events: each accepted frame adds to sums shared by
 * the process, and the meter whose frame takes them past one second stores the rate and empties
 * them.
 */
#include "game/shell/QVFPSMeter.h"

#include <cmath>

#include "game/core/QVShellEvents.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVFPSMeter, platform::Object)

namespace {
// Frame events come on the main thread only.
double g_seconds = 0;
std::int64_t g_frames = 0;
}  // namespace

std::shared_ptr<QVFPSMeter> QVFPSMeter::create() {
    auto m = std::make_shared<QVFPSMeter>();
    QVBroadcaster::sharedInstance().addEventListener(&QVFPSMeter::onPreRender, m, "qvMsgPreRender");
    return m;
}

void QVFPSMeter::onPreRender(const std::shared_ptr<QVEvent>& event) {
    if (auto e = std::dynamic_pointer_cast<QVMsgPreRenderEvent>(event)) addFrame(e->seconds());
}

void QVFPSMeter::addFrame(double seconds) {
    // One bad frame time would otherwise stop every later measurement.
    if (!std::isfinite(seconds) || seconds < 0) return;
    g_seconds += seconds;
    ++g_frames;
    // With frames of 0.3 s the sum is 0.9 after three and 1.2 after four, so the rate becomes 4 /
    // 1.2, about 3.33.
    if (g_seconds > 1.0) {
        fps_ = static_cast<float>(static_cast<double>(g_frames) / g_seconds);
        g_seconds = 0;
        g_frames = 0;
    }
}

void QVFPSMeter::resetSharedSums() {
    g_seconds = 0;
    g_frames = 0;
}
