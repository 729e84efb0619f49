/*
 * Scales view geometry by a width and a height ratio, and finds the image file that best suits the
 * device. The value helpers change their input only on an iPad; for view trees, adjustLayout()
 * handles a view, then its children, then a label's font, unless the view brings its own layout
 * code. Image lookup builds names with device suffixes, tries them by location and resolution, and
 * loads the first match. The file probe and the picture cache are shared by the whole process.
 */
#include "kit/XKDeviceUIAdjustment.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "kit/assets/XKImageLookup.h"
#include "platform/Device.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using platform::ui::View;

namespace {
// Returns a reference so that setFileProbe() can assign through it; the slot starts out empty.
XKDeviceUIAdjustment::FileProbe& probeSlot() {
    static XKDeviceUIAdjustment::FileProbe probe;
    return probe;
}

// The key is the name a caller asked for, not the path of the file that was found.
std::map<std::string, platform::ui::PicturePtr>& pictureCache() {
    static std::map<std::string, platform::ui::PicturePtr> cache;
    return cache;
}

// An installed probe replaces the image lookup entirely: when it finds nothing, the lookup is not
// asked.
std::optional<std::string> probe(const std::string& fileName, int location) {
    if (probeSlot()) return probeSlot()(fileName, location);
    auto lookup = XKImageLookup::sharedImageLookup();
    return lookup ? lookup->filePathForImagePath(fileName, location) : std::nullopt;
}

// Only the directory and the last extension go: "a/b@2x~ipad.png" gives "b@2x~ipad".
std::string stem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The extension of a name ("png" of "a/b.png"), empty for none.
std::string extensionOf(const std::string& name) {
    // A dot before the last slash belongs to a directory, so "a.b/c" has no extension.
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}
}  // namespace

platform::Size XKDeviceUIAdjustment::screenSize() { return platform::Device::current().screenSize(); }

bool XKDeviceUIAdjustment::isIPad() {
    return platform::Device::current().idiom() == platform::UserInterfaceIdiom::Pad;
}
bool XKDeviceUIAdjustment::isIPhone() {
    return platform::Device::current().idiom() == platform::UserInterfaceIdiom::Phone;
}
// Recognised by a height of exactly 568, so a size with its sides swapped would not match.
bool XKDeviceUIAdjustment::isIPhone5() { return screenSize().height == 568; }
bool XKDeviceUIAdjustment::isRetina() { return platform::Device::current().scale() == 2; }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
float XKDeviceUIAdjustment::round(float v) { return std::round(v); }

// Position and size are rounded separately, so the far edge can shift: at ratio 1.5, x 1 and width
// 1 become 2 and 2, ending at 4 where the scaled edge is 3.
CGRect XKDeviceUIAdjustment::deviceAdjustedRect(CGRect r, float wr, float hr) {
    if (!isIPad()) return r;
    return {{round(r.origin.x * wr), round(r.origin.y * hr)}, {round(r.size.width * wr), round(r.size.height * hr)}};
}
CGSize XKDeviceUIAdjustment::deviceAdjustedSize(CGSize s, float wr, float hr) {
    if (!isIPad()) return s;
    return {round(s.width * wr), round(s.height * hr)};
}
CGPoint XKDeviceUIAdjustment::deviceAdjustedPoint(CGPoint p, float wr, float hr) {
    if (!isIPad()) return p;
    return {round(p.x * wr), round(p.y * hr)};
}
float XKDeviceUIAdjustment::deviceAdjustedWidth(float w, float ratio) { return isIPad() ? round(w * ratio) : w; }
float XKDeviceUIAdjustment::deviceAdjustedHeight(float h, float ratio) { return isIPad() ? round(h * ratio) : h; }
// The size stays fractional here, unlike the label fonts that adjustLayout() rounds.
float XKDeviceUIAdjustment::deviceAdjustedFontSize(float size, float ratio) { return isIPad() ? size * ratio : size; }

CGRect XKDeviceUIAdjustment::deviceAdjustedBarRect(CGRect r) {
    return {deviceAdjustedBarPoint(r.origin), deviceAdjustedBarSize(r.size)};
}

float XKDeviceUIAdjustment::deviceAdjustedZoom(float zoom) { return isIPad() ? zoom * 1.5f : zoom; }

UIEdgeInsets XKDeviceUIAdjustment::deviceAdjustedEdgeInsets(UIEdgeInsets i) {
    if (!isIPad()) return i;
    return {i.top * 2, i.left * 2, i.bottom * 2, i.right * 2};
}

// --- view trees ---

