#pragma once
// The kit's font value: a name and a point size, from which labels and text runs take the text
// engine's font (at a scale when a label shrinks its text).
#include <memory>
#include <optional>
#include <string>

#include "kit/config/XKObject.h"
#include "platform/ui/TextFont.h"

class XKFont : public XKObject {
    PLATFORM_CLASS(XKFont)
public:
    static std::shared_ptr<XKFont> create() { return platform::makeObject<XKFont>(); }
    static std::shared_ptr<XKFont> create(const std::string& name, float pointSize) {
        return std::make_shared<XKFont>(name, pointSize);
    }
    // The default font name at 18 points.
    XKFont();
    XKFont(std::string name, float pointSize);

    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    float pointSize() const { return pointSize_; }
    void setPointSize(float size);

    // The engine's font of the name and size, made on first use and kept until either changes.
    const platform::ui::Font& fontRef() const;
    // A new engine font at pointSize × scale.
    platform::ui::Font createFontRefWithScale(float scale) const;
    // The view layer's font of the name and size (the same engine font).
    platform::ui::Font UIFont() const { return fontRef(); }

    // "Helvetica" until replaced; an equal name changes nothing.
    static std::string defaultFontName();
    static void setDefaultFontName(const std::string& name);
    // One shared font, made on first use with the default name of that moment at 24 points.
    static std::shared_ptr<XKFont> defaultFont();

    std::string description() const override;

private:
    std::string name_;
    float pointSize_ = 18;
    mutable std::optional<platform::ui::Font> fontRef_;
};
