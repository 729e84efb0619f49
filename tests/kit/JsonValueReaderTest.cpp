/*
 * Checks that two ways of reading JSON agree, with the delegate-driven decoder as the reference. A
 * document goes through the reference, through the public entry point and through the direct
 * reader, and the outcomes are compared as either a value or an error text. The documents are
 * hand-written corner cases, a corpus from disk and thousands of random mutations of both. The
 * direct reader may decline a document by returning nothing, so a count at the end makes sure it
 * does not pass by declining nearly everything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKJsonValueReader.h"
#include "kit/coding/XKValueCoding.h"
#include "support/TestPaths.h"

using platform::Value;
using namespace std::string_literals;

namespace {

// What the delegate-driven decoder alone answers: the value, or the coding error's text.
std::string byDelegates(std::string_view json, const XKDecodeOptions& o, Value* out = nullptr) {
    try {
        XKJsonDecoder decoder(json);
        decoder.setUseConfigurationSemantics(o.useConfigurationSemantics);
        decoder.setMaxDepth(o.maxDepth);
        // The decoder can finish without a root delegate, and that is treated as a null value
        // rather than an error.
        XKDelegatePtr root = decoder.decode();
        Value v = root ? root->takeDecodedValue() : Value();
        // Written only on success, so after an error the caller's value keeps its initial null.
        if (out) *out = v;
        return "value";
    } catch (const XKCodingException& e) {
        // Name and reason are joined into one string, so a single comparison later covers both the
        // outcome and the exact wording of an error.
        return e.name() + ": " + e.reason();
    }
}

// Must build its result in the same format as the helper above, since the two strings are compared
// directly.
std::string byEntryPoint(std::string_view json, const XKDecodeOptions& o, Value* out) {
    try {
        *out = xkDecodeJsonValue(json, o);
        return "value";
    } catch (const XKCodingException& e) {
        return e.name() + ": " + e.reason();
    }
}

// Equal down to each double's bits (NaN and -0 included) and each dictionary's order.
bool same(const Value& a, const Value& b) {
    // Checked first so that numbers of different kinds do not pass as equal: an integer 1 and a
    // double 1.0 are different answers here.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Double: {
            const double x = *a.as<double>(), y = *b.as<double>();
            // Comparing with == would reject a NaN against itself and accept -0.0 for 0.0;
            // comparing the bytes avoids both.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Value::Kind::Array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same(a[i], b[i])) return false;
            return true;
        }
        case Value::Kind::Dictionary: {
            if (a.size() != b.size()) return false;
            // Both dictionaries are walked in step, so the same members in another order count as
            // different. The size check above keeps j from running past its end.
            auto i = a.dictionary().begin(), j = b.dictionary().begin();
            for (; i != a.dictionary().end(); ++i, ++j)
                if (i->first != j->first || !same(i->second, j->second)) return false;
            return true;
        }
        default: return a == b;
    }
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line endings and odd bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Applies one to three random edits to its own copy of the text. The result may be valid or broken
// JSON; either is useful, since only agreement between the readers is tested.
std::string mutate(std::string s, std::mt19937& rng) {
    // Mostly characters with a meaning in the grammar, plus bytes that disturb UTF-8. The picks
    // below use the size less one to leave out the terminating NUL.
    static const char kInteresting[] = "{}[],:\"\\/*-.0123456789eExnultrf$#u[] \n\t\v\x80\xff\xc3\xed";
    const int steps = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < steps; ++i) {
        // An empty text gets position 0 to avoid a remainder by zero. Of the edits below, only the
        // single-character insertion does anything to it.
        const std::size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 5) {
            case 0:
                // Flips one bit of one byte, which can turn ASCII into a stray high byte.
                if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
                break;
            case 1: s.insert(s.begin() + static_cast<long>(at), kInteresting[rng() % (sizeof kInteresting - 1)]); break;
            case 2:
                // Removes up to four bytes; erase stops at the end of the text, so the count needs
                // no clamp.
                if (!s.empty()) s.erase(at, 1 + rng() % 4);
                break;
            case 3: {
                if (s.empty()) break;
                std::size_t from = rng() % s.size(), n = 1 + rng() % 24;
                s.insert(at, s.substr(from, n));  // repeats members, keys and brackets
                break;
            }
            default:
                if (!s.empty()) s[at] = kInteresting[rng() % (sizeof kInteresting - 1)];
                break;
        }
    }
    return s;
}

}  // namespace

// The entry point reads most documents directly; whatever it answers, value or error, is what the
// delegates answer for the same bytes, on the dialect's corners and on mutated documents.
TEST(JsonValueReader, AnswersWhatTheDelegatesAnswer) {
    // Literals with a NUL inside carry the s suffix, because a plain literal would be cut at that
    // byte when converted to a string.
    std::vector<std::string> docs = {
        "{}", "[]", " /* lead */ {\"a\":1} // tail\n", "{\"a\":1,\"a\":null}", "{\"a\":null,\"b\":2,\"a\":3}",
        "{\"a\":{\"x\":1},\"a\":{\"y\":2}}", "{\"a\":[1],\"a\":[2]}", "{\"a\":1,\"a\":{\"y\":2}}", "{\"a\":[1],\"a\":{\"y\":2}}",
        "{\"a\":{\"x\":1},\"a#NoSuchClass\":{\"y\":2}}", "{\"a#NoSuchClass\":[{\"x\":1},[{\"y\":2}]]}",
        "{\"label#Button:BaseLabel,v,l\":1, \"rows[2]\":2, \"a#:b\":3, \"k \\t\":4, \"x\n#T\":5, \"a[1]]\":6}",
        "{\"_explicitType\":\"NoSuchClass\",\"a\":1}", "{\"o\":{\"b\":2,\"_explicitType\":\"NoSuchClass\"}}",
        "{\"_explicitType\":5}", "{\"_explicitType \":\"x\"}",
        "{\"v\":\"$a\",\"w\":[\"$v\"],\"$k\":1}", "{\"a\":1,\"b\":null,\"a\":null,\"c\":{\"d\":null}}",
        "{\"s\":\"\\u00e9\\n\\\"\\\\\\/\\b\\f\\r\\t\\q\\\xc3\xa9\"}", "[\"\\ud83d\\ude00\",\"\\ud800x\",\"\\ud800\\u0041\",\"\\udc00\"]",
        "[\"a\xff" "b\",\"\xed\xa0\x80\",\"\xf4\x90\x80\x80\",\"\xc3\"]", "[\"\\u12\"]", "[\"\\ud800\\u12\"]", "[\"\\uzzzz\"]",
        "{\"n\":-0x10,\"e\":2.5e2,\"f\":.5,\"h\":0x1p4,\"z\":-0,\"i\":-inf,\"j\":nan(1),\"k\":1e999,\"l\":1e-999,"
        "\"m\":12345678901234567890123,\"o\":0x}",
        "[0.1,-0.0,123.456,0.30000000000000004,-1394039049.5,0.9007199254740992,0.9007199254740993,9007199254740992.5,"
        "1234567890123456789.5,1.234567890123456789,1.2345678901234567891,00.5,-12.50e0,7.25E-1]",
        "[5.]", "[1.5e]", "[1.5x]", "[1.5.]",
        "[1.2.3]", "[-]", "[+1]", "[1,]", "{\"a\":1,}", "{,}", "[1 2]", "{\"a\" 1}", "{\"a\":}", "[tru]", "[nulll]",
        "[1]x", "[1] /", "[1] /* open", "{\"a\":1 /* c */, // d\n \"b\":2}", "\v[]", "[\v]", "  ", "", "5", "\"s\"",
        "{\"a\":\"unterminated}", "{\"a\\\"b\":1}", "{\"a\0b\":1,\"c\":2}"s, "{\"a#T\0\":1}"s, "{\"a:p\0\":1}"s,
        "[[[[[[[[[[]]]]]]]]]]", "{\"a\":{\"b\":{\"c\":{}}}}",
    };
    for (const auto& entry : std::filesystem::directory_iterator(std::string(qvtest::testDataDir()) + "/corpus"))
        docs.push_back(readFile(entry.path()));
    // Taken before mutants are added, so each mutant starts from an original document and edits do
    // not pile up over the rounds.
    const std::size_t seeds = docs.size();
    // The fixed seed makes the sequence repeatable, so a failing document turns up again on the
    // next run, provided the corpus is read in the same order.
    std::mt19937 rng(20261215);
    for (int i = 0; i < 6000; ++i) docs.push_back(mutate(docs[rng() % seeds], rng));

    int direct = 0;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        for (const bool config : {false, true}) {
            XKDecodeOptions o;
            o.useConfigurationSemantics = config;
            // One document in seven, at indices 3, 10, 17 and so on, runs with a depth limit of 4,
            // so refusals for nesting are compared too.
            if (i % 7 == 3) o.maxDepth = 4;
            Value expected, got;
            const std::string want = byDelegates(docs[i], o, &expected);
            const std::string have = byEntryPoint(docs[i], o, &got);
            ASSERT_EQ(have, want) << docs[i];
            // When both sides refused, both values are still null and this passes; the texts
            // compared just before carry the check.
            ASSERT_TRUE(same(got, expected)) << docs[i] << "\n" << got.debugDescription() << "\n" << expected.debugDescription();
            // An empty answer means the direct reader left the document to the delegates, which is
            // allowed; a value it does give must match exactly.
            if (auto read = xkReadJsonValueDirectly(docs[i], o)) {
                ++direct;
                ASSERT_TRUE(same(*read, expected)) << docs[i];
            }
        }
    }
    // The direct road carries the bulk of well-formed documents, not only the trivial ones.
    EXPECT_GT(direct, 1000);
    // These two must be read directly under default options, so a change that makes the reader
    // decline ordinary content fails here by name.
    for (const char* name : {"reply.json", "strings.json"})
        EXPECT_TRUE(xkReadJsonValueDirectly(readFile(std::string(qvtest::testDataDir()) + "/corpus/" + name), {})) << name;
}
