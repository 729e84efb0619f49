/*
 * Turns shadow and gradient settings into drawing calls. A path shadow is rasterised into coverage
 * bitmaps and handed to the canvas in one call, while a line shadow goes through the label's glyph
 * drawing. The inner variants clip the canvas to the shape or glyphs first and then run the base
 * drawing inside that clip. Gradients are painted as thin horizontal bands whose mix comes from
 * the virtual interpolate(), so a subclass changes the curve and nothing else. For a pattern cell,
 * gradientPatternWithColor() has to run before drawPatternCell(), which reads the bounds and
 * background stored there.
 */
#include "kit/ui/XKShadow.h"

#include <algorithm>
#include <cmath>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
void describeShadow(platform::ClassInfo& i) {
    XK_PROPERTY(i, XKShadow, color);
    XK_PROPERTY(i, XKShadow, opacity);
    XK_PROPERTY(i, XKShadow, angle);
    XK_PROPERTY(i, XKShadow, distance);
    XK_PROPERTY(i, XKShadow, spread);
    XK_PROPERTY(i, XKShadow, size);
    XK_PROPERTY(i, XKShadow, shouldFill);
}
void describeInner(platform::ClassInfo&) {}
void describeGradient(platform::ClassInfo& i) {
    XK_PROPERTY(i, XKGradient, startColor);
    XK_PROPERTY(i, XKGradient, startOpacity);
    XK_PROPERTY(i, XKGradient, endColor);
    XK_PROPERTY(i, XKGradient, endOpacity);
    i.addProperty(xk::wrappedProperty("patternPhase", &XKGradient::patternPhase));
    // Written through the setter, not the field, so that configuring the phase also raises
    // hasCompatibilityPatternPhase.
    i.addProperty(xk::wrappedProperty("compatibilityPatternPhase", &XKGradient::setCompatibilityPatternPhase));
    XK_PROPERTY(i, XKGradient, hasCompatibilityPatternPhase);
    i.addProperty(xk::wrappedProperty("patternOutset", &XKGradient::patternOutset));
}
void describeThreshold(platform::ClassInfo&) {}

platform::Color withAlpha(const std::optional<platform::Color>& c, float alpha) {
    platform::Color out = c.value_or(platform::Color{0, 0, 0, 1});
    out.alpha = alpha;
    return out;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKShadow, XKObject, describeShadow)
PLATFORM_CLASS_IMPL_WITH(XKInnerShadow, XKShadow, describeInner)
PLATFORM_CLASS_IMPL_WITH(XKGradient, XKObject, describeGradient)
PLATFORM_CLASS_IMPL_WITH(XKThresholdGradient, XKGradient, describeThreshold)

XKOffset XKShadow::offset() const {
    // With distance 2, angle 0 gives (-2, 0), a shadow to the left, and angle 90 gives about (0,
    // 2), a shadow below, since y runs downward.
    const double a = angle / 180.0 * M_PI;
    return {static_cast<float>(-std::cos(a) * distance), static_cast<float>(std::sin(a) * distance)};
}

CGSize XKShadow::offsetSize() const {
    const XKOffset o = offset();
    return {o.horizontal, o.vertical};
}

float XKShadow::margin() const {
    const XKOffset o = offset();
    return size + std::max(o.horizontal, o.vertical);
}

platform::Color XKShadow::colorRef() const { return withAlpha(color, opacity); }

CGRect XKShadow::shadowRectForRect(CGRect r) const {
    const XKOffset o = offset();
    // The origin moves back by one size and the extent grows by two, which keeps the growth even.
    // A 10 by 10 rectangle at (0, 0) with size 3 and offset (0, 2) becomes 16 by 16 at (-3, -1).
    return {{r.origin.x + o.horizontal - size, r.origin.y + o.vertical - size}, {r.size.width + 2 * size, r.size.height + 2 * size}};
}

