// A gain as the player sees it: the bundle's floating-text layouts drawn headless over a blue
// scene, the amount in its green run centred on where the gain happened, rising, then faded out
// while its proxy is still up.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "GameUITestSupport.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/ui/QVFloatingDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"

namespace {

// Judges a floating text by pixels read back from a headless 480 x 320 GL context, not by the
// fields of its views. The fixture owns the context and the window, and greenText() clears, draws
// and reduces one frame to the box around its green pixels. The test hangs a target and a proxy in
// that window, moves time on with advance() and compares the boxes drawn before and after. The
// base fixture is set up first and torn down last, so its services are there as long as the window
// is.
class FloatingTextPixels : public gameuitest::GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        platform::Error error;
        context_ = platform::gl::GLContext::createHeadless(480, 320, &error);
        ASSERT_TRUE(context_) << error.localizedDescription();
        window_ = platform::ui::Window::create({480, 320}, 1);
    }
    void TearDown() override {
        // The window is dropped before the context it was drawn with. The properties installed by
        // the test live in a shared instance, so they are reset here or the next test would start
        // with them.
        window_.reset();
        context_.reset();
        QVSharedGameProperties::resetSharedInstance();
        GameUITest::TearDown();
    }

    // Where the run's green shows, drawn now: the box around its pixels, or an empty box.
    struct Box {
        int count = 0;
        // The edges start inside out, so the first matching pixel replaces all four and min and
        // max need no special first step. With no match the edges mean nothing, so check count
        // before using a centre.
        double left = 1e9, top = 1e9, right = -1, bottom = -1;
        double centreX() const { return (left + right) / 2; }
        double centreY() const { return (top + bottom) / 2; }
    };
    Box greenText() {
        // Blue has no green in it, so the cleared background can't pass the colour test below. The
        // clear has to come before the draw.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_->draw(*context_);
        const auto pixels = context_->readPixels();
        Box box;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 480; ++x) {
                // Four bytes a pixel, in rows of 480: pixel (10, 2) starts at byte (2 * 480 + 10)
                // * 4 = 3880.
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 480 + x) * 4];
                // Green has to lead both other channels, not just be bright, so white and grey are
                // skipped. Pure green at half strength over the blue gives about (0, 128, 128) and
                // fails too, so the count reaches 0 before the text is fully transparent.
                if (!(p[1] > 120 && p[1] > p[0] + 60 && p[1] > p[2] + 60)) continue;
                ++box.count;
                box.left = std::min<double>(box.left, x), box.right = std::max<double>(box.right, x);
                box.top = std::min<double>(box.top, y), box.bottom = std::max<double>(box.bottom, y);
            }
        return box;
    }

    std::unique_ptr<platform::gl::GLContext> context_;
    std::shared_ptr<platform::ui::Window> window_;
};

}  // namespace

TEST_F(FloatingTextPixels, AGainRisesInItsGreenRunFromWhereItHappenedAndFades) {
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/GameDialogs.json", json));
    configurations(json);
    auto props = QVSharedGameProperties::create();
    // What these values mean for the checks below: at 0.5 s the text has risen 20 * 0.5 = 10
    // points, at 1.0 s the fade is only about to begin, at 1.6 s it is past its end at 1.5 s, and
    // at 5.1 s the five-second stay is over.
    props->floatingTextRiseRate = 20;
    props->floatingTextFadeStartTime = 1;
    props->floatingTextFadeTime = 1;
    props->resourceHarvestFloatingTextFadeTime = 0.5;
    props->resourceHarvestInterval = 5;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);

    // The gain happened over a 40-point view centred on (240, 160).
    auto target = platform::ui::View::create({220, 140, 40, 40});
    window_->addSubview(target);
    const platform::Array entries{platform::Value(platform::Dictionary{{"format", 2}, {"value", 1250}})};
    auto proxy = QVFloatingDialogProxy::initWithHUDEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, entries, 1));
    window_->addSubview(proxy);
    proxy->updateHUDPosition();
    ASSERT_EQ(proxy->floatingDialogs().size(), 1u);
    const auto& label = proxy->floatingDialogs()[0]->dialogLabel;
    ASSERT_TRUE(label);
    ASSERT_EQ(label->formatRuns().size(), 1u);
    // The runs are held by their base type. The cast gives null for another kind of run, and the
    // assertion stops the test before it is read.
    auto run = std::dynamic_pointer_cast<XKTextRun>(label->formatRuns()[0]);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->text().substr(0, 1), "+") << run->text();
    EXPECT_NE(run->text().find("1"), std::string::npos) << run->text();

    // Drawn before any time passes. The later boxes are compared with this one, not with 160, so a
    // small offset from the font's own shape cancels out.
    const Box start = greenText();
    ASSERT_GT(start.count, 20) << "the amount is drawn in the run's green";
    EXPECT_NEAR(start.centreX(), 240, 3) << "centred on where the gain happened";
    EXPECT_NEAR(start.centreY(), 160, 4);

    advance(0.5);
    const Box risen = greenText();
    ASSERT_GT(risen.count, 20);
    EXPECT_NEAR(risen.centreY(), start.centreY() - 10, 1.5) << "20 points a second, straight up";
    EXPECT_NEAR(risen.centreX(), start.centreX(), 1);

    // The fade starts after a second and takes half a second; the proxy stays for five.
    advance(0.5);
    EXPECT_GT(greenText().count, 20) << "no fade before its start";
    advance(0.6);
    EXPECT_EQ(greenText().count, 0) << "faded out";
    EXPECT_TRUE(proxy->superview()) << "while the proxy is still up";
    advance(3.5);
    EXPECT_FALSE(proxy->superview());
}
