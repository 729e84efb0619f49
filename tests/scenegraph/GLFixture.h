#pragma once
// One headless GL ES 1.1 context for the rendering tests, with a stage shown by a view.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gl/GLContext.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPView.h"

class GLFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    static platform::gl::GLContext& context() {
        static std::unique_ptr<platform::gl::GLContext> ctx = platform::gl::GLContext::createHeadless(kSize, kSize);
        return *ctx;
    }

    void SetUp() override {
        context().makeCurrent();
        view = std::make_unique<SPView>(context(), static_cast<float>(kSize), static_cast<float>(kSize));
        stage = SPStage::create(kSize, kSize);
        view->setStage(stage);
    }
    void TearDown() override {
        view.reset();
        stage.reset();
    }

    // Renders one frame and returns the pixel at (x, y) as 0xRRGGBBAA.
    std::uint32_t pixel(int x, int y) {
        if (pixels.empty()) pixels = context().readPixels();
        const auto* p = pixels.data() + (static_cast<std::size_t>(y) * kSize + x) * 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    void render() {
        view->renderStage();
        pixels.clear();
    }
    static int channel(std::uint32_t px, int i) { return static_cast<int>((px >> (24 - 8 * i)) & 0xFF); }

    std::unique_ptr<SPView> view;
    std::shared_ptr<SPStage> stage;
    std::vector<std::uint8_t> pixels;
};
