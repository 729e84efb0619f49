// The text engine's share of a screen of 200 labelled buttons: typesetting the captions (shaping
// and line breaking), and drawing them into their images at scale 2.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ui/Text.h"

namespace {
using namespace platform::ui;

// The captions differ in number and level, so no two are the same text. The level runs from 2 to
// 10: caption 13 reads "Upgrade Barracks 13 to level 6".
std::vector<std::string> captions() {
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) out.push_back("Upgrade Barracks " + std::to_string(i) + " to level " + std::to_string(i % 9 + 2));
    return out;
}

// Both benchmarks use this, one as the measured work and one as preparation. The frames come back
// in the order of the texts.
std::vector<TextFrame> typesetAll(const std::vector<std::string>& texts) {
    TextAttributes attributes;
    attributes.font = Font::named("Helvetica-Bold", 16);
    std::vector<TextFrame> frames;
    frames.reserve(texts.size());
    for (const std::string& text : texts) {
        const Typesetter typesetter(AttributedString(text, attributes), 2);
        frames.push_back(typesetFrame(typesetter, 150, 44, 2, LineBreakMode::TailTruncation));
    }
    return frames;
}

void BM_Typeset200Labels(benchmark::State& state) {
    // Made before the loop, so building the strings is not timed.
    const auto texts = captions();
    for (auto _ : state) benchmark::DoNotOptimize(typesetAll(texts));
}
BENCHMARK(BM_Typeset200Labels)->Unit(benchmark::kMillisecond);

void BM_Draw200Labels(benchmark::State& state) {
    // Typeset once before the loop, which leaves only the drawing to be measured.
    const auto frames = typesetAll(captions());
    const bool shadowed = state.range(0) != 0;
    for (auto _ : state) {
        for (const TextFrame& frame : frames) {
            // The 150 x 44 frame at scale 2 needs 300 x 88 pixels. Each label gets a new image, so
            // its allocation is part of the time.
            platform::Image image(300, 88, 2);
            TextCanvas canvas(image);
            canvas.setFillColor(platform::Color{1, 1, 1, 1});
            if (shadowed) canvas.setShadow({1, 2, 3, platform::Color{0, 0, 0, 0.6}});
            canvas.drawFrame(frame, {0, 0, 150, 44}, 0.5);
            benchmark::DoNotOptimize(image.pixels().data());
        }
    }
    state.SetLabel(shadowed ? "with blurred shadow" : "plain");
}
BENCHMARK(BM_Draw200Labels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
