/*
 * Pins down the JSON dialect the decoder accepts, the exact text of its errors, and the callbacks
 * it sends to a delegate. Most tests go through xkDecodeJsonValue, which builds a whole value, and
 * compare its debug description or the exception's text. Others call the number parser directly,
 * or install a recording delegate to see key parsing and read positions. The number tests compare
 * exact doubles, since the parser has a shorter path for short decimals.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKValueCoding.h"
#include "support/TestPaths.h"

using platform::Value;

namespace {

// Returns the value as text, so the tables can state expected results as plain strings.
// Configuration semantics, off by default, turn on the "$" variables.
std::string decodeText(std::string_view json, bool config = false) {
    XKDecodeOptions o;
    o.useConfigurationSemantics = config;
    return xkDecodeJsonValue(json, o).debugDescription();
}

// Joins exception name and reason; a document that decodes after all yields "no error", which
// matches no expected message.
std::string errorOf(std::string_view json) {
    try {
        xkDecodeJsonValue(json);
    } catch (const XKCodingException& e) {
        return e.name() + ": " + e.reason();
    }
    return "no error";
}

}  // namespace

// Covers what goes beyond plain JSON: comments, hex numbers (0x1p4 is 1 times 2 to the 4th, 16),
// keys with decorations that are cut off, and a comma after the type pair. On a repeated key,
// objects merge and arrays append, while a null replaces the earlier value. Lone surrogates and
// bad UTF-8 bytes become U+FFFD, one for each byte in the case of ED A0 80.
TEST(JsonDecoder, DialectValidDocuments) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {"{}", "{}"},
        {"[]", "[]"},
        {" /* lead */ {\"a\":1} // tail", "{\"a\":1}"},
        {"{\"a\":[1,\"two\",null,true,false]}", "{\"a\":[1,\"two\",null,true,false]}"},
        {"{\"a\":null,\"b\":2}", "{\"a\":null,\"b\":2}"},  // a null member stays: the value is gone
        {"{\"a\":1,\"a\":null}", "{\"a\":null}"},
        {"[null]", "[null]"},
        {"{\"n\":-0x10,\"e\":2.5e2,\"f\":.5,\"h\":0x1p4}", "{\"n\":-16,\"e\":250,\"f\":0.5,\"h\":16}"},
        {"{\"label#Button:BaseLabel,v,l\":1, \"rows[2]\":2, \"a#:b\":3}", "{\"label\":1,\"rows\":2,\"a\":3}"},
        {"{\"_explicitType\":\"NoSuchClass\",\"a\":1}", "{\"a\":1}"},
        {"{ /* c */ \"_explicitType\":\"NoSuchClass\",}", "{}"},
        {"{\"o\":{\"_explicitType\":\"NoSuchClass\",\"b\":2}}", "{\"o\":{\"b\":2}}"},
        {"{\"o\":{\"b\":2,\"_explicitType\":\"NoSuchClass\"}}", "{\"o\":{\"b\":2}}"},
        {"{\"a\":{\"x\":1},\"a\":{\"y\":2}}", "{\"a\":{\"x\":1,\"y\":2}}"},  // objects merge
        {"{\"a\":[1],\"a\":[2]}", "{\"a\":[1,2]}"},
        {"{\"s\":\"\\u00e9\\n\\\"\\\\\\/\\b\\f\\r\\t\\q\"}", "{\"s\":\"\xc3\xa9\\n\\\"\\\\/\\u0008\\u000c\\r\\tq\"}"},
        {"[\"\\ud83d\\ude00\"]", "[\"\xf0\x9f\x98\x80\"]"},
        {"[\"\\ud800x\",\"\\udc00\",\"a\xff" "b\",\"\xed\xa0\x80\"]",
         "[\"\xef\xbf\xbdx\",\"\xef\xbf\xbd\",\"a\xef\xbf\xbd" "b\",\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"]"},
        {"[\"caf\xc3\xa9 \xe4\xb8\xad\"]", "[\"caf\xc3\xa9 \xe4\xb8\xad\"]"},
        {"{\"v\":\"$a\"}", "{\"v\":\"$a\"}"},  // no variables in server data
    };
    for (const auto& c : cases) EXPECT_EQ(decodeText(c.json), c.expected) << c.json;
}

