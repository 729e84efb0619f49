/*
 * Draws a view tree with OpenGL ES 1 calls inside a saved and restored set of GL state. drawTree
 * and drawLayer both begin a frame, save, set up a projection in points, walk the views and
 * restore. The walk hands the current transform to the drawing calls through matrix_, while clips_
 * lists the active clips and the stencil buffer counts them per pixel. Colours are sent with alpha
 * already multiplied in. Textures point weakly to the renderer's list of dead names, which
 * beginFrame empties.
 */
#include "platform/ui/Renderer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/Log.h"

namespace platform::ui {

namespace {
// Doubles from 1 until v is reached: 100 gives 128, 64 stays 64, and zero or less gives 1.
int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// OpenGL reads matrices column by column, so each row written here is one column and the
// translation comes last. A point maps to x' = a*x + c*y + tx and y' = b*x + d*y + ty.
void loadMatrix(const AffineTransform& m) {
    const GLfloat gl[16] = {static_cast<GLfloat>(m.a),  static_cast<GLfloat>(m.b),  0, 0,
                            static_cast<GLfloat>(m.c),  static_cast<GLfloat>(m.d),  0, 0,
                            0,                          0,                          1, 0,
                            static_cast<GLfloat>(m.tx), static_cast<GLfloat>(m.ty), 0, 1};
    glLoadMatrixf(gl);
}

void setEnabled(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
void setClientState(GLenum array, bool on) { on ? glEnableClientState(array) : glDisableClientState(array); }
}  // namespace

Texture::~Texture() {
    // The name is only queued, because the last reference may go away while a different context,
    // or none, is current. If the list is gone, so is the renderer's interest in that context, and
    // the name is dropped.
    if (auto graveyard = graveyard_.lock()) graveyard->push_back(name_);
}

// What the view layer changes, read before drawing and put back after.
struct Renderer::SavedState {
    static constexpr GLenum kCaps[] = {GL_TEXTURE_2D, GL_BLEND,     GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                       GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST,   GL_LIGHTING};
    static constexpr GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};
    bool caps[std::size(kCaps)] = {};
    bool arrays[std::size(kArrays)] = {};
    // The starting values are OpenGL's own defaults, so a query that writes nothing still leaves
    // something valid to restore.
    GLint texture = 0, blendSrc = GL_ONE, blendDst = GL_ZERO, matrixMode = GL_MODELVIEW, texEnv = GL_MODULATE;
    GLint viewport[4] = {};
    GLint stencilFunc = GL_ALWAYS, stencilRef = 0, stencilMask = ~0, stencilFail = GL_KEEP, stencilZFail = GL_KEEP,
          stencilZPass = GL_KEEP, stencilClear = 0, stencilWriteMask = ~0;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLfloat color[4] = {1, 1, 1, 1};

    void save() {
        for (std::size_t i = 0; i < std::size(kCaps); ++i) caps[i] = glIsEnabled(kCaps[i]);
        for (std::size_t i = 0; i < std::size(kArrays); ++i) arrays[i] = glIsEnabled(kArrays[i]);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc);
        glGetIntegerv(GL_BLEND_DST, &blendDst);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &texEnv);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_STENCIL_FUNC, &stencilFunc);
        glGetIntegerv(GL_STENCIL_REF, &stencilRef);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &stencilMask);
        glGetIntegerv(GL_STENCIL_FAIL, &stencilFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &stencilZFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &stencilZPass);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClear);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilWriteMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glGetFloatv(GL_CURRENT_COLOR, color);
        // The matrix mode was read above, before these calls change it. Each stack is pushed once
        // here and must be popped once in restore.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }

    void restore() const {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // The pops leave the mode at model-view, so the caller's mode can only go back after them.
        glMatrixMode(static_cast<GLenum>(matrixMode));
        for (std::size_t i = 0; i < std::size(kCaps); ++i) setEnabled(kCaps[i], caps[i]);
        for (std::size_t i = 0; i < std::size(kArrays); ++i) setClientState(kArrays[i], arrays[i]);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, texEnv);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glStencilFunc(static_cast<GLenum>(stencilFunc), stencilRef, static_cast<GLuint>(stencilMask));
        glStencilOp(static_cast<GLenum>(stencilFail), static_cast<GLenum>(stencilZFail),
                    static_cast<GLenum>(stencilZPass));
        glClearStencil(stencilClear);
        glStencilMask(static_cast<GLuint>(stencilWriteMask));
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glColor4f(color[0], color[1], color[2], color[3]);
    }
};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

