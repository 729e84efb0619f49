/*
 * Shows a kit image through an inner platform image view and keeps picture, size and spinner in
 * step with it. A path is resolved from the shared cache or by a new load and handed to setImage,
 * which draws the picture for the current state, or makes the view the image's delegate when there
 * is no picture yet. Later news comes in two ways: imageLoaded for a picture that was not ready,
 * and notifications, which evaluateActivity listens for while a download runs. The spinner depends
 * on a global count of playing kit animations and may start late because of it.
 */
#include "kit/ui/XKImageView.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

using platform::ui::PicturePtr;

namespace {
void describeImageView(platform::ClassInfo& i) {
    using V = XKImageView;
    i.addProperty(xk::makeProperty<V, std::shared_ptr<XKImage>>("image", [](const V& v) { return v.image(); },
                                                                [](V& v, std::shared_ptr<XKImage> x) { v.setImage(x); }));
    // Both flags are read when a path is set, so changing them afterwards does not load the image
    // again.
    XK_PROPERTY(i, V, useImageCaching);
    XK_PROPERTY(i, V, asyncDecompression);
    // The two path properties are write-only: each reads back as an empty string, and setting
    // either one starts the same load.
    i.addProperty(xk::makeProperty<V, std::string>("imagePath", [](const V&) { return std::string(); },
                                                   [](V& v, std::string p) { v.setImagePath(p); }));
    i.addProperty(xk::makeProperty<V, std::string>("asyncImagePath", [](const V&) { return std::string(); },
                                                   [](V& v, std::string p) { v.setAsyncImagePath(p); }));
}

// An empty object used as a token: both download observers are registered under it, so removing it
// drops the pair together.
class Observer : public platform::Object {};
}  // namespace

int& XKAnimationCounter::count() {
    static int n = 0;
    return n;
}

void XKAnimationCounter::animationFinished(const std::shared_ptr<platform::Object>& animation) {
    // A finish without a matching start leaves the count at 0 but is still posted. With two
    // animations playing, the first finish leaves 1 and posts too, so the message does not prove
    // that everything is idle.
    if (count() > 0) --count();
    platform::NotificationCenter::defaultCenter().post(kXKAnimationDidFinish, animation);
}

PLATFORM_CLASS_IMPL(XKActivityIndicatorView, platform::ui::ActivityIndicatorView)

XKActivityIndicatorView::~XKActivityIndicatorView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void XKActivityIndicatorView::startAnimatingWhenIdle() {
    if (!XKAnimationCounter::animationsArePlaying()) {
        startAnimating();
        return;
    }
    // One registration covers repeated calls made during the same wait.
    if (waiting_) return;
    waiting_ = true;
    std::weak_ptr<XKActivityIndicatorView> weak = sharedAs<XKActivityIndicatorView>();
    platform::NotificationCenter::defaultCenter().addObserver(sharedAs<XKActivityIndicatorView>(), kXKAnimationDidFinish,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->animationDidFinish();
                                                              });
}

void XKActivityIndicatorView::animationDidFinish() {
    // A spinner hidden in the meantime is not started, but the wait ends all the same, so a later
    // startAnimatingWhenIdle can register again.
    if (!isHidden()) startAnimating();
    platform::NotificationCenter::defaultCenter().removeObserver(this, kXKAnimationDidFinish);
    waiting_ = false;
}

PLATFORM_CLASS_IMPL_WITH(XKImageView, XKView, describeImageView)
PLATFORM_CLASS_IMPL(XKUnlockedImageView, platform::ui::ImageView)

void XKUnlockedImageView::adjustLayoutForWidthRatio(float widthRatio, float heightRatio) {
    XKDeviceUIAdjustment::adjustFrame(*this, widthRatio, heightRatio);
    XKDeviceUIAdjustment::adjustSubviews(*this, widthRatio, heightRatio);
}

XKImageView::XKImageView(const Rect& frame) : XKView(frame) {
    inner_ = platform::ui::ImageView::create(bounds());
    // The inner view takes no touches itself; pointInside makes this view answer for the picture's
    // area.
    inner_->setUserInteractionEnabled(false);
    addSubview(inner_);
    setSizesToFit(true);
}

