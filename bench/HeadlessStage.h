// The headless GL surface, scene view and stage that the scene-graph benchmarks draw on.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/gl/GLContext.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPView.h"

namespace qvbench {

inline double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct HeadlessStage {
    std::unique_ptr<SPView> view;
    std::shared_ptr<SPStage> stage;
    // For the view trees drawn over the scene.
    platform::gl::GLContext* context = nullptr;
};

// One context serves every run of the program; without one the run is skipped.
inline std::optional<HeadlessStage> makeHeadlessStage(benchmark::State& state, int width, int height) {
    static auto context = platform::gl::GLContext::createHeadless(width, height);
    if (!context) {
        state.SkipWithError("no headless GL context");
        return std::nullopt;
    }
    context->makeCurrent();
    HeadlessStage headless{std::make_unique<SPView>(*context, width, height), SPStage::create(width, height), context.get()};
    headless.view->setStage(headless.stage);
    return headless;
}

}  // namespace qvbench
