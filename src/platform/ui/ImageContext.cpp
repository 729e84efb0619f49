/*
 * Owns an off-screen framebuffer with a colour and a depth-stencil renderbuffer, sized from points
 * and scale. The constructor builds and clears it, renderView draws into it through a renderer
 * shared by all contexts, and image copies the pixels out. Each step binds the framebuffer only
 * for its own work and then puts back the binding it found, so that the caller's drawing goes on
 * where it was. A nonzero framebuffer name is what marks the context as valid.
 */
#include "platform/ui/ImageContext.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cmath>

#include "platform/Log.h"
#include "platform/gl/ReadPixels.h"
#include "platform/gl/GLExt.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {

namespace {

// One renderer for every off-screen picture, so the textures it made are deleted at a later draw
// with a context current, as the window's renderer does.
Renderer& offscreenRenderer() {
    static Renderer renderer;
    return renderer;
}

int pixels(double points, double scale) {
    // The small subtraction absorbs rounding noise: a product of 20.0000000001 stays 20 pixels,
    // while 20.2 becomes 21.
    const double p = std::ceil(points * scale - 1e-9);
    // Written as a negation so that NaN also ends up as 0.
    if (!(p > 0)) return 0;
    // The limit is applied while the value is still a double, since converting one too large for
    // an int is undefined.
    return p > Image::kMaxSide ? Image::kMaxSide : static_cast<int>(p);
}

}  // namespace

ImageContext::ImageContext(Size points, double scale) : points_(points), scale_(scale > 0 ? scale : 1) {
    pixelWidth_ = pixels(points.width, scale_);
    pixelHeight_ = pixels(points.height, scale_);
    if (pixelWidth_ <= 0 || pixelHeight_ <= 0) {
        logError("ImageContext: an empty size has no picture");
        return;
    }
    // GL calls need a current context, so this comes before the first of them. Returning early
    // leaves the framebuffer name 0, hence invalid.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        logError("ImageContext: no GL context is current; the picture stays empty");
        return;
    }
    if (!gl::oes::load()) {
        logError("ImageContext: framebuffer objects are missing; the picture stays empty");
        return;
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    previousFramebuffer_ = previous;
    GLuint fbo = 0, color = 0, depth = 0;
    gl::oes::genFramebuffers(1, &fbo);
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, fbo);
    gl::oes::genRenderbuffers(1, &color);
    gl::oes::bindRenderbuffer(GL_RENDERBUFFER_OES, color);
    gl::oes::renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, pixelWidth_, pixelHeight_);
    gl::oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
    // Clipping goes through the stencil buffer, as on screen.
    gl::oes::genRenderbuffers(1, &depth);
    gl::oes::bindRenderbuffer(GL_RENDERBUFFER_OES, depth);
    // One packed buffer holds both depth and stencil, which is why the same name is attached twice
    // below.
    gl::oes::renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH24_STENCIL8_OES, pixelWidth_, pixelHeight_);
    gl::oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    gl::oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    // The names are stored before the completeness check because release() deletes what the
    // members hold and does nothing while framebuffer_ is 0.
    framebuffer_ = fbo;
    color_ = color;
    depthStencil_ = depth;
    if (gl::oes::checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        logError("ImageContext: the framebuffer is incomplete; the picture stays empty");
        release();
        return;
    }
    // A new picture starts transparent.
    GLfloat clear[4] = {0, 0, 0, 0};
    // The clear colour is state of the whole context, so it is read first and restored after the
    // clear.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previousFramebuffer_));
}

ImageContext::~ImageContext() { release(); }

void ImageContext::release() {
    if (!framebuffer_) return;
    GLuint fbo = framebuffer_, color = color_, depth = depthStencil_;
    gl::oes::deleteFramebuffers(1, &fbo);
    gl::oes::deleteRenderbuffers(1, &color);
    gl::oes::deleteRenderbuffers(1, &depth);
    framebuffer_ = color_ = depthStencil_ = 0;
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previousFramebuffer_));
}

void ImageContext::renderView(View& view) {
    if (!valid()) return;
    // Layout has to come before drawing, or subviews would be drawn at stale frames.
    view.layoutIfNeeded();
    GLint previous = 0;
    // Read anew instead of using the constructor's value, as the caller may have bound another
    // framebuffer since.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    offscreenRenderer().drawLayer(view, points_, scale_, pixelWidth_, pixelHeight_, eglGetCurrentContext());
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
}

ImagePtr ImageContext::image() const {
    if (!valid()) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    // The image is made in pixels and carries the scale: 20 by 10 points at scale 2 gives 40 by 20
    // pixels.
    auto out = std::make_shared<Image>(pixelWidth_, pixelHeight_, static_cast<float>(scale_));
    out->pixels() = gl::readPixelsTopDown(pixelWidth_, pixelHeight_);
    gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    return out;
}

}  // namespace platform::ui
