/*
 * Holds the one device profile of the process and derives sizes, idiom and names from its kind and
 * scale. setCurrent() replaces the profile and current() hands out a copy, both under one mutex,
 * so a copy taken earlier does not follow later changes. Screen reads through current() at each
 * call, except for the bounds that fixedScreenBounds() freezes.
 */
#include "platform/Device.h"

#include <sys/utsname.h>

#include <mutex>

namespace platform {

namespace {
std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}
// Callers must hold deviceMutex() for as long as they use the reference.
Device& currentDevice() {
    static Device device;
    return device;
}
}  // namespace

InterfaceOrientation preferredInterfaceOrientation(InterfaceOrientationMask mask) {
    // The list order is the preference. A mask of 18 (portrait 2 plus landscape left 16) lacks bit
    // 8 for landscape right, so landscape left wins.
    for (auto o : {InterfaceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft,
                   InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown})
        if (mask & maskOf(o)) return o;
    return InterfaceOrientation::LandscapeRight;
}

// Clamps the scale to 1 or 2: 0 becomes 1 and 3 becomes 2.
Device::Device(DeviceKind kind, int scale) : kind_(kind), scale_(scale >= 2 ? 2 : 1) {}

Device Device::current() {
    std::lock_guard lock(deviceMutex());
    return currentDevice();
}

void Device::setCurrent(const Device& device) {
    std::lock_guard lock(deviceMutex());
    currentDevice() = device;
}

std::optional<DeviceKind> Device::kindNamed(std::string_view name) {
    if (name == "phone") return DeviceKind::Phone;
    if (name == "tall") return DeviceKind::TallPhone;
    if (name == "tablet") return DeviceKind::Tablet;
    return std::nullopt;
}

const char* Device::nameOf(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Phone: return "phone";
        case DeviceKind::TallPhone: return "tall";
        case DeviceKind::Tablet: return "tablet";
    }
    return "phone";
}

UserInterfaceIdiom Device::idiom() const {
    return kind_ == DeviceKind::Tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

Size Device::screenSize() const {
    switch (kind_) {
        case DeviceKind::Phone: return {320, 480};
        case DeviceKind::TallPhone: return {320, 568};
        case DeviceKind::Tablet: return {768, 1024};
    }
    return {320, 480};
}

Size Device::interfaceSize(InterfaceOrientation orientation) const {
    const Size s = screenSize();
    if (isPortrait(orientation)) return s;
    // Unknown is not portrait, so it gets the turned size as well: a tablet gives 1024 by 768.
    return {s.height, s.width};
}

// The window is landscape, so its width comes from the portrait height: a tall phone at scale 2 is
// 1136 by 640 pixels.
int Device::windowPixelWidth() const { return static_cast<int>(screenSize().height) * scale_; }
int Device::windowPixelHeight() const { return static_cast<int>(screenSize().width) * scale_; }

std::string Device::machine() const {
    struct utsname u {};
    if (uname(&u) != 0) return "";
    return u.machine;
}

std::string Device::model() const {
    // The desktop stands in for the simulator of the device's idiom.
    return idiom() == UserInterfaceIdiom::Pad ? "iPad Simulator" : "iPhone Simulator";
}

Rect Screen::fixedScreenBounds() {
    // Call setCurrent() before the first use, or the default phone's bounds are the ones that
    // stick.
    static const Rect first = bounds();
    return first;
}

}  // namespace platform
