#pragma once
// What the game UI tests share: the game's tables with the dialogs' fixture rows, configurations
// from JSON text, the dialog manager over a parent view, a main loop on a manual clock (also the
// shared clock) and a fresh user-defaults store. Everything set up is undone after the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/data/GameTablesTestSupport.h"
#include "game/hud/QVHUDClasses.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "services/XKLocalizer.h"

namespace gameuitest {

// The game's UI classes, the phone device, the loop as the main one, an empty configuration index
// and the dialog manager over a phone-sized parent view; undone in the reverse order.
struct DialogScaffold {
    void setUp(const std::shared_ptr<platform::MainLoop>& loop) {
        qvRegisterHUDClasses();
        savedDevice = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        platform::MainLoop::setMain(loop);
        index = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index);
        manager = XKDialogManager::sharedDialogManager();
        parent = XKView::create();
        parent->setFrameDirect({0, 0, 480, 320});
        manager->setParentView(parent);
    }
    void tearDown() {
        manager->dismissAllDialogsWithAnimations(false);
        manager->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::MainLoop::setMain(nullptr);
        platform::Device::setCurrent(savedDevice);
    }

    platform::Device savedDevice;
    std::shared_ptr<XKConfigurationIndex> index;
    std::shared_ptr<XKDialogManager> manager;
    std::shared_ptr<XKView> parent;
};

class GameUITest : public gametables::TablesTest {
protected:
    GameUITest() : TablesTest("ui_rows.sql") {}
    explicit GameUITest(const std::string& fixture) : TablesTest(fixture) {}
    void SetUp() override {
        TablesTest::SetUp();
        scaffold_.setUp(env.loop);
        platform::UserDefaults::resetStandard();
        // A log-in earlier in the same process sets a locale; texts here read untranslated.
        XKLocalizer::sharedInstance()->setLocale(std::nullopt);
    }
    void TearDown() override {
        scaffold_.tearDown();
        platform::UserDefaults::resetStandard();
        TablesTest::TearDown();
    }
    void configurations(const std::string& json) { index_->loadConfigurationsFromData(json); }
    // Moves the clocks on and runs what became due.
    void advance(double seconds) {
        env.clock->advance(seconds);
        env.loop->runUntilIdle();
    }

    platform::ScopedClock sharedClock_{env.clock};
    DialogScaffold scaffold_;
    std::shared_ptr<XKConfigurationIndex>& index_ = scaffold_.index;
    std::shared_ptr<XKDialogManager>& manager_ = scaffold_.manager;
    std::shared_ptr<XKView>& parent_ = scaffold_.parent;
};

}  // namespace gameuitest
