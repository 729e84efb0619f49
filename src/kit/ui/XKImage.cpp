/*
 * Holds a picture and derives from it what a control needs to draw: stretchable versions, tinted
 * versions for control states, opaque or rescaled copies, and frames adjusted by insets. Named
 * images start from a configuration or a device-adjusted picture, and may be replaced later by a
 * download from the asset manager. Downloads, background decodes and rescaling hand their result
 * to setImage, which applies the stretch caps and tells the delegate. State pictures live in two
 * maps created on first use: one for pictures supplied by callers, one for pictures tinted here.
 * Pending work refers to the image weakly, so images must be owned by a shared_ptr before they
 * load anything.
 */
#include "kit/ui/XKImage.h"

#include <cmath>

#include "kit/XKDeviceUIAdjustment.h"
#include "kit/XKLog.h"
#include "kit/assets/XKAssetManager.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/BackgroundDecoder.h"
#include "platform/ui/BitmapContext.h"

using platform::ui::Picture;
using platform::ui::PicturePtr;

namespace {
// Integers from floats that may be NaN or out of range: NaN gives 0, others are held at the edge.
int toInt(double v) { return platform::saturatingInt32(v); }

void describeImage(platform::ClassInfo& i) {
    using I = XKImage;
    i.addProperty(xk::makeProperty<I, std::shared_ptr<XKUIImage>>(
        "image", [](const I& x) { return x.configuredImage(); }, [](I& x, std::shared_ptr<XKUIImage> p) { x.setImage(p); }));
    i.addProperty(xk::makeProperty<I, std::string>("name", [](const I& x) { return x.name(); },
                                                   [](I& x, std::string n) { x.setName(n); }));
    // States are bit masks: 1 highlighted, 2 disabled, 4 selected, so selected and highlighted
    // together is 4 | 1 = 5.
    const std::pair<const char*, unsigned> states[] = {
        {"highlightedImage", 1}, {"disabledImage", 2}, {"selectedImage", 4}, {"selectedAndHighlightedImage", 5}};
    for (const auto& [key, state] : states) {
        // Copied so that each setter carries its own state after the loop variable has gone.
        const unsigned s = state;
        // The getter returns null, so reading one of these keys doesn't reveal the picture that
        // was set.
        i.addProperty(xk::makeProperty<I, std::shared_ptr<XKUIImage>>(
            key, [](const I&) { return std::shared_ptr<XKUIImage>(); },
            [s](I& x, std::shared_ptr<XKUIImage> p) { x.setImageForState(p, s); }));
    }
    i.addProperty(xk::makeWrappedProperty<I, XKPathRef>(
        "highlightPath", [](I& x, const XKPathRef& p) { x.setHighlightPath(p); }));
    i.addProperty(xk::makeWrappedProperty<I, XKOffset>(
        "highlightOffset", [](I& x, const XKOffset& o) { x.setHighlightOffset(o); }));
    i.addProperty(xk::makeProperty<I, int>("imageStretch", [](const I& x) { return x.imageStretch(); },
                                           [](I& x, int s) { x.setImageStretch(s); }));
    // Turns a word into stretch bits: "horizontal" gives 1, "vertical" 2 and "both" 1 | 2 = 3. A
    // missing argument or another word gives 0, no stretching.
    i.addMethod("imageStretchForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        const std::string s = args.empty() ? std::string() : args[0].stringValue();
        return platform::Value(s == "horizontal" ? 1 : s == "vertical" ? 2 : s == "both" ? 3 : 0);
    });
    i.addProperty(xk::makeProperty<I, float>("leftCapWidth", [](const I& x) { return x.leftCapWidth(); },
                                             [](I& x, float w) { x.setLeftCapWidth(w); }));
    i.addProperty(xk::makeProperty<I, float>("topCapHeight", [](const I& x) { return x.topCapHeight(); },
                                             [](I& x, float h) { x.setTopCapHeight(h); }));
    i.addProperty(xk::makeProperty<I, float>("scaleFactor", [](const I& x) { return x.scaleFactor(); },
                                             [](I& x, float f) { x.setScaleFactor(f); }));
    i.addProperty(xk::makeWrappedProperty<I, UIEdgeInsets>(
        "contentInsets", [](I& x, const UIEdgeInsets& e) { x.setContentInsets(e); }));
    XK_PROPERTY(i, I, aspectRatioLocked);
    i.addProperty(xk::makeProperty<I, bool>("opaque", [](const I& x) { return x.isOpaque(); },
                                            [](I& x, bool b) { x.setOpaque(b); }));
    XK_PROPERTY(i, I, asyncImagePath);
}

