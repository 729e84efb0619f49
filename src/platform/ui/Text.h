#pragma once
// Text for the view layer: fonts standing in for the system font, lines shaped by HarfBuzz and
// rasterised by FreeType into a premultiplied image.
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform::ui {

struct Font {
    std::string name;  // as asked for; only its weight is honoured
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {"System", size, false}; }
    static Font boldSystemFont(double size) { return {"System-Bold", size, true}; }
    // Any family name: the regular system font, or the bold one when the name says "Bold".
    static Font named(const std::string& name, double size);
    // The font file used for it.
    std::string filePath() const;
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right };

struct TextStyle {
    Font font = Font::systemFont(17);
    Color color{0, 0, 0, 1};
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as fit; 1: no wrapping
    bool operator==(const TextStyle&) const = default;
};

// The lines the text breaks into within maxWidth points: at line feeds, and at spaces when more
// than one line is allowed. A word wider than the line stays whole.
std::vector<std::string> breakLines(const std::string& text, const TextStyle& style, double maxWidth, double scale);

// The size in points of the text laid out within maxWidth.
Size measureText(const std::string& text, const TextStyle& style, double maxWidth, double scale);

// The text drawn into an image of `size` points at `scale`: lines centred vertically, aligned
// horizontally, cut at the image's edges. Without a usable font the image stays transparent.
Image renderText(const std::string& text, const TextStyle& style, Size size, double scale);

}  // namespace platform::ui
