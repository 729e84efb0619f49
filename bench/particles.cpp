// Particles on the headless GL at 1024 x 768: one system kept at 500, 2,000 or 10,000 live
// particles of point size 32, advanced and drawn every frame. Counters per frame, apart:
// advance; the particle draw alone (GL drained before and after it, so the GL's work for the
// points is inside: submit is the CPU share, upload and draw call); the whole frame (clear,
// particles and waiting for the GL to finish) and what the frame spends besides the particles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <GLES/gl.h>

#include "HeadlessStage.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPView.h"
#include "scenegraph/SXParticleSystem.h"

namespace {
constexpr int kWidth = 1024, kHeight = 768;
constexpr double kFrame = 1.0 / 60;

// A sprite that drains the GL before and after its children, so their draw is timed alone.
class TimedLayer : public SPSprite {
public:
    void render(SPRenderSupport& support) override {
        support.flush();
        glFinish();
        const double t0 = qvbench::seconds();
        SPSprite::render(support);
        support.flush();
        const double t1 = qvbench::seconds();
        glFinish();
        submit += t1 - t0;
        total += qvbench::seconds() - t0;
    }
    double submit = 0, total = 0;
};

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
    auto layer = std::make_shared<TimedLayer>();
    layer->addChild(system);
    stage->addChild(layer);
    system->start();
    for (double warm = 0; warm < 0.995 * kLife; warm += 50.0 * kLife / count) system->advanceTime(50.0 * kLife / count);

    double advance = 0, frame = 0;
    layer->submit = layer->total = 0;
    for (auto _ : state) {
        const double t0 = qvbench::seconds();
        system->advanceTime(kFrame);
        advance += qvbench::seconds() - t0;
        view.renderStage();
        frame += view.lastFrameStats().renderSeconds + view.lastFrameStats().presentSeconds;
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
    state.counters["draw_ms"] = layer->total / frames * 1e3;
    state.counters["submit_ms"] = layer->submit / frames * 1e3;
    state.counters["frame_ms"] = frame / frames * 1e3;
    state.counters["frame_rest_ms"] = (frame - layer->total) / frames * 1e3;
    state.counters["advance_and_frame_ms"] = (advance + frame) / frames * 1e3;
}
}  // namespace

BENCHMARK(BM_LiveParticles)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
