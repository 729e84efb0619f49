#pragma once
// Drawing operations on images that the UI kit asks for: rounded corners (table and grid cells),
// cropping, scaling, rotation, mirroring, content scale and uniform alpha. Images are shared and
// immutable here, so an operation that changes nothing hands back the very same image.
// Sizes and rectangles are in points; results keep the source's scale unless a name says otherwise.
#include <memory>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {

using ImagePtr = std::shared_ptr<const Image>;

// The source drawn clipped to a rounded rectangle (anti-aliased edges), same size; the source
// itself when the radius is 0 or less.
ImagePtr imageByRoundingCornersWithRadius(const ImagePtr& image, double radius, const Rect& rect);
ImagePtr imageByRoundingCornersWithRadius(const ImagePtr& image, double radius);

// The part inside the rectangle (clipped to the image); null when nothing is left.
ImagePtr imageAtRect(const ImagePtr& image, const Rect& rect);
// Stretched to the size.
ImagePtr imageByScalingToSize(const ImagePtr& image, const Size& size);
// An image of the size with the source scaled by the smaller ratio, centred on the other axis.
ImagePtr imageByScalingProportionallyToSize(const ImagePtr& image, const Size& size);
// An image of the size with the source scaled by the larger ratio, centred where it overfills.
ImagePtr imageByScalingProportionallyToMinimumSize(const ImagePtr& image, const Size& size);
ImagePtr imageScaledBy(const ImagePtr& image, double factor);
// As large as the rotated source's bounding box, the source turned about its centre
// (positive angles turn clockwise as seen on screen).
ImagePtr imageRotatedByDegrees(const ImagePtr& image, double degrees);
ImagePtr imageRotatedByRadians(const ImagePtr& image, double radians);
ImagePtr imageByFlippingVertically(const ImagePtr& image);
ImagePtr imageByFlippingHorizontally(const ImagePtr& image);
// The source itself at the same scale; otherwise the same pixels at the new scale (so its size in
// points divides by new / old).
ImagePtr imageBySettingContentScale(const ImagePtr& image, double scale);
// Every pixel times a uniform alpha level (clamped to 0...1).
ImagePtr imageWithAlpha(const ImagePtr& image, double level);

}  // namespace platform
