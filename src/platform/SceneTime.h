#pragma once
// The time what the screen shows moves on: the view layer's animations, the activity wheel and the
// timers of on-screen effects (floating texts, the alert strip). It is the main loop's time, unless
// a run draws its frames at a fixed step (headless runs for tests): then it moves only when a
// frame is drawn, by that step, so what a frame shows depends on the frames before it and never on
// how fast the machine drew them. Main thread only.
#include <memory>

#include "platform/MainLoop.h"

namespace platform {

class SceneTime {
public:
    // The loop whose timers run on scene time: the main loop, or the stepped one.
    static MainLoop& loop();
    static double now();

    // Stepped: scene time stops following the main loop's clock and moves only through advance().
    // Turning it off drops the stepped timers.
    static void setStepped(bool stepped);
    static bool isStepped();
    // Moves stepped time on and runs the timers that came due; nothing when not stepped.
    static void advance(double seconds);
};

}  // namespace platform
