/*
 * Keeps one atomic up-or-down flag and posts a notification on each flip, never for a value set
 * again.
 */
#include "platform/Reachability.h"

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace platform {

PLATFORM_CLASS_IMPL(Reachability, Object)

std::shared_ptr<Reachability> Reachability::shared() {
    static const std::shared_ptr<Reachability> instance = create(true);
    return instance;
}

std::shared_ptr<Reachability> Reachability::create(bool reachable) {
    auto r = std::make_shared<Reachability>();
    r->reachable_ = reachable;
    return r;
}

void Reachability::setReachable(bool reachable) {
    // The exchange stores and compares in one step, so of two threads setting the same new value
    // only one posts.
    if (reachable_.exchange(reachable) == reachable) return;
    NotificationCenter::defaultCenter().post(kChangedNotification, shared_from_this(),
                                             Dictionary{{"reachable", reachable}, {"connection", reachable ? kWifi : ""}});
}

}  // namespace platform
