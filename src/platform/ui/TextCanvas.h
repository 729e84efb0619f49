#pragma once
// A drawing context for text over a premultiplied image: a graphics state (translation, fill and
// stroke paint, line width and join, text drawing mode, blurred shadow, clip) saved and restored
// as a stack, and operations that draw typeset lines and rectangles with it. Coordinates are
// points from the image's top-left corner, y downward; the image's scale maps them to pixels.
#include <memory>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ui/TextLayout.h"

namespace platform::ui {

enum class TextDrawingMode { Fill, Stroke, FillStroke, Clip };
enum class LineJoin { Miter, Round, Bevel };

// A picture repeated over the plane: one cell covers `cell` (points, in the canvas' space before
// any translation), moved by `phase`.
struct Pattern {
    std::shared_ptr<const Image> image;
    Rect cell;
    double phaseX = 0, phaseY = 0;
    double alpha = 1;
};

// A fill is a colour or a pattern; none draws nothing.
struct Paint {
    std::optional<Color> color;
    std::optional<Pattern> pattern;
    bool isNone() const { return !color && !(pattern && pattern->image && !pattern->image->empty()); }
};

struct Shadow {
    double offsetX = 0, offsetY = 0;  // points; positive y moves the shadow down
    double blur = 0;                  // points; the Gaussian's deviation is half of it
    std::optional<Color> color;       // none: no shadow
};

class TextCanvas {
public:
    explicit TextCanvas(Image& target);
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    Image& image() { return target_; }
    void save();
    void restore();  // ignored on an empty stack
    void translate(double dx, double dy);

    void setFillColor(std::optional<Color> color);
    void setFillPattern(Pattern pattern);
    void setStrokeColor(Color color);
    void setLineWidth(double width);
    void setLineJoin(LineJoin join);
    void setTextDrawingMode(TextDrawingMode mode);
    void setShadow(const Shadow& shadow);
    void clearShadow() { setShadow({}); }

    const Paint& fill() const { return state_.fill; }
    TextDrawingMode textDrawingMode() const { return state_.mode; }
    bool hasClip() const { return !state_.clip.empty(); }

    void fillRect(const Rect& rect);
    // Strokes the rectangle's outline with the line width, centred on it.
    void strokeRect(const Rect& rect);

    // Draws the glyphs of a run whose line origin is at (x, baseline) in the drawing mode, with
    // the state's paint (the run's own colour is not read here). Underlines are not drawn.
    void drawGlyphRun(const GlyphRun& run, double x, double baseline);
    // Draws a line: each run in its own colour (the state's fill when it has none), underlined
    // as its attributes say.
    void drawLine(const TextLine& line, double x, double baseline);
    // Coverage given as the alpha of images of the target's pixel size, moved by the translation:
    // `fill` painted with the fill and `stroke` in the stroke colour, under the shadow (either may
    // be null). In clip mode `fill` becomes the clip instead.
    void drawCoverage(const Image* fill, const Image* stroke);
    // Draws a frame's lines into `rect`, each aligned within the rect's width, from its top.
    void drawFrame(const TextFrame& frame, const Rect& rect, double flush);

private:
    struct Mask;
    struct State {
        double tx = 0, ty = 0;
        Paint fill{Color{0, 0, 0, 1}, std::nullopt};
        Color stroke{0, 0, 0, 1};
        double lineWidth = 1;
        LineJoin join = LineJoin::Miter;
        TextDrawingMode mode = TextDrawingMode::Fill;
        Shadow shadow;
        std::vector<std::uint8_t> clip;  // per pixel; empty: no clip
    };

    void drawGlyphs(const GlyphRun& run, double x, double baseline, const Paint& fill);
    void paintMasks(const Mask* fillMask, const Paint* fill, const Mask* strokeMask);
    void composite(const Mask& mask, const Paint& paint, int dx, int dy);
    void clipTo(const Mask& mask);
    static Mask unite(const Mask& a, const Mask& b);

    Image& target_;
    State state_;
    std::vector<State> stack_;
    std::unique_ptr<Mask> pendingClip_;  // while a line is drawn in clip mode
};

}  // namespace platform::ui
