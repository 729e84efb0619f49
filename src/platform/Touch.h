#pragma once
// Touches as the window delivers them on the main loop: every touch of a multi-touch sequence
// with its phase, position in interface points (landscape) and tap count.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    std::uint64_t id = 0;          // stable for the life of one finger
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;           // interface points, origin top left
    double previousX = 0, previousY = 0;
    int tapCount = 1;
    double timestamp = 0;          // seconds on the main loop's clock
};

// One delivery: the touches that changed, and every touch currently down (changed ones included).
struct TouchEvent {
    std::vector<Touch> changed;
    std::vector<Touch> all;
    double timestamp = 0;
};

using TouchHandler = std::function<void(const TouchEvent&)>;

}  // namespace platform
