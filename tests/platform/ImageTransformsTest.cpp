/*
 * Runs each image transform on a small two-colour picture and probes single pixels whose result
 * can be worked out by hand. Sizes and rectangles are passed in points, while pixelAt takes
 * pixels, so an image at scale 2 has twice as many pixels as points each way. Probes sit away from
 * the colour seam, where resampling could blend red and blue. The last test instead changes the
 * process-wide current device and must put it back.
 */
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/ImageTransforms.h"

using namespace platform;

namespace {
// An opaque image whose left half is red and right half blue.
ImagePtr halves(int w, int h, float scale = 1) {
    auto img = std::make_shared<Image>(w, h, scale);
    auto& px = img->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // Green is not written, so kRed and kBlue match only because a new image starts
            // zeroed.
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
            p[3] = 255;
        }
    return img;
}
constexpr std::uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF;
}  // namespace

TEST(ImageTransforms, RoundedCornersClearTheCornersOnlyAndRadiusZeroIsTheSameImage) {
    auto img = halves(40, 20);
    // Comparing the pointers shows that a radius of zero or less hands back the very same image,
    // not a copy.
    EXPECT_EQ(imageByRoundingCornersWithRadius(img, 0), img);
    EXPECT_EQ(imageByRoundingCornersWithRadius(img, -3), img);
    auto r = imageByRoundingCornersWithRadius(img, 8);
    ASSERT_TRUE(r);
    EXPECT_NE(r, img);
    EXPECT_EQ(r->pixelWidth(), 40);
    EXPECT_EQ(r->pixelAt(0, 0), 0u);         // corner cut away
    EXPECT_EQ(r->pixelAt(39, 19), 0u);
    EXPECT_EQ(r->pixelAt(20, 0), kBlue);     // straight edge kept
    EXPECT_EQ(r->pixelAt(0, 10), kRed);
    // With radius 8 the arc is centred on (8, 8). This pixel's outer corner (2, 2) is 8.49 away
    // and its inner corner (3, 3) is 7.07 away, so the arc crosses it.
    const auto edge = r->pixelAt(2, 2) & 0xFF;  // partly covered: anti-aliased
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
}

TEST(ImageTransforms, CropScaleAndFlipUsePointsAtTheImagesScale) {
    auto img = halves(40, 20, 2);  // 20x10 points
    // Points 10 to 20 become pixels 20 to 40, exactly the blue half. The later rectangle lies
    // wholly outside the image and gives null.
    auto right = imageAtRect(img, Rect{10, 0, 10, 10});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 20);
    EXPECT_EQ(right->pixelAt(0, 0), kBlue);
    EXPECT_FALSE(imageAtRect(img, Rect{30, 30, 5, 5}));

    auto stretched = imageByScalingToSize(img, Size{40, 5});
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->pixelWidth(), 80);
    EXPECT_EQ(stretched->pixelHeight(), 10);
    EXPECT_EQ(stretched->pixelAt(5, 5), kRed);
    EXPECT_EQ(stretched->pixelAt(75, 5), kBlue);
    EXPECT_FALSE(imageByScalingToSize(img, Size{0, 5}));

    // Fit: a 20x10 image in 20x20 points leaves transparent bands above and below.
    auto fit = imageByScalingProportionallyToSize(img, Size{20, 20});
    ASSERT_TRUE(fit);
    // The fit ratio is min(20/20, 20/10) = 1, so the 40x20 pixels sit in rows 10 to 29 of a 40x40
    // result and row 2 is empty.
    EXPECT_EQ(fit->pixelAt(20, 2), 0u);
    EXPECT_EQ(fit->pixelAt(5, 20), kRed);
    // Fill: scaled by the larger ratio, the middle shows both halves' meeting line.
    auto fill = imageByScalingProportionallyToMinimumSize(img, Size{20, 20});
    ASSERT_TRUE(fill);
    // The fill ratio is 2, giving 80x40 pixels cropped to the middle 40 columns; the seam at
    // column 40 lands on column 20 of the result.
    EXPECT_EQ(fill->pixelAt(2, 2), kRed);
    EXPECT_EQ(fill->pixelAt(37, 37), kBlue);

    auto h = imageByFlippingHorizontally(img);
    EXPECT_EQ(h->pixelAt(0, 0), kBlue);
    auto v = imageByFlippingVertically(img);
    // All rows are alike, so this shows that a vertical flip does not swap left and right.
    EXPECT_EQ(v->pixelAt(0, 0), kRed);
}

TEST(ImageTransforms, RotationContentScaleAndAlpha) {
    auto img = halves(40, 20);
    auto quarter = imageRotatedByDegrees(img, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pixelWidth(), 20);
    EXPECT_EQ(quarter->pixelHeight(), 40);
    // Clockwise on screen: the left (red) half ends up on top.
    EXPECT_EQ(quarter->pixelAt(10, 5), kRed);
    EXPECT_EQ(quarter->pixelAt(10, 35), kBlue);
    auto same = imageRotatedByRadians(img, 0);
    EXPECT_EQ(same->pixelAt(3, 3), kRed);

    EXPECT_EQ(imageBySettingContentScale(img, 1), img);
    auto twice = imageBySettingContentScale(img, 2);
    EXPECT_EQ(twice->pixelWidth(), 40);
    // The 40 pixels are kept and only reinterpreted: 40 / 2 = 20 points.
    EXPECT_EQ(twice->width(), 20);

    auto faded = imageWithAlpha(img, 0.5);
    // 255 * 0.5 = 127.5 is rounded to 128, and red is scaled along with alpha because the pixels
    // are premultiplied.
    EXPECT_EQ(faded->pixelAt(0, 0), 0x80000080u);
}

TEST(Screen, FixedBoundsKeepTheFirstAnswer) {
    const Device before = Device::current();
    const Rect first = Screen::fixedScreenBounds();
    // Switching to the opposite kind guarantees a device unlike the starting one, whichever that
    // was.
    Device::setCurrent(Device(before.kind() == DeviceKind::Tablet ? DeviceKind::Phone : DeviceKind::Tablet, 2));
    EXPECT_EQ(Screen::fixedScreenBounds(), first);
    EXPECT_NE(Screen::bounds(), first);
    Device::setCurrent(before);
}
