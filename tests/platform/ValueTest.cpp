#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ClassInfo.h"
#include "platform/Error.h"
#include "platform/Value.h"

using namespace platform;

TEST(Value, KindsStayApart) {
    Value absent = Value::null();
    Dictionary d{{"n", Value()}, {"b", true}, {"i", 3}, {"d", 2.5}, {"s", "x"}};
    Value v(d);
    EXPECT_EQ(v.find("missing"), nullptr);
    ASSERT_NE(v.find("n"), nullptr);
    EXPECT_TRUE(v.find("n")->isNull());
    // bool and number are distinct kinds
    EXPECT_FALSE(v.get<bool>("i").has_value());
    EXPECT_FALSE(v.get<int>("b").has_value());
    EXPECT_EQ(v.get<bool>("b"), true);
    EXPECT_NE(Value(true), Value(1));
    // numbers read across integer and double
    EXPECT_EQ(v.get<double>("i"), 3.0);
    EXPECT_EQ(v.get<int>("d"), 2);
    EXPECT_FALSE(v.get<std::string>("i").has_value());
    EXPECT_FALSE(v.get<Array>("s").has_value());
    EXPECT_EQ(v.get<std::string>("s"), "x");
    EXPECT_TRUE(absent.isNull());
}

TEST(Value, IntegerRangesOnWrongSizes) {
    struct Case {
        Value v;
        bool int32ok;
        bool uint8ok;
    } cases[] = {
        {Value(1e10), false, false},      {Value(-1), true, false},          {Value(255.9), true, true},
        {Value(256), true, false},        {Value(std::nan("")), false, false}, {Value(-2147483648.0), true, false},
        {Value(2147483648LL), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.as<int32_t>().has_value(), c.int32ok) << c.v.debugDescription();
        EXPECT_EQ(c.v.as<uint8_t>().has_value(), c.uint8ok) << c.v.debugDescription();
    }
    // The 64-bit bounds as doubles: -2^63 is in range, 2^63 is not.
    EXPECT_EQ(Value(-std::ldexp(1.0, 63)).as<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(Value(std::ldexp(1.0, 63)).as<std::int64_t>().has_value());
    EXPECT_FALSE(Value(-std::ldexp(1.0, 63) - 4096.0).as<std::int64_t>().has_value());
}

// Unsigned numbers above the signed range stay whole integers: exact, equal only to themselves,
// and absent from every signed read.
TEST(Value, UnsignedAboveTheSignedRangeStaysExact) {
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const Value v(top);
    EXPECT_TRUE(v.isInteger());
    EXPECT_EQ(v.as<std::uint64_t>(), top);
    EXPECT_FALSE(v.as<std::int64_t>().has_value());
    EXPECT_FALSE(v.as<std::uint32_t>().has_value());
    EXPECT_EQ(v.as<double>(), 18446744073709551616.0);
    EXPECT_EQ(v, Value(top));
    EXPECT_NE(v, Value(top - 1));
    EXPECT_NE(v, Value(-1));
    EXPECT_EQ(v.debugDescription(), "18446744073709551615");
    EXPECT_EQ(v.description(), "18446744073709551615");
    EXPECT_EQ(Value(9223372036854775807ULL).as<std::int64_t>(), 9223372036854775807LL);
}

TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d;
    for (int i = 0; i < 40; ++i) d.set("k" + std::to_string(39 - i), i);
    d.set("k20", "replaced");
    auto keys = d.keys();
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.front(), "k39");
    EXPECT_EQ(keys.back(), "k0");
    EXPECT_EQ(d["k20"], Value("replaced"));
    Dictionary copy = d;  // the copy's index must view its own keys
    d.clear();
    EXPECT_EQ(copy["k5"], Value(34));
    EXPECT_TRUE(copy.erase("k5"));
    EXPECT_FALSE(copy.contains("k5"));
    EXPECT_EQ(copy["k6"], Value(33));
}

