/*
 * Draws a picture through a texture that is made at the first draw and kept for later ones.
 * Setting an image wraps it in a picture, and setPicture is where both paths meet and a texture of
 * another bitmap is dropped. At draw time a stretchable picture fills the bounds, while others go
 * where imageRect places them.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(ImageView, View)

std::shared_ptr<ImageView> ImageView::create(const Rect& frame) { return std::make_shared<ImageView>(frame); }

std::shared_ptr<ImageView> ImageView::createWithImage(std::shared_ptr<const Image> image) {
    const Rect frame = image ? Rect{0, 0, image->width(), image->height()} : Rect{};
    auto view = create(frame);
    view->setImage(std::move(image));
    return view;
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(std::shared_ptr<const Image> image) {
    if (image == image_) return;
    setPicture(Picture::create(std::move(image)));
}

void ImageView::setPicture(PicturePtr picture) {
    if (picture == picture_) return;
    picture_ = std::move(picture);
    image_ = picture_ ? picture_->bitmap() : nullptr;
    // A new picture over the same bitmap keeps the texture. Otherwise the raw pointer is cleared
    // with it, since a later image could be allocated at the same address and pass for the old
    // one.
    if (!image_ || image_.get() != textureImage_) {
        texture_.reset();
        textureImage_ = nullptr;
    }
}

Rect ImageView::imageRect() const {
    const Rect& b = bounds();
    if (!image_ || image_->empty()) return {};
    const double w = image_->width(), h = image_->height();
    switch (contentMode_) {
        case ContentMode::ScaleToFill: return b;
        // An image 40 wide in bounds 100 wide starts at 30; one 140 wide starts at -20 and
        // overhangs both sides.
        case ContentMode::Center: return {b.x + (b.width - w) / 2, b.y + (b.height - h) / 2, w, h};
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            const double sx = b.width / w, sy = b.height / h;
            // A 200 by 100 image in 100 by 100 bounds has ratios 0.5 and 1. Fit takes 0.5, giving
            // 100 by 50 at y 25; fill takes 1, giving 200 by 100 at x -50.
            const double s = contentMode_ == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            return {b.x + (b.width - w * s) / 2, b.y + (b.height - h * s) / 2, w * s, h * s};
        }
    }
    return b;
}

void ImageView::drawContent(Renderer& renderer, double alpha) {
    if (!image_ || image_->empty()) return;
    // A texture belongs to one renderer, so drawing the view with another one makes the texture
    // again.
    if (!texture_ || textureImage_ != image_.get() || !renderer.owns(*texture_)) {
        texture_ = renderer.makeTexture(*image_);
        textureImage_ = image_.get();
    }
    // With no texture nothing is drawn, and the next draw tries again.
    if (!texture_) return;
    if (picture_->isStretchable())
        renderer.drawPicture(*texture_, *picture_, bounds(), alpha);
    else
        renderer.drawTexture(*texture_, imageRect(), alpha);
}

}  // namespace platform::ui
