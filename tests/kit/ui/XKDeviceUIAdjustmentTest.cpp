// The ratio families on every device, the rescaling of view trees after the platform's own
// autoresizing, and the order in which image variants are probed.
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/ui/XKImageView.h"
#include "platform/ui/Label.h"

using namespace kittest;
using A = XKDeviceUIAdjustment;
using platform::DeviceKind;

namespace {
class DeviceAdjustment : public KitTest {
protected:
    void TearDown() override {
        // The probe test's closure refers to that test's local lists, so it must not stay
        // installed after the test.
        A::setFileProbe(nullptr);
        KitTest::TearDown();
    }
};
}  // namespace

TEST_F(DeviceAdjustment, FamiliesRescaleOnlyOnATablet) {
    // Both phone kinds use the layout's own 480-wide units, so each family tried here returns its
    // input unchanged.
    for (auto kind : {DeviceKind::Phone, DeviceKind::TallPhone}) {
        device(kind);
        const CGRect r{{10, 10}, {100, 50}};
        EXPECT_TRUE(A::deviceAdjustedRect(r) == r);
        EXPECT_TRUE(A::deviceAdjustedStoreRect(r) == r);
        EXPECT_EQ(A::deviceAdjustedFontSize(13.0f), 13.0f);
        EXPECT_EQ(A::deviceAdjustedZoom(1.0f), 1.0f);
        EXPECT_EQ(A::deviceAdjustedFundsPanelFontSize(9.0f), 9.0f);
    }
    device(DeviceKind::Tablet);
    EXPECT_TRUE(A::deviceAdjustedRect({{0, 0}, {480, 320}}) == (CGRect{{0, 0}, {1024, 768}}));
    // The ratios are 1024 / 480 = 2.1333 across and 768 / 320 = 2.4 down, and results are rounded:
    // 10 gives 21 and 24, 100 gives 213, 50 gives 120.
    EXPECT_TRUE(A::deviceAdjustedRect({{10, 10}, {100, 50}}) == (CGRect{{21, 24}, {213, 120}}));
    struct Case {
        const char* family;
        float got, want;
    };
    // The values are computed while this array is built, so the tablet must be chosen before it.
    const Case cases[] = {
        {"default font doubles", A::deviceAdjustedFontSize(13.0f), 26.0f},
        {"bar height x2", A::deviceAdjustedBarHeight(25.0f), 50.0f},
        {"bar width x2.1333334", A::deviceAdjustedBarWidth(30.0f), 64.0f},
        {"bar point uses 2.4", A::deviceAdjustedBarPoint({0, 25}).y, 60.0f},
        {"image x2", A::deviceAdjustedImageWidth(7.5f), 15.0f},
        {"store 1.42", A::deviceAdjustedStoreWidth(100.0f), 142.0f},
        {"store height 1.5", A::deviceAdjustedStoreHeight(5.0f), 8.0f},  // 7.5 halves away from zero
        {"store font unrounded", A::deviceAdjustedStoreFontSize(10.0f), 14.2f},
        {"funds panel 1.4", A::deviceAdjustedFundsPanelWidth(10.0f), 14.0f},
        {"funds panel font 1.37", A::deviceAdjustedFundsPanelFontSize(10.0f), 13.7f},
        {"negative halves away from zero", A::deviceAdjustedWidth(-2.5f, 1.0f), -3.0f},
        {"zoom x1.5", A::deviceAdjustedZoom(2.0f), 3.0f},
    };
    // Compared with a tolerance because some families, such as the store font, return unrounded
    // fractions.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.family;
    // Positions and sizes in a bar scale differently: y uses 2.4, so 10 becomes 24, while the
    // height uses 2, so 10 becomes 20.
    EXPECT_TRUE(A::deviceAdjustedBarRect({{0, 10}, {30, 10}}) == (CGRect{{0, 24}, {64, 20}}));
    EXPECT_EQ(A::deviceAdjustedEdgeInsets({1.5f, 2, 3, 4}), (UIEdgeInsets{3, 4, 6, 8}));
}

