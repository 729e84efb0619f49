#pragma once
// A least-recently-used cache keyed by 32-bit integers with a fixed number of entries. Every
// operation is one hash look-up plus a few link changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"

template <class T = platform::Object>
struct XKDoublyLinkedListIntKeyNode {
    XKDoublyLinkedListIntKeyNode* previous = nullptr;  // towards the head
    XKDoublyLinkedListIntKeyNode* next = nullptr;      // towards the tail
    std::int32_t key = 0;
    std::shared_ptr<T> val;
};

// Most recently used at the head. The list links nodes it does not own.
template <class T = platform::Object>
class XKDoublyLinkedList {
public:
    using Node = XKDoublyLinkedListIntKeyNode<T>;

    void insertNodeAtHead(Node* node) {
        node->previous = nullptr;
        node->next = head_;
        if (head_) head_->previous = node;
        head_ = node;
        if (!tail_) tail_ = node;
    }

    void removeNode(Node* node) {
        if (node->previous) node->previous->next = node->next;
        if (node->next) node->next->previous = node->previous;
        if (head_ == node) head_ = node->next;
        if (tail_ == node) tail_ = node->previous;
        node->previous = node->next = nullptr;
    }

    void moveNodeToHead(Node* node) {
        if (node == head_) return;
        removeNode(node);
        insertNodeAtHead(node);
    }

    Node* head() const { return head_; }
    Node* tail() const { return tail_; }
    void setHead(Node* node) { head_ = node; }
    void setTail(Node* node) { tail_ = node; }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

template <class T = platform::Object>
class XKIntKeyCache {
public:
    using Node = XKDoublyLinkedListIntKeyNode<T>;

    // A limit below 1 holds one entry: a cache that can hold nothing would evict every entry
    // the moment it is stored.
    explicit XKIntKeyCache(std::int32_t countLimit) : countLimit_(std::max<std::int32_t>(countLimit, 1)) {
        store_.reserve(static_cast<std::size_t>(std::min<std::int32_t>(countLimit_, 4096)));
    }
    XKIntKeyCache(const XKIntKeyCache&) = delete;
    XKIntKeyCache& operator=(const XKIntKeyCache&) = delete;

    std::int32_t countLimit() const { return countLimit_; }
    std::size_t count() const { return store_.size(); }

    // A hit becomes the most recently used entry.
    std::shared_ptr<T> objectForKey(std::int32_t key) {
        Node* node = nodeForKey(key);
        if (!node) return nullptr;
        keysOrderedByLRU_.moveNodeToHead(node);
        return node->val;
    }

    // Replaces an existing key's object, or adds the key, evicting the least recently used
    // entry when the cache is full. Only new keys evict.
    void setObject(std::shared_ptr<T> object, std::int32_t key) {
        if (Node* node = nodeForKey(key)) {
            node->val = std::move(object);
            keysOrderedByLRU_.moveNodeToHead(node);
            return;
        }
        if (store_.size() >= static_cast<std::size_t>(countLimit_)) {
            Node* lru = keysOrderedByLRU_.tail();
            keysOrderedByLRU_.removeNode(lru);
            store_.erase(lru->key);
        }
        auto node = std::make_unique<Node>();
        node->key = key;
        node->val = std::move(object);
        keysOrderedByLRU_.insertNodeAtHead(node.get());
        store_[key] = std::move(node);
    }

    void removeObjectForKey(std::int32_t key) {
        auto it = store_.find(key);
        if (it == store_.end()) return;
        keysOrderedByLRU_.removeNode(it->second.get());
        store_.erase(it);
    }

    // The node without touching the order.
    Node* nodeForKey(std::int32_t key) const {
        auto it = store_.find(key);
        return it == store_.end() ? nullptr : it->second.get();
    }

    std::vector<std::shared_ptr<T>> allValues() const {
        std::vector<std::shared_ptr<T>> values;
        values.reserve(store_.size());
        for (const auto& [key, node] : store_) values.push_back(node->val);
        return values;
    }

    // Keys from most to least recently used.
    std::vector<std::int32_t> keysInLRUOrder() const {
        std::vector<std::int32_t> keys;
        for (Node* n = keysOrderedByLRU_.head(); n; n = n->next) keys.push_back(n->key);
        return keys;
    }

    std::string description() const {
        std::string text = "{\n";
        for (const auto& [key, node] : store_) {
            std::string shown = "(null)";
            if (node->val) {
                if constexpr (std::is_base_of_v<platform::Object, T>) shown = node->val->description();
                else {
                    // By hand, not with a formatting library: keeps this header light for its includers.
                    char address[32];
                    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(node->val.get()));
                    shown = address;
                }
            }
            text += std::to_string(key) + ": " + shown + "\n";
        }
        text += "}\n\nkeys in LRU order:\n[\n";
        for (std::int32_t key : keysInLRUOrder()) text += std::to_string(key) + "\n";
        return text + "\n]";
    }

private:
    XKDoublyLinkedList<T> keysOrderedByLRU_;
    std::int32_t countLimit_;
    std::unordered_map<std::int32_t, std::unique_ptr<Node>> store_;
};
