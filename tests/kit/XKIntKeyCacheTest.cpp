/*
 * Drives the least-recently-used cache through insertion, lookup, replacement and eviction, and
 * reads the key order back after the steps that could change it. Lookups and insertions move a key
 * to the front, while looking at a node does not. The tests also cover limits below one and the
 * text description.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/XKIntKeyCache.h"

namespace {
// Deriving from Object gives the cache a description to print for the value.
struct Item : platform::Object {
    explicit Item(int v) : value(v) {}
    std::string description() const override { return "item" + std::to_string(value); }
    int value;
};
std::shared_ptr<Item> item(int v) { return std::make_shared<Item>(v); }
}  // namespace

TEST(XKIntKeyCache, EvictsTheLeastRecentlyUsedNewKeyOnly) {
    XKIntKeyCache<Item> cache(2);
    cache.setObject(item(1), 1);
    cache.setObject(item(2), 2);
    EXPECT_EQ(cache.objectForKey(1)->value, 1);
    cache.setObject(item(3), 3);
    // Reading key 1 moved it ahead of key 2, so key 2 was the oldest when key 3 needed room.
    EXPECT_EQ(cache.objectForKey(2), nullptr);
    EXPECT_EQ(cache.keysInLRUOrder(), (std::vector<std::int32_t>{3, 1}));
    // Replacing a key of a full cache evicts nothing and moves it to the front.
    cache.setObject(item(10), 1);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.keysInLRUOrder(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(cache.nodeForKey(3)->val->value, 3);
    EXPECT_EQ(cache.keysInLRUOrder(), (std::vector<std::int32_t>{1, 3}));  // nodeForKey keeps the order
    cache.removeObjectForKey(99);
    EXPECT_EQ(cache.count(), 2u);
    cache.removeObjectForKey(1);
    EXPECT_EQ(cache.keysInLRUOrder(), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(cache.allValues().size(), 1u);
    EXPECT_EQ(cache.description(), "{\n3: item3\n}\n\nkeys in LRU order:\n[\n3\n\n]");

    // A value that is not an Object shows its address, as fmt writes a pointer.
    XKIntKeyCache<int> plain(2);
    auto number = std::make_shared<int>(5);
    plain.setObject(number, -7);
    EXPECT_EQ(plain.description(), fmt::format("{{\n-7: {}\n}}\n\nkeys in LRU order:\n[\n-7\n\n]",
                                               static_cast<const void*>(number.get())));
}

TEST(XKIntKeyCache, ALimitBelowOneStillHoldsTheLatestEntry) {
    // Both limits are raised to 1, so a second key pushes out the first.
    for (std::int32_t limit : {0, -5}) {
        XKIntKeyCache<Item> cache(limit);
        EXPECT_EQ(cache.countLimit(), 1);
        cache.setObject(item(1), 1);
        EXPECT_EQ(cache.objectForKey(1)->value, 1);
        cache.setObject(item(2), 2);
        EXPECT_EQ(cache.objectForKey(1), nullptr);
        EXPECT_EQ(cache.objectForKey(2)->value, 2);
        cache.removeObjectForKey(2);
        EXPECT_EQ(cache.count(), 0u);
        cache.setObject(item(3), 3);  // the list stays consistent after emptying
        EXPECT_EQ(cache.keysInLRUOrder(), (std::vector<std::int32_t>{3}));
    }
}

TEST(XKIntKeyCache, ManyOperationsKeepStoreAndListInStep) {
    XKIntKeyCache<Item> cache(16);
    for (int i = 0; i < 2000; ++i) {
        // As 7919 leaves 39 when divided by 40, the keys step down through a range of 40: -20, 19,
        // 18 and so on. Negative keys are thus included.
        const int key = (i * 7919) % 40 - 20;
        if (i % 5 == 0) cache.removeObjectForKey(key);
        else if (i % 3 == 0) cache.objectForKey(key);
        else cache.setObject(item(i), key);
        ASSERT_LE(cache.count(), 16u);
        // The order list and the count must agree after each step; a stale or doubled list entry
        // would show here.
        ASSERT_EQ(cache.keysInLRUOrder().size(), cache.count());
    }
}
