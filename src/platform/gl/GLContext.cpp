/*
 * Builds an offscreen ES 1.1 context on EGL and reads pixels back for on-screen and headless
 * contexts alike. createHeadless checks the size, then init goes from display to config to context
 * to framebuffer object, stopping at the first failure. The reading functions flip GL's rows, and
 * writePNG encodes the result. Reading and the string queries act on whichever context is current,
 * so the wanted one must be made current first.
 */
#include "platform/gl/GLContext.h"
#include "platform/gl/ReadPixels.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include "platform/gl/GLExt.h"
#include <dlfcn.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Log.h"

namespace platform::gl {

namespace {
constexpr const char* kDomain = "GLErrorDomain";

// Logs even when the caller passes no error object. Returning void, it is joined to false by a
// comma in init, so one statement both reports and fails.
void fail(Error* error, int code, const std::string& text) {
    logError("GL: %s", text.c_str());
    if (error) *error = Error::withDescription(kDomain, code, text);
}

// Mesa's driver allocations outlive its unload; keeping the driver mapped keeps them reachable.
void pinMesaDriver() {
    // The loop pins what is already mapped. The last dlopen lacks RTLD_NOLOAD, so it loads the EGL
    // driver if needed, and RTLD_NODELETE keeps it mapped after dlclose.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* lib : {"libEGL_mesa.so.0", "libgallium_dri.so", "swrast_dri.so"})
            if (void* h = dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD)) dlclose(h);
        if (void* h = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE)) dlclose(h);
    });
}

class HeadlessContext final : public GLContext {
public:
    // Also cleans up after an init that stopped halfway: handles still at their initial values are
    // skipped. GL deletes act on the current context, so this one is made current first, then
    // unbound so that eglDestroyContext can free it at once. Afterwards the thread has no current
    // context.
    ~HeadlessContext() override {
        if (display_ != EGL_NO_DISPLAY) {
            if (context_ != EGL_NO_CONTEXT) {
                eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
                if (fbo_) oes::deleteFramebuffers(1, &fbo_);
                if (color_) oes::deleteRenderbuffers(1, &color_);
                if (depth_) oes::deleteRenderbuffers(1, &depth_);
                eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
                eglDestroyContext(display_, context_);
            }
        }
    }

    // On failure returns false and leaves what was already created to the destructor. On success
    // the context is current with its framebuffer bound.
    bool init(int width, int height, Error* error) {
        pinMesaDriver();
        width_ = width;
        height_ = height;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // The surfaceless platform needs no display server. If the entry point is missing or gives
        // no display, the default display is tried.
        if (getPlatformDisplay) display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display_ == EGL_NO_DISPLAY) return fail(error, 1, "no EGL display"), false;
        if (!eglInitialize(display_, nullptr, nullptr)) return fail(error, 2, "eglInitialize failed"), false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(error, 3, "eglBindAPI failed"), false;
        // A config with pbuffer support is preferred, but no EGL surface is created, so the second
        // attempt drops that demand and takes any ES 1.x config.
        const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, attrs, &config, 1, &count) || count < 1) {
            const EGLint anyAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
            if (!eglChooseConfig(display_, anyAttrs, &config, 1, &count) || count < 1)
                return fail(error, 4, "no ES 1.x EGL config"), false;
        }
        const EGLint ctxAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctxAttrs);
        if (context_ == EGL_NO_CONTEXT) return fail(error, 5, "eglCreateContext failed"), false;
        // Without a surface there is no default framebuffer to draw into, which is why the
        // framebuffer object below is required.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return fail(error, 6, "eglMakeCurrent without surface failed"), false;
        if (!oes::load()) return fail(error, 10, "GL_OES_framebuffer_object is missing"), false;
        oes::genFramebuffers(1, &fbo_);
        oes::bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);
        oes::genRenderbuffers(1, &color_);
        oes::bindRenderbuffer(GL_RENDERBUFFER_OES, color_);
        oes::renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color_);
        oes::genRenderbuffers(1, &depth_);
        oes::bindRenderbuffer(GL_RENDERBUFFER_OES, depth_);
        // One packed buffer serves both depth and stencil: it is attached at two points but
        // deleted once.
        oes::renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH24_STENCIL8_OES, width, height);
        oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth_);
        oes::framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth_);
        if (oes::checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
            return fail(error, 7, "framebuffer incomplete"), false;
        // A context first made current without a surface starts with an empty viewport, so it has
        // to be set before drawing.
        glViewport(0, 0, width, height);
        return true;
    }

    // Rebinds the framebuffer object as well, because drawing code may have left another one bound
    // in this context.
    bool makeCurrent() override {
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
        oes::bindFramebuffer(GL_FRAMEBUFFER_OES, fbo_);
        return true;
    }
    // There is nothing to swap, so this waits until the drawing is complete.
    void present() override { glFinish(); }
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    unsigned defaultFramebuffer() const override { return fbo_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};
}  // namespace

std::unique_ptr<GLContext> GLContext::createHeadless(int width, int height, Error* error) {
    // Sizes from 1 to 16384 pass; 0 and 16385 are refused before any EGL call.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        fail(error, 8, "bad framebuffer size");
        return nullptr;
    }
    auto ctx = std::make_unique<HeadlessContext>();
    // Returning here destroys ctx, whose destructor releases the partly built state.
    if (!ctx->init(width, height, error)) return nullptr;
    return ctx;
}

std::vector<std::uint8_t> readPixelsTopDown(int w, int h) {
    std::vector<std::uint8_t> pixels;
    readPixelsTopDown(w, h, pixels);
    return pixels;
}

// Reads the framebuffer bound at the time. A buffer already of the right size is reused without a
// new allocation.
void readPixelsTopDown(int w, int h, std::vector<std::uint8_t>& pixels) {
    if (w <= 0 || h <= 0) {
        pixels.clear();
        return;
    }
    // The cast comes first so the product is computed in size_t: 480 by 320 gives 614400 bytes.
    pixels.resize(static_cast<std::size_t>(w) * h * 4);
    // Alignment 1 rules out padding between rows; the setting stays in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows start at the bottom; flip so the first row is the top of the picture.
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from both ends towards the middle. With h = 5, rows 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < h / 2; ++y) {
        auto* a = pixels.data() + y * stride;
        auto* b = pixels.data() + (h - 1 - y) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

std::vector<std::uint8_t> GLContext::readPixels() const { return readPixelsTopDown(pixelWidth(), pixelHeight()); }
void GLContext::readPixels(std::vector<std::uint8_t>& into) const { readPixelsTopDown(pixelWidth(), pixelHeight(), into); }

bool GLContext::writePNG(const std::string& path, Error* error) const {
    auto pixels = readPixels();
    png_image image;
    // libpng's simplified API expects a zeroed structure with the version filled in.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixelWidth());
    image.height = static_cast<png_uint_32>(pixelHeight());
    image.format = PNG_FORMAT_RGBA;
    // The zero stride tells libpng the rows are tightly packed, as readPixels delivers them. On
    // failure image.message holds the reason.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        fail(error, 9, std::string("cannot write PNG ") + path + ": " + image.message);
        return false;
    }
    return true;
}

// glGetString returns null when no context is current; that becomes an empty string rather than a
// null pointer given to std::string.
std::string GLContext::rendererString() const {
    auto s = glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

std::string GLContext::versionString() const {
    auto s = glGetString(GL_VERSION);
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace platform::gl
