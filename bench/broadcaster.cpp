// Dispatch cost of one event while many listeners are registered for other event types: it
// must stay flat however many unrelated registrations the bus holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "scenegraph/QVBroadcaster.h"

namespace {
class Listener : public platform::Object {
public:
    void onEvent(const QVEvent&) { ++calls; }
    long calls = 0;
};

void BM_DispatchWithUnrelatedRegistrations(benchmark::State& state) {
    QVBroadcaster bus;
    const auto unrelated = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Listener>> others;
    others.reserve(static_cast<std::size_t>(unrelated));
    for (int i = 0; i < unrelated; ++i) {
        others.push_back(std::make_shared<Listener>());
        // Spread over many types, as the game's forty-odd message types and more.
        bus.addEventListener(&Listener::onEvent, others.back(), "qvMsgOther" + std::to_string(i % 1000));
    }
    auto listener = std::make_shared<Listener>();
    bus.addEventListener(&Listener::onEvent, listener, "qvMsgPreRender");
    const auto event = QVEvent::create("qvMsgPreRender");
    for (auto _ : state) {
        bus.dispatchEvent(event);
    }
    benchmark::DoNotOptimize(listener->calls);
    state.counters["registrations"] = static_cast<double>(bus.entryCount());
}
BENCHMARK(BM_DispatchWithUnrelatedRegistrations)->Arg(1)->Arg(1000)->Arg(100000);

void BM_DispatchToTenListeners(benchmark::State& state) {
    QVBroadcaster bus;
    std::vector<std::shared_ptr<Listener>> listeners;
    for (int i = 0; i < 10; ++i) {
        listeners.push_back(std::make_shared<Listener>());
        bus.addEventListener(&Listener::onEvent, listeners.back(), "qvMsgPreRender");
    }
    const auto event = QVEvent::create("qvMsgPreRender");
    for (auto _ : state) bus.dispatchEvent(event);
}
BENCHMARK(BM_DispatchToTenListeners);
}  // namespace

BENCHMARK_MAIN();
