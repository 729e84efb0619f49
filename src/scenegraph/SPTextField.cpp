/*
 * Shows a text in a box, either as one image drawn with a system font or as objects composed from
 * a registered bitmap font. Setters only store values and raise a redraw flag; rendering,
 * textBounds or a compile event then rebuilds the contents once, however many values changed. Two
 * undrawn quads carry the geometry: hitArea_ is the box, textArea_ the part the text fills,
 * refreshed by each rebuild. The bitmap fonts sit in one map shared by all fields, and setFontName
 * looks there to choose between the two ways of drawing.
 */
#include "scenegraph/SPTextField.h"

#include <cmath>
#include <limits>
#include <map>

#include "platform/ui/Text.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(SPTextField, SPDisplayObjectContainer)

namespace {
// Created by the first registration, released when the last font goes.
std::unique_ptr<std::map<std::string, std::shared_ptr<SPBitmapFont>>>& bitmapFonts() {
    static std::unique_ptr<std::map<std::string, std::shared_ptr<SPBitmapFont>>> fonts;
    return fonts;
}

// Splits 0xRRGGBB into fractions: 0xFF8000 gives red 1.0, green 128 / 255 or about 0.5, and blue
// 0.
platform::Color opaque(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// The largest side a texture drawn in code may have; a larger box draws nothing.
constexpr double kMaxTextureSide = 8192;

// The area is filled in even when the image stays empty, so text bounds do not depend on a texture
// being made.
struct SystemText {
    platform::Image image;
    SPRectangle area;
};
}  // namespace

SPTextField::SPTextField(float width, float height, const std::string& text, const std::string& fontName,
                         float fontSize, std::uint32_t color)
    : text_(text), fontSize_(fontSize), color_(color) {
    // fontName_ is still empty here, so the call passes the early return even for an empty name
    // and settles isRenderedText_.
    setFontName(fontName);
    hitArea_ = SPQuad::create(width, height);
    hitArea_->setAlpha(0.0f);
    addChild(hitArea_);
    textArea_ = SPQuad::create(width, height);
    textArea_->setVisible(false);
    addChild(textArea_);
    requiresRedraw_ = true;
}

std::shared_ptr<SPTextField> SPTextField::textFieldWithWidth(float width, float height, const std::string& text,
                                                             const std::string& fontName, float fontSize,
                                                             std::uint32_t color) {
    auto field = std::make_shared<SPTextField>(width, height, text, fontName, fontSize, color);
    // Done here because the listener needs a shared pointer, which does not exist yet inside the
    // constructor. A field built directly has no compile listener.
    field->addEventListener(&SPTextField::onCompile, field, SPEventType::kCompile);
    return field;
}

std::shared_ptr<SPTextField> SPTextField::textFieldWithWidth(float width, float height, const std::string& text) {
    return textFieldWithWidth(width, height, text, kDefaultFontName, kDefaultFontSize, 0x000000);
}

std::shared_ptr<SPTextField> SPTextField::textFieldWithText(const std::string& text) {
    return textFieldWithWidth(128, 128, text);
}

void SPTextField::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    requiresRedraw_ = true;
}

void SPTextField::setFontName(const std::string& fontName) {
    if (fontName == fontName_ && !fontName_.empty()) return;
    fontName_ = fontName;
    requiresRedraw_ = true;
    // The choice is made when the name is set, not when drawing, so a bitmap font has to be
    // registered before a field is given its name.
    isRenderedText_ = getRegisteredBitmapFont(fontName_) == nullptr;
}

void SPTextField::setFontSize(float fontSize) {
    if (fontSize == fontSize_) return;
    fontSize_ = fontSize;
    requiresRedraw_ = true;
}

void SPTextField::setColor(std::uint32_t color) {
    if (color == color_) return;
    color_ = color;
    requiresRedraw_ = true;
}

void SPTextField::setHAlign(int hAlign) {
    if (hAlign == hAlign_) return;
    hAlign_ = hAlign;
    requiresRedraw_ = true;
}

void SPTextField::setVAlign(int vAlign) {
    if (vAlign == vAlign_) return;
    vAlign_ = vAlign;
    requiresRedraw_ = true;
}

void SPTextField::setBorder(bool border) {
    if (border == border_) return;
    border_ = border;
    requiresRedraw_ = true;
}

void SPTextField::setKerning(bool kerning) {
    if (kerning == kerning_) return;
    kerning_ = kerning;
    requiresRedraw_ = true;
}

// Resizes the box, not the glyphs: the next redraw lays the text out again in the new width.
void SPTextField::setWidth(float width) {
    hitArea_->setWidth(width);
    requiresRedraw_ = true;
}

