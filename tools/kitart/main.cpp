// kitart OUT_DIR: draws the UI kit's sample art: bordered panels sized for their stretch caps,
// buttons, icons and progress-bar parts, each as name.png, name@2x.png (twice the pixels) and
// name~ipad.png. Plain shapes in solid colours so tests can check pixels at known places; the
// output depends on nothing but this file.
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using RGBA = std::array<unsigned char, 4>;
using Shape = std::function<RGBA(int x, int y, int w, int h, int scale)>;

// The border is given in points and multiplied by the scale, so it keeps its share of the picture:
// 8 points are 8 of 48 pixels in the plain panel and 16 of 96 in @2x. A border of 0 leaves only
// the centre colour.
Shape bordered(int border, RGBA edge, RGBA centre) {
    return [=](int x, int y, int w, int h, int s) {
        const int b = border * s;
        return x < b || y < b || x >= w - b || y >= h - b ? edge : centre;
    };
}

// Measures from pixel centres, hence the 0.5. At width 32 the radius is 16 and the corner pixel
// lies 15.5 out on both axes: 480.5 against 256, so it is transparent. The radius comes from the
// width alone, so the art must be square.
Shape disk(RGBA colour) {
    return [=](int x, int y, int w, int, int) {
        const double r = w / 2.0, dx = x + 0.5 - r, dy = y + 0.5 - r;
        return dx * dx + dy * dy <= r * r ? colour : RGBA{0, 0, 0, 0};
    };
}

struct Art {
    const char* name;
    int width, height;  // points
    Shape shape;
};

// Writes beside the target and renames at the end, so a failed write leaves no partial picture
// under the final name. rgba must hold w * h * 4 bytes, row after row without padding, which the
// row stride of 0 tells libpng.
bool writePng(const std::filesystem::path& path, int w, int h, const std::vector<unsigned char>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    const auto tmp = path.string() + ".tmp";
    if (!png_image_write_to_file(&image, tmp.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "kitart: cannot write %s: %s\n", tmp.c_str(), image.message);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kitart OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const Art art[] = {
        {"kit_panel", 48, 48, bordered(8, {255, 255, 255, 255}, {20, 40, 90, 255})},
        {"kit_button", 96, 40, bordered(4, {120, 220, 120, 255}, {30, 120, 50, 255})},
        {"kit_icon", 32, 32, disk({255, 210, 0, 255})},
        {"kit_bar_back", 32, 16, bordered(2, {200, 200, 200, 255}, {60, 60, 60, 255})},
        {"kit_bar_fill", 16, 8, bordered(0, {0, 0, 0, 0}, {255, 140, 0, 255})},
    };
    // The ~ipad picture has the same pixels as the plain one; only @2x is drawn larger.
    const std::pair<const char*, int> variants[] = {{"", 1}, {"@2x", 2}, {"~ipad", 1}};
    for (const Art& a : art) {
        for (const auto& [suffix, scale] : variants) {
            const int w = a.width * scale, h = a.height * scale;
            std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const RGBA p = a.shape(x, y, w, h, scale);
                    std::memcpy(&rgba[(static_cast<std::size_t>(y) * w + x) * 4], p.data(), 4);
                }
            if (!writePng(out / (std::string(a.name) + suffix + ".png"), w, h, rgba)) return 1;
        }
    }
    return 0;
}
