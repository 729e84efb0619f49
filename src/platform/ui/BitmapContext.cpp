/*
 * Draws filled paths and pictures into a bitmap of premultiplied red, green, blue and alpha bytes.
 * Curves become straight segments as a path is built; the current transform maps the points to
 * pixels, coverage turns the outline into a share from 0 to 1 per pixel, and composite blends the
 * source by that share, the clip mask and the blend mode. Transform, blend mode and clip are state
 * that save and restore stack, so they affect only later draws. Taking the image out comes last,
 * as it empties the context.
 */
#include "platform/ui/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::ui {

namespace {
// Gives 16 samples a pixel, so a pixel's share moves in steps of 1/16.
constexpr int kSamples = 4;  // per axis
constexpr int kCurveSteps = 12;

// Clamps while still a double, because casting a value outside int's range is undefined; NaN,
// which clamp would pass through, becomes lo.
int clampToInt(double v, int lo, int hi) {
    if (std::isnan(v)) return lo;
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}
}  // namespace

void Path::moveTo(double x, double y) {
    figures_.push_back({{{x, y}}});
    current_ = {x, y};
}

void Path::lineTo(double x, double y) {
    // With no figure begun, the line starts from current_, so that point has to go in first.
    if (figures_.empty()) figures_.push_back({{current_}});
    figures_.back().points.push_back({x, y});
    current_ = {x, y};
}

void Path::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (figures_.empty()) figures_.push_back({{current_}});
    const Point p0 = current_;
    // Starts at 1 because step 0 is the start point itself; at the last step t is 1 and only the
    // end point keeps any weight, so the curve ends exactly on it.
    for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        figures_.back().points.push_back({a * p0.x + b * c1x + c * c2x + d * x, a * p0.y + b * c1y + c * c2y + d * y});
    }
    current_ = {x, y};
}

// Moves only the current point. No closing point is stored, since coverage joins each polygon's
// last point to its first anyway.
void Path::closeSubpath() {
    if (!figures_.empty() && !figures_.back().points.empty()) current_ = figures_.back().points.front();
}

void Path::addRect(const Rect& r) {
    moveTo(r.x, r.y);
    lineTo(r.x + r.width, r.y);
    lineTo(r.x + r.width, r.y + r.height);
    lineTo(r.x, r.y + r.height);
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r, double radius) {
    // The radius is held to half the shorter side so that opposite corners cannot overlap: 50 on a
    // 100 by 20 rectangle becomes 10. A NaN or infinite radius counts as 0 and gives a plain
    // rectangle.
    const double rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(r.width, r.height) / 2);
    if (rad <= 0) {
        addRect(r);
        return;
    }
    constexpr double k = 0.5522847498;  // a quarter circle as one cubic
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height, kr = rad * k;
    moveTo(x0 + rad, y0);
    lineTo(x1 - rad, y0);
    curveTo(x1 - rad + kr, y0, x1, y0 + rad - kr, x1, y0 + rad);
    lineTo(x1, y1 - rad);
    curveTo(x1, y1 - rad + kr, x1 - rad + kr, y1, x1 - rad, y1);
    lineTo(x0 + rad, y1);
    curveTo(x0 + rad - kr, y1, x0, y1 - rad + kr, x0, y1 - rad);
    lineTo(x0, y0 + rad);
    curveTo(x0, y0 + rad - kr, x0 + rad - kr, y0, x0 + rad, y0);
    closeSubpath();
}

std::vector<std::vector<Point>> Path::polygons(const AffineTransform& m) const {
    std::vector<std::vector<Point>> out;
    for (const Figure& f : figures_) {
        // Fewer than three points enclose no area. The figure is dropped, so positions in the
        // result need not match those in figures_.
        if (f.points.size() < 3) continue;
        std::vector<Point> poly;
        poly.reserve(f.points.size());
        for (const Point& p : f.points) poly.push_back(m.apply(p));
        out.push_back(std::move(poly));
    }
    return out;
}