void SPTextField::setHeight(float height) {
    hitArea_->setHeight(height);
    requiresRedraw_ = true;
}

SPRectangle SPTextField::textBounds() {
    // textArea_ is only brought up to date by a redraw, so a pending one has to run before
    // measuring.
    redrawIfNeeded();
    return textArea_->boundsInSpace(parent());
}

SPRectangle SPTextField::boundsInSpace(const SPDisplayObject* target) const { return hitArea_->boundsInSpace(target); }

void SPTextField::render(SPRenderSupport& support) {
    // Must come before the base call, since it swaps a child of the container being drawn.
    redrawIfNeeded();
    SPDisplayObjectContainer::render(support);
}

void SPTextField::onCompile(SPEvent&) { redrawIfNeeded(); }

void SPTextField::redrawIfNeeded() {
    if (requiresRedraw_) redraw();
}

void SPTextField::redraw() {
    if (contents_) {
        removeChild(contents_.get());
        contents_.reset();
    }
    contents_ = isRenderedText_ ? createRenderedContents() : createComposedContents();
    // Touches pass through the glyphs to hitArea_, so the field responds over its whole box.
    contents_->setTouchable(false);
    // Cleared only after the new contents exist: if building them raises, the flag stays set and
    // the next use tries again.
    requiresRedraw_ = false;
    addChild(contents_);
}

namespace {
SystemText drawSystemText(const SPTextField& field, float width, float height, float scale) {
    using namespace platform::ui;
    SystemText out;
    // kNativeFontSize is a marker rather than a size, and is replaced by the default.
    const double size = field.fontSize() == SPTextField::kNativeFontSize ? SPTextField::kDefaultFontSize : field.fontSize();
    TextAttributes attributes;
    attributes.font = Font::named(field.fontName(), size);
    const Typesetter typesetter(AttributedString(field.text(), attributes), scale);
    TextFrame frame;
    // Empty text skips typesetting, but a border is still drawn below.
    if (!field.text().empty()) frame = typesetFrame(typesetter, width, height, 0, LineBreakMode::TailTruncation);
    const auto textWidth = static_cast<float>(frame.size.width), textHeight = static_cast<float>(frame.size.height);

    // In a box 128 wide, text 40 wide starts at 88 when right-aligned, 44 when centred and 0
    // otherwise. The vertical offset follows the same sums.
    const float x = field.hAlign() == SPHAlignRight    ? width - textWidth
                    : field.hAlign() == SPHAlignCenter ? (width - textWidth) * 0.5f
                                                       : 0.0f;
    const float y = field.vAlign() == SPVAlignCenter   ? (height - textHeight) * 0.5f
                    : field.vAlign() == SPVAlignBottom ? height - textHeight
                                                       : 0.0f;
    out.area = {x, y, textWidth, textHeight};

    const double pw = std::ceil(width * scale), ph = std::ceil(height * scale);
    // Sizes here are pixels, not points: a side of 4100 at scale 2 needs 8200 and is refused. The
    // negated test also catches NaN.
    if (!(pw >= 1 && ph >= 1) || pw > kMaxTextureSide || ph > kMaxTextureSide) return out;
    out.image = platform::Image(static_cast<int>(pw), static_cast<int>(ph), scale);
    if (out.image.empty()) return out;

    TextCanvas canvas(out.image);
    // The rectangle is already shifted down for vertical alignment but keeps x at 0 and the full
    // width, because flush aligns each line horizontally.
    const platform::Rect rect{0, y, width, height};
    const double flush = field.hAlign() == SPHAlignRight ? 1.0 : field.hAlign() == SPHAlignCenter ? 0.5 : 0.0;
    const platform::Color textColor = opaque(field.color());
    // The outline's passes stroke in the outline colour (the shadow then falls from the outlined
    // glyphs); the shadow's offset is downward for a positive y.
    const Shadow shadow{field.shadowX(), field.shadowY(), field.shadowBlur(),
                        field.shadow() ? std::optional<platform::Color>(opaque(field.shadowColor())) : std::nullopt};
    const platform::Color outlineColor = opaque(field.outline() ? field.outlineColor() : 0);
    if (field.shadow() && field.outline()) {
        canvas.setShadow(shadow);
        canvas.setLineWidth(field.outlineWidth());
        canvas.setLineJoin(LineJoin::Round);
        canvas.setTextDrawingMode(TextDrawingMode::FillStroke);
        canvas.setFillColor(std::nullopt);
        canvas.setStrokeColor(outlineColor);
        canvas.drawFrame(frame, rect, flush);
        // This pass alone casts the shadow; without clearing it, the border, outline and fill
        // would each cast another.
        canvas.clearShadow();
    }
    if (field.border()) {
        canvas.setStrokeColor(textColor);
        canvas.setLineWidth(1);
        // A line of width 1 is centred on its path, so the half-point inset keeps it inside the
        // box: at width 128 it runs from 0.5 to 127.5.
        canvas.strokeRect({0.5, 0.5, width - 1.0, height - 1.0});
    }
    if (field.outline()) {
        canvas.setFillColor(outlineColor);
        canvas.setStrokeColor(outlineColor);
        canvas.setLineWidth(field.outlineWidth());
        canvas.setLineJoin(LineJoin::Round);
        canvas.setTextDrawingMode(TextDrawingMode::Stroke);
        canvas.drawFrame(frame, rect, flush);
        // The outline goes down before the text so that the fill covers the inner half of the
        // stroke. The mode has to return to Fill for that last pass.
        canvas.setTextDrawingMode(TextDrawingMode::Fill);
    }
    // With no outline the fill casts the shadow itself. It is set after the border, which
    // therefore casts none.
    if (field.shadow() && !field.outline()) canvas.setShadow(shadow);
    canvas.setFillColor(textColor);
    canvas.drawFrame(frame, rect, flush);
    return out;
}
}  // namespace