XKImageView::~XKImageView() {
    if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
}

void XKImageView::setImage(std::shared_ptr<XKImage> image) {
    if (image != image_) {
        // Another view may have become the delegate of a shared image since; its registration must
        // survive, so only our own is cleared.
        if (image_ && image_->delegate().get() == this) image_->setDelegate(nullptr);
        image_ = std::move(image);
    }
    // This part also runs when the same image is set again, which is how the download handler
    // refreshes the view.
    if (image_ && image_->image()) {
        inner_->setPicture(image_->imageForState(state()));
        evaluateOpaque();
        updateToImageSize();
    } else {
        inner_->setPicture(nullptr);
        if (image_) image_->setDelegate(std::static_pointer_cast<XKImageDelegate>(sharedAs<XKImageView>()));
    }
    evaluateActivity();
}

void XKImageView::imageLoaded(const PicturePtr& picture) {
    if (!picture) return;
    // The image's picture for the current state wins over the one delivered, so a view that is
    // highlighted when the picture arrives shows the right variant.
    inner_->setPicture(image_ ? image_->imageForState(state()) : picture);
    evaluateOpaque();
    updateToImageSize();
    evaluateActivity();
}

void XKImageView::setState(unsigned state) {
    XKView::setState(state);
    if (image_) inner_->setPicture(image_->imageForState(state));
}

void XKImageView::setSizesToFit(bool on) {
    XKView::setSizesToFit(on);
    updateToImageSize();
}

void XKImageView::placeInnerView() {
    if (!image_) {
        inner_->setFrame(bounds());
        return;
    }
    const Rect b = bounds();
    const CGRect f = image_->imageFrameForRect(
        {{static_cast<float>(b.x), static_cast<float>(b.y)}, {static_cast<float>(b.width), static_cast<float>(b.height)}});
    inner_->setFrame({f.origin.x, f.origin.y, f.size.width, f.size.height});
}

void XKImageView::frameOrTransformDidChange(platform::Size, bool transformChanged) {
    // While updateToImageSize runs, its setSize would land here too; the flag leaves the placing
    // to the single call at its end.
    if (!transformChanged && !updating_) placeInnerView();
}

void XKImageView::updateToImageSize() {
    if (!image_) return;
    updating_ = true;
    if (sizesToFit()) {
        const CGSize c = image_->contentSize();
        const auto& t = transform();
        // The content size goes through the view's transform: 40 x 20 under a scale of 2 gives 80
        // x 40. A stretched axis keeps the frame's own length instead, so with no transform and
        // horizontal stretch in a frame 100 wide, the result is 100 x 20.
        double w = t.a * c.width + t.c * c.height, h = t.b * c.width + t.d * c.height;
        const Rect f = frame();
        if (image_->imageStretch() & XKImage::Horizontal) w = f.width;
        if (image_->imageStretch() & XKImage::Vertical) h = f.height;
        setSize({static_cast<float>(w), static_cast<float>(h)});
    }
    placeInnerView();
    updating_ = false;
}

bool XKImageView::pointInside(Point p) const {
    if (platform::ui::rectContains(inner_->frame(), p)) return true;
    return XKView::pointInside(p);
}

// The inner frame moved by this view's origin, which expresses it in the superview's coordinates.
XKView::Rect XKImageView::imageFrame() const {
    const Rect i = inner_->frame(), f = frame();
    return {i.x + f.x, i.y + f.y, i.width, i.height};
}

void XKImageView::setImageFrame(const Rect& r) {
    const UIEdgeInsets in = image_ ? image_->contentInsets() : UIEdgeInsets{};
    // The view's frame is the wanted picture area less the insets: an area of 100 x 50 at 0,0 with
    // 10 left and right and 5 top and bottom gives 80 x 40 at 10,5.
    setFrame({r.x + in.left, r.y + in.top, r.width - in.left - in.right, r.height - in.top - in.bottom});
}

