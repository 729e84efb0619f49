/*
 * Builds textures from raw pixel data, decoded images, drawing callbacks or regions of other
 * textures, and resolves file names for the screen's scale and idiom. Drawn textures and decoded
 * images share one path: a power-of-two bitmap is painted in memory through a drawing context,
 * uploaded as a GL texture, then cut to the requested size by a sub-texture. A sub-texture has no
 * GL object of its own; it keeps a clipping flattened to the root texture and remaps coordinates
 * with it. Creating a GL texture restores the previous binding, whereas the filter and wrap
 * setters leave their texture bound.
 */
#include "scenegraph/SPTexture.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/Bundle.h"
#include "platform/StringUtils.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPPvrtc.h"
#include "scenegraph/SPStage.h"

PLATFORM_CLASS_IMPL(SPGLTexture, platform::Object)
PLATFORM_CLASS_IMPL(SPSubTexture, platform::Object)

namespace {

// For compressed kinds, format and type describe the decoded pixels given to the GL, while
// bitsPerPixel still measures the stored blocks. Source sizes must therefore come from
// bitsPerPixel.
struct FormatInfo {
    GLenum format, type;
    int bitsPerPixel;
    bool compressed;
};

FormatInfo formatInfo(int code) {
    switch (code) {
    case SPTextureFormatAlpha: return {GL_ALPHA, GL_UNSIGNED_BYTE, 8, false};
    case SPTextureFormatPvrtcRGB2:
    case SPTextureFormatPvrtcRGBA2: return {GL_RGBA, GL_UNSIGNED_BYTE, 2, true};
    case SPTextureFormatPvrtcRGB4:
    case SPTextureFormatPvrtcRGBA4: return {GL_RGBA, GL_UNSIGNED_BYTE, 4, true};
    case SPTextureFormat565: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false};
    case SPTextureFormat888: return {GL_RGB, GL_UNSIGNED_BYTE, 24, false};
    case SPTextureFormat5551: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false};
    case SPTextureFormat4444: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false};
    case SPTextureFormatAI88: return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false};
    case SPTextureFormatI8: return {GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false};
    // An unknown code is not refused: it is treated as 32-bit RGBA, so the data must hold four
    // bytes per pixel.
    default: return {GL_RGBA, GL_UNSIGNED_BYTE, 32, false};
    }
}

}  // namespace

// memcpy requires that source and target do not overlap, unlike the sub-texture version, which can
// also work in place.
void SPTexture::adjustTextureCoordinates(const float* source, float* target, int numVertices) const {
    std::memcpy(target, source, sizeof(float) * 2 * static_cast<std::size_t>(numVertices));
}

// ---- GL texture

std::size_t SPGLTexture::compressedLevelSize(int width, int height, int bitsPerPixel) {
    // 8 x 8 at 4 bits is 256 bits, exactly the 32-byte floor; 4 x 4 at 4 bits is only 64 bits and
    // still counts as 32 bytes.
    const std::size_t bits = static_cast<std::size_t>(width) * bitsPerPixel * height;
    return bits >= 256 ? bits / 8 : 32;
}

namespace {
// A level's bytes. Each side halves per level but stays at least one pixel, as the GL takes it.
std::size_t levelSize(const FormatInfo& info, int w, int h) {
    return info.compressed ? SPGLTexture::compressedLevelSize(w, h, info.bitsPerPixel)
                           : static_cast<std::size_t>(w) * h * info.bitsPerPixel / 8;
}
int nextLevelSide(int side) { return std::max(side / 2, 1); }
}  // namespace

// Sums the first level and numMipmaps smaller ones. RGBA at 4 x 2 with two mipmaps takes 32 + 8 +
// 4 = 44 bytes, for 4 x 2, 2 x 1 and 1 x 1.
std::size_t SPGLTexture::dataSizeForProperties(const SPTextureProperties& p) {
    const FormatInfo info = formatInfo(p.format);
    std::size_t total = 0;
    int w = std::max(p.width, 1), h = std::max(p.height, 1);
    for (int level = 0; level <= p.numMipmaps; ++level) {
        total += levelSize(info, w, h);
        w = nextLevelSide(w), h = nextLevelSide(h);
    }
    return total;
}

