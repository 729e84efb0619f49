#pragma once
// What the kit view tests share: configurations from JSON text installed as the shared index, a
// device profile restored after the test, and a main loop on a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/assets/XKImageLookup.h"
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
        XKImageLookup::setSharedImageLookup(nullptr);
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

#include <vector>

#include "platform/ClassInfo.h"

namespace kittest {

// A button target with a method table: taps on "ok" and holds of "repeat" are recorded, with the
// notifications seen around them.
class ButtonTarget : public platform::Object {
    PLATFORM_CLASS(ButtonTarget)
public:
    static std::shared_ptr<ButtonTarget> create() { return std::make_shared<ButtonTarget>(); }
    void tappedOk() { events.push_back("tap ok"); }
    void tappedRepeat() { events.push_back("tap repeat"); }
    void heldRepeat() { events.push_back("hold repeat"); }
    std::vector<std::string> events;
};

// Records the four button notifications into a target's event list while it lives.
void recordButtonNotifications(const std::shared_ptr<ButtonTarget>& target);

}  // namespace kittest