// Has to succeed before anything is drawn or any texture is made, since it creates the list that
// marks textures as this renderer's. When it returns false nothing has been changed and the
// callers draw nothing.
bool Renderer::beginFrame(Size points, double scale, int pixelWidth, int pixelHeight, const void* contextKey) {
    // The negated comparisons also turn away NaN sizes.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(points.width > 0) || !(points.height > 0)) return false;
    if (contextKey != contextKey_ || !graveyard_) {
        // Names of another context are not ours to delete here.
        contextKey_ = contextKey;
        // Replacing the list frees the old one, so textures of the previous context no longer pass
        // owns, and their names are not queued for deletion in the new context.
        graveyard_ = std::make_shared<std::vector<unsigned>>();
    }
    if (!graveyard_->empty()) {
        glDeleteTextures(static_cast<GLsizei>(graveyard_->size()), graveyard_->data());
        graveyard_->clear();
    }
    // Zero, negative and NaN scales all fall back to 1, so dividing by the scale stays possible.
    scale_ = scale > 0 ? scale : 1;
    drawCalls_ = 0;
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // Without stencil bits, clips are still recorded but do not limit drawing.
    stencilAvailable_ = stencilBits > 0;
    // Clearing waits for the first clip, so a frame without clips does not pay for it.
    stencilCleared_ = false;
    return true;
}

namespace {
// Everything drawTree and drawLayer set before drawing, in a state saved around them.
void setUpDrawing(Size points, int pixelWidth, int pixelHeight) {
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped to put the origin at the top left with y growing downwards. With
    // 320 points across 640 pixels, one point covers two pixels.
    glOrthof(0, static_cast<GLfloat>(points.width), static_cast<GLfloat>(points.height), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    for (GLenum cap : {GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_LIGHTING,
                       GL_TEXTURE_2D})
        glDisable(cap);
    for (GLenum array : {GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY}) glDisableClientState(array);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_BLEND);
    // Source colours already contain their alpha, so the source factor is one; the usual
    // source-alpha factor would darken translucent edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Opens the eight stencil bits that the clip tests compare, for the clear as well as for the
    // counting.
    glStencilMask(0xFF);
}
}  // namespace

void Renderer::drawTree(View& root, View* overlay, Size points, double scale, int pixelWidth, int pixelHeight,
                        const void* contextKey) {
    if (!beginFrame(points, scale, pixelWidth, pixelHeight, contextKey)) return;
    SavedState saved;
    saved.save();
    setUpDrawing(points, pixelWidth, pixelHeight);
    drawView(root, AffineTransform{}, 1.0);
    // Drawn after the root, so it lies on top, and with a fresh transform and alpha, so nothing of
    // the root's carries over.
    if (overlay) drawView(*overlay, AffineTransform{}, 1.0);
    clips_.clear();
    saved.restore();
}

void Renderer::drawLayer(View& root, Size points, double scale, int pixelWidth, int pixelHeight, const void* contextKey) {
    if (!beginFrame(points, scale, pixelWidth, pixelHeight, contextKey)) return;
    SavedState saved;
    saved.save();
    setUpDrawing(points, pixelWidth, pixelHeight);
    // The layer's own content: its place, turn and fade in its superview do not count, its being
    // hidden neither (an off-screen copy is never shown).
    const Rect b = root.bounds();
    // Moves the origin of the bounds to the corner of the target: with bounds starting at (0,
    // 100), that point lands at (0, 0). Going past drawView skips the root's own transform, alpha
    // and hidden flag, while its children still get theirs.
    drawViewWith(root, AffineTransform::translation(-b.x, -b.y), 1.0);
    clips_.clear();
    saved.restore();
}

// Alpha multiplies down the tree: 0.5 inside 0.5 draws at 0.25. A hidden or fully transparent view
// returns before its children are visited, so its whole subtree is skipped.
void Renderer::drawView(View& view, const AffineTransform& parent, double parentAlpha) {
    if (view.presentationHidden()) return;
    const double alpha = parentAlpha * view.presentationAlpha();
    if (alpha <= 0) return;
    drawViewWith(view, AffineTransform::concat(view.presentationBoundsToSuperview(), parent), alpha);
}