bool XKDeviceUIAdjustment::isAspectRatioLocked(const View& view) {
    // The view's own answer comes first, and having none falls through to the type checks. Labels
    // are locked, and so are images without a left cap; a picture with a cap is stretchable and
    // may follow both ratios.
    if (auto* own = dynamic_cast<const XKLayoutAdjustable*>(&view))
        if (auto answer = own->aspectRatioLockedAnswer()) return *answer;
    if (dynamic_cast<const platform::ui::Label*>(&view)) return true;
    if (auto* image = dynamic_cast<const platform::ui::ImageView*>(&view))
        return !image->picture() || image->picture()->leftCapWidth() == 0;
    return false;
}

namespace {
// One axis of the frame rescaling; see adjustFrame.
void rescaleAxis(double& origin, double& length, double parent, bool hasParent, float ratio, float sizeRatio,
                 bool flexLead, bool flexSize, bool flexTrail) {
    using A = XKDeviceUIAdjustment;
    // A flexible length is taken to follow the parent, so neither value is touched here.
    if (flexSize) return;
    if (!flexLead) {
        // The origin uses the axis ratio and the length the size ratio, which differ for locked
        // views: with 2 and 1.5, origin 10 and length 20 become 20 and 30.
        origin = A::round(static_cast<float>(ratio * origin));
        length = A::round(static_cast<float>(sizeRatio * length));
    } else if (flexTrail || !hasParent) {
        // With both margins flexible, or without a parent to measure from, the origin stays where
        // it is.
        length = A::round(static_cast<float>(sizeRatio * length));
    } else {
        // Hangs from the trailing edge: that margin scales.
        const double newLength = A::round(static_cast<float>(sizeRatio * length));
        // For parent 200, origin 150 and length 40 the trailing margin is 10. With both ratios 2
        // the length becomes 80 and the origin 200 - 80 - 20 = 100.
        origin = A::round(static_cast<float>(parent - newLength - ratio * (parent - origin - length)));
        length = newLength;
    }
}
}  // namespace

void XKDeviceUIAdjustment::adjustFrame(View& view, float wr, float hr) {
    const unsigned mask = view.autoresizingMask();
    float sw = wr, sh = hr;
    // Locked views take the smaller ratio for both lengths and so keep their shape, while their
    // positions still follow the separate ratios.
    if (isAspectRatioLocked(view)) sw = sh = std::min(wr, hr);
    platform::Rect f = view.frame();
    const auto parent = view.superview();
    // In the walk by adjustLayout() the parent has already been resized, so this is its new frame.
    // The empty rectangle for a missing parent is never measured against, because rescaleAxis() is
    // told there is none.
    const platform::Rect pf = parent ? parent->frame() : platform::Rect{};
    rescaleAxis(f.x, f.width, pf.width, parent != nullptr, wr, sw, mask & platform::ui::kFlexibleLeftMargin,
                mask & platform::ui::kFlexibleWidth, mask & platform::ui::kFlexibleRightMargin);
    rescaleAxis(f.y, f.height, pf.height, parent != nullptr, hr, sh, mask & platform::ui::kFlexibleTopMargin,
                mask & platform::ui::kFlexibleHeight, mask & platform::ui::kFlexibleBottomMargin);
    view.setFrame(f);
    // Posted after setFrame(), so observers read the new frame; the walk has not yet reached the
    // children.
    platform::NotificationCenter::defaultCenter().post(kXKViewDidAdjustLayoutNotification, view.sharedAs<View>());
}

void XKDeviceUIAdjustment::adjustSubviews(View& view, float wr, float hr) {
    // The list is copied, so layout code that adds or removes subviews does not disturb the loop.
    const auto children = view.subviews();
    for (const auto& child : children) adjustLayout(*child, wr, hr);
}

// A view with its own layout code takes over its whole subtree: neither its frame nor its children
// are touched here afterwards.
void XKDeviceUIAdjustment::adjustLayout(View& view, float wr, float hr) {
    if (auto* own = dynamic_cast<XKLayoutAdjustable*>(&view)) {
        own->adjustLayoutForWidthRatio(wr, hr);
        return;
    }
    adjustFrame(view, wr, hr);
    adjustSubviews(view, wr, hr);
    if (auto* label = dynamic_cast<platform::ui::Label*>(&view)) {
        platform::ui::Font font = label->font();
        // The smaller ratio is used, the one adjustFrame() applies to a locked label's box. Size
        // 17 with ratios 2 and 1.5 gives 25.5, rounded to 26.
        font.pointSize = round(static_cast<float>(font.pointSize) * std::min(wr, hr));
        label->setFont(font);
    }
}

void XKDeviceUIAdjustment::adjustLayoutForDevice(View& v, float wr, float hr) {
    if (isIPad()) adjustLayout(v, wr, hr);
}

void XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(View& v) {
    // Configured layouts count as full size on iPad and desktop; elsewhere a 100 by 60 view
    // becomes 50 by 30, along with its subviews.
    if (!isIPad() && !isDesktop()) adjustLayout(v, 0.5f, 0.5f);
}

