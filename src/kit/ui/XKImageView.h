#pragma once
// The kit view that shows an XKImage: it sizes itself to the picture, follows the view's state
// with the image's state pictures, shows a spinner while the picture is still being fetched and
// swaps it in when it arrives. The spinner waits while kit animations play.
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/XKImage.h"
#include "kit/ui/XKView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

inline constexpr const char* kXKAnimationDidFinish = "XKAnimationDidFinish";

// How many kit animations are playing; the keyed animations raise and lower it.
class XKAnimationCounter {
public:
    static bool animationsArePlaying() { return count() > 0; }
    static void animationStarted() { ++count(); }
    // Posts "XKAnimationDidFinish" with the animation.
    static void animationFinished(const std::shared_ptr<platform::Object>& animation = nullptr);
    static int& count();
};

class XKActivityIndicatorView : public platform::ui::ActivityIndicatorView {
    PLATFORM_CLASS(XKActivityIndicatorView)
public:
    static std::shared_ptr<XKActivityIndicatorView> create(
        platform::ui::ActivityIndicatorStyle style = platform::ui::ActivityIndicatorStyle::WhiteLarge) {
        return make<XKActivityIndicatorView>(style);
    }
    using ActivityIndicatorView::ActivityIndicatorView;
    ~XKActivityIndicatorView() override;
    // While kit animations play it waits for the next "XKAnimationDidFinish".
    void startAnimatingWhenIdle();
    bool isWaiting() const { return waiting_; }

private:
    void animationDidFinish();
    bool waiting_ = false;
};

// A platform image view that never keeps its picture's proportions when rescaled.
class XKUnlockedImageView : public platform::ui::ImageView, public XKLayoutAdjustable {
    PLATFORM_CLASS(XKUnlockedImageView)
public:
    static std::shared_ptr<XKUnlockedImageView> create() { return make<XKUnlockedImageView>(); }
    using ImageView::ImageView;
    void adjustLayoutForWidthRatio(float widthRatio, float heightRatio) override;
    std::optional<bool> aspectRatioLockedAnswer() const override { return false; }
};

class XKImageView : public XKView, public XKImageDelegate {
    PLATFORM_CLASS(XKImageView)
public:
    using SuccessBlock = std::function<void(const std::shared_ptr<XKImage>&)>;
    using ErrorBlock = std::function<void(const platform::Value& operation, const platform::Value& error)>;

    static std::shared_ptr<XKImageView> create() { return make<XKImageView>(); }
    explicit XKImageView(const Rect& frame = {});
    ~XKImageView() override;

    const std::shared_ptr<XKImage>& image() const { return image_; }
    void setImage(std::shared_ptr<XKImage> image);
    void imageLoaded(const platform::ui::PicturePtr& picture) override;
    const std::shared_ptr<platform::ui::ImageView>& innerView() const { return inner_; }

    bool useImageCaching = true;
    bool asyncDecompression = false;
    void setImagePath(const std::string& path) { setAsyncImagePath(path, nullptr, nullptr); }
    void setAsyncImagePath(const std::string& path) { setAsyncImagePath(path, nullptr, nullptr); }
    void setAsyncImagePath(const std::string& path, SuccessBlock success, ErrorBlock failure);

    void setState(unsigned state) override;
    void setSizesToFit(bool on) override;
    bool pointInside(Point p) const override;
    Rect imageFrame() const;
    void setImageFrame(const Rect& r);
    void sendSubviewToBackKeepingPicture(const std::shared_ptr<View>& view);
    void updateToImageSize();
    const std::shared_ptr<XKActivityIndicatorView>& spinner() const { return spinner_; }

protected:
    void frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) override;

private:
    void evaluateOpaque();
    void evaluateActivity();
    void showDownloadActivity();
    void stopShowingDownloadActivity();
    void stopObservingImage();
    void placeInnerView();

    std::shared_ptr<XKImage> image_;
    std::shared_ptr<platform::ui::ImageView> inner_;
    std::shared_ptr<XKActivityIndicatorView> spinner_;
    std::shared_ptr<platform::Object> observer_;  // the pending download's observer
    SuccessBlock success_;
    ErrorBlock failure_;
    bool updating_ = false;
};
