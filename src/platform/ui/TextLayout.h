#pragma once
// Attributed text and the typesetter: runs of characters sharing a font, colour, kerning,
// underline, inline image and custom keys; lines broken at a width, shaped by HarfBuzz, with their
// ascent, descent, leading, typographic width and flush offset; tail truncation; and frames of
// lines laid into a box. Positions are in points, y downward, each line's baseline at y 0.
// Character positions are byte offsets into the UTF-8 text.
#include <any>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/ui/TextFont.h"

namespace platform::ui {

// 0 none, 1 single, 2 thick, 9 double.
enum class UnderlineStyle : int { None = 0, Single = 1, Thick = 2, Double = 9 };

// A character that stands for a picture: it takes this much room and draws no glyph.
struct InlineImage {
    double width = 0, ascent = 0, descent = 0;
};

struct TextAttributes {
    std::optional<Font> font;    // none: the system font at 12 points
    std::optional<Color> color;  // none: the drawing context's fill
    double kerning = 0;          // points added after each character
    UnderlineStyle underline = UnderlineStyle::None;
    std::optional<InlineImage> inlineImage;
    std::map<std::string, std::any> custom;  // keys the engine carries but does not read

    Font effectiveFont() const { return font ? *font : Font::systemFont(12); }
    const std::any* value(const std::string& key) const {
        auto it = custom.find(key);
        return it == custom.end() ? nullptr : &it->second;
    }
};

struct AttributedRun {
    std::size_t start = 0, length = 0;
    TextAttributes attributes;
};

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});
    void append(std::string_view text, const TextAttributes& attributes);
    const std::string& string() const { return text_; }
    const std::vector<AttributedRun>& runs() const { return runs_; }
    bool empty() const { return text_.empty(); }
    // The run holding the byte at `index`, or null past the end.
    const AttributedRun* runAt(std::size_t index) const;

private:
    std::string text_;
    std::vector<AttributedRun> runs_;
};

struct Glyph {
    unsigned index = 0;       // in the run's font
    double x = 0, y = 0;      // pen position from the line's origin
    std::size_t cluster = 0;  // byte offset of its character
};

// Glyphs of one font and one set of attributes within a line.
struct GlyphRun {
    std::size_t start = 0, length = 0;
    std::shared_ptr<const TextAttributes> attributes;
    Font font;
    double scale = 1;  // pixels per point the glyphs were shaped for
    std::vector<Glyph> glyphs;
    double x = 0;      // where the run starts on the line
    double width = 0;  // typographic width
    double ascent = 0, descent = 0, leading = 0;
    bool isInlineImage() const { return attributes && attributes->inlineImage.has_value(); }
};

struct TextLine {
    std::size_t start = 0, length = 0;
    std::vector<GlyphRun> runs;
    double ascent = 0, descent = 0, leading = 0;
    double width = 0;                    // typographic width, trailing whitespace included
    double trailingWhitespaceWidth = 0;  // of the spaces, tabs and line feeds at its end
    bool truncated = false;

    double height() const { return ascent + descent + leading; }
    double visibleWidth() const { return width - trailingWhitespaceWidth; }
    // Where a line flushed by `flush` (0 left, 0.5 centre, 1 right) starts within `flushWidth`;
    // never negative.
    double penOffsetForFlush(double flush, double flushWidth) const;
    // The ink rectangle from the line's origin (the baseline at y 0, y downward).
    Rect imageBounds() const;
};

class Typesetter {
public:
    // scale: pixels per point the lines will be drawn at (glyph positions are hinted for it).
    explicit Typesetter(AttributedString string, double scale = 1);

    const AttributedString& attributedString() const { return *string_; }
    double scale() const { return scale_; }
    // The end of a line that starts at `start` and fits `width`: after a line feed, else after the
    // last whitespace that lets the words before it fit, else before the first character that
    // overflows (at least one character). Whitespace at a line's end never overflows it.
    std::size_t suggestLineBreak(std::size_t start, double width) const;
    TextLine createLine(std::size_t start, std::size_t length) const;
    // `line` cut at its end to fit `width`, with an ellipsis; the characters up to `textEnd` count
    // as part of the line (the text it stands for). The line itself when it fits and nothing
    // follows it.
    TextLine createTruncatedLine(const TextLine& line, double width, std::size_t textEnd) const;
    // The typographic width of the characters [start, end), trailing whitespace left out.
    double widthOf(std::size_t start, std::size_t end) const;
    // Where the character at `index` starts on a line that starts at `lineStart`.
    double offsetOf(std::size_t lineStart, std::size_t index) const;
    bool isWhitespaceAt(std::size_t index) const;

private:
    GlyphRun shapeRun(const AttributedRun& run, std::size_t start, std::size_t end, double x) const;
    void measureClusters();

    std::shared_ptr<const AttributedString> string_;
    std::vector<std::shared_ptr<const TextAttributes>> attributes_;  // one per run
    double scale_;
    std::vector<double> advance_;     // per byte: the advance of the character starting there
    std::vector<char> clusterStart_;  // per byte: whether a character starts there
};

enum class LineBreakMode { WordWrap, TailTruncation };

// Lines laid into a box: each line's baseline below the box's top, and the size they take (the
// widest visible width and the lines' heights added, rounded up to whole points).
struct TextFrame {
    std::vector<TextLine> lines;
    std::vector<double> baselines;
    Size size;
};

// Breaks the text at `width` and keeps the lines whose bottoms fit into `height` (at least one),
// at most `maxLines` of them (0: no limit). With tail truncation the last line kept ends in an
// ellipsis when text follows it or it is wider than the box. Infinite sizes do not limit.
TextFrame typesetFrame(const Typesetter& typesetter, double width, double height, int maxLines,
                       LineBreakMode mode);

}  // namespace platform::ui
