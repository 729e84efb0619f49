#pragma once
// A stop the user asked for (SIGINT or SIGTERM). Long work on the main thread (generating a big
// world's map) looks at it and cuts itself short, so that the run can end within a frame instead
// of after the work. Set from a signal handler: the flag is lock-free and constant-initialised.
#include <atomic>

namespace platform {

inline std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

inline void requestStop() noexcept { gStopRequested.store(true, std::memory_order_relaxed); }
inline bool stopRequested() noexcept { return gStopRequested.load(std::memory_order_relaxed); }
// Tests that stop and go on in one process.
inline void clearStopRequest() noexcept { gStopRequested.store(false, std::memory_order_relaxed); }

}  // namespace platform
