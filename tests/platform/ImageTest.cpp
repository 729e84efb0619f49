/*
 * Checks image decoding against PNG and JPEG bytes built in memory with libpng and libjpeg, so the
 * expected pixels follow from the input instead of stored fixtures. The helpers return encoded
 * byte vectors; the tests hand them to Image::decode, or write them to a temporary file for
 * Image::load. Pixels are read back as one 32-bit number with red in the top byte and alpha in the
 * lowest. Bad inputs, among them truncated copies of those encodings, must give the matching error
 * code.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>
#include <cstdio>
#include <jpeglib.h>

#include <cstring>
#include <fstream>

#include "platform/Image.h"
#include "support/TempDir.h"

using platform::Image;

namespace {
// rgba must hold w * h * 4 bytes of colour not yet multiplied by alpha, top row first.
std::vector<std::uint8_t> encodePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the byte count it needs in size, which then sizes the
    // vector for the real write. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Given a null pointer and zero size, libjpeg allocates the buffer itself with malloc, so it
    // has to be released with free at the end.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(w * 3);
    for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    // mem and size are final only once this call has flushed the last bytes, so the copy into out
    // must follow it.
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A PNG signature and a well-formed IHDR claiming the given size, and nothing else.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores integers with the high byte first: 100000 is appended as 00 01 86 A0.
    auto be = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
    };
    be(w);
    be(h);
    for (std::uint8_t b : {8, 6, 0, 0, 0}) d.push_back(b);
    // The checksum covers the 4 type bytes and 13 data bytes but not the signature (8) or the
    // length field (4), hence 17 bytes from offset 12.
    be(static_cast<std::uint32_t>(crc32(0, d.data() + 12, 17)));
    // An empty IDAT chunk, so the header reader reaches the size check.
    const std::size_t idat = d.size();
    for (int b : {0, 0, 0, 0, int('I'), int('D'), int('A'), int('T')}) d.push_back(static_cast<std::uint8_t>(b));
    be(static_cast<std::uint32_t>(crc32(0, d.data() + idat + 4, 4)));
    return d;
}
}  // namespace

TEST(Image, PngDecodesToPremultipliedRgbaTopRowFirst) {
    // 2x2: opaque red, half-transparent white / transparent, opaque blue.
    std::vector<std::uint8_t> px = {255, 0, 0, 255, 255, 255, 255, 128, 10, 20, 30, 0, 0, 0, 255, 255};
    auto img = Image::decode(encodePng(2, 2, px), 2.0f);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 2);
    EXPECT_FLOAT_EQ(img->width(), 1.0f);
    EXPECT_EQ(img->pixelAt(0, 0), 0xFF0000FFu);
    // White at alpha 128 is stored as 255 * 128 / 255 = 128, or 0x80, in all four channels.
    EXPECT_EQ(img->pixelAt(1, 0), 0x80808080u);
    EXPECT_EQ(img->pixelAt(0, 1), 0x00000000u);
    EXPECT_EQ(img->pixelAt(1, 1), 0x0000FFFFu);
}

TEST(Image, JpegDecodesOpaque) {
    auto img = Image::decode(encodeJpeg(8, 8, 0, 200, 0));
    ASSERT_TRUE(img);
    const auto p = img->pixelAt(3, 3);
    // JPEG is lossy even at quality 100, so the colour gets a tolerance of 3 while alpha must be
    // exact.
    EXPECT_NEAR(int(p >> 24), 0, 3);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 3);
    EXPECT_EQ(p & 0xFF, 0xFFu);
}

TEST(Image, BadInputGivesErrors) {
    platform::Error err;
    struct Case {
        std::vector<std::uint8_t> data;
        int code;
    };
    auto png = encodePng(4, 4, std::vector<std::uint8_t>(64, 200));
    auto jpg = encodeJpeg(16, 16, 1, 2, 3);
    // The truncated inputs keep their leading signature, so the format is recognised and the
    // result is Corrupt, not UnknownFormat.
    const Case cases[] = {
        {{1, 2, 3, 4}, Image::UnknownFormat},
        {{}, Image::UnknownFormat},
        {std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2), Image::Corrupt},
        {std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + 40), Image::Corrupt},
        {pngHeaderOnly(100000, 100000), Image::TooLarge},
        {pngHeaderOnly(16384, 16384), Image::TooLarge},  // within each side, over the pixel cap
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a code left by the previous one cannot pass for this one's.
        err = {};
        EXPECT_FALSE(Image::decode(c.data, 1.0f, &err));
        EXPECT_EQ(err.code, c.code) << err.localizedDescription();
    }
}

TEST(Image, FileScaleComesFromTheName) {
    // The @3x of the directory is ignored, and a factor of zero or one without digits falls back
    // to 1.
    EXPECT_FLOAT_EQ(Image::scaleOfFileName("dir@3x/a@2x.png"), 2.0f);
    EXPECT_FLOAT_EQ(Image::scaleOfFileName("a.png"), 1.0f);
    EXPECT_FLOAT_EQ(Image::scaleOfFileName("a@0x.png"), 1.0f);
    EXPECT_FLOAT_EQ(Image::scaleOfFileName("a@x.png"), 1.0f);
    qvtest::TempDir dir;
    auto bytes = encodePng(4, 2, std::vector<std::uint8_t>(32, 255));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "t@2x.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto img = Image::load(dir / "t@2x.png");
    ASSERT_TRUE(img);
    EXPECT_FLOAT_EQ(img->scale(), 2.0f);
    EXPECT_FLOAT_EQ(img->height(), 1.0f);
    platform::Error err;
    EXPECT_FALSE(Image::load(dir / "missing.png", &err));
    EXPECT_EQ(err.code, Image::FileUnreadable);
}