BitmapContext::BitmapContext(Size points, double scale, bool opaque)
    : scale_(std::isfinite(scale) && scale > 0 ? scale : 1), opaque_(opaque) {
    // Rounds up so that a partly used last pixel still exists: 10.2 points at scale 2 is 20.4, so
    // 21 pixels. A NaN size fails the comparisons below and, like one that is too small or too
    // large, leaves image_ as it was default-constructed.
    const double w = std::ceil(points.width * scale_), h = std::ceil(points.height * scale_);
    if (w >= 1 && h >= 1 && w <= Image::kMaxSide && h <= Image::kMaxSide)
        image_ = Image(static_cast<int>(w), static_cast<int>(h), static_cast<float>(scale_));
    if (opaque_)
        for (std::size_t i = 3; i < image_.pixels().size(); i += 4) image_.pixels()[i] = 255;
}

AffineTransform BitmapContext::deviceMatrix() const {
    return AffineTransform::concat(ctm_, AffineTransform::scale(scale_, scale_));
}

// Once a clip is set this copies its whole mask, one float per pixel.
void BitmapContext::save() { stack_.push_back({ctm_, blend_, clip_}); }

void BitmapContext::restore() {
    // A restore without a matching save changes nothing.
    if (stack_.empty()) return;
    ctm_ = stack_.back().ctm;
    blend_ = stack_.back().blend;
    clip_ = std::move(stack_.back().clip);
    stack_.pop_back();
}

// Scans four sample lines per pixel row, sorts where the edges cross each line, and counts the
// samples between crossings whose winding number is not zero. The result has one float per pixel,
// row by row. Figures wound the same way merge where they overlap; one wound the opposite way cuts
// a hole.
std::vector<float> BitmapContext::coverage(const std::vector<std::vector<Point>>& polygons) const {
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<float> cover(static_cast<std::size_t>(w) * h, 0.0f);
    if (w == 0 || h == 0) return cover;
    // Starts with the range inside out, so that with no polygons the row loop below has nothing to
    // visit.
    double minY = h, maxY = 0;
    for (const auto& poly : polygons)
        for (const Point& p : poly) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return cover;  // nothing sensible to fill
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    const int rowStart = clampToInt(std::floor(minY), 0, h), rowEnd = clampToInt(std::ceil(maxY), 0, h);
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> xs;
    constexpr float kWeight = 1.0f / (kSamples * kSamples);
    for (int row = rowStart; row < rowEnd; ++row) {
        float* line = &cover[static_cast<std::size_t>(row) * w];
        for (int s = 0; s < kSamples; ++s) {
            // The lines lie at 1/8, 3/8, 5/8 and 7/8 of the pixel's height.
            const double y = row + (s + 0.5) / kSamples;
            xs.clear();
            for (const auto& poly : polygons) {
                for (std::size_t i = 0; i < poly.size(); ++i) {
                    const Point a = poly[i], b = poly[(i + 1) % poly.size()];
                    // Counting an end that lies on the line as above it makes a vertex shared by
                    // two edges count once, and skips level edges, which would divide by zero
                    // below.
                    if ((a.y <= y) == (b.y <= y)) continue;
                    const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    xs.push_back({x, b.y > a.y ? 1 : -1});
                }
            }
            std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
            int winding = 0;
            for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
                winding += xs[i].dir;
                if (winding == 0) continue;
                // Samples at x = px + (j + 0.5) / kSamples inside [x0, x1).
                const double x0 = xs[i].x * kSamples - 0.5, x1 = xs[i + 1].x * kSamples - 0.5;
                const long first = static_cast<long>(std::ceil(std::max(x0, 0.0)));
                // The right end is excluded, so spans that touch never count a sample twice. With
                // sides at 1 and 2.5, x0 is 3.5 and x1 is 9.5, giving samples 4 to 9: all four of
                // pixel 1 and two of pixel 2. The limit of w * kSamples keeps the last index
                // inside the row.
                const long last = static_cast<long>(std::ceil(std::min(x1, static_cast<double>(w) * kSamples))) - 1;
                for (long sx = first; sx <= last; ++sx) line[sx / kSamples] += kWeight;
            }
        }
    }
    return cover;
}

