#pragma once
// A picture as views show it: a shared bitmap with its scale (pixels per point) and stretch caps.
// With caps the picture is drawn in nine slices: the corners keep their size, the one-pixel middle
// row and column stretch. Pictures are immutable; the operations answer new ones.
#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ImageTransforms.h"
#include "platform/Object.h"

namespace platform::ui {

class Picture;
using PicturePtr = std::shared_ptr<const Picture>;

class Picture : public Object {
    PLATFORM_CLASS(Picture)
public:
    // Null for a null or empty bitmap.
    static PicturePtr create(ImagePtr bitmap, int leftCapWidth = 0, int topCapHeight = 0);
    Picture(ImagePtr bitmap, int leftCapWidth, int topCapHeight);

    const ImagePtr& bitmap() const { return bitmap_; }
    double scale() const { return bitmap_->scale(); }
    // In points.
    Size size() const { return {bitmap_->width(), bitmap_->height()}; }
    // Caps in points (0: that axis does not stretch).
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }
    bool isStretchable() const { return leftCap_ > 0 || topCap_ > 0; }
    // The same bitmap with other caps (this very picture when they are the same); caps outside the
    // picture are held to it.
    virtual PicturePtr stretchable(int leftCapWidth, int topCapHeight) const;

    // The bitmap's pixel rectangle of each of the nine slices for a destination of `size` points,
    // and where each lands; slices of zero size are skipped by the caller.
    struct Slice {
        Rect source;  // pixels
        Rect dest;    // points, from the destination's origin
    };
    std::vector<Slice> slices(const Rect& dest) const;

private:
    ImagePtr bitmap_;
    int leftCap_ = 0, topCap_ = 0;
};

}  // namespace platform::ui