void describeUIImage(platform::ClassInfo&) {}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKUIImage, platform::ui::Picture, describeUIImage)
PLATFORM_CLASS_IMPL_WITH(XKImage, XKObject, describeImage)

// --- XKUIImage ---

PicturePtr XKUIImage::stretchable(int leftCapWidth, int topCapHeight) const {
    // The caps are compared as a constructed picture reports them, not as they were passed in.
    // When they match, the same object is returned, so pointer comparisons still hold; otherwise
    // the copy shares the bitmap and keeps the name.
    auto probe = std::make_shared<XKUIImage>(bitmap(), name_, leftCapWidth, topCapHeight);
    if (probe->leftCapWidth() == this->leftCapWidth() && probe->topCapHeight() == this->topCapHeight())
        return std::static_pointer_cast<const Picture>(shared_from_this());
    return probe;
}

// Makes a placeholder bitmap with sides rounded up, so 10.2 x 20 becomes 11 x 20. Returns null
// when the size can't be used, so callers must check.
platform::ImagePtr XKUIImage::createTempImageWithSize(float width, float height) {
    const double w = std::ceil(width), h = std::ceil(height);
    // Written as !(w >= 1) so that NaN is refused along with zero and negative sizes; w < 1 would
    // let NaN through to the integer casts.
    if (!(w >= 1) || !(h >= 1) || w > platform::Image::kMaxSide || h > platform::Image::kMaxSide ||
        w * h > static_cast<double>(platform::Image::kMaxPixels)) {
        // A size of 0 x 0 is refused quietly; other refused sizes are logged.
        if (width != 0 || height != 0)
            platform::logWarning("image placeholder of %gx%g refused: outside the decoder's limits", width, height);
        return nullptr;
    }
    return std::make_shared<const platform::Image>(static_cast<int>(w), static_cast<int>(h));
}

// Falls back to a blank picture of the size the lookup gives for the name, so layout can go ahead
// without the real pixels. The result is null when there is no lookup or its size is refused.
std::shared_ptr<XKUIImage> XKUIImage::createInstanceWithString(std::string_view nameView) {
    const std::string name(nameView);
    if (auto picture = XKDeviceUIAdjustment::deviceAdjustedImageNamed(name))
        return std::make_shared<XKUIImage>(picture->bitmap(), name);
    auto lookup = XKImageLookup::sharedImageLookup();
    if (!lookup) return nullptr;
    const XKAssetSize size = lookup->sizeOfAsset(name, true);
    auto blank = createTempImageWithSize(size.width, size.height);
    return blank ? std::make_shared<XKUIImage>(blank, name) : nullptr;
}

// --- XKImage ---

std::shared_ptr<XKImage> XKImage::imageWithPicture(PicturePtr picture) {
    auto image = create();
    image->setImage(std::move(picture));
    return image;
}

// A configuration stored under the name wins, and then no picture is looked up here. Otherwise the
// device-adjusted picture is used, or the placeholder that the asset request returns in its place.
std::shared_ptr<XKImage> XKImage::initWithName(const std::string& name, bool bundled, bool compressed) {
    auto image = create();
    // Must be set before the asset request, which derives its path from name_.
    image->name_ = name;
    if (auto configuration = XKConfiguration::configurationNamed(name)) {
        xkSetConfiguration(image, configuration);
        return image;
    }
    PicturePtr picture = XKDeviceUIAdjustment::deviceAdjustedImageNamed(name);
    picture = image->requestAsyncAssetIfNeededForImage(picture, bundled);
    // If the request has already filled image_, that picture must not be overwritten by the
    // earlier one.
    if (!image->image_) {
        // With compressed set, image_ stays empty until the decode finishes. The decode is started
        // with notify off, so its end reaches the delegate but posts no update notification.
        if (compressed && picture)
            image->decodeInBackground(picture, false);
        else
            image->setImage(picture);
    }
    return image;
}

