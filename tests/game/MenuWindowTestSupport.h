#pragma once
// A log-in test with a headless window to show menus in: the bundle's layouts of the files asked for,
// the generated pictures the build draws, the dialog manager's parent view, log lines caught, and the
// helpers to settle animations, draw, tap through the window's touch path and read pixels.
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/ModelLoginTestSupport.h"
#include "game/hud/QVHUDStack.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"

namespace logintest {

// The sounds the game asks for, in order.
struct RecordedSounds : QVAbstractAudioClassProtocol {
    std::vector<std::string> played;
    void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
    long count(const std::string& name) const { return std::count(played.begin(), played.end(), name); }
};

// The game's own error road: the popup from the game data's error table.
struct ErrorPopupPresenter : QVCommandPresenter {
    void showErrorPopup(const std::string& reason) override { QVErrorPopup::createWithErrorString(reason)->show(); }
};

class MenuWindowTest : public ModelLoginTest {
protected:
    static constexpr int kWidth = 480, kHeight = 320;
    using View = platform::ui::View;

    // The model's set-up first, then a phone window with the layouts of `files`.
    void setUpWindow(std::initializer_list<const char*> files) {
        QVPopupManager::sharedInstance()->reset();
        QVHUDStack::resetSharedInstanceForTesting();
        savedDevice_ = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        index = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index);
        for (const char* file : files) {
            std::string json;
            ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file, json)) << file;
            index->loadConfigurationsFromData(json);
        }
        // The build draws the menus' pictures into its bundle folder.
        XKDeviceUIAdjustment::setFileProbe([](const std::string& file, int location) -> std::optional<std::string> {
            const auto path = std::filesystem::path(qvtest::binaryDir()) / "bundle" / file;
            if (location != XKDeviceUIAdjustment::Bundle || !std::filesystem::exists(path)) return std::nullopt;
            return path.string();
        });
        platform::Error error;
        context = platform::gl::GLContext::createHeadless(kWidth, kHeight, &error);
        ASSERT_TRUE(context) << error.localizedDescription();
        window = platform::ui::Window::create({kWidth, kHeight}, 1);
        parent = XKView::create();
        parent->setFrameDirect({0, 0, kWidth, kHeight});
        window->addSubview(parent);
        XKDialogManager::sharedDialogManager()->setParentView(parent);
        // As the client does: bundle pictures are found through the device's variants, else every
        // picture of the menus draws empty.
        XKImageLookup::Sources lookupSources;
        lookupSources.variantSearch = std::make_shared<XKDeviceImageSearch>();
        XKImageLookup::setSharedImageLookup(XKImageLookup::create(lookupSources));
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    // As the game object installs them: refusals shown as the game's error popups, and the sounds
    // asked for recorded in `sounds`. Undone by tearDownWindow.
    void useGameErrorPopupsAndRecordSounds() {
        QVAbstractAudio::setAudioClass(sounds);
        previousPresenter_ = QVCommandHost::presenter();
        QVCommandHost::presenter() = presenter_;
        installedRoads_ = true;
    }
    // Before the model's tear-down.
    void tearDownWindow() {
        if (installedRoads_) {
            QVCommandHost::presenter() = previousPresenter_;
            QVAbstractAudio::setAudioClass(nullptr);
            installedRoads_ = false;
        }
        platform::setLogSink(nullptr);
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        XKDialogManager::sharedDialogManager()->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        window.reset();
        context.reset();
        XKImageLookup::setSharedImageLookup(nullptr);
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::Device::setCurrent(savedDevice_);
        QVHUDStack::resetSharedInstanceForTesting();
    }

    // Lets the dialogs' show and hide animations end.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            game.env.clock->advance(0.1);
            game.env.loop->runUntilIdle();
        }
        window->layoutIfNeeded();
    }
    std::vector<std::uint8_t> draw() {
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window->draw(*context);
        return context->readPixels();
    }

    struct RGB {
        int r, g, b;
    };
    static RGB at(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // A place inside a view, as fractions of its bounds, in the window.
    static platform::ui::Point inWindow(const View& v, double fx = 0.5, double fy = 0.5) {
        const platform::Rect b = v.bounds();
        return v.convertToWindow({b.x + b.width * fx, b.y + b.height * fy});
    }
    static RGB pixelIn(const std::vector<std::uint8_t>& pixels, const View& v, double fx, double fy) {
        const auto p = inWindow(v, fx, fy);
        return at(pixels, static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // A configured colour (0xRRGGBB), give or take blending at the edges.
    static bool near(RGB c, int rgb) {
        return std::abs(c.r - (rgb >> 16 & 0xff)) < 24 && std::abs(c.g - (rgb >> 8 & 0xff)) < 24 && std::abs(c.b - (rgb & 0xff)) < 24;
    }
    // Whether some pixel inside the view has that colour (a label's text in its font colour).
    static bool drawsColour(const std::vector<std::uint8_t>& pixels, const View& v, int rgb) {
        const auto a = inWindow(v, 0, 0), b = inWindow(v, 1, 1);
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(kHeight, static_cast<int>(b.y)); ++y)
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(kWidth, static_cast<int>(b.x)); ++x)
                if (near(at(pixels, x, y), rgb)) return true;
        return false;
    }
    // The pixels inside a view, to tell two drawings of one place apart.
    static std::vector<std::uint8_t> pixelsOf(const std::vector<std::uint8_t>& pixels, const View& v) {
        std::vector<std::uint8_t> out;
        const auto a = inWindow(v, 0, 0), b = inWindow(v, 1, 1);
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(kHeight, static_cast<int>(b.y)); ++y)
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(kWidth, static_cast<int>(b.x)); ++x) {
                const RGB c = at(pixels, x, y);
                out.insert(out.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
            }
        return out;
    }

    void tap(double x, double y) {
        window->handleTouchEvent({{touchAt(platform::TouchPhase::Began, x, y)}, {touchAt(platform::TouchPhase::Began, x, y)}, 0});
        window->handleTouchEvent({{touchAt(platform::TouchPhase::Ended, x, y)}, {touchAt(platform::TouchPhase::Ended, x, y)}, 0});
    }
    void tap(const View& v, double fx = 0.5, double fy = 0.5) {
        const auto p = inWindow(v, fx, fy);
        tap(p.x, p.y);
    }
    static std::shared_ptr<XKView> named(const View& root, const std::string& name) {
        for (const auto& sub : root.subviews()) {
            if (auto x = std::dynamic_pointer_cast<XKView>(sub); x && x->name() == name) return x;
            if (auto found = named(*sub, name)) return found;
        }
        return nullptr;
    }
    // The topmost open dialog of that class.
    template <class D>
    static std::shared_ptr<D> shown() {
        std::shared_ptr<D> found;
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    bool logged(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    std::shared_ptr<XKConfigurationIndex> index;
    std::unique_ptr<platform::gl::GLContext> context;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<XKView> parent;
    std::vector<std::string> lines;
    std::shared_ptr<RecordedSounds> sounds = std::make_shared<RecordedSounds>();

private:
    static platform::Touch touchAt(platform::TouchPhase phase, double x, double y) {
        platform::Touch t;
        t.id = 11, t.phase = phase, t.x = x, t.y = y;
        return t;
    }
    platform::Device savedDevice_;
    std::shared_ptr<ErrorPopupPresenter> presenter_ = std::make_shared<ErrorPopupPresenter>();
    std::weak_ptr<QVCommandPresenter> previousPresenter_;
    bool installedRoads_ = false;
};

}  // namespace logintest
