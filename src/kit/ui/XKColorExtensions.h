#pragma once
// Colours from 24-bit web colour numbers and back, the kit's named colours, the table of colour
// names configurations use ("rare", "greenMoney", "red"), and frame accessors by component.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/Color.h"
#include "platform/ui/View.h"

class XKColorExtensions {
public:
    XKColorExtensions() = delete;  // class operations only

    // Components of #RRGGBB over 256 (so FF gives 255/256), alpha 1.
    static platform::Color colorWithWebColor(std::uint32_t webColor);
    // Each component times 255, rounded half up (a round trip can lower a channel by one).
    static std::uint32_t webColor(const platform::Color& color);

    static platform::Color rareColor();
    static platform::Color commonColor();
    static platform::Color limitedColor();
    static platform::Color uncommonColor();
    static platform::Color superRareColor();
    static platform::Color legendaryColor();
    static platform::Color defaultColor();
    static platform::Color greenMoneyColor();
    // "RARE", "RARE+", "RARE +" and so on for the six rarities (18 entries).
    static const std::map<std::string, platform::Color>& rarityColorLookup();

    // Configuration names: an operation's name without its "Color" ending. The kit's colours and
    // the platform's basic ones are there from the start; the game adds its palette.
    static void registerColorName(const std::string& name, std::function<platform::Color()> make);
    static std::optional<platform::Color> colorNamed(std::string_view name);
    // A registered name, else the web colour of the leading decimal integer (so hex text gives black).
    static platform::Color colorWithString(std::string_view text);
    // The web colour of the number truncated to an unsigned integer (NaN and negatives give 0).
    static platform::Color colorWithDouble(double value);
};

// Frame accessors; a missing view reads as 0 and ignores the setters.
namespace xkframe {
using platform::ui::View;
double frameX(const View* v);
double frameY(const View* v);
double frameWidth(const View* v);
double frameHeight(const View* v);
double frameMidX(const View* v);
double frameMidY(const View* v);
double frameMaxX(const View* v);
double frameMaxY(const View* v);
void setFrameOrigin(View* v, double x, double y);
void setFrameSize(View* v, double w, double h);
void setFrameX(View* v, double x);
void setFrameY(View* v, double y);
void setFrameWidth(View* v, double w);
void setFrameHeight(View* v, double h);
void setFrameMidX(View* v, double x);
void setFrameMidY(View* v, double y);
void setFrameMaxX(View* v, double x);
void setFrameMaxY(View* v, double y);
}  // namespace xkframe

// Colour members of configured objects: a name or a decimal web colour.
namespace xk {
template <>
struct ObjectTraits<platform::Color> {
    static const char* className() { return "UIColor"; }
    static platform::Value toValue(const platform::Color& c) { return platform::Value(static_cast<double>(XKColorExtensions::webColor(c))); }
    static bool fromValue(const platform::Value& v, platform::Color& out) {
        if (v.isNumber()) out = XKColorExtensions::colorWithDouble(v.doubleValue());
        else if (v.isString()) out = XKColorExtensions::colorWithString(v.stringValue());
        else return false;
        return true;
    }
    static std::optional<platform::Color> fromString(std::string_view s, const platform::Color*) {
        return XKColorExtensions::colorWithString(s);
    }
    static std::optional<platform::Color> fromNumber(double v) { return XKColorExtensions::colorWithDouble(v); }
    static std::optional<platform::Color> fromBool(bool) { return std::nullopt; }
    static platform::Color nil() { return {0, 0, 0, 0}; }
};
template <>
struct ObjectTraits<std::optional<platform::Color>> {
    static const char* className() { return "UIColor"; }
    static platform::Value toValue(const std::optional<platform::Color>& c) {
        return c ? ObjectTraits<platform::Color>::toValue(*c) : platform::Value();
    }
    static bool fromValue(const platform::Value& v, std::optional<platform::Color>& out) {
        if (v.isNull()) {
            out.reset();
            return true;
        }
        platform::Color c;
        if (!ObjectTraits<platform::Color>::fromValue(v, c)) return false;
        out = c;
        return true;
    }
    static std::optional<std::optional<platform::Color>> fromString(std::string_view s, const std::optional<platform::Color>*) {
        return std::optional<platform::Color>(XKColorExtensions::colorWithString(s));
    }
    static std::optional<std::optional<platform::Color>> fromNumber(double v) {
        return std::optional<platform::Color>(XKColorExtensions::colorWithDouble(v));
    }
    static std::optional<std::optional<platform::Color>> fromBool(bool) { return std::nullopt; }
    static std::optional<platform::Color> nil() { return std::nullopt; }
};
}  // namespace xk
