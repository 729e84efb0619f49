// The map's tile road: a screen's rectangle of tiles from cached segments, and a cold dynamic
// segment (its share of generation plus its 400 tiles, with the server call switched off).
#include <benchmark/benchmark.h>

#include "BenchWorlds.h"
#include "game/map/QVMapDataSource.h"

namespace {

std::shared_ptr<QVWorld> smallWorld() { return qvBenchWorld("small"); }

// A 64 x 48 rectangle, every segment of it already cached.
void BM_TilesInRangeCached(benchmark::State& state) {
    auto world = smallWorld();
    if (!world) {
        state.SkipWithError("fixture missing");
        return;
    }
    QVDynamicMapDataSegment::offline() = true;
    auto source = QVMapDataSource::initWithWorld(world, 20, 81);
    source->getTilesInRange({-32, -24}, {31, 23});
    for (auto _ : state) {
        auto tiles = source->getTilesInRange({-32, -24}, {31, 23});
        benchmark::DoNotOptimize(tiles->tiles());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 48);
    QVDynamicMapDataSegment::offline() = false;
}
BENCHMARK(BM_TilesInRangeCached)->Unit(benchmark::kMicrosecond);

// A new 20 x 20 segment per iteration, walking the 25 segments of each 100 x 100 generated block
// in turn, so each pays a twenty-fifth of a block's generation.
void BM_ColdSegment20(benchmark::State& state) {
    auto world = smallWorld();
    if (!world) {
        state.SkipWithError("fixture missing");
        return;
    }
    QVDynamicMapDataSegment::offline() = true;
    auto staticSource = QVStaticMapDataSource::initWithWorld(world);
    int i = 0;
    for (auto _ : state) {
        const int block = i / 25, inBlock = i % 25;
        const int sx = (block % 4 - 2) * 5 + inBlock % 5, sy = (block / 4 % 4 - 2) * 5 + inBlock / 5;
        auto segment = QVDynamicMapDataSegment::initWithSegmentX(sx, sy, 20, staticSource, {});
        benchmark::DoNotOptimize(segment->getTileAtHexX(sx * 20, sy * 20));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 400);
    QVDynamicMapDataSegment::offline() = false;
}
BENCHMARK(BM_ColdSegment20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
