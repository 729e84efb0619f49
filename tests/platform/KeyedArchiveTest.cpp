/*
 * Turns object graphs into archive bytes with KeyedArchiver and rebuilds them with
 * KeyedUnarchiver. One local class supports keyed coding and one does not, which lets the tests
 * cover both the round trip and the refusals. Rebuilding looks up the stored class name in the
 * shared ClassRegistry, so a class has to be registered before its archives are read. Bytes that
 * are no valid archive fail as a whole, whereas an unusable class inside a valid one only turns
 * that entry into null.
 */
#include <gtest/gtest.h>

#include "platform/ClassInfo.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using namespace platform;

namespace {
// Each field is written and read under the same key, so a key changed in encodeWithCoder has to
// change in initWithCoder as well. The fields cover an integer, a flag, a floating-point number
// and a nested value.
class Template : public Object, public KeyedCoding {
    PLATFORM_CLASS(Template)
public:
    static std::shared_ptr<Template> create() { return std::make_shared<Template>(); }
    std::int64_t amount = 0;
    bool active = false;
    double ratio = 0;
    Value parts;
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt("amount", amount);
        c.encodeBool("active", active);
        c.encodeDouble("ratio", ratio);
        c.encodeObject("parts", parts);
    }
    void initWithCoder(const KeyedUnarchiver& c) override {
        amount = c.decodeInt("amount");
        active = c.decodeBool("active");
        ratio = c.decodeDouble("ratio");
        parts = c.decodeObject("parts");
    }
};
PLATFORM_CLASS_IMPL(Template, Object)

// Registered, but not archivable.
class Plain : public Object {
    PLATFORM_CLASS(Plain)
public:
    static std::shared_ptr<Plain> create() { return std::make_shared<Plain>(); }
};
PLATFORM_CLASS_IMPL(Plain, Object)
}  // namespace

TEST(KeyedArchive, ObjectsNestedInCollectionsRoundTrip) {
    // Without this the class name in the archive would be unknown and the object would read back
    // as null.
    ClassRegistry::shared().registerClass(Template::staticClassInfo());
    auto inner = Template::create();
    inner->amount = 7;
    auto outer = Template::create();
    // 1 << 40 does not fit in 32 bits, so a narrowed integer would show up here.
    outer->amount = 1LL << 40;
    outer->active = true;
    outer->ratio = 0.5;
    // The list nests a second Template, so the coder has to call itself for objects inside a
    // field's collection.
    outer->parts = Value(Array{Value(inner), Value("text"), Value()});

    auto data = KeyedArchiver::archivedDataWithRootObject(Value(Array{Value(outer)}));
    ASSERT_TRUE(data);
    auto back = KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    auto t = (*back)[0].as<std::shared_ptr<Template>>();
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->amount, 1LL << 40);
    EXPECT_TRUE((*t)->active);
    EXPECT_EQ((*t)->ratio, 0.5);
    ASSERT_EQ((*t)->parts.size(), 2u);  // the null inside the list is dropped
    auto i = (*t)->parts[0].as<std::shared_ptr<Template>>();
    ASSERT_TRUE(i);
    EXPECT_EQ((*i)->amount, 7);
    EXPECT_EQ((*t)->parts[1], Value("text"));
}

TEST(KeyedArchive, FarDatesRoundTrip) {
    // Both numbers lie outside the 32-bit range, and 0.25 is exact in binary, so the comparison
    // can demand equality.
    const Value dates(Array{Date{-4e9}, Date{5e9 + 0.25}});
    auto data = KeyedArchiver::archivedDataWithRootObject(dates);
    ASSERT_TRUE(data);
    auto back = KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, dates);
}

TEST(KeyedArchive, UnknownOrUnarchivableClassesAndForeignDataAreRefused) {
    Error error;
    // Plain does not implement KeyedCoding, so it has no way to write its fields and the archiver
    // returns nothing.
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value(Plain::create()), &error));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData("not an archive", &error));
    // This is a valid property list but lacks the $archiver entry that the forged dictionary below
    // carries, so it is not taken for an archive.
    auto plist = PropertyList::serialize(Value(Dictionary{{"a", 1}}), PropertyListFormat::Binary);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*plist, &error));
    // An archive whose strings store lengths past their terminators is refused, not an abort.
    const std::string damaged = qvtest::fileText(std::string(qvtest::testDataDir()) + "/fixtures/damaged-keyed-archive.bin");
    // substr(1) throws on an empty string, so an empty read has to stop the test here. The
    // fixture's first byte is not part of what gets decoded.
    ASSERT_FALSE(damaged.empty());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(damaged.substr(1), &error));
    // A class name no one registered reads as nothing instead of creating anything.
    ClassRegistry::shared().registerClass(Plain::staticClassInfo());
    // Built by hand because the archiver would refuse such content. NoSuchClass is not registered;
    // Plain is registered but cannot be decoded, so registration alone is not enough.
    Dictionary forged{{"$archiver", "qvclient.KeyedArchive"},
                      {"root", Value(Array{Value(Dictionary{{"$class", "NoSuchClass"}}), Value(Dictionary{{"$class", "Plain"}})})}};
    auto data = PropertyList::serialize(Value(forged), PropertyListFormat::Binary);
    auto back = KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)[0].isNull());
    EXPECT_TRUE((*back)[1].isNull());
}
