// Erasing every key of a large dictionary, front first and scattered: each erase costs one pass
// over the entries, not a rebuild of the key index.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/Value.h"

namespace {

std::vector<std::string> keysOf(int n) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    return keys;
}

void BM_EraseAll(benchmark::State& state) {
    const auto keys = keysOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        platform::Dictionary d;
        for (std::size_t i = 0; i < keys.size(); ++i) d.set(keys[i], static_cast<long long>(i));
        state.ResumeTiming();
        // Odd positions first, then the rest from the front.
        for (std::size_t i = 1; i < keys.size(); i += 2) d.erase(keys[i]);
        for (std::size_t i = 0; i < keys.size(); i += 2) d.erase(keys[i]);
        benchmark::DoNotOptimize(d.size());
    }
}
BENCHMARK(BM_EraseAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
