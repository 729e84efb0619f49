/*
 * Builds new images from a shared source and leaves the source untouched. Scaling and rotation go
 * through drawMapped, which asks a mapping function where each destination pixel's centre lies in
 * the source and samples there bilinearly. Cropping and mirroring copy whole pixels, while corner
 * rounding and alpha multiply the four channels by one factor, which keeps the result
 * premultiplied. Point sizes are turned into pixels with the source's scale. For a null or empty
 * image, rounding, alpha and content scale return the argument itself, and the other operations
 * return null.
 */
#include "platform/ImageTransforms.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/Log.h"

namespace platform {

namespace {

bool usable(const ImagePtr& image) { return image && !image->empty(); }

int toPixels(double points, double scale) {
    const double p = std::round(points * scale);
    // Written as a negated comparison so that NaN is refused too. The 0 makes blank return null:
    // 10.2 points at scale 2 round to 20 pixels, 0.2 points round to 0.
    if (!(p >= 1) || p > Image::kMaxSide) return 0;
    return static_cast<int>(p);
}

std::shared_ptr<Image> blank(int w, int h, float scale) {
    if (w <= 0 || h <= 0) return nullptr;
    auto out = std::make_shared<Image>(w, h, scale);
    // The Image constructor leaves an image empty when its area is over the limit, even if both
    // sides are allowed; that becomes null here.
    return out->empty() ? nullptr : out;
}

// Bilinear sample of premultiplied pixels at a continuous source position (pixel centres at +0.5);
// outside the image counts as transparent, so edges fade the way a drawn image's do.
void sample(const Image& src, double sx, double sy, double out[4]) {
    const double fx = sx - 0.5, fy = sy - 0.5;
    // floor, not truncation, so positions left of the first centre get a negative index. For sx =
    // 0.25, fx is -0.25, x0 is -1 and ax is 0.75: pixel 0 counts for 75% and the transparent
    // outside for 25%.
    const double x0f = std::floor(fx), y0f = std::floor(fy);
    const double ax = fx - x0f, ay = fy - y0f;
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const auto& px = src.pixels();
    const int w = src.pixelWidth(), h = src.pixelHeight();
    out[0] = out[1] = out[2] = out[3] = 0;
    const int xs[2] = {x0, x0 + 1};
    const int ys[2] = {y0, y0 + 1};
    const double wx[2] = {1 - ax, ax};
    const double wy[2] = {1 - ay, ay};
    for (int j = 0; j < 2; ++j) {
        // Skipping zero weights means a position exactly on a pixel centre reads that pixel alone
        // and reproduces it unchanged.
        if (ys[j] < 0 || ys[j] >= h || wy[j] == 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (xs[i] < 0 || xs[i] >= w || wx[i] == 0) continue;
            const double weight = wx[i] * wy[j];
            const std::uint8_t* p = &px[(static_cast<std::size_t>(ys[j]) * w + xs[i]) * 4];
            for (int c = 0; c < 4; ++c) out[c] += weight * p[c];
        }
    }
}

// Clamps before narrowing, because a rounded 256 would wrap to 0 in a byte.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Fills every destination pixel from the source position its centre maps to.
void drawMapped(Image& dst, const Image& src, const std::function<void(double dx, double dy, double& sx, double& sy)>& map) {
    auto& out = dst.pixels();
    const int w = dst.pixelWidth(), h = dst.pixelHeight();
    double rgba[4];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sx, sy;
            // Mapping from destination to source writes each destination pixel once, so enlarging
            // or rotating leaves no holes.
            map(x + 0.5, y + 0.5, sx, sy);
            sample(src, sx, sy, rgba);
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int c = 0; c < 4; ++c) p[c] = clampByte(rgba[c]);
        }
    }
}

// Draws `src` scaled by (kx, ky) pixels-per-source-pixel with its origin at (ox, oy) in `dst`.
ImagePtr drawScaled(const Image& src, int w, int h, double kx, double ky, double ox, double oy) {
    auto dst = blank(w, h, src.scale());
    // Positive factors are required because the mapping below divides by them. At kx = 2 and ox =
    // 0, the first centre, 0.5, maps to source position 0.25.
    if (!dst || kx <= 0 || ky <= 0) return nullptr;
    drawMapped(*dst, src, [&](double dx, double dy, double& sx, double& sy) {
        sx = (dx - ox) / kx;
        sy = (dy - oy) / ky;
    });
    return dst;
}

