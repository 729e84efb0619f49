#pragma once
// Frames per second from the pre-render events' frame times: frames and seconds are summed until
// more than one second has passed, then the rate is taken and both sums start again. The sums are
// shared by every meter of the process, so a new game object's meter goes on where the last stopped.
#include <cstdint>
#include <memory>

#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class QVFPSMeter : public platform::Object {
    PLATFORM_CLASS(QVFPSMeter)
public:
    // Listens for "qvMsgPreRender" on the shared broadcaster.
    static std::shared_ptr<QVFPSMeter> create();
    // 0 until the first measurement.
    float FPS() const { return fps_; }
    void onPreRender(const std::shared_ptr<QVEvent>& event);
    void addFrame(double seconds);
    // Empties the shared sums (tests).
    static void resetSharedSums();

private:
    float fps_ = 0;
};
