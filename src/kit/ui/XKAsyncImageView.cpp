/*
 * Fetches a picture by path and shows it, with a spinner running until an answer comes. A new path
 * clears the old picture, starts the spinner and asks the injected loader or, without one, the
 * default asset manager. The callbacks carry the path they were asked for, and both answer
 * handlers compare it with imagePath_ to drop late answers for a replaced path. The batch view and
 * the loading cover are independent of this and each build one subview.
 */
#include "kit/ui/XKAsyncImageView.h"

#include <cmath>
#include <filesystem>

#include "kit/assets/XKAssetManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Picture.h"

namespace {
void describeAsync(platform::ClassInfo& i) {
    using V = XKAsyncImageView;
    // A plain string cannot express an absent path: absent reads as empty here, while writing an
    // empty string sets a present, empty path.
    i.addProperty(xk::makeProperty<V, std::string>(
        "imagePath", [](const V& v) { return v.imagePath().value_or(std::string()); },
        [](V& v, std::string path) { v.setImagePath(std::move(path)); }));
}
void describeBatch(platform::ClassInfo& i) {
    i.addProperty(xk::property("batchImage", &XKBatchImageView::batchImage, &XKBatchImageView::setBatchImage));
}

XKAsyncImageView::Loader& loader() {
    static XKAsyncImageView::Loader l;
    return l;
}

void askAssetManager(const std::string& path, XKAsyncImageView::Success success, XKAsyncImageView::Failure failure) {
    auto manager = XKAssetManager::defaultAssetManager();
    auto done = [success](std::shared_ptr<const platform::Image> image) { success(std::move(image)); };
    auto failed = [failure](const XKAssetOperationPtr&, const std::optional<platform::Error>&) { failure(); };
    // A whole address (a promotion's picture on another server) is fetched as it is.
    if (XKAssetManager::isAbsoluteURL(path)) manager->imageForURL(path, done, failed);
    else manager->imageForPath(path, done, failed);
}

}  // namespace

// Rounds the edges outward, not the size: x 10.5 with width 20 ends at 30.5, so the result runs
// from 10 to 31 and is 21 wide.
platform::Rect xkIntegralRect(const platform::Rect& r) {
    const double left = std::floor(r.x), top = std::floor(r.y);
    return {left, top, std::ceil(r.x + r.width) - left, std::ceil(r.y + r.height) - top};
}

PLATFORM_CLASS_IMPL_WITH(XKAsyncImageView, XKImageView, describeAsync)
PLATFORM_CLASS_IMPL_WITH(XKBatchImageView, XKView, describeBatch)
PLATFORM_CLASS_IMPL(XKLoadingView, XKModalView)
PLATFORM_CLASS_IMPL(XKTestDialog, XKDialog)

// --- async image view ---

void XKAsyncImageView::setLoader(Loader l) { loader() = std::move(l); }

XKAsyncImageView::XKAsyncImageView(const Rect& frame) : XKImageView(frame) {
    setSizesToFit(false);
    loadingSpinner_ = XKActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::White);
    loadingSpinner_->setHidden(true);
    addSubview(loadingSpinner_);
}

void XKAsyncImageView::setImagePath(const std::optional<std::string>& path) {
    if (path == imagePath_) return;
    // Stored before loading because a loader may answer during the call, and imageArrived drops an
    // answer whose path is not imagePath_.
    imagePath_ = path;
    startImageLoadWithPath(imagePath_);
}

void XKAsyncImageView::startImageLoadWithPath(const std::optional<std::string>& path) {
    setImage(nullptr);
    // Centred in the bounds: a rescaled view's frame is not its own coordinate space.
    const Rect b = bounds(), s = loadingSpinner_->frame();
    loadingSpinner_->setFrame(xkIntegralRect({(b.width - s.width) / 2, (b.height - s.height) / 2, s.width, s.height}));
    // The spinner starts before the loader is asked; started afterwards, it would keep spinning
    // when the answer came during the call.
    loadingSpinner_->setHidden(false);
    loadingSpinner_->startAnimating();

    std::weak_ptr<XKAsyncImageView> weak = sharedAs<XKAsyncImageView>();
    // The callbacks copy path. The parameter refers to imagePath_ itself, so a captured reference
    // would follow the member and stale answers would look current.
    auto success = [weak, path](platform::ImagePtr image) {
        if (auto self = weak.lock()) self->imageArrived(path, image);
    };
    auto failure = [weak, path] {
        if (auto self = weak.lock()) self->loadFailed(path);
    };
    const std::string asked = path.value_or(std::string());  // the manager refuses an absent path at once
    if (loader()) loader()(asked, success, failure);
    else askAssetManager(asked, success, failure);
}

void XKAsyncImageView::imageArrived(const std::optional<std::string>& requested, const platform::ImagePtr& image) {
    // An answer for a path that is no longer ours would show the wrong picture under the new name.
    if (requested != imagePath_) return;
    if (!image) {
        loadFailed(requested);
        return;
    }
    auto kitImage = XKImage::imageWithPicture(platform::ui::Picture::create(image));
    kitImage->setName(std::filesystem::path(imagePath_.value_or(std::string())).stem().string());
    kitImage->aspectRatioLocked = true;
    setImage(kitImage);
    stopSpinner();
    // Called last because the callback may set another path, whose spinner must not be stopped
    // here. It runs for each accepted answer, so an old copy followed by a fresh one reports
    // twice.
    if (loadFinished) loadFinished(true);
}

void XKAsyncImageView::loadFailed(const std::optional<std::string>& requested) {
    // A late failure for a replaced path must not stop the current load's spinner.
    if (requested != imagePath_) return;
    stopSpinner();
    if (loadFinished) loadFinished(false);
}

void XKAsyncImageView::stopSpinner() {
    loadingSpinner_->stopAnimating();
    loadingSpinner_->setHidden(true);
}

// --- batch image view ---

XKBatchImageView::XKBatchImageView(const Rect& frame) : XKView(frame) {
    imageLayer_ = platform::ui::ImageView::create();
    imageLayer_->setFrame(bounds());
    imageLayer_->setOpaque(false);
    addSubview(imageLayer_);
}

void XKBatchImageView::setBatchImage(std::shared_ptr<XKImage> image) {
    // Compares pointers, so changing the same image object and setting it again does not refresh
    // the layer.
    if (image == batchImage_) return;
    batchImage_ = std::move(image);
    imageLayer_->setPicture(batchImage_ ? batchImage_->image() : nullptr);
    imageLayer_->setClipsToBounds(true);
}

// --- loading cover ---

XKLoadingView::XKLoadingView(const Rect& frame) : XKModalView(frame) {
    auto spinner = XKActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::WhiteLarge);
    spinner->setTag(kSpinnerTag);
    spinner->setAutoresizingMask(platform::ui::kFlexibleLeftMargin | platform::ui::kFlexibleRightMargin |
                                 platform::ui::kFlexibleTopMargin | platform::ui::kFlexibleBottomMargin);
    spinner->startAnimatingWhenIdle();
    addSubview(spinner);
    // The parameter hides the frame() method, hence this->. Only the size is used, as the centre
    // is in the cover's own coordinates: 320 by 480 gives (160, 240).
    const Rect f = this->frame();
    spinner->setCenter({f.width / 2, f.height / 2});
}
