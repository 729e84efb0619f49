#pragma once
// Draws the view tree with OpenGL ES 1.1 over whatever is already in the framebuffer: an
// orthographic projection in points, premultiplied alpha, clipping through the stencil buffer.
// Every GL state it touches is saved before and restored after, so the scene's own set-up holds.
#include <memory>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/ui/Picture.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A GL texture made by a renderer from an image. Its name is handed back to the renderer when the
// texture dies and deleted at the next frame, with the context current.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    unsigned name() const { return name_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // The part of the (power-of-two) texture the image fills.
    float maxS() const { return maxS_; }
    float maxT() const { return maxT_; }

private:
    friend class Renderer;
    Texture() = default;
    unsigned name_ = 0;
    int width_ = 0, height_ = 0;
    float maxS_ = 1, maxT_ = 1;
    std::weak_ptr<std::vector<unsigned>> graveyard_;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws `root` and then `overlay` (may be null) over a framebuffer of pixelWidth x pixelHeight
    // showing `points` at `scale`. `contextKey` names the current context: textures made for
    // another context are made again.
    void drawTree(View& root, View* overlay, Size points, double scale, int pixelWidth, int pixelHeight,
                  const void* contextKey);
    // Draws `root` alone in its own bounds space (its bounds' origin at the top left of the
    // framebuffer, whatever its place in its superview), as an off-screen picture of it.
    void drawLayer(View& root, Size points, double scale, int pixelWidth, int pixelHeight, const void* contextKey);

    // For views' content, in their bounds space while they draw.
    double scale() const { return scale_; }
    void fillRect(const Rect& rect, const Color& color, double alpha);
    std::shared_ptr<Texture> makeTexture(const Image& image);
    // True when the texture belongs to this renderer's current context.
    bool owns(const Texture& texture) const;
    void drawTexture(const Texture& texture, const Rect& dest, double alpha);
    // A pixel rectangle of the texture's image into the destination.
    void drawTexture(const Texture& texture, const Rect& sourcePixels, const Rect& dest, double alpha);
    // A picture made into `texture`, in nine slices when it stretches.
    void drawPicture(const Texture& texture, const Picture& picture, const Rect& dest, double alpha);
    // A rectangle with rounded corners (a plain one for radius 0).
    void fillRoundedRect(const Rect& rect, double radius, const Color& color, double alpha);
    // GL draw calls since the frame began (the last frame's once it ended).
    int drawCalls() const { return drawCalls_; }
    const AffineTransform& matrix() const { return matrix_; }
    void setMatrix(const AffineTransform& m) { matrix_ = m; }

private:
    struct SavedState;
    void drawView(View& view, const AffineTransform& parent, double parentAlpha);
    // drawView with the view's bounds-to-target transform and its own alpha already worked out.
    void drawViewWith(View& view, const AffineTransform& m, double alpha);
    // The set-up both entry points share; false when there is nothing to draw into.
    bool beginFrame(Size points, double scale, int pixelWidth, int pixelHeight, const void* contextKey);
    void quad(const Rect& rect, const float* texCoords);
    void pushClip(const Rect& rect, double radius);
    void popClip();
    // The outline of a rectangle, rounded corners cut into short lines.
    static std::vector<float> outline(const Rect& rect, double radius);
    void shape(const std::vector<float>& vertices);

    AffineTransform matrix_;
    double scale_ = 1;
    const void* contextKey_ = nullptr;
    std::shared_ptr<std::vector<unsigned>> graveyard_;
    struct Clip {
        AffineTransform matrix;
        Rect rect;
        double radius;
    };
    int drawCalls_ = 0;
    std::vector<Clip> clips_;
    bool stencilAvailable_ = false;
    bool stencilCleared_ = false;
};

}  // namespace platform::ui