TEST(JsonDecoder, DialectErrorsWithLineNumbers) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {"[1,]", "Unexpected token encountered: ] : file (null), line 1"},
        {"{\"a\":1,}", "Expected 'string', found '}' : file (null), line 1"},
        {"{\"a\":1", "Expected '}', found 'EOF' : file (null), line 1"},
        {"{\"a\":1 \"b\":2}", "Expected '}', found 'string' : file (null), line 1"},
        {"[1 2]", "Expected ']', found 'number' : file (null), line 1"},
        {"{\"a\":-}", "Expected '}', found 'number' : file (null), line 1"},
        {"[truex]", "Unexpected token x : file (null), line 1"},
        {"[nul]", "Badly-formed 'null' token : file (null), line 1"},
        {"[fals", "Badly-formed 'false' token : file (null), line 1"},
        {"[tru]", "Badly-formed 'true' token : file (null), line 1"},
        {"/* open", "Badly-formed comment : file (null), line 1"},
        {"[1] /", "Badly-formed comment : file (null), line 1"},
        {"{\n/*\n\n*/\n\"a\":x}", "Unexpected token x : file (null), line 5"},
        {"{\"s\":\"a\\nb\", \"t\":?}", "Unexpected token ? : file (null), line 2"},
        {"{\"a\":1} x", "Unexpected token x : file (null), line 1"},
        {"{\"a\":1} {}", "Expected 'EOF', found '{' : file (null), line 1"},
        {"{\"a\":\"abc", "Unexpected end of data encountered : file (null), line 1"},
        {"{\"a\":\"abc\\", "Unexpected end of data encountered : file (null), line 1"},
        {"{\"a\":\"\\u12", "Unexpected end of data encountered : file (null), line 1"},
        {"{\"a\":\"\\u12x4\"}", "Badly-formed \\u escape : file (null), line 1"},
        {"{\"a", "Unexpected end of data encountered : file (null), line 1"},
        {"{\"_explicitType\":\"X", "Unexpected end of data encountered : file (null), line 1"},
        {"{\"_explicitType\":3}", "Expected 'string', found 'number' : file (null), line 1"},
        {"\"str\"", "Expected object or array, found \" : file (null), line 1"},
        {"{\"a\" 1}", "Expected ':', found 'number' : file (null), line 1"},
        {"{\"a\":,}", "Unexpected token encountered: , : file (null), line 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), std::string("XKDecodingException: ") + c.expected) << c.json;
}

