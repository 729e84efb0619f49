/*
 * Draws laid-out text, rectangles and ready-made coverage into an image's premultiplied RGBA
 * pixels. Drawing calls turn shapes into masks with one coverage byte per pixel; the masks are
 * then painted as shadow, fill and stroke in that order, with the clip applied to each blended
 * pixel. Glyph shapes come from FreeType through a shared cache. Positions arrive in points and
 * become pixels once the translation is added and the target's scale applied. Paints, shadow, clip
 * and translation form one state that is saved and restored as a whole, and a clip can just be
 * narrowed until an older state returns.
 */
#include "platform/ui/TextCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/ui/TextFaces.h"

namespace platform::ui {

// Coverage over a rectangle of the target's pixels; it may reach past the target's edges.
struct TextCanvas::Mask {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<std::uint8_t> coverage;

    bool empty() const { return width <= 0 || height <= 0; }
    void allocate(int left, int top, int right, int bottom) {
        // Right and bottom are exclusive: left 3 and right 7 cover the four pixels 3 to 6. Edges
        // in reverse order give an empty mask.
        x0 = left, y0 = top, width = std::max(0, right - left), height = std::max(0, bottom - top);
        coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }
    std::uint8_t at(int x, int y) const {
        // Coordinates are the target's pixels, and what lies outside the mask counts as uncovered.
        x -= x0, y -= y0;
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return coverage[static_cast<std::size_t>(y) * width + x];
    }
    // Adds coverage as the union of two independent shapes would.
    void add(int x, int y, std::uint8_t value) {
        x -= x0, y -= y0;
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t& c = coverage[static_cast<std::size_t>(y) * width + x];
        // The new shape covers its share of what is still bare: 128 added to 128 gives 191, and
        // the result cannot pass 255.
        c = static_cast<std::uint8_t>(c + value * (255 - c) / 255);
    }
};

namespace {
// Left and top lead from the pen's whole pixel to the bitmap's upper left corner, with y growing
// downwards. Rows are packed without padding, one coverage byte per pixel.
struct GlyphBitmap {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> pixels;
};

// How far past the target glyphs are still rasterised, in pixels: past this they cannot show.
constexpr int kCullMargin = 4;
// Masks larger than this many pixels are not made (a blur or a stroke gone wild).
constexpr long long kMaxMaskPixels = 64LL * 1024 * 1024;

FT_Stroker_LineJoin ftJoin(LineJoin join) {
    switch (join) {
        case LineJoin::Round: return FT_STROKER_LINEJOIN_ROUND;
        case LineJoin::Bevel: return FT_STROKER_LINEJOIN_BEVEL;
        default: return FT_STROKER_LINEJOIN_MITER;
    }
}

// Renders one glyph with its pen at the origin shifted right by `shiftX` pixels (under one);
// strokeRadius > 0 strokes its outline instead.
bool rasterise(const detail::Face& face, unsigned index, double shiftX, double strokeRadius, LineJoin join,
               GlyphBitmap& out) {
    // Hinting is off to match the unhinted advances the layout measures with, and embedded bitmaps
    // are refused because stroking needs an outline.
    if (FT_Load_Glyph(face.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
    FT_Glyph glyph = nullptr;
    // This glyph is a copy that must be released on each way out. The stroke and bitmap calls
    // below replace it when they succeed, and on failure it is still ours to release.
    if (FT_Get_Glyph(face.face->glyph, &glyph) != 0) return false;
    if (strokeRadius > 0) {
        FT_Stroker stroker = detail::FontLibrary::shared().stroker();
        if (!stroker || glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            FT_Done_Glyph(glyph);
            return false;
        }
        // The radius is in 64ths of a pixel, so 1.5 pixels becomes 96, and it is capped at 256
        // pixels. The last argument is a miter limit of 4 in 16.16 fixed point.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(std::min(strokeRadius, 256.0) * 64)),
                       FT_STROKER_LINECAP_ROUND, ftJoin(join), 4 << 16);
        if (FT_Glyph_Stroke(&glyph, stroker, 1) != 0) {
            FT_Done_Glyph(glyph);
            return false;
        }
    }
    // The shift is also in 64ths: a quarter of a pixel is 16.
    FT_Vector origin{static_cast<FT_Pos>(std::lround(shiftX * 64)), 0};
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bm = bitmapGlyph->bitmap;
    out.left = bitmapGlyph->left;
    // FreeType counts the top upwards from the baseline, so a glyph reaching 12 rows above it is
    // stored as -12.
    out.top = -bitmapGlyph->top;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.rows);
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    // Source rows may carry padding, so they are copied one at a time. A blank glyph such as a
    // space has no buffer and copies nothing.
    for (int r = 0; r < out.rows && bm.buffer; ++r)
        std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(r) * pitch, out.width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(r) * out.width);
    FT_Done_Glyph(glyph);
    return true;
}

// Rendered glyphs by face, glyph, quarter-pixel position, stroke and join, for the main thread.
// Labels redraw the same few glyphs over and over; the cache is emptied when it grows large.
class GlyphCache {
public:
    static constexpr int kSubpixelSteps = 4;
    static GlyphCache& shared() {
        static GlyphCache cache;
        return cache;
    }
    // The glyph with its pen at (0, 0) plus the step's fraction of a pixel; null when it cannot
    // be drawn.
    std::shared_ptr<const GlyphBitmap> glyph(const detail::Face& face, unsigned index, int step, double strokeRadius,
                                             LineJoin join) {
        // The library keeps one face for each file and pixel size, so the face's address stands
        // for both. A radius of 0 marks a filled glyph.
        const Key key{&face, index, step, std::lround(strokeRadius * 64), static_cast<int>(join)};
        if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
        // Bitmaps are shared pointers, so those a caller has already collected for a run outlive
        // this clearing.
        if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
        auto bitmap = std::make_shared<GlyphBitmap>();
        // A failure is stored as null, so a glyph that cannot be drawn is not tried again until
        // the cache is emptied.
        if (!rasterise(face, index, static_cast<double>(step) / kSubpixelSteps, strokeRadius, join, *bitmap)) bitmap.reset();
        glyphs_.emplace(key, bitmap);
        return bitmap;
    }

private:
    static constexpr std::size_t kMaxGlyphs = 8192;
    struct Key {
        const detail::Face* face;
        unsigned index;
        int step;
        long radius;
        int join;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        // Each field is mixed into the running value in turn, so keys that swap two values tend to
        // land apart. A field added to Key belongs here as well, to spread the entries.
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::hash<const void*>()(k.face);
            for (long v : {static_cast<long>(k.index), static_cast<long>(k.step), k.radius, static_cast<long>(k.join)})
                h = h * 1000003u ^ std::hash<long>()(v);
            return h;
        }
    };
    std::unordered_map<Key, std::shared_ptr<const GlyphBitmap>, Hash> glyphs_;
};