std::shared_ptr<SPGLTexture> SPGLTexture::create(const std::uint8_t* data, std::size_t dataSize,
                                                 const SPTextureProperties& p) {
    // Checked before any byte count, so the size arithmetic and the level loops below work on
    // bounded numbers.
    if (p.width <= 0 || p.height <= 0 || p.width > 8192 || p.height > 8192 || p.numMipmaps < 0 || p.numMipmaps > 16)
        SPException::raise("InvalidOperation", "invalid texture size");
    // Null data skips this check: storage is then allocated for each level with undefined
    // contents.
    if (data && dataSize < dataSizeForProperties(p))
        SPException::raise("InvalidOperation", "texture data shorter than its levels");
    // The object owns the GL name as soon as it is generated, so leaving by an exception deletes
    // it through the destructor.
    auto t = std::make_shared<SPGLTexture>();
    t->pixelWidth_ = static_cast<float>(p.width);
    t->pixelHeight_ = static_cast<float>(p.height);
    t->premultipliedAlpha_ = p.premultipliedAlpha;
    t->format_ = p.format;
    const FormatInfo info = formatInfo(p.format);
    // Must be set before setFilter below, which picks the minification filter from it. Compressed
    // data counts as mipmapped only when it brings its own levels.
    t->mipmaps_ = p.numMipmaps > 0 || (!info.compressed && p.generateMipmaps);

    // A text field or atlas may make its texture while a frame is drawn, between quads batched for
    // the texture bound then: the binding is put back as found, or they would draw untextured.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    const auto restoreBinding = [previous] { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); };
    glGenTextures(1, &t->textureID_);
    glBindTexture(GL_TEXTURE_2D, t->textureID_);
    // Both setters bind by textureID_, so the name has to exist by now. The filter must be set
    // explicitly: the GL's default minification filter expects mipmaps, and a single-level texture
    // would be incomplete with it.
    t->setRepeat(false);
    t->setFilter(SPTextureFilterBilinear);
    // Rows are tightly packed. A 3-pixel row of 888 data is 9 bytes, but the default alignment of
    // 4 would make the GL step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    int w = p.width, h = p.height;
    const std::uint8_t* cursor = data;
    std::size_t left = data ? dataSize : 0;
    // Each level is counted as it is uploaded; the GL never reads past the data.
    auto takeLevel = [&](std::size_t size) {
        // The binding is restored before raising, so a failed creation does not disturb the quads
        // being batched.
        if (cursor && size > left) {
            restoreBinding();
            SPException::raise("InvalidOperation", "texture data shorter than its levels");
        }
        // Recorded for null data too, so the list then tells the sizes the levels would have
        // taken.
        t->levelSizes_.push_back(size);
    };
    auto nextLevel = [&](std::size_t size) {
        // Runs after the upload, because the level's size and dimensions are read from w and h
        // before they halve. A null cursor stays null.
        if (cursor) cursor += size, left -= size;
        w = nextLevelSide(w), h = nextLevelSide(h);
    };
    if (info.compressed) {
        const bool twoBpp = info.bitsPerPixel == 2;
        // The RGB kinds carry no alpha: whatever the blocks decode to, they are opaque.
        const bool opaque = p.format == SPTextureFormatPvrtcRGB2 || p.format == SPTextureFormatPvrtcRGB4;
        for (int level = 0; level <= p.numMipmaps; ++level) {
            const std::size_t size = levelSize(info, w, h);
            takeLevel(size);
            // Stays empty without data; the opaque pass then has nothing to touch and the GL gets
            // a null pointer.
            std::vector<std::uint8_t> rgba;
            if (cursor) rgba = pvrtcDecode(cursor, size, w, h, twoBpp);
            if (opaque)
                for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
            // Uploaded as RGBA even for the RGB kinds, since the decoder yields four bytes per
            // pixel; hence the alpha fill above.
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         cursor ? rgba.data() : nullptr);
            nextLevel(size);
        }
    } else {
        // Has to precede the upload of level 0, which is what triggers generation in OpenGL ES
        // 1.1. Stored levels take precedence over generated ones.
        if (p.numMipmaps == 0 && p.generateMipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        for (int level = 0; level <= p.numMipmaps; ++level) {
            const std::size_t size = levelSize(info, w, h);
            takeLevel(size);
            // OpenGL ES wants the internal format to equal the pixel format, so info.format is
            // passed twice.
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(info.format), w, h, 0, info.format, info.type,
                         cursor);
            nextLevel(size);
        }
    }
    restoreBinding();
    return t;
}

// Needs the GL context current. An ID of zero means no texture was ever generated.
SPGLTexture::~SPGLTexture() {
    if (textureID_) glDeleteTextures(1, &textureID_);
}

