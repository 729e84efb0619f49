// World generation: cold segments of the large fixture world, and its whole client map dump.
#include <benchmark/benchmark.h>

#include "BenchWorlds.h"
#include "game/map/QVClientMapDump.h"
#include "game/records/QVWorldReader.h"
#include "kit/JSONValue.h"

namespace {

std::shared_ptr<QVWorld> largeWorld() { return qvBenchWorld("many_tori"); }

// One cold 100 x 100 segment per iteration: terrain clusters, resource layers and towns, walking
// over the hundred segments of the radius-500 world.
void BM_ColdSegment(benchmark::State& state) {
    auto world = largeWorld();
    if (!world) {
        state.SkipWithError("fixture missing");
        return;
    }
    QVMapData data(convertWorldToCPlusPlus(*world));
    int i = 0;
    for (auto _ : state) {
        const int32_t sx = i % 10 - 5, sy = (i / 10) % 10 - 5;
        QVTerrainSegment segment(sx, sy, data, data.worldDefinition());
        benchmark::DoNotOptimize(segment.terrainAtLocal(50, 50));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ColdSegment)->Unit(benchmark::kMicrosecond);

// The whole client dump of the radius-500 world (121 segments, 1.21 million lines) into memory.
void BM_DumpRadius500(benchmark::State& state) {
    auto world = largeWorld();
    if (!world) {
        state.SkipWithError("fixture missing");
        return;
    }
    size_t bytes = 0;
    // Kept across runs: the text's memory is the caller's, not the dump's.
    std::string out;
    for (auto _ : state) {
        QVMapData data(convertWorldToCPlusPlus(*world));
        out.clear();
        qvWriteClientMapDump(*world, data, [&](std::string_view s) { out.append(s); return true; });
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * 1210000);
}
BENCHMARK(BM_DumpRadius500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