// Coverage of [lo, hi) over the pixel [p, p + 1).
double overlap(double lo, double hi, int p) { return std::clamp(std::min(hi, p + 1.0) - std::max(lo, double(p)), 0.0, 1.0); }

// One-dimensional Gaussian weights for the deviation, out to three deviations.
std::vector<float> gaussian(double sigma) {
    // A deviation of 2 gives a radius of 6 and 13 weights. The deviation must be above zero, since
    // its square is a divisor below.
    const int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> weights(static_cast<std::size_t>(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += weights[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Scaling the sum to one keeps the inside of a large solid shape at full coverage after the
    // blur.
    for (float& w : weights) w = static_cast<float>(w / sum);
    return weights;
}
}  // namespace

// Drawing goes straight into the caller's image, which must outlive the canvas.
TextCanvas::TextCanvas(Image& target) : target_(target) {}

// The copy includes the clip, which takes one byte per target pixel once it is set.
void TextCanvas::save() { stack_.push_back(state_); }

void TextCanvas::restore() {
    // A restore without a matching save changes nothing.
    if (stack_.empty()) return;
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void TextCanvas::translate(double dx, double dy) {
    // Offsets are in points and add up over calls; if either is not finite, the pair is ignored.
    if (std::isfinite(dx) && std::isfinite(dy)) state_.tx += dx, state_.ty += dy;
}

// A paint holds a colour or a pattern, so setting one drops the other. An empty colour leaves
// neither, and fills then draw nothing.
void TextCanvas::setFillColor(std::optional<Color> color) { state_.fill = Paint{color, std::nullopt}; }
void TextCanvas::setFillPattern(Pattern pattern) { state_.fill = Paint{std::nullopt, std::move(pattern)}; }
void TextCanvas::setStrokeColor(Color color) { state_.stroke = color; }
// A width of zero, which also replaces negative and non-finite values, turns stroking off for both
// rectangles and glyphs.
void TextCanvas::setLineWidth(double width) { state_.lineWidth = std::isfinite(width) && width > 0 ? width : 0; }
void TextCanvas::setLineJoin(LineJoin join) { state_.join = join; }
void TextCanvas::setTextDrawingMode(TextDrawingMode mode) { state_.mode = mode; }
void TextCanvas::setShadow(const Shadow& shadow) {
    state_.shadow = shadow;
    // One bad offset resets both. A negative or non-finite blur becomes 0, which gives a
    // hard-edged shadow.
    if (!std::isfinite(shadow.offsetX) || !std::isfinite(shadow.offsetY)) state_.shadow.offsetX = state_.shadow.offsetY = 0;
    if (!(std::isfinite(shadow.blur) && shadow.blur > 0)) state_.shadow.blur = 0;
}

void TextCanvas::fillRect(const Rect& rect) {
    const double s = target_.scale();
    const double l = (rect.x + state_.tx) * s, t = (rect.y + state_.ty) * s;
    const double r = l + rect.width * s, b = t + rect.height * s;
    // The negated comparison drops NaN along with empty and negative sizes.
    if (!(r > l && b > t) || !std::isfinite(r) || !std::isfinite(b)) return;
    Mask mask;
    // The mask is cut one pixel beyond the target's edges, so a huge rectangle costs little more
    // than the target itself: with a target 100 pixels wide, a right edge at 500 becomes 101.
    const int left = std::max(static_cast<int>(std::floor(std::max(l, -1.0))), -1);
    const int top = std::max(static_cast<int>(std::floor(std::max(t, -1.0))), -1);
    const int right = static_cast<int>(std::ceil(std::min(r, target_.pixelWidth() + 1.0)));
    const int bottom = static_cast<int>(std::ceil(std::min(b, target_.pixelHeight() + 1.0)));
    mask.allocate(left, top, right, bottom);
    // A pixel's coverage is the product of its horizontal and vertical overlap. Edges at 1.5 and 3
    // give pixel 1 half coverage, stored as 128, and pixel 2 the full 255.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            mask.add(x, y, static_cast<std::uint8_t>(std::lround(overlap(l, r, x) * overlap(t, b, y) * 255)));
    paintMasks(&mask, &state_.fill, nullptr);
}

void TextCanvas::strokeRect(const Rect& rect) {
    const double half = state_.lineWidth / 2;
    if (half <= 0) return;
    // The outline is the outer rectangle less the inner one: four bands around the rectangle.
    const Rect outer{rect.x - half, rect.y - half, rect.width + 2 * half, rect.height + 2 * half};
    const double band = 2 * half;
    // The bands borrow the fill paint, so the caller's fill has to come back afterwards.
    save();
    setFillColor(state_.stroke);
    fillRect({outer.x, outer.y, outer.width, band});
    fillRect({outer.x, outer.y + outer.height - band, outer.width, band});
    // The side bands fit between the top and bottom ones, so corners are not painted twice, which
    // would show with a translucent colour. A 100 by 50 rectangle with a line of 2 has an outer
    // height of 52 and sides 48 high. A rectangle too low for sides gives them a negative height,
    // which fillRect drops.
    fillRect({outer.x, outer.y + band, band, outer.height - 2 * band});
    fillRect({outer.x + outer.width - band, outer.y + band, band, outer.height - 2 * band});
    restore();
}

void TextCanvas::drawGlyphRun(const GlyphRun& run, double x, double baseline) { drawGlyphs(run, x, baseline, state_.fill); }

// Defined here because destroying the pending clip needs the complete Mask type.
TextCanvas::~TextCanvas() = default;

TextCanvas::Mask TextCanvas::unite(const Mask& a, const Mask& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    Mask out;
    // The result spans the smallest box around both masks, including the gap between them, which
    // stays uncovered.
    out.allocate(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x0 + a.width, b.x0 + b.width),
                 std::max(a.y0 + a.height, b.y0 + b.height));
    for (const Mask* m : {&a, &b})
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x) out.add(m->x0 + x, m->y0 + y, m->coverage[static_cast<std::size_t>(y) * m->width + x]);
    return out;
}

void TextCanvas::drawLine(const TextLine& line, double x, double baseline) {
    // Clipping run by run would intersect the runs, and separate words would leave nothing.
    // drawGlyphs therefore adds to the pending mask while one exists.
    if (state_.mode == TextDrawingMode::Clip) {
        // The glyphs of every run together become the clip.
        pendingClip_ = std::make_unique<Mask>();
        for (const GlyphRun& run : line.runs) drawGlyphs(run, x, baseline, state_.fill);
        const Mask clip = std::move(*pendingClip_);
        pendingClip_.reset();
        // A line without visible glyphs gives an empty mask, and clipping to that hides whatever
        // is drawn until the state is restored.
        clipTo(clip);
        return;
    }
    for (const GlyphRun& run : line.runs) {
        Paint paint = state_.fill;
        // A run's own colour wins over the canvas fill, even when that fill is a pattern.
        if (run.attributes && run.attributes->color) paint = Paint{run.attributes->color, std::nullopt};
        drawGlyphs(run, x, baseline, paint);
        if (!run.attributes || run.attributes->underline == UnderlineStyle::None || state_.mode == TextDrawingMode::Clip)
            continue;
        const UnderlineStyle style = run.attributes->underline;
        const double thickness = style == UnderlineStyle::Thick ? 2 : 1;
        // Glyph positions are measured from the line's start, so the first glyph gives the
        // underline's left end.
        const double left = x + (run.glyphs.empty() ? run.x : run.glyphs.front().x);
        save();
        state_.fill = paint;
        // The underline casts no shadow of its own; the restore brings the shadow back for the
        // next run. It takes the fill paint even when the text is just stroked.
        state_.shadow = {};
        // From 2 points below the baseline down, so a whole-point baseline gives crisp rows.
        fillRect({left, baseline + 2, run.width, thickness});
        if (style == UnderlineStyle::Double) fillRect({left, baseline + 5, run.width, thickness});
        restore();
    }
}

void TextCanvas::drawFrame(const TextFrame& frame, const Rect& rect, double flush) {
    // Lines and baselines are matched by index, and a line without a baseline is not drawn.
    for (std::size_t i = 0; i < frame.lines.size() && i < frame.baselines.size(); ++i) {
        const TextLine& line = frame.lines[i];
        // Flush runs from 0 for left through 0.5 for centred to 1 for right, within the
        // rectangle's width.
        drawLine(line, rect.x + line.penOffsetForFlush(flush, rect.width), rect.y + frame.baselines[i]);
    }
}

void TextCanvas::drawGlyphs(const GlyphRun& run, double x, double baseline, const Paint& fill) {
    if (run.isInlineImage() || run.glyphs.empty() || target_.empty()) return;
    const double s = target_.scale();
    if (!(std::isfinite(run.font.pointSize) && run.font.pointSize > 0)) return;
    // The face is opened at the size in target pixels, so 17 points at scale 2 uses a 34-pixel
    // face and glyphs are not stretched.
    const detail::Face* face = detail::FontLibrary::shared().face(run.font.filePath(), run.font.pointSize * s);
    if (!face) return;
    const TextDrawingMode mode = state_.mode;
    // A clip needs the filled shapes whatever the paint is, while a fill without colour or pattern
    // would be wasted work.
    const bool wantFill = mode == TextDrawingMode::Clip || ((mode == TextDrawingMode::Fill || mode == TextDrawingMode::FillStroke) && !fill.isNone());
    const bool wantStroke = (mode == TextDrawingMode::Stroke || mode == TextDrawingMode::FillStroke) && state_.lineWidth > 0;
    if (!wantFill && !wantStroke) return;
    // The stroke is centred on the outline, so the radius is half the line width: 3 points at
    // scale 2 gives 3 pixels.
    const double radius = state_.lineWidth * s / 2;
    // Glyphs further out than this cannot reach the target, even through the shadow.
    const double reach = face->pixels * 2 + radius + kCullMargin +
                         (state_.shadow.color ? state_.shadow.blur * s * 1.5 + std::max(std::abs(state_.shadow.offsetX), std::abs(state_.shadow.offsetY)) * s : 0);

    struct Placed {
        std::shared_ptr<const GlyphBitmap> bitmap;
        int x, y;  // the pen's whole pixel
    };
    std::vector<Placed> fills, strokes;
    for (const Glyph& g : run.glyphs) {
        const double px = (state_.tx + x + g.x) * s, py = (state_.ty + baseline + g.y) * s;
        // This also keeps the conversions to int below within range, since what is left lies near
        // the target.
        if (!std::isfinite(px) || !std::isfinite(py) || px < -reach || px > target_.pixelWidth() + reach ||
            py < -reach || py > target_.pixelHeight() + reach)
            continue;
        // The pen is split into a whole pixel and a quarter step. 10.3 becomes pixel 10 with step
        // 1; 10.9 rounds to step 4, which carries over to pixel 11 with step 0. Using floor makes
        // this hold left of zero too: -0.3 becomes pixel -1 with step 3.
        const double whole = std::floor(px);
        int step = static_cast<int>(std::lround((px - whole) * GlyphCache::kSubpixelSteps));
        const int ix = static_cast<int>(whole) + step / GlyphCache::kSubpixelSteps;
        step %= GlyphCache::kSubpixelSteps;
        // Vertically the pen snaps to whole pixels, so the glyphs of a line share a crisp baseline
        // and the cache needs no vertical steps.
        const int iy = static_cast<int>(std::lround(py));
        if (wantFill)
            if (auto b = GlyphCache::shared().glyph(*face, g.index, step, 0, state_.join)) fills.push_back({b, ix, iy});
        // Glyphs that come back null are left out, so the mask builder can use each bitmap without
        // a test.
        if (wantStroke)
            if (auto b = GlyphCache::shared().glyph(*face, g.index, step, radius, state_.join)) strokes.push_back({b, ix, iy});
    }
    // Merges a run's glyphs into one mask before painting, so overlapping glyphs do not show
    // darker in a translucent colour. The box grows from the first glyph's corner to take in each
    // bitmap.
    auto build = [](const std::vector<Placed>& placed, Mask& mask) {
        if (placed.empty()) return;
        int l = placed[0].x + placed[0].bitmap->left, t = placed[0].y + placed[0].bitmap->top, r = l, b = t;
        for (const Placed& p : placed) {
            const GlyphBitmap& g = *p.bitmap;
            l = std::min(l, p.x + g.left), t = std::min(t, p.y + g.top);
            r = std::max(r, p.x + g.left + g.width), b = std::max(b, p.y + g.top + g.rows);
        }
        // An oversized run leaves its mask empty, and that part is then not painted.
        if (static_cast<long long>(r - l) * (b - t) > kMaxMaskPixels) return;
        mask.allocate(l, t, r, b);
        for (const Placed& p : placed) {
            const GlyphBitmap& g = *p.bitmap;
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const std::uint8_t v = g.pixels[static_cast<std::size_t>(y) * g.width + x];
                    if (v) mask.add(p.x + g.left + x, p.y + g.top + y, v);
                }
        }
    };
    Mask fillMask, strokeMask;
    build(fills, fillMask);
    build(strokes, strokeMask);
    if (mode == TextDrawingMode::Clip) {
        // Inside drawLine the shapes are gathered for the whole line; a run drawn on its own
        // narrows the clip at once.
        if (pendingClip_) *pendingClip_ = unite(*pendingClip_, fillMask);
        else clipTo(fillMask);
        return;
    }
    paintMasks(wantFill && !fillMask.empty() ? &fillMask : nullptr, &fill, wantStroke && !strokeMask.empty() ? &strokeMask : nullptr);
}

