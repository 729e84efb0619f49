#pragma once
// The network reachability stand-in: the network is up or down, and when up it is reached over
// "WIFI". Tests (and a future real probe) set it; every change is posted as a notification.
#include <atomic>
#include <memory>
#include <string>

#include "platform/Object.h"

namespace platform {

class Reachability : public Object {
    PLATFORM_CLASS(Reachability)
public:
    // Posted with this object as sender and user info {"reachable": bool, "connection": string}.
    static constexpr const char* kChangedNotification = "ReachabilityChanged";
    static constexpr const char* kWifi = "WIFI";

    static std::shared_ptr<Reachability> shared();
    static std::shared_ptr<Reachability> create(bool reachable = true);

    bool isReachable() const { return reachable_.load(); }
    // "WIFI" while reachable, empty otherwise.
    std::string connectionKind() const { return isReachable() ? kWifi : ""; }
    // Changes the state; posts the notification (on the calling thread) only when it changed.
    void setReachable(bool reachable);

    Reachability() = default;

private:
    std::atomic<bool> reachable_{true};
};

}  // namespace platform