// Draws afresh at the given scale and leaves the contents and textArea_ alone. It takes the system
// font path even when the name belongs to a bitmap font.
platform::Image SPTextField::renderedImage(float scale) const {
    return drawSystemText(*this, hitArea_->width(), hitArea_->height(), scale).image;
}

std::shared_ptr<SPDisplayObject> SPTextField::createRenderedContents() {
    const float width = hitArea_->width(), height = hitArea_->height();
    SystemText drawn = drawSystemText(*this, width, height, SPStage::contentScaleFactor());
    textArea_->setX(drawn.area.x);
    textArea_->setY(drawn.area.y);
    textArea_->setWidth(drawn.area.width);
    textArea_->setHeight(drawn.area.height);
    // An empty sprite stands in for a missing image, because redraw uses the result without a null
    // check.
    if (drawn.image.empty()) return SPSprite::create();
    return SPImage::create(SPTexture::textureWithContentsOfImage(drawn.image));
}

std::shared_ptr<SPDisplayObject> SPTextField::createComposedContents() {
    auto font = getRegisteredBitmapFont(fontName_);
    // Reached when the font was unregistered after the field took its name.
    if (!font) SPException::raise("InvalidOperation", "bitmap font " + fontName_ + " not registered!");
    auto contents = font->createDisplayObject(hitArea_->width(), hitArea_->height(), text_, fontSize_, color_, hAlign_,
                                              vAlign_, border_, kerning_);
    // Relies on the font placing the object that holds the text first among the children.
    const SPRectangle area = contents->childAtIndex(0)->bounds();
    textArea_->setX(area.x);
    textArea_->setY(area.y);
    textArea_->setWidth(area.width);
    textArea_->setHeight(area.height);
    return contents;
}

std::string SPTextField::registerBitmapFontFromFile(const std::string& path, std::shared_ptr<SPTexture> texture,
                                                    const std::string& name) {
    auto font = SPBitmapFont::fontWithContentsOfFile(path, std::move(texture));
    // The returned key is the name to give a field. Registering under a key already in use
    // replaces the earlier font, which fields pick up at their next redraw.
    const std::string key = name.empty() ? font->name() : name;
    auto& fonts = bitmapFonts();
    if (!fonts) fonts = std::make_unique<std::map<std::string, std::shared_ptr<SPBitmapFont>>>();
    (*fonts)[key] = std::move(font);
    return key;
}

std::string SPTextField::registerBitmapFontFromFile(const std::string& path, std::shared_ptr<SPTexture> texture) {
    return registerBitmapFontFromFile(path, std::move(texture), "");
}

std::string SPTextField::registerBitmapFontFromFile(const std::string& path, const std::string& name) {
    return registerBitmapFontFromFile(path, nullptr, name);
}

std::string SPTextField::registerBitmapFontFromFile(const std::string& path) {
    return registerBitmapFontFromFile(path, nullptr, "");
}

// An unknown name changes nothing. Fields already showing the font keep their contents until
// something makes them redraw.
void SPTextField::unregisterBitmapFont(const std::string& name) {
    auto& fonts = bitmapFonts();
    if (!fonts) return;
    fonts->erase(name);
    if (fonts->empty()) fonts.reset();
}

std::shared_ptr<SPBitmapFont> SPTextField::getRegisteredBitmapFont(const std::string& name) {
    const auto& fonts = bitmapFonts();
    if (!fonts) return nullptr;
    auto it = fonts->find(name);
    return it == fonts->end() ? nullptr : it->second;
}
