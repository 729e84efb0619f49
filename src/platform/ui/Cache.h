#pragma once
// A memory cache with a total cost limit: adding past the limit evicts the least recently used
// entries until the rest fit (an entry dearer than the whole limit is not kept). Main thread only.
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace platform::ui {

template <class Key, class Value>
class Cache {
public:
    // 0: no limit.
    explicit Cache(std::size_t totalCostLimit = 0) : limit_(totalCostLimit) {}

    std::size_t totalCostLimit() const { return limit_; }
    void setTotalCostLimit(std::size_t limit) {
        limit_ = limit;
        trim();
    }
    std::size_t totalCost() const { return cost_; }
    std::size_t count() const { return map_.size(); }

    // The value and a mark of use, or a default value.
    Value object(const Key& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return Value{};
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
    }
    void setObject(const Key& key, Value value, std::size_t cost = 0) {
        removeObject(key);
        if (limit_ != 0 && cost > limit_) return;
        order_.push_front({key, std::move(value), cost});
        map_[key] = order_.begin();
        cost_ += cost;
        trim();
    }
    void removeObject(const Key& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        cost_ -= it->second->cost;
        order_.erase(it->second);
        map_.erase(it);
    }
    void removeAllObjects() {
        map_.clear();
        order_.clear();
        cost_ = 0;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };
    void trim() {
        while (limit_ != 0 && cost_ > limit_ && !order_.empty()) removeObject(order_.back().key);
    }
    std::size_t limit_;
    std::size_t cost_ = 0;
    std::list<Entry> order_;
    std::unordered_map<Key, typename std::list<Entry>::iterator> map_;
};

}  // namespace platform::ui