void XKImageView::sendSubviewToBackKeepingPicture(const std::shared_ptr<View>& view) {
    sendSubviewToBack(view);
    // The order matters: sending the picture back last leaves the given view directly above it.
    sendSubviewToBack(inner_);
}

void XKImageView::evaluateOpaque() {
    if (image_ && image_->isOpaque()) {
        inner_->setOpaque(true);
        setOpaque(true);
    }
}

void XKImageView::showDownloadActivity() {
    if (!spinner_) {
        spinner_ = XKActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::WhiteLarge);
        addSubview(spinner_);
    }
    // Must be visible before the start is requested, because a delayed start skips a hidden
    // spinner.
    spinner_->setHidden(false);
    spinner_->startAnimatingWhenIdle();
    const Rect f = frame(), s = spinner_->frame();
    spinner_->setFrame({(f.width - s.width) / 2, (f.height - s.height) / 2, f.width / 2, f.height / 2});
}

void XKImageView::stopShowingDownloadActivity() {
    if (spinner_) spinner_->stopAnimating();
}

void XKImageView::stopObservingImage() {
    stopShowingDownloadActivity();
    if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
    observer_.reset();
}

// Brings spinner and observers in line with the image's download flag. A running download gets a
// new token after the old one is removed, so repeated calls do not pile up observers.
void XKImageView::evaluateActivity() {
    if (!image_ || !image_->currentlyDownloadingReplacementImage()) {
        stopObservingImage();
        return;
    }
    showDownloadActivity();
    if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
    observer_ = std::make_shared<Observer>();
    std::weak_ptr<XKImageView> weak = sharedAs<XKImageView>();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        observer_, kImageUpdatedNotification,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            if (!self || n.sender != self->image_) return;  // an old image's news
            auto image = self->image_;
            // State pictures derived from the replaced picture would otherwise still be handed out
            // by imageForState.
            image->resetDrawnImages();
            self->inner_->setPicture(image->imageForState(self->state()));
            self->setImage(image);
            self->updateToImageSize();
            self->stopShowingDownloadActivity();
            if (self->useImageCaching) XKImageCache::defaultCache().setObject(image->name(), image);
            if (self->success_) self->success_(image);
            self->stopObservingImage();
        },
        image_);
    center.addObserver(
        observer_, kImageDownloadFailedNotification,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            if (!self || n.sender != self->image_) return;
            self->stopShowingDownloadActivity();
            if (self->failure_) {
                auto op = n.userInfo.find("operation");
                auto err = n.userInfo.find("error");
                // An entry absent from the notification is passed on as an empty value, so the
                // block has to cope with either argument being empty.
                self->failure_(op ? *op : platform::Value(), err ? *err : platform::Value());
            }
            self->stopObservingImage();
        },
        image_);
}

void XKImageView::setAsyncImagePath(const std::string& path, SuccessBlock success, ErrorBlock failure) {
    // Comes before the blocks are replaced, so that news of the previous download cannot reach the
    // new caller's blocks.
    stopObservingImage();
    if (asyncDecompression) {
        image_.reset();
        inner_->setPicture(nullptr);
    }
    success_ = std::move(success);
    failure_ = std::move(failure);
    std::shared_ptr<XKImage> image;
    if (useImageCaching) {
        image = XKImageCache::defaultCache().object(path);
        if (image) {
            const CGSize s = image->size();
            // A cached image without area has nothing to show, so it is evicted and the path is
            // loaded afresh.
            if (!(s.width > 0 && s.height > 0)) {
                XKImageCache::defaultCache().removeObject(path);
                image.reset();
            }
        }
    }
    if (!image) {
        image = XKImage::initWithAsyncPath(path, asyncDecompression);
        // Cached at once, even if the picture is still on its way, so that other views asking for
        // the path can share this object.
        if (useImageCaching) XKImageCache::defaultCache().setObject(path, image);
    }
    setImage(image);
    // Called without waiting for a download: if one is running, the block gets the image now and
    // again when the update arrives.
    if (success_) success_(image);
}
