#pragma once
// The device questions layouts ask and the rescaling of laid-out numbers and view trees. Layouts
// written in code are for the 480 x 320 phone and stretched on a tablet; layouts written in
// configurations are authored at twice the phone size and halved on phones. Each family rescales
// only on a tablet, in single precision, each coordinate rounded half away from zero. The device
// does not change while the game runs, so each answer is read from the current device profile.
// Image files are chosen among their variants ("@2x", "~ipad", "~iphone5", "~iphone"), the
// downloaded-asset cache before the bundle.
#include <functional>
#include <optional>
#include <string>

#include "kit/assets/XKImageLookup.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Geometry.h"
#include "platform/ui/Picture.h"
#include "platform/ui/View.h"

// Views that rescale in their own way (kit views scale their transform) or answer the aspect lock.
struct XKLayoutAdjustable {
    virtual ~XKLayoutAdjustable() = default;
    virtual void adjustLayoutForWidthRatio(float widthRatio, float heightRatio) = 0;
    virtual std::optional<bool> aspectRatioLockedAnswer() const { return std::nullopt; }
};

class XKDeviceUIAdjustment {
public:
    XKDeviceUIAdjustment() = delete;  // class operations only

    static constexpr float kWidthRatio = 1024.0f / 480.0f;  // 2.1333334
    static constexpr float kHeightRatio = 768.0f / 320.0f;  // 2.4

    // The portrait screen size in points (the width is the short side).
    static platform::Size screenSize();
    static bool isIPad();
    static bool isIPhone();
    // A phone whose screen is 568 points high.
    static bool isIPhone5();
    static bool isRetina();
    static bool isDesktop() { return false; }

    // Half away from zero; NaN stays NaN.
    static float round(float v);

    // The generic operations (tablet only).
    static CGRect deviceAdjustedRect(CGRect r, float widthRatio, float heightRatio);
    static CGSize deviceAdjustedSize(CGSize s, float widthRatio, float heightRatio);
    static CGPoint deviceAdjustedPoint(CGPoint p, float widthRatio, float heightRatio);
    static float deviceAdjustedWidth(float w, float ratio);
    static float deviceAdjustedHeight(float h, float ratio);
    static float deviceAdjustedFontSize(float size, float ratio);

    // Default family: 2.1333334 x 2.4, fonts doubled.
    static CGRect deviceAdjustedRect(CGRect r) { return deviceAdjustedRect(r, kWidthRatio, kHeightRatio); }
    static CGSize deviceAdjustedSize(CGSize s) { return deviceAdjustedSize(s, kWidthRatio, kHeightRatio); }
    static CGPoint deviceAdjustedPoint(CGPoint p) { return deviceAdjustedPoint(p, kWidthRatio, kHeightRatio); }
    static float deviceAdjustedWidth(float w) { return deviceAdjustedWidth(w, kWidthRatio); }
    static float deviceAdjustedHeight(float h) { return deviceAdjustedHeight(h, kHeightRatio); }
    static float deviceAdjustedFontSize(float size) { return deviceAdjustedFontSize(size, 2.0f); }
    // Bar family: 2.1333334 x 2.0; the bar point uses the default ratios.
    static CGRect deviceAdjustedBarRect(CGRect r);
    static CGSize deviceAdjustedBarSize(CGSize s) { return deviceAdjustedSize(s, kWidthRatio, 2.0f); }
    static CGPoint deviceAdjustedBarPoint(CGPoint p) { return deviceAdjustedPoint(p); }
    static float deviceAdjustedBarWidth(float w) { return deviceAdjustedWidth(w, kWidthRatio); }
    static float deviceAdjustedBarHeight(float h) { return deviceAdjustedHeight(h, 2.0f); }
    // Image family: 2 x 2.
    static CGRect deviceAdjustedImageRect(CGRect r) { return deviceAdjustedRect(r, 2.0f, 2.0f); }
    static CGSize deviceAdjustedImageSize(CGSize s) { return deviceAdjustedSize(s, 2.0f, 2.0f); }
    static CGPoint deviceAdjustedImagePoint(CGPoint p) { return deviceAdjustedPoint(p, 2.0f, 2.0f); }
    static float deviceAdjustedImageWidth(float w) { return deviceAdjustedWidth(w, 2.0f); }
    static float deviceAdjustedImageHeight(float h) { return deviceAdjustedHeight(h, 2.0f); }
    // Store family: 1.42 x 1.5, fonts 1.42.
    static CGRect deviceAdjustedStoreRect(CGRect r) { return deviceAdjustedRect(r, 1.42f, 1.5f); }
    static CGSize deviceAdjustedStoreSize(CGSize s) { return deviceAdjustedSize(s, 1.42f, 1.5f); }
    static CGPoint deviceAdjustedStorePoint(CGPoint p) { return deviceAdjustedPoint(p, 1.42f, 1.5f); }
    static float deviceAdjustedStoreWidth(float w) { return deviceAdjustedWidth(w, 1.42f); }
    static float deviceAdjustedStoreHeight(float h) { return deviceAdjustedHeight(h, 1.5f); }
    static float deviceAdjustedStoreFontSize(float s) { return deviceAdjustedFontSize(s, 1.42f); }
    // Funds-panel family: 1.4 x 1.37, fonts 1.37.
    static CGRect deviceAdjustedFundsPanelRect(CGRect r) { return deviceAdjustedRect(r, 1.4f, 1.37f); }
    static CGSize deviceAdjustedFundsPanelSize(CGSize s) { return deviceAdjustedSize(s, 1.4f, 1.37f); }
    static CGPoint deviceAdjustedFundsPanelPoint(CGPoint p) { return deviceAdjustedPoint(p, 1.4f, 1.37f); }
    static float deviceAdjustedFundsPanelWidth(float w) { return deviceAdjustedWidth(w, 1.4f); }
    static float deviceAdjustedFundsPanelHeight(float h) { return deviceAdjustedHeight(h, 1.37f); }
    static float deviceAdjustedFundsPanelFontSize(float s) { return deviceAdjustedFontSize(s, 1.37f); }
    // Others: zoom x 1.5; insets doubled (not rounded); the nib name as it is (no nib files here).
    static float deviceAdjustedZoom(float zoom);
    static UIEdgeInsets deviceAdjustedEdgeInsets(UIEdgeInsets insets);
    static std::string deviceAdjustedNibName(const std::string& name) { return name; }

