// The headless GL surface, scene view and stage that the scene-graph benchmarks draw on.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
    // Where the scene's content goes: the stage, or the scene turned back onto a turned stage.
    std::shared_ptr<SPSprite> turnedScene;
    SPDisplayObjectContainer* scene = nullptr;
};

// One context serves every run of the program; without one the run is skipped. `turned`: as the
// client shows a device, a portrait stage turned a quarter onto the landscape surface, and its
// scene turned back.
inline std::optional<HeadlessStage> makeHeadlessStage(benchmark::State& state, int width, int height, bool turned = false) {
    static auto context = platform::gl::GLContext::createHeadless(width, height);
    if (!context) {
        state.SkipWithError("no headless GL context");
        return std::nullopt;
    }
    context->makeCurrent();
    HeadlessStage headless;
    headless.view = std::make_unique<SPView>(*context, width, height);
    headless.stage = SPStage::create(turned ? height : width, turned ? width : height);
    headless.context = context.get();
    headless.view->setStage(headless.stage);
    headless.scene = headless.stage.get();
    if (turned) {
        headless.view->setSurfaceRotation(90);
        headless.turnedScene = SPSprite::create();
        headless.turnedScene->setRotation(static_cast<float>(M_PI / 2));
        headless.turnedScene->setX(static_cast<float>(height));
        headless.stage->addChild(headless.turnedScene);
        headless.scene = headless.turnedScene.get();
    }
    return headless;
}

}  // namespace qvbench
