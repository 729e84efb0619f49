#pragma once
// Textures: the abstract texture with its frame, GL textures (twelve pixel layouts, PowerVR files),
// regions of other textures, textures drawn in code, and file-name resolution for the device's
// content scale ("@2x") and idiom ("~ipad", "~iphone").
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Object.h"
#include "scenegraph/SPGeometry.h"

enum SPTextureFilter { SPTextureFilterNone = 0, SPTextureFilterBilinear = 1, SPTextureFilterTrilinear = 2 };

class SPTexture : public platform::Object {
public:
    // Places a trimmed texture inside its untrimmed image: (x, y) is the untrimmed image's corner
    // relative to the texture's (zero or negative), (width, height) the untrimmed size, in points.
    const std::optional<SPRectangle>& frame() const { return frame_; }
    void setFrame(std::optional<SPRectangle> frame) { frame_ = frame; }

    virtual float width() const = 0;   // points
    virtual float height() const = 0;  // points
    virtual unsigned textureID() const = 0;
    virtual bool hasPremultipliedAlpha() const = 0;
    virtual float scale() const = 0;  // pixels per point
    virtual bool repeat() const = 0;
    virtual void setRepeat(bool repeat) = 0;
    virtual int filter() const = 0;
    virtual void setFilter(int filter) = 0;
    // Maps n (u, v) pairs into the GL texture's space; plain textures copy them.
    virtual void adjustTextureCoordinates(const float* source, float* target, int numVertices) const;

    // Loads an image or PowerVR file resolved for the content scale. Raises "FileNotFound" or
    // "FileInvalid".
    static std::shared_ptr<SPTexture> textureWithContentsOfFile(const std::string& name);
    static std::shared_ptr<SPTexture> textureWithContentsOfImage(const platform::Image& image);
    using DrawFunction = std::function<void(class SPDrawingContext&)>;
    // colorSpace 0: premultiplied RGBA; any other value: 8-bit grey.
    static std::shared_ptr<SPTexture> textureWithWidth(float width, float height, float scale, int colorSpace,
                                                       const DrawFunction& draw);
    static std::shared_ptr<SPTexture> textureWithWidth(float width, float height, const DrawFunction& draw);
    static std::shared_ptr<SPTexture> textureWithContentsOfPvrFile(const std::string& path, bool gzCompressed);
    // The texture itself for its whole area, else a sub-texture.
    static std::shared_ptr<SPTexture> textureWithRegion(const SPRectangle& region,
                                                        const std::shared_ptr<SPTexture>& texture);
    static std::shared_ptr<SPTexture> emptyTexture();
    // The gunzipped header and pixel data of a ".pvr.gz" file. Raises "FileInvalid".
    static std::vector<std::uint8_t> decompressPvrFile(const std::string& path);

private:
    std::optional<SPRectangle> frame_;
};

// Pixel layouts of GL textures.
enum SPTextureFormat {
    SPTextureFormatRGBA = 0,
    SPTextureFormatAlpha = 1,
    SPTextureFormatPvrtcRGB2 = 2,
    SPTextureFormatPvrtcRGBA2 = 3,
    SPTextureFormatPvrtcRGB4 = 4,
    SPTextureFormatPvrtcRGBA4 = 5,
    SPTextureFormat565 = 6,
    SPTextureFormat888 = 7,
    SPTextureFormat5551 = 8,
    SPTextureFormat4444 = 9,
    SPTextureFormatAI88 = 10,
    SPTextureFormatI8 = 11,
};

struct SPTextureProperties {
    int format = SPTextureFormatRGBA;
    int width = 32, height = 32;  // pixels
    int numMipmaps = 0;           // levels after the first
    bool generateMipmaps = false;
    bool premultipliedAlpha = false;
};

class SPGLTexture : public SPTexture {
    PLATFORM_CLASS(SPGLTexture)
public:
    // Uploads `data` (null: storage without contents). PVRTC data is decoded to RGBA here, since
    // the GL offers no PVRTC; such textures keep the stored levels and never generate mipmaps.
    // Raises "InvalidOperation" when dataSize cannot hold the levels.
    static std::shared_ptr<SPGLTexture> create(const std::uint8_t* data, std::size_t dataSize,
                                               const SPTextureProperties& properties);
    static std::shared_ptr<SPGLTexture> create() { return create(nullptr, 0, SPTextureProperties()); }
    SPGLTexture() = default;
    ~SPGLTexture() override;