void TextCanvas::drawCoverage(const Image* fill, const Image* stroke) {
    const double s = target_.scale();
    // The translation is rounded to whole pixels, so the coverage images are copied pixel for
    // pixel without resampling; their own scale is not consulted.
    const int dx = static_cast<int>(std::lround(state_.tx * s)), dy = static_cast<int>(std::lround(state_.ty * s));
    auto maskOf = [&](const Image* image) {
        Mask m;
        if (!image || image->empty()) return m;
        m.allocate(dx, dy, dx + image->pixelWidth(), dy + image->pixelHeight());
        const auto& px = image->pixels();
        // Just the fourth byte of each pixel, its alpha, counts as coverage; the image's colours
        // are ignored.
        for (std::size_t i = 0; i < m.coverage.size(); ++i) m.coverage[i] = px[i * 4 + 3];
        return m;
    };
    const Mask fillMask = maskOf(fill), strokeMask = maskOf(stroke);
    if (state_.mode == TextDrawingMode::Clip) {
        // The stroke image plays no part in a clip. A null or empty fill image gives an empty
        // mask, which hides later drawing.
        clipTo(fillMask);
        return;
    }
    paintMasks(fillMask.empty() ? nullptr : &fillMask, &state_.fill, strokeMask.empty() ? nullptr : &strokeMask);
}