TEST(JsonDecoder, NumbersReadWithoutLocaleOrOverrun) {
    // "used" is the number of characters taken. An unfinished tail is given back: "1e+" uses only
    // the 1, and "0x" only the 0. Values out of range go to infinity or zero, and
    // 9007199254740993, which is 2^53 + 1, rounds to the even neighbour 2^53.
    struct Case {
        const char* text;
        std::size_t used;
        double value;
    } cases[] = {
        {"-0x10", 5, -16},          {"12x", 2, 12},          {"-", 0, 0},        {".", 0, 0},
        {"1e", 1, 1},               {"1e+", 1, 1},           {"0x", 1, 0},       {"1.5e3,", 5, 1500},
        {"-inf]", 4, -INFINITY},    {"-infinity", 9, -INFINITY}, {"1e999", 5, INFINITY},
        {"1e-999", 6, 0},           {"12345678901234567890", 20, 12345678901234567890.0},
        {"9007199254740993", 16, 9007199254740992.0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Starts at -1 so that the output must really be written, even for "-" and ".", where no
        // character is used and the value is 0.
        double v = -1;
        std::size_t used = xkParseNumber(text.data(), text.data() + text.size(), v);
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = 0;
    EXPECT_EQ(xkParseNumber("-nan", "-nan" + 4, v), 4u);
    EXPECT_TRUE(std::isnan(v));
    // The slice ends before the digits that follow it in memory.
    const char* text = "123456";
    EXPECT_EQ(xkParseNumber(text, text + 3, v), 3u);
    EXPECT_EQ(v, 123);
}

// Short decimals take a quicker road than the full conversion; every one must land on the same
// double, bit for bit, as the full conversion of the same text.
TEST(JsonDecoder, DecimalsReadAsTheFullConversionDoes) {
    // The fixed seed repeats the same texts on each run.
    std::mt19937_64 rng(52);
    // Gives n random digits; n may be 0, so a text can lack digits before the point, after it or
    // on both sides.
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
        return d;
    };
    // Chosen at the edges where a short path could go wrong: around 2^53, at 1e22 (the largest
    // power of ten that a double holds exactly) and 1e23, beyond 17 digits, and at the smallest
    // and largest doubles.
    std::vector<std::string> texts = {".5", "5.", "0.1", "-0.0", "0.30000000000000004", "9007199254740993.0",
                                      "9007199254740992.5", "1e22", "1e23", "1.5e-22", "123456789012345678.9e-3",
                                      "4.9e-324", "1.7976931348623157e308", "00012.50", "1394039049.5"};
    for (int i = 0; i < 20000; ++i) {
        std::string t = (rng() % 4 == 0 ? "-" : "") + digits(static_cast<int>(rng() % 12)) + "." +
                        digits(static_cast<int>(rng() % 12));
        // About a third of the texts get an exponent from 0 to 29 in size, with either sign.
        if (rng() % 3 == 0) t += "e" + std::string(rng() % 2 ? "-" : "") + std::to_string(rng() % 30);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double ours = -1;
        const std::size_t used = xkParseNumber(t.data(), t.data() + t.size(), ours);
        const bool neg = t[0] == '-';
        const char* from = t.data() + (neg ? 1 : 0);
        if (used == 0) {
            // Nothing may be refused unless the part before the exponent has no digit. The cut at
            // the 'e' keeps the digits of ".e12" from counting; without an 'e' the whole text is
            // searched.
            EXPECT_EQ(t.substr(0, t.find('e')).find_first_of("0123456789"), std::string::npos) << t;  // no digit
            continue;
        }
        double full = 0;
        // Reads exactly the characters our parser used, so both conversions see the same text; the
        // sign is taken off before and put back after.
        std::from_chars(from, t.data() + used, full, std::chars_format::general);
        if (neg) full = -full;
        // Comparing bits tells -0.0 from 0.0, which compare equal as doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(full)) << t;
    }
}

// Exactly 512 levels still decode, and a deeper opening is refused. Objects count towards the
// limit as arrays do.
TEST(JsonDecoder, NestingIsCapped) {
    std::string deep(600, '[');
    EXPECT_EQ(errorOf(deep), "XKDecodingException: Nesting deeper than 512 levels : file (null), line 1");
    std::string ok = std::string(512, '[') + std::string(512, ']');
    EXPECT_NO_THROW(xkDecodeJsonValue(ok));
    std::string objects;
    for (int i = 0; i < 700; ++i) objects += "{\"a\":";
    EXPECT_NE(errorOf(objects).find("Nesting deeper"), std::string::npos);
}

// With nothing to read, decode() hands back the root delegate untouched, and the value form gives
// null. A default string_view also has a null data pointer, so the decoder must not read through
// it.
TEST(JsonDecoder, EmptyDataGivesTheRootDelegateWithoutCallbacks) {
    EXPECT_TRUE(xkDecodeJsonValue("").isNull());
    auto root = std::make_shared<XKDictionaryDelegate>();
    XKJsonDecoder d(std::string_view(), root);
    EXPECT_EQ(d.decode(), root);
}

// A path such as "$a.b.c" walks the members read so far and gives the number 7, and "$a.b" gives
// the whole object. A variable that resolves to nothing leaves its member out, so "x" does not
// appear in the result.
TEST(JsonDecoder, VariablesResolveAgainstEarlierMembers) {
    EXPECT_EQ(decodeText("{\"a\":{\"b\":{\"c\":7}},\"v\":\"$a.b.c\",\"w\":\"$a.b\",\"x\":\"$zz\"}", true),
              "{\"a\":{\"b\":{\"c\":7}},\"v\":7,\"w\":{\"c\":7}}");
    EXPECT_EQ(decodeText("[\"$\"]", true), "[[]]");  // the root itself, as it stood
}

TEST(JsonDecoder, ErrorObjectAndFilename) {
    platform::Error error;
    XKDecodeOptions o;
    o.filename = "reply.json";
    // This overload does not throw: it returns an empty optional and puts the exception's name in
    // the error's domain and its reason in the description. The file name from the options takes
    // the place of "(null)".
    EXPECT_FALSE(xkDecodeJsonValue("[", &error, o).has_value());
    EXPECT_EQ(error.domain, "XKDecodingException");
    EXPECT_EQ(error.localizedDescription(), "Unexpected token encountered: EOF : file reply.json, line 1");
    EXPECT_EQ(XKJsonDecoder::getJsonAESKey().size(), 64u);

    auto fromFile = XKJsonDecoder::withContentsOfFile(std::string(qvtest::testDataDir()) + "/corpus/config.json");
    try {
        fromFile->decode();
    } catch (const XKDecodingException&) {
        ADD_FAILURE() << "the configuration seed decodes";
    }
    // A file that cannot be opened still gives a decoder; the failure shows as a null result from
    // decode().
    auto missing = XKJsonDecoder::withContentsOfFile("/nonexistent/file.json");
    EXPECT_EQ(missing->decode(), nullptr);
}

namespace {
// Records the callbacks the decoder sends, to check the key records it builds.
struct Recorder : XKDecoderDelegate {
    std::string log;
    // Returning the current delegate keeps the members of nested objects coming to this same
    // recorder.
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override {
        log += "open(" + describe(k) + ")";
        return d.currentDelegate();
    }
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& k) override {
        log += describe(k) + "=" + std::to_string(static_cast<int>(v)) + ";";
    }
    // Writes the key record back in the key syntax, so a wrongly split part shows up in the log. A
    // part that is present but empty still prints its mark: "a#:b" comes back as "a#:b", with an
    // empty class name.
    static std::string describe(const XKPropertyKey& k) {
        std::string s = std::string(k.name);
        if (XKPropertyKey::present(k.elementIndex)) s += "[" + std::string(k.elementIndex) + "]";
        if (XKPropertyKey::present(k.className)) s += "#" + std::string(k.className);
        if (XKPropertyKey::present(k.parentName)) s += ":" + std::string(k.parentName);
        for (auto f : k.flags) s += "," + std::string(f);
        return s;
    }
};
}  // namespace

