/*
 * Feeds randomly damaged copies of the corpus files to xkDecodeJsonValue, under both settings of
 * the configuration option. A document may be refused only with XKCodingException; one that
 * decodes is encoded again, and that text must decode too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "support/TestPaths.h"

namespace {

// Files are read in binary mode so that their bytes reach the decoder unchanged.
std::vector<std::string> seeds() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(qvtest::testDataDir()) + "/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Applies one to four edits in a row: flip a bit, insert, erase, truncate, duplicate a stretch or
// overwrite. An earlier edit may empty the string, hence the checks before indexing.
std::string mutate(std::string s, std::mt19937& rng) {
    static const char kInteresting[] = "{}[],:\"\\/*-.0123456789eExnultrf$#u \n\x80\xff\xc3\xed";
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 6) {
            case 0:
                if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
                break;
            // The minus one leaves out the literal's terminating zero.
            case 1: s.insert(s.begin() + static_cast<long>(at), kInteresting[rng() % (sizeof kInteresting - 1)]); break;
            case 2:
                // erase stops at the end of the string, so the count may exceed what is left.
                if (!s.empty()) s.erase(at, 1 + rng() % 8);
                break;
            case 3: s.resize(at); break;  // truncation
            case 4: {
                if (s.empty()) break;
                std::size_t from = rng() % s.size(), n = 1 + rng() % 16;
                s.insert(at, s.substr(from, n));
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

// Mutated documents either decode or raise the coding's exception, never crash or hang; what
// decodes survives encoding and decoding again.
TEST(DecoderMutation, SeedCorpusUnderRandomMutations) {
    const auto corpus = seeds();
    ASSERT_FALSE(corpus.empty());
    std::mt19937 rng(20140305);
    int decoded = 0, refused = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string doc = mutate(corpus[i % corpus.size()], rng);
        // Decode from an exact-size heap copy so that any read past the end is caught.
        std::vector<char> exact(doc.begin(), doc.end());
        XKDecodeOptions options;
        // Odd rounds decode with configuration semantics, even ones without.
        options.useConfigurationSemantics = (i & 1) != 0;
        try {
            platform::Value v = xkDecodeJsonValue(std::string_view(exact.data(), exact.size()), options);
            ++decoded;
            if (v.isNull()) continue;  // empty data
            std::string again = XKJsonEncoder::jsonEncodedData(v);
            // Uses default options, whichever the round had.
            EXPECT_NO_THROW(xkDecodeJsonValue(again)) << again;
        } catch (const XKCodingException&) {
            ++refused;
        }
    }
    // Both outcomes must be common; otherwise the mutations are too harsh or too mild to exercise
    // both paths.
    EXPECT_GT(decoded, 100);
    EXPECT_GT(refused, 100);
}
