/*
 * Draws text from a cached texture that is rebuilt at draw time, not in the setters. drawContent
 * compares the current text, style, size and scale with those recorded at the last build, and
 * rasterises again only when one differs or the renderer does not own the texture.
 */
#include "platform/ui/Label.h"

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(Label, View)

std::shared_ptr<Label> Label::create(const Rect& frame) { return std::make_shared<Label>(frame); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

Size Label::textSize(double scale) const { return measureText(text_, style_, bounds().width, scale); }

void Label::drawContent(Renderer& renderer, double alpha) {
    if (text_.empty()) return;
    const Size size = bounds().size();
    const bool stale = !texture_ || !renderer.owns(*texture_) || drawnText_ != text_ || !(drawnStyle_ == style_) ||
                       !(drawnSize_ == size) || drawnScale_ != renderer.scale();
    if (stale) {
        texture_.reset();
        const Image image = renderText(text_, style_, size, renderer.scale());
        // An empty image leaves texture_ null, which makes the next draw try again.
        if (!image.empty()) texture_ = renderer.makeTexture(image);
        drawnText_ = text_;
        drawnStyle_ = style_;
        drawnSize_ = size;
        drawnScale_ = renderer.scale();
    }
    if (!texture_) return;
    const Rect& b = bounds();
    // Pixels divided by scale give points: 200 pixels at scale 2 cover 100 points, unstretched.
    renderer.drawTexture(*texture_,
                         Rect{b.x, b.y, texture_->pixelWidth() / renderer.scale(),
                              texture_->pixelHeight() / renderer.scale()},
                         alpha);
}

}  // namespace platform::ui
