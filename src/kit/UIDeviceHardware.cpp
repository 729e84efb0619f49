/*
 * Turns the system's machine identifier into a display name and a numeric rank through one table,
 * with fallbacks for simulators and unlisted hardware. The functions that are handed both a
 * machine and a model work from their arguments alone; platformString() and deviceType() feed them
 * the current device and keep the first answer for the life of the process. A second class reports
 * the screen with its sides swapped for landscape, and the size and angle that go with an
 * interface orientation.
 */
#include "kit/UIDeviceHardware.h"

#include <cstdlib>
#include <numbers>
#include <utility>

using namespace platform;

namespace {

// Several rows may share a type, as both iPhone 4 rows do with 11, so a type does not lead back to
// one machine.
struct Model {
    const char* machine;
    const char* name;
    int type;
};

// Lookup takes the first exact match, so each machine needs to stay unique, while the order of
// rows does not affect the result.
constexpr Model kModels[] = {
    {"iPod1,1", "iPod Touch 1G", 3},
    {"iPod2,1", "iPod Touch 2G", 4},
    {"iPhone1,1", "iPhone 1G", 5},
    {"iPhone1,2", "iPhone 3G", 6},
    {"iPod3,1", "iPod Touch 3G", 7},
    {"iPod4,1", "iPod Touch 4G", 8},
    {"iPhone2,1", "iPhone 3GS", 9},
    {"iPad1,1", "iPad", 10},
    {"iPhone3,1", "iPhone 4", 11},
    {"iPhone3,3", "Verizon iPhone 4", 11},
    {"iPad2,5", "iPad Mini 1G (WIFI)", 12},
    {"iPad2,6", "iPad Mini 1G (GSM)", 12},
    {"iPad2,7", "iPad Mini 1G (GSM+CDMA)", 12},
    {"iPad2,1", "iPad 2 (WiFi)", 13},
    {"iPad2,2", "iPad 2 (GSM)", 13},
    {"iPad2,3", "iPad 2 (CDMA)", 13},
    {"iPad2,4", "iPad 2", 13},
    {"iPhone4,1", "iPhone 4S", 14},
    {"iPad3,1", "iPad-3G (WiFi)", 15},
    {"iPad3,2", "iPad-3G (4G)", 15},
    {"iPad3,3", "iPad-3G (4G)", 15},
    {"iPhone5,1", "iPhone 5", 16},
    {"iPhone5,2", "iPhone 5", 16},
    {"iPhone5,3", "iPhone 5", 16},
    {"iPad3,4", "iPad 4 (WIFI)", 17},
    {"iPad3,5", "iPad 4 (GSM)", 17},
    {"iPad3,6", "iPad 4 (GSM+CDMA)", 17},
    {"iPod5,1", "iPod Touch 5G", 18},
};

// A simulator reports the architecture of its host instead of a device identifier, so these values
// cannot be table rows.
bool isSimulator(std::string_view machine) { return machine == "i386" || machine == "x86" || machine == "x86_64"; }

// The pointer refers into the static table and stays valid; null means the machine is not listed.
const Model* find(std::string_view machine) {
    for (const Model& m : kModels)
        if (machine == m.machine) return &m;
    return nullptr;
}

struct DeviceSource final : XKLogDeviceSource {
    std::optional<std::string> platformString() const override { return UIDeviceHardware::platformString(); }
};

}  // namespace

std::string UIDeviceHardware::platform() { return Device::current().machine(); }

// An unlisted machine is named by its own identifier with dots for commas: "iPhone9,9" becomes
// "iPhone9.9".
std::string UIDeviceHardware::platformStringFor(std::string_view machine, std::string_view model) {
    if (const Model* m = find(machine)) return m->name;
    if (isSimulator(machine)) return std::string(model);
    if (machine.empty()) return "Unknown";
    std::string out(machine);
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

// The fallback values start at 500, far above the table's highest rank of 18, so an "at least"
// comparison counts unlisted hardware as newer than every listed model.
int UIDeviceHardware::deviceTypeFor(std::string_view machine, std::string_view model) {
    if (const Model* m = find(machine)) return m->type;
    if (isSimulator(machine)) return model == "iPad Simulator" ? 502 : model == "iPhone Simulator" ? 501 : 550;
    return 500;
}

std::string UIDeviceHardware::platformString() {
    static const std::string s = platformStringFor(platform(), Device::current().model());
    return s;
}

int UIDeviceHardware::deviceType() {
    static const int t = deviceTypeFor(platform(), Device::current().model());
    return t;
}

// Only the machine is replaced; the current device's model still decides the answer for simulator
// identifiers. Nothing is cached, because the argument can differ between calls.
int UIDeviceHardware::deviceTypeForPlatformString(std::string_view machine) {
    return deviceTypeFor(machine, Device::current().model());
}

float UIDeviceHardware::systemVersion() {
    // Parsing stops at the second dot, so "7.1.2" gives 7.1, and text without a leading number
    // gives 0.
    static const float v = std::strtof(Device::current().systemVersion().c_str(), nullptr);
    return v;
}

std::shared_ptr<const XKLogDeviceSource> UIDeviceHardware::logDeviceSource() { return std::make_shared<DeviceSource>(); }

QVDeviceInformation& QVDeviceInformation::sharedInstance() {
    static QVDeviceInformation instance;
    return instance;
}

// The bounds are read as portrait: 320 by 568 gives a width of 568 here and a height of 320 below.
float QVDeviceInformation::screenWidth() { return static_cast<float>(Screen::bounds().height); }
float QVDeviceInformation::screenHeight() { return static_cast<float>(Screen::bounds().width); }
Rect QVDeviceInformation::screenBounds() { return {0, 0, screenWidth(), screenHeight()}; }

QVDeviceInformation::Orientation QVDeviceInformation::getDeviceWidth(InterfaceOrientation orientation) {
    const Rect fixed = Screen::bounds();
    Orientation o;
    if (isPortrait(orientation)) {
        o.width = static_cast<int>(fixed.width);
        o.height = static_cast<int>(fixed.height);
    } else {
        o.width = static_cast<int>(fixed.height);
        o.height = static_cast<int>(fixed.width);
    }
    // The default case leaves upright portrait unturned.
    switch (orientation) {
        case InterfaceOrientation::PortraitUpsideDown: o.angle = -std::numbers::pi_v<float>; break;
        case InterfaceOrientation::LandscapeRight: o.angle = std::numbers::pi_v<float> / 2; break;
        case InterfaceOrientation::LandscapeLeft: o.angle = -std::numbers::pi_v<float> / 2; break;
        default: o.angle = 0; break;
    }
    return o;
}
