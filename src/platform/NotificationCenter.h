#pragma once
// Named notifications posted with a sender and user info, delivered synchronously to weak
// observers that listen to one name, optionally from one sender only.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

struct Notification {
    std::string name;
    std::shared_ptr<Object> sender;
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // The observer is held weakly: once it dies its entries are skipped and dropped. With a
    // sender, only notifications posted by that very object are delivered. An empty name
    // observes every notification.
    void addObserver(const std::shared_ptr<Object>& observer, const std::string& name, Callback callback,
                     const std::shared_ptr<Object>& sender = nullptr);
    // Removes the observer from every name, or from one name (optionally one sender only).
    void removeObserver(const Object* observer);
    void removeObserver(const Object* observer, const std::string& name, const Object* sender = nullptr);

    // Delivers synchronously on the calling thread, in registration order, over a snapshot.
    void post(const std::string& name, const std::shared_ptr<Object>& sender = nullptr, Dictionary userInfo = {});
    void post(const Notification& notification);

    std::size_t observerCount() const;

private:
    struct Entry {
        std::uint64_t id;
        std::weak_ptr<Object> observer;
        const Object* observerKey;
        std::string name;
        std::weak_ptr<Object> sender;
        const Object* senderKey;  // null: any sender
        std::shared_ptr<Callback> callback;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform
