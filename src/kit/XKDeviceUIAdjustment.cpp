#include "kit/XKDeviceUIAdjustment.h"

#include "platform/Device.h"

platform::Size XKDeviceUIAdjustment::screenSize() { return platform::Device::current().screenSize(); }

bool XKDeviceUIAdjustment::isIPad() {
    return platform::Device::current().idiom() == platform::UserInterfaceIdiom::Pad;
}

bool XKDeviceUIAdjustment::isIPhone5() { return screenSize().height == 568; }

float XKDeviceUIAdjustment::deviceAdjustedWidth(float width) { return isIPad() ? width * 1024.0f / 480.0f : width; }

float XKDeviceUIAdjustment::deviceAdjustedFontSize(float size) { return isIPad() ? size * 2.0f : size; }
