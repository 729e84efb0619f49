/*
 * Turns web colour numbers, names and configuration values into colours, and moves views by single
 * frame components. Text is first looked up in a shared name table and, failing that, read as a
 * number; numbers are brought into the 32-bit range and then split into channels. The name table
 * is built on first use and can grow later through registerColorName, while the rarity table is
 * fixed once made. The frame helpers build on each other, down to one call that sets a whole frame
 * or centre.
 */
#include "kit/ui/XKColorExtensions.h"

#include <cmath>
#include <mutex>

namespace {
using platform::Color;

// Being a local static, the table exists as soon as anything asks for it, even a registration made
// during static initialisation. It stores functions, so a colour is made at each lookup. The
// transparent std::less<> lets colorNamed search with a string_view without building a string.
std::map<std::string, std::function<Color()>, std::less<>>& names() {
    static std::map<std::string, std::function<Color()>, std::less<>> table = [] {
        std::map<std::string, std::function<Color()>, std::less<>> t;
        t["rare"] = &XKColorExtensions::rareColor;
        t["common"] = &XKColorExtensions::commonColor;
        t["limited"] = &XKColorExtensions::limitedColor;
        t["uncommon"] = &XKColorExtensions::uncommonColor;
        t["superRare"] = &XKColorExtensions::superRareColor;
        t["legendary"] = &XKColorExtensions::legendaryColor;
        t["default"] = &XKColorExtensions::defaultColor;
        t["greenMoney"] = &XKColorExtensions::greenMoneyColor;
        // The platform's own colours.
        t["black"] = [] { return Color{0, 0, 0, 1}; };
        t["darkGray"] = [] { return Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; };
        t["lightGray"] = [] { return Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; };
        t["white"] = [] { return Color{1, 1, 1, 1}; };
        t["gray"] = [] { return Color{0.5, 0.5, 0.5, 1}; };
        t["red"] = [] { return Color{1, 0, 0, 1}; };
        t["green"] = [] { return Color{0, 1, 0, 1}; };
        t["blue"] = [] { return Color{0, 0, 1, 1}; };
        t["cyan"] = [] { return Color{0, 1, 1, 1}; };
        t["yellow"] = [] { return Color{1, 1, 0, 1}; };
        t["magenta"] = [] { return Color{1, 0, 1, 1}; };
        t["orange"] = [] { return Color{1, 0.5, 0, 1}; };
        t["purple"] = [] { return Color{0.5, 0, 0.5, 1}; };
        t["brown"] = [] { return Color{0.6, 0.4, 0.2, 1}; };
        t["clear"] = [] { return Color{0, 0, 0, 0}; };
        return t;
    }();
    return table;
}

std::uint32_t channel(double v) {
    const double scaled = std::floor(v * 255 + 0.5);
    if (!(scaled > 0)) return 0;  // NaN too
    return scaled >= 255 ? 255u : static_cast<std::uint32_t>(scaled);
}
}  // namespace

// Bits above the lowest 24 are ignored. 0x6487C2 splits into 100, 135 and 194, giving 0.390625,
// about 0.527 and about 0.758.
Color XKColorExtensions::colorWithWebColor(std::uint32_t v) {
    return {((v >> 16) & 0xFF) / 256.0, ((v >> 8) & 0xFF) / 256.0, (v & 0xFF) / 256.0, 1};
}