std::shared_ptr<XKImage> XKImage::initWithAsyncPath(const std::string& path, bool compressed) {
    // Passing false for bundled makes the path itself the key for the asset manager, with no
    // mapping from a bundle name.
    auto image = initWithName(path, false, compressed);
    // Makes imageFrameForRect fit the picture inside the rectangle instead of filling it.
    image->aspectRatioLocked = true;
    return image;
}

std::shared_ptr<XKImage> XKImage::imageUsingAsyncDecompressionForPicture(PicturePtr picture) {
    auto image = create();
    // Reports the image as loading until the decode ends; decodeInBackground clears the flag
    // again, also for a null picture.
    image->downloading_ = true;
    image->decodeInBackground(std::move(picture), false);
    return image;
}

std::shared_ptr<XKImage> XKImage::createInstanceWithString(std::string_view name) {
    return initWithName(std::string(name));
}

// The same name returns this object with its settings intact. Another name gives a new image, and
// this one is left unchanged.
std::shared_ptr<XKImage> XKImage::applyString(std::string_view name) {
    if (name == name_) return std::static_pointer_cast<XKImage>(shared_from_this());
    return initWithName(std::string(name));
}

// Redraws the bitmap on the background decoder and stores the result through setImage. With notify
// set, kImageUpdatedNotification follows once the new picture is in place.
void XKImage::decodeInBackground(PicturePtr picture, bool notify) {
    asyncDecompressing_ = true;
    // There is nothing to wait for, so both flags are cleared; otherwise the image would look busy
    // for ever.
    if (!picture) {
        asyncDecompressing_ = downloading_ = false;
        return;
    }
    auto loop = platform::MainLoop::mainShared();
    std::weak_ptr<XKImage> owner = std::static_pointer_cast<XKImage>(shared_from_this());
    // The worker gets the bitmap alone, so it never touches this object's fields from another
    // thread.
    platform::ImagePtr bitmap = picture->bitmap();
    platform::ui::BackgroundDecoder::shared().run<XKImage, platform::ImagePtr>(
        [bitmap]() -> platform::ImagePtr {
            // Redrawn into a fresh premultiplied bitmap, as a decode would leave it.
            platform::ui::BitmapContext context({bitmap->width(), bitmap->height()}, bitmap->scale());
            if (!context.valid()) return nullptr;
            // Copy writes the source pixels, alpha included, without blending them with what the
            // context holds.
            context.setBlendMode(platform::ui::BitmapContext::BlendMode::Copy);
            context.drawImage(*bitmap, {0, 0, bitmap->width(), bitmap->height()});
            return std::make_shared<const platform::Image>(context.takeImage());
        },
        loop, owner,
        [notify](XKImage& self, platform::ImagePtr decoded) {
            // The flags are cleared before setImage so that a delegate asking during imageLoaded
            // sees a finished image.
            self.asyncDecompressing_ = false;
            self.downloading_ = false;
            self.setImage(Picture::create(std::move(decoded)));
            if (notify)
                platform::NotificationCenter::defaultCenter().post(kImageUpdatedNotification, self.shared_from_this());
        });
}

// A named picture also hands over its name, and the asset request may swap it for a placeholder or
// null. The delegate is called each time, even when the picture is null or unchanged.
void XKImage::setImage(PicturePtr picture) {
    if (auto named = std::dynamic_pointer_cast<const XKUIImage>(picture)) {
        name_ = named->name();
        picture = requestAsyncAssetIfNeededForImage(picture, true);
    }
    // Setting the picture already held skips the stretch step and keeps the same object.
    if (picture != image_) image_ = stretchableImageForImage(picture);
    if (forceNoAlphaOnOpaque_) updateImageToImageWithoutAlphaChannel();
    if (auto d = delegate_.lock()) d->imageLoaded(image_);
}

// Gives the picture the caps for the current stretch bits. A cap width or height of 0 means the
// middle: a picture 25 points wide gets a left cap of floor(12.5) = 12. A direction that isn't
// stretched gets 0, which also removes a cap set earlier.
PicturePtr XKImage::stretchableImageForImage(const PicturePtr& picture) const {
    if (!picture) return nullptr;
    const platform::Size size = picture->size();
    const int left = (imageStretch_ & Horizontal) ? (leftCapWidth_ != 0 ? toInt(leftCapWidth_) : toInt(std::floor(size.width * 0.5))) : 0;
    const int top = (imageStretch_ & Vertical) ? (topCapHeight_ != 0 ? toInt(topCapHeight_) : toInt(std::floor(size.height * 0.5))) : 0;
    return picture->stretchable(left, top);
}