// Passes the result through and logs when it is null, so the scaling functions report a bad source
// and an impossible size alike.
ImagePtr scaledOrLogged(ImagePtr result) {
    if (!result) logLine(LogLevel::Info, "could not scale image");
    return result;
}

// True when the point lies inside the rounded rectangle (corners of radius r).
bool insideRounded(double x, double y, double rx, double ry, double rw, double rh, double r) {
    if (x < rx || y < ry || x > rx + rw || y > ry + rh) return false;
    // Finds the nearest point of the rectangle shrunk by r, which lies within r of every point
    // inside the shape. For a 100 x 50 rectangle with r = 10, (1, 25) clamps to (10, 25) and is
    // inside (81 <= 100), but (1, 1) clamps to (10, 10) and is outside (162 > 100). r must not
    // exceed half a side, or the clamp bounds would cross.
    const double cx = std::clamp(x, rx + r, rx + rw - r);
    const double cy = std::clamp(y, ry + r, ry + rh - r);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

ImagePtr imageByRoundingCornersWithRadius(const ImagePtr& image, double radius, const Rect& rect) {
    if (!usable(image) || !(radius > 0)) return image;
    const double s = image->scale();
    const double rx = rect.x * s, ry = rect.y * s, rw = rect.width * s, rh = rect.height * s;
    // Limits the radius to half the shorter side, as insideRounded needs. A radius of 30 points on
    // a 40 x 40 point rectangle at scale 2 becomes min(60, 40, 40) = 40 pixels, a full circle.
    const double r = std::min({radius * s, rw / 2, rh / 2});
    auto out = std::make_shared<Image>(*image);
    auto& px = out->pixels();
    const int w = out->pixelWidth(), h = out->pixelHeight();
    constexpr int kSub = 4;  // 4x4 coverage samples per pixel for smooth edges
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int covered = 0;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i)
                    covered += insideRounded(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub, rx, ry, rw, rh, r);
            // Fully covered pixels keep their exact bytes and skip the arithmetic.
            if (covered == kSub * kSub) continue;
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // With 4 of 16 samples covered, k is 0.25 and a byte of 255 becomes 64. Pixels outside
            // the rectangle get k = 0 and turn transparent.
            const double k = static_cast<double>(covered) / (kSub * kSub);
            for (int c = 0; c < 4; ++c) p[c] = clampByte(p[c] * k);
        }
    }
    return out;
}

ImagePtr imageByRoundingCornersWithRadius(const ImagePtr& image, double radius) {
    if (!usable(image)) return image;
    return imageByRoundingCornersWithRadius(image, radius, Rect{0, 0, image->width(), image->height()});
}

ImagePtr imageAtRect(const ImagePtr& image, const Rect& rect) {
    if (!usable(image)) return nullptr;
    const double s = image->scale();
    // The start is rounded down and the end up, so partly covered pixels are kept. At scale 2, x =
    // 1.3 and width 2 give pixels 2 up to 7, five columns.
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.x * s)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.y * s)));
    const int x1 = std::min(image->pixelWidth(), static_cast<int>(std::ceil((rect.x + rect.width) * s)));
    const int y1 = std::min(image->pixelHeight(), static_cast<int>(std::ceil((rect.y + rect.height) * s)));
    // A rectangle beside the image makes a difference zero or negative, which blank turns into
    // null.
    auto out = blank(x1 - x0, y1 - y0, image->scale());
    if (!out) return nullptr;
    const auto& src = image->pixels();
    auto& dst = out->pixels();
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
    for (int y = y0; y < y1; ++y)
        std::copy_n(&src[(static_cast<std::size_t>(y) * image->pixelWidth() + x0) * 4], rowBytes,
                    &dst[static_cast<std::size_t>(y - y0) * rowBytes]);
    return out;
}

ImagePtr imageByScalingToSize(const ImagePtr& image, const Size& size) {
    if (!usable(image)) return scaledOrLogged(nullptr);
    const int w = toPixels(size.width, image->scale()), h = toPixels(size.height, image->scale());
    // The factors come from the rounded pixel counts, not from the requested points, so the source
    // spans the destination exactly.
    return scaledOrLogged(drawScaled(*image, w, h, static_cast<double>(w) / image->pixelWidth(),
                                     static_cast<double>(h) / image->pixelHeight(), 0, 0));
}