// Alpha is dropped. After colorWithWebColor, channels up to 128 come back unchanged and higher
// ones lose one: 0x6487C2 returns as 0x6486C1.
std::uint32_t XKColorExtensions::webColor(const Color& c) {
    return (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
}

Color XKColorExtensions::rareColor() { return colorWithWebColor(0x6487C2); }
Color XKColorExtensions::commonColor() { return colorWithWebColor(0x7B64A9); }
Color XKColorExtensions::limitedColor() { return colorWithWebColor(0xFF6962); }
Color XKColorExtensions::uncommonColor() { return colorWithWebColor(0x4D8C5E); }
Color XKColorExtensions::superRareColor() { return colorWithWebColor(0xFFA524); }
Color XKColorExtensions::legendaryColor() { return colorWithWebColor(0xCE5757); }
Color XKColorExtensions::defaultColor() { return colorWithWebColor(0x82A4A8); }
Color XKColorExtensions::greenMoneyColor() { return colorWithWebColor(0x00CC3D); }

// Keys are upper case and matched exactly. The colours are stored as values, so names registered
// later don't affect this table.
const std::map<std::string, Color>& XKColorExtensions::rarityColorLookup() {
    static const std::map<std::string, Color> lookup = [] {
        std::map<std::string, Color> m;
        const std::pair<const char*, Color> rarities[] = {{"RARE", rareColor()},         {"COMMON", commonColor()},
                                                          {"LIMITED", limitedColor()},   {"UNCOMMON", uncommonColor()},
                                                          {"SUPER RARE", superRareColor()}, {"LEGENDARY", legendaryColor()}};
        for (const auto& [name, color] : rarities) {
            m[name] = color;
            m[std::string(name) + "+"] = color;
            m[std::string(name) + " +"] = color;
        }
        return m;
    }();
    return lookup;
}

// An existing name is replaced. An empty function is ignored, since calling it in colorNamed would
// throw std::bad_function_call.
void XKColorExtensions::registerColorName(const std::string& name, std::function<Color()> make) {
    if (make) names()[name] = std::move(make);
}

std::optional<Color> XKColorExtensions::colorNamed(std::string_view name) {
    auto it = names().find(name);
    if (it == names().end()) return std::nullopt;
    return it->second();
}

// Names come first, so a name made of digits would hide the number. The text 16711680 is 0xFF0000
// and gives red at 255/256.
Color XKColorExtensions::colorWithString(std::string_view text) {
    if (auto named = colorNamed(text)) return *named;
    return colorWithDouble(xk::decimalPrefixValue(text));
}

// Values past the 32-bit range must be caught before the cast, which would be undefined for them.
// Large values in range keep just their low 24 bits: 16777216 is 0x1000000 and gives black.
Color XKColorExtensions::colorWithDouble(double value) {
    if (!(value > 0)) return colorWithWebColor(0);
    if (value >= 4294967295.0) return colorWithWebColor(0xFFFFFFFFu);
    return colorWithWebColor(static_cast<std::uint32_t>(value));
}

namespace xkframe {
double frameX(const View* v) { return v ? v->frame().x : 0; }
double frameY(const View* v) { return v ? v->frame().y : 0; }
double frameWidth(const View* v) { return v ? v->frame().width : 0; }
double frameHeight(const View* v) { return v ? v->frame().height : 0; }
double frameMidX(const View* v) { return v ? v->frame().x + v->frame().width / 2 : 0; }
double frameMidY(const View* v) { return v ? v->frame().y + v->frame().height / 2 : 0; }
double frameMaxX(const View* v) { return v ? v->frame().x + v->frame().width : 0; }
double frameMaxY(const View* v) { return v ? v->frame().y + v->frame().height : 0; }
void setFrameOrigin(View* v, double x, double y) {
    if (v) v->setFrame({x, y, v->frame().width, v->frame().height});
}
void setFrameSize(View* v, double w, double h) {
    if (v) v->setFrame({v->frame().x, v->frame().y, w, h});
}
// Reads the other component back from the view, so that one stays as it is.
void setFrameX(View* v, double x) { setFrameOrigin(v, x, frameY(v)); }
void setFrameY(View* v, double y) { setFrameOrigin(v, frameX(v), y); }
void setFrameWidth(View* v, double w) { setFrameSize(v, w, frameHeight(v)); }
void setFrameHeight(View* v, double h) { setFrameSize(v, frameWidth(v), h); }
// Shifts the centre by the distance the frame's middle has to travel, keeping any offset between
// the two. With the centre at 32, the middle at 30 and x = 100, the new centre is 102.
void setFrameMidX(View* v, double x) {
    if (v) v->setCenter({x + (v->center().x - frameMidX(v)), v->center().y});
}
void setFrameMidY(View* v, double y) {
    if (v) v->setCenter({v->center().x, y + (v->center().y - frameMidY(v))});
}
// Moves the view and keeps its width: a right edge of 200 with width 50 puts x at 150.
void setFrameMaxX(View* v, double x) { setFrameX(v, x - frameWidth(v)); }
void setFrameMaxY(View* v, double y) { setFrameY(v, y - frameHeight(v)); }
}  // namespace xkframe
