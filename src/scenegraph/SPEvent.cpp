/*
 * Keeps listeners in per-type lists and delivers an event to them in the order they were added,
 * then passes it on to the bubble target. A stored list is not changed again: adding or removing
 * builds a new one and swaps it in. A dispatch holds on to the list it started with, so listeners
 * may add or remove others while it runs, with effect from the next dispatch.
 */
#include "scenegraph/SPEvent.h"

PLATFORM_CLASS_IMPL(SPEvent, platform::Object)
PLATFORM_CLASS_IMPL(SPEnterFrameEvent, SPEvent)
PLATFORM_CLASS_IMPL(SPResizeEvent, QVEvent)
PLATFORM_CLASS_IMPL(SPEventDispatcher, platform::Object)

void SPEventDispatcher::addEventListener(const std::string& type, const std::shared_ptr<platform::Object>& object,
                                         std::function<void(SPEvent&)> fn, bool retainObject) {
    addRecord(type, object, SPSelector{}, [fn = std::move(fn)](platform::Object&, SPEvent& e) { fn(e); },
              retainObject);
}

void SPEventDispatcher::addRecord(const std::string& type, const std::shared_ptr<platform::Object>& object,
                                  SPSelector selector, Callback call, bool retain) {
    if (!listeners_) listeners_ = std::make_unique<std::map<std::string, List>>();
    auto& slot = (*listeners_)[type];
    auto list = slot ? std::make_shared<std::vector<Record>>(*slot) : std::make_shared<std::vector<Record>>();
    Record r;
    r.weak = object;
    if (retain) r.strong = object;
    r.key = object.get();
    // Tells a record made without an object from one whose object has died, since both lock to
    // null.
    r.hasObject = object != nullptr;
    r.selector = selector;
    r.call = std::move(call);
    list->push_back(std::move(r));
    slot = std::move(list);
}

// A selector that is none matches every record of the object, closures included; otherwise object
// and function must both match.
void SPEventDispatcher::removeRecords(const std::string& type, const platform::Object* object, SPSelector selector) {
    if (!listeners_) return;
    auto it = listeners_->find(type);
    if (it == listeners_->end()) return;
    auto list = std::make_shared<std::vector<Record>>();
    for (const auto& r : *it->second)
        if (r.key != object || (!selector.isNone() && !(r.selector == selector))) list->push_back(r);
    // An empty list is erased because hasEventListenerForType only checks that the type has an
    // entry.
    if (list->empty())
        listeners_->erase(it);
    else
        it->second = std::move(list);
}

bool SPEventDispatcher::hasEventListenerForType(const std::string& type) const {
    return listeners_ && listeners_->count(type) > 0;
}

void SPEventDispatcher::dispatchEvent(const std::shared_ptr<SPEvent>& event) {
    if (!event) return;
    List list;
    if (listeners_) {
        auto it = listeners_->find(event->type());
        if (it != listeners_->end()) list = it->second;
    }
    if (!event->bubbles() && !list) return;

    auto self = std::static_pointer_cast<SPEventDispatcher>(shared_from_this());
    const auto previousTarget = event->target();
    // A bubbling event arrives with a target but no current target and keeps that target; a fresh
    // one, or one sent again from inside a listener, takes this dispatcher.
    if (!previousTarget || event->currentTarget()) event->setTarget(self);

    if (list && !list->empty()) {
        event->setCurrentTarget(self);
        // Listeners stay alive for the whole dispatch even when an earlier one drops them.
        std::vector<std::shared_ptr<platform::Object>> alive;
        alive.reserve(list->size());
        for (const auto& r : *list) alive.push_back(r.hasObject ? r.weak.lock() : nullptr);
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& r = (*list)[i];
            if (r.hasObject && !alive[i]) continue;  // the listening object is gone
            // A record without an object gets the dispatcher itself as its listener.
            r.call(alive[i] ? *alive[i] : static_cast<platform::Object&>(*self), *event);
            if (event->stopsImmediatePropagation()) {
                if (previousTarget) event->setTarget(previousTarget);
                return;
            }
        }
    }

    if (event->bubbles() && !event->stopsPropagation()) {
        if (auto* parent = bubbleTarget()) {
            // Clearing it tells the parent's dispatch that the event is bubbling, so the original
            // target stays.
            event->setCurrentTarget(nullptr);
            parent->dispatchEvent(event);
        }
    }
    if (previousTarget) event->setTarget(previousTarget);
}
