/*
 * Keeps one process-wide table of start-up times, with one mutex guarding both the table and the
 * reset time.
 */
#include "game/core/QVStartupTimeLogger.h"

#include <cstdio>

#include "platform/ClassInfo.h"
#include "platform/Clock.h"

PLATFORM_CLASS_IMPL(QVStartupTimeLogger, platform::Object)

std::shared_ptr<QVStartupTimeLogger> QVStartupTimeLogger::sharedInstance() {
    static const std::shared_ptr<QVStartupTimeLogger> instance = std::make_shared<QVStartupTimeLogger>();
    return instance;
}

void QVStartupTimeLogger::reset() {
    // Read before locking, so time spent waiting for the mutex is not counted.
    const double now = platform::Clock::shared()->referenceTime();
    std::lock_guard lock(mutex_);
    startupTimes_.clear();
    resetTime_ = now;
}

void QVStartupTimeLogger::logStartupTimeForEvent(const std::string& event) {
    const double now = platform::Clock::shared()->referenceTime();
    std::lock_guard lock(mutex_);
    char text[64];
    // Seconds become milliseconds: an event 1.25 s after the reset is stored as "1250".
    std::snprintf(text, sizeof text, "%.0f", (now - resetTime_) * 1000);
    startupTimes_.set(event + "_time", std::string(text));
}

platform::Dictionary QVStartupTimeLogger::startupTimes() const {
    std::lock_guard lock(mutex_);
    return startupTimes_;
}