void SPGLTexture::setRepeat(bool repeat) {
    repeat_ = repeat;
    glBindTexture(GL_TEXTURE_2D, textureID_);
    const GLint mode = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

namespace {
// Without mipmaps trilinear falls back to plain linear, as there are no levels to blend between.
// Unknown filter codes are handled as trilinear.
GLint minificationFilter(int filter, bool mipmaps) {
    if (filter == SPTextureFilterNone) return mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    if (filter == SPTextureFilterBilinear) return mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    return mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}
}  // namespace

void SPGLTexture::setFilter(int filter) {
    filter_ = filter;
    glBindTexture(GL_TEXTURE_2D, textureID_);
    // Magnification never reads smaller levels, so bilinear and trilinear are the same here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter == SPTextureFilterNone ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minificationFilter(filter, mipmaps_));
}

// Changes only the GL's minification state, not filter_ or mipmaps_, so a later setFilter turns
// mipmap sampling back on. A texture without levels returns before the bind.
void SPGLTexture::sampleMipmaps(bool on) {
    if (!mipmaps_) return;
    glBindTexture(GL_TEXTURE_2D, textureID_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minificationFilter(filter_, on));
}

// ---- sub-texture

std::shared_ptr<SPSubTexture> SPSubTexture::create(const SPRectangle& region, std::shared_ptr<SPTexture> base) {
    if (!base) return nullptr;
    auto t = std::make_shared<SPSubTexture>();
    t->initWithRegion(region, std::move(base));
    return t;
}

void SPSubTexture::initWithRegion(const SPRectangle& region, std::shared_ptr<SPTexture> base) {
    // The sizes are read before base is moved from. A region of (32, 0, 16, 16) in a 64 x 64 point
    // base becomes the clipping (0.5, 0, 0.25, 0.25).
    const float bw = base->width(), bh = base->height();
    base_ = std::move(base);
    setClipping({region.x / bw, region.y / bh, region.width / bw, region.height / bh});
}

// Clippings are fractions of the direct base. The flattened copy is computed here only, so
// changing a base's clipping later does not reach sub-textures already built on it until their own
// clipping is set again.
void SPSubTexture::setClipping(const SPRectangle& clipping) {
    clipping_ = clipping;
    rootClipping_ = clipping;
    SPRectangle& root = rootClipping_;
    for (auto* b = dynamic_cast<const SPSubTexture*>(base_.get()); b;
         b = dynamic_cast<const SPSubTexture*>(b->base_.get())) {
        // Uses each ancestor's own clipping, not its flattened one, because the loop visits the
        // outer ones itself and would apply them twice. With root x 0.5, width 0.5 inside c x
        // 0.25, width 0.5, x becomes 0.25 + 0.5 * 0.5 = 0.5 and width 0.25.
        const SPRectangle& c = b->clipping_;
        root.x = c.x + root.x * c.width;
        root.y = c.y + root.y * c.height;
        root.width = c.width * root.width;
        root.height = c.height * root.height;
    }
}

void SPSubTexture::adjustTextureCoordinates(const float* source, float* target, int numVertices) const {
    const SPRectangle& r = rootClipping_;
    // For a root clipping with x 0.5 and width 0.25, u = 0 maps to 0.5 and u = 1 to 0.75.
    for (int i = 0; i < numVertices; ++i) {
        target[i * 2] = r.x + r.width * source[i * 2];
        target[i * 2 + 1] = r.y + r.height * source[i * 2 + 1];
    }
}

// ---- creating textures

std::shared_ptr<SPTexture> SPTexture::textureWithRegion(const SPRectangle& region,
                                                        const std::shared_ptr<SPTexture>& texture) {
    if (!texture) return nullptr;
    // Callers may get the very texture they passed in, so setting a frame or filter on the result
    // then changes the original.
    if (region.x == 0 && region.y == 0 && region.width == texture->width() && region.height == texture->height())
        return texture;
    return SPSubTexture::create(region, texture);
}

// The default properties give 32 x 32 RGBA storage; its pixels are undefined, not zero, because no
// data is uploaded.
std::shared_ptr<SPTexture> SPTexture::emptyTexture() { return SPGLTexture::create(); }

std::shared_ptr<SPTexture> SPTexture::textureWithWidth(float width, float height, const DrawFunction& draw) {
    return textureWithWidth(width, height, SPStage::contentScaleFactor(), 0, draw);
}

std::shared_ptr<SPTexture> SPTexture::textureWithWidth(float width, float height, float scale, int colorSpace,
                                                       const DrawFunction& draw) {
    const float fw = width * scale, fh = height * scale;
    // Written as a negated test so that NaN sizes are refused too.
    if (!(fw >= 1 && fh >= 1 && fw <= 8192 && fh <= 8192))
        SPException::raise("InvalidOperation", "invalid texture size");
    const int pw = SPUtils::nextPowerOfTwo(static_cast<int>(fw));
    const int ph = SPUtils::nextPowerOfTwo(static_cast<int>(fh));
    const int bpp = colorSpace == 0 ? 4 : 1;
    // Zero-filled, so whatever the callback leaves undrawn, including the padding up to the power
    // of two, is transparent or black.
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(pw) * ph * bpp, 0);
    if (draw) {
        SPDrawingContext context(bitmap.data(), pw, ph, bpp, scale);
        draw(context);
    }
    SPTextureProperties props;
    props.format = colorSpace == 0 ? SPTextureFormatRGBA : SPTextureFormatAlpha;
    props.width = pw;
    props.height = ph;
    props.generateMipmaps = true;
    props.premultipliedAlpha = colorSpace == 0;
    auto gl = SPGLTexture::create(bitmap.data(), bitmap.size(), props);
    // Must come before the cut, which compares and divides in points. 100 x 50 points at scale 2
    // need 200 x 100 pixels in a 256 x 128 bitmap, 128 x 64 points, so the clipping is 0.78125 on
    // both axes.
    gl->setScale(scale);
    return textureWithRegion({0, 0, width, height}, gl);
}