    // Bytes the levels of a texture need.
    static std::size_t dataSizeForProperties(const SPTextureProperties& properties);
    // Bytes of one compressed level as the GL is given it (32 at the least).
    static std::size_t compressedLevelSize(int width, int height, int bitsPerPixel);

    float width() const override { return pixelWidth_ / scale_; }
    float height() const override { return pixelHeight_ / scale_; }
    float pixelWidth() const { return pixelWidth_; }
    float pixelHeight() const { return pixelHeight_; }
    unsigned textureID() const override { return textureID_; }
    bool hasPremultipliedAlpha() const override { return premultipliedAlpha_; }
    float scale() const override { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    bool repeat() const override { return repeat_; }
    void setRepeat(bool repeat) override;
    int filter() const override { return filter_; }
    void setFilter(int filter) override;
    bool hasMipmaps() const { return mipmaps_; }
    // Binds the texture and samples it with or without its mipmap levels, the filter kept. A draw
    // that only magnifies the texture never reaches a level, and sampling without them is cheaper.
    void sampleMipmaps(bool on);
    int format() const { return format_; }
    // The bytes each level took from the data.
    const std::vector<std::size_t>& uploadedLevelSizes() const { return levelSizes_; }

private:
    unsigned textureID_ = 0;
    float pixelWidth_ = 0, pixelHeight_ = 0, scale_ = 1;
    bool repeat_ = false, premultipliedAlpha_ = false, mipmaps_ = false;
    int filter_ = SPTextureFilterBilinear;
    int format_ = SPTextureFormatRGBA;
    std::vector<std::size_t> levelSizes_;
};

class SPSubTexture : public SPTexture {
    PLATFORM_CLASS(SPSubTexture)
public:
    // region in points of the base texture.
    static std::shared_ptr<SPSubTexture> create(const SPRectangle& region, std::shared_ptr<SPTexture> base);
    static std::shared_ptr<SPSubTexture> create() { return nullptr; }

    const std::shared_ptr<SPTexture>& baseTexture() const { return base_; }
    const SPRectangle& clipping() const { return clipping_; }
    void setClipping(const SPRectangle& clipping);
    const SPRectangle& rootClipping() const { return rootClipping_; }

    float width() const override { return base_->width() * clipping_.width; }
    float height() const override { return base_->height() * clipping_.height; }
    unsigned textureID() const override { return base_->textureID(); }
    bool hasPremultipliedAlpha() const override { return base_->hasPremultipliedAlpha(); }
    float scale() const override { return base_->scale(); }
    bool repeat() const override { return base_->repeat(); }
    void setRepeat(bool r) override { base_->setRepeat(r); }
    int filter() const override { return base_->filter(); }
    void setFilter(int f) override { base_->setFilter(f); }
    void adjustTextureCoordinates(const float* source, float* target, int numVertices) const override;

protected:
    // For subclasses: the region (points of the base) becomes the clipping.
    void initWithRegion(const SPRectangle& region, std::shared_ptr<SPTexture> base);

private:
    std::shared_ptr<SPTexture> base_;
    SPRectangle clipping_, rootClipping_;
};

// A small drawing context for textures drawn in code: a bitmap (premultiplied RGBA or grey, top
// row first) with a point-to-pixel transformation.
class SPDrawingContext {
public:
    SPDrawingContext(std::uint8_t* pixels, int pixelWidth, int pixelHeight, int bytesPerPixel, float scale);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // Points to pixels; starts as a scale by the texture's scale.
    SPMatrix& transform() { return ctm_; }
    // Fills a rectangle (points) with a colour, blending over what is there.
    void fillRect(const SPRectangle& rect, std::uint32_t color, float alpha = 1.0f);
    // Draws a premultiplied image with its top-left corner at a point, at its point size.
    void drawImage(const platform::Image& image, const SPPoint& at);

private:
    void blendPixel(int x, int y, const std::uint8_t* rgba);
    std::uint8_t* pixels_;
    int width_, height_, bpp_;
    SPMatrix ctm_;
};

namespace SPUtils {
// Resolves a file name in the bundle for a scale and idiom (1 tablet, anything else phone):
// the idiom variant, then the plain name, then lower scales. Empty when nothing exists.
std::optional<std::string> absolutePathToFile(const std::string& name, float scale, int idiom);
std::optional<std::string> absolutePathToFile(const std::string& name, float scale);
std::optional<std::string> absolutePathToFile(const std::string& name);
bool fileExistsAtPath(const std::string& path);
// base + suffix + "." + full extension ("a.pvr.gz" with "@2x" gives "a@2x.pvr.gz").
std::string insertSuffix(const std::string& name, const std::string& suffix);
}  // namespace SPUtils
