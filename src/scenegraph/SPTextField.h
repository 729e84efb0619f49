#pragma once
// A string shown in a fixed box: drawn once into a texture with a system font (through the view
// layer's text engine), or composed of one image per character with a registered bitmap font.
// Look-changing setters only mark the field; it redraws before the next render, before a compiled
// sprite bakes it, or when its text bounds are asked for.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Image.h"
#include "scenegraph/SPBitmapFont.h"
#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPQuad.h"

class SPEvent;

enum SPHAlign { SPHAlignLeft = 0, SPHAlignCenter = 1, SPHAlignRight = 2 };
enum SPVAlign { SPVAlignTop = 0, SPVAlignCenter = 1, SPVAlignBottom = 2 };

class SPTextField : public SPDisplayObjectContainer {
    PLATFORM_CLASS(SPTextField)
public:
    static constexpr float kDefaultFontSize = 14;
    static constexpr float kNativeFontSize = -1;  // 14 for a system font, a bitmap font's own size
    static constexpr const char* kDefaultFontName = "Helvetica";

    static std::shared_ptr<SPTextField> textFieldWithWidth(float width, float height, const std::string& text,
                                                           const std::string& fontName, float fontSize,
                                                           std::uint32_t color);
    static std::shared_ptr<SPTextField> textFieldWithWidth(float width, float height, const std::string& text = "");
    static std::shared_ptr<SPTextField> textFieldWithText(const std::string& text);
    static std::shared_ptr<SPTextField> create() { return textFieldWithText(""); }
    // Use the class forms: they also make the field listen to its own "compile" event.
    SPTextField(float width, float height, const std::string& text, const std::string& fontName, float fontSize,
                std::uint32_t color);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& fontName() const { return fontName_; }
    void setFontName(const std::string& fontName);
    float fontSize() const { return fontSize_; }
    void setFontSize(float fontSize);
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t color);
    int hAlign() const { return hAlign_; }
    void setHAlign(int hAlign);
    int vAlign() const { return vAlign_; }
    void setVAlign(int vAlign);
    bool border() const { return border_; }
    void setBorder(bool border);
    bool kerning() const { return kerning_; }
    void setKerning(bool kerning);

    // Stored without a redraw: they show at the next drawing.
    bool shadow() const { return shadow_; }
    void setShadow(bool v) { shadow_ = v; }
    std::uint32_t shadowColor() const { return shadowColor_; }
    void setShadowColor(std::uint32_t v) { shadowColor_ = v; }
    float shadowX() const { return shadowX_; }
    void setShadowX(float v) { shadowX_ = v; }
    float shadowY() const { return shadowY_; }
    void setShadowY(float v) { shadowY_ = v; }
    float shadowBlur() const { return shadowBlur_; }
    void setShadowBlur(float v) { shadowBlur_ = v; }
    bool outline() const { return outline_; }
    void setOutline(bool v) { outline_ = v; }
    std::uint32_t outlineColor() const { return outlineColor_; }
    void setOutlineColor(std::uint32_t v) { outlineColor_ = v; }
    float outlineWidth() const { return outlineWidth_; }
    void setOutlineWidth(float v) { outlineWidth_ = v; }

    void setWidth(float width) override;
    void setHeight(float height) override;
    // The rectangle the text occupies, in the parent's space (redraws first when marked).
    SPRectangle textBounds();
    // The whole box, not the text.
    SPRectangle boundsInSpace(const SPDisplayObject* target) const override;
    void render(SPRenderSupport& support) override;
    void onCompile(SPEvent& event);

    bool requiresRedraw() const { return requiresRedraw_; }
    bool isRenderedText() const { return isRenderedText_; }
    const std::shared_ptr<SPDisplayObject>& contents() const { return contents_; }
    // The system-font drawing of the field as it stands, at the given scale.
    platform::Image renderedImage(float scale) const;

    // Process-wide bitmap fonts by name. Registration files the font under `name`, or under the
    // font's own name without one, replacing an earlier font of that name; it returns the name.
    static std::string registerBitmapFontFromFile(const std::string& path, std::shared_ptr<SPTexture> texture,
                                                  const std::string& name);
    static std::string registerBitmapFontFromFile(const std::string& path, std::shared_ptr<SPTexture> texture);
    static std::string registerBitmapFontFromFile(const std::string& path, const std::string& name);
    static std::string registerBitmapFontFromFile(const std::string& path);
    static void unregisterBitmapFont(const std::string& name);
    static std::shared_ptr<SPBitmapFont> getRegisteredBitmapFont(const std::string& name);

private:
    void redrawIfNeeded();
    void redraw();
    std::shared_ptr<SPDisplayObject> createRenderedContents();
    std::shared_ptr<SPDisplayObject> createComposedContents();

    std::string text_, fontName_;
    float fontSize_;
    std::uint32_t color_;
    int hAlign_ = SPHAlignCenter, vAlign_ = SPVAlignCenter;
    bool border_ = false, kerning_ = true;
    bool requiresRedraw_ = true, isRenderedText_ = true;
    std::shared_ptr<SPQuad> hitArea_, textArea_;
    std::shared_ptr<SPDisplayObject> contents_;

    bool shadow_ = false, outline_ = false;
    std::uint32_t shadowColor_ = 0, outlineColor_ = 0;
    float shadowX_ = 0, shadowY_ = 0, shadowBlur_ = 0, outlineWidth_ = 0;
};