// Taking the image's own scale makes it cancel out in drawImage, so pixels are copied one to one
// without resampling.
std::shared_ptr<SPTexture> SPTexture::textureWithContentsOfImage(const platform::Image& image) {
    return textureWithWidth(image.width(), image.height(), image.scale(), 0,
                            [&](SPDrawingContext& c) { c.drawImage(image, {0, 0}); });
}

std::shared_ptr<SPTexture> SPTexture::textureWithContentsOfFile(const std::string& name) {
    auto path = SPUtils::absolutePathToFile(name, SPStage::contentScaleFactor());
    if (!path) SPException::raise("FileNotFound", "file '" + name + "' not found");
    // The type is judged from the requested name, ignoring case. Resolution keeps the full
    // extension, so the resolved path ends the same way.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](const std::string& s) {
        // The length test comes first, as the subtraction would wrap around for a name shorter
        // than the ending.
        return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".pvr")) return textureWithContentsOfPvrFile(*path, false);
    if (endsWith(".pvr.gz")) return textureWithContentsOfPvrFile(*path, true);
    platform::Error error;
    auto image = platform::Image::load(*path, &error);
    if (!image) SPException::raise("FileInvalid", "could not decode '" + name + "': " + error.localizedDescription());
    return textureWithContentsOfImage(*image);
}

// ---- drawing context

SPDrawingContext::SPDrawingContext(std::uint8_t* pixels, int pixelWidth, int pixelHeight, int bytesPerPixel,
                                   float scale)
    : pixels_(pixels), width_(pixelWidth), height_(pixelHeight), bpp_(bytesPerPixel) {
    ctm_.scaleBy(scale);
}

// Source-over for premultiplied colour, and the clip for every drawing call. Half red {128, 0, 0,
// 128} over opaque white gives {255, 127, 127, 255}. Channels no larger than their alpha cannot
// overflow the sum; adding 127 rounds the division to nearest.
void SPDrawingContext::blendPixel(int x, int y, const std::uint8_t* src) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* dst = pixels_ + (static_cast<std::size_t>(y) * width_ + x) * bpp_;
    const unsigned inv = 255 - src[3];
    if (bpp_ == 4) {
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>(src[c] + (dst[c] * inv + 127) / 255);
    } else {
        // Grey: the luminance of the source over what is there.
        const unsigned lum = (src[0] * 77u + src[1] * 150u + src[2] * 29u) >> 8;
        // The weights add up to 256, so white stays 255 * 256 >> 8 = 255.
        dst[0] = static_cast<std::uint8_t>(std::min(255u, lum + (dst[0] * inv + 127) / 255));
    }
}

void SPDrawingContext::fillRect(const SPRectangle& rect, std::uint32_t color, float alpha) {
    // Keeps the byte casts in range. The colour is then premultiplied with truncation: 0xFF8000 at
    // 0.5 becomes {127, 64, 0, 127}.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(((color >> 16) & 0xFF) * alpha),
                                static_cast<std::uint8_t>(((color >> 8) & 0xFF) * alpha),
                                static_cast<std::uint8_t>((color & 0xFF) * alpha),
                                static_cast<std::uint8_t>(255 * alpha)};
    // Only two opposite corners are mapped, and min and max order them, so a mirroring
    // transformation still gives a valid pixel box.
    const SPPoint a = ctm_.transformPoint(rect.topLeft()), b = ctm_.transformPoint(rect.bottomRight());
    // Edges are rounded, not sizes, and the far one is exclusive: rectangles sharing an edge
    // neither overlap nor leave a gap.
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x))), x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y))), y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) blendPixel(x, y, px);
}

