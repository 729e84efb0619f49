#pragma once
// A small software rasteriser for the generated art: premultiplied RGBA in floats, shapes given
// in points and drawn at the canvas's scale with 4 x 4 samples per pixel, a 5 x 7 pixel font for
// labels, and the conversion to straight 8-bit RGBA for the files. Nothing here reads the
// machine (no fonts, no clocks), so the same calls give the same bytes everywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;  // straight, 0 to 1; transparent unless given
    static Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
    Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    // Towards black (f < 1) or white (f > 1), alpha kept.
    Color shade(float f) const;
    Color mix(const Color& other, float t) const;
};

struct Pt {
    float x = 0, y = 0;
};

class Canvas {
public:
    // A canvas of width x height points at `scale` pixels per point.
    Canvas(int width, int height, int scale);

    int width() const { return width_; }
    int height() const { return height_; }
    int scale() const { return scale_; }
    int pixelWidth() const { return width_ * scale_; }
    int pixelHeight() const { return height_ * scale_; }

    // Filled shapes, composited over what is there (even-odd rule for polygons).
    void fillPolygon(const std::vector<Pt>& points, const Color& color);
    void fillRect(float x, float y, float w, float h, const Color& color);
    void fillEllipse(float cx, float cy, float rx, float ry, const Color& color);
    // An ellipse whose opacity falls smoothly from `color`'s at the centre to 0 at the edge.
    void fillSoftEllipse(float cx, float cy, float rx, float ry, const Color& color);
    // A line of the given width in points.
    void strokeLine(Pt a, Pt b, float width, const Color& color);
    void strokePolygon(const std::vector<Pt>& points, float width, const Color& color);
    // An elliptic ring between two radii pairs.
    void fillRing(float cx, float cy, float rx, float ry, float thickness, const Color& color);

    // Text in the built-in font, `px` points per font pixel, its top-left at (x, y). Characters
    // the font lacks draw as a box.
    void drawText(const std::string& text, float x, float y, float px, const Color& color);
    static float textWidth(const std::string& text, float px);
    static float textHeight(float px) { return 7 * px; }
    // The text centred on (cx, cy) on a dark plate, for labels over art.
    void drawLabel(const std::string& text, float cx, float cy, float px, const Color& color);

    // Multiplies every pixel's colour (not its alpha) by f: the darkened look.
    void darken(float f);
    // Diagonal stripes of `color` over the pixels that are already drawn (alpha > 0), `period`
    // points apart: the hatched look.
    void hatch(float period, float lineWidth, const Color& color);
    // Draws another canvas of the same scale with its top-left at (x, y) points.
    void drawCanvas(const Canvas& other, int x, int y);

    // Straight 8-bit RGBA rows, top to bottom.
    std::vector<std::uint8_t> rgba8() const;

private:
    // Composites a coverage function over the pixel box of a point rectangle.
    template <typename Inside>
    void fillCoverage(float x0, float y0, float x1, float y1, const Color& color, Inside inside);
    void blend(int px, int py, const Color& color, float coverage);

    int width_, height_, scale_;
    std::vector<float> pixels_;  // premultiplied r, g, b, a
};

}  // namespace artgen