void XKDeviceUIAdjustment::adjustLayoutForSize(View& v, platform::Size size) {
    const platform::Rect f = v.frame();
    // The negated comparisons also turn away negative and NaN lengths.
    if (!(f.width > 0) || !(f.height > 0)) return;  // no ratio to a zero size
    // The whole tree is scaled by these ratios. A view with a locked aspect or flexible sides may
    // therefore not end at exactly the requested size.
    adjustLayout(v, static_cast<float>(size.width / f.width), static_cast<float>(size.height / f.height));
}

// --- image variants ---

void XKDeviceUIAdjustment::setFileProbe(FileProbe p) { probeSlot() = std::move(p); }

std::optional<std::string> XKDeviceUIAdjustment::deviceAdjustedImagePath(const std::string& name,
                                                                         const std::string& extension, bool retina,
                                                                         int location) {
    // An empty name gives an empty path, which is distinct from nothing being found; the overload
    // that loops over locations skips it.
    if (name.empty()) return std::string();
    const std::string base = retina ? name + "@2x" : name;
    const std::string dotExt = "." + extension;
    std::vector<std::string> candidates;
    if (isIPad()) {
        // Without a retina screen the iPad variant is tried without "@2x", even in a retina pass;
        // the later candidates keep it.
        candidates.push_back((isRetina() ? base : name) + "~ipad" + dotExt);
    } else if (isIPhone5()) {
        candidates.push_back(base + "~iphone5" + dotExt);
    }
    candidates.push_back(base + "~iphone" + dotExt);
    candidates.push_back(base + dotExt);
    for (const auto& c : candidates)
        if (auto found = probe(c, location)) return found;
    return std::nullopt;
}

std::optional<std::string> XKDeviceUIAdjustment::deviceAdjustedImagePath(const std::string& name,
                                                                         const std::string& extension) {
    if (extension.empty()) return deviceAdjustedImagePath(name);
    // An iPad of either resolution starts with the "@2x" names, and the other resolution serves as
    // fallback.
    const bool retinaFirst = isRetina() || isIPad();
    // Location is the outer loop, so a cached file of either resolution wins over one in the
    // bundle.
    for (int location : {Cache, Bundle})
        for (bool retina : {retinaFirst, !retinaFirst}) {
            auto found = deviceAdjustedImagePath(name, extension, retina, location);
            if (found && !found->empty()) return found;
        }
    return std::nullopt;
}

std::optional<std::string> XKDeviceUIAdjustment::deviceAdjustedImagePath(const std::string& name) {
    const std::string ext = extensionOf(name);
    // Splits "a/b.png" into "a/b" and "png", the extra 1 dropping the dot. Names without an
    // extension are tried as png first, then as jpg.
    if (!ext.empty()) return deviceAdjustedImagePath(name.substr(0, name.size() - ext.size() - 1), ext);
    if (auto png = deviceAdjustedImagePath(name, "png")) return png;
    return deviceAdjustedImagePath(name, "jpg");
}

platform::ui::PicturePtr XKDeviceUIAdjustment::deviceAdjustedImageNamed(const std::string& name, bool scaledIfNeeded) {
    const auto path = deviceAdjustedImagePath(name);
    // An indexed asset not fetched yet has a path but no file.
    if (!path || path->empty() || !std::filesystem::exists(*path)) return nullptr;
    platform::Error error;
    auto image = platform::Image::load(*path, &error);
    if (!image) {
        platform::logWarning("image \"%s\" did not load: %s", path->c_str(), error.localizedDescription().c_str());
        return nullptr;
    }
    // From the bytes the picture measures its pixels in points, unless the scale is asked for.
    if (!scaledIfNeeded && !endsWith(stem(*path), "@2x~ipad")) image->setScale(1);
    // The scale has to be settled before this point, since the picture shares the image as const.
    return platform::ui::Picture::create(std::make_shared<const platform::Image>(std::move(*image)));
}

platform::ui::PicturePtr XKDeviceUIAdjustment::cachedImageNamed(const std::string& name) {
    auto it = pictureCache().find(name);
    return it == pictureCache().end() ? nullptr : it->second;
}

void XKDeviceUIAdjustment::cacheImage(const platform::ui::PicturePtr& picture, const std::string& name) {
    // A missing picture is not stored, so a name that failed to load is looked up again on the
    // next request.
    if (name.empty() || !picture) return;
    pictureCache()[name] = picture;
}

// A picture put in by cacheImage() under this name is returned without looking for a file.
platform::ui::PicturePtr XKDeviceUIAdjustment::cachedDeviceAdjustedImageNamed(const std::string& name) {
    if (auto cached = cachedImageNamed(name)) return cached;
    auto picture = deviceAdjustedImageNamed(name);
    cacheImage(picture, name);
    return picture;
}

// After this, the next cached request for a name searches for its file again.
void XKDeviceUIAdjustment::clearImageCache() { pictureCache().clear(); }
