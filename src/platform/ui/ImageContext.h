#pragma once
// An off-screen picture of a view: opened at a size in points and a scale, it draws views as the
// screen draws them into a framebuffer object of the GL context current on this thread, and hands
// the pixels back as an image. Without a current context (or without framebuffer objects) it opens
// invalid: drawing does nothing, the image is null and the reason is logged.
#include <memory>

#include "platform/Geometry.h"
#include "platform/ImageTransforms.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageContext {
public:
    ImageContext(Size points, double scale);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    bool valid() const { return framebuffer_ != 0; }
    Size size() const { return points_; }
    // Lays the view out, then draws it in its own bounds space over what the context holds.
    void renderView(View& view);
    // What was drawn so far, top row first, premultiplied, at the context's scale; null when invalid.
    ImagePtr image() const;

private:
    void release();

    Size points_;
    double scale_ = 1;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    unsigned framebuffer_ = 0, color_ = 0, depthStencil_ = 0;
    int previousFramebuffer_ = 0;
};

}  // namespace platform::ui
