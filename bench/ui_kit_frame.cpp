// A frame of the kit's views: 200 labelled buttons with stretchable pictures on a 1024 x 768
// headless surface (llvmpipe where there is no GPU). The steady frame lays the whole tree out
// again and draws it; the first frame, which typesets the 200 labels, is measured apart.
// Counters: frames per second, GL draw calls, and the layout and GL shares of a frame.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKButton.h"
#include "platform/MainLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kButtons = 200;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

platform::gl::GLContext* context() {
    static auto c = platform::gl::GLContext::createHeadless(kWidth, kHeight);
    return c.get();
}

// A 48 x 24 bordered button picture.
platform::ui::PicturePtr buttonPicture() {
    auto img = std::make_shared<platform::Image>(48, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool edge = x < 3 || y < 3 || x >= 45 || y >= 21;
            std::uint8_t* p = &img->pixels()[(y * 48 + x) * 4];
            p[0] = edge ? 120 : 30, p[1] = edge ? 220 : 120, p[2] = edge ? 120 : 50, p[3] = 255;
        }
    return platform::ui::Picture::create(img);
}

std::shared_ptr<platform::ui::Window> makeScreen(std::vector<std::shared_ptr<XKButton>>& buttons) {
    auto window = platform::ui::Window::create({kWidth, kHeight}, 1);
    auto root = XKView::create();
    root->setFrame({0, 0, kWidth, kHeight});
    window->addSubview(root);
    const auto picture = buttonPicture();
    for (int i = 0; i < kButtons; ++i) {
        auto b = XKButton::create();
        auto image = XKImage::imageWithPicture(picture);
        image->setImageStretch(XKImage::Both);
        b->setSizesToFit(false);
        b->setImage(image);
        b->setFrame({static_cast<double>(i % 10) * 102 + 2, static_cast<double>(i / 10) * 38 + 2, 98, 34});
        b->setTitle("Button " + std::to_string(i));
        root->addSubview(b);
        buttons.push_back(b);
    }
    return window;
}

void steadyFrame(benchmark::State& state) {
    auto* ctx = context();
    if (!ctx) {
        state.SkipWithError("no headless GL context");
        return;
    }
    std::vector<std::shared_ptr<XKButton>> buttons;
    auto window = makeScreen(buttons);
    ctx->makeCurrent();
    window->draw(*ctx);  // the first frame typesets every label
    glFinish();
    double layout = 0, draw = 0;
    int frames = 0;
    for (auto _ : state) {
        const double t0 = now();
        for (auto& b : buttons) b->setNeedsLayout();
        window->layoutIfNeeded();
        const double t1 = now();
        glClear(GL_COLOR_BUFFER_BIT);
        window->draw(*ctx);
        glFinish();
        const double t2 = now();
        layout += t1 - t0;
        draw += t2 - t1;
        ++frames;
    }
    const double total = layout + draw;
    state.SetLabel(ctx->rendererString());
    state.counters["fps"] = frames / total;
    state.counters["draw_calls"] = window->lastDrawCalls();
    state.counters["layout_ms"] = 1000 * layout / frames;
    state.counters["gl_ms"] = 1000 * draw / frames;
}

void firstFrame(benchmark::State& state) {
    auto* ctx = context();
    if (!ctx) {
        state.SkipWithError("no headless GL context");
        return;
    }
    double typeset = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<XKButton>> buttons;
        auto window = makeScreen(buttons);
        ctx->makeCurrent();
        state.ResumeTiming();
        const double t0 = now();
        window->draw(*ctx);
        glFinish();
        typeset += now() - t0;
        ++frames;
        state.PauseTiming();
        buttons.clear();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = 1000 * typeset / frames;
}

}  // namespace

BENCHMARK(steadyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