// Expects src already multiplied by its alpha, with index counting pixels rather than bytes. The
// share is cut by the clip first and then weakens the source.
void BitmapContext::composite(std::size_t index, const float src[4], float cover) {
    // Nothing over a pixel leaves it as it is, except where the source replaces the destination:
    // the blends below would give back the same bytes (every pixel here is already premultiplied),
    // and most of a label's text image is such pixels.
    if (blend_ != BlendMode::Copy && src[0] == 0 && src[1] == 0 && src[2] == 0 && src[3] == 0) return;
    if (!clip_.empty()) cover *= clip_[index];
    if (cover <= 0) return;
    cover = std::min(cover, 1.0f);
    std::uint8_t* px = &image_.pixels()[index * 4];
    float dst[4] = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
    float s[4] = {src[0] * cover, src[1] * cover, src[2] * cover, src[3] * cover};
    float out[4];
    switch (blend_) {
        case BlendMode::Normal:
            // White at half cover over opaque black gives 0.5 for each colour, stored as 128,
            // while alpha stays 0.5 + 1 * 0.5 = 1.
            for (int i = 0; i < 4; ++i) out[i] = s[i] + dst[i] * (1 - s[3]);
            break;
        case BlendMode::SourceAtop:
            // Only where the destination is: its alpha stays.
            for (int i = 0; i < 3; ++i) out[i] = s[i] * dst[3] + dst[i] * (1 - s[3]);
            out[3] = dst[3];
            break;
        case BlendMode::Copy:
            // Fades from the old pixel to the source by cover, alpha included, so a clear source
            // at full cover erases the pixel.
            for (int i = 0; i < 4; ++i) out[i] = src[i] * cover + dst[i] * (1 - cover);
            break;
    }
    for (int i = 0; i < 4; ++i) px[i] = static_cast<std::uint8_t>(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255));
    // Rounding or the source can leave a colour above its alpha, which a premultiplied pixel must
    // not have.
    if (px[0] > px[3]) px[0] = px[3];
    if (px[1] > px[3]) px[1] = px[3];
    if (px[2] > px[3]) px[2] = px[3];
}

// The mask is fixed in pixels under the transform of this moment; changing the transform later
// does not move it. An empty clip_ means no clipping, whereas a path that covers nothing gives a
// full-sized mask of zeros, which blocks all drawing.
void BitmapContext::clipToPath(const Path& path) {
    auto cover = coverage(path.polygons(deviceMatrix()));
    if (clip_.empty()) {
        clip_ = std::move(cover);
    } else {
        // Multiplying means a further clip can only narrow the area; two edges of 0.5 on the same
        // pixel leave 0.25.
        for (std::size_t i = 0; i < clip_.size(); ++i) clip_[i] *= std::min(cover[i], 1.0f);
    }
}

void BitmapContext::fillPath(const Path& path, const Color& color) {
    if (!valid()) return;
    const float a = static_cast<float>(std::clamp(color.alpha, 0.0, 1.0));
    // Colours come in unmultiplied and composite wants them multiplied: red 1 at alpha 0.5 becomes
    // (0.5, 0, 0, 0.5).
    const float src[4] = {static_cast<float>(std::clamp(color.red, 0.0, 1.0)) * a,
                          static_cast<float>(std::clamp(color.green, 0.0, 1.0)) * a,
                          static_cast<float>(std::clamp(color.blue, 0.0, 1.0)) * a, a};
    const auto cover = coverage(path.polygons(deviceMatrix()));
    for (std::size_t i = 0; i < cover.size(); ++i)
        if (cover[i] > 0) composite(i, src, cover[i]);
}

void BitmapContext::fillRect(const Rect& rect, const Color& color) {
    Path p;
    p.addRect(rect);
    fillPath(p, color);
}

void BitmapContext::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    Path p;
    p.addRoundedRect(rect, radius);
    fillPath(p, color);
}