// State pictures carry caps of their own, so both maps have to be updated along with the normal
// picture.
void XKImage::updateImageStretch() {
    image_ = stretchableImageForImage(image_);
    for (auto* map : {storedImages_.get(), drawnImages_.get()})
        if (map)
            for (auto& [state, p] : *map) p = stretchableImageForImage(p);
}

void XKImage::setImageStretch(int stretch) {
    if (stretch == imageStretch_) return;
    imageStretch_ = stretch;
    updateImageStretch();
}

void XKImage::setLeftCapWidth(float w) {
    leftCapWidth_ = w;
    // Without stretching the caps are ignored, so the value is only stored for a later
    // setImageStretch.
    if (imageStretch_ != None) updateImageStretch();
}

void XKImage::setTopCapHeight(float h) {
    topCapHeight_ = h;
    if (imageStretch_ != None) updateImageStretch();
}

void XKImage::setHighlightPath(XKPathRef path) {
    highlightPath_ = std::move(path);
    // Tinted pictures were drawn with the old path, so they have to be made again on the next
    // request.
    resetDrawnImages();
}

void XKImage::setHighlightOffset(const XKOffset& offset) {
    highlightOffset_ = offset;
    resetDrawnImages();
}

// State 0 is the normal picture and goes through setImage. For other states a null picture is
// ignored, so it can't remove an entry.
void XKImage::setImageForState(PicturePtr picture, unsigned state) {
    if (state == 0) {
        setImage(std::move(picture));
        return;
    }
    if (!picture) return;
    if (!storedImages_) storedImages_ = std::make_unique<std::map<unsigned, PicturePtr>>();
    (*storedImages_)[state] = stretchableImageForImage(picture);
}

void XKImage::setDrawnImageForState(PicturePtr picture, unsigned state) {
    if (!drawnImages_) drawnImages_ = std::make_unique<std::map<unsigned, PicturePtr>>();
    (*drawnImages_)[state] = stretchableImageForImage(picture);
}

// Finds the closest picture for a state and adds to remaining the bits it doesn't show. An exact
// match is sought first among supplied pictures, then among tinted ones; after that the bits are
// dropped one at a time. With only a picture for 4 supplied, state 5 drops bit 1, finds 4 and
// reports remaining = 1.
PicturePtr XKImage::storedImageForState(unsigned state, unsigned& remaining) const {
    if (state == 0) return image();
    if (storedImages_)
        if (auto it = storedImages_->find(state); it != storedImages_->end()) return it->second;
    // With neither map there is nothing but the normal picture to find, so the search is skipped
    // and the whole state is left to tint.
    if (!storedImages_ && !drawnImages_) {
        remaining |= state;
        return image();
    }
    if (drawnImages_)
        if (auto it = drawnImages_->find(state); it != drawnImages_->end()) return it->second;
    for (unsigned bit : {1u, 2u, 4u}) {
        if (!(state & bit)) continue;
        // A separate mask per attempt keeps bits from a failed branch out of the caller's result.
        unsigned r = 0;
        if (auto found = storedImageForState(state & ~bit, r)) {
            remaining |= r | bit;
            return found;
        }
    }
    return nullptr;
}

// Tints the closest picture for the bits it lacks and stores the result under the full state, so
// the next request finds it ready. A picture that already shows the whole state is returned
// untouched.
PicturePtr XKImage::imageForState(unsigned state) {
    unsigned remaining = 0;
    PicturePtr found = storedImageForState(state, remaining);
    if (!found || remaining == 0) return found;
    // Tints in this order: highlighted, selected, disabled.
    if (remaining & 1) found = imageMaskedWithColor(found, {0, 0, 0, 0.4});
    // For state 5 with no state pictures, both black tints apply, leaving an opaque pixel 0.6 x
    // 0.6 = 0.36 of its brightness where the tint falls.
    if (remaining & 4) found = imageMaskedWithColor(found, {0, 0, 0, 0.4});
    if (remaining & 2) found = imageMaskedWithColor(found, {0.25, 0.25, 0.25, 0.5});
    setDrawnImageForState(found, state);
    // Read back from the map because storing applies the stretch caps, which found may lack.
    return (*drawnImages_)[state];
}

