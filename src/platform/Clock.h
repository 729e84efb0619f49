#pragma once
// Time sources. Every timer, back-off and timeout reads a Clock, so tests replace it with a
// ManualClock and run long timeouts in microseconds.
#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin; timers and timeouts use this.
    virtual double now() const = 0;
    // Wall-clock seconds since 1970-01-01 UTC.
    virtual double wallTime() const = 0;
    // Seconds since 2001-01-01 UTC.
    double referenceTime() const { return wallTime() - 978307200.0; }
    // True for clocks that only move when told (waiting on them would never end).
    virtual bool isManual() const { return false; }

    // The process-wide clock; the system clock unless a test installs another.
    static std::shared_ptr<Clock> shared();
    static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double wallTime() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0, double wallStart = 1.8e9) : now_(start), wall_(wallStart) {}
    double now() const override { return now_.load(); }
    double wallTime() const override { return wall_.load(); }
    bool isManual() const override { return true; }
    // Moves both the monotonic and the wall clock forward.
    void advance(double seconds);
    // Moves only the wall clock (a user changing the device time).
    void setWallTime(double unixSeconds) { wall_.store(unixSeconds); }

private:
    std::atomic<double> now_;
    std::atomic<double> wall_;
};

// Installs a clock as the shared one for a scope and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(Clock::shared()) { Clock::setShared(std::move(clock)); }
    ~ScopedClock() { Clock::setShared(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

}  // namespace platform
