// Particles on the headless GL at 1024 x 768: one system kept at 500, 2,000 or 10,000 live
// particles of point size 32, advanced and drawn every frame. Counters: advance and draw
// (traversal, upload and GL submission, then waiting for the GL) per frame, apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "HeadlessStage.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPView.h"
#include "scenegraph/SXParticleSystem.h"

namespace {
constexpr int kWidth = 1024, kHeight = 768;
constexpr double kFrame = 1.0 / 60;

void BM_LiveParticles(benchmark::State& state) {
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight);
    if (!headless) return;
    SPView& view = *headless->view;
    auto stage = headless->stage;

    const int count = static_cast<int>(state.range(0));
    auto disc = SPTexture::textureWithWidth(32, 32, [](SPDrawingContext& c) { c.fillRect({4, 4, 24, 24}, 0xffffff); });
    SXParticleSystem::setRandomSeed(7);
    auto system = SXParticleSystem::initWithTexture(disc);
    // Filling the capacity takes one lifespan; a warm-up of nearly that long leaves the system
    // nearly full with its oldest particles still far from death during the run.
    constexpr float kLife = 1000;
    system->setMaxNumParticles(count);
    system->setLifespan(kLife);
    system->startSize = system->endSize = 32;
    // Still particles: in a run this long any speed would carry them off the screen.
    system->speed = system->speedVariance = 0;
    system->emitterXVariance = kWidth / 2.0f;
    system->emitterYVariance = kHeight / 2.0f;
    system->startColor = {1, 0.6f, 0.2f, 1};
    system->endColor = {1, 0.6f, 0.2f, 1};
    system->setX(kWidth / 2.0f);
    system->setY(kHeight / 2.0f);
    stage->addChild(system);
    system->start();
    for (double warm = 0; warm < 0.995 * kLife; warm += 50.0 * kLife / count) system->advanceTime(50.0 * kLife / count);

    double advance = 0, draw = 0, finish = 0;
    for (auto _ : state) {
        const double t0 = qvbench::seconds();
        system->advanceTime(kFrame);
        advance += qvbench::seconds() - t0;
        view.renderStage();
        draw += view.lastFrameStats().renderSeconds;
        finish += view.lastFrameStats().presentSeconds;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["live"] = system->numParticles();
    int onScreen = 0;
    for (int i = 0; i < system->numParticles(); ++i) {
        const auto& p = system->particles()[static_cast<std::size_t>(i)];
        onScreen += p.x > -kWidth / 2.0f && p.x < kWidth / 2.0f && p.y > -kHeight / 2.0f && p.y < kHeight / 2.0f;
    }
    state.counters["on_screen"] = onScreen;
    state.counters["advance_ms"] = advance / frames * 1e3;
    state.counters["draw_ms"] = draw / frames * 1e3;
    state.counters["gl_finish_ms"] = finish / frames * 1e3;
}
}  // namespace

BENCHMARK(BM_LiveParticles)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
