#include "platform/ui/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "platform/Log.h"

namespace platform::ui {

namespace {
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Pixel sizes outside this range are clamped: a bad size must not ask FreeType for a huge face.
constexpr double kMinPixels = 1, kMaxPixels = 512;

struct Face {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};

// Faces by file and size, for the main thread.
class FontLibrary {
public:
    static FontLibrary& shared() {
        static FontLibrary library;
        return library;
    }
    ~FontLibrary() {
        for (auto& [key, f] : faces_) {
            hb_font_destroy(f.font);
            FT_Done_Face(f.face);
        }
        if (library_) FT_Done_FreeType(library_);
    }

    const Face* face(const std::string& path, double pixels) {
        if (!library_) return nullptr;
        if (!std::isfinite(pixels)) pixels = 17;
        const long size26 = std::lround(std::clamp(pixels, kMinPixels, kMaxPixels) * 64);
        const auto key = std::make_pair(path, size26);
        if (auto it = faces_.find(key); it != faces_.end()) return &it->second;
        if (failed_.count(path)) return nullptr;
        Face f;
        if (FT_New_Face(library_, path.c_str(), 0, &f.face) != 0) {
            logError("view layer: cannot open the font %s", path.c_str());
            failed_.insert(path);
            return nullptr;
        }
        FT_Set_Char_Size(f.face, 0, size26, 72, 72);
        f.font = hb_ft_font_create_referenced(f.face);
        return &(faces_[key] = f);
    }

private:
    FontLibrary() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            logError("view layer: FreeType does not start");
        }
    }
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, long>, Face> faces_;
    std::set<std::string> failed_;
};

struct ShapedLine {
    std::vector<hb_glyph_info_t> infos;
    std::vector<hb_glyph_position_t> positions;
    double width = 0;  // pixels
};

ShapedLine shape(const Face& face, const std::string& text) {
    ShapedLine line;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    line.infos.assign(infos, infos + count);
    line.positions.assign(positions, positions + count);
    for (unsigned i = 0; i < count; ++i) line.width += positions[i].x_advance / 64.0;
    hb_buffer_destroy(buffer);
    return line;
}

const Face* faceFor(const TextStyle& style, double scale) {
    return FontLibrary::shared().face(style.font.filePath(), style.font.pointSize * (scale > 0 ? scale : 1));
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

double lineHeight(const Face& f) { return static_cast<double>(f.face->size->metrics.height) / 64.0; }
}  // namespace

Font Font::named(const std::string& name, double size) { return {name, size, name.find("Bold") != std::string::npos}; }

std::string Font::filePath() const { return bold ? kBoldFont : kRegularFont; }

std::vector<std::string> breakLines(const std::string& text, const TextStyle& style, double maxWidth, double scale) {
    if (text.empty()) return {};
    const Face* face = faceFor(style, scale);
    if (style.numberOfLines == 1 || !face) {
        std::string one = text;
        std::replace(one.begin(), one.end(), '\n', ' ');
        return {one};
    }
    const double maxPixels = maxWidth * (scale > 0 ? scale : 1);
    // Each word is shaped once, so a long text costs what its length does.
    const double space = shape(*face, " ").width;
    std::vector<std::string> lines;
    for (const std::string& paragraph : split(text, '\n')) {
        std::string line;
        double width = 0;
        bool started = false;
        for (const std::string& word : split(paragraph, ' ')) {
            const double wordWidth = shape(*face, word).width;
            if (!started) {
                line = word, width = wordWidth, started = true;
            } else if (width + space + wordWidth <= maxPixels) {
                line += ' ';
                line += word;
                width += space + wordWidth;
            } else {
                lines.push_back(std::move(line));
                line = word, width = wordWidth;
            }
        }
        lines.push_back(std::move(line));
    }
    if (style.numberOfLines > 0 && lines.size() > static_cast<std::size_t>(style.numberOfLines))
        lines.resize(static_cast<std::size_t>(style.numberOfLines));
    return lines;
}

Size measureText(const std::string& text, const TextStyle& style, double maxWidth, double scale) {
    const double s = scale > 0 ? scale : 1;
    const Face* face = faceFor(style, s);
    if (!face || text.empty()) return {};
    const auto lines = breakLines(text, style, maxWidth, s);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, shape(*face, line).width);
    return {std::ceil(width) / s, std::ceil(lineHeight(*face) * static_cast<double>(lines.size())) / s};
}

Image renderText(const std::string& text, const TextStyle& style, Size size, double scale) {
    const double s = scale > 0 ? scale : 1;
    const double pw = std::ceil(size.width * s), ph = std::ceil(size.height * s);
    if (!(pw >= 1 && ph >= 1) || pw > Image::kMaxSide || ph > Image::kMaxSide) return Image();
    const int width = static_cast<int>(pw), height = static_cast<int>(ph);
    Image image(width, height, static_cast<float>(s));
    const Face* face = faceFor(style, s);
    if (!face || text.empty() || image.empty()) return image;

    const auto lines = breakLines(text, style, size.width, s);
    const double step = lineHeight(*face);
    const double ascender = static_cast<double>(face->face->size->metrics.ascender) / 64.0;
    const double top = (height - step * static_cast<double>(lines.size())) / 2;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
    const double margin = step * 2;  // how far a glyph's ink may reach past its advance

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ShapedLine line = shape(*face, lines[i]);
        double pen = 0;
        if (style.alignment == TextAlignment::Center) pen = (width - line.width) / 2;
        if (style.alignment == TextAlignment::Right) pen = width - line.width;
        const double baseline = std::round(top + step * static_cast<double>(i) + ascender);
        for (std::size_t g = 0; g < line.infos.size(); ++g) {
            const hb_glyph_position_t& pos = line.positions[g];
            // Glyphs wholly outside the image are not rasterised (a long text in a short label).
            const bool visible = pen + pos.x_offset / 64.0 - margin < width && pen + pos.x_advance / 64.0 + margin > 0;
            if (visible && FT_Load_Glyph(face->face, line.infos[g].codepoint, FT_LOAD_DEFAULT) == 0 &&
                FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_GlyphSlot slot = face->face->glyph;
                const FT_Bitmap& bm = slot->bitmap;
                const long left = std::lround(pen + pos.x_offset / 64.0) + slot->bitmap_left;
                const long glyphTop = static_cast<long>(baseline) - std::lround(pos.y_offset / 64.0) - slot->bitmap_top;
                for (unsigned row = 0; row < bm.rows; ++row) {
                    const long y = glyphTop + row;
                    if (y < 0 || y >= height) continue;
                    const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
                    for (unsigned col = 0; col < bm.width; ++col) {
                        const long x = left + col;
                        if (x < 0 || x >= width) continue;
                        std::uint8_t& c = coverage[static_cast<std::size_t>(y) * width + x];
                        c = static_cast<std::uint8_t>(c + src[col] * (255 - c) / 255);
                    }
                }
            }
            pen += pos.x_advance / 64.0;
        }
    }

    const double alpha = std::clamp(style.color.alpha, 0.0, 1.0);
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    auto& pixels = image.pixels();
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        if (!coverage[i]) continue;
        const double a = coverage[i] / 255.0 * alpha;
        pixels[i * 4 + 0] = channel(style.color.red * a);
        pixels[i * 4 + 1] = channel(style.color.green * a);
        pixels[i * 4 + 2] = channel(style.color.blue * a);
        pixels[i * 4 + 3] = channel(a);
    }
    return image;
}

}  // namespace platform::ui
