#pragma once
// What the kit view tests share: configurations from JSON text installed as the shared index, a
// device profile restored after the test, and a main loop on a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MainLoop.h"

namespace kittest {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        xkRegisterUIKitClasses();
        savedDevice_ = platform::Device::current();
        clock_ = std::make_shared<platform::ManualClock>();
        loop_ = std::make_shared<platform::MainLoop>(clock_);
        platform::MainLoop::setMain(loop_);
        index_ = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index_);
    }
    void TearDown() override {
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::MainLoop::setMain(nullptr);
        platform::Device::setCurrent(savedDevice_);
    }
    void configurations(const std::string& json) { index_->loadConfigurationsFromData(json); }
    void device(platform::DeviceKind kind, int scale = 1) { platform::Device::setCurrent(platform::Device(kind, scale)); }

    platform::Device savedDevice_;
    std::shared_ptr<platform::ManualClock> clock_;
    std::shared_ptr<platform::MainLoop> loop_;
    std::shared_ptr<XKConfigurationIndex> index_;
};

}  // namespace kittest
