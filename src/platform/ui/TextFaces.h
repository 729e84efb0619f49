#pragma once
// Internal to the text engine: FreeType faces by file and pixel size, HarfBuzz fonts over them and
// one stroker, all for the main thread.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace platform::ui::detail {

struct Face {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    double pixels = 0;  // the size it was set to
};

class FontLibrary {
public:
    static FontLibrary& shared();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Null when the file cannot be opened (logged once per file).
    const Face* face(const std::string& path, double pixels);
    FT_Library library() const { return library_; }
    // Set to the radius and round joins the caller asks for before each use.
    FT_Stroker stroker() const { return stroker_; }

private:
    FontLibrary();
    FT_Library library_ = nullptr;
    FT_Stroker stroker_ = nullptr;
    std::map<std::pair<std::string, long>, Face> faces_;
    std::set<std::string> failed_;
};

}  // namespace platform::ui::detail
