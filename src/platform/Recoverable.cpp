/*
 * Keeps one process-wide guard pointer and hands each step to it, or calls the step directly while
 * it is null.
 */
#include "platform/Recoverable.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<StepGuard> gGuard{nullptr};
}

void setStepGuard(StepGuard guard) { gGuard = guard; }

StepGuard stepGuard() { return gGuard; }

void runStep(const char* road, const std::function<void()>& step) {
    if (const StepGuard guard = gGuard)
        guard(road, step);
    else
        step();
}

}  // namespace platform
