// Frame time of the scene graph on the headless GL: 1024 x 768, N moving and rotating sprites cut
// from one atlas. Counters: frames per second, draw calls per frame, and the split of a frame
// between updating the sprites, traversing and batching the tree (with GL submission), and
// waiting for the GL to finish.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HeadlessStage.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTextureAtlas.h"
#include "scenegraph/SPView.h"

namespace {
constexpr int kWidth = 1024, kHeight = 768;

// Everything up to the loop is untimed: the stage, the atlas and the sprites are built once per
// count, and the loop then plays frames on that one scene.
void BM_MovingRotatingAtlasSprites(benchmark::State& state) {
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight);
    if (!headless) return;
    SPView& view = *headless->view;
    auto stage = headless->stage;
    auto atlas = SPTextureAtlas::atlasWithContentsOfFile("textures/test_atlas.xml");
    const char* names[] = {"red", "green", "blue", "ring", "trimmed"};

    const int count = static_cast<int>(state.range(0));
    struct Mover {
        std::shared_ptr<SPImage> image;
        float vx, vy, spin;
    };
    // The speeds are per frame, not per second: vx and vy lie between -2 and 2, spin between -0.1
    // and 0.1.
    std::vector<Mover> movers;
    movers.reserve(static_cast<std::size_t>(count));
    // A fixed seed gives each count and each run the same scene, so figures can be compared.
    std::srand(7);
    auto random = [] { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
    for (int i = 0; i < count; ++i) {
        auto image = SPImage::create(atlas->textureByName(names[i % 5]));
        image->setPivotX(image->width() / 2);
        image->setPivotY(image->height() / 2);
        image->setX(random() * kWidth);
        image->setY(random() * kHeight);
        stage->addChild(image);
        movers.push_back({image, random() * 4 - 2, random() * 4 - 2, random() * 0.2f - 0.1f});
    }

    double update = 0, render = 0, finish = 0;
    int drawCalls = 0;
    for (auto _ : state) {
        const double t0 = qvbench::seconds();
        for (auto& m : movers) {
            float x = m.image->x() + m.vx, y = m.image->y() + m.vy;
            // The position past the edge is still set, and the turned speed shows from the next
            // frame: at x 1023 with vx 2 the sprite goes to 1025, then back to 1023.
            if (x < 0 || x > kWidth) m.vx = -m.vx;
            if (y < 0 || y > kHeight) m.vy = -m.vy;
            m.image->setX(x);
            m.image->setY(y);
            m.image->setRotation(m.image->rotation() + m.spin);
        }
        // A fixed step, so the work of a frame does not depend on how fast the machine runs.
        stage->advanceTime(1.0 / 30);
        update += qvbench::seconds() - t0;
        view.renderStage();
        // Both times are the view's own figures for the frame just rendered, so they are read
        // after renderStage().
        render += view.lastFrameStats().renderSeconds;
        finish += view.lastFrameStats().presentSeconds;
        drawCalls = view.lastFrameStats().drawCalls;
    }
    const double frames = static_cast<double>(state.iterations());
    // kIsRate divides the frames by the measured time, which UseRealTime makes wall time. The
    // three figures in ms come from the sums above instead.
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = drawCalls;
    state.counters["update_ms"] = update / frames * 1e3;
    state.counters["traverse_ms"] = render / frames * 1e3;
    state.counters["gl_finish_ms"] = finish / frames * 1e3;
}
}  // namespace

BENCHMARK(BM_MovingRotatingAtlasSprites)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
