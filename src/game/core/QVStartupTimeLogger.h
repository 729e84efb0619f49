#pragma once
// Start-up milestones: for each event, the milliseconds from the last reset to when it was
// recorded. Milestones arrive from download callbacks too, so every operation is thread-safe.
#include <memory>
#include <mutex>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class QVStartupTimeLogger : public platform::Object {
    PLATFORM_CLASS(QVStartupTimeLogger)
public:
    static std::shared_ptr<QVStartupTimeLogger> sharedInstance();

    // Drops the recorded milestones and counts from now. Until the first reset, times count from
    // the reference date.
    void reset();
    // Stores "<event>_time" = milliseconds since the reset, as whole-number text.
    void logStartupTimeForEvent(const std::string& event);
    // A copy of what was recorded (text to text).
    platform::Dictionary startupTimes() const;

private:
    mutable std::mutex mutex_;
    platform::Dictionary startupTimes_;
    double resetTime_ = 0;
};
