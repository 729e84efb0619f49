#pragma once
// The view layer's one text engine: fonts standing in for the system font (TextFont.h), attributed
// text and the typesetter (TextLayout.h), and drawing into images (TextCanvas.h). Below, the
// plain-text calls that labels and alerts use.
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ui/TextCanvas.h"
#include "platform/ui/TextFont.h"
#include "platform/ui/TextLayout.h"

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

inline double flushFactor(TextAlignment alignment) {
    return alignment == TextAlignment::Center ? 0.5 : alignment == TextAlignment::Right ? 1.0 : 0.0;
}

struct TextStyle {
    Font font = Font::systemFont(17);
    Color color{0, 0, 0, 1};
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as fit; 1: no wrapping
    bool operator==(const TextStyle&) const = default;
};

// The lines the text breaks into within maxWidth points: at line feeds, and at spaces when more
// than one line is allowed; a word wider than the line breaks before the character that overflows.
// Each line without the whitespace that ends it.
std::vector<std::string> breakLines(const std::string& text, const TextStyle& style, double maxWidth, double scale);

// The size in points of the text laid out within maxWidth.
Size measureText(const std::string& text, const TextStyle& style, double maxWidth, double scale);

// The text drawn into an image of `size` points at `scale`: lines centred vertically, aligned
// horizontally, cut at the image's edges. Without a usable font the image stays transparent.
Image renderText(const std::string& text, const TextStyle& style, Size size, double scale);

}  // namespace platform::ui
