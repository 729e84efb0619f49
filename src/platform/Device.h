#pragma once
// The device the client stands in for: a phone, a tall phone or a tablet at scale 1 or 2.
// The screen is reported in portrait, as a phone reports it, while the interface runs in
// landscape: the window shows the landscape interface at the profile's scale.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Geometry.h"

namespace platform {

enum class DeviceKind { Phone, TallPhone, Tablet };
enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// The platform's numbering: 1 and 2 portrait, 3 and 4 landscape.
enum class InterfaceOrientation : int {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// A set of orientations: bit (1 << orientation) per member.
using InterfaceOrientationMask = unsigned;
constexpr InterfaceOrientationMask maskOf(InterfaceOrientation o) { return 1u << static_cast<int>(o); }
constexpr InterfaceOrientationMask kOrientationMaskPortrait = maskOf(InterfaceOrientation::Portrait);
constexpr InterfaceOrientationMask kOrientationMaskLandscape =
    maskOf(InterfaceOrientation::LandscapeLeft) | maskOf(InterfaceOrientation::LandscapeRight);
constexpr InterfaceOrientationMask kOrientationMaskAll =
    kOrientationMaskPortrait | maskOf(InterfaceOrientation::PortraitUpsideDown) | kOrientationMaskLandscape;

constexpr bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
constexpr bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// The orientation the interface takes for a controller that accepts `mask`: landscape right,
// then landscape left, then portrait, then upside down; landscape right when nothing is accepted.
InterfaceOrientation preferredInterfaceOrientation(InterfaceOrientationMask mask);

class Device {
public:
    explicit Device(DeviceKind kind = DeviceKind::Phone, int scale = 1);

    // The device this process stands in for (a phone at scale 1 until set).
    static Device current();
    static void setCurrent(const Device& device);

    // "phone", "tall" or "tablet".
    static std::optional<DeviceKind> kindNamed(std::string_view name);
    static const char* nameOf(DeviceKind kind);

    DeviceKind kind() const { return kind_; }
    int scale() const { return scale_; }
    UserInterfaceIdiom idiom() const;

    // The screen in portrait points (the long side is the height), and at the origin.
    Size screenSize() const;
    Rect screenBounds() const { return {0, 0, screenSize().width, screenSize().height}; }
    // The interface's size in points for an orientation: the screen for portrait ones, the
    // screen turned for the others.
    Size interfaceSize(InterfaceOrientation orientation) const;
    // The window: the landscape interface in pixels.
    int windowPixelWidth() const;
    int windowPixelHeight() const;

    // Strings a model table maps: the machine identifier, the model name, the system.
    std::string machine() const;
    std::string model() const;
    std::string systemName() const { return "Linux"; }
    std::string systemVersion() const { return "7.0"; }

    bool operator==(const Device&) const = default;

private:
    DeviceKind kind_;
    int scale_;
};

// The main screen of the current device: portrait bounds in points and pixels per point.
struct Screen {
    static Rect bounds() { return Device::current().screenBounds(); }
    static double scale() { return Device::current().scale(); }
    // The bounds at the first call, kept for the life of the process whatever happens later.
    static Rect fixedScreenBounds();
};

}  // namespace platform