namespace {
ImagePtr proportional(const ImagePtr& image, const Size& size, bool fill) {
    if (!usable(image)) return scaledOrLogged(nullptr);
    const int w = toPixels(size.width, image->scale()), h = toPixels(size.height, image->scale());
    const double rx = static_cast<double>(w) / image->pixelWidth();
    const double ry = static_cast<double>(h) / image->pixelHeight();
    // For 200 x 100 pixels into 100 x 100, the ratios are 0.5 and 1. Fitting takes 0.5 and draws
    // 100 x 50 with oy = 25, leaving transparent bands; filling takes 1 and draws 200 x 100 with
    // ox = -50, cutting 50 pixels off each side.
    const double k = fill ? std::max(rx, ry) : std::min(rx, ry);
    const double ox = (w - image->pixelWidth() * k) / 2;
    const double oy = (h - image->pixelHeight() * k) / 2;
    return scaledOrLogged(drawScaled(*image, w, h, k, k, ox, oy));
}
}  // namespace

ImagePtr imageByScalingProportionallyToSize(const ImagePtr& image, const Size& size) {
    return proportional(image, size, false);
}

ImagePtr imageByScalingProportionallyToMinimumSize(const ImagePtr& image, const Size& size) {
    return proportional(image, size, true);
}

ImagePtr imageScaledBy(const ImagePtr& image, double factor) {
    if (!usable(image)) return nullptr;
    // A zero, negative or NaN factor becomes 0 pixels in toPixels and so ends as a logged null.
    return imageByScalingToSize(image, Size{image->width() * factor, image->height() * factor});
}

ImagePtr imageRotatedByDegrees(const ImagePtr& image, double degrees) {
    if (!usable(image) || !std::isfinite(degrees)) return nullptr;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double sw = image->pixelWidth(), sh = image->pixelHeight();
    // Bounding box of the turned rectangle: 100 x 50 at 90 degrees gives 50 x 100. Rounding below
    // absorbs the tiny non-zero cosine.
    const double bw = std::abs(sw * c) + std::abs(sh * s);
    const double bh = std::abs(sw * s) + std::abs(sh * c);
    auto out = blank(static_cast<int>(std::round(bw)), static_cast<int>(std::round(bh)), image->scale());
    if (!out) return nullptr;
    const double dcx = out->pixelWidth() / 2.0, dcy = out->pixelHeight() / 2.0;
    drawMapped(*out, *image, [&](double dx, double dy, double& sx, double& sy) {
        // Inverse rotation of the destination point about the centres (y grows downwards).
        const double x = dx - dcx, y = dy - dcy;
        // At 90 degrees (c = 0, s = 1), the destination point one pixel right of the centre reads
        // the source one pixel above its centre, so the top moves to the right: clockwise.
        sx = x * c + y * s + sw / 2;
        sy = -x * s + y * c + sh / 2;
    });
    return out;
}

ImagePtr imageRotatedByRadians(const ImagePtr& image, double radians) {
    return imageRotatedByDegrees(image, radians * 180.0 / std::numbers::pi);
}

namespace {
ImagePtr flipped(const ImagePtr& image, bool vertical) {
    if (!usable(image)) return nullptr;
    // The copy supplies size and scale. Pixels are read from the source, since reading the copy
    // would pick up ones already overwritten.
    auto out = std::make_shared<Image>(*image);
    const int w = image->pixelWidth(), h = image->pixelHeight();
    const auto& src = image->pixels();
    auto& dst = out->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w = 4, column 0 reads column 3 and column 1 reads column 2.
            const int sx = vertical ? x : w - 1 - x;
            const int sy = vertical ? h - 1 - y : y;
            std::copy_n(&src[(static_cast<std::size_t>(sy) * w + sx) * 4], 4, &dst[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    return out;
}
}  // namespace

ImagePtr imageByFlippingVertically(const ImagePtr& image) { return flipped(image, true); }
ImagePtr imageByFlippingHorizontally(const ImagePtr& image) { return flipped(image, false); }

ImagePtr imageBySettingContentScale(const ImagePtr& image, double scale) {
    // Compared as float because the image stores a float; a double such as 1.1 would otherwise
    // never equal its own stored value.
    if (!usable(image) || !(scale > 0) || static_cast<float>(scale) == image->scale()) return image;
    auto out = std::make_shared<Image>(*image);
    out->setScale(static_cast<float>(scale));
    return out;
}

ImagePtr imageWithAlpha(const ImagePtr& image, double level) {
    if (!usable(image)) return image;
    // NaN would pass through clamp, so it is mapped to fully transparent first.
    const double k = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    auto out = std::make_shared<Image>(*image);
    for (auto& byte : out->pixels()) byte = clampByte(byte * k);
    return out;
}

}  // namespace platform
