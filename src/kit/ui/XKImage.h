#pragma once
// The kit's description of a picture: the picture itself plus the name it came from (a bundle
// image with device variants, a configuration, or a content-server asset fetched on demand),
// stretch caps, per-state pictures with tints derived for states that have none, content insets,
// a scale factor and opacity. XKUIImage is a named picture; XKImageCache shares images by path.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/config/XKObject.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Color.h"
#include "platform/ui/Cache.h"
#include "platform/ui/Picture.h"

inline constexpr const char* kImageUpdatedNotification = "imageUpdatedNotification";
inline constexpr const char* kImageDownloadFailedNotification = "imageDownloadFailedNotification";

// A picture with the name it was made from.
class XKUIImage : public platform::ui::Picture {
    PLATFORM_CLASS(XKUIImage)
public:
    XKUIImage(platform::ImagePtr bitmap, std::string name, int leftCap = 0, int topCap = 0)
        : Picture(std::move(bitmap), leftCap, topCap), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    platform::ui::PicturePtr stretchable(int leftCapWidth, int topCapHeight) const override;

    // The device picture of the name; else a transparent stand-in of the size the asset index
    // records (nothing for a zero size or one beyond the decoder's limits).
    static std::shared_ptr<XKUIImage> createInstanceWithString(std::string_view name);
    // A fully transparent picture of a size in points (nothing when it cannot be made).
    static platform::ImagePtr createTempImageWithSize(float width, float height);

private:
    std::string name_;
};
using XKUIImagePtr = std::shared_ptr<const XKUIImage>;

class XKImageDelegate {
public:
    virtual ~XKImageDelegate() = default;
    virtual void imageLoaded(const platform::ui::PicturePtr& picture) = 0;
};

class XKImage : public XKObject, public XKConfigurableClass<XKImage> {
    PLATFORM_CLASS(XKImage)
public:
    enum Stretch { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

    static std::shared_ptr<XKImage> create() { return platform::makeObject<XKImage>(); }
    static std::shared_ptr<XKImage> imageWithPicture(platform::ui::PicturePtr picture);
    // A configuration of that name describes the image entirely; else the device picture of the
    // name (asset pictures fetched when the index says so).
    static std::shared_ptr<XKImage> initWithName(const std::string& name, bool bundled = true, bool compressed = false);
    static std::shared_ptr<XKImage> initWithAsyncPath(const std::string& path, bool compressed = false);
    // Decoded (redrawn) on the worker; the picture reads as nothing until it is back.
    static std::shared_ptr<XKImage> imageUsingAsyncDecompressionForPicture(platform::ui::PicturePtr picture);
    static std::shared_ptr<XKImage> createInstanceWithString(std::string_view name);
    std::shared_ptr<XKImage> applyString(std::string_view name);

    // The picture (nothing while an asynchronous decode runs).
    platform::ui::PicturePtr image() const { return asyncDecompressing_ ? nullptr : image_; }
    void setImage(platform::ui::PicturePtr picture);
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    platform::ui::PicturePtr imageForState(unsigned state);
    void setImageForState(platform::ui::PicturePtr picture, unsigned state);
    void setDrawnImageForState(platform::ui::PicturePtr picture, unsigned state);
    platform::ui::PicturePtr storedImageForState(unsigned state, unsigned& remaining) const;
    void resetDrawnImages() { drawnImages_.reset(); }
    // The picture tinted by the colour on its opaque pixels only (or inside the highlight path).
    platform::ui::PicturePtr imageMaskedWithColor(const platform::ui::PicturePtr& picture, const platform::Color& color) const;

    const XKPathRef& highlightPath() const { return highlightPath_; }
    void setHighlightPath(XKPathRef path);
    const XKOffset& highlightOffset() const { return highlightOffset_; }
    void setHighlightOffset(const XKOffset& offset);

    int imageStretch() const { return imageStretch_; }
    void setImageStretch(int stretch);
    float leftCapWidth() const { return leftCapWidth_; }
    void setLeftCapWidth(float w);
    float topCapHeight() const { return topCapHeight_; }
    void setTopCapHeight(float h);
    platform::ui::PicturePtr stretchableImageForImage(const platform::ui::PicturePtr& picture) const;

    float scaleFactor() const { return scaleFactor_; }
    void setScaleFactor(float factor);
    const UIEdgeInsets& contentInsets() const { return contentInsets_; }
    void setContentInsets(const UIEdgeInsets& insets) { contentInsets_ = insets; }
    bool aspectRatioLocked = false;
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool hasAlpha() const;
    platform::ui::PicturePtr imageWithoutAlphaChannel() const;
    std::string asyncImagePath;

    void setDelegate(const std::shared_ptr<XKImageDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<XKImageDelegate> delegate() const { return delegate_.lock(); }

    CGSize size() const;
    CGSize contentSize() const;
    CGRect imageFrame() const;
    CGRect imageFrameForRect(CGRect r) const;
    bool currentlyDownloadingReplacementImage() const { return downloading_; }

    // Asset pictures: when the index lists the path and the cached copy is not current, fetches
    // it; a missing picture becomes a transparent stand-in of the indexed size meanwhile.
    platform::ui::PicturePtr requestAsyncAssetIfNeededForImage(platform::ui::PicturePtr picture, bool bundled);
    void sendAsyncImageRequest(const std::string& path);

    std::string description() const override;

    // Configuration setters taking named pictures.
    void setConfiguredImage(std::shared_ptr<XKUIImage> p) { setImage(std::move(p)); }
    std::shared_ptr<XKUIImage> configuredImage() const { return nullptr; }

private:
    void updateImageStretch();
    void updateImageToImageWithoutAlphaChannel();
    void decodeInBackground(platform::ui::PicturePtr picture, bool notify);

    platform::ui::PicturePtr image_;
    std::string name_;
    std::unique_ptr<std::map<unsigned, platform::ui::PicturePtr>> storedImages_;
    std::unique_ptr<std::map<unsigned, platform::ui::PicturePtr>> drawnImages_;
    XKPathRef highlightPath_;
    XKOffset highlightOffset_{};
    int imageStretch_ = None;
    float leftCapWidth_ = 0, topCapHeight_ = 0;
    float scaleFactor_ = 0;
    UIEdgeInsets contentInsets_{};
    bool opaque_ = false;
    bool forceNoAlphaOnOpaque_ = true;
    bool asyncDecompressing_ = false;
    bool downloading_ = false;
    std::weak_ptr<XKImageDelegate> delegate_;
};

// Images shared by asset path (and label cache keys): a cost-limited memory cache.
class XKImageCache {
public:
    static XKImageCache& defaultCache();
    static constexpr std::size_t kCostLimit = 64u << 20;  // bytes of pixels
    std::shared_ptr<XKImage> object(const std::string& key) { return cache_.object(key); }
    void setObject(const std::string& key, const std::shared_ptr<XKImage>& image);
    void removeObject(const std::string& key) { cache_.removeObject(key); }
    void dumpCachedObjects() { cache_.removeAllObjects(); }
    // Loads (and drops) the device picture of every name in the bundle's "precache.plist" "Images".
    void preloadCommonImages();
    platform::ui::Cache<std::string, std::shared_ptr<XKImage>>& cache() { return cache_; }

private:
    platform::ui::Cache<std::string, std::shared_ptr<XKImage>> cache_{kCostLimit};
};
