/*
 * Pairs a shared bitmap with stretch caps and works out how to cut it for drawing. The constructor
 * limits the caps so that a non-zero cap leaves at least one point of the bitmap beyond it, which
 * slices relies on. Each axis is cut separately, and crossing the two lists gives up to nine
 * slices.
 */
#include "platform/ui/Picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(Picture, Object)

PicturePtr Picture::create(ImagePtr bitmap, int leftCapWidth, int topCapHeight) {
    if (!bitmap || bitmap->empty()) return nullptr;
    return std::make_shared<Picture>(std::move(bitmap), leftCapWidth, topCapHeight);
}

Picture::Picture(ImagePtr bitmap, int leftCapWidth, int topCapHeight) : bitmap_(std::move(bitmap)) {
    const int w = bitmap_ ? static_cast<int>(bitmap_->width()) : 0, h = bitmap_ ? static_cast<int>(bitmap_->height()) : 0;
    // For a bitmap 10 points wide, a cap of 12 becomes 9 and a cap of -3 becomes 0.
    leftCap_ = std::clamp(leftCapWidth, 0, std::max(0, w - 1));
    topCap_ = std::clamp(topCapHeight, 0, std::max(0, h - 1));
}

PicturePtr Picture::stretchable(int leftCapWidth, int topCapHeight) const {
    auto self = std::static_pointer_cast<const Picture>(shared_from_this());
    // The probe applies the constructor's limits, so the comparison uses the caps as they would be
    // stored, not as requested.
    Picture probe(bitmap_, leftCapWidth, topCapHeight);
    if (probe.leftCap_ == leftCap_ && probe.topCap_ == topCap_) return self;
    return std::make_shared<Picture>(bitmap_, leftCapWidth, topCapHeight);
}

std::vector<Picture::Slice> Picture::slices(const Rect& dest) const {
    const double s = scale();
    const double pw = bitmap_->pixelWidth(), ph = bitmap_->pixelHeight();
    // Columns and rows of the source in pixels, and of the destination in points.
    struct Cut {
        double src0, src1, dst0, dst1;
    };
    auto axis = [&](int cap, double pixels, double origin, double length) {
        std::vector<Cut> cuts;
        // Without a cap the axis is a single cut over the full length, so a picture with only a
        // left cap gives three slices.
        if (cap <= 0) {
            cuts.push_back({0, pixels, origin, origin + length});
            return cuts;
        }
        // With 20 pixels, scale 2 and cap 4, the cuts are 0-8, 8-10 and 10-20. Over 40 points the
        // ends take 4 and 5, and the middle stretches to 31.
        const double capPx = cap * s, endPx = std::max(0.0, pixels - capPx - s);  // a one-point middle
        const double capPt = cap, endPt = endPx / s;
        // A destination smaller than the caps squeezes them in proportion.
        const double fixed = capPt + endPt, squeeze = fixed > length && fixed > 0 ? length / fixed : 1;
        // Over 6 points those ends, 9 together, shrink by 2/3 and meet at about 2.67, leaving no
        // middle.
        const double a = origin + capPt * squeeze, b = origin + length - endPt * squeeze;
        cuts.push_back({0, capPx, origin, a});
        cuts.push_back({capPx, capPx + s, a, std::max(a, b)});
        cuts.push_back({pixels - endPx, pixels, std::max(a, b), origin + length});
        return cuts;
    };
    const auto cols = axis(leftCap_, pw, dest.x, dest.width), rows = axis(topCap_, ph, dest.y, dest.height);
    std::vector<Slice> out;
    for (const Cut& r : rows)
        for (const Cut& c : cols) {
            // Drops slices without area, such as a squeezed-out middle or the end piece when the
            // cap reaches its limit.
            if (c.src1 <= c.src0 || r.src1 <= r.src0 || c.dst1 <= c.dst0 || r.dst1 <= r.dst0) continue;
            out.push_back({{c.src0, r.src0, c.src1 - c.src0, r.src1 - r.src0}, {c.dst0, r.dst0, c.dst1 - c.dst0, r.dst1 - r.dst0}});
        }
    return out;
}

}  // namespace platform::ui
