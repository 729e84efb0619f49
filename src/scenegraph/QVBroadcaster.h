#pragma once
// The game's process-wide publish and subscribe bus. Listeners register an operation for an
// event type and are held weakly: they leave the bus by dying, never by removal. Dispatch is
// synchronous, in registration order, over a copy of the type's list.
//
// Cost: listeners are indexed by type, so a dispatch touches only its own type's list. Dead
// entries of a type are dropped whenever that type is touched; a full sweep runs once the
// registrations since the last sweep reach the number of entries it left, which keeps the
// sweeps' cost constant per registration and stops dead entries of never-dispatched types
// from piling up.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "scenegraph/QVEvent.h"

class QVBroadcaster {
public:
    using Handler = std::function<void(const std::shared_ptr<QVEvent>&)>;

    QVBroadcaster() = default;
    QVBroadcaster(const QVBroadcaster&) = delete;
    QVBroadcaster& operator=(const QVBroadcaster&) = delete;

    static QVBroadcaster& sharedInstance();

    // Registers `listener` of `object` for the type. The operation takes the event as
    // std::shared_ptr<E> or E& for QVEvent or a subclass E; an event of another class is not
    // delivered to it. Registering twice makes two entries.
    template <class T, class Arg>
    void addEventListener(void (T::*listener)(Arg), const std::shared_ptr<T>& object, const std::string& type);

    // The general form: `handler` runs while `object` lives.
    void addEventListener(Handler handler, const std::weak_ptr<const void>& object, const std::string& type);

    // Has no effect: listeners leave by dying. Logs a deprecation line.
    template <class T, class Arg>
    void removeEventListener(void (T::*)(Arg), const std::shared_ptr<T>&, const std::string&) {
        logRemoveCalled();
    }

    void dispatchEvent(const std::shared_ptr<QVEvent>& event);
    bool hasEventListenerForType(const std::string& type);
    // Drops every dead entry of every type, and types left without entries.
    void cleanupDeletedEntries();

    // Live and dead entries held, for tests and diagnostics.
    std::size_t entryCount() const;

private:
    struct Container {
        std::weak_ptr<const void> target;
        Handler handler;
    };
    using List = std::vector<std::shared_ptr<Container>>;

    // Drops the dead entries of one type; returns the list, or null when the type went.
    List* purgeType(const std::string& type);
    void noteRegistration();
    static void logRemoveCalled();

    std::unordered_map<std::string, List> listeningDictionary_;
    std::size_t entries_ = 0;
    std::size_t registrationsSinceSweep_ = 0;
    std::size_t sweepThreshold_ = 64;
};

template <class T, class Arg>
void QVBroadcaster::addEventListener(void (T::*listener)(Arg), const std::shared_ptr<T>& object, const std::string& type) {
    using E = std::remove_cvref_t<Arg>;
    std::weak_ptr<T> weak = object;
    Handler handler;
    if constexpr (std::is_base_of_v<QVEvent, E>) {
        // Taken by reference: QVEvent& or a subclass.
        handler = [weak, listener](const std::shared_ptr<QVEvent>& event) {
            auto self = weak.lock();
            if (!self) return;
            if constexpr (std::is_same_v<E, QVEvent>) {
                ((*self).*listener)(*event);
            } else if (auto* typed = dynamic_cast<E*>(event.get())) {
                ((*self).*listener)(*typed);
            }
        };
    } else {
        // Taken as a shared pointer to QVEvent or a subclass.
        using P = typename E::element_type;
        static_assert(std::is_base_of_v<QVEvent, P>, "a listener takes a QVEvent or a subclass");
        handler = [weak, listener](const std::shared_ptr<QVEvent>& event) {
            auto self = weak.lock();
            if (!self) return;
            if constexpr (std::is_same_v<P, QVEvent>) {
                ((*self).*listener)(event);
            } else if (auto typed = std::dynamic_pointer_cast<P>(event)) {
                ((*self).*listener)(typed);
            }
        };
    }
    addEventListener(std::move(handler), std::weak_ptr<const void>(object), type);
}
