// JSON decoding to dynamic values: the client's decoder beside nlohmann-json's parse and simdjson's
// DOM parser, on a generated reply-shaped document and a configuration-shaped one; and the
// encoder's output rate.
#include <benchmark/benchmark.h>

#include <array>
#include <nlohmann/json.hpp>
#include <random>
#include <simdjson.h>
#include <string>

#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Heap.h"

namespace {

// A server reply: nested dictionaries and arrays of numbers and strings, several MB.
const std::string& replyDocument() {
    // A function-local static builds the text on the first call and keeps it for the program's
    // life, so the returned reference stays valid and repeated runs of a benchmark share one copy.
    static const std::string doc = [] {
        // The fixed seed repeats the same sequence in every run, so timings from separate runs
        // measure the same input.
        std::mt19937 rng(7);
        std::string s = "{\"status\":\"OK\",\"server_sequence_num\":1234,\"responses\":[";
        for (int r = 0; r < 8000; ++r) {
            if (r) s += ',';
            // rng() is unsigned, so each hex remainder is cast to int before 1000 is subtracted: 5
            // becomes -995 instead of wrapping to a huge number, and coordinates span -1000 to
            // 999.
            s += "{\"status\":\"OK\",\"sequence_num\":" + std::to_string(r) + ",\"return_value\":{\"town\":{\"town_id\":" +
                 std::to_string(rng() % 100000) + ",\"name\":\"Town " + std::to_string(r) +
                 " \\u00e9\",\"hex_x\":" + std::to_string(static_cast<int>(rng() % 2000) - 1000) + ",\"hex_y\":" +
                 std::to_string(static_cast<int>(rng() % 2000) - 1000) + ",\"resources\":{\"food\":" +
                 std::to_string(rng() % 1000000) + ".25,\"wood\":" + std::to_string(rng() % 1000000) +
                 ",\"stone\":" + std::to_string(rng() % 1000000) + ",\"iron\":1.5e3},\"buildings\":[";
            for (int b = 0; b < 8; ++b) {
                if (b) s += ',';
                // building_id takes the full 32-bit output, so many ids exceed a signed 32-bit
                // integer and the decoders meet wide numbers too.
                s += "{\"building_id\":" + std::to_string(rng()) + ",\"type\":\"barracks\",\"level\":" +
                     std::to_string(rng() % 20) + ",\"upgrade_end\":1394039049.5,\"active\":true,\"queue\":[1,2,3,null]}";
            }
            // Closes the buildings array, adds the town's last member, then closes town,
            // return_value and the response.
            s += "],\"owner\":null}}}";
        }
        s += "],\"metadata\":{\"server_time\":1394039049.25,\"flags\":[true,false]}}";
        return s;
    }();
    return doc;
}

// A UI configuration: comments and typed keys.
const std::string& configDocument(bool withComments) {
    // Both variants grow in one loop from the same members, so they differ only in their comments;
    // index 0 is plain and 1 commented.
    static const std::array<std::string, 2> docs = [] {
        std::string plain = "{", commented = "/* generated layout */\n{";
        for (int i = 0; i < 12000; ++i) {
            std::string member = std::string(i ? "," : "") + "\"label" + std::to_string(i) +
                                 "#XKLabel:BaseLabel,v,l\":{\"frame\":[[10,20],[200.5,44]],\"text\":\"Gold\\n" +
                                 std::to_string(i) + "\",\"fontSize\":17,\"visible\":true,\"rows[" + std::to_string(i % 4) +
                                 "]\":[1,2,3]}\n";
            plain += member;
            // The member already ends in a newline, so the row comment stands on its own line, and
            // its own newline keeps it from swallowing the next member's leading comma.
            commented += member + "    // row " + std::to_string(i) + "\n";
        }
        plain += "}";
        commented += "}";
        return std::array<std::string, 2>{plain, commented};
    }();
    return docs[withComments ? 1 : 0];
}

// Each parser decodes once before it is timed, so that none pays for the first touch of memory.
void XK_Decode(benchmark::State& state, const std::string& doc) {
    benchmark::DoNotOptimize(xkDecodeJsonValue(doc));
    for (auto _ : state) benchmark::DoNotOptimize(xkDecodeJsonValue(doc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void Nlohmann_Parse(benchmark::State& state, const std::string& doc) {
    // The third argument makes a malformed document throw; the fourth lets the commented
    // configuration parse at all.
    benchmark::DoNotOptimize(nlohmann::json::parse(doc, nullptr, true, true));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(doc, nullptr, true, /*ignore_comments=*/true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void Simdjson_DOM(benchmark::State& state, const std::string& doc) {
    // The parser outlives the loop, so its buffers are reused between iterations; each parse
    // invalidates the previous document.
    simdjson::dom::parser parser;
    // simdjson reads past the end of its input, so it needs a padded copy, made once outside the
    // timing.
    simdjson::padded_string padded(doc);
    benchmark::DoNotOptimize(parser.parse(padded));
    for (auto _ : state) {
        auto result = parser.parse(padded);
        // Failure arrives as an error code, not an exception; unchecked, a refused document would
        // count as a quick parse.
        if (result.error()) state.SkipWithError("simdjson refused the document");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void XK_Encode(benchmark::State& state) {
    const platform::Value value = xkDecodeJsonValue(replyDocument());
    // Counts the encoder's output, whose length need not match the source text.
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = XKJsonEncoder::jsonEncodedData(value);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK_CAPTURE(XK_Decode, reply, replyDocument())->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Nlohmann_Parse, reply, replyDocument())->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Simdjson_DOM, reply, replyDocument())->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Comment bytes count towards this rate, unlike in simdjson's configuration run.
BENCHMARK_CAPTURE(XK_Decode, config, configDocument(true))->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(Nlohmann_Parse, config, configDocument(true))->Unit(benchmark::kMillisecond)->MinTime(1.0);
// simdjson reads no comments: it gets the same configuration without them.
BENCHMARK_CAPTURE(Simdjson_DOM, config_without_comments, configDocument(false))->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(XK_Encode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Measured under the heap setting the client starts with, for every parser alike.
int main(int argc, char** argv) {
    // Runs before any document is built, since captured arguments are evaluated only when their
    // benchmark runs.
    platform::keepFreedHeapForReuse();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so a mistyped one is left over and ends the program
    // with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