TEST(Value, ErasingFromALargeDictionaryKeepsEveryOtherKeyInOrder) {
    Dictionary d;
    constexpr int n = 1500;
    for (int i = 0; i < n; ++i) d.set("key" + std::to_string(i), i);
    // Scattered erases (every third, then a run from the front) leave lookups and order intact.
    for (int i = 0; i < n; i += 3) EXPECT_TRUE(d.erase("key" + std::to_string(i)));
    for (int i = 1; i < 150; i += 3) EXPECT_TRUE(d.erase("key" + std::to_string(i)));
    EXPECT_FALSE(d.erase("key0"));
    int expectedNext = 0;
    std::size_t count = 0;
    for (const auto& [k, v] : d) {
        EXPECT_GT(v.intValue(), expectedNext - 1);
        expectedNext = static_cast<int>(v.intValue()) + 1;
        ++count;
    }
    for (int i = 0; i < n; ++i) {
        const bool gone = i % 3 == 0 || (i < 150 && i % 3 == 1);
        const Value* v = d.find("key" + std::to_string(i));
        ASSERT_EQ(v == nullptr, gone) << i;
        if (v) {
            EXPECT_EQ(*v, Value(i));
        }
    }
    EXPECT_EQ(count, d.size());
    // New keys after erases land at the end and are found.
    d.set("fresh", "x");
    EXPECT_EQ(d.keys().back(), "fresh");
    EXPECT_EQ(d["fresh"], Value("x"));
    // A copy taken between erases compares equal and keeps its own order; an erased key set
    // again goes to the end; an erased entry is never found under any key.
    Dictionary copy = d;
    EXPECT_EQ(copy, d);
    EXPECT_TRUE(d.erase("key2"));
    d.set("key2", "back");
    EXPECT_EQ(d.keys().back(), "key2");
    EXPECT_EQ(copy["key2"], Value(2));
    EXPECT_EQ(copy.keys().front(), "key2");
    EXPECT_FALSE(d.contains(""));
    EXPECT_EQ(std::distance(d.begin(), d.end()), static_cast<std::ptrdiff_t>(d.size()));
    const Dictionary copy2 = d;
    // Moved away with erased entries in it, a dictionary is left empty and usable.
    Dictionary moved = std::move(d);
    EXPECT_EQ(moved, copy2);
    EXPECT_EQ(d.size(), 0u);  // NOLINT(bugprone-use-after-move)
    d.set("again", 1);
    EXPECT_EQ(d.keys(), std::vector<std::string>{"again"});
    d = std::move(moved);
    while (d.size() > 5) d.erase(d.keys().front());
    EXPECT_EQ(d["fresh"], Value("x"));
    // Erasing the middle of a small dictionary keeps the entries before it whole.
    Dictionary small{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_TRUE(small.erase("b"));
    EXPECT_EQ(small, (Dictionary{{"a", "1"}, {"c", "3"}}));
    EXPECT_EQ(small.keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(d.keys().back(), "key2");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.begin(), moved.end());
}

// Entries kept in the node's own block: growing past the room, copying, erasing and moving the
// dictionary out of its node all keep every member, and none outlives what holds it.
TEST(Value, DictionaryWithRoomBehavesAsAnyOther) {
    const std::string longText(40, 'x');  // past the in-string room, so a lost or doubled copy shows
    Dictionary reference;
    Value v = Value::dictionaryWithRoom(3);
    Dictionary& d = v.mutableDictionary();
    for (int i = 0; i < 3; ++i) {
        d.emplaceAbsent("k" + std::to_string(i), longText + std::to_string(i));
        reference.set("k" + std::to_string(i), longText + std::to_string(i));
    }
    Value shared = v;
    EXPECT_EQ(&shared.dictionary(), &v.dictionary());
    // Past its room, and copied on write: the shared copy keeps its three.
    for (int i = 3; i < 20; ++i) {
        v.mutableDictionary().set("k" + std::to_string(i), longText + std::to_string(i));
        reference.set("k" + std::to_string(i), longText + std::to_string(i));
    }
    EXPECT_EQ(v.dictionary(), reference);
    EXPECT_EQ(v.dictionary().keys(), reference.keys());
    EXPECT_EQ(shared.size(), 3u);
    EXPECT_EQ(shared["k2"], Value(longText + "2"));
    // Erased in its room, then moved out of the node, which then goes.
    Dictionary& own = shared.mutableDictionary();
    EXPECT_TRUE(own.erase("k1"));
    Dictionary out = std::move(own);
    EXPECT_TRUE(own.empty());  // NOLINT(bugprone-use-after-move)
    own.set("again", 1);
    shared = Value();
    EXPECT_EQ(out, (Dictionary{{"k0", longText + "0"}, {"k2", longText + "2"}}));
    Dictionary assigned;
    assigned.set("old", longText);
    assigned = Value::dictionaryWithRoom(2).dictionary();
    EXPECT_TRUE(assigned.empty());
    assigned = out;
    EXPECT_EQ(assigned.keys(), (std::vector<std::string>{"k0", "k2"}));
    EXPECT_TRUE(Value::dictionaryWithRoom(0).dictionary().empty());
}

TEST(Value, CopyOnWriteLeavesOtherCopiesAlone) {
    Value a(Array{1, 2});
    Value b = a;
    b.mutableArray().push_back(3);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(a[5], Value());
    EXPECT_EQ(a[-1], Value());
}

namespace {
class Probe : public Object {
    PLATFORM_CLASS(Probe)
public:
    static std::shared_ptr<Probe> create() { return std::make_shared<Probe>(); }
    int hits = 0;
    void poke() { ++hits; }
    Value echo(const std::vector<Value>& args) { return args.empty() ? Value() : args[0]; }
};
void setupProbe(ClassInfo& info) {
    info.addMethod("poke", bindMethod(&Probe::poke));
    info.addMethod("echo:", bindMethod(&Probe::echo));
}
PLATFORM_CLASS_IMPL_WITH(Probe, Object, setupProbe)

// Declared like Probe but never registered.
class Unlisted : public Object {
    PLATFORM_CLASS(Unlisted)
public:
    static std::shared_ptr<Unlisted> create() { return std::make_shared<Unlisted>(); }
};
PLATFORM_CLASS_IMPL(Unlisted, Object)
}  // namespace

TEST(ClassInfo, RegistryCreatesOnlyRegisteredClassesAndCallsNamedMethods) {
    EXPECT_EQ(ClassRegistry::shared().create("Unlisted"), nullptr);
    ClassRegistry::shared().registerClass(Probe::staticClassInfo());
    auto obj = ClassRegistry::shared().create("Probe");
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->isKindOf(Object::staticClassInfo()));
    EXPECT_EQ(obj->className(), "Probe");
    auto probe = std::dynamic_pointer_cast<Probe>(obj);
    EXPECT_TRUE(callMethod(*obj, "poke").has_value());
    EXPECT_EQ(probe->hits, 1);
    EXPECT_EQ(callMethod(*obj, "echo:", {Value("x")}), Value("x"));
    EXPECT_FALSE(callMethod(*obj, "system").has_value());
    Value held(obj);
    EXPECT_TRUE(held.as<std::shared_ptr<Probe>>().has_value());
    EXPECT_FALSE(held.as<std::shared_ptr<Error>>().has_value());
}

TEST(WeakReference, ReadsEmptyAfterOwnerDies) {
    std::weak_ptr<Probe> weak;
    {
        auto p = Probe::create();
        weak = p;
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST(Error, DescriptionFallsBackToDomainAndCode) {
    EXPECT_EQ(Error("D", 4).localizedDescription(), "D error 4");
    EXPECT_EQ(Error::withDescription("D", 4, "bad").localizedDescription(), "bad");
}
