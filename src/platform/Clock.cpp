/*
 * Supplies time through one replaceable process-wide clock behind a mutex; shared() hands out a
 * shared_ptr, so a caller keeps its clock alive even after another is installed.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

namespace {
std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

std::shared_ptr<Clock> Clock::shared() {
    std::lock_guard lock(clockMutex());
    return clockSlot();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex());
    // Null installs a new SystemClock, so shared() never returns null.
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void ManualClock::advance(double seconds) {
    now_.store(now_.load() + seconds);
    // The two times move in separate stores, so another thread may see now_ advanced before wall_.
    wall_.store(wall_.load() + seconds);
}

}  // namespace platform
