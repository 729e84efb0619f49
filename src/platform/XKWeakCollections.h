#pragma once
// Containers of weak references: a box, a list and a map. They never keep their objects alive;
// an object that has died reads as null and its entry is dropped at the next clean-up.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Object.h"

// Text of a key or a bare pointer for description(). Written by hand rather than with a formatting
// library: this header is in most of the game's files, and only description() needs the text.
namespace xk_weak_detail {
template <class K>
std::string keyText(const K& key) {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
        return std::string(std::string_view(key));
    } else {
        static_assert(std::is_integral_v<K>, "keys are strings or integers");
        return std::to_string(key);
    }
}

inline std::string addressText(const void* address) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", address);
    return buf;
}
}  // namespace xk_weak_detail

template <class T = platform::Object>
class XKWeakValue {
public:
    XKWeakValue() = default;
    explicit XKWeakValue(const std::shared_ptr<T>& value) : value_(value) {}

    std::shared_ptr<T> value() const { return value_.lock(); }
    bool isAlive() const { return !value_.expired(); }
    // Identity by control block: stays correct after the object died, and a dead object's
    // address reused by a new one never matches.
    bool refersTo(const std::shared_ptr<T>& object) const {
        return !value_.owner_before(object) && !object.owner_before(value_) && object != nullptr;
    }

private:
    std::weak_ptr<T> value_;
};

template <class T = platform::Object>
class XKWeakArray {
public:
    // The same object may be added more than once; each entry is called separately.
    void addObject(const std::shared_ptr<T>& object) { array_.push_back(std::make_shared<XKWeakValue<T>>(object)); }

    // Removes the first entry holding the object.
    void removeObject(const std::shared_ptr<T>& object) {
        auto it = std::find_if(array_.begin(), array_.end(), [&](const auto& box) { return box->refersTo(object); });
        if (it != array_.end()) array_.erase(it);
    }

    void cleanUpDeletedEntries() {
        array_.erase(std::remove_if(array_.begin(), array_.end(), [](const auto& box) { return !box->isAlive(); }),
                     array_.end());
    }

    std::size_t count() {
        cleanUpDeletedEntries();
        return array_.size();
    }

    // Calls `selector` with the arguments on every live entry that is a P, in list order. The
    // entries are taken first, so a call that removes or releases a later entry does not stop
    // its call; entries added during the pass wait for the next one. Dead entries go afterwards.
    template <class P, class R, class... Params, class... Args>
    void makeObjectsPerformSelector(R (P::*selector)(Params...), const Args&... args) {
        std::vector<std::shared_ptr<P>> targets;
        targets.reserve(array_.size());
        for (const auto& box : array_) {
            auto object = box->value();
            if (!object) continue;
            if constexpr (std::is_base_of_v<P, T>) {
                targets.push_back(std::static_pointer_cast<P>(object));
            } else if (auto p = std::dynamic_pointer_cast<P>(object)) {
                targets.push_back(std::move(p));
            }
        }
        for (const auto& target : targets) ((*target).*selector)(args...);
        cleanUpDeletedEntries();
    }

private:
    std::vector<std::shared_ptr<XKWeakValue<T>>> array_;
};

template <class K = std::string, class T = platform::Object>
class XKWeakDictionary {
public:
    // Replaces any entry of the key.
    void setObject(const std::shared_ptr<T>& object, const K& key) { dict_[key] = XKWeakValue<T>(object); }

    // The live object, or null; a dead entry is dropped on the way.
    std::shared_ptr<T> objectForKey(const K& key) {
        auto it = dict_.find(key);
        if (it == dict_.end()) return nullptr;
        auto object = it->second.value();
        if (!object) dict_.erase(it);
        return object;
    }

    void removeObjectForKey(const K& key) { dict_.erase(key); }

    void cleanupDeletedEntries() {
        std::erase_if(dict_, [](const auto& entry) { return !entry.second.isAlive(); });
    }

    // Keys and values of the live entries, in the map's own order.
    std::vector<K> allKeys() const {
        std::vector<K> keys;
        for (const auto& [key, box] : dict_) {
            if (box.isAlive()) keys.push_back(key);
        }
        return keys;
    }
    std::vector<std::shared_ptr<T>> allValues() const {
        std::vector<std::shared_ptr<T>> values;
        for (const auto& [key, box] : dict_) {
            if (auto object = box.value()) values.push_back(std::move(object));
        }
        return values;
    }

    std::string description() const {
        std::string text = "{\n";
        for (const auto& [key, box] : dict_) {
            auto object = box.value();
            std::string shown = "(null)";
            if (object) {
                if constexpr (std::is_base_of_v<platform::Object, T>) shown = object->description();
                else shown = xk_weak_detail::addressText(object.get());
            }
            text += xk_weak_detail::keyText(key) + " : " + shown + "\n";
        }
        return text + "}";
    }

private:
    std::unordered_map<K, XKWeakValue<T>> dict_;
};
