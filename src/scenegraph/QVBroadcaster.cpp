/*
 * Keeps a list of weakly held listeners per event type and calls them synchronously. Registering,
 * dispatching and asking for a type first purge that type's dead entries, and registrations also
 * count towards a sweep of all types. entries_ must follow every insertion and erasure, because
 * the sweep threshold is taken from it. There is no locking, so callers must not use the bus from
 * several threads at once.
 */
#include "scenegraph/QVBroadcaster.h"

#include <algorithm>

#include "platform/Log.h"

QVBroadcaster& QVBroadcaster::sharedInstance() {
    // Never destroyed: it outlives game restarts and any listener's late death at exit.
    static QVBroadcaster* instance = new QVBroadcaster();
    return *instance;
}

void QVBroadcaster::addEventListener(Handler handler, const std::weak_ptr<const void>& object, const std::string& type) {
    List* list = purgeType(type);
    // The purge erases a type whose listeners have all died, so its list has to be created afresh.
    if (!list) list = &listeningDictionary_[type];
    list->push_back(std::make_shared<Container>(Container{object, std::move(handler)}));
    ++entries_;
    // Comes last because it may sweep, and a sweep can erase the list that the pointer above
    // refers to.
    noteRegistration();
}

void QVBroadcaster::dispatchEvent(const std::shared_ptr<QVEvent>& event) {
    if (!event) return;
    List* list = purgeType(event->eventType());
    if (!list) return;
    // A copy: listeners added meanwhile wait for the next dispatch, and a nested dispatch may
    // purge the live list under us.
    const List snapshot = *list;
    // The snapshot shares ownership of the containers, so a handler stays valid while it runs even
    // if its entry is purged.
    for (const auto& container : snapshot) {
        if (container->target.expired()) continue;  // died during this dispatch
        container->handler(event);
    }
}

bool QVBroadcaster::hasEventListenerForType(const std::string& type) { return purgeType(type) != nullptr; }

void QVBroadcaster::cleanupDeletedEntries() {
    for (auto it = listeningDictionary_.begin(); it != listeningDictionary_.end();) {
        List& list = it->second;
        const std::size_t before = list.size();
        std::erase_if(list, [](const auto& c) { return c->target.expired(); });
        entries_ -= before - list.size();
        it = list.empty() ? listeningDictionary_.erase(it) : std::next(it);
    }
    registrationsSinceSweep_ = 0;
    // After a sweep that leaves 200 entries the next comes 200 registrations later; the floor of
    // 64 prevents constant sweeping of a small bus.
    sweepThreshold_ = std::max<std::size_t>(64, entries_);
}

std::size_t QVBroadcaster::entryCount() const { return entries_; }

// The returned pointer holds only until the type is erased by another purge or a sweep, so it
// should not be kept across calls to handlers.
QVBroadcaster::List* QVBroadcaster::purgeType(const std::string& type) {
    auto it = listeningDictionary_.find(type);
    if (it == listeningDictionary_.end()) return nullptr;
    List& list = it->second;
    const std::size_t before = list.size();
    std::erase_if(list, [](const auto& c) { return c->target.expired(); });
    entries_ -= before - list.size();
    if (list.empty()) {
        listeningDictionary_.erase(it);
        return nullptr;
    }
    return &list;
}

void QVBroadcaster::noteRegistration() {
    if (++registrationsSinceSweep_ >= sweepThreshold_) cleanupDeletedEntries();
}

void QVBroadcaster::logRemoveCalled() {
    platform::logInfo(
        "CALLING DEPRECATED METHOD THAT HAS NO EFFECT: [QVBroadcaster removeEventListener:(SEL)listener "
        "atObject:(id)object forType:(NSString*)eventType]");
}
