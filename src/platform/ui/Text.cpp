/*
 * Opens fonts with FreeType and HarfBuzz, maps font names to DejaVu Sans files, and gives labels
 * plain-text calls to break, measure and draw text. Those three calls share one layout helper, so
 * lines, size and image agree for the same text, style, width and scale. The file path chosen from
 * a font's flags leads to a face, which is cached by path and pixel size for as long as the
 * library object lives.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/Log.h"
#include "platform/ui/TextFaces.h"

namespace platform::ui {

namespace detail {

namespace {
// Pixel sizes outside this range are clamped: a bad size must not ask FreeType for a huge face.
constexpr double kMinPixels = 1, kMaxPixels = 512;
}  // namespace

FontLibrary& FontLibrary::shared() {
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) {
        // A null library is the mark that face() tests, so later requests return null instead of
        // calling FreeType.
        library_ = nullptr;
        logError("text: FreeType does not start");
        return;
    }
    // Without a stroker just stroked glyphs fail; filled text still draws.
    if (FT_Stroker_New(library_, &stroker_) != 0) stroker_ = nullptr;
}

FontLibrary::~FontLibrary() {
    // Faces must go before the library that made them, and the HarfBuzz font holds its own
    // reference to the face, so both are released here.
    for (auto& [key, f] : faces_) {
        hb_font_destroy(f.font);
        FT_Done_Face(f.face);
    }
    if (stroker_) FT_Stroker_Done(stroker_);
    if (library_) FT_Done_FreeType(library_);
}

const Face* FontLibrary::face(const std::string& path, double pixels) {
    if (!library_) return nullptr;
    // NaN would pass through the clamp and has no integer value to round to.
    if (!std::isfinite(pixels)) pixels = 17;
    // FreeType counts sizes in 64ths of a pixel: 17.3 becomes 1107, which stands for 17.296875. An
    // integer key also lets nearly equal sizes share one face.
    const long size26 = std::lround(std::clamp(pixels, kMinPixels, kMaxPixels) * 64);
    const auto key = std::make_pair(path, size26);
    // Callers receive a pointer into the cache, and the glyph cache uses that address as a key, so
    // entries must not move or be dropped while the program draws.
    if (auto it = faces_.find(key); it != faces_.end()) return &it->second;
    // Failures are kept by path alone, so a file that does not open is tried and logged once,
    // whatever the size.
    if (failed_.count(path)) return nullptr;
    Face f;
    if (FT_New_Face(library_, path.c_str(), 0, &f.face) != 0) {
        logError("text: cannot open the font %s", path.c_str());
        failed_.insert(path);
        return nullptr;
    }
    // A width of 0 means the same as the height, and at 72 dpi a point is a pixel, so size26 is
    // taken as pixels.
    FT_Set_Char_Size(f.face, 0, size26, 72, 72);
    f.font = hb_ft_font_create_referenced(f.face);
    // Unhinted advances, so a text measures the same at every scale.
    hb_ft_font_set_load_flags(f.font, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
    f.pixels = static_cast<double>(size26) / 64.0;
    return &(faces_[key] = f);
}

}  // namespace detail

namespace {
constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool fileExists(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(path);
    // The answer is kept for the life of the process, so a font file added later is not noticed
    // until a restart.
    if (it == known.end()) it = known.emplace(path, std::filesystem::exists(path)).first;
    return it->second;
}

void logFallbackOnce(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard lock(mutex);
    if (logged.insert(name).second) logWarning("text: no font named \"%s\"; drawing it in DejaVu Sans", name.c_str());
}

// Design metrics of the font's file, in points.
struct Metrics {
    double ascent = 0, descent = 0, leading = 0;
};

// The face's 64-pixel size does not matter, because the fields read are in design units. With 2048
// units per em, an ascender of 1536 at 16 points gives 12 points. A missing face or a bad size
// gives zeros.
Metrics metricsOf(const Font& font) {
    const detail::Face* face = detail::FontLibrary::shared().face(font.filePath(), 64);
    if (!face || face->face->units_per_EM == 0 || !(std::isfinite(font.pointSize) && font.pointSize > 0)) return {};
    const FT_Face f = face->face;
    const double unit = font.pointSize / f->units_per_EM;
    Metrics m;
    m.ascent = f->ascender * unit;
    // FreeType gives the descender as a negative number below the baseline; here it becomes a
    // positive distance.
    m.descent = -f->descender * unit;
    m.leading = std::max(0.0, f->height * unit - m.ascent - m.descent);
    return m;
}
}  // namespace

Font Font::named(const std::string& name, double size) {
    // The family is what precedes the first hyphen, or the whole name if there is none:
    // "Helvetica-Bold" gives "Helvetica".
    const std::string family = name.substr(0, name.find('-'));
    if (family != "Helvetica" && family != "System") logFallbackOnce(name);
    Font font{name, size};
    font.bold = contains(name, "Bold");
    font.oblique = contains(name, "Oblique") || contains(name, "Italic");
    font.light = !font.bold && (contains(name, "Light") || contains(name, "Thin"));
    return font;
}

std::string Font::filePath() const {
    std::string style;
    if (bold) style = oblique ? "-BoldOblique" : "-Bold";
    else if (oblique) style = "-Oblique";
    else if (light) style = "-ExtraLight";
    std::string path = std::string(kFontDirectory) + "DejaVuSans" + style + ".ttf";
    // The regular file is returned unchecked, being the last resort. When a styled file is absent,
    // bold oblique falls back to bold, and oblique or light to regular.
    if (style.empty() || fileExists(path)) return path;
    // Without the extra files: the nearest of the core ones.
    return std::string(kFontDirectory) + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}

double Font::ascent() const { return metricsOf(*this).ascent; }
double Font::descent() const { return metricsOf(*this).descent; }
double Font::leading() const { return metricsOf(*this).leading; }

namespace {
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

// A single line takes line feeds as spaces.
std::string sourceText(const std::string& text, const TextStyle& style) {
    std::string source = text;
    if (style.numberOfLines == 1) std::replace(source.begin(), source.end(), '\n', ' ');
    return source;
}

TextFrame frameFor(const std::string& text, const TextStyle& style, double maxWidth, double scale) {
    TextAttributes attributes;
    attributes.font = style.font;
    attributes.color = style.color;
    const Typesetter typesetter(AttributedString(sourceText(text, style), attributes), scale > 0 ? scale : 1);
    // The negated test also sends a NaN width to the unlimited case.
    const double width = style.numberOfLines == 1 || !(maxWidth > 0) ? kUnlimited : maxWidth;
    return typesetFrame(typesetter, width, kUnlimited, std::max(0, style.numberOfLines), LineBreakMode::WordWrap);
}
}  // namespace

std::vector<std::string> breakLines(const std::string& text, const TextStyle& style, double maxWidth, double scale) {
    if (text.empty()) return {};
    // Line offsets index the text as it was laid out, so the same replacement is made here; it
    // swaps byte for byte and shifts nothing.
    const std::string source = sourceText(text, style);
    const TextFrame frame = frameFor(text, style, maxWidth, scale);
    std::vector<std::string> lines;
    for (const TextLine& line : frame.lines) {
        std::string s = source.substr(line.start, line.length);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
        lines.push_back(std::move(s));
    }
    return lines;
}

Size measureText(const std::string& text, const TextStyle& style, double maxWidth, double scale) {
    if (text.empty()) return {};
    return frameFor(text, style, maxWidth, scale).size;
}

Image renderText(const std::string& text, const TextStyle& style, Size size, double scale) {
    const double s = scale > 0 ? scale : 1;
    const double pw = std::ceil(size.width * s), ph = std::ceil(size.height * s);
    // Written as a negation so that NaN sizes are refused too.
    if (!(pw >= 1 && ph >= 1) || pw > Image::kMaxSide || ph > Image::kMaxSide) return Image();
    Image image(static_cast<int>(pw), static_cast<int>(ph), static_cast<float>(s));
    if (text.empty() || image.empty()) return image;
    const TextFrame frame = frameFor(text, style, size.width, s);
    double height = 0;
    for (const TextLine& line : frame.lines) height += line.height();
    TextCanvas canvas(image);
    canvas.setFillColor(style.color);
    // Text taller than the image gets a negative top and is cut equally above and below. Rounding
    // lands on a whole pixel: 19.5 points of text in 44 at scale 2 gives 12.25, then 12.5.
    const double top = std::round((image.height() - height) / 2 * s) / s;
    canvas.drawFrame(frame, {0, top, image.width(), image.height()}, flushFactor(style.alignment));
    return image;
}

}  // namespace platform::ui
