/*
 * Keeps a bounded number of shared objects, dropping the one unused for longest when a new key
 * arrives at a full cache. Both a lookup and a store move their node to the head, so the tail is
 * the next to go. List and map must hold the same nodes, so an insert or an eviction changes both.
 */
#pragma once
// A least-recently-used cache keyed by 32-bit integers: a doubly linked list in use order (most
// recent at the head) and a hash map from key to node, sharing the nodes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

template <class T>
struct XKDoublyLinkedListIntKeyNode2 {
    // Weak, because next already owns the following node; two strong links would keep neighbours
    // alive for ever.
    std::weak_ptr<XKDoublyLinkedListIntKeyNode2> previous;
    std::shared_ptr<XKDoublyLinkedListIntKeyNode2> next;
    int32_t key = 0;
    std::shared_ptr<T> object;
};

template <class T>
class XKDoublyLinkedList2 {
public:
    using Node = XKDoublyLinkedListIntKeyNode2<T>;
    using NodePtr = std::shared_ptr<Node>;

    XKDoublyLinkedList2() = default;
    XKDoublyLinkedList2(const XKDoublyLinkedList2&) = delete;
    XKDoublyLinkedList2& operator=(const XKDoublyLinkedList2&) = delete;
    // Unlinks iteratively so a long list never recurses through its destructors.
    ~XKDoublyLinkedList2() {
        NodePtr n = std::move(head);
        while (n) n = std::move(n->next);
    }

    // The caller's own reference keeps the node alive once its neighbours let go. A node that is
    // not linked changes neither head nor tail.
    void removeNode(const NodePtr& node) {
        NodePtr prev = node->previous.lock();
        NodePtr next = node->next;
        if (prev) {
            prev->next = next;
        } else if (head == node) {
            head = next;
        }
        if (next) {
            next->previous = prev;
        } else if (tail.lock() == node) {
            tail = prev;
        }
        node->previous.reset();
        node->next.reset();
    }
    void insertNodeAtHead(const NodePtr& node) {
        node->previous.reset();
        node->next = head;
        if (head) head->previous = node;
        head = node;
        // An expired tail means the list was empty, so the new node is both ends.
        if (tail.expired()) tail = node;
    }
    void moveNodeToHead(const NodePtr& node) {
        if (head == node) return;
        removeNode(node);
        insertNodeAtHead(node);
    }

    NodePtr head;
    std::weak_ptr<Node> tail;
};

template <class T>
class XKIntKeyCache2 {
public:
    using Node = XKDoublyLinkedListIntKeyNode2<T>;

    // A limit of 0 is raised to 1, so the newest object is always held.
    explicit XKIntKeyCache2(std::size_t countLimit) : countLimit_(countLimit < 1 ? 1 : countLimit) {}

    std::shared_ptr<T> objectForKey(int32_t key) {
        auto node = nodeForKey(key);
        if (!node) return nullptr;
        list_.moveNodeToHead(node);
        return node->object;
    }
    void setObject(std::shared_ptr<T> object, int32_t key) {
        if (auto node = nodeForKey(key)) {
            node->object = std::move(object);
            list_.moveNodeToHead(node);
            return;
        }
        // Evicting first keeps the count within the limit. With limit 2, storing 1 and 2, reading
        // 1 and then storing 3 drops 2. The strong reference in last keeps its key readable after
        // the unlinking.
        if (map_.size() >= countLimit_) {
            if (auto last = list_.tail.lock()) {
                list_.removeNode(last);
                map_.erase(last->key);
            }
        }
        auto node = std::make_shared<Node>();
        node->key = key;
        node->object = std::move(object);
        list_.insertNodeAtHead(node);
        map_.emplace(key, node);
    }
    // Leaves the use order alone, unlike objectForKey.
    std::shared_ptr<Node> nodeForKey(int32_t key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second;
    }
    std::size_t count() const { return map_.size(); }
    std::size_t countLimit() const { return countLimit_; }

private:
    XKDoublyLinkedList2<T> list_;
    std::size_t countLimit_;
    std::unordered_map<int32_t, std::shared_ptr<Node>> map_;
};
