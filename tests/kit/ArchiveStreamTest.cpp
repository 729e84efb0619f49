/*
 * Runs objects and plain dictionaries through XKJsonOutputStream and back through
 * XKJsonInputStream, checking the exact text written, the members read and the errors logged. The
 * class map ties wire names such as AUnit to classes, and the archive descriptors tie member names
 * to declared properties; both are shared by the whole process, so they are loaded once and stay
 * for later tests. The fixture also routes the platform log into a string, because reading errors
 * show up there and in errorCount() while decoding carries on.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "CodingFixtures.h"
#include "kit/XKDateFormatter.h"
#include "kit/coding/XKArchive.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Log.h"

using namespace codingtest;
using platform::Value;

namespace {

class ArchiveStream : public ::testing::Test {
protected:
    // setUpCoding registers Gear, Unit and Hero, so it runs before the maps that name them are
    // loaded. The maps load once although SetUp runs for each test.
    void SetUp() override {
        setUpCoding();
        static std::once_flag once;
        std::call_once(once, [] {
            XKArchiveDescriptor::loadClassMapData(R"({"AGear":"Gear","AUnit":"Unit"})");
            // Each pair goes from archive name to property name, so "hp" fills hitPoints.
            // "missing" names a property Unit does not declare, for the test that expects it to be
            // dropped.
            XKArchiveDescriptor::loadArchiveDescriptorData(
                R"({"Gear":{"name":"name","power":"power"},
                    "Unit":{"level":"level","hp":"hitPoints","gear":"gear","alive":"alive","gold":"gold","big_id":"bigId",
                            "name":"name","spares":"spares","born":"born","missing":"noSuchProperty"},
                    "Hero":{"title":"title"}})");
        });
        // Pins the zone so that a date text without one, such as the "born" member below, gives
        // the same unix time on every machine.
        XKDateFormatter::iso8601DateFormatter().setTimeZoneSecondsFromGMT(0);
        // The sink captures this fixture, so it must not stay installed once the test object is
        // gone; TearDown removes it.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log += line + "\n"; });
    }
    void TearDown() override { platform::setLogSink(nullptr); }
    // Grows for the length of one test; a test that searches it for a message from one particular
    // step clears it first.
    std::string log;
};

// A class with point, size and rectangle members.
class Marker : public platform::Object {
    PLATFORM_CLASS(Marker)
public:
    static std::shared_ptr<Marker> create() { return std::make_shared<Marker>(); }
    int level = 0;
    CGPoint spot;
    CGSize extent;
    CGRect area;
};
// The three geometry members are registered through wrappedProperty, while the plain int uses the
// macro.
void describeMarker(platform::ClassInfo& i) {
    XK_PROPERTY(i, Marker, level);
    i.addProperty(xk::wrappedProperty("spot", &Marker::spot));
    i.addProperty(xk::wrappedProperty("extent", &Marker::extent));
    i.addProperty(xk::wrappedProperty("area", &Marker::area));
}
PLATFORM_CLASS_IMPL_WITH(Marker, platform::Object, describeMarker)

void registerMarker() {
    // These loads come on top of the fixture's, and later tests still look up AGear and AUnit, so
    // loading has to add to the shared maps and not replace them.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass(Marker::staticClassInfo());
        XKArchiveDescriptor::loadClassMapData(R"({"AMarker":"Marker"})");
        XKArchiveDescriptor::loadArchiveDescriptorData(R"({"Marker":{"level":"level","spot":"spot","extent":"extent","area":"area"}})");
    });
}

}  // namespace

TEST_F(ArchiveStream, PointSizeAndRectangleMembersAreReadAndWritten) {
    registerMarker();
    auto m = Marker::create();
    m->level = 2;
    // The fractions are exact in binary and fit in three decimals (40.25 is written as 40.250), so
    // the values read back can be compared for equality.
    m->spot = {1.5f, -2};
    m->extent = {30, 40.25f};
    m->area = {{5, 6}, {70, 80}};
    XKJsonOutputStream out;
    out.encodeObject(Value(m));
    // A point or size is a pair and a rectangle is a pair of pairs, origin first. The type pair
    // leads, since it decides how the members after it are read.
    EXPECT_EQ(out.outputData(), "{\"_explicitType\":\"AMarker\",\"level\":2,\"spot\":[1.500,-2.000],"
                                "\"extent\":[30.000,40.250],\"area\":[[5.000,6.000],[70.000,80.000]]}");
    XKJsonInputStream in(out.outputData());
    auto back = in.decodeRootObject().as<std::shared_ptr<Marker>>();
    ASSERT_TRUE(back.has_value()) << log;
    EXPECT_EQ((*back)->spot, m->spot);
    EXPECT_EQ((*back)->extent, m->extent);
    EXPECT_EQ((*back)->area, m->area);
    EXPECT_EQ(in.errorCount(), 0u) << log;

    // Members read ahead of the type name arrive as plain arrays; a malformed one counts as zero.
    XKJsonInputStream ahead(R"({"spot":[3,4],"area":[[1,2],[3,4]],"extent":"wide","_explicitType":"AMarker","level":1})");
    auto early = ahead.decodeRootObject().as<std::shared_ptr<Marker>>();
    ASSERT_TRUE(early.has_value()) << log;
    EXPECT_EQ((*early)->spot, (CGPoint{3, 4}));
    EXPECT_EQ((*early)->area, (CGRect{{1, 2}, {3, 4}}));
    EXPECT_EQ((*early)->extent, (CGSize{}));
    EXPECT_EQ((*early)->level, 1);
}

TEST_F(ArchiveStream, MapsAndDescriptorsLoad) {
    EXPECT_STREQ(XKArchiveDescriptor::classMap().valueForCStringKey("AGear"), "Gear");
    EXPECT_STREQ(XKArchiveDescriptor::classMap().cStringKeyForValue("Unit"), "AUnit");
    // Hero is looked up by its class info, as it has no wire name of its own in the class map.
    auto hero = XKArchiveClassDescriptor::archiveClassDescriptorForClass(&Hero::staticClassInfo());
    std::vector<std::string> names;
    for (const auto& p : hero->propertyDescriptors()) names.push_back(p->archiveName());
    // Inherited members first; a member naming no declared property is dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"level", "hp", "gear", "alive", "gold", "big_id", "name", "spares", "born", "title"}));
    // The description names the class asked for, Hero, even though hitPoints is declared by Unit;
    // the archive name follows in brackets.
    EXPECT_EQ(hero->propertyDescriptors()[1]->description(), "Hero.hitPoints(hp)");
}

TEST_F(ArchiveStream, ReadsObjectsDictionariesAndReadAheadMembers) {
    // "level" precedes the type name and has to be kept until the class is known. Neither the gear
    // nor the element of "spares" carries a type name, so their class comes from the declared
    // property. "unknown" matches no descriptor and is skipped whole.
    XKJsonInputStream in(R"({"level":3,"_explicitType":"AUnit","hp":2.5,"gear":{"name":"axe","power":4},
                           "spares":[{"power":1}],"alive":1,"unknown":{"x":[1,2]},"born":"2014-03-05 17:04:09"})");
    Value v = in.decodeRootObject();
    auto u = v.as<std::shared_ptr<Unit>>();
    ASSERT_TRUE(u.has_value()) << v.debugDescription() << log;
    EXPECT_EQ((*u)->level, 3);
    EXPECT_EQ((*u)->hitPoints, 2.5);
    ASSERT_TRUE((*u)->gear);
    EXPECT_EQ((*u)->gear->power, 4);
    ASSERT_EQ((*u)->spares.size(), 1u);
    EXPECT_EQ((*u)->spares[0]->power, 1);
    // The number 1 reads as true, which matches the way the output stream writes a bool.
    EXPECT_TRUE((*u)->alive);
    ASSERT_TRUE((*u)->born.has_value());
    EXPECT_EQ((*u)->born->unixTime(), 1394039049);
    // A member without a descriptor is no error, so the count stays at zero.
    EXPECT_EQ(in.errorCount(), 0u) << log;

    XKJsonInputStream plain(R"({"a":1,"b":[true,null,"x\u00e9"],"c":{}})");
    // The expected text leaves the raw string for the two bytes C3 A9, the UTF-8 form of U+00E9,
    // because escapes are not interpreted inside raw strings.
    EXPECT_EQ(plain.decodeRootObject().debugDescription(), R"({"a":1,"b":[true,null,"x)" "\xc3\xa9" R"("],"c":{}})");
    // A type name of no registered class reads as a dictionary; only the type pair is accepted.
    XKJsonInputStream unknown(R"([{"_explicitType":"Nope","a":1},{"_explicitType":"AGear"}])");
    Value list = unknown.decodeRootObject();
    EXPECT_EQ(list[0].debugDescription(), R"({"a":1})");
    EXPECT_TRUE(list[1].as<std::shared_ptr<Gear>>().has_value());
}

TEST_F(ArchiveStream, ErrorsAreLoggedAndReadingGoesOn) {
    // The number ends at the x and keeps the value 12, so the first element is still usable after
    // the error.
    XKJsonInputStream in("[12x, 3]");
    Value v = in.decodeRootObject();
    EXPECT_EQ(v[0], Value(12.0));
    EXPECT_EQ(in.errorCount(), 2u) << log;  // the letter, then the missing ']'
    // Lines count from one and positions from zero: in "[12x" the x stands at position 3. The
    // message then quotes the input from that character on.
    EXPECT_NE(log.find("Unexpected character encountered: x : line 1, position 3, looks like x, 3]"), std::string::npos) << log;

    // The key never closes. Asking a second time at the end of input must return an empty key
    // again and not loop.
    XKJsonInputStream keys(R"({"a)");
    EXPECT_TRUE(keys.decodeKey().empty());
    EXPECT_TRUE(keys.decodeKey().empty());
    EXPECT_NE(log.find("Expected string termination, found EOF"), std::string::npos);

    XKCStringBiDictionary map;
    // The comma between the pairs is missing; the pair read before the error stays in the map.
    XKJsonInputStream bad(R"({"A":"B" "C":"D"})");
    bad.decodeCStringBiDictionary(map);
    EXPECT_STREQ(map.valueForCStringKey("A"), "B");
    EXPECT_NE(log.find("Expected end of object, found string"), std::string::npos);
    // The digest is spelled as 32 upper-case hexadecimal digits.
    EXPECT_EQ(XKJsonInputStream("abcdef").md5StringWithSalt("salt", 0, 3), "1E21F6DA01C5047E4BF45B0496BD6937");
}

TEST_F(ArchiveStream, WritesObjectsInTheirOwnForms) {
    auto h = Hero::create();
    h->level = 2;
    h->title = "Sir";
    // Above the 32-bit range, so a narrower path through the writer would change the number.
    h->gold = 5000000000LL;
    h->alive = true;
    h->gear = Gear::create();
    h->gear->name = "q\"/";
    XKJsonOutputStream out;
    out.encodeObject(Value(h));
    // Hero goes out as AUnit, the wire name of its base class, with its own "title" after the
    // inherited members. The unset date is left out, yet empty strings, empty arrays and zeros are
    // written. Member floats get three decimals, a bool becomes 1 and a slash is escaped.
    EXPECT_EQ(out.outputData(),
              "{\"_explicitType\":\"AUnit\",\"level\":2,\"hp\":0.000,\"gear\":{\"_explicitType\":\"AGear\",\"name\":\"q\\\"\\/\",\"power\":0},"
              "\"alive\":1,\"gold\":5000000000,\"big_id\":0,\"name\":\"\",\"spares\":[],\"title\":\"Sir\"}");

    XKJsonOutputStream values;
    // Numbers inside a dictionary take their short form, 0.1 and 3, unlike the three fixed
    // decimals of a declared floating-point member. A null entry is kept.
    values.encodeObject(Value(platform::Dictionary{{"b", true}, {"d", 0.1}, {"i", 3}, {"n", Value()}, {"x", 3.0}}));
    EXPECT_EQ(values.outputData(), "{\"b\":1,\"d\":0.1,\"i\":3,\"n\":null,\"x\":3}");

    XKJsonOutputStream pretty;
    pretty.setPrettyPrint(true);
    pretty.encodeObject(Value(platform::Dictionary{{"a", platform::Array{1}}}));
    EXPECT_EQ(pretty.outputData(), "{\n    \"a\" : [\n        1\n    ]\n}");
}

TEST_F(ArchiveStream, RoundTripAndDamagedInput) {
    auto u = Unit::create();
    u->level = -7;
    // Written as 1.250, so the three-decimal form loses nothing here.
    u->hitPoints = 1.25;
    u->bigId = 123456789012ULL;
    u->name = "n\xc3\xa9";
    u->spares = {Gear::create()};
    u->spares[0]->power = 9;
    XKJsonOutputStream out;
    out.encodeObject(Value(u));
    XKJsonInputStream in(out.outputData());
    auto back = in.decodeRootObject().as<std::shared_ptr<Unit>>();
    ASSERT_TRUE(back.has_value()) << out.outputData();
    EXPECT_EQ((*back)->level, -7);
    EXPECT_EQ((*back)->hitPoints, 1.25);
    EXPECT_EQ((*back)->bigId, 123456789012ULL);
    EXPECT_EQ((*back)->name, u->name);
    ASSERT_EQ((*back)->spares.size(), 1u);
    EXPECT_EQ((*back)->spares[0]->power, 9);

    // Every truncation and a run of random damage read to an end without a hang or a crash.
    const std::string text = out.outputData();
    // A fixed seed makes the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Starts with empty input and, as n reaches text.size(), ends with the undamaged text.
    for (std::size_t n = 0; n <= text.size(); ++n) XKJsonInputStream(text.substr(0, n)).decodeRootObject();
    for (int i = 0; i < 500; ++i) {
        std::string damaged = text;
        // The literal has twelve characters, so the remainder 12 picks its terminating zero and
        // the damage includes NUL bytes too.
        for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = "{}[],:\"x-1 \\"[rng() % 13];
        XKJsonInputStream(damaged).decodeRootObject();
    }
    // Arrays and objects without a declared class, deeper than the limit: an error, not a stack overflow.
    for (const std::string& open : {std::string("["), std::string("{\"a\":"), std::string("{\"a\":1,\"b\":")}) {
        // Without this, the message from the previous opener would satisfy the search below.
        log.clear();
        std::string deep;
        for (int i = 0; i < 5000; ++i) deep += open;
        XKJsonInputStream(deep).decodeRootObject();
        EXPECT_NE(log.find("Nesting deeper than 512 levels"), std::string::npos) << open;
    }
    // 500 levels of objects are still read whole.
    std::string nested;
    // Just under the limit of 512, so nothing may be cut off or reported.
    for (int i = 0; i < 500; ++i) nested += "{\"a\":";
    nested += "1" + std::string(500, '}');
    log.clear();
    XKJsonInputStream fine(nested);
    Value v = fine.decodeRootObject();
    EXPECT_EQ(fine.errorCount(), 0u) << log.substr(0, 300);
    // 499 steps lead from the outermost of the 500 objects to the innermost, whose "a" holds the
    // number.
    for (int i = 0; i < 499; ++i) {
        // The member is taken into its own value first, because it is part of the value that v is
        // about to give up.
        Value inner = v["a"];
        v = inner;
    }
    EXPECT_EQ(v["a"], Value(1.0));
}
