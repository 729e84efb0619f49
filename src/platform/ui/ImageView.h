#pragma once
// A view showing a picture, fitted to its bounds by a content mode; a stretchable picture fills
// its bounds in nine slices.
#include <memory>

#include "platform/Image.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public View {
    PLATFORM_CLASS(ImageView)
public:
    static std::shared_ptr<ImageView> create(const Rect& frame = {});
    // Sized to the image (in points) at the origin.
    static std::shared_ptr<ImageView> createWithImage(std::shared_ptr<const Image> image);
    explicit ImageView(const Rect& frame = {});

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    const PicturePtr& picture() const { return picture_; }
    void setPicture(PicturePtr picture);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    // Where the image lands in the bounds space under the content mode.
    Rect imageRect() const;

    void drawContent(Renderer& renderer, double alpha) override;

private:
    std::shared_ptr<const Image> image_;
    PicturePtr picture_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::shared_ptr<Texture> texture_;
    const Image* textureImage_ = nullptr;  // the image the texture was made from
};

}  // namespace platform::ui
