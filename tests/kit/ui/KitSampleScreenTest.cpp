// The sample screen end to end: the client's window (headless), its GL context and the main loop
// in process; the screen laid out from its configuration with the generated art on the phone and
// the tablet profiles; pixels checked in the frame; touches injected through the window's input.
#include <GLES/gl.h>
#include <SDL.h>

#include <filesystem>
#include <string>

#include "KitTestSupport.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKKitViews.h"
#include "platform/NotificationCenter.h"
#include "platform/Window.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"

using namespace kittest;

namespace {

using RGBA = std::array<int, 4>;

// The fixture keeps set-up apart from SetUp() because each test picks its device kind first,
// through open(). After that frame() draws the view tree and stores the pixels, at() and
// glyphsIn() read that stored copy, and mouse() feeds input. Coordinates in the tests are authored
// points, which the helpers turn into window points with scale_.
class KitSampleScreen : public KitTest {
protected:
    // The fatal assertions here only return from open(), so each caller checks HasFatalFailure()
    // before it touches window_ or root_.
    void open(platform::DeviceKind kind) {
        device(kind);
        // This replaces the empty index that KitTest::SetUp() installed, and must come before the
        // configuration is looked up by name below.
        index_ = XKConfigurationIndex::createWithEncryptedIndexFile(std::filesystem::path(qvtest::binaryDir()) / "bundle" /
                                                                    XKConfigurationIndex::kFolder / "ConfigIndex.jsonc");
        XKConfigurationIndex::setSharedIndex(index_);
        // Only bundle lookups of files that exist in the generated art folder are answered. The
        // probe is static state, so TearDown() has to clear it for later tests.
        XKDeviceUIAdjustment::setFileProbe([](const std::string& file, int location) -> std::optional<std::string> {
            const auto path = std::filesystem::path(qvtest::kitartDir()) / file;
            if (location != XKDeviceUIAdjustment::Bundle || !std::filesystem::exists(path)) return std::nullopt;
            return path.string();
        });
        platform::WindowOptions options;
        options.device = platform::Device::current();
        options.headless = true;
        platform::Error error;
        window_ = platform::Window::create(options, *loop_, &error);
        ASSERT_TRUE(window_) << error.localizedDescription();
        const platform::Size points = window_->interfaceSize();
        ui_ = platform::ui::Window::create(points, options.device.scale());
        // The handler reads ui_ through the fixture when a touch arrives, so touches may be sent
        // only while ui_ is set.
        window_->setTouchHandler([this](const platform::TouchEvent& e) { ui_->handleTouchEvent(e); });

        controller_ = XKViewController::create();
        controller_->setConfiguration(XKConfiguration::configurationNamed("KitSampleScreen"));
        root_ = controller_->kitView();
        ASSERT_TRUE(root_);
        ui_->addSubview(root_);
        XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*root_);
        target_ = ButtonTarget::create();
        // The sample configuration must hold all three names as XKButtons, because button()
        // returns null otherwise.
        for (const char* name : {"ok", "repeat", "toggle"}) button(name)->setTarget(target_);
        recordButtonNotifications(target_);
        scale_ = kind == platform::DeviceKind::Tablet ? 1.0 : 0.5;  // authored points to window points
    }
    // Also called in the middle of a test, between two devices. target_ is still null if open()
    // stopped early. The views are released before the window whose context draws them, and the
    // base class goes last because it clears the main loop and the shared index.
    void TearDown() override {
        if (target_) platform::NotificationCenter::defaultCenter().removeObserver(target_.get());
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        controller_.reset();
        root_.reset();
        ui_.reset();
        window_.reset();
        KitTest::TearDown();
    }

    // Depth first: a view is tested before its own subviews, and the first match wins. Views that
    // are not XKViews are still searched inside. The starting view itself is not tested.
    std::shared_ptr<XKView> find(const std::string& name, const platform::ui::View& in) const {
        for (const auto& v : in.subviews()) {
            if (auto kit = std::dynamic_pointer_cast<XKView>(v); kit && kit->name() == name) return kit;
            if (auto deeper = find(name, *v)) return deeper;
        }
        return nullptr;
    }
    std::shared_ptr<XKButton> button(const std::string& name) const {
        return std::dynamic_pointer_cast<XKButton>(find(name, *root_));
    }

