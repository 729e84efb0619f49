#pragma once
// How the steps that come from outside run (the main loop's tasks, timers and polls, the window's
// touches): directly, or inside the guard a higher layer installs, which logs and survives the
// faults of the data a step acted on (a configuration member of the wrong type) as the frame does.
// A guard catches only its own kinds of fault: anything else still ends the process, with its
// report taken where it was thrown.
#include <functional>

namespace platform {

using StepGuard = void (*)(const char* road, const std::function<void()>& step);

// Null runs steps directly.
void setStepGuard(StepGuard guard);
StepGuard stepGuard();
void runStep(const char* road, const std::function<void()>& step);

}  // namespace platform
