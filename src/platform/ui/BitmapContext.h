#pragma once
// Drawing on the CPU into a premultiplied RGBA bitmap: filled rectangles and paths (anti-aliased,
// non-zero winding), images, a clip, blend modes (normal, source-atop, copy) and a transform in
// points. Views draw their drawRect content here, and the kit derives tinted and redrawn pictures.
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Figures of lines and cubic curves in points.
class Path {
public:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void closeSubpath();
    void addRect(const Rect& r);
    // A rectangle with quarter-circle corners (the radius held to half the shorter side).
    void addRoundedRect(const Rect& r, double radius);
    bool empty() const { return figures_.empty(); }
    // Closed polygons through the transform, curves cut into short lines.
    std::vector<std::vector<Point>> polygons(const AffineTransform& m) const;

private:
    struct Figure {
        std::vector<Point> points;  // curves already flattened in path space
    };
    std::vector<Figure> figures_;
    Point current_;
};

class BitmapContext {
public:
    enum class BlendMode { Normal, SourceAtop, Copy };

    // A transparent bitmap of the size in points times the scale (rounded up); an opaque one starts
    // black and its image has no transparent pixels.
    BitmapContext(Size points, double scale, bool opaque = false);

    int pixelWidth() const { return image_.pixelWidth(); }
    int pixelHeight() const { return image_.pixelHeight(); }
    double scale() const { return scale_; }
    bool valid() const { return !image_.empty(); }

    // State: transform, clip, blend mode.
    void save();
    void restore();
    void translate(double x, double y) { ctm_ = ctm_.translated(x, y); }
    void scaleBy(double sx, double sy) { ctm_ = ctm_.scaled(sx, sy); }
    void concat(const AffineTransform& t) { ctm_ = AffineTransform::concat(t, ctm_); }
    const AffineTransform& transform() const { return ctm_; }
    void setBlendMode(BlendMode mode) { blend_ = mode; }
    // Intersects the clip with the path (anti-aliased).
    void clipToPath(const Path& path);

    void fillRect(const Rect& rect, const Color& color);
    void fillPath(const Path& path, const Color& color);
    void fillRoundedRect(const Rect& rect, double radius, const Color& color);
    // Drawn into the rectangle (points, through the transform), sampled bilinearly.
    void drawImage(const Image& image, const Rect& rect);

    const Image& image() const { return image_; }
    // The bitmap (alpha forced to opaque for an opaque context); the context is left empty.
    Image takeImage();

private:
    // Coverage 0..1 of each pixel by the polygons (non-zero winding, 4x4 samples a pixel).
    std::vector<float> coverage(const std::vector<std::vector<Point>>& polygons) const;
    void composite(std::size_t index, const float src[4], float cover);
    // The matrix from points to pixels.
    AffineTransform deviceMatrix() const;

    Image image_;
    double scale_;
    bool opaque_;
    AffineTransform ctm_;
    BlendMode blend_ = BlendMode::Normal;
    std::vector<float> clip_;  // empty: no clip
    struct Saved {
        AffineTransform ctm;
        BlendMode blend;
        std::vector<float> clip;
    };
    std::vector<Saved> stack_;
};

}  // namespace platform::ui