void TextCanvas::paintMasks(const Mask* fillMask, const Paint* fill, const Mask* strokeMask) {
    // Dropping an unpainted fill here also keeps it out of the shadow.
    if (fillMask && (!fill || fill->isNone())) fillMask = nullptr;
    if (!fillMask && !strokeMask) return;
    const Shadow& shadow = state_.shadow;
    if (shadow.color && shadow.color->alpha > 0) {
        const double s = target_.scale();
        // What the drawing covers, blurred by a Gaussian of half the blur's deviation, twice over
        // (rows, then columns).
        Mask shape;
        // Starts at the corner of whichever mask exists, then grows the box to hold both.
        int l = fillMask ? fillMask->x0 : strokeMask->x0, t = fillMask ? fillMask->y0 : strokeMask->y0;
        int r = l, b = t;
        for (const Mask* m : {fillMask, strokeMask})
            if (m) l = std::min(l, m->x0), t = std::min(t, m->y0), r = std::max(r, m->x0 + m->width), b = std::max(b, m->y0 + m->height);
        // A blur of 4 points at scale 2 gives a deviation of 4 pixels, hence a radius of 12 and 25
        // weights. At 0.1 or less a single weight of 1 leaves the shape sharp, and the cap of 128
        // limits the cost.
        const double sigma = shadow.blur * s / 2;
        const std::vector<float> weights = sigma > 0.1 ? gaussian(std::min(sigma, 128.0)) : std::vector<float>{1.0f};
        // The box grows by the kernel's radius on each side, so the soft edge has room to fade
        // out.
        const int pad = static_cast<int>(weights.size() / 2);
        // A shadow too large to build is skipped, and the fill and stroke are still painted.
        if (static_cast<long long>(r - l + 2 * pad) * (b - t + 2 * pad) <= kMaxMaskPixels) {
            shape.allocate(l - pad, t - pad, r + pad, b + pad);
            const int w = shape.width, h = shape.height;
            // Scratch kept between passes: a fresh large buffer each time costs more than the blur.
            static thread_local std::vector<float> a, tmp;
            // The buffers keep their contents from the last use, so both are cleared to zero
            // first.
            a.assign(static_cast<std::size_t>(w) * h, 0);
            tmp.assign(a.size(), 0);
            for (const Mask* m : {fillMask, strokeMask}) {
                if (!m) continue;
                for (int y = 0; y < m->height; ++y)
                    for (int x = 0; x < m->width; ++x) {
                        float& c = a[static_cast<std::size_t>(y + m->y0 - shape.y0) * w + (x + m->x0 - shape.x0)];
                        const float v = m->coverage[static_cast<std::size_t>(y) * m->width + x] / 255.0f;
                        // Joins fill and stroke as Mask::add does, so pixels under both stay at 1
                        // or below.
                        c = c + v * (1 - c);
                    }
            }
            // Rows, then columns; the kernel is cut at the mask's edges, where nothing lies.
            std::vector<char> rowUsed(static_cast<std::size_t>(h), 0);
            // Blank rows are skipped in both passes; their rows in tmp are already zero, which is
            // what blurring them would give.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w && !rowUsed[static_cast<std::size_t>(y)]; ++x)
                    rowUsed[static_cast<std::size_t>(y)] = a[static_cast<std::size_t>(y) * w + x] > 0;
            for (int y = 0; y < h; ++y) {
                if (!rowUsed[static_cast<std::size_t>(y)]) continue;
                const float* row = a.data() + static_cast<std::size_t>(y) * w;
                float* out = tmp.data() + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    // The kernel's range is trimmed so that x + k stays within the row.
                    const int from = std::max(-pad, -x), to = std::min(pad, w - 1 - x);
                    float sum = 0;
                    for (int k = from; k <= to; ++k) sum += row[x + k] * weights[static_cast<std::size_t>(k + pad)];
                    out[x] = sum;
                }
            }
            for (int y = 0; y < h; ++y) {
                const int from = std::max(-pad, -y), to = std::min(pad, h - 1 - y);
                std::uint8_t* out = shape.coverage.data() + static_cast<std::size_t>(y) * w;
                // The row pass has finished reading the coverage in a, so its first row is free to
                // be overwritten.
                std::fill(a.begin(), a.begin() + w, 0.0f);  // a's first row serves as the sum
                // Whole weighted rows are added up instead of walking down each column, which
                // reads memory in order.
                for (int k = from; k <= to; ++k) {
                    if (!rowUsed[static_cast<std::size_t>(y + k)]) continue;
                    const float weight = weights[static_cast<std::size_t>(k + pad)];
                    const float* row = tmp.data() + static_cast<std::size_t>(y + k) * w;
                    for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(x)] += row[x] * weight;
                }
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<std::uint8_t>(std::clamp(a[static_cast<std::size_t>(x)], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            // The offset is rounded to whole pixels and applied while blending, so the blurred
            // mask itself stays unshifted.
            composite(shape, Paint{shadow.color, std::nullopt}, static_cast<int>(std::lround(shadow.offsetX * s)),
                      static_cast<int>(std::lround(shadow.offsetY * s)));
        }
    }
    // The fill goes over the shadow and the stroke over the fill, so the inner half of a stroked
    // outline covers the glyph's edge.
    if (fillMask) composite(*fillMask, *fill, 0, 0);
    if (strokeMask) composite(*strokeMask, Paint{state_.stroke, std::nullopt}, 0, 0);
}

// Blends the paint over the target through the mask, shifted by dx and dy pixels. Mask pixels that
// fall outside the target are skipped, so a mask may be larger than the image.
void TextCanvas::composite(const Mask& mask, const Paint& paint, int dx, int dy) {
    const int W = target_.pixelWidth(), H = target_.pixelHeight();
    auto& pixels = target_.pixels();
    const double s = target_.scale();
    // A colour takes precedence over a pattern, and a pattern without a usable image paints
    // nothing.
    const Pattern* pattern = paint.color ? nullptr : (paint.pattern && paint.pattern->image && !paint.pattern->image->empty() ? &*paint.pattern : nullptr);
    if (!paint.color && !pattern) return;
    // x * y / 255, rounded, for bytes.
    auto mul = [](unsigned x, unsigned y) {
        // Replaces the division with shifts yet keeps the ends exact: 255 times 255 gives 255, and
        // 128 times 255 gives 128.
        const unsigned t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    // A solid colour, premultiplied, in bytes.
    unsigned solid[4] = {0, 0, 0, 0};
    if (paint.color) {
        const double alpha = std::clamp(paint.color->alpha, 0.0, 1.0);
        const double c[3] = {paint.color->red, paint.color->green, paint.color->blue};
        // Channels are limited to 0 to 1 and multiplied by alpha before rounding: full red at
        // alpha 0.5 becomes 128, matching the alpha byte.
        for (int i = 0; i < 3; ++i) solid[i] = static_cast<unsigned>(std::clamp(c[i], 0.0, 1.0) * alpha * 255 + 0.5);
        solid[3] = static_cast<unsigned>(alpha * 255 + 0.5);
    }
    const auto patternAlpha = pattern ? static_cast<unsigned>(std::clamp(pattern->alpha, 0.0, 1.0) * 255 + 0.5) : 0u;
    for (int y = 0; y < mask.height; ++y) {
        const int Y = mask.y0 + y + dy;
        if (Y < 0 || Y >= H) continue;
        for (int x = 0; x < mask.width; ++x) {
            const int X = mask.x0 + x + dx;
            if (X < 0 || X >= W) continue;
            unsigned cov = mask.coverage[static_cast<std::size_t>(y) * mask.width + x];
            if (!cov) continue;
            const std::size_t p = static_cast<std::size_t>(Y) * W + X;
            // An empty clip means no clipping at all, unlike a clip full of zeros, which hides the
            // drawing.
            if (!state_.clip.empty()) cov = mul(cov, state_.clip[p]);
            if (!cov) continue;
            unsigned src[4];
            if (paint.color) {
                for (int i = 0; i < 4; ++i) src[i] = mul(solid[i], cov);
            } else {
                const Image& cell = *pattern->image;
                // The cell is measured in points and takes the image's own size where none is
                // given.
                const double cw = pattern->cell.width > 0 ? pattern->cell.width : cell.width();
                const double ch = pattern->cell.height > 0 ? pattern->cell.height : cell.height();
                // Sampling is at the pixel's centre, in points from the target's corner, so the
                // canvas translation does not move the pattern. With a cell 10 points wide at the
                // origin, no phase and scale 1, pixel 24 gives 24.5 and then 4.5.
                double u = std::fmod((X + 0.5) / s - pattern->cell.x - pattern->phaseX, cw);
                double v = std::fmod((Y + 0.5) / s - pattern->cell.y - pattern->phaseY, ch);
                // fmod keeps the sign of its first argument, so -3 in a cell of 10 must become 7
                // for the tiling to continue to the left.
                if (u < 0) u += cw;
                if (v < 0) v += ch;
                // Takes the nearest pixel without smoothing: 4.5 of 10 points in an image 20
                // pixels wide is column 9. The clamp catches a position that rounds up to the
                // cell's full width.
                const int cx = std::clamp(static_cast<int>(u / cw * cell.pixelWidth()), 0, cell.pixelWidth() - 1);
                const int cy = std::clamp(static_cast<int>(v / ch * cell.pixelHeight()), 0, cell.pixelHeight() - 1);
                const std::uint8_t* c = cell.pixels().data() + (static_cast<std::size_t>(cy) * cell.pixelWidth() + cx) * 4;
                const unsigned k = mul(cov, patternAlpha);
                // The pattern's pixels are premultiplied like the target's, so one factor scales
                // colour and alpha alike.
                for (int i = 0; i < 4; ++i) src[i] = mul(c[i], k);
            }
            std::uint8_t* d = pixels.data() + p * 4;
            // What the source does not cover of the old pixel stays: black at alpha 128 over white
            // keeps 127 of 255. The minimum absorbs a rounding excess of the sum.
            const unsigned keep = 255 - src[3];
            for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(std::min(255u, src[i] + mul(d[i], keep)));
        }
    }
}

void TextCanvas::clipTo(const Mask& mask) {
    const int W = target_.pixelWidth(), H = target_.pixelHeight();
    // The new clip starts fully closed, so pixels the mask does not reach are hidden.
    std::vector<std::uint8_t> clip(static_cast<std::size_t>(W) * H, 0);
    for (int y = std::max(0, mask.y0); y < std::min(H, mask.y0 + mask.height); ++y)
        for (int x = std::max(0, mask.x0); x < std::min(W, mask.x0 + mask.width); ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * W + x;
            // With no clip yet, the old value counts as fully open. Multiplying means a clip can
            // shrink but not grow: 128 through 128 leaves 64.
            const int old = state_.clip.empty() ? 255 : state_.clip[p];
            clip[p] = static_cast<std::uint8_t>(mask.at(x, y) * old / 255);
        }
    state_.clip = std::move(clip);
}

}  // namespace platform::ui
