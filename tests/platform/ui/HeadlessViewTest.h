#pragma once
// A fixture that draws the view tree headless over a "scene" (the framebuffer cleared blue) and
// reads the pixels back in points.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gl/GLContext.h"
#include "platform/ui/UI.h"

namespace headlessview {

using RGBA = std::array<int, 4>;
inline const RGBA kScene{0, 0, 255, 255};

class HeadlessViewTest : public ::testing::Test {
protected:
    void open(double scale) {
        scale_ = scale;
        platform::Error error;
        window_.reset();
        context_.reset();  // the old context must not end the new one's turn
        context_ = platform::gl::GLContext::createHeadless(static_cast<int>(480 * scale), static_cast<int>(320 * scale), &error);
        ASSERT_TRUE(context_) << error.localizedDescription();
        window_ = platform::ui::Window::create({480, 320}, scale);
    }
    void SetUp() override { open(1); }

    // The scene's frame, then the views over it.
    void drawFrame() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_->draw(*context_);
        pixels_ = context_->readPixels();
    }
    // The pixel at a point (its top-left pixel at scale 2).
    RGBA at(double x, double y) const {
        const int w = context_->pixelWidth();
        const std::size_t i = (static_cast<std::size_t>(y * scale_) * w + static_cast<std::size_t>(x * scale_)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    // Pixels inside a point rectangle that differ from `background`.
    int countDiffering(const platform::Rect& r, const RGBA& background) const {
        int n = 0;
        for (double y = r.y; y < r.y + r.height; y += 1 / scale_)
            for (double x = r.x; x < r.x + r.width; x += 1 / scale_)
                if (at(x, y) != background) ++n;
        return n;
    }

    double scale_ = 1;
    std::unique_ptr<platform::gl::GLContext> context_;
    std::shared_ptr<platform::ui::Window> window_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace headlessview