// Paints back to front: background, own content, then children in order. The clip goes on after
// the background and comes off after the last child, so it limits both the content and the
// children.
void Renderer::drawViewWith(View& view, const AffineTransform& m, double alpha) {
    matrix_ = m;
    if (view.backgroundColor().alpha > 0) fillRoundedRect(view.bounds(), view.cornerRadius(), view.backgroundColor(), alpha);
    const bool clips = view.clipsToBounds();
    if (clips) pushClip(view.bounds(), view.cornerRadius());
    matrix_ = m;
    view.drawContent(*this, alpha);
    const auto children = view.subviews();  // drawing must not see the tree change under it
    for (const auto& child : children) drawView(*child, m, alpha);
    // The children have left matrix_ at their own transforms, so popClip works from the matrix
    // stored with the clip.
    if (clips) popClip();
}

// Draws one rectangle as a strip of two triangles, with corners in the order top left, top right,
// bottom left, bottom right; texture coordinates must follow the same order. Colour and texture
// binding are up to the caller. The vertex array may live on the stack because glDrawArrays reads
// it before returning.
void Renderer::quad(const Rect& r, const float* texCoords) {
    const GLfloat x0 = static_cast<GLfloat>(r.x), y0 = static_cast<GLfloat>(r.y);
    const GLfloat x1 = static_cast<GLfloat>(r.x + r.width), y1 = static_cast<GLfloat>(r.y + r.height);
    const GLfloat vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    glMatrixMode(GL_MODELVIEW);
    loadMatrix(matrix_);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    if (texCoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    if (texCoords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

std::vector<float> Renderer::outline(const Rect& r, double radius) {
    // The radius is held to half the shorter side: a rectangle of 100 by 40 with radius 30 gets
    // 20. An infinite or NaN radius counts as 0.
    const double rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(r.width, r.height) / 2);
    constexpr int kSteps = 8;
    std::vector<float> v;
    // Corners clockwise from the top left, each a quarter turn about its centre.
    const double cx[4] = {r.x + rad, r.x + r.width - rad, r.x + r.width - rad, r.x + rad};
    const double cy[4] = {r.y + rad, r.y + rad, r.y + r.height - rad, r.y + r.height - rad};
    for (int corner = 0; corner < 4; ++corner) {
        // With y pointing down, growing angles run clockwise on screen. The first corner starts at
        // pi, on the left edge, and ends on the top edge.
        const double start = M_PI + corner * M_PI / 2;
        // Both ends of the arc are included, giving 9 points a corner and 36 in all; the straight
        // sides are the gaps between corners.
        for (int i = 0; i <= kSteps; ++i) {
            const double a = start + (M_PI / 2) * i / kSteps;
            v.push_back(static_cast<float>(cx[corner] + rad * std::cos(a)));
            v.push_back(static_cast<float>(cy[corner] + rad * std::sin(a)));
        }
    }
    return v;
}

void Renderer::shape(const std::vector<float>& vertices) {
    glMatrixMode(GL_MODELVIEW);
    loadMatrix(matrix_);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    // A fan from the first vertex fills the outline correctly only because the outline is convex.
    // Two floats make a vertex, hence the halving.
    glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(vertices.size() / 2));
    ++drawCalls_;
}

void Renderer::fillRoundedRect(const Rect& rect, double radius, const Color& color, double alpha) {
    if (!(radius > 0)) {
        fillRect(rect, color, alpha);
        return;
    }
    // A colour alpha of 0.5 under a view alpha of 0.5 gives 0.25, and full red is then sent as
    // 0.25 to suit the blend function.
    const double a = std::clamp(color.alpha * alpha, 0.0, 1.0);
    if (a <= 0 || rect.width <= 0 || rect.height <= 0) return;
    glDisable(GL_TEXTURE_2D);
    glColor4f(static_cast<GLfloat>(color.red * a), static_cast<GLfloat>(color.green * a),
              static_cast<GLfloat>(color.blue * a), static_cast<GLfloat>(a));
    shape(outline(rect, radius));
}

void Renderer::fillRect(const Rect& rect, const Color& color, double alpha) {
    const double a = std::clamp(color.alpha * alpha, 0.0, 1.0);
    if (a <= 0 || rect.width <= 0 || rect.height <= 0) return;
    glDisable(GL_TEXTURE_2D);
    glColor4f(static_cast<GLfloat>(color.red * a), static_cast<GLfloat>(color.green * a),
              static_cast<GLfloat>(color.blue * a), static_cast<GLfloat>(a));
    quad(rect, nullptr);
}

// Uploads the image into a texture with power-of-two sides and records which part of it is used.
// An image of 100 by 60 goes into 128 by 64, so maxS_ is 0.78125 and maxT_ 0.9375. Returns null
// for an empty image, before the first successful beginFrame, or when the rounded size exceeds the
// limit.
std::shared_ptr<Texture> Renderer::makeTexture(const Image& image) {
    if (image.empty() || !graveyard_) return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int w = image.pixelWidth(), h = image.pixelHeight();
    const int tw = nextPowerOfTwo(w), th = nextPowerOfTwo(h);
    if (tw > maxSize || th > maxSize) {
        logWarning("view layer: an image of %dx%d pixels is larger than a texture can be", w, h);
        return nullptr;
    }
    std::shared_ptr<Texture> texture(new Texture());
    glGenTextures(1, &texture->name_);
    texture->graveyard_ = graveyard_;
    texture->width_ = w;
    texture->height_ = h;
    texture->maxS_ = static_cast<float>(w) / static_cast<float>(tw);
    texture->maxT_ = static_cast<float>(h) / static_cast<float>(th);
    glBindTexture(GL_TEXTURE_2D, texture->name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows of four-byte pixels always meet this alignment, so OpenGL expects no gaps between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (tw == w && th == h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels().data());
    } else {
        // Padded with the image's last row and column so linear filtering at its edges stays clean.
        // Every byte is written below, so the block is not zeroed first.
        const std::unique_ptr<std::uint8_t[]> padded(new std::uint8_t[static_cast<std::size_t>(tw) * th * 4]);
        const auto& src = image.pixels();
        for (int y = 0; y < th; ++y) {
            // With 60 rows in a 64-row texture, rows 60 to 63 repeat row 59.
            const int sy = std::min(y, h - 1);
            std::uint8_t* row = padded.get() + static_cast<std::size_t>(y) * tw * 4;
            std::memcpy(row, &src[static_cast<std::size_t>(sy) * w * 4], static_cast<std::size_t>(w) * 4);
            for (int x = w; x < tw; ++x) std::memcpy(row + x * 4, row + (w - 1) * 4, 4);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, padded.get());
    }
    return texture;
}

bool Renderer::owns(const Texture& texture) const {
    // Testing graveyard_ first matters: a texture whose list is gone locks to null, which would
    // otherwise equal a renderer that has no list yet.
    return graveyard_ && texture.graveyard_.lock() == graveyard_;
}

void Renderer::drawTexture(const Texture& texture, const Rect& dest, double alpha) {
    drawTexture(texture, Rect{0, 0, static_cast<double>(texture.width_), static_cast<double>(texture.height_)}, dest,
                alpha);
}

// The slices are in pixels of the picture's bitmap but are scaled by the texture's size, so the
// texture must have been made from that same bitmap.
void Renderer::drawPicture(const Texture& texture, const Picture& picture, const Rect& dest, double alpha) {
    if (!picture.isStretchable()) {
        drawTexture(texture, dest, alpha);
        return;
    }
    const double a = std::clamp(alpha, 0.0, 1.0);
    if (a <= 0 || !owns(texture) || texture.width_ <= 0 || texture.height_ <= 0) return;
    // The nine slices as triangles of one draw call.
    const double ps = texture.maxS_ / texture.width_, pt = texture.maxT_ / texture.height_;
    std::vector<GLfloat> vertices, texCoords;
    for (const Picture::Slice& slice : picture.slices(dest)) {
        const Rect& d = slice.dest;
        const Rect& sr = slice.source;
        const GLfloat x0 = static_cast<GLfloat>(d.x), y0 = static_cast<GLfloat>(d.y);
        const GLfloat x1 = static_cast<GLfloat>(d.x + d.width), y1 = static_cast<GLfloat>(d.y + d.height);
        // ps is one over the padded width. For 100 pixels in a 128-pixel texture, pixel 50 maps to
        // 0.390625.
        const GLfloat s0 = static_cast<GLfloat>(sr.x * ps), s1 = static_cast<GLfloat>((sr.x + sr.width) * ps);
        const GLfloat t0 = static_cast<GLfloat>(sr.y * pt), t1 = static_cast<GLfloat>((sr.y + sr.height) * pt);
        // Separate triangles let slices that do not form one strip share a draw call: six vertices
        // each, 54 for nine slices. Both lists must keep the same corner order.
        vertices.insert(vertices.end(), {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1});
        texCoords.insert(texCoords.end(), {s0, t0, s1, t0, s0, t1, s1, t0, s1, t1, s0, t1});
    }
    if (vertices.empty()) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.name_);
    const auto fa = static_cast<GLfloat>(a);
    // The texture's colours are multiplied by this one, so fading scales all four channels alike,
    // as colours with alpha multiplied in require.
    glColor4f(fa, fa, fa, fa);
    glMatrixMode(GL_MODELVIEW);
    loadMatrix(matrix_);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 2));
    ++drawCalls_;
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

