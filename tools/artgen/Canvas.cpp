/*
 * Turns shapes, text and whole canvases into pixels of one premultiplied float buffer. Hard-edged
 * shapes are tested at several points per pixel and reach the buffer through blend, which
 * composites them over what is there, so later calls cover earlier ones. Rectangles, lines,
 * outlines and glyphs are reduced to fillPolygon, while ellipses and rings go through fillCoverage
 * with a test of their own. darken, hatch and drawCanvas change the buffer directly and have to
 * keep it premultiplied. rgba8 divides the alpha out again and leaves the canvas as it was, so
 * drawing can go on afterwards.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace artgen {

// Up to 1 the factor multiplies, above 1 its excess is the share of the way to white: 0.4 shaded
// by 1.25 becomes 0.4 + 0.6 * 0.25 = 0.55. From 2 on the result stays white.
Color Color::shade(float f) const {
    if (f <= 1) return {r * f, g * f, b * f, a};
    const float t = std::min(1.0f, f - 1);
    return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a};
}

// Alpha is mixed like the colours. t is not clamped, so callers keep it between 0 and 1.
Color Color::mix(const Color& o, float t) const {
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

// All zeros is a fully transparent canvas, because the colours are stored already multiplied by
// alpha.
Canvas::Canvas(int width, int height, int scale)
    : width_(width), height_(height), scale_(scale),
      pixels_(static_cast<std::size_t>(width * scale) * static_cast<std::size_t>(height * scale) * 4, 0.0f) {}

void Canvas::blend(int px, int py, const Color& c, float coverage) {
    // Pixels off the canvas are dropped here, so shapes may reach past the border.
    if (px < 0 || py < 0 || px >= pixelWidth() || py >= pixelHeight() || coverage <= 0) return;
    float* d = &pixels_[(static_cast<std::size_t>(py) * pixelWidth() + px) * 4];
    // Source-over compositing: coverage scales the colour's alpha, so half coverage of an alpha of
    // 0.5 adds a quarter of the colour and keeps three quarters of what was there.
    const float a = c.a * coverage, inv = 1 - a;
    d[0] = c.r * a + d[0] * inv;
    d[1] = c.g * a + d[1] * inv;
    d[2] = c.b * a + d[2] * inv;
    d[3] = a + d[3] * inv;
}

// Four by four samples per pixel; `inside` takes a point in points.
template <typename Inside>
void Canvas::fillCoverage(float x0, float y0, float x1, float y1, const Color& color, Inside inside) {
    const float s = static_cast<float>(scale_);
    // The box is cut to the canvas before the loops, and the extra pixel at the far side keeps
    // rounding from losing an edge. A box wholly outside leaves an empty loop.
    const int px0 = std::max(0, static_cast<int>(std::floor(x0 * s))), py0 = std::max(0, static_cast<int>(std::floor(y0 * s)));
    const int px1 = std::min(pixelWidth(), static_cast<int>(std::ceil(x1 * s)) + 1);
    const int py1 = std::min(pixelHeight(), static_cast<int>(std::ceil(y1 * s)) + 1);
    for (int py = py0; py < py1; ++py)
        for (int px = px0; px < px1; ++px) {
            // The samples sit at eighths of a pixel (1/8, 3/8, 5/8, 7/8) in both directions, so
            // coverage comes in steps of 1/16.
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside((px + (sx + 0.5f) / 4) / s, (py + (sy + 0.5f) / 4) / s)) ++hits;
            if (hits) blend(px, py, color, hits / 16.0f);
        }
}

void Canvas::fillPolygon(const std::vector<Pt>& pts, const Color& color) {
    // Scanlines at the sample rows: the crossings of each row pair up into spans (even-odd), and
    // every sample column inside a span counts towards its pixel's coverage.
    if (pts.size() < 3) return;
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Pt& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Sample columns per point: 4 at scale 1, 8 at scale 2.
    const float s = static_cast<float>(scale_), sub = 4 * s;
    const int py0 = std::max(0, static_cast<int>(std::floor(y0 * s)));
    const int py1 = std::min(pixelHeight(), static_cast<int>(std::ceil(y1 * s)) + 1);
    const int px0 = std::max(0, static_cast<int>(std::floor(x0 * s)));
    const int px1 = std::min(pixelWidth(), static_cast<int>(std::ceil(x1 * s)) + 1);
    // A polygon beside the canvas ends here, before a negative width could become the size of the
    // hit counters.
    if (px0 >= px1) return;
    // Hits of pixel px at hits[px - px0].
    std::vector<int> hits(static_cast<std::size_t>(px1 - px0));
    std::vector<float> crossings;
    for (int py = py0; py < py1; ++py) {
        std::fill(hits.begin(), hits.end(), 0);
        // Starts as an empty range, so a pixel row without a hit blends nothing.
        int minPx = px1, maxPx = -1;
        for (int sy = 0; sy < 4; ++sy) {
            const float y = (py + (sy + 0.5f) / 4) / s;
            crossings.clear();
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const Pt &a = pts[i], &b = pts[j];
                // The two comparisons treat a vertex on the sample row as lying on one side, so it
                // is not counted twice and the crossings come in pairs. Horizontal edges fail the
                // test, which also keeps the division from meeting a zero height.
                if ((a.y > y) != (b.y > y)) crossings.push_back((b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x);
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                // Samples j sit at x = (j + 0.5) / sub; inside when crossings[k] <= x < crossings[k + 1].
                const int j0 = std::max(px0 * 4, static_cast<int>(std::ceil(crossings[k] * sub - 0.5f)));
                const int j1 = std::min(px1 * 4, static_cast<int>(std::ceil(crossings[k + 1] * sub - 0.5f)));
                // At scale 1 a span from 1.0 to 2.5 covers samples 4 to 9: pixel 1 gets four hits
                // and pixel 2 gets two. Spans are half open, so shapes sharing an edge do not both
                // claim a sample on it.
                for (int jx = j0; jx < j1; ++jx) ++hits[static_cast<std::size_t>(jx / 4 - px0)];
                if (j0 < j1) minPx = std::min(minPx, j0 / 4), maxPx = std::max(maxPx, (j1 - 1) / 4);
            }
        }
        // Blending waits until all four sample rows are counted, so a translucent colour is
        // composited once per pixel and not once per row.
        for (int px = minPx; px <= maxPx; ++px)
            if (int n = hits[static_cast<std::size_t>(px - px0)]) blend(px, py, color, n / 16.0f);
    }
}

void Canvas::fillRect(float x, float y, float w, float h, const Color& color) {
    fillPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, color);
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, const Color& color) {
    // The radii divide in the test below, so an empty ellipse has to stop here.
    if (rx <= 0 || ry <= 0) return;
    fillCoverage(cx - rx, cy - ry, cx + rx, cy + ry, color, [&](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    });
}

void Canvas::fillSoftEllipse(float cx, float cy, float rx, float ry, const Color& color) {
    if (rx <= 0 || ry <= 0) return;
    const float s = static_cast<float>(scale_);
    const int px0 = std::max(0, static_cast<int>(std::floor((cx - rx) * s)));
    const int py0 = std::max(0, static_cast<int>(std::floor((cy - ry) * s)));
    const int px1 = std::min(pixelWidth(), static_cast<int>(std::ceil((cx + rx) * s)) + 1);
    const int py1 = std::min(pixelHeight(), static_cast<int>(std::ceil((cy + ry) * s)) + 1);
    for (int py = py0; py < py1; ++py)
        for (int px = px0; px < px1; ++px) {
            // One sample at the pixel centre is enough, since the opacity fades to nothing before
            // the edge.
            const float dx = ((px + 0.5f) / s - cx) / rx, dy = ((py + 0.5f) / s - cy) / ry;
            const float t = 1 - std::sqrt(dx * dx + dy * dy);
            // Smoothstep of the distance from the edge: full at the centre, 0.5 halfway out, and
            // level at both ends so no rim shows.
            if (t > 0) blend(px, py, color, t * t * (3 - 2 * t));
        }
}

void Canvas::fillRing(float cx, float cy, float rx, float ry, float thickness, const Color& color) {
    // Both inner radii shrink by the same proportion. With radii 46 and 26 and a thickness of 4
    // the hole measures 42 by about 23.7, so the band is thinner above and below than at the
    // sides. rx must not be 0.
    const float irx = rx - thickness, iry = ry - thickness * ry / rx;
    fillCoverage(cx - rx, cy - ry, cx + rx, cy + ry, color, [&](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy > 1) return false;
        // A band as thick as the radius leaves no hole, so the whole ellipse is filled.
        if (irx <= 0 || iry <= 0) return true;
        const float ix = (x - cx) / irx, iy = (y - cy) / iry;
        return ix * ix + iy * iy > 1;
    });
}

void Canvas::strokeLine(Pt a, Pt b, float width, const Color& color) {
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction to take the normal from, and draws nothing.
    if (len <= 0) return;
    // The normal at half the width, added on one side and subtracted on the other. A level line at
    // y = 29 with width 3 covers 27.5 to 30.5; its ends are cut flat at a and b.
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    fillPolygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, color);
}

void Canvas::strokePolygon(const std::vector<Pt>& pts, float width, const Color& color) {
    // The outline as one even-odd shape: the polygon minus its inset copy, so corners do not
    // blend twice.
    if (pts.size() < 3) return;
    // The mean of the corners is the point the inset moves towards, so the shape should be convex
    // or close to it.
    float cx = 0, cy = 0;
    for (const Pt& p : pts) cx += p.x, cy += p.y;
    cx /= pts.size(), cy /= pts.size();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Pt a = pts[i], b = pts[(i + 1) % pts.size()];
        auto inset = [&](Pt p) {
            const float dx = cx - p.x, dy = cy - p.y, d = std::sqrt(dx * dx + dy * dy);
            // The corner moves by the width towards the centre, not at right angles to the edge,
            // so a square's band is about 0.71 of the width. Corners nearer than that stop at the
            // centre instead of passing it, which also avoids dividing by 0.
            return d <= width ? Pt{cx, cy} : Pt{p.x + dx / d * width, p.y + dy / d * width};
        };
        // One quad per edge. Neighbours meet along the line from a corner to its inset, so their
        // areas do not overlap.
        fillPolygon({a, b, inset(b), inset(a)}, color);
    }
}

namespace {
// 5 x 7 glyphs, one string of 7 rows of 5 columns each ('#' is ink).
const std::map<char, const char*>& font() {
    // drawText reads 35 characters of each string, so a new glyph needs exactly that many.
    // Capitals suffice, as text is upper-cased before the lookup.
    static const std::map<char, const char*> glyphs = {
        {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...#####.#...##...##...#####."},
        {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
        {'E', "######....####.#....#....#....#####"}, {'F', "######....####.#....#....#....#...."},
        {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...#######...##...##...##...#"},
        {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
        {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
        {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
        {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
        {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
        {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
        {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
        {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
        {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
        {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
        {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
        {'4', "...#...##..#.#.#..######...#....#.."}, {'5', "######....####.....#....##...#.###."},
        {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
        {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
        {'?', ".###.#...#....#...#...#.........#.."}, {'+', ".......#....#..#####..#....#......."},
        {'-', "...............#####..............."}, {' ', "..................................."},
    };
    return glyphs;
}
}  // namespace

float Canvas::textWidth(const std::string& text, float px) {
    // Each character takes 5 columns and a gap, and the last gap is left off: two characters at px
    // 2 are (12 - 1) * 2 = 22 points wide.
    return text.empty() ? 0 : (static_cast<float>(text.size()) * 6 - 1) * px;
}

void Canvas::drawText(const std::string& text, float x, float y, float px, const Color& color) {
    for (char ch : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto it = font().find(c);
        if (it == font().end()) {
            // The box has the size of a glyph, so the spacing holds. The loop goes byte by byte: a
            // UTF-8 character of two bytes draws two boxes.
            strokePolygon({{x, y}, {x + 5 * px, y}, {x + 5 * px, y + 7 * px}, {x, y + 7 * px}}, px, color);
        } else {
            const char* rows = it->second;
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 5; ++k)
                    if (rows[r * 5 + k] == '#') fillRect(x + k * px, y + r * px, px, px, color);
        }
        x += 6 * px;
    }
}

void Canvas::drawLabel(const std::string& text, float cx, float cy, float px, const Color& color) {
    const float w = textWidth(text, px), h = textHeight(px);
    // Rounding down puts plate and text on whole points, which keeps the font's squares sharp.
    // "NEW" at px 2 around x = 50 is 34 wide: text from 33, plate from 31 to 69.
    fillRect(std::floor(cx - w / 2 - px), std::floor(cy - h / 2 - px), std::ceil(w + 2 * px), std::ceil(h + 2 * px),
             Color::rgb(20, 20, 24, 0.8f));
    drawText(text, std::floor(cx - w / 2), std::floor(cy - h / 2), px, color);
}

void Canvas::darken(float f) {
    // Scaling the premultiplied colour alone is enough, since alpha stays and empty pixels are 0
    // already.
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
        for (int c = 0; c < 3; ++c) pixels_[i + c] *= f;
}

void Canvas::hatch(float period, float lineWidth, const Color& color) {
    const float s = static_cast<float>(scale_);
    for (int py = 0; py < pixelHeight(); ++py)
        for (int px = 0; px < pixelWidth(); ++px) {
            const std::size_t i = (static_cast<std::size_t>(py) * pixelWidth() + px) * 4;
            const float a = pixels_[i + 3];
            if (a <= 0) continue;
            // px + py is constant along a diagonal, and dividing by the scale keeps the stripes
            // equally wide in points. With period 6 and width 2.5 at scale 1, remainders 0, 1 and
            // 2 are painted and 3, 4 and 5 are left.
            const float d = std::fmod((px + py + 1) / s, period);
            if (d >= lineWidth) continue;
            // Only where something is drawn, keeping its coverage.
            const float ca = color.a * a;
            for (int c = 0; c < 3; ++c) pixels_[i + c] = (&color.r)[c] * ca + pixels_[i + c] * (1 - color.a);
        }
}

void Canvas::drawCanvas(const Canvas& other, int x, int y) {
    const int ox = x * scale_, oy = y * scale_;
    for (int py = 0; py < other.pixelHeight(); ++py)
        for (int px = 0; px < other.pixelWidth(); ++px) {
            const int tx = ox + px, ty = oy + py;
            if (tx < 0 || ty < 0 || tx >= pixelWidth() || ty >= pixelHeight()) continue;
            const float* s = &other.pixels_[(static_cast<std::size_t>(py) * other.pixelWidth() + px) * 4];
            float* d = &pixels_[(static_cast<std::size_t>(ty) * pixelWidth() + tx) * 4];
            const float inv = 1 - s[3];
            // The source is premultiplied already, so it is added as it stands; going through
            // blend would apply its alpha a second time.
            for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * inv;
        }
}

std::vector<std::uint8_t> Canvas::rgba8() const {
    std::vector<std::uint8_t> out(pixels_.size());
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        const float a = pixels_[i + 3];
        if (a <= 0) continue;  // fully transparent stays 0, 0, 0, 0
        // Takes the alpha back out: a half-covered white pixel is stored as 0.5 in all four
        // channels and leaves as 255, 255, 255, 128. Skipping empty pixels above also avoids a
        // division by 0.
        for (int c = 0; c < 3; ++c) out[i + c] = byte(pixels_[i + c] / a);
        out[i + 3] = byte(a);
    }
    return out;
}

}  // namespace artgen
