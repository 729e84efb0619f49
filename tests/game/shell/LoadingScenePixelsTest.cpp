// The loading scene drawn headless: the launch image fills the landscape screen on each device and
// the loading line shows in white near its bottom-left corner.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <array>
#include <ostream>
#include <vector>

#include "game/shell/QVLoadingScene.h"
#include "game/shell/StageTestSupport.h"
#include "platform/Locale.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Window.h"

namespace {

using RGBA = std::array<int, 4>;
// The exact colour expected at the five sampled points. It is also far below the brightness limit
// used for the glyphs, so the backdrop never counts as text.
const RGBA kLaunchBackdrop{20, 32, 58, 255};

struct Case {
    const char* name;
    platform::DeviceKind kind;
    int scale;
};
// GoogleTest finds this by its name and prints the case's name in messages instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace

class LoadingScenePixels : public ::testing::TestWithParam<Case>, protected qvtest::StageFixtureBase {
protected:
    LoadingScenePixels() : StageFixtureBase(platform::Device(GetParam().kind, GetParam().scale)) {
        // Fixes the language so that the loading line doesn't depend on the machine's settings.
        platform::setPreferredLanguagesForTesting(std::vector<std::string>{"en-US"});
    }
    ~LoadingScenePixels() override { platform::setPreferredLanguagesForTesting(std::nullopt); }
};

TEST_P(LoadingScenePixels, LaunchImageFillsTheScreenUnderTheLoadingLine) {
    const auto device = platform::Device::current();
    // The device gives its size in portrait, so the two sides are swapped for the landscape
    // screen.
    const double width = device.screenSize().height, height = device.screenSize().width, scale = device.scale();
    platform::Error error;
    auto context = platform::gl::GLContext::createHeadless(device.windowPixelWidth(), device.windowPixelHeight(), &error);
    ASSERT_TRUE(context) << error.localizedDescription();
    auto window = platform::ui::Window::create({width, height}, scale);
    game->overlayView()->setFrame({0, 0, width, height});
    window->addSubview(game->overlayView());

    auto stage = makeStage();
    stage->switchScene(QVSceneClass::of<QVLoadingScene>());
    glClearColor(1, 0, 1, 1);  // a scene colour the launch image must hide everywhere
    glClear(GL_COLOR_BUFFER_BIT);
    // Draws the window's views over the cleared buffer. A gap in the launch image would show up as
    // 255, 0, 255.
    window->draw(*context);
    const auto pixels = context->readPixels();
    const auto at = [&](double x, double y) {
        // Takes points and finds the pixel in rows of four bytes each. At scale 2 with rows of W
        // pixels, the point (3, 1) is pixel 2 * W + 6, and its bytes start at four times that.
        const std::size_t i =
            (static_cast<std::size_t>(y * scale) * static_cast<std::size_t>(context->pixelWidth()) + static_cast<std::size_t>(x * scale)) * 4;
        return RGBA{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}}) {
        EXPECT_EQ(at(x, y), kLaunchBackdrop) << x << "," << y;
    }
    // The line's glyphs: bright pixels in the label's visible part, none above it.
    auto scene = std::dynamic_pointer_cast<QVLoadingScene>(stage->currentScene());
    ASSERT_TRUE(scene && scene->loadingLabel());
    const auto& label = scene->loadingLabel();
    const double top = label->frame().y;
    int bright = 0, brightAbove = 0;
    // Samples one pixel per point in the left half of the screen, where the line is expected, and
    // sorts the bright ones by the label's top edge.
    for (double y = 0; y < height; y += 1)
        for (double x = 0; x < width / 2; x += 1)
            if (at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200) ++(y >= top ? bright : brightAbove);
    EXPECT_GT(bright, 20);
    EXPECT_EQ(brightAbove, 0);
}

// The last argument names the instances, such as "phone". GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Devices, LoadingScenePixels,
                         ::testing::Values(Case{"phone", platform::DeviceKind::Phone, 1},
                                           Case{"tall", platform::DeviceKind::TallPhone, 2},
                                           Case{"tablet", platform::DeviceKind::Tablet, 1}),
                         [](const auto& info) { return std::string(info.param.name); });