TEST_F(DeviceAdjustment, ViewTreesAfterThePlatformsAutoresizing) {
    device(DeviceKind::Tablet);
    auto parent = platform::ui::View::create({0, 0, 480, 320});
    // The right margin is 480 - 400 - 60 = 20. Scaled by 2.1333, the margin is 42.67 and the width
    // 128, so x = 1024 - 128 - 42.67 = 853.33, rounded to 853. The height is 40 x 2.4 = 96.
    auto hanging = platform::ui::View::create({400, 0, 60, 40});
    hanging->setAutoresizingMask(platform::ui::kFlexibleLeftMargin);
    auto stretchy = platform::ui::View::create({10, 100, 50, 20});
    stretchy->setAutoresizingMask(platform::ui::kFlexibleWidth);
    parent->addSubview(hanging);
    parent->addSubview(stretchy);
    // Resizing the parent makes the platform autoresize the children first, so the rescaling has
    // to allow for frames that have already moved.
    A::adjustLayoutForDevice(*parent);
    EXPECT_EQ(parent->frame(), (platform::Rect{0, 0, 1024, 768}));
    // The platform kept the 20-point right margin (x 944); the rescaling then scales it.
    EXPECT_EQ(hanging->frame(), (platform::Rect{853, 0, 128, 96}));
    // Flexible width: x and width stay as the platform left them; only the height rules apply.
    EXPECT_EQ(stretchy->frame().height, 48);
    EXPECT_EQ(stretchy->frame().y, 240);

    // Labels keep their proportions and scale their font by the smaller ratio.
    auto label = platform::ui::Label::create({0, 0, 100, 20});
    label->setFont(platform::ui::Font::systemFont(20));
    // The smaller ratio is 2.1333, so 20 becomes 42.67, rounded to 43, for both the font and the
    // height; 2.4 would have given 48.
    A::adjustLayout(*label, A::kWidthRatio, A::kHeightRatio);
    EXPECT_EQ(label->font().pointSize, 43);
    EXPECT_EQ(label->frame().height, 43);
    auto half = platform::ui::Label::create({0, 0, 100, 20});
    half->setFont(platform::ui::Font::systemFont(20));
    device(DeviceKind::Phone);
    // On a phone the configured path halves the label's font, 20 to 10, although the other
    // families leave phone values alone.
    A::adjustConfiguredLayoutForDevice(*half);
    EXPECT_EQ(half->font().pointSize, 10);
    // Back to the tablet, since the remaining checks rely on its ratios.
    device(DeviceKind::Tablet);
    // A stretchable picture unlocks the aspect; the unlocked image view never keeps it.
    auto stretched = platform::ui::ImageView::create({0, 0, 10, 10});
    // The 5 makes the picture stretchable; the same picture created without it locks the aspect
    // again.
    stretched->setPicture(platform::ui::Picture::create(std::make_shared<platform::Image>(20, 20), 5, 0));
    EXPECT_FALSE(A::isAspectRatioLocked(*stretched));
    stretched->setPicture(platform::ui::Picture::create(std::make_shared<platform::Image>(20, 20)));
    EXPECT_TRUE(A::isAspectRatioLocked(*stretched));
    auto unlocked = XKUnlockedImageView::create();
    unlocked->setImage(std::make_shared<platform::Image>(20, 20));
    unlocked->setFrame({0, 0, 10, 10});
    EXPECT_FALSE(A::isAspectRatioLocked(*unlocked));
    A::adjustLayout(*unlocked, A::kWidthRatio, A::kHeightRatio);
    // Each axis follows its own ratio: 10 becomes 21 across and 24 down, so the square does not
    // stay square.
    EXPECT_EQ(unlocked->frame(), (platform::Rect{0, 0, 21, 24}));
    auto untouched = platform::ui::View::create({0, 0, 100, 20});
    // The configured path leaves a plain view's frame alone even on a tablet.
    A::adjustConfiguredLayoutForDevice(*untouched);
    EXPECT_EQ(untouched->frame(), (platform::Rect{0, 0, 100, 20}));
}

TEST_F(DeviceAdjustment, ImageVariantsAreProbedInOrder) {
    std::vector<std::string> probes;
    std::vector<std::string> present;
    // Returns the tagged name as the path found, so a result also tells which location it came
    // from. Both lists are captured by reference: changing them changes the answers without
    // installing the probe again.
    A::setFileProbe([&](const std::string& file, int location) -> std::optional<std::string> {
        const std::string tagged = (location == A::Cache ? "cache:" : "bundle:") + file;
        probes.push_back(tagged);
        for (const auto& p : present)
            if (p == tagged) return tagged;
        return std::nullopt;
    });
    device(DeviceKind::Phone);
    // Nothing is present, so the search runs through every candidate. The extension changes
    // slowest, then the location, then the name variant: 2 x 2 x 4 = 16 probes.
    EXPECT_FALSE(A::deviceAdjustedImagePath("icon"));
    const std::vector<std::string> expected = {
        "cache:icon~iphone.png",      "cache:icon.png",      "cache:icon@2x~iphone.png",  "cache:icon@2x.png",
        "bundle:icon~iphone.png",     "bundle:icon.png",     "bundle:icon@2x~iphone.png", "bundle:icon@2x.png",
        "cache:icon~iphone.jpg",      "cache:icon.jpg",      "cache:icon@2x~iphone.jpg",  "cache:icon@2x.jpg",
        "bundle:icon~iphone.jpg",     "bundle:icon.jpg",     "bundle:icon@2x~iphone.jpg", "bundle:icon@2x.jpg"};
    EXPECT_EQ(probes, expected);

    struct Case {
        DeviceKind kind;
        int scale;
        std::vector<std::string> files;
        const char* chosen;
    };
    // The files are listed out of order on purpose, as the choice must follow the probing order
    // and not the list.
    const Case cases[] = {
        {DeviceKind::Tablet, 2, {"bundle:b.png", "bundle:b@2x.png", "bundle:b@2x~iphone.png", "bundle:b@2x~ipad.png"}, "bundle:b@2x~ipad.png"},
        {DeviceKind::Tablet, 2, {"bundle:b.png", "bundle:b@2x.png", "bundle:b@2x~iphone.png"}, "bundle:b@2x~iphone.png"},
        {DeviceKind::Tablet, 1, {"bundle:b~iphone5.png", "bundle:b.png"}, "bundle:b.png"},  // never the tall phone's
        {DeviceKind::Tablet, 1, {"bundle:b~ipad.png", "bundle:b@2x.png"}, "bundle:b~ipad.png"},
        {DeviceKind::TallPhone, 2, {"bundle:b~iphone.png", "bundle:b~iphone5.png"}, "bundle:b~iphone5.png"},
        {DeviceKind::Phone, 1, {"bundle:b.png", "cache:b.png"}, "cache:b.png"},  // the cache first
        {DeviceKind::Phone, 1, {"bundle:b.jpg"}, "bundle:b.jpg"},
        {DeviceKind::Phone, 1, {"bundle:b.jpg", "bundle:b.png"}, "bundle:b.jpg"},  // named with its extension
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        device(c.kind, c.scale);
        present = c.files;
        // The counter has already been advanced for the trace, so 8 means the eighth and last
        // case. Only that one asks for "b.jpg", which finds the jpg although a png is present.
        // Cases added or moved must keep this number in step.
        const auto got = A::deviceAdjustedImagePath(i == 8 ? "b.jpg" : "b");
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.chosen);
    }
}
