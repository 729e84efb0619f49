#pragma once
// Bitmap fonts: one texture holding every glyph and an XML file placing them (the "info",
// "common", "page", "char" and "kerning" elements), laid out by the scene graph itself.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "scenegraph/SPCompiledSprite.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

class SPBitmapChar : public platform::Object {
    PLATFORM_CLASS(SPBitmapChar)
public:
    SPBitmapChar(int charID, std::shared_ptr<SPTexture> texture, float xOffset, float yOffset, float xAdvance);
    // Code 0, no offsets, the texture's width as advance.
    explicit SPBitmapChar(std::shared_ptr<SPTexture> texture);

    int charID() const { return charID_; }
    const std::shared_ptr<SPTexture>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<SPTexture> texture) { texture_ = std::move(texture); }
    float xOffset() const { return xOffset_; }
    float yOffset() const { return yOffset_; }
    float xAdvance() const { return xAdvance_; }

    // The amount is applied when this char follows the char `charID`.
    void addKerning(float amount, int charID) { kernings_[charID] = amount; }
    float kerningToChar(int charID) const;
    std::shared_ptr<SPImage> createImage() const { return SPImage::create(texture_); }

private:
    int charID_;
    std::shared_ptr<SPTexture> texture_;
    float xOffset_, yOffset_, xAdvance_;
    std::map<int, float> kernings_;
};

class SPBitmapFont : public platform::Object {
    PLATFORM_CLASS(SPBitmapFont)
public:
    // Reads the font file (resolved for the content scale). Without a texture the font loads the
    // one its page names, beside the file. Raises "FileNotFound" or "FileInvalid".
    static std::shared_ptr<SPBitmapFont> fontWithContentsOfFile(const std::string& path,
                                                                std::shared_ptr<SPTexture> texture = nullptr);
    SPBitmapFont() = default;

    const std::string& name() const { return name_; }
    float size() const { return size_; }
    float lineHeight() const { return lineHeight_; }
    void setLineHeight(float lineHeight) { lineHeight_ = lineHeight; }
    const std::shared_ptr<SPTexture>& fontTexture() const { return fontTexture_; }
    const std::string& path() const { return path_; }
    std::shared_ptr<SPBitmapChar> charByID(int charID) const;

    // The text laid out in a box of width x height points: wrapped at whitespace (a word wider
    // than the box breaks before the character that overflows), lines that do not fit dropped.
    // A negative size is a multiple of the font's own size. hAlign and vAlign: 0 left/top,
    // 1 centre, 2 right/bottom.
    std::shared_ptr<SPCompiledSprite> createDisplayObject(float width, float height, const std::string& text,
                                                          float fontSize, std::uint32_t color, int hAlign, int vAlign,
                                                          bool border, bool kerning) const;

private:
    friend struct SPBitmapFontReader;
    std::string name_ = "unknown";
    float size_ = 14, lineHeight_ = 14;
    std::shared_ptr<SPTexture> fontTexture_;
    std::map<int, std::shared_ptr<SPBitmapChar>> chars_;
    std::string path_;
};
