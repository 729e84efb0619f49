#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

namespace {
// Moves the entries matching pred out of `entries`; the caller lets them die after unlocking,
// since a callback's captures may call back into the centre from their destructors.
template <class E, class Pred>
std::vector<E> extractIf(std::vector<E>& entries, Pred pred) {
    std::vector<E> removed;
    auto keep = std::stable_partition(entries.begin(), entries.end(), [&](const E& e) { return !pred(e); });
    std::move(keep, entries.end(), std::back_inserter(removed));
    entries.erase(keep, entries.end());
    return removed;
}
}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: views held by other process-wide objects unregister as those go at exit,
    // whatever the order of the static destructors.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const std::shared_ptr<Object>& observer, const std::string& name, Callback callback,
                                     const std::shared_ptr<Object>& sender) {
    if (!observer || !callback) return;
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{nextId_++, observer, observer.get(), name, sender, sender.get(),
                             std::make_shared<Callback>(std::move(callback))});
}

void NotificationCenter::removeObserver(const Object* observer) {
    std::vector<Entry> removed;
    std::lock_guard lock(mutex_);
    removed = extractIf(entries_, [&](const Entry& e) { return e.observerKey == observer; });
}

void NotificationCenter::removeObserver(const Object* observer, const std::string& name, const Object* sender) {
    std::vector<Entry> removed;
    std::lock_guard lock(mutex_);
    removed = extractIf(entries_, [&](const Entry& e) {
        return e.observerKey == observer && (name.empty() || e.name == name) && (!sender || e.senderKey == sender);
    });
}

void NotificationCenter::post(const std::string& name, const std::shared_ptr<Object>& sender, Dictionary userInfo) {
    post(Notification{name, sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n) {
    struct Target {
        std::shared_ptr<Object> observer;
        std::shared_ptr<Callback> callback;
        std::uint64_t id;
    };
    std::vector<Target> targets;
    std::vector<Entry> dead;
    {
        std::lock_guard lock(mutex_);
        dead = extractIf(entries_, [](const Entry& e) { return e.observer.expired(); });
        for (const auto& e : entries_) {
            if (!e.name.empty() && e.name != n.name) continue;
            // A sender filter matches only that live object (the posted sender keeps it alive).
            if (e.senderKey && (e.senderKey != n.sender.get() || e.sender.expired())) continue;
            if (auto o = e.observer.lock()) targets.push_back({std::move(o), e.callback, e.id});
        }
    }
    for (auto& t : targets) {
        // Skip observers removed by an earlier callback of this same post.
        bool stillThere;
        {
            std::lock_guard lock(mutex_);
            stillThere = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == t.id; });
        }
        if (stillThere) (*t.callback)(n);
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.observer.expired(); }));
}

}  // namespace platform