    // --- view trees ---
    // The view's frame by its autoresizing mask and aspect lock, then (through its own rescaling)
    // its subviews; a kit view scales its transform instead; a label also scales its font.
    static void adjustLayout(platform::ui::View& view, float widthRatio, float heightRatio);
    static void adjustFrame(platform::ui::View& view, float widthRatio, float heightRatio);
    static void adjustSubviews(platform::ui::View& view, float widthRatio, float heightRatio);
    // The tablet-only forms.
    static void adjustLayoutForDevice(platform::ui::View& v) { adjustLayoutForDevice(v, kWidthRatio, kHeightRatio); }
    static void adjustLayoutForDevice(platform::ui::View& v, float widthRatio, float heightRatio);
    static void adjustImageLayoutForDevice(platform::ui::View& v) { adjustLayoutForDevice(v, 2.0f, 2.0f); }
    static void adjustBarLayoutForDevice(platform::ui::View& v) { adjustLayoutForDevice(v, kWidthRatio, 2.0f); }
    static void adjustStoreLayoutForDevice(platform::ui::View& v) { adjustLayoutForDevice(v, 1.42f, 1.5f); }
    // Halves a configured layout on every device but a tablet.
    static void adjustConfiguredLayoutForDevice(platform::ui::View& v);
    static void adjustLayoutForSize(platform::ui::View& v, platform::Size size);
    // Labels, text views and buttons keep their proportions; an image view when its picture does
    // not stretch horizontally.
    static bool isAspectRatioLocked(const platform::ui::View& view);

    // --- image variants ---
    enum Location { Bundle = 0, Cache = 1 };
    // Where a relative file name lies in a location, or nothing; by default the shared image lookup.
    using FileProbe = std::function<std::optional<std::string>(const std::string& fileName, int location)>;
    static void setFileProbe(FileProbe probe);  // null restores the default
    // The best variant's path of an image name (with or without extension: png, then jpg).
    static std::optional<std::string> deviceAdjustedImagePath(const std::string& name);
    static std::optional<std::string> deviceAdjustedImagePath(const std::string& name, const std::string& extension);
    static std::optional<std::string> deviceAdjustedImagePath(const std::string& name, const std::string& extension,
                                                              bool retina, int location);
    // The picture of the best variant: at scale 1 from the file's bytes unless scaledIfNeeded or a
    // "@2x~ipad" file, which keep the file's scale.
    static platform::ui::PicturePtr deviceAdjustedImageNamed(const std::string& name, bool scaledIfNeeded = false);

    // The process-wide named picture cache (never evicted).
    static platform::ui::PicturePtr cachedImageNamed(const std::string& name);
    static void cacheImage(const platform::ui::PicturePtr& picture, const std::string& name);
    // The cached picture of the name, else the device picture, cached under the name.
    static platform::ui::PicturePtr cachedDeviceAdjustedImageNamed(const std::string& name);
    static void clearImageCache();
};

// The image lookup's device-variant search: the best variant's path of an image name.
struct XKDeviceImageSearch : XKDeviceVariantImageSearch {
    std::optional<std::string> deviceAdjustedImagePath(const std::string& imageName) const override {
        return XKDeviceUIAdjustment::deviceAdjustedImagePath(imageName);
    }
};

// The notification posted after a view's frame was rescaled.
inline constexpr const char* kXKViewDidAdjustLayoutNotification = "XKViewDidAdjustLayoutNotification";
