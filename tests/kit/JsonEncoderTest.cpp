/*
 * Turns values into JSON text and checks that text against exact literals, then against fragments,
 * and finally by decoding it again. The fixture runs the shared coding setup and pins the shared
 * date formatter to a fixed zone before a test body starts; its helper is the short way from a
 * value to its text. Objects of the fixture classes take the same path once wrapped in a value.
 * The literals fix member order as well as content, so reordering a class's members breaks them
 * even when the JSON stays equivalent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CodingFixtures.h"
#include "kit/XKDateFormatter.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"

using namespace codingtest;
using platform::Value;

namespace {
class JsonEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        setUpCoding();
        // The formatter is shared by the process and dates are written as local text without a
        // zone, so a fixed offset of zero is needed for the literal 17:04:09 to hold on a machine
        // in another zone.
        XKDateFormatter::iso8601DateFormatter().setTimeZoneSecondsFromGMT(0);
    }
    static std::string json(const Value& v) { return XKJsonEncoder::jsonEncodedData(v); }
};
}  // namespace

// Doubles go out with three decimals: 0.0004 becomes 0.000, and 3.0 stays distinct from the
// integer 3. NaN and infinity have no JSON form and become null. Characters beyond ASCII in string
// values become UTF-16 escapes with uppercase hex digits, so the four bytes F0 9F 98 80 give the
// pair D83D DE00. Malformed UTF-8 yields one FFFD per bad byte, hence three for ED A0 80.
TEST_F(JsonEncoder, ValuesByKind) {
    // A literal split in two, as after the byte FF, keeps the compiler from reading the following
    // b as another hex digit.
    struct Case {
        Value value;
        const char* expected;
    } cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(3), "3"},
        {Value(3.0), "3.000"},
        {Value(2.5), "2.500"},
        {Value(0.1), "0.100"},
        {Value(1.0 / 3), "0.333"},
        {Value(0.0004), "0.000"},
        {Value(-1.0), "-1.000"},
        {Value(-0.0), "-0.000"},
        {Value(std::nan("")), "null"},
        {Value(INFINITY), "null"},
        {Value(1e300).doubleValue() > 0 ? Value(1e20) : Value(), "100000000000000000000.000"},
        {Value("q\"s/t\t\xc3\xa9"), "\"q\\\"s\\/t\\t\\u00E9\""},
        {Value("\x01\\\b\f\n\r"), "\"\x01\\\\\\b\\f\\n\\r\""},
        {Value("\xf0\x9f\x98\x80"), "\"\\uD83D\\uDE00\""},
        {Value("a\xff" "b\xed\xa0\x80"), "\"a\\uFFFDb\\uFFFD\\uFFFD\\uFFFD\""},
        {Value(platform::Array{}), "[]"},
        {Value(platform::Dictionary{}), "{}"},
        {Value(platform::Array{Value(platform::Dictionary{}), Value(), Value(platform::Array{1})}), "[{},null,[1]]"},
        {Value(platform::Dictionary{{"b", 1}, {"a", platform::Array{true, Value()}}}), "{\"b\":1,\"a\":[true,null]}"},
        {Value(platform::Date::fromUnix(1394039049.75)), "\"2014-03-05 17:04:09\""},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Value(9223372036854775808ULL), "9223372036854775808"},
        {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        // Keys go out as written, unless the text would stop being JSON.
        {Value(platform::Dictionary{{"a#b:c,\xc3\xa9", 1}, {"q\"\\\n", 2}}), "{\"a#b:c,\xc3\xa9\":1,\"q\\\"\\\\\\n\":2}"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.value), c.expected) << c.value.debugDescription();

    // Driving the encoder by hand shows that these calls simply append to one buffer: the comma
    // appears only because it is passed as a keyword.
    XKJsonEncoder e;
    e.encodeUnsignedLongLong(std::numeric_limits<std::uint64_t>::max());
    e.encodeKeyword(",");
    // The view is four units long and includes the NUL, yet the text ends before it: the encoder
    // stops at the first NUL, so b is not written.
    e.encodeUnicodeString(std::u16string_view(u"a\u00e9\0b", 4));
    EXPECT_EQ(e.encodedData(), "18446744073709551615,\"a\\u00E9\"");
}

TEST_F(JsonEncoder, TypedObjectsFollowTheirMaps) {
    auto u = Unit::create();
    EXPECT_EQ(json(Value(u)),
              "{\"_explicitType\":\"TestUnit\",\"alive\":false,\"rank\":false,\"tier\":false,\"morale\":0,\"slots\":0,\"level\":0,"
              "\"count\":0,\"gold\":0,\"big_id\":0,\"speed\":0.000,\"hp\":0.000,\"name\":\"\",\"spares\":[],\"marks\":[]}");
    auto g = Gear::create();
    g->name = "axe";
    g->power = 2;
    EXPECT_EQ(json(Value(g)), "{\"_explicitType\":\"TestGear\",\"name\":\"axe\",\"power\":2}");
    // A class absent from the class map is written with its nearest mapped ancestor's name, its
    // own members after the inherited ones.
    auto h = Hero::create();
    // The title belongs to Hero alone, so it shows where a subclass's own members land.
    h->title = "Sir";
    std::string text = json(Value(h));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("{\"_explicitType\":\"TestUnit\",\"alive\":false,", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("\"marks\":[],\"title\":\"Sir\"}")) << text;
}

TEST_F(JsonEncoder, WideIntegersAndNonFiniteValuesStayValid) {
    auto u = Unit::create();
    u->gold = 5000000000LL;
    u->bigId = std::numeric_limits<std::uint64_t>::max();
    u->hitPoints = std::nan("");
    u->speed = INFINITY;
    // Any nonzero byte counts as true, so -7 and 200 both lose their number in the text.
    u->rank = -7;
    u->tier = 200;
    std::string text = json(Value(u));
    EXPECT_NE(text.find("\"gold\":5000000000,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"big_id\":18446744073709551615,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"hp\":null,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"speed\":null,"), std::string::npos) << text;
    // One-byte members (signed or not) are flags on the wire.
    EXPECT_NE(text.find("\"rank\":true,\"tier\":true,"), std::string::npos) << text;
    EXPECT_NO_THROW(xkDecodeJsonValue(text));
}

TEST_F(JsonEncoder, RoundTripKeepsEveryValue) {
    auto u = Unit::create();
    u->alive = true;
    // These two must be 0 or 1 to survive, because they travel as flags and come back as 1 for
    // true.
    u->rank = 1;
    u->tier = 1;
    // The integers from here on sit near the limits of their types or of a double: 60000 needs an
    // unsigned 16-bit member, 4000000000 an unsigned 32-bit one, and 9007199254740992 is 2 to the
    // 53rd, where doubles stop holding every integer.
    u->morale = -300;
    u->slots = 60000;
    u->level = -2147483647;
    u->count = 4000000000u;
    u->gold = -9007199254740991LL;
    u->bigId = 9007199254740992ULL;
    // Both fractions fit in three decimals, so the rounding in the text loses nothing; 1.2345
    // would come back as a different number.
    u->speed = 1.25f;
    u->hitPoints = 12.5;
    u->name = "N\xc3\xa9\"\\/\x01\xf0\x9f\x98\x80";
    // A whole second is used because the date text carries no fraction.
    u->born = platform::Date::fromUnix(1394039049);
    u->gear = Gear::create();
    u->gear->name = "bow";
    u->gear->power = 4;
    u->spares = {Gear::create(), Gear::create()};
    u->spares[1]->power = 7;
    u->marks = {3, -1};
    u->extra = Value(platform::Dictionary{{"k", platform::Array{1.5, "x", true}}});

    Value back = xkDecodeJsonValue(json(Value(u)));
    // This succeeds only if the decoder used the type name in the text to build a Unit; a plain
    // dictionary would leave it empty.
    auto r = back.as<std::shared_ptr<Unit>>();
    ASSERT_TRUE(r.has_value()) << back.debugDescription();
    const Unit& v = **r;
    EXPECT_EQ(v.alive, u->alive);
    EXPECT_EQ(v.rank, u->rank);
    EXPECT_EQ(v.tier, u->tier);
    EXPECT_EQ(v.morale, u->morale);
    EXPECT_EQ(v.slots, u->slots);
    EXPECT_EQ(v.level, u->level);
    EXPECT_EQ(v.count, u->count);
    EXPECT_EQ(v.gold, u->gold);
    EXPECT_EQ(v.bigId, u->bigId);
    EXPECT_FLOAT_EQ(v.speed, u->speed);
    EXPECT_DOUBLE_EQ(v.hitPoints, u->hitPoints);
    EXPECT_EQ(v.name, u->name);
    EXPECT_EQ(v.born, u->born);
    ASSERT_TRUE(v.gear);
    EXPECT_EQ(v.gear->name, "bow");
    EXPECT_EQ(v.gear->power, 4);
    ASSERT_EQ(v.spares.size(), 2u);
    EXPECT_EQ(v.spares[1]->power, 7);
    EXPECT_EQ(v.marks, u->marks);
    EXPECT_EQ(v.extra, u->extra);
}
