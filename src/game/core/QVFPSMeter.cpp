/*
 * Keeps a sliding window of frame times and derives the rate from it. Each pre-render event adds
 * one frame and refreshes the stored rate, which readers get without any computation.
 */
#include "game/core/QVFPSMeter.h"

#include "game/core/QVShellEvents.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVFPSMeter, platform::Object)

std::shared_ptr<QVFPSMeter> QVFPSMeter::create() {
    auto m = std::make_shared<QVFPSMeter>();
    QVBroadcaster::sharedInstance().addEventListener(&QVFPSMeter::onPreRender, m, "qvMsgPreRender");
    return m;
}

void QVFPSMeter::onPreRender(const std::shared_ptr<QVEvent>& event) {
    if (auto e = std::dynamic_pointer_cast<QVMsgPreRenderEvent>(event)) addFrame(e->seconds());
}

void QVFPSMeter::addFrame(double seconds) {
    // Written as a negation so that NaN is refused too; it would stay in the sum for good.
    if (!(seconds > 0)) return;
    frames_.push_back(seconds);
    window_ += seconds;
    // One frame is kept however long it is: a single 2-second frame gives 0.5.
    while (window_ > 1.0 && frames_.size() > 1) {
        window_ -= frames_.front();
        frames_.pop_front();
    }
    fps_ = window_ > 0 ? static_cast<float>(static_cast<double>(frames_.size()) / window_) : 0;
}
