/*
 * Keeps a font name and point size and turns them into engine fonts on demand. The unscaled font
 * is cached until a setter changes a value, while scaled ones are made afresh for each call. The
 * default name is shared by the whole process behind a mutex; a font copies it when made, so
 * replacing it leaves existing fonts as they were.
 */
#include "kit/ui/XKFont.h"

#include <mutex>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeFont(platform::ClassInfo& i) {
    using F = XKFont;
    // Both properties write through the setters, so that a configured change also drops the cached
    // engine font.
    i.addProperty(xk::makeProperty<F, std::string>("name", [](const F& f) { return f.name(); },
                                                   [](F& f, const std::string& n) { f.setName(n); }));
    i.addProperty(xk::makeProperty<F, float>("pointSize", [](const F& f) { return f.pointSize(); },
                                             [](F& f, float s) { f.setPointSize(s); }));
}

std::mutex& defaultsMutex() {
    static std::mutex m;
    return m;
}
std::string& defaultName() {
    static std::string name = "Helvetica";
    return name;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKFont, XKObject, describeFont)

XKFont::XKFont() : name_(defaultFontName()), pointSize_(18) {}
XKFont::XKFont(std::string name, float pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

void XKFont::setName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    fontRef_.reset();
}

void XKFont::setPointSize(float size) {
    if (size == pointSize_) return;
    pointSize_ = size;
    fontRef_.reset();
}

// The reference points into the cache, so it must not be kept across a setter call that changes
// the name or size.
const platform::ui::Font& XKFont::fontRef() const {
    if (!fontRef_) fontRef_ = platform::ui::Font::named(name_, pointSize_);
    return *fontRef_;
}

platform::ui::Font XKFont::createFontRefWithScale(float scale) const {
    return platform::ui::Font::named(name_, static_cast<double>(pointSize_) * scale);
}

std::string XKFont::defaultFontName() {
    std::lock_guard lock(defaultsMutex());
    return defaultName();
}

void XKFont::setDefaultFontName(const std::string& name) {
    std::lock_guard lock(defaultsMutex());
    if (defaultName() != name) defaultName() = name;
}

std::shared_ptr<XKFont> XKFont::defaultFont() {
    static std::shared_ptr<XKFont> font = create(defaultFontName(), 24);
    return font;
}

// std::to_string writes six decimals, so a default font ends in "Helvetica x 18.000000".
std::string XKFont::description() const {
    return XKObject::description() + " " + name_ + " x " + std::to_string(pointSize_);
}
