#include "platform/SceneTime.h"

#include <cmath>

namespace platform {

namespace {
struct Stepped {
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<MainLoop> loop;
};
Stepped& stepped() {
    static Stepped s;
    return s;
}
}  // namespace

MainLoop& SceneTime::loop() {
    const auto& s = stepped();
    return s.loop ? *s.loop : MainLoop::main();
}

double SceneTime::now() { return loop().clock()->now(); }

bool SceneTime::isStepped() { return stepped().loop != nullptr; }

void SceneTime::setStepped(bool on) {
    auto& s = stepped();
    if (on == isStepped()) return;
    if (!on) {
        s.loop.reset();
        s.clock.reset();
        return;
    }
    // Carries on from the main loop's time, so that animations already running keep their place.
    s.clock = std::make_shared<ManualClock>(MainLoop::main().clock()->now(), MainLoop::main().clock()->wallTime());
    s.loop = std::make_shared<MainLoop>(s.clock);
}

void SceneTime::advance(double seconds) {
    auto& s = stepped();
    if (!s.loop || !std::isfinite(seconds) || seconds <= 0) return;
    s.clock->advance(seconds);
    // Keeps the loop alive should a timer turn stepping off.
    const auto loop = s.loop;
    loop->runUntilIdle();
}

}  // namespace platform
