// The stage is laid out on the portrait device screen and turned by the interface orientation;
// the scene view shows that screen turned into the landscape surface. Together the game's top
// left must land at the surface's top left, and a touch there must reach the same spot.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <ostream>

#include "game/shell/QVGameView.h"
#include "game/shell/StageTestSupport.h"
#include "platform/MainLoop.h"
#include "platform/gl/GLContext.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPView.h"

namespace {

// A scene with one red square in the game's top-left corner.
class CornerScene : public QVScene {
    PLATFORM_CLASS(CornerScene)
public:
    static std::shared_ptr<CornerScene> create() { return std::make_shared<CornerScene>(); }
    void initWithWidth(float width, float height, const platform::Value& parameters) override {
        QVScene::initWithWidth(width, height, parameters);
        addChild(SPQuad::create(width, height, 0x0000ff));
        corner = SPQuad::create(40, 40, 0xff0000);
        addChild(corner);
    }
    std::shared_ptr<SPQuad> corner;
};
PLATFORM_CLASS_IMPL(CornerScene, QVScene)

struct Case {
    platform::InterfaceOrientation orientation;
    float surfaceRotation;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.surfaceRotation; }

class SceneOrientationPixels : public ::testing::TestWithParam<Case>, protected qvtest::StageFixtureBase {};

TEST_P(SceneOrientationPixels, TheGamesTopLeftIsTheSurfacesTopLeft) {
    platform::Error error;
    auto context = platform::gl::GLContext::createHeadless(480, 320, &error);
    ASSERT_TRUE(context) << error.localizedDescription();
    auto loop = std::make_shared<platform::MainLoop>();
    SPView view(*context, 320, 480, *loop);
    view.setSurfaceRotation(GetParam().surfaceRotation);
    view.layoutSubviews();
    auto stage = makeStage(GetParam().orientation);
    view.setStage(stage);
    stage->switchScene(QVSceneClass::of<CornerScene>());
    view.renderStage();
    const auto pixels = context->readPixels();
    const auto red = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 480 + static_cast<std::size_t>(x)) * 4;
        return pixels[i] > 200 && pixels[i + 2] < 50;
    };
    EXPECT_TRUE(red(5, 5));
    EXPECT_TRUE(red(35, 35));
    EXPECT_FALSE(red(45, 5));
    EXPECT_FALSE(red(5, 45));
    EXPECT_FALSE(red(474, 314));

    // A touch at surface point (10, 20) is the game's point (10, 20).
    const auto [x, y] = view.viewPoint(10, 20);
    auto scene = std::dynamic_pointer_cast<CornerScene>(stage->currentScene());
    ASSERT_TRUE(scene);
    const SPPoint local = scene->globalToLocal(SPPoint(x, y));
    EXPECT_NEAR(local.x, 10, 1e-3);
    EXPECT_NEAR(local.y, 20, 1e-3);
    view.setStage(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Landscape, SceneOrientationPixels,
                         ::testing::Values(Case{platform::InterfaceOrientation::LandscapeRight, 90},
                                           Case{platform::InterfaceOrientation::LandscapeLeft, -90}));

}  // namespace
