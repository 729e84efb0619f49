// Async image views against a scripted picture source (answers held, repeated or out of order),
// the batch image view's layer and the loading cover's centred spinner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/ui/XKAsyncImageView.h"
#include "platform/Image.h"
#include "platform/ui/Picture.h"

using namespace kittest;
using platform::Rect;

namespace {

// Holds every request until the test answers it.
struct Source {
    // One load the view asked for. Both closures are kept, so a test can answer late, in another
    // order, or more than once.
    struct Request {
        std::string path;
        XKAsyncImageView::Success success;
        XKAsyncImageView::Failure failure;
    };
    // Requests in the order the loader was called; the tests index into this list, so the order
    // matters.
    std::vector<Request> requests;
};

// The colour is read as 0xRRGGBBAA, highest byte first: for 0xFF0000FF the shifts 24, 16, 8 and 0
// store 255, 0, 0, 255, which is opaque red. The expectations on pixelAt use the same order.
platform::ImagePtr solid(int w, int h, std::uint32_t rgba) {
    auto image = std::make_shared<platform::Image>(w, h);
    auto& p = image->pixels();
    for (std::size_t i = 0; i < p.size(); i += 4)
        for (int k = 0; k < 4; ++k) p[i + k] = static_cast<std::uint8_t>(rgba >> (24 - 8 * k));
    return image;
}

class AsyncImageViews : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The loader is shared by the whole class, not owned by one view, and this closure writes
        // to the fixture through its captured pointer.
        XKAsyncImageView::setLoader([this](const std::string& path, XKAsyncImageView::Success s, XKAsyncImageView::Failure f) {
            source_.requests.push_back({path, std::move(s), std::move(f)});
        });
    }
    void TearDown() override {
        // Dropped before the fixture goes away, because the closure still points at it.
        XKAsyncImageView::setLoader(nullptr);
        KitTest::TearDown();
    }
    // Gives 0 when there is no picture or no bitmap, so a test colour must be non-zero to prove
    // that something is shown.
    std::uint32_t shownPixel(const XKAsyncImageView& view) const {
        auto picture = view.innerView()->picture();
        return picture && picture->bitmap() ? picture->bitmap()->pixelAt(0, 0) : 0;
    }
    Source source_;
};

}  // namespace

TEST_F(AsyncImageViews, ShowsTheSpinnerWhileLoadingAndTheArrivedPictureNamedAfterThePath) {
    auto view = XKAsyncImageView::create();
    view->setFrame({30, 40, 100, 60});
    EXPECT_FALSE(view->sizesToFit());
    EXPECT_TRUE(view->loadingSpinner()->isHidden());

    view->setImagePath(std::string("images/units/archer.icon.png"));
    view->setImagePath(std::string("images/units/archer.icon.png"));
    ASSERT_EQ(source_.requests.size(), 1u) << "the same path twice starts one load";
    EXPECT_EQ(source_.requests[0].path, "images/units/archer.icon.png");
    // The 20 x 20 spinner is centred in the view's own coordinates: (100 - 20) / 2 = 40 and (60 -
    // 20) / 2 = 20. The view's origin of 30, 40 plays no part.
    EXPECT_EQ(view->loadingSpinner()->frame(), (Rect{40, 20, 20, 20}));
    EXPECT_TRUE(view->loadingSpinner()->isAnimating());
    EXPECT_FALSE(view->loadingSpinner()->isHidden());

    source_.requests[0].success(solid(4, 4, 0xFF0000FFu));
    ASSERT_TRUE(view->image());
    // The name is the last path component without its final extension only, so the inner ".icon"
    // stays.
    EXPECT_EQ(view->image()->name(), "archer.icon");
    EXPECT_TRUE(view->image()->aspectRatioLocked);
    EXPECT_EQ(shownPixel(*view), 0xFF0000FFu);
    EXPECT_TRUE(view->loadingSpinner()->isHidden());
    EXPECT_FALSE(view->loadingSpinner()->isAnimating());
    // A second answer for the current path (the fresh copy after a stale one) replaces it.
    source_.requests[0].success(solid(4, 4, 0x00FF00FFu));
    EXPECT_EQ(shownPixel(*view), 0x00FF00FFu);

    // Back to no path: the picture goes, the spinner shows until the refusal hides it.
    view->setImagePath(std::nullopt);
    // Clearing the path still goes through the loader as a request of its own, and it is that
    // request's failure that ends the spinner.
    ASSERT_EQ(source_.requests.size(), 2u);
    EXPECT_EQ(source_.requests[1].path, "");
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_FALSE(view->loadingSpinner()->isHidden());
    source_.requests[1].failure();
    EXPECT_TRUE(view->loadingSpinner()->isHidden());
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(AsyncImageViews, AnswersForAPathNoLongerShownAreIgnored) {
    auto view = XKAsyncImageView::create();
    view->setFrame({0, 0, 40, 40});
    view->setImagePath(std::string("images/a.png"));
    view->setImagePath(std::string("images/b.png"));
    ASSERT_EQ(source_.requests.size(), 2u);
    // The newer path is answered first. Blue for b and red for a make it visible if either late
    // answer for a, success or failure, disturbs what b put there.
    source_.requests[1].success(solid(2, 2, 0x0000FFFFu));
    source_.requests[0].success(solid(2, 2, 0xFF0000FFu));  // late answer for the old path
    source_.requests[0].failure();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->name(), "b");
    EXPECT_EQ(shownPixel(*view), 0x0000FFFFu);

    // A view gone before its answer arrives is left alone.
    auto gone = XKAsyncImageView::create();
    gone->setImagePath(std::string("images/c.png"));
    // This drops the test's only reference. The stored success closure must then cope with a
    // missing view; the check is simply that the call below does no harm.
    gone.reset();
    source_.requests.back().success(solid(2, 2, 0xFFFFFFFFu));
}

