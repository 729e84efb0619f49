/*
 * Turns PNG or JPEG bytes into a premultiplied RGBA Image. Image::load reads a file and takes the
 * scale from its name, then Image::decode picks a decoder by the leading bytes. Both decoders
 * check the dimensions in the header against sizeAllowed before they allocate pixels, and report
 * failure as nullopt plus an optional Error. PNG pixels are written straight into the Image, while
 * JPEG pixels pass through a malloc'ed buffer because libjpeg errors leave by longjmp.
 */
#include "platform/Image.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

bool sizeAllowed(long long w, long long h) {
    // The sides are checked before the product, and the area limit is the tighter one for large
    // squares: 16384 x 4096 is exactly kMaxPixels and passes, 16384 x 4097 does not.
    return w > 0 && h > 0 && w <= Image::kMaxSide && h <= Image::kMaxSide && w * h <= Image::kMaxPixels;
}

void setError(Error* error, Image::ErrorCode code, const std::string& text) {
    if (error) *error = Error::withDescription(Image::kErrorDomain, code, text);
}

void premultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        // Rounded division by 255.
        for (int c = 0; c < 3; ++c) {
            // Adding v >> 8 before the final shift turns a division by 256 into one by 255. For
            // colour 200 and alpha 128, v is 25728, v >> 8 is 100, and 25828 >> 8 gives 100
            // (exactly 100.39).
            const unsigned v = px[i + c] * a + 128;
            px[i + c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
        }
    }
}

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size, float scale, Error* error) {
    png_image img;
    // libpng's simplified API requires a zeroed struct with the version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        setError(error, Image::Corrupt, std::string("unreadable PNG: ") + img.message);
        return std::nullopt;
    }
    if (!sizeAllowed(img.width, img.height)) {
        // The header read left libpng state open, and no finishing call will release it on this
        // path.
        png_image_free(&img);
        setError(error, Image::TooLarge, "PNG dimensions out of bounds");
        return std::nullopt;
    }
    // Whatever the file's colour type, libpng converts to 8-bit RGBA with straight alpha, hence
    // the premultiply call after reading.
    img.format = PNG_FORMAT_RGBA;
    Image out(static_cast<int>(img.width), static_cast<int>(img.height), scale);
    // A row stride of 0 means tightly packed rows, which matches the layout of pixels().
    if (!png_image_finish_read(&img, nullptr, out.pixels().data(), 0, nullptr)) {
        setError(error, Image::Corrupt, std::string("corrupt PNG: ") + img.message);
        png_image_free(&img);
        return std::nullopt;
    }
    premultiply(out.pixels());
    return out;
}

struct JpegErrorManager {
    // Must stay the first member: jpegErrorExit casts the jpeg_error_mgr pointer back to the whole
    // struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* mgr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    // libjpeg does not expect error_exit to return, and its default handler ends the process, so
    // control jumps back to the setjmp in decodeJpegRaw.
    std::longjmp(mgr->jump, 1);
}

// Drops warnings and trace messages, which the default handler may print to stderr; decoding goes
// on after them.
void jpegSilence(j_common_ptr, int) {}

enum class JpegResult { Ok, Corrupt, TooLarge };

// Only plain C state lives in this function, so the error jump skips no destructor. The pixel
// buffer is malloc'ed here and handed to the caller.
JpegResult decodeJpegRaw(const std::uint8_t* data, std::size_t size, std::uint8_t** outPixels, int* outW,
                         int* outH, char* message) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Volatile because it changes between setjmp and a possible longjmp; otherwise its value in
    // the error branch would be indeterminate and the free unreliable.
    std::uint8_t* volatile pixels = nullptr;
    cinfo.err = jpeg_std_error(&err.pub);
    // The overrides follow jpeg_std_error, which fills in every handler and would overwrite them.
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegSilence;
    err.message[0] = 0;
    // Armed before the first libjpeg call that can fail. An error before the malloc arrives here
    // with pixels still null, which free accepts.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return JpegResult::Corrupt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::TooLarge;
    }
    // A libjpeg-turbo extension that writes four bytes a pixel with alpha 255.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    pixels = static_cast<std::uint8_t*>(std::malloc(stride * cinfo.output_height));
    // Running out of memory is reported as TooLarge, not as Corrupt.
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::TooLarge;
    }
    // jpeg_read_scanlines advances output_scanline, so the loop needs no counter of its own.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *outW = static_cast<int>(cinfo.output_width);
    *outH = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    *outPixels = pixels;
    return JpegResult::Ok;
}

std::optional<Image> decodeJpeg(const std::uint8_t* data, std::size_t size, float scale, Error* error) {
    std::uint8_t* raw = nullptr;
    int w = 0, h = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    switch (decodeJpegRaw(data, size, &raw, &w, &h, message)) {
    case JpegResult::TooLarge:
        setError(error, Image::TooLarge, "JPEG dimensions out of bounds");
        return std::nullopt;
    case JpegResult::Corrupt:
        setError(error, Image::Corrupt, std::string("corrupt JPEG: ") + message);
        return std::nullopt;
    case JpegResult::Ok:
        break;
    }
    Image out(w, h, scale);
    // The sizes agree: the dimensions already passed sizeAllowed, so the constructor allocated w *
    // h * 4 bytes, as decodeJpegRaw did.
    std::memcpy(out.pixels().data(), raw, out.pixels().size());
    std::free(raw);
    return out;  // JPEG has no alpha: already premultiplied
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, float scale) {
    // Returning here keeps the member defaults, so a refused size shows up as empty() and not as
    // an exception.
    if (!sizeAllowed(pixelWidth, pixelHeight)) return;
    width_ = pixelWidth;
    height_ = pixelHeight;
    setScale(scale);
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
}

std::uint32_t Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const auto* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::optional<Image> Image::decode(const std::uint8_t* data, std::size_t size, float scale, Error* error) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size test comes first so that memcmp never reads past a short buffer.
    if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0) return decodePng(data, size, scale, error);
    if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return decodeJpeg(data, size, scale, error);
    setError(error, UnknownFormat, "not a PNG or JPEG image");
    return std::nullopt;
}

std::optional<Image> Image::load(const std::filesystem::path& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, FileUnreadable, "cannot read " + path.string());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file ends as UnknownFormat, since zero bytes match neither signature.
    return decode(bytes, scaleOfFileName(path.string()), error);
}

float Image::scaleOfFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto at = name.find('@');
    if (at == std::string::npos || at + 1 >= name.size()) return 1.0f;
    const char c = name[at + 1];
    if (c < '1' || c > '9') return 1.0f;
    return static_cast<float>(c - '0');
}

}  // namespace platform
