#pragma once
// Views that show pictures and waiting states: an image view that fetches its picture from the
// content server by asset path (or from a whole http(s) address) behind a spinner, a view showing a kit image in a layer of its own,
// and a touch-swallowing cover with a centred spinner. XKTestDialog is a dialog with nothing added.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"
#include "platform/Image.h"

// The smallest whole-point rectangle holding r; spinners are placed on whole points to stay crisp.
platform::Rect xkIntegralRect(const platform::Rect& r);

class XKAsyncImageView : public XKImageView {
    PLATFORM_CLASS(XKAsyncImageView)
public:
    using Success = std::function<void(platform::ImagePtr image)>;
    using Failure = std::function<void()>;
    // Where pictures come from: the default asset manager unless a test puts its own in. It may
    // answer more than once for one request (an out-of-date copy first, the fresh one later).
    using Loader = std::function<void(const std::string& path, Success success, Failure failure)>;
    static void setLoader(Loader loader);

    static std::shared_ptr<XKAsyncImageView> create() { return make<XKAsyncImageView>(); }
    explicit XKAsyncImageView(const Rect& frame = {});

    const std::optional<std::string>& imagePath() const { return imagePath_; }
    // A different path (absent and present differ) removes the picture and loads the new one;
    // an equal path changes nothing.
    void setImagePath(const std::optional<std::string>& path);
    // Told whether the current path's picture arrived or could not be had (an answer for an
    // earlier path is not reported).
    std::function<void(bool loaded)> loadFinished;
    const std::shared_ptr<XKActivityIndicatorView>& loadingSpinner() const { return loadingSpinner_; }
    const Rect& originalFrame() const { return originalFrame_; }
    void setOriginalFrame() { originalFrame_ = frame(); }

private:
    void startImageLoadWithPath(const std::optional<std::string>& path);
    void imageArrived(const std::optional<std::string>& requested, const platform::ImagePtr& image);
    void loadFailed(const std::optional<std::string>& requested);
    void stopSpinner();

    std::optional<std::string> imagePath_;
    std::shared_ptr<XKActivityIndicatorView> loadingSpinner_;
    Rect originalFrame_{};
};

class XKBatchImageView : public XKView {
    PLATFORM_CLASS(XKBatchImageView)
public:
    static std::shared_ptr<XKBatchImageView> create() { return make<XKBatchImageView>(); }
    explicit XKBatchImageView(const Rect& frame = {});
    const std::shared_ptr<XKImage>& batchImage() const { return batchImage_; }
    // Shows the image's picture in the image layer, clipped to the layer.
    void setBatchImage(std::shared_ptr<XKImage> image);
    const std::shared_ptr<platform::ui::ImageView>& imageLayer() const { return imageLayer_; }

private:
    std::shared_ptr<XKImage> batchImage_;
    std::shared_ptr<platform::ui::ImageView> imageLayer_;
};

class XKLoadingView : public XKModalView {
    PLATFORM_CLASS(XKLoadingView)
public:
    static constexpr int kSpinnerTag = 6000;
    static std::shared_ptr<XKLoadingView> create() { return make<XKLoadingView>(); }
    explicit XKLoadingView(const Rect& frame = {});
};

class XKTestDialog : public XKDialog {
    PLATFORM_CLASS(XKTestDialog)
public:
    static std::shared_ptr<XKTestDialog> create() { return platform::makeObject<XKTestDialog>(); }
};