    // Makes the context current first, since GL calls act on the current one, and clears what the
    // last frame left. pixels_ is a snapshot, so call this again after a change before reading
    // with at().
    void frame() {
        window_->makeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui_->draw(window_->context());
        pixels_ = window_->readPixels();
    }
    // The pixel at an authored point of the screen.
    RGBA at(double x, double y) const {
        const int w = window_->drawableWidth();
        // Four bytes a pixel, rows from the top. Authored 300, 42 on the phone is column 150, row
        // 21. Window points serve as pixels here because open() leaves the device scale at 1. The
        // point must lie on the screen.
        const std::size_t i = (std::size_t(y * scale_) * w + std::size_t(x * scale_)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    // The counts overlap: a yellow pixel has red above 200, so it is counted as light too.
    struct Glyphs {
        int light = 0, yellow = 0;
    };
    // Text pixels within an authored rectangle: light ones, and the yellow of a coloured run.
    Glyphs glyphsIn(double x0, double y0, double w, double h) const {
        Glyphs g;
        // One step is one window point, 2 authored points on the phone and 1 on the tablet, so no
        // pixel is counted twice. A 480 x 70 rectangle gives 240 x 35 samples on the phone.
        for (double y = y0; y < y0 + h; y += 1 / scale_)
            for (double x = x0; x < x0 + w; x += 1 / scale_) {
                const RGBA p = at(x, y);
                // Red alone separates text from the panel centre (20), but the white border and
                // the orange fill would pass as light, so rectangles must keep clear of them.
                if (p[0] > 150) ++g.light;
                if (p[0] > 200 && p[1] > 150 && p[1] < 230 && p[2] < 90) ++g.yellow;
            }
        return g;
    }
    // Hands the event straight to the window instead of the SDL queue, then runs the loop so that
    // whatever the touch queued is done before the test looks.
    void mouse(Uint32 type, double x, double y) {
        SDL_Event e{};
        e.type = type;
        const int px = int(x * scale_), py = int(y * scale_);
        if (type == SDL_MOUSEMOTION) {
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = px, e.motion.y = py;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = px, e.button.y = py;
        }
        window_->handleEvent(e);
        loop_->runUntilIdle();
    }

    double scale_ = 1;
    std::unique_ptr<platform::Window> window_;
    std::shared_ptr<platform::ui::Window> ui_;
    std::shared_ptr<XKViewController> controller_;
    std::shared_ptr<XKView> root_;
    std::shared_ptr<ButtonTarget> target_;
    std::vector<std::uint8_t> pixels_;
};

// Compares red, green and blue only; the tolerance absorbs rounding from blending and scaling.
void expectNear(const RGBA& got, const RGBA& want, int tolerance = 4) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

// The trace carries the text of the sampled point, so a failure names it. A braced colour needs
// parentheses around it, or its commas would split the macro arguments.
#define EXPECT_PIXEL(got, want)  \
    do {                         \
        SCOPED_TRACE(#got);      \
        expectNear(got, want);   \
    } while (0)

const RGBA kBorder{255, 255, 255, 255}, kCentre{20, 40, 90, 255}, kButton{30, 120, 50, 255}, kFill{255, 140, 0, 255};

}  // namespace

TEST_F(KitSampleScreen, LaidOutAndDrawnOnPhoneAndTablet) {
    for (auto kind : {platform::DeviceKind::Phone, platform::DeviceKind::Tablet}) {
        SCOPED_TRACE(platform::Device::nameOf(kind));
        open(kind);
        if (HasFatalFailure()) return;
        frame();
        // The panel (40..920 x 40..600 authored) keeps an 8-point border at every size.
        EXPECT_PIXEL(at(42, 300), kBorder);
        // The panel starts at 40 and its border ends at 48, so 42 and 45 fall in it and 60 is
        // already in the centre.
        EXPECT_PIXEL(at(45, 300), kBorder);
        EXPECT_PIXEL(at(300, 42), kBorder);
        EXPECT_PIXEL(at(900, 300), kCentre);
        EXPECT_PIXEL(at(60, 300), kCentre);
        // Buttons: the ok button's body; the grid's fourth button, centred in its cell, at 660, 300.
        EXPECT_PIXEL(at(110, 230), kButton);
        EXPECT_PIXEL(at(670, 330), kButton);
        // The progress bar half filled inside its insets: fill at 420, none past the middle.
        EXPECT_PIXEL(at(420, 500), kFill);
        EXPECT_NE(at(800, 500), kFill);
        // Label glyphs: inside each label's frame, none in the panel just below it; the marked-up
        // label's coloured run in its own colour.
        const Glyphs heading = glyphsIn(400, 60, 480, 70), belowHeading = glyphsIn(400, 132, 480, 26);
        EXPECT_GT(heading.light, 40);
        EXPECT_EQ(belowHeading.light, 0);
        // The strip below ends at 590, just short of the bottom border at 592, whose white would
        // count as light.
        const Glyphs status = glyphsIn(400, 530, 480, 50), belowStatus = glyphsIn(400, 582, 480, 8);
        EXPECT_GT(status.light, 40);
        EXPECT_GT(status.yellow, 10);
        EXPECT_EQ(belowStatus.light, 0);

        // The highlight tint while a touch is held: 40 % black on the button's pixels.
        mouse(SDL_MOUSEBUTTONDOWN, 150, 230);
        frame();
        // 60 % of the button's colour is left: 30, 120, 50 becomes 18, 72, 30.
        EXPECT_PIXEL(at(110, 230), (RGBA{18, 72, 30, 255}));
        mouse(SDL_MOUSEBUTTONUP, 150, 230);
        frame();
        EXPECT_PIXEL(at(110, 230), kButton);

        // The 0.4 dimming under a modal view.
        auto modal = XKModalView::create();
        modal->setFrame({0, 0, 960, 640});
        root_->addSubview(modal);
        frame();
        // The centre colour 20, 40, 90 times 0.6.
        EXPECT_PIXEL(at(900, 300), (RGBA{12, 24, 54, 255}));
        modal->removeFromSuperview();
        // The next device needs a fresh loop, index and saved device, and the framework's own
        // TearDown() after the last pass needs a fixture that is set up.
        TearDown();
        SetUp();
    }
}

// A cell whose background is the sample panel, corners rounded.
class PanelCell : public XKTableViewCell {
public:
    using XKTableViewCell::XKTableViewCell;
    std::string imageName() const override { return "kit_panel"; }
    float cornerRadius() const override { return 6; }
};

TEST_F(KitSampleScreen, TableCellBackgroundIsCachedStretchableAndRounded) {
    open(platform::DeviceKind::Phone);
    if (HasFatalFailure()) return;
    auto cell = platform::ui::View::make<PanelCell>(platform::ui::TableViewCellStyle::Default, "panel");
    const auto picture = cell->backgroundImage();
    ASSERT_TRUE(picture);
    // A left cap without a top cap means the picture stretches sideways only, as the image view's
    // stretch confirms below.
    EXPECT_EQ(picture->leftCapWidth(), 24);
    EXPECT_EQ(picture->topCapHeight(), 0);
    // The low byte is alpha. With a radius of 6 the corner pixel is cut away, while column 24 is
    // well past the arc.
    EXPECT_EQ(picture->bitmap()->pixelAt(0, 0) & 0xFF, 0u);      // the rounded corner
    EXPECT_EQ(picture->bitmap()->pixelAt(24, 0) & 0xFF, 0xFFu);  // the top edge
    EXPECT_EQ(cell->backgroundImage(), picture);  // cached under its name
    cell->awakeFromNib();
    ASSERT_TRUE(cell->backgroundImageView());
    // The front of the subview list is drawn first, so the background lies behind the cell's other
    // content.
    EXPECT_EQ(cell->subviews().front(), cell->backgroundImageView());
    EXPECT_EQ(cell->backgroundImageView()->image()->imageStretch(), XKImage::Horizontal);
}

TEST_F(KitSampleScreen, TapThroughTheWindowSendsTheActionOnceBetweenItsNotifications) {
    open(platform::DeviceKind::Phone);
    if (HasFatalFailure()) return;
    frame();
    mouse(SDL_MOUSEBUTTONDOWN, 150, 200);
    mouse(SDL_MOUSEBUTTONUP, 150, 200);
    // The target's methods and the observers append to one list, so this checks order and count
    // together.
    EXPECT_EQ(target_->events, (std::vector<std::string>{kXKButtonWillSendActionToTarget, "tap ok",
                                                          kXKButtonDidSendActionToTarget}));
}

TEST_F(KitSampleScreen, HoldingOverTwoIntervalsSendsTheHoldActionTwiceAndNoTap) {
    open(platform::DeviceKind::Tablet);
    if (HasFatalFailure()) return;
    frame();
    mouse(SDL_MOUSEBUTTONDOWN, 150, 320);
    for (int i = 0; i < 2; ++i) {
        // The loop runs after each half second, so each hold interval gets its own turn. A tap
        // sent on release would add "tap repeat" to the list.
        clock_->advance(0.5);
        loop_->runUntilIdle();
    }
    mouse(SDL_MOUSEBUTTONUP, 150, 320);
    EXPECT_EQ(target_->events,
              (std::vector<std::string>{kXKButtonWillSendHoldActionToTarget, "hold repeat", kXKButtonDidSendHoldActionToTarget,
                                        kXKButtonWillSendHoldActionToTarget, "hold repeat", kXKButtonDidSendHoldActionToTarget}));
}