// Takes src in image pixels and dest in points. A texture the renderer does not own draws nothing,
// since its name could mean something else in the current context.
void Renderer::drawTexture(const Texture& texture, const Rect& src, const Rect& dest, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    if (a <= 0 || !owns(texture) || texture.width_ <= 0 || texture.height_ <= 0) return;
    const double ps = texture.maxS_ / texture.width_, pt = texture.maxT_ / texture.height_;
    const auto s0 = static_cast<GLfloat>(src.x * ps), s1 = static_cast<GLfloat>((src.x + src.width) * ps);
    const auto t0 = static_cast<GLfloat>(src.y * pt), t1 = static_cast<GLfloat>((src.y + src.height) * pt);
    const GLfloat texCoords[8] = {s0, t0, s1, t0, s0, t1, s1, t1};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.name_);
    const auto fa = static_cast<GLfloat>(a);
    glColor4f(fa, fa, fa, fa);
    quad(dest, texCoords);
    glDisable(GL_TEXTURE_2D);
}

// Each pixel's stencil value counts the clips that cover it, from the outermost inwards. The first
// clip raises 0 to 1 inside its shape; a second raises 1 to 2 only where the first already holds.
// Drawing then passes only where the count equals the number of active clips.
void Renderer::pushClip(const Rect& rect, double radius) {
    clips_.push_back({matrix_, rect, radius});
    if (!stencilAvailable_) return;
    // Done once a frame, before the first mark. Later clips rely on each pop having taken its own
    // marks away again.
    if (!stencilCleared_) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        stencilCleared_ = true;
    }
    // The new clip is already in the list, so one less is the number of clips around it.
    const GLint depth = static_cast<GLint>(clips_.size()) - 1;
    // Mark where the new clip overlaps the enclosing ones; draw only where every clip holds.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, depth, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    // With colour writes off, the shape changes only the stencil.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    if (radius > 0)
        shape(outline(rect, radius));
    else
        quad(rect, nullptr);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, depth + 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Undoes a push by drawing the same shape again and counting down where the value equals the
// current depth, so pixels at 2 return to 1. Pops must run in the reverse order of pushes.
void Renderer::popClip() {
    if (clips_.empty()) return;
    const Clip clip = clips_.back();
    if (stencilAvailable_) {
        const GLint depth = static_cast<GLint>(clips_.size());
        const AffineTransform current = matrix_;
        // The shape must cover the same pixels as when it was pushed, or marks would stay behind
        // and spoil later clips.
        matrix_ = clip.matrix;
        glStencilFunc(GL_EQUAL, depth, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_TEXTURE_2D);
        if (clip.radius > 0)
            shape(outline(clip.rect, clip.radius));
        else
            quad(clip.rect, nullptr);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        matrix_ = current;
        // After the outermost clip nothing is limited any more, so the test goes off; otherwise
        // drawing resumes at the enclosing clip's count.
        if (depth - 1 == 0)
            glDisable(GL_STENCIL_TEST);
        else
            glStencilFunc(GL_EQUAL, depth - 1, 0xFF);
    }
    clips_.pop_back();
}

}  // namespace platform::ui
