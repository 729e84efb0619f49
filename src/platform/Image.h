#pragma once
// A decoded bitmap: premultiplied RGBA, 8 bits a channel, top row first, with its scale (pixels per
// point). PNG and JPEG files decode through libpng and libjpeg-turbo; a file named with "@2x" has
// scale 2.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace platform {

class Image {
public:
    static constexpr const char* kErrorDomain = "ImageErrorDomain";
    enum ErrorCode { FileUnreadable = 1, UnknownFormat = 2, Corrupt = 3, TooLarge = 4 };
    // Refused before any pixel memory is taken.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

    Image() = default;
    // A transparent image of the given pixel size; an empty image for sizes out of bounds.
    Image(int pixelWidth, int pixelHeight, float scale = 1.0f);

    // Decodes PNG or JPEG bytes (told apart by their signature).
    static std::optional<Image> decode(const std::uint8_t* data, std::size_t size, float scale = 1.0f,
                                       Error* error = nullptr);
    static std::optional<Image> decode(const std::vector<std::uint8_t>& data, float scale = 1.0f,
                                       Error* error = nullptr) {
        return decode(data.data(), data.size(), scale, error);
    }
    // Reads and decodes a file; its scale comes from its name (scaleOfFileName).
    static std::optional<Image> load(const std::filesystem::path& path, Error* error = nullptr);

    // The digit after the first "@" of the last path component when it is a non-zero number, else 1.
    static float scaleOfFileName(const std::string& path);

    bool empty() const { return pixels_.empty(); }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    float scale() const { return scale_; }
    void setScale(float scale) { scale_ = scale > 0 ? scale : 1.0f; }
    // Size in points.
    float width() const { return static_cast<float>(width_) / scale_; }
    float height() const { return static_cast<float>(height_) / scale_; }

    // width * height * 4 bytes, R, G, B, A, premultiplied.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    // The premultiplied pixel at (x, y) as 0xRRGGBBAA; 0 outside the image.
    std::uint32_t pixelAt(int x, int y) const;

private:
    int width_ = 0, height_ = 0;
    float scale_ = 1.0f;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace platform
