/*
 * Turns each reported event into one line of text, logs it and appends it to an in-memory queue
 * that recentCalls copies out. One mutex guards the queue. The two reward-menu flags are separate
 * statics, outside that lock.
 */
#include "game/session/QVExternalServices.h"

#include <fmt/format.h>

#include <deque>
#include <mutex>

#include "platform/Log.h"

namespace {
std::mutex gMutex;
// Callers hold gMutex while they use the returned queue.
std::deque<std::string>& calls() {
    static std::deque<std::string> c;
    return c;
}
void record(const std::string& call) {
    platform::logInfo("External service (not connected): %s", call.c_str());
    std::lock_guard lock(gMutex);
    calls().push_back(call);
    // The 65th call pushes out the oldest, so 64 remain.
    if (calls().size() > 64) calls().pop_front();
}
}  // namespace

void QVExternalServices::adTrackerEvent(const std::string& name, const std::string& data) { record("ad tracker " + name + " " + data); }
void QVExternalServices::attributionEvent(const std::string& token) { record("attribution " + token); }
// One decimal is kept: 499 is recorded as "499.0".
void QVExternalServices::attributionRevenue(double cents) { record(fmt::format("attribution revenue {:.1f}", cents)); }
void QVExternalServices::showLoot(const std::string& loot, const std::string& resources) {
    record("show loot " + loot + " resources " + resources);
}

std::vector<std::string> QVExternalServices::recentCalls() {
    std::lock_guard lock(gMutex);
    // Copied under the lock, so later calls don't change the caller's list.
    return {calls().begin(), calls().end()};
}
void QVExternalServices::resetForTesting() {
    std::lock_guard lock(gMutex);
    calls().clear();
}

bool& QVRewardMenuFlags::dailyRewardMenuShown() {
    static bool shown = false;
    return shown;
}
bool& QVRewardMenuFlags::guildGiftMenuShown() {
    static bool shown = false;
    return shown;
}