void SPDrawingContext::drawImage(const platform::Image& image, const SPPoint& at) {
    if (image.empty()) return;
    const SPPoint origin = ctm_.transformPoint(at);
    // Pixels per image pixel along each axis.
    const float sx = ctm_.a / image.scale(), sy = ctm_.d / image.scale();
    const int ox = static_cast<int>(std::lround(origin.x)), oy = static_cast<int>(std::lround(origin.y));
    const auto& src = image.pixels();
    const int iw = image.pixelWidth(), ih = image.pixelHeight();
    // Requires the whole image inside the bitmap; one that sticks out takes the sampling loop
    // below, where blendPixel drops the outside pixels.
    if (sx == 1 && sy == 1 && ctm_.b == 0 && ctm_.c == 0 && bpp_ == 4 && ox >= 0 && oy >= 0 && ox + iw <= width_ &&
        oy + ih <= height_) {
        // The common case: the bitmap is empty and the image lands pixel for pixel.
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x)
                blendPixel(ox + x, oy + y, src.data() + (static_cast<std::size_t>(y) * iw + x) * 4);
        return;
    }
    // Refuses zero, negative and NaN factors, which the divisions below could not handle.
    if (!(sx > 0 && sy > 0)) return;
    const int dw = static_cast<int>(std::lround(iw * sx)), dh = static_cast<int>(std::lround(ih * sy));
    for (int y = 0; y < dh; ++y) {
        // Nearest-pixel sampling: at a factor of 0.5, target row 3 reads source row 6. The min
        // keeps float rounding from stepping past the last row.
        const int syi = std::min(ih - 1, static_cast<int>(static_cast<float>(y) / sy));
        for (int x = 0; x < dw; ++x) {
            const int sxi = std::min(iw - 1, static_cast<int>(static_cast<float>(x) / sx));
            blendPixel(ox + x, oy + y, src.data() + (static_cast<std::size_t>(syi) * iw + sxi) * 4);
        }
    }
}

// ---- file names

namespace SPUtils {

namespace {
std::string scaleSuffix(float scale) {
    char buf[32];
    // %g drops trailing zeros, so 2 gives "@2x" and not "@2.000000x".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(scale));
    return std::string("@") + buf + "x";
}

std::optional<std::string> existing(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // Absolute paths are tested as they are; anything else is looked up in the main bundle.
    if (name.front() == '/') return fileExistsAtPath(name) ? std::optional<std::string>(name) : std::nullopt;
    auto full = platform::Bundle::main().pathForRelativePath(name);
    return full ? std::optional<std::string>(full->string()) : std::nullopt;
}
}  // namespace

std::string insertSuffix(const std::string& name, const std::string& suffix) {
    if (name.empty() || name.back() == '/') return name + suffix;  // a folder has no extension to keep
    const std::string last(platform::lastPathComponent(name));
    const std::size_t dir = name.size() - last.size();
    // The search starts at the second character, so a leading dot is not taken for an extension:
    // ".cfg" becomes ".cfg@2x". Only the last component is searched, so dots in folder names do
    // not matter.
    const auto dot = last.find('.', 1);
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dir) + last.substr(0, dot) + suffix + last.substr(dot);
}

std::optional<std::string> absolutePathToFile(const std::string& name, float scale, int idiom) {
    std::string candidate = name;
    if (scale != 1) {
        const std::string suffix = scaleSuffix(scale);
        for (auto pos = candidate.find(suffix); pos != std::string::npos; pos = candidate.find(suffix))
            candidate.erase(pos, suffix.size());
        candidate = insertSuffix(candidate, suffix);
    }
    if (auto p = existing(insertSuffix(candidate, idiom == 1 ? "~ipad" : "~iphone"))) return p;
    if (auto p = existing(candidate)) return p;
    // Scales of 3 and up drop to 2, and 2 drops to 1, where the search ends. The original name is
    // passed on, not the candidate, so each scale adds its own suffix afresh.
    if (scale >= 3) return absolutePathToFile(name, 2, idiom);
    if (scale >= 2) return absolutePathToFile(name, scale / 2, idiom);
    return std::nullopt;
}

std::optional<std::string> absolutePathToFile(const std::string& name, float scale) {
    return absolutePathToFile(name, scale, SPStage::screenIsPad() ? 1 : 0);
}

std::optional<std::string> absolutePathToFile(const std::string& name) { return absolutePathToFile(name, 1); }

bool fileExistsAtPath(const std::string& path) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    // Folders count as existing.
    return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace SPUtils
