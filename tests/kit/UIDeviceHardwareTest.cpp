/*
 * Checks how machine identifiers turn into display names and numeric types, and which screen size
 * and rotation belong to each interface orientation. The first test works on strings passed in,
 * plus a few values of the running platform; the second swaps the process-wide current Device and
 * puts the old one back.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "kit/UIDeviceHardware.h"

using namespace platform;

TEST(UIDeviceHardware, ModelTableNamesAndRanksMachines) {
    struct Case {
        std::string machine, model;
        std::string name;
        int type;
    };
    // An identifier missing from the table keeps its text with the comma turned into a dot and
    // gets type 500. The model string decides the name only in the last three rows.
    const Case cases[] = {
        {"iPhone3,3", "", "Verizon iPhone 4", 11},
        {"iPad2,6", "", "iPad Mini 1G (GSM)", 12},
        {"iPad3,3", "", "iPad-3G (4G)", 15},
        {"iPhone5,2", "", "iPhone 5", 16},
        {"iPod5,1", "", "iPod Touch 5G", 18},
        {"iPhone9,9", "", "iPhone9.9", 500},
        {"", "", "Unknown", 500},
        {"x86_64", "iPad Simulator", "iPad Simulator", 502},
        {"i386", "iPhone Simulator", "iPhone Simulator", 501},
        {"x86", "Desktop", "Desktop", 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(UIDeviceHardware::platformStringFor(c.machine, c.model), c.name);
        EXPECT_EQ(UIDeviceHardware::deviceTypeFor(c.machine, c.model), c.type);
    }
    EXPECT_EQ(UIDeviceHardware::deviceTypeForPlatformString("iPhone3,3"), 11);
    EXPECT_FALSE(UIDeviceHardware::platformString().empty());
    EXPECT_EQ(UIDeviceHardware::logDeviceSource()->platformString(), UIDeviceHardware::platformString());
    EXPECT_EQ(UIDeviceHardware::systemVersion(), 7.0f);
}

TEST(QVDeviceInformation, ScreenInLandscapeTermsAndPerOrientation) {
    // Kept so that later tests see the device they expect.
    const Device previous = Device::current();
    Device::setCurrent(Device(DeviceKind::Phone, 2));
    EXPECT_EQ(QVDeviceInformation::screenWidth(), 480);
    EXPECT_EQ(QVDeviceInformation::screenHeight(), 320);
    EXPECT_EQ(QVDeviceInformation::screenBounds(), (Rect{0, 0, 480, 320}));
    struct Case {
        InterfaceOrientation orientation;
        int width, height;
        float angle;
    };
    // Held as a float, because the angles are compared exactly and a double pi would not match.
    const float pi = std::numbers::pi_v<float>;
    // An unknown orientation is treated as landscape without rotation.
    const Case cases[] = {
        {InterfaceOrientation::Unknown, 480, 320, 0},
        {InterfaceOrientation::Portrait, 320, 480, 0},
        {InterfaceOrientation::PortraitUpsideDown, 320, 480, -pi},
        {InterfaceOrientation::LandscapeRight, 480, 320, pi / 2},
        {InterfaceOrientation::LandscapeLeft, 480, 320, -pi / 2},
    };
    for (const Case& c : cases) {
        auto o = QVDeviceInformation::getDeviceWidth(c.orientation);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.angle, c.angle);
    }
    Device::setCurrent(Device(DeviceKind::Tablet, 1));
    EXPECT_EQ(QVDeviceInformation::screenWidth(), 1024);
    Device::setCurrent(previous);
}
