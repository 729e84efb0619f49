// The view layer drawn over the stage in the same frame, leaving the stage's drawing intact.
#include <gtest/gtest.h>

#include "GLFixture.h"
#include "platform/ui/UI.h"
#include "scenegraph/SPQuad.h"

namespace {
class Overlay : public GLFixture {};
}  // namespace

TEST_F(Overlay, ViewsDrawOverTheStageEveryFrame) {
    stage->setColor(0x0000ff);
    auto quad = SPQuad::create(32, 32, 0xff0000);
    stage->addChild(quad);
    auto window = platform::ui::Window::create({kSize, kSize});
    auto panel = platform::ui::View::create({16, 16, 32, 32});
    panel->setBackgroundColor({0, 1, 0, 1});
    panel->setClipsToBounds(true);
    auto label = platform::ui::Label::create({0, 0, 64, 32});
    label->setText("Hi");
    panel->addSubview(label);
    window->addSubview(panel);
    view->setOverlayRenderer([&] { window->draw(context()); });

    for (int frame = 0; frame < 2; ++frame) {  // the second frame sees the state the first left
        SCOPED_TRACE(frame);
        render();
        EXPECT_EQ(pixel(4, 4), 0xff0000ffu);    // the stage's quad
        EXPECT_EQ(pixel(60, 60), 0x0000ffffu);  // the stage's colour
        EXPECT_EQ(pixel(44, 46), 0x00ff00ffu);  // the panel over both
    }
    view->setOverlayRenderer(nullptr);
    render();
    EXPECT_EQ(pixel(44, 46), 0x0000ffffu);
}