PicturePtr XKImage::imageMaskedWithColor(const PicturePtr& picture, const platform::Color& color) const {
    if (!picture) return nullptr;
    const platform::Image& src = *picture->bitmap();
    // At scale 1: the picture's pixels are its points here.
    platform::ui::BitmapContext context({static_cast<double>(src.pixelWidth()), static_cast<double>(src.pixelHeight())}, 1.0);
    // If no context can be made, the untinted picture stands in for the tinted one.
    if (!context.valid()) return picture;
    context.drawImage(src, {0, 0, static_cast<double>(src.pixelWidth()), static_cast<double>(src.pixelHeight())});
    if (highlightPath_) {
        platform::ui::Path path;
        for (const auto& e : highlightPath_->elements) {
            switch (e.op) {
                case XKPath::Op::Move: path.moveTo(e.v[0], e.v[1]); break;
                case XKPath::Op::Line: path.lineTo(e.v[0], e.v[1]); break;
                case XKPath::Op::Curve: path.curveTo(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]); break;
                case XKPath::Op::Close: path.closeSubpath(); break;
            }
        }
        // Moves only the highlight shape, as the picture has already been drawn.
        context.translate(highlightOffset_.horizontal, highlightOffset_.vertical);
        context.fillPath(path, color);
    } else {
        // SourceAtop colours only where the picture has coverage and keeps its alpha, so
        // transparent corners stay transparent.
        context.setBlendMode(platform::ui::BitmapContext::BlendMode::SourceAtop);
        context.fillRect({0, 0, static_cast<double>(src.pixelWidth()), static_cast<double>(src.pixelHeight())}, color);
    }
    platform::Image tinted = context.takeImage();
    // The drawing was done at scale 1, so the scale is put back to keep the size in points: 80
    // pixels at scale 2 are 40 points again.
    tinted.setScale(src.scale());
    return Picture::create(std::make_shared<const platform::Image>(std::move(tinted)), picture->leftCapWidth(),
                           picture->topCapHeight());
}

void XKImage::setScaleFactor(float factor) {
    // The adjusted factor is what gets stored: 2 becomes 0.5 on a Retina iPad and 1 on another
    // iPad.
    if (XKDeviceUIAdjustment::isIPad()) factor *= XKDeviceUIAdjustment::isRetina() ? 0.25f : 0.5f;
    // Zero, negative, NaN and infinite factors can't be divided by usefully, so they are recorded
    // without redrawing, as is a factor set before there is a picture.
    if (!(factor > 0) || !std::isfinite(factor) || !image_) {
        scaleFactor_ = factor;
        return;
    }
    const platform::Image& src = *image_->bitmap();
    // The size in points shrinks as the scale grows: 100 x 50 with factor 2 becomes 50 x 25 points
    // at scale 2, still 100 x 50 pixels.
    platform::ui::BitmapContext context({src.width() / factor, src.height() / factor}, factor);
    if (context.valid()) {
        context.drawImage(src, {0, 0, src.width() / factor, src.height() / factor});
        // src refers to the bitmap held through image_, so this must come after the drawing.
        image_ = nullptr;
        setImage(Picture::create(std::make_shared<const platform::Image>(context.takeImage())));
    }
    scaleFactor_ = factor;
}

// Pixels take four bytes with alpha last, so the scan starts at byte 3 and stops at the first
// value below 255. No picture counts as having no alpha.
bool XKImage::hasAlpha() const {
    if (!image_) return false;
    const auto& px = image_->bitmap()->pixels();
    for (std::size_t i = 3; i < px.size(); i += 4)
        if (px[i] != 255) return true;
    return false;
}

PicturePtr XKImage::imageWithoutAlphaChannel() const {
    // Returns the same object when there is nothing to remove, which spares a redraw and keeps
    // pointer comparisons valid.
    if (!image_ || !hasAlpha()) return image_;
    const platform::Image& src = *image_->bitmap();
    platform::ui::BitmapContext context({src.width(), src.height()}, src.scale(), true);
    context.drawImage(src, {0, 0, src.width(), src.height()});
    return Picture::create(std::make_shared<const platform::Image>(context.takeImage()), image_->leftCapWidth(),
                           image_->topCapHeight());
}

