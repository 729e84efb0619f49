/*
 * Decodes JSON text into the fixture classes and checks the resulting members, the exact error
 * text and, in the last tests, the property descriptors that do the writing. Cases on the
 * TypedCoding fixture hand a member list to decodeUnit, or whole texts to xkDecodeJsonInto and
 * xkDecodeJsonValue, then read the object back. The PropertyAccess cases skip JSON and call
 * descriptors directly on a Garrison. The date formatter's time zone, the class registry, the
 * configuration handler and the log sink are shared beyond one test, so SetUp sets the first and
 * the tests that install a handler or a sink take it out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "CodingFixtures.h"
#include "kit/XKDateFormatter.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Log.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using namespace codingtest;
using platform::Value;

namespace {

class TypedCoding : public ::testing::Test {
protected:
    void SetUp() override {
        setUpCoding();
        // The dates in these tests carry no zone, so the expected Unix times hold only while the
        // shared formatter reads them as GMT.
        XKDateFormatter::iso8601DateFormatter().setTimeZoneSecondsFromGMT(0);
    }
    // Takes a bare member list and adds the braces itself, so \"level\":3 is decoded as
    // {\"level\":3}. The length of the std::string is kept, which lets a caller pass names with
    // NUL bytes. A decoding exception goes through to the caller.
    static std::shared_ptr<Unit> decodeUnit(const std::string& members, bool config = false) {
        auto u = Unit::create();
        XKDecodeOptions o;
        o.useConfigurationSemantics = config;
        xkDecodeJsonInto("{" + members + "}", u, o);
        return u;
    }
    // Catches only XKPropertyException; another exception type escapes and fails the test, so a
    // parse error cannot pass for a refused conversion.
    static std::string propertyError(const std::string& json, bool config = false) {
        try {
            decodeUnit(json, config);
        } catch (const XKPropertyException& e) {
            return e.reason();
        }
        return "no error";
    }
};

}  // namespace

TEST_F(TypedCoding, NumberConversions) {
    struct Case {
        const char* member;
        // A plain function pointer is enough because the readers capture nothing. Reading through
        // double lets one table cover members of different widths; the 64-bit limits round to 2^63
        // and 2^64 there, so those two rows check the limit only to double precision.
        double (*read)(const Unit&);
        double expected;
    } cases[] = {
        {"\"level\":2.9", [](const Unit& u) { return double(u.level); }, 2},
        {"\"level\":-2.9", [](const Unit& u) { return double(u.level); }, -2},
        {"\"level\":3e9", [](const Unit& u) { return double(u.level); }, 2147483647},
        {"\"level\":-3e9", [](const Unit& u) { return double(u.level); }, -2147483648.0},
        {"\"level\":\"3\"", [](const Unit& u) { return double(u.level); }, 3},
        {"\"level\":\" 4.5e1x\"", [](const Unit& u) { return double(u.level); }, 45},
        {"\"level\":\"abc\"", [](const Unit& u) { return double(u.level); }, 0},
        {"\"level\":\"0x10\"", [](const Unit& u) { return double(u.level); }, 0},
        {"\"level\":true", [](const Unit& u) { return double(u.level); }, 1},
        {"\"level\":null", [](const Unit& u) { return double(u.level); }, 0},
        {"\"level\":\"infinity\"", [](const Unit& u) { return double(u.level); }, 2147483647},
        {"\"morale\":\"infinity\"", [](const Unit& u) { return double(u.morale); }, 32767},
        {"\"slots\":\"infinity\"", [](const Unit& u) { return double(u.slots); }, 65535},
        {"\"count\":\"infinity\"", [](const Unit& u) { return double(u.count); }, 4294967295.0},
        {"\"count\":-5", [](const Unit& u) { return double(u.count); }, 0},
        {"\"rank\":300", [](const Unit& u) { return double(u.rank); }, 127},  // saturates at its own width
        {"\"tier\":\"infinity\"", [](const Unit& u) { return double(u.tier); }, 255},
        {"\"gold\":5000000000", [](const Unit& u) { return double(u.gold); }, 5000000000.0},
        {"\"gold\":1e30", [](const Unit& u) { return double(u.gold); }, 9223372036854775807.0},
        {"\"big_id\":1e30", [](const Unit& u) { return double(u.bigId); }, 18446744073709551615.0},
        {"\"speed\":true", [](const Unit& u) { return double(u.speed); }, 1},
        {"\"speed\":\"infinity\"", [](const Unit& u) { return double(u.speed); }, INFINITY},
        {"\"hp\":0.25", [](const Unit& u) { return u.hitPoints; }, 0.25},
        {"\"alive\":0.5", [](const Unit& u) { return double(u.alive); }, 0},
        {"\"alive\":2", [](const Unit& u) { return double(u.alive); }, 1},
        {"\"kind\":\"knight\"", [](const Unit& u) { return double(u.kind); }, 3},
    };
    // A new Unit for each row keeps a value left by one conversion from satisfying the next.
    for (const auto& c : cases) {
        auto u = decodeUnit(c.member);
        EXPECT_EQ(c.read(*u), c.expected) << c.member;
    }
    // Hexadecimal is read in a bare JSON number but not in a string: -0x10 gives -16 here, while
    // the text \"0x10\" in the table stops after its leading 0. The overflowing hp in the same
    // object must not disturb level.
    EXPECT_EQ(decodeUnit("\"level\":-0x10, \"hp\":1e999")->level, -16);
    // A literal too large for a double becomes infinity with its sign kept, rather than an error
    // or the largest finite value.
    EXPECT_EQ(decodeUnit("\"hp\":-1e999")->hitPoints, -INFINITY);
}

TEST_F(TypedCoding, StringAndObjectConversions) {
    // A number turned into text always carries six decimals here, even when it is whole.
    EXPECT_EQ(decodeUnit("\"name\":12")->name, "12.000000");
    EXPECT_EQ(decodeUnit("\"name\":true")->name, "true");
    // With a repeated member the later one wins, and null empties a string member instead of
    // leaving \"Ann\" in place.
    EXPECT_EQ(decodeUnit("\"name\":\"Ann\", \"name\":null")->name, "");
    auto u = decodeUnit("\"born\":\"2014-03-05 17:04:09\"");
    ASSERT_TRUE(u->born.has_value());
    // Midnight of 5 March 2014 GMT is 1393977600, and 17:04:09 adds 61449 seconds, which makes
    // 1394039049.
    EXPECT_EQ(u->born->unixTime(), 1394039049);
    // Text that is no date leaves the optional empty and raises no error, unlike the refused
    // conversions further down.
    EXPECT_FALSE(decodeUnit("\"born\":\"yesterday\"")->born.has_value());
    EXPECT_EQ(decodeUnit("\"extra\":[1,{\"a\":\"b\"}]")->extra.debugDescription(), "[1,{\"a\":\"b\"}]");
    // A null member of a dictionary stays in server data (the server says the value is gone) and
    // takes the member out in a configuration.
    EXPECT_EQ(decodeUnit("\"extra\":{\"a\":null,\"b\":false}")->extra.debugDescription(), "{\"a\":null,\"b\":false}");
    // The second argument switches on configuration semantics, the sole difference from the decode
    // before it.
    EXPECT_EQ(decodeUnit("\"extra\":{\"a\":null,\"b\":false}", true)->extra.debugDescription(), "{\"b\":false}");
    // A number member cannot take an object, an array member no string of a class that has no
    // string form.
    EXPECT_EQ(propertyError("\"level\":{\"x\":1}"), "Bad type conversion to object requested for class Unit, key level");
    // The reason names the source type, the class and the key, and the whole text is compared, so
    // rewording the message breaks this test.
    EXPECT_EQ(propertyError("\"gear\":\"sword\""), "Bad type conversion from string requested for class Unit, key gear");
}

TEST_F(TypedCoding, DecodingMergesIntoExistingObjects) {
    auto u = Unit::create();
    u->gold = 5;
    auto g = Gear::create();
    g->power = 9;
    u->setMainGear(g);
    // Cleared after setMainGear, so that a count other than 0 at the end can come only from
    // decoding.
    u->gearSets = 0;
    xkDecodeJsonInto(R"({"level":3,"gear":{"name":"axe"}})", u);
    EXPECT_EQ(u->level, 3);
    EXPECT_EQ(u->gold, 5);
    // Compares pointers, not contents: a decoder that built a new Gear would fail here and would
    // also lose the power of 9 that the JSON does not mention.
    EXPECT_EQ(u->gear, g);  // filled in place, its setter not called again
    EXPECT_EQ(g->name, "axe");
    EXPECT_EQ(g->power, 9);
    EXPECT_EQ(u->gearSets, 0);

    auto fresh = decodeUnit(R"("gear":{"name":"bow","power":2})");
    ASSERT_TRUE(fresh->gear);
    EXPECT_EQ(fresh->gear->name, "bow");
    // With no Gear to fill, decoding has to create one and store it through the setter, which
    // counts once.
    EXPECT_EQ(fresh->gearSets, 1);
}

TEST_F(TypedCoding, ArraysThroughAddersAndSetters) {
    // The items must arrive in added, one call of the adder per element. The second spare names
    // its class explicitly and the first leaves it to the property; both have to end up as Gear.
    auto u = decodeUnit(R"("items":[{"name":"a"},{"name":"b"}], "spares":[{"power":1},{"_explicitType":"TestGear","power":2}],
                           "marks":[1, 2.7, "x", true])");
    ASSERT_EQ(u->added.size(), 2u);
    EXPECT_EQ(u->added[1]->name, "b");
    ASSERT_EQ(u->spares.size(), 2u);
    EXPECT_EQ(u->spares[1]->power, 2);
    // 2.7 is cut to 2 and true becomes 1. An element that is text without a number is left out,
    // whereas the same kind of text given to a single number member stores 0.
    EXPECT_EQ(u->marks, (std::vector<int>{1, 2, 1}));  // the text is no number
    auto cleared = Unit::create();
    cleared->marks = {4};
    // Null for an array member means an empty array, so the 4 put there beforehand has to go.
    xkDecodeJsonInto(R"({"marks":null})", cleared);
    EXPECT_TRUE(cleared->marks.empty());
}

TEST_F(TypedCoding, ClassesComeOnlyFromRegisteredNames) {
    // Shows both ways to name a class: the _explicitType member inside the object, and a # suffix
    // on the member name, which is cut off before the property is looked up.
    Value v = xkDecodeJsonValue(R"({"_explicitType":"TestUnit","level":4,"gear#Gear":{"power":3},"spares":[{"_explicitType":"Unit"}]})");
    auto u = v.as<std::shared_ptr<Unit>>();
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ((*u)->level, 4);
    EXPECT_EQ((*u)->gear->power, 3);
    EXPECT_TRUE((*u)->spares.empty());  // a Unit is no Gear: not stored

    // Names of no registered class make dictionaries, never objects.
    Value d = xkDecodeJsonValue(R"({"a#Object":{"x":1},"b#ClassRegistry":{"y":2},"c":{"_explicitType":"std::string","z":3}})");
    // The class hints vanish from the result even when they name nothing registered: a#Object is
    // stored as a, and _explicitType is not kept as a member.
    EXPECT_EQ(d.debugDescription(), R"({"a":{"x":1},"b":{"y":2},"c":{"z":3}})");
}

TEST_F(TypedCoding, LateExplicitTypeAndUnknownMembers) {
    // The type arrives after level and name have been read, so those members must be carried over
    // from the dictionary to the new Unit, and hp then goes straight to the object.
    Value v = xkDecodeJsonValue(R"({"o":{"level":7,"name":"x","_explicitType":"TestUnit","hp":2.5}})");
    auto u = v["o"].as<std::shared_ptr<Unit>>();
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ((*u)->level, 7);
    EXPECT_EQ((*u)->name, "x");
    EXPECT_EQ((*u)->hitPoints, 2.5);
    // At the root the dictionary stays, with the members that came before.
    EXPECT_EQ(xkDecodeJsonValue(R"({"a":1,"_explicitType":"TestUnit","level":2})").debugDescription(), R"({"a":1})");

    // Members no property answers: scalars are dropped, nested members reach the object.
    auto w = decodeUnit(R"("wrapper":{"name":"inner","junk":1}, "list":[{"level":6}, 5])");
    // The Unit has no property for wrapper or list, so the decoder looks inside them and applies
    // what it finds to the Unit itself: name from the object, level from the array element. The
    // junk member and the lone 5 are dropped.
    EXPECT_EQ(w->name, "inner");
    EXPECT_EQ(w->level, 6);
}

TEST_F(TypedCoding, VariableReferences) {
    auto u = decodeUnit(R"("extra":{"g":{"power":4}}, "name":"$extra.g", "gear":{"power":1}, "spares":[], "hp":1)", true);
    // Finding the prefix at position 0 makes this a starts-with test, leaving the rest of the
    // message open. The reference points at the number 4, yet the int member refuses it as an
    // object.
    EXPECT_EQ(propertyError(R"("extra":{"n":4}, "level":"$extra.n")", true).rfind("Bad type conversion from object ", 0), 0u);
    auto v = decodeUnit(R"("gear":{"power":8}, "extra":"$gear")", true);
    ASSERT_TRUE(v->extra.isObject());
    // A reference yields the very object that gear holds, not a copy, so later changes to one are
    // seen through the other.
    EXPECT_EQ(v->extra.object(), v->gear);
    (void)u;
}

// Hero adds title and takes everything else from Unit. The descriptor chain must therefore answer
// for inherited members and names: hp still maps to hitPoints, and the encoded class name found
// for Hero is Unit's TestUnit.
TEST_F(TypedCoding, SubclassInheritsDescriptorsAndNames) {
    auto h = Hero::create();
    xkDecodeJsonInto(R"({"hp":3,"title":"Sir"})", h);
    EXPECT_EQ(h->hitPoints, 3);
    EXPECT_EQ(h->title, "Sir");
    auto* desc = XKClassDescriptor::classDescriptorForClass(&Hero::staticClassInfo());
    EXPECT_EQ(desc->superclassDescriptor(), XKClassDescriptor::classDescriptorForClass(&Unit::staticClassInfo()));
    EXPECT_STREQ(desc->encodedClassName(), "TestUnit");
    EXPECT_EQ(desc->sharedKeyNameForEncodedName("hp"), "hitPoints");
    EXPECT_EQ(desc->sharedEncodedNameForKeyName("hitPoints"), "hp");
    EXPECT_EQ(desc->sharedKeyNameForEncodedName("max_hp"), "maxHp");
    EXPECT_EQ(desc->propertyDescriptorForKeyName("nothing"), nullptr);
    EXPECT_EQ(desc->propertyDescriptorForKeyName("level")->dataType(), 'i');
    EXPECT_EQ(XKClassDescriptor::sharedClassNameForEncodedClassName("TestGear"), "Gear");
    // A class name without an entry in the map comes back unchanged instead of empty, so unmapped
    // classes can be written under their own names.
    EXPECT_EQ(XKClassDescriptor::sharedClassNameForEncodedClassName("Plain"), "Plain");
    // Classes derived at run time (name$suffix) share their base class's descriptor.
    static const platform::ClassInfo derived("Gear$implicitActions", &Gear::staticClassInfo());
    // The registry is shared by the whole process, so the class information handed to it is static
    // and stays alive after this test ends.
    platform::ClassRegistry::shared().registerClass(derived);
    EXPECT_EQ(XKClassDescriptor::classDescriptorForClass(&derived), XKClassDescriptor::classDescriptorForClass(&Gear::staticClassInfo()));
}

// The class map accepts only strings as values, and the property map only objects whose values are
// strings. In the last row the outer object is fine and its inner boolean is refused, so the error
// names the inner dictionary type.
TEST_F(TypedCoding, MapFilesRefuseOtherValues) {
    struct Case {
        void (*load)(std::string_view);
        const char* json;
        const char* error;
    } cases[] = {
        {&XKClassDescriptor::loadClassMap, R"({"A":1})", "Unexpected number in XKCStringBiDictionary"},
        {&XKClassDescriptor::loadClassMap, R"({"A":{}})", "Unexpected object in XKCStringBiDictionary"},
        {&XKClassDescriptor::loadClassMap, R"({"A":null})", "Unexpected null in XKCStringBiDictionary"},
        {&XKClassDescriptor::loadPropertyMap, R"({"A":"x"})", "Unexpected string in XKClassDescriptor propertyMap"},
        {&XKClassDescriptor::loadPropertyMap, R"({"A":[]})", "Unexpected array in XKClassDescriptor propertyMap"},
        {&XKClassDescriptor::loadPropertyMap, R"({"A":{"b":true}})", "Unexpected boolean in XKCStringBiDictionary"},
    };
    for (const auto& c : cases) {
        try {
            c.load(c.json);
            // Reached only when loading did not throw, which would otherwise let the row pass
            // without a check.
            ADD_FAILURE() << c.json;
        } catch (const XKDecodingException& e) {
            // Drops the part from \" : file\" on, which depends on where the error was raised. If
            // that text is absent, find gives npos and the whole reason is compared.
            EXPECT_EQ(e.reason().substr(0, e.reason().find(" : file")), c.error);
        }
    }
}

// --- structure members -------------------------------------------------------------------------
#include "kit/config/XKPropertyWrappers.h"

namespace {
// Has one structure member with a wrapper, at, and is also given a property called other that has
// no field behind it, so that property can be used only to provoke the refusal.
class Marker : public platform::Object {
    PLATFORM_CLASS(Marker)
public:
    static std::shared_ptr<Marker> create() { return std::make_shared<Marker>(); }
    CGPoint at;
};

void describeMarker(platform::ClassInfo& i) {
    i.addProperty(xk::wrappedProperty("at", &Marker::at));
    // A structure member whose type has no wrapper.
    i.addProperty(std::make_shared<XKPropertyDescriptor>("other", '{', XKPropertyDescriptor::Kind::Wrapped, "TestUnwrapped"));
}
}  // namespace

// Ties describeMarker to the class, which is how the two properties reach the decoder.
PLATFORM_CLASS_IMPL_WITH(Marker, platform::Object, describeMarker)

TEST_F(TypedCoding, StructureMembersGoThroughTheirWrappers) {
    auto m = Marker::create();
    // The array elements fill the structure in order, x first and then y.
    xkDecodeJsonInto(R"({"at":[1.5,-2]})", m);
    EXPECT_EQ(m->at.x, 1.5);
    EXPECT_EQ(m->at.y, -2);
    auto refusal = [&](const char* json) {
        try {
            xkDecodeJsonInto(json, m);
        } catch (const XKPropertyException& e) {
            return e.reason();
        }
        // Spelled as std::string because both returns of the lambda must deduce the same type; a
        // bare literal would not compile.
        return std::string("no error");
    };
    EXPECT_EQ(refusal(R"({"other":[1]})"), "Unable to find wrapper class for type TestUnwrapped");
    // An object is refused with the same reason as an array, so the missing wrapper is noticed
    // whatever form the value has.
    EXPECT_EQ(refusal(R"({"other":{"a":1}})"), "Unable to find wrapper class for type TestUnwrapped");
}

TEST_F(TypedCoding, DecodesOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    // The threads only count successes, and the comparison waits until all have been joined. Four
    // threads of 50 rounds give the expected 200, so a single bad decode shows as a lower number.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                Value v = xkDecodeJsonValue(R"({"_explicitType":"TestUnit","level":1,"gear":{"power":2},"title":"x"})");
                auto u = v.as<std::shared_ptr<Unit>>();
                if (u && (*u)->gear && (*u)->gear->power == 2) ++good;
                // Encoding runs alongside the decoding of other threads, so both directions use
                // the shared class data at once. Its result is not looked at.
                XKJsonEncoder::jsonEncodedData(v);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 200);
}

TEST_F(TypedCoding, ParentNamesGoToTheConfigurationHandler) {
    std::string seen;
    // The handler receives the name after the colon and whether the object was just created. What
    // it throws passes out of the decode call, which the Missing case relies on.
    xkSetConfigurationHandler([&](const platform::ObjectPtr& o, std::string_view parent, const XKPropertyKey& key, bool created) {
        if (parent == "Missing") throw XKPropertyException("Unknown configuration Missing requested for property " + std::string(key.name));
        seen += o->className() + ":" + std::string(parent) + (created ? "+" : "=") + ";";
    });
    auto u = Unit::create();
    xkDecodeJsonInto(R"({"gear:Heavy":{"power":1},"gear:Light":{"power":2},"extra:Ignored":{"a":1}})", u);
    // The first gear member creates the Gear, hence the plus sign. The second finds it in place
    // and refills it, hence the equals sign and the final power of 2. The parent name on extra
    // never reaches the handler.
    EXPECT_EQ(seen, "Gear:Heavy+;Gear:Light=;");
    EXPECT_EQ(u->gear->power, 2);
    EXPECT_THROW(xkDecodeJsonInto(R"({"spares:Missing":[{}]})", u), XKPropertyException);
    // The handler holds a reference to the local seen, so it must be removed before this test
    // returns.
    xkSetConfigurationHandler(nullptr);
}

// A member name holding a NUL byte (raw in the reply) is refused with a log line and its value
// read past: it neither ends the client nor reaches the property its name starts with. The
// record found by fuzzing is cut short, so it is refused as a whole.
TEST_F(TypedCoding, MemberNamesHoldingANulAreRefused) {
    std::string log;
    // The sink writes into the local log, so it has to be taken out before log goes out of scope.
    // It stays in place until both decodes are done.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { log += line + "\n"; });
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal; a plain C string would end at the first
    // NUL. The values behind the refused names are a number, an object and an array, so skipping
    // is tried on nested values too. The level expected below is the 5 of the plain member.
    auto u = decodeUnit("\"level\0x\":4, \"\0\":{\"level\":9}, \"le\0vel#Gear\":[1], \"name\":\"kept\", \"level\":5"s);
    Value v = xkDecodeJsonValue("{\"_explicitType\":\"TestUnit\",\"\0\":3,\"level\":2}"s);
    std::string record = qvtest::fileText(std::string(qvtest::testDataDir()) + "/fixtures/record-nul-key.json");
    platform::setLogSink(nullptr);
    EXPECT_EQ(u->level, 5);
    EXPECT_EQ(u->name, "kept");
    ASSERT_TRUE(v.as<std::shared_ptr<Unit>>().has_value());
    EXPECT_EQ((*v.as<std::shared_ptr<Unit>>())->level, 2);
    EXPECT_NE(log.find("A member name holding a NUL byte was refused"), std::string::npos) << log;
    // Makes sure the fixture still holds its NUL byte, without which the checks after it would
    // prove nothing.
    ASSERT_NE(record.find('\0'), std::string::npos);
    EXPECT_THROW(xkDecodeJsonValue(record), XKCodingException);
    EXPECT_NO_THROW(xkDecodeJsonValue(record + "1}"s));  // completed, the member is read past
    // Replaces the last four bytes of the record with a complete member whose whole name is one
    // NUL byte, giving a text that can be read to its end.
    EXPECT_NO_THROW(xkDecodeJsonValue(std::string(record, 0, record.size() - 4) + ",\"\0\":1}"s));
}

// Descriptors reach their owner's members through accessors that do not know the owner's class;
// these cases make the owner's object base sit after other data, so a wrong cast shows.
namespace {

// The virtual destructor and the three doubles give this base real size, which moves the
// platform::Object part of Garrison away from the start of the object.
struct Ballast {
    virtual ~Ballast() = default;
    double weight[3] = {1, 2, 3};
};

// The order of the bases matters: with platform::Object first, both addresses could coincide and a
// wrong cast would go unnoticed.
class Garrison : public Ballast, public platform::Object {
public:
    int level = 0;
    std::string name;
    std::vector<int> marks;
    std::vector<int> added;
    CGPoint spot;
    double ratio = 0;
    int setterCalls = 0;

    double storedRatio() const { return ratio; }
    void setStoredRatio(double r) {
        // Counting the calls tells a write through the setter from a direct write to ratio.
        ++setterCalls;
        ratio = r;
    }
    // Writes to added and not to marks, so a test can see whether a value went through the adder
    // or into the field.
    void addMark(int m) { added.push_back(m); }
    const std::string& title() const { return name; }
};

const XKPropertyKey kAnyKey = XKPropertyKey::named("k");

// A write through a badly adjusted pointer would be likely to land in these values, which nothing
// else changes.
bool ballastIntact(const Garrison& k) { return k.weight[0] == 1 && k.weight[1] == 2 && k.weight[2] == 3; }

}  // namespace

TEST(PropertyAccess, FieldsOfAnOwnerWhoseObjectBaseIsNotFirst) {
    Garrison k;
    // The descriptors see only this base reference, whose address differs from that of k, and must
    // find their way back to the whole Garrison.
    platform::Object& o = k;

    auto level = xk::property("level", &Garrison::level);
    level->setNumberValue(o, 41.7, kAnyKey);
    EXPECT_EQ(k.level, 41);
    k.level = 7;
    EXPECT_EQ(level->int64ValueForOwner(o), 7);
    EXPECT_FALSE(level->isReadOnly());

    auto name = xk::property("name", &Garrison::name);
    name->setObjectValue(o, platform::Value("north gate"));
    EXPECT_EQ(k.name, "north gate");
    EXPECT_EQ(name->objectValueForOwner(o).stringValue(), "north gate");

    auto marks = xk::arrayProperty("marks", &Garrison::marks, &Garrison::addMark);
    marks->setArrayValue(o, platform::Value(platform::Array{platform::Value(1), platform::Value(2)}));
    // A single value goes to the adder while an array replaces the field, so 9 appears in added
    // and marks keeps 1 and 2.
    marks->setObjectValue(o, platform::Value(9));
    EXPECT_EQ(k.marks, (std::vector<int>{1, 2}));
    EXPECT_EQ(k.added, (std::vector<int>{9}));
    EXPECT_EQ(marks->arrayValueForOwner(o).array().size(), 2u);
    EXPECT_TRUE(marks->hasAdder());

    auto spot = xk::wrappedProperty("spot", &Garrison::spot);
    EXPECT_TRUE(spot->setGeometryFloats(o, {3, 4}));
    EXPECT_EQ(k.spot.x, 3);
    EXPECT_EQ(k.spot.y, 4);
    EXPECT_EQ(spot->geometryFloatsForOwner(o), (std::vector<float>{3, 4}));

    EXPECT_TRUE(ballastIntact(k));
}

TEST(PropertyAccess, AccessorsAndMissingSetters) {
    Garrison k;
    platform::Object& o = k;

    auto ratio = xk::property("ratio", &Garrison::storedRatio, &Garrison::setStoredRatio);
    ratio->setNumberValue(o, 0.5, kAnyKey);
    EXPECT_EQ(k.ratio, 0.5);
    EXPECT_EQ(k.setterCalls, 1);
    EXPECT_EQ(ratio->numberValueForOwner(o), 0.5);

    // A read-only member ignores every write.
    auto title = xk::readonlyProperty("title", &Garrison::title);
    k.name = "keep";
    EXPECT_TRUE(title->isReadOnly());
    title->setObjectValue(o, platform::Value("other"));
    title->setNullValue(o, kAnyKey);
    EXPECT_EQ(k.name, "keep");
    EXPECT_EQ(title->objectValueForOwner(o).stringValue(), "keep");

    // A getter holding more than fits in place, and the ways of giving no setter.
    const std::string prefix(64, 'x');
    auto labelled = xk::makeProperty<Garrison, std::string>("labelled", [prefix](const Garrison& c) { return prefix + c.name; }, nullptr);
    EXPECT_TRUE(labelled->isReadOnly());
    EXPECT_EQ(labelled->stringValueForOwner(o), prefix + "keep");

    // An empty std::function must be recognised as no setter when the property is made, since
    // calling it would throw std::bad_function_call.
    std::function<void(Garrison&, int)> none;
    auto counted = xk::makeProperty<Garrison, int>("counted", std::function<int(const Garrison&)>([](const Garrison& c) { return c.level * 2; }), none);
    k.level = 21;
    EXPECT_TRUE(counted->isReadOnly());
    counted->setNumberValue(o, 5, kAnyKey);
    EXPECT_EQ(k.level, 21);
    // The ignored write of 5 leaves level at 21, and the getter doubles it to 42.
    EXPECT_EQ(counted->int64ValueForOwner(o), 42);

    // A property with only an adder counts as read-only and reads as null, yet setObjectValue
    // still appends. Code that skips read-only properties would therefore lose such additions.
    auto adds = xk::adderProperty("adds", &Garrison::addMark);
    EXPECT_TRUE(adds->isReadOnly());
    EXPECT_TRUE(adds->valueForOwner(o).isNull());
    adds->setObjectValue(o, platform::Value(3));
    EXPECT_EQ(k.added, (std::vector<int>{3}));

    EXPECT_TRUE(ballastIntact(k));
}
