#pragma once
// The kit's text view. It builds one attributed string from its title or its formatted text,
// breaks it into lines, shrinks it when it does not fit and grows its own frame when the text
// needs room, then draws the lines itself: gradient fills, underlines, inline images, and the kit
// view's shadows and glows. Runs with a target are tappable: the label records where they were
// drawn and routes touches to them. A label with a cache key is rendered once per fetch key into
// the shared image cache.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/XKFont.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKShadow.h"
#include "kit/ui/XKView.h"
#include "platform/ui/TextCanvas.h"
#include "platform/ui/TextLayout.h"

// The label's built string as an object, so that the "attributedString" key can answer it.
class XKAttributedStringValue : public platform::Object {
    PLATFORM_CLASS(XKAttributedStringValue)
public:
    XKAttributedStringValue() = default;
    explicit XKAttributedStringValue(platform::ui::AttributedString string) : string(std::move(string)) {}
    platform::ui::AttributedString string;
};

// Where a tappable run was drawn, in view coordinates.
struct XKRunRect {
    std::weak_ptr<XKFormatRun> formatRun;
    platform::Rect rect;
};

// Turns hyperlink markup into plain and hyperlink text runs (the hyperlink runs carrying the
// target); the social layer installs it. Without one, the whole text is one plain run.
using XKHyperlinkRunFactory = std::function<std::vector<std::shared_ptr<XKTextRun>>(
    const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target)>;
void xkSetHyperlinkRunFactory(XKHyperlinkRunFactory factory);

class XKLabel : public XKView {
    PLATFORM_CLASS(XKLabel)
public:
    static std::shared_ptr<XKLabel> create() { return make<XKLabel>(); }
    static std::shared_ptr<XKLabel> create(const Rect& frame) { return make<XKLabel>(frame); }
    explicit XKLabel(const Rect& frame = {0, 0, 200, 54});
    ~XKLabel() override;

    // The view's name while no title is set.
    const std::string& title() const;
    virtual void setTitle(const std::optional<std::string>& title);
    void setTitle(const char* title) { setTitle(std::optional<std::string>(title)); }
    void setTitle(const std::string& title) { setTitle(std::optional<std::string>(title)); }
    bool hasTitle() const { return title_.has_value(); }
    void setLocalizableTitle(const std::string& key);
    void setLocalizableTitle(const std::string& key, const std::vector<std::string>& tokens,
                             const std::vector<std::string>& strings);

