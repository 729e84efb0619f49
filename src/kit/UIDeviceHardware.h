#pragma once
// The device model: its machine identifier, model name and rank on the capability scale that
// labels, animations and downloads compare against; and the screen in landscape terms.
#include <memory>
#include <string>
#include <string_view>

#include "kit/XKLog.h"
#include "platform/Device.h"
#include "platform/Geometry.h"

class UIDeviceHardware {
public:
    // The machine identifier reported by the system.
    static std::string platform();
    // The model name (computed once).
    static std::string platformString();
    static int deviceType();  // computed once
    static int deviceTypeForPlatformString(std::string_view machine);
    static float systemVersion();  // computed once

    // Pure forms of the table, for a given machine identifier and model name.
    static std::string platformStringFor(std::string_view machine, std::string_view model);
    static int deviceTypeFor(std::string_view machine, std::string_view model);

    // The log front's device source, naming the device by platformString().
    static std::shared_ptr<const XKLogDeviceSource> logDeviceSource();
};

class QVDeviceInformation {
public:
    static QVDeviceInformation& sharedInstance();

    // The screen in landscape terms: the long side is the width.
    static float screenWidth();
    static float screenHeight();
    static platform::Rect screenBounds();

    struct Orientation {
        int width = 0;
        int height = 0;
        float angle = 0;  // radians
    };
    // The screen for an interface orientation (platform numbering 1 to 4) and the scene's turn.
    static Orientation getDeviceWidth(platform::InterfaceOrientation orientation);
};