void BitmapContext::drawImage(const Image& src, const Rect& rect) {
    // Written as negated comparisons so that a NaN width or height is turned away too; both are
    // divisors further down.
    if (!valid() || src.empty() || !(rect.width > 0) || !(rect.height > 0)) return;
    const AffineTransform device = deviceMatrix();
    Path outline;
    outline.addRect(rect);
    const auto polygons = outline.polygons(device);
    if (polygons.empty()) return;
    // Only the pixels the rectangle's outline can touch: a label's text is one such draw per
    // frame it changes, and the context can be far larger than the rectangle.
    const int w = pixelWidth(), h = pixelHeight();
    const std::vector<Point>& corners = polygons.front();
    double minX = w, maxX = 0, minY = h, maxY = 0;
    for (const Point& p : corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;  // nothing sensible to draw
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int colStart = clampToInt(std::floor(minX), 0, w), colEnd = clampToInt(std::ceil(maxX), 0, w);
    const int rowStart = clampToInt(std::floor(minY), 0, h), rowEnd = clampToInt(std::ceil(maxY), 0, h);
    if (colStart >= colEnd || rowStart >= rowEnd) return;

    // Coverage. Unrotated and unsheared (every label and picture), the outline's sides lie on
    // pixel columns and rows, and a pixel's share is the samples of its row between the two sides
    // times the samples of its column between the top and bottom: the same sixteenths the general
    // scan adds up, without a buffer the size of the whole context.
    const bool upright = device.b == 0 && device.c == 0;
    std::vector<float> cover;
    std::vector<int> columnSamples, rowSamples;
    if (upright) {
        // The outline runs (x, y) -> (x + w, y) -> (x + w, y + h) -> (x, y + h).
        const double left = std::min(corners[1].x, corners[3].x) * kSamples - 0.5;
        const double right = std::max(corners[1].x, corners[3].x) * kSamples - 0.5;
        const long first = static_cast<long>(std::ceil(std::max(left, 0.0)));
        const long last = static_cast<long>(std::ceil(std::min(right, static_cast<double>(w) * kSamples))) - 1;
        // Indexed by the context's own column, unlike rowSamples and the axis tables below, which
        // start at the first touched row or column.
        columnSamples.assign(static_cast<std::size_t>(w), 0);
        for (long sx = first; sx <= last; ++sx) ++columnSamples[static_cast<std::size_t>(sx / kSamples)];
        rowSamples.assign(static_cast<std::size_t>(rowEnd - rowStart), 0);
        for (int row = rowStart; row < rowEnd; ++row)
            for (int s = 0; s < kSamples; ++s) {
                const double y = row + (s + 0.5) / kSamples;
                // Points 1 and 2 are the ends of one upright side; a sample line counts when it
                // crosses that side, by the same rule for ends as in coverage.
                if ((corners[1].y <= y) != (corners[2].y <= y)) ++rowSamples[static_cast<std::size_t>(row - rowStart)];
            }
    } else {
        cover = coverage(polygons);
    }
    constexpr float kWeight = 1.0f / (kSamples * kSamples);

    // Device pixel -> point in the rectangle -> source pixel.
    const AffineTransform toPoints = device.inverted();
    // Source pixels per point of the rectangle, so the picture is stretched to fill it on each
    // axis separately.
    const double sx = src.pixelWidth() / rect.width, sy = src.pixelHeight() / rect.height;
    const int sw = src.pixelWidth(), sh = src.pixelHeight();
    const std::uint8_t* sp = src.pixels().data();
    auto texel = [&](int x, int y, int c) {
        // Neighbours beyond the border repeat the edge texel, so the picture's rim does not fade
        // towards clear.
        x = std::clamp(x, 0, sw - 1), y = std::clamp(y, 0, sh - 1);
        return sp[(static_cast<std::size_t>(y) * sw + x) * 4 + c] / 255.0f;
    };
    // The source point of each device pixel, and its bilinear blend of the four nearest texels.
    auto sourceAt = [&](const Point& p, int& x0, int& y0, float& fx, float& fy) {
        // Texel centres lie at halves, hence the 0.5. With 4 source pixels over 4 points at scale
        // 1, the first pixel's centre 0.5 gives u = 0, an exact hit. At scale 2 it is 0.25, so u =
        // -0.25, x0 = -1 and fx = 0.75, and clamping makes both neighbours texel 0.
        const double u = (p.x - rect.x) * sx - 0.5, v = (p.y - rect.y) * sy - 0.5;
        x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        fx = static_cast<float>(u - x0), fy = static_cast<float>(v - y0);
    };
    auto blendAt = [&](int x0, int y0, float fx, float fy, float s[4]) {
        if (fx == 0 && fy == 0) {
            // On a source pixel's centre the blend below gives that pixel exactly.
            for (int c = 0; c < 4; ++c) s[c] = texel(x0, y0, c);
        } else {
            for (int c = 0; c < 4; ++c) {
                const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
                const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
                s[c] = top * (1 - fy) + bottom * fy;
            }
        }
    };
    if (!upright) {
        for (int row = rowStart; row < rowEnd; ++row)
            for (int col = colStart; col < colEnd; ++col) {
                const std::size_t i = static_cast<std::size_t>(row) * w + col;
                if (cover[i] <= 0) continue;
                int x0, y0;
                float fx, fy, s[4];
                sourceAt(toPoints.apply({static_cast<double>(col) + 0.5, static_cast<double>(row) + 0.5}), x0, y0, fx, fy);
                blendAt(x0, y0, fx, fy, s);
                composite(i, s, cover[i]);
            }
        return;
    }
    // Upright, a column's source column and a row's source row are the same all along it (the
    // transform's cross terms add only zeros), so each is worked out once.
    struct Axis {
        int at;
        float fraction;
    };
    std::vector<Axis> columns(static_cast<std::size_t>(colEnd - colStart)), rows(static_cast<std::size_t>(rowEnd - rowStart));
    for (int col = colStart; col < colEnd; ++col) {
        Axis& a = columns[static_cast<std::size_t>(col - colStart)];
        int y0;
        float fy;
        // Any row would do here, so the first is used and the vertical results are thrown away;
        // the row loop does the reverse.
        sourceAt(toPoints.apply({static_cast<double>(col) + 0.5, static_cast<double>(rowStart) + 0.5}), a.at, y0, a.fraction, fy);
    }
    for (int row = rowStart; row < rowEnd; ++row) {
        Axis& a = rows[static_cast<std::size_t>(row - rowStart)];
        int x0;
        float fx;
        sourceAt(toPoints.apply({static_cast<double>(colStart) + 0.5, static_cast<double>(row) + 0.5}), x0, a.at, fx, a.fraction);
    }
    // Where the blend takes only clear texels the pixel stays as it is (see composite), unless the
    // source replaces what is there: most of a label's text image is clear.
    const bool clearKeeps = blend_ != BlendMode::Copy;
    // Compares all four bytes at once; memcpy avoids reading them through a pointer of the wrong
    // type or alignment.
    auto clearTexel = [&](int x, int y) {
        x = std::clamp(x, 0, sw - 1), y = std::clamp(y, 0, sh - 1);
        std::uint32_t bytes;
        std::memcpy(&bytes, sp + (static_cast<std::size_t>(y) * sw + x) * 4, 4);
        return bytes == 0;
    };
    for (int row = rowStart; row < rowEnd; ++row) {
        const int rowShare = rowSamples[static_cast<std::size_t>(row - rowStart)];
        if (rowShare == 0) continue;
        const Axis r = rows[static_cast<std::size_t>(row - rowStart)];
        for (int col = colStart; col < colEnd; ++col) {
            // Two sample lines by four sample columns is 8 of 16, a share of 0.5.
            const float share = static_cast<float>(rowShare * columnSamples[static_cast<std::size_t>(col)]) * kWeight;
            if (share <= 0) continue;
            const Axis c = columns[static_cast<std::size_t>(col - colStart)];
            // Must look at the same texels blendAt would read: one on an exact hit, otherwise all
            // four, or a soft edge beside a clear texel would be lost.
            if (clearKeeps && clearTexel(c.at, r.at) &&
                ((c.fraction == 0 && r.fraction == 0) ||
                 (clearTexel(c.at + 1, r.at) && clearTexel(c.at, r.at + 1) && clearTexel(c.at + 1, r.at + 1))))
                continue;
            float s[4];
            blendAt(c.at, r.at, c.fraction, r.fraction, s);
            composite(static_cast<std::size_t>(row) * w + col, s, share);
        }
    }
}

Image BitmapContext::takeImage() {
    // Blending can lower alpha even in an opaque context, so it is set again here; a pixel erased
    // with Copy comes out black.
    if (opaque_)
        for (std::size_t i = 3; i < image_.pixels().size(); i += 4) image_.pixels()[i] = 255;
    // Leaves a default Image behind, so the pixels can be taken only once.
    return std::exchange(image_, Image());
}

}  // namespace platform::ui
