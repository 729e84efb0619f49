/*
 * Lets drawing code render into a texture by attaching that texture to a framebuffer object.
 * Drawing and clearing go through renderToFramebuffer, which saves the caller's GL bindings,
 * switches the target, runs the closure, flushes this object's own render support and switches
 * back. A nested call runs its closure directly, so several draws grouped in one outer call share
 * one framebuffer bind and can share batches.
 */
#include "scenegraph/SPRenderTexture.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "platform/Log.h"
#include "platform/gl/GLExt.h"
#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"

PLATFORM_CLASS_IMPL(SPRenderTexture, platform::Object)

namespace oes = platform::gl::oes;

std::shared_ptr<SPRenderTexture> SPRenderTexture::create(float width, float height, std::uint32_t fillColor,
                                                         float scale) {
    if (scale <= 0) scale = SPStage::contentScaleFactor();
    const float fw = width * scale, fh = height * scale;
    // Written as a negated test so that NaN is refused too, since comparisons with NaN are false.
    // Sides of exactly 1 and 8192 pixels pass.
    if (!(fw >= 1 && fh >= 1 && fw <= 8192 && fh <= 8192)) SPException::raise("InvalidOperation", "invalid texture size");
    if (!oes::bindFramebuffer && !oes::load()) SPException::raise("InvalidOperation", "framebuffer objects unavailable");
    SPTextureProperties props;
    // The GL texture may be larger than asked for: 100 x 60 points at scale 2 is 200 x 120 pixels,
    // stored in 256 x 128. The region made below covers only the requested part.
    props.width = SPUtils::nextPowerOfTwo(static_cast<int>(fw));
    props.height = SPUtils::nextPowerOfTwo(static_cast<int>(fh));
    auto gl = SPGLTexture::create(nullptr, 0, props);
    gl->setScale(scale);
    auto rt = std::make_shared<SPRenderTexture>();
    rt->texture_ = SPTexture::textureWithRegion({0, 0, width, height}, gl);
    rt->support_ = SPRenderSupport::create();
    rt->createFramebuffer();
    // Comes last because clearing already needs the texture, the render support and the
    // framebuffer. A fill of 0x80FF0000 clears to 0xFF0000 with alpha 128/255.
    rt->clearWithColor(fillColor & 0xffffff, static_cast<float>(fillColor >> 24) / 255.0f);
    return rt;
}

SPRenderTexture::~SPRenderTexture() {
    if (framebuffer_) oes::deleteFramebuffers(1, &framebuffer_);
}

void SPRenderTexture::createFramebuffer() {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    oes::genFramebuffers(1, &framebuffer_);
    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    oes::framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, textureID(), 0);
    // An incomplete framebuffer is only logged; the object is still returned to the caller.
    if (oes::checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
        platform::logError("failed to create frame buffer for render texture");
    // Back to what was bound: a headless context draws into a framebuffer object of its own.
    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
}

void SPRenderTexture::renderToFramebuffer(const std::function<void()>& draw) {
    if (!draw) return;
    if (active_) {
        draw();
        return;
    }
    active_ = true;
    GLint previous = 0, texture = 0, blendSrc = 0, blendDst = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    glGetIntegerv(GL_BLEND_DST, &blendDst);
    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    ++framebufferBinds_;
    const float s = scale();
    // Has to be set before the projection, which reads the viewport to work out pixels per unit.
    glViewport(0, 0, static_cast<GLsizei>(width() * s), static_cast<GLsizei>(height() * s));
    // Bottom is 0 here, so y = 0 falls on the first row of the texture, where its vertical
    // coordinate is 0 as well.
    SPRenderSupport::setupOrthographicRendering(0, width(), 0, height());
    support_->reset();
    try {
        draw();
    } catch (...) {
        // Left set, this flag would send later calls down the nested path, drawing into whatever
        // framebuffer is bound then.
        active_ = false;
        oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
        throw;
    }
    // Must run while this framebuffer is still bound, or the remaining quads would land in the
    // caller's target.
    support_->flush();
    active_ = false;
    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    // The caller's binding cache still believes its own texture and blend mode are set.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
}

void SPRenderTexture::drawObject(SPDisplayObject& object) {
    renderToFramebuffer([&] {
        support_->pushMatrix();
        support_->transformMatrixForObject(object);
        // An object that issues its own GL calls needs the matrix in the driver, and the object's
        // transformation must already be in it.
        if (!object.rendersThroughBatch()) support_->prepareCustomRender();
        object.render(*support_);
        support_->popMatrix();
    });
}

void SPRenderTexture::clearWithColor(std::uint32_t color, float alpha) {
    renderToFramebuffer([&] { SPRenderSupport::clearWithColor(color, alpha); });
}