void XKShadow::drawShadowForPath(const platform::ui::Path& path, platform::ui::TextCanvas& canvas) const {
    const platform::Image& target = canvas.image();
    if (target.empty()) return;
    const double scale = target.scale();
    // The coverage bitmaps are made in points with the target's scale, so 200 pixels at scale 2
    // ask for 100 points and the coverage matches the target's resolution.
    const platform::Size points{target.pixelWidth() / scale, target.pixelHeight() / scale};
    const platform::Color c = colorRef(), cover{1, 1, 1, 1};
    canvas.save();
    const XKOffset o = offset();
    canvas.translate(o.horizontal, o.vertical);
    canvas.setLineWidth(strokeWidth());
    canvas.setStrokeColor(c);
    canvas.setFillColor(c);
    // The shadow's own offset is zero because translate() has already moved the drawing; giving
    // the offset here as well would shift the blur twice.
    canvas.setShadow({0, 0, blurRadius(), c});
    // The shapes are drawn as coverage first, so the canvas blurs and paints them as one.
    std::optional<platform::ui::BitmapContext> fill, stroke;
    if (shouldFill) {
        fill.emplace(points, scale);
        fill->fillPath(path, cover);
    }
    const double w = strokeWidth();
    // A spread of 0 gives width 0 and no stroke bitmap, and an infinite or NaN width is skipped
    // before it can reach the geometry below.
    if (w > 0 && std::isfinite(w)) {
        stroke.emplace(points, scale);
        for (const auto& polygon : path.polygons({})) {
            const std::size_t n = polygon.size();
            for (std::size_t i = 0; i < n; ++i) {
                // The modulo joins the last point back to the first, so each polygon is outlined
                // as closed. In a polygon of one point q equals p, and only the disc below is
                // drawn.
                const platform::ui::Point p = polygon[i], q = polygon[(i + 1) % n];
                platform::ui::Path join, piece;
                // A square of side w with corner radius w / 2 is a disc, which rounds the joint
                // between neighbouring segments.
                join.addRoundedRect({p.x - w / 2, p.y - w / 2, w, w}, w / 2);
                stroke->fillPath(join, cover);
                const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
                // Repeated points give length 0; the check avoids dividing by it and leaves the
                // piece empty.
                if (len > 0) {
                    // This is the segment's normal scaled to half the width. From (0, 0) to (10,
                    // 0) with w = 4 it is (0, 2), so the quad spans y from -2 to 2 along the
                    // segment.
                    const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
                    piece.moveTo(p.x + nx, p.y + ny);
                    piece.lineTo(q.x + nx, q.y + ny);
                    piece.lineTo(q.x - nx, q.y - ny);
                    piece.lineTo(p.x - nx, p.y - ny);
                    piece.closeSubpath();
                }
                stroke->fillPath(piece, cover);
            }
        }
    }
    canvas.drawCoverage(fill ? &fill->image() : nullptr, stroke ? &stroke->image() : nullptr);
    canvas.restore();
}

void XKInnerShadow::drawShadowForPath(const platform::ui::Path& path, platform::ui::TextCanvas& canvas) const {
    const platform::Image& target = canvas.image();
    if (target.empty()) return;
    const double scale = target.scale();
    platform::ui::BitmapContext shape({target.pixelWidth() / scale, target.pixelHeight() / scale}, scale);
    // The mask is filled at the path's own position, before the base method translates by the
    // offset. The clip therefore stays on the shape while the shadow moves beneath it.
    shape.fillPath(path, {1, 1, 1, 1});
    canvas.save();
    canvas.setTextDrawingMode(platform::ui::TextDrawingMode::Clip);
    canvas.drawCoverage(&shape.image(), nullptr);
    // Back to Fill before the base draws: it does not set a mode itself, and its coverage is meant
    // to be painted, not added to the clip.
    canvas.setTextDrawingMode(platform::ui::TextDrawingMode::Fill);
    XKShadow::drawShadowForPath(path, canvas);
    canvas.restore();
}

