#pragma once
// What the game UI tests share: the game's tables with the dialogs' fixture rows, configurations
// from JSON text, the dialog manager over a parent view, a main loop on a manual clock (also the
// shared clock) and a fresh user-defaults store. Everything set up is undone after the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/data/GameTablesTestSupport.h"
#include "game/ui/QVGameUI.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animation.h"

namespace gameuitest {

class GameUITest : public gametables::TablesTest {
protected:
    GameUITest() : TablesTest("ui_rows.sql") {}
    explicit GameUITest(const std::string& fixture) : TablesTest(fixture) {}
    void SetUp() override {
        TablesTest::SetUp();
        qvRegisterGameUIClasses();
        savedDevice_ = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        platform::MainLoop::setMain(env.loop);
        platform::UserDefaults::resetStandard();
        index_ = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index_);
        manager_ = XKDialogManager::sharedDialogManager();
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, 480, 320});
        manager_->setParentView(parent_);
    }
    void TearDown() override {
        manager_->dismissAllDialogsWithAnimations(false);
        manager_->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::UserDefaults::resetStandard();
        platform::MainLoop::setMain(nullptr);
        platform::Device::setCurrent(savedDevice_);
        TablesTest::TearDown();
    }
    void configurations(const std::string& json) { index_->loadConfigurationsFromData(json); }
    // Moves the clocks on and runs what became due.
    void advance(double seconds) {
        env.clock->advance(seconds);
        env.loop->runUntilIdle();
    }

    platform::ScopedClock sharedClock_{env.clock};
    platform::Device savedDevice_;
    std::shared_ptr<XKConfigurationIndex> index_;
    std::shared_ptr<XKDialogManager> manager_;
    std::shared_ptr<XKView> parent_;
};

}  // namespace gameuitest