// Blanks around the parts are trimmed, and with two '#' marks the last class name wins, so "x#A#B"
// logs as "x#B". The long key checks that all 17 flags survive. For "o", the type pair is read
// before the open callback, arrives there as the class name, and is not reported as a member.
TEST(JsonDecoder, KeySyntax) {
    auto r = std::make_shared<Recorder>();
    XKJsonDecoder d(std::string_view(
                        "{\"label # Button : BaseLabel , v,l \":1, \"rows[2]\":2, \"a#:b\":3, \"x#A#B\":4,"
                        "\"f,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\":5, \"o\":{\"_explicitType\":\"Sprite\",\"z\":6}}"),
                    r);
    d.decode();
    EXPECT_EQ(r->log,
              "label#Button:BaseLabel,v,l=1;rows[2]=2;a#:b=3;x#B=4;"
              "f,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17=5;open(o#Sprite)z=6;");
}

namespace {
// Notes where the decoder stands during each open callback.
struct PositionRecorder : XKDecoderDelegate {
    std::string log;
    XKDelegatePtr decoderWillOpenRootObject(XKDecoder& d) override {
        // The position is an offset into the input, counted from 0.
        log += "root@" + std::to_string(d.position()) + ";";
        return d.currentDelegate();
    }
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override {
        log += "willOpen " + std::string(k.name) + "@" + std::to_string(d.position()) + ";";
        return d.currentDelegate();
    }
    void didOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override {
        // The root object has no key, so its name must not be used here.
        log += "didOpen " + std::string(k.hasName() ? k.name : "root") + "@" + std::to_string(d.position()) + ";";
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) override {
        log += "willOpenArray " + std::string(k.name) + "@" + std::to_string(d.position()) + ";";
        return d.currentDelegate();
    }
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& k) override {
        log += std::string(k.name) + "=" + std::to_string(static_cast<int>(v)) + ";";
    }
};
}  // namespace

// During the open callbacks the decoder stands on the object's '{', also after an "_explicitType"
// member (whose text may itself hold a brace), and reading goes on where it left off.
TEST(JsonDecoder, OpenCallbacksSeeThePositionOfTheOpeningBrace) {
    // The two leading blanks put the root at offset 2, and the object under "a" opens at 8. The
    // brace inside "T{x" is there to mislead a search for the opening brace by character.
    const std::string json = "  {\"a\": {\"_explicitType\":\"T{x\", \"n\":1}, \"b\" : [ {\"m\":2} ], \"c\":3}";
    auto r = std::make_shared<PositionRecorder>();
    // The decoder is given a view, so json stays in a named variable that outlives it.
    XKJsonDecoder d(std::string_view(json), r);
    d.decode();
    // Finds the first occurrence, so each needle is long enough to match the intended place first.
    const auto at = [&](std::string_view needle) { return std::to_string(json.find(needle)); };
    // The object inside the array is announced under the array's key, "b". That "n" is logged
    // right after its object opens, and only once, shows that reading resumed past the type pair.
    EXPECT_EQ(r->log, "root@2;didOpen root@2;willOpen a@" + at("{\"_explicit") + ";didOpen a@" + at("{\"_explicit") +
                          ";n=1;willOpenArray b@" + at("[") + ";willOpen b@" + at("{\"m") + ";didOpen b@" +
                          at("{\"m") + ";m=2;c=3;");
}