    const std::shared_ptr<XKFont>& font() const { return font_; }
    void setFont(std::shared_ptr<XKFont> font) { font_ = std::move(font); }
    const std::optional<platform::Color>& fontColor() const { return fontColor_; }
    void setFontColor(std::optional<platform::Color> color);
    const std::shared_ptr<XKGradient>& gradient() const { return gradient_; }
    void setGradient(std::shared_ptr<XKGradient> gradient);
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width);
    unsigned maxLines() const { return maxLines_; }
    void setMaxLines(unsigned lines);
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment);
    float lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(float spacing);
    float kerning = 0;
    int underlineStyle = 0;
    int minimumDevice() const { return minimumDevice_; }
    void setMinimumDevice(int device);

    const std::shared_ptr<XKFormattedText>& formattedText() const { return formattedText_; }
    void setFormattedText(std::shared_ptr<XKFormattedText> text);
    std::vector<std::shared_ptr<XKFormatRun>> formatRuns() const;
    void setFormatRuns(const std::vector<std::shared_ptr<XKFormatRun>>& runs);
    void addFormatRun(const std::shared_ptr<XKFormatRun>& run);
    void removeFormatRuns();

    const std::optional<platform::ui::AttributedString>& attributedString() const { return attributed_; }
    void setAttributedString(platform::ui::AttributedString string);

    const std::string& cacheKey() const { return cacheKey_; }
    void setCacheKey(const std::string& key);
    const std::string& cacheFetchKey() const { return cacheFetchKey_; }
    // Recomputes the cache fetch key (it holds the label's and its parent's states).
    void genFetchKey() { updateCacheFetchKey(); }

    float shadowMargin() const;

    void setNeedsTypesetting();
    void setNeedsReframing();
    bool isReframing() const { return reframing_; }

    // Typesetting results.
    const std::vector<platform::ui::TextLine>& lines() const { return lines_ ? *lines_ : noLines(); }
    const std::vector<platform::ui::Point>& lineOrigins() const { return origins_; }
    double textHeight() const { return textHeight_; }
    // The factor the text was last built at (below 1 when shrunk).
    float typesettingScale() const { return scale_; }
    const std::vector<XKRunRect>& runRects() const { return runRects_; }

    // The plain text of the attributed string, or "NULL".
    std::string debugText() const;

    // Measuring with the engine's word-wrapping measurer. Character counts are UTF-16 code units
    // and never end inside a character.
    static platform::Size constrainedSizeForMessage(const std::string& message, platform::Size size, const XKFont& font);
    static bool messageFitsSize(const std::string& message, platform::Size size, const XKFont& font);
    static std::size_t numberOfCharactersInMessage(const std::string& message, platform::Size size, const XKFont& font,
                                                   const std::string& suffix);
    static std::size_t numberOfCharactersInMessage(const std::string& message, platform::Size size, const XKFont& font,
                                                   std::size_t minIndex, std::size_t maxIndex, const std::string& suffix);
    platform::Size getTitleSize() const;
    double titleWidth() const;

    void setTitleWithHyperlinks(const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target);
    void setTitleWithHyperlinks(const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target,
                                platform::Size constrainedTo);
    static std::string getPlainTextFromHyperlinks(const std::string& text);

    // Configuration converters.
    static int textAlignmentForString(const std::string& s);
    static int underlineStyleForString(const std::string& s);

    void layoutSubviews() override;
    void drawRect(platform::ui::BitmapContext& context, const Rect& rect) override;
    std::shared_ptr<View> hitTest(Point p) override;
    void touchesBegan(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void touchesMoved(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
    void touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void touchesCancelled(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;

    // Draws one line's glyph runs in the canvas' drawing mode: each in `fill` or else its own
    // colour, gradients as patterns when allowed, underlines; records the tappable runs' rectangles
    // (view coordinates, the canvas unflipped) into `label` when one is given.
    static void drawGlyphRuns(const platform::ui::TextLine& line, platform::ui::TextCanvas& canvas, double x, double baseline,
                              std::optional<platform::Color> fill, bool gradientsAllowed, XKLabel* label);

protected:
    void frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) override;

private:
    static const std::vector<platform::ui::TextLine>& noLines();
    void buildAttributedString(float scale);
    void typeset();
    void updateCacheFetchKey();
    void renderText(platform::ui::BitmapContext& context, const Rect& rect);

    std::optional<std::string> title_;
    std::shared_ptr<XKFont> font_;
    std::optional<platform::Color> fontColor_;
    std::shared_ptr<XKGradient> gradient_;
    float maxWidth_ = 0;
    unsigned maxLines_ = 1;
    int textAlignment_ = 1;
    float lineSpacing_ = 0;
    int minimumDevice_ = 0;
    std::shared_ptr<XKFormattedText> formattedText_;
    std::string cacheKey_, cacheFetchKey_;

    std::optional<platform::ui::AttributedString> attributed_;
    std::unique_ptr<platform::ui::Typesetter> typesetter_;
    std::optional<std::vector<platform::ui::TextLine>> lines_;
    std::vector<platform::ui::Point> origins_;
    double textHeight_ = 0;
    float scale_ = 1;
    std::vector<XKRunRect> runRects_;
    std::optional<XKRunRect> touchedRun_;
    bool reframing_ = false;
};

// A label that only does what its base does; configurations may name it.
class XKHappyLabel : public XKLabel {
    PLATFORM_CLASS(XKHappyLabel)
public:
    static std::shared_ptr<XKHappyLabel> create() { return make<XKHappyLabel>(); }
    using XKLabel::XKLabel;
};