TEST_F(AsyncImageViews, BatchImageLayerAndLoadingCover) {
    auto batch = XKBatchImageView::create();
    batch->setFrame({10, 10, 64, 32});
    auto picture = platform::ui::Picture::create(solid(8, 8, 0x112233FFu));
    auto image = XKImage::imageWithPicture(picture);
    batch->setBatchImage(image);
    EXPECT_EQ(batch->imageLayer()->picture(), picture);
    EXPECT_TRUE(batch->imageLayer()->clipsToBounds());
    EXPECT_FALSE(batch->imageLayer()->isOpaque());
    batch->setBatchImage(nullptr);
    EXPECT_EQ(batch->imageLayer()->picture(), nullptr);

    auto made = std::make_shared<XKLoadingView>(Rect{0, 0, 300, 120});
    std::shared_ptr<XKActivityIndicatorView> spinner;
    // Found by tag among the direct subviews. The cast gives null for another type, which the
    // assertion catches before the pointer is used.
    for (const auto& child : made->subviews())
        if (child->tag() == XKLoadingView::kSpinnerTag) spinner = std::dynamic_pointer_cast<XKActivityIndicatorView>(child);
    ASSERT_TRUE(spinner);
    // Half of 300 x 120. After the resize to 500 x 400 the same rule gives 250, 200.
    EXPECT_EQ(spinner->center(), (platform::ui::Point{150, 60}));
    EXPECT_EQ(spinner->style(), platform::ui::ActivityIndicatorStyle::WhiteLarge);
    EXPECT_TRUE(spinner->isAnimating());
    made->setFrame({0, 0, 500, 400});
    EXPECT_EQ(spinner->center(), (platform::ui::Point{250, 200})) << "stays centred when resized";

    // While a kit animation plays the cover's spinner waits for it to end.
    XKAnimationCounter::animationStarted();
    auto waiting = XKLoadingView::create();
    // Unlike the search by tag above, this takes the first subview to be the spinner with an
    // unchecked cast.
    auto& waitingSpinner = static_cast<XKActivityIndicatorView&>(*waiting->subviews().front());
    EXPECT_TRUE(waitingSpinner.isWaiting());
    EXPECT_FALSE(waitingSpinner.isAnimating());
    XKAnimationCounter::animationFinished();
    EXPECT_TRUE(waitingSpinner.isAnimating());
    EXPECT_EQ(XKAnimationCounter::count(), 0);
}
