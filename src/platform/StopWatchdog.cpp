/*
 * A thread sleeps on a semaphore until a signal posts it, then samples the time of the last beat
 * until the run is disarmed or has been silent for the whole grace. The semaphore links the two
 * because sem_post may be called from a signal handler. arm() forgets an earlier signal.
 */
#include "platform/StopWatchdog.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

StopWatchdog::StopWatchdog() {
    ::sem_init(&wake_, 0, 0);
    thread_ = std::thread([this] { watch(); });
}

StopWatchdog::~StopWatchdog() {
    closing_ = true;
    ::sem_post(&wake_);
    thread_.join();
    ::sem_destroy(&wake_);
}

std::int64_t StopWatchdog::nowTicks() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }

void StopWatchdog::arm(double graceSeconds, std::function<void()> ending) {
    {
        std::lock_guard lock(mutex_);
        ending_ = std::move(ending);
    }
    grace_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(graceSeconds)).count();
    signalled_ = false;
    beat();
    // Set last, so that an armed run already has its ending, grace and fresh beat in place.
    armed_ = true;
}

void StopWatchdog::disarm() { armed_ = false; }

void StopWatchdog::signalled() noexcept {
    // One wake per run is enough; more would only pile up counts.
    if (!signalled_.exchange(true)) ::sem_post(&wake_);
}

void StopWatchdog::beat() noexcept { lastBeat_.store(nowTicks(), std::memory_order_relaxed); }

void StopWatchdog::watch() {
    for (;;) {
        while (::sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        if (closing_) return;
        if (!armed_ || !signalled_) continue;
        // The main thread gets the whole grace from the signal, however long it was busy before.
        beat();
        const std::chrono::steady_clock::duration grace(grace_.load());
        // A tenth of the grace, held to 1 to 50 ms: 100 ms is sampled every 10 ms, 2 s every 50
        // ms.
        const auto step = std::clamp<std::chrono::steady_clock::duration>(grace / 10, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
        while (armed_ && !closing_) {
            std::this_thread::sleep_for(step);
            const std::chrono::steady_clock::duration quiet(nowTicks() - lastBeat_.load(std::memory_order_relaxed));
            if (quiet < grace || !armed_) continue;
            std::function<void()> ending;
            {
                std::lock_guard lock(mutex_);
                // Taken out under the lock and called outside it; the null left behind keeps it
                // from running twice.
                ending = std::exchange(ending_, nullptr);
            }
            if (ending) ending();
            break;
        }
    }
}

}  // namespace platform
