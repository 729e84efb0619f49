#pragma once
// A view showing text in one font, colour and alignment, on as many lines as allowed. The text is
// rasterised once per change into a texture at the window's scale.
#include <memory>
#include <string>

#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label : public View {
    PLATFORM_CLASS(Label)
public:
    static std::shared_ptr<Label> create(const Rect& frame = {});
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    const Font& font() const { return style_.font; }
    void setFont(const Font& font) { style_.font = font; }
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color) { style_.color = color; }
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment) { style_.alignment = alignment; }
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines) { style_.numberOfLines = lines < 0 ? 0 : lines; }
    const TextStyle& style() const { return style_; }

    // The size the text needs within the current width (points, at the given scale).
    Size textSize(double scale = 1) const;

    void drawContent(Renderer& renderer, double alpha) override;

private:
    std::string text_;
    TextStyle style_;
    // What the cached texture shows.
    std::shared_ptr<Texture> texture_;
    std::string drawnText_;
    TextStyle drawnStyle_;
    Size drawnSize_;
    double drawnScale_ = 0;
};

}  // namespace platform::ui