void XKImage::updateImageToImageWithoutAlphaChannel() {
    if (opaque_) image_ = imageWithoutAlphaChannel();
}

// Turning the flag on replaces the current picture at once; turning it off leaves the picture as
// it is. Pictures set later are converted only if forceNoAlphaOnOpaque_ is also on.
void XKImage::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    updateImageToImageWithoutAlphaChannel();
}

CGSize XKImage::size() const {
    auto p = image();
    if (!p) return {};
    return {static_cast<float>(p->size().width), static_cast<float>(p->size().height)};
}

// The insets mark a border, such as a shadow, that doesn't count as content: 100 points wide with
// 10 on each side leaves 80.
CGSize XKImage::contentSize() const {
    const CGSize s = size();
    return {s.width - contentInsets_.left - contentInsets_.right, s.height - contentInsets_.top - contentInsets_.bottom};
}

// Places the picture so that its content starts at the origin; a left inset of 10 puts the frame
// at x = -10.
CGRect XKImage::imageFrame() const {
    if (!image()) return {};
    const CGSize s = size();
    return {{-contentInsets_.left, -contentInsets_.top}, s};
}

CGRect XKImage::imageFrameForRect(CGRect r) const {
    if (!image()) return {};
    CGRect out;
    if (aspectRatioLocked) {
        const CGSize s = size();
        // The smaller ratio makes both sides fit. A 200 x 100 picture in a 100 x 100 area gets k =
        // 0.5, so it is 100 x 50 with 25 points above and below.
        const float k = std::min(r.size.width / s.width, r.size.height / s.height);
        const float w = s.width * k, h = s.height * k;
        out = {{(r.size.width - w) / 2, (r.size.height - h) / 2}, {w, h}};
    } else {
        const UIEdgeInsets& i = contentInsets_;
        // Grows the rectangle by the insets so that the content, not the border, fills it: 80 x 80
        // at (10, 10) with insets of 5 becomes 90 x 90 at (5, 5).
        out = {{r.origin.x - i.left, r.origin.y - i.top}, {r.size.width + i.left + i.right, r.size.height + i.top + i.bottom}};
    }
    // A picture of size 0 x 0 divides by zero above and yields NaN, which ends here as an empty
    // frame.
    if (!std::isfinite(out.origin.x) || !std::isfinite(out.origin.y) || !std::isfinite(out.size.width) ||
        !std::isfinite(out.size.height))
        return {};
    // Rounds outwards to whole points by rounding the two edges, not the width: x = 10.3 and width
    // 20.4 end at 30.7, giving 10 to 31 and a width of 21.
    const float x0 = std::floor(out.origin.x), y0 = std::floor(out.origin.y);
    const float x1 = std::ceil(out.origin.x + out.size.width), y1 = std::ceil(out.origin.y + out.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Returns the picture to show now and arranges a download where one is needed. Without a manager
// or asset index, the picture comes back as given. A bundled name with no cache path gives null,
// even if a picture was passed in.
PicturePtr XKImage::requestAsyncAssetIfNeededForImage(PicturePtr picture, bool bundled) {
    auto manager = XKAssetManager::defaultAssetManager();
    if (!manager || !manager->settings().isUsingAssetIndex()) return picture;
    auto lookup = XKImageLookup::sharedImageLookup();
    std::string path = name_;
    if (bundled) {
        path = lookup ? lookup->imagePathToCachePath(name_) : std::string();
        if (path.empty()) {
            XKLog::sharedLog().log("Unable to find image with name \"{}\" in the bundle. This should probably not happen.", 7,
                                   true, std::string_view("IMAGE_NOT_FOUND"), name_);
            return nullptr;
        }
    }
    if (path.empty()) return nullptr;
    // An available picture is shown at once. The download starts only if the index lists the path
    // and the local file doesn't have the right MD5.
    if (picture) {
        std::weak_ptr<XKImage> weak = std::static_pointer_cast<XKImage>(shared_from_this());
        std::weak_ptr<XKAssetManager> weakManager = manager;
        manager->getAssetMap([weak, weakManager, path](const std::shared_ptr<XKAssetMap>& map) {
            auto self = weak.lock();
            auto m = weakManager.lock();
            if (self && m && map && map->assetExistsInIndex(path) && !m->assetExistsWithCorrectMD5AtPath(path))
                self->sendAsyncImageRequest(path);
        });
        return picture;
    }
    // The placeholder takes the size known for the asset, so layout needn't wait for the download.
    const XKAssetSize size = lookup ? lookup->sizeOfAsset(path, bundled) : XKAssetSize{};
    PicturePtr placeholder = Picture::create(XKUIImage::createTempImageWithSize(size.width, size.height));
    downloading_ = true;
    std::weak_ptr<XKImage> weak = std::static_pointer_cast<XKImage>(shared_from_this());
    // Posted rather than called so that the caller can store the placeholder first; a reply
    // arriving inside this call could otherwise be overwritten by it.
    platform::MainLoop::main().post([weak, path] {
        if (auto self = weak.lock()) self->sendAsyncImageRequest(path);
    });
    return placeholder;
}

// Fetches the asset and reports the outcome by notification. On failure the current picture, often
// a placeholder, stays in place and no retry is made here.
void XKImage::sendAsyncImageRequest(const std::string& path) {
    downloading_ = true;
    auto manager = XKAssetManager::defaultAssetManager();
    std::weak_ptr<XKImage> weak = std::static_pointer_cast<XKImage>(shared_from_this());
    manager->imageForPath(
        path,
        [weak](std::shared_ptr<const platform::Image> image) {
            auto self = weak.lock();
            if (!self) return;  // the image died meanwhile
            self->downloading_ = false;
            auto picture = Picture::create(std::move(image));
            // If a decode is still pending, the downloaded picture is decoded in the background
            // too, and the update notification waits for that.
            if (self->asyncDecompressing_) {
                self->decodeInBackground(picture, true);
                return;
            }
            // The picture is stored before the notification goes out, so observers that read the
            // image get the new one.
            self->setImage(picture);
            platform::NotificationCenter::defaultCenter().post(kImageUpdatedNotification, self);
        },
        [weak, path](const XKAssetOperationPtr& operation, const std::optional<platform::Error>& error) {
            auto self = weak.lock();
            if (!self) return;
            self->downloading_ = false;
            platform::Dictionary info;
            // The operation and error entries are present only when known, so observers must check
            // for them.
            if (operation) info.set("operation", platform::Value(std::static_pointer_cast<platform::Object>(operation)));
            if (error) info.set("error", platform::Value(error->localizedDescription()));
            platform::NotificationCenter::defaultCenter().post(kImageDownloadFailedNotification, self, info);
            XKLog::sharedLog().log("Failed to load async image: {}", 1, true, std::string_view("FAILED_DOWNLOAD"), path);
        });
}

std::string XKImage::description() const {
    const CGRect f = imageFrame();
    char buf[96];
    // Four %g numbers of at most 12 or so characters plus the braces fit well within 96 bytes.
    std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", f.origin.x, f.origin.y, f.size.width, f.size.height);
    return XKObject::description() + " " + name_ + " " + buf;
}

XKImageCache& XKImageCache::defaultCache() {
    static XKImageCache cache;
    return cache;
}

// Looks up each picture named in the "Images" array of precache.plist and drops the result;
// nothing is added to cache_ here. A missing or malformed list ends the preload quietly, and
// entries that aren't strings are skipped.
void XKImageCache::preloadCommonImages() {
    const auto path = platform::Bundle::main().pathForResource("precache", "plist");
    std::string text;
    if (!path || !platform::readFile(*path, text)) return;
    const auto list = platform::PropertyList::parse(text);
    if (!list || !list->isDictionary()) return;
    const platform::Value& names = list->dictionary()["Images"];
    if (!names.isArray()) return;
    for (const auto& name : names.array())
        if (name.isString()) XKDeviceUIAdjustment::deviceAdjustedImageNamed(name.stringValue());
}

void XKImageCache::setObject(const std::string& key, const std::shared_ptr<XKImage>& image) {
    if (!image) return;
    // The cost is the size of the pixel data in bytes, so 100 x 100 pixels count as 40000. It is
    // measured on insertion, and an image without a picture at that point counts as 0.
    std::size_t cost = 0;
    if (auto p = image->image()) cost = p->bitmap()->pixels().size();
    cache_.setObject(key, image, cost);
}
