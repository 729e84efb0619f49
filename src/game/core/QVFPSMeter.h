#pragma once
// Frames per second, measured from the pre-render event's frame times over the last second.
#include <deque>
#include <memory>

#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class QVFPSMeter : public platform::Object {
    PLATFORM_CLASS(QVFPSMeter)
public:
    // Listens for "qvMsgPreRender" on the shared broadcaster.
    static std::shared_ptr<QVFPSMeter> create();
    float FPS() const { return fps_; }
    void onPreRender(const std::shared_ptr<QVEvent>& event);
    void addFrame(double seconds);

private:
    std::deque<double> frames_;
    double window_ = 0;
    float fps_ = 0;
};