void XKShadow::drawShadowForLine(const platform::ui::TextLine& line, platform::ui::TextCanvas& canvas, double x,
                                 double baseline) const {
    canvas.save();
    const XKOffset o = offset();
    canvas.translate(o.horizontal, o.vertical);
    canvas.setLineWidth(strokeWidth());
    canvas.setLineJoin(platform::ui::LineJoin::Round);
    const platform::Color c = colorRef();
    canvas.setStrokeColor(c);
    canvas.setFillColor(c);
    canvas.setShadow({0, 0, blurRadius(), c});
    // Set on each call, so the base overrides the Fill mode that the inner variant leaves before
    // calling it.
    canvas.setTextDrawingMode(shouldFill ? platform::ui::TextDrawingMode::FillStroke : platform::ui::TextDrawingMode::Stroke);
    XKLabel::drawGlyphRuns(line, canvas, x, baseline, c, false, nullptr);
    canvas.restore();
}

void XKInnerShadow::drawShadowForLine(const platform::ui::TextLine& line, platform::ui::TextCanvas& canvas, double x,
                                      double baseline) const {
    canvas.save();
    canvas.setTextDrawingMode(platform::ui::TextDrawingMode::Clip);
    canvas.drawLine(line, x - 1, baseline);
    canvas.setTextDrawingMode(platform::ui::TextDrawingMode::Fill);
    XKShadow::drawShadowForLine(line, canvas, x, baseline);
    canvas.restore();
}

// A logistic curve centred on t = 0.5, where s = 0.5. It only approaches its limits: s(0) is about
// 0.0025 and s(1) about 0.9975, so the end colours are met almost, not exactly.
double XKGradient::interpolate(double t) const { return 1 / (1 + std::exp(-(12 * t - 6))); }
// The centre lies where 28t = 12, at t of about 0.43, so the end colour takes over sooner than in
// the base curve.
double XKThresholdGradient::interpolate(double t) const { return 1 / (1 + std::exp(-(28 * t - 12))); }

void XKGradient::gradientPatternWithColor(const platform::Color& color, CGRect r) {
    backgroundColor = color;
    // The outset is read now, so changing patternOutset later has no effect until this is called
    // again. With the default outset a 10 by 20 rectangle at (0, 0) gives a 12 by 22 cell at (-1,
    // -1).
    patternBounds = {{r.origin.x - patternOutset.width, r.origin.y - patternOutset.height},
                     {r.size.width + 2 * patternOutset.width, r.size.height + 2 * patternOutset.height}};
}

bool XKGradient::drawGradientInRect(CGRect r, platform::ui::BitmapContext& context) const {
    if (!startColor || !endColor) {
        platform::logWarning("Gradient cannot be drawn: start or end color is nil");
        return false;
    }
    // An empty rectangle counts as success with nothing to draw; false is kept for a missing
    // colour. The negated comparisons also catch NaN sizes.
    if (!(r.size.height > 0) || !(r.size.width > 0)) return true;
    const platform::Color a = withAlpha(startColor, startOpacity), b = withAlpha(endColor, endOpacity);
    // One band a device pixel high, coloured at its middle.
    const double step = 1 / context.scale();
    for (double y = 0; y < r.size.height; y += step) {
        // The last band is cut to what remains: a height of 10.25 at scale 2 ends with a band of
        // 0.25 instead of 0.5, so nothing is painted below the rectangle.
        const double h = std::min(step, r.size.height - y);
        const double s = interpolate((y + h / 2) / r.size.height);
        const platform::Color c{a.red + s * (b.red - a.red), a.green + s * (b.green - a.green), a.blue + s * (b.blue - a.blue),
                                a.alpha + s * (b.alpha - a.alpha)};
        context.fillRect({r.origin.x, r.origin.y + y, r.size.width, h}, c);
    }
    return true;
}

void XKGradient::drawPatternCell(platform::ui::BitmapContext& context) const {
    const CGRect& p = patternBounds;
    if (backgroundColor) context.fillRect({p.origin.x, p.origin.y, p.size.width, p.size.height}, *backgroundColor);
    // The result is dropped, so with a start or end colour missing the cell keeps just its
    // background.
    drawGradientInRect(p, context);
}
