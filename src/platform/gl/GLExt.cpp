/*
 * Looks up the OES framebuffer, mipmap and blend functions by name through EGL and keeps them in
 * namespace-wide pointers. The pointers are null until load() has run, so load() must come before
 * a call through them.
 */
#include "platform/gl/GLExt.h"

#include <EGL/egl.h>

#include <mutex>

namespace platform::gl::oes {

PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
PFNGLGENERATEMIPMAPOESPROC generateMipmap = nullptr;
PFNGLBLENDFUNCSEPARATEOESPROC blendFuncSeparate = nullptr;

bool load() {
    // The lookups run a single time, even with several threads calling at once. A later call does
    // not search again and only repeats the verdict below.
    static std::once_flag once;
    std::call_once(once, [] {
// eglGetProcAddress returns one generic function pointer type, so decltype casts the result to the
// type of the variable being filled.
#define QV_LOAD(var, name) var = reinterpret_cast<decltype(var)>(eglGetProcAddress(name))
        QV_LOAD(genFramebuffers, "glGenFramebuffersOES");
        QV_LOAD(deleteFramebuffers, "glDeleteFramebuffersOES");
        QV_LOAD(bindFramebuffer, "glBindFramebufferOES");
        QV_LOAD(genRenderbuffers, "glGenRenderbuffersOES");
        QV_LOAD(deleteRenderbuffers, "glDeleteRenderbuffersOES");
        QV_LOAD(bindRenderbuffer, "glBindRenderbufferOES");
        QV_LOAD(renderbufferStorage, "glRenderbufferStorageOES");
        QV_LOAD(framebufferRenderbuffer, "glFramebufferRenderbufferOES");
        QV_LOAD(framebufferTexture2D, "glFramebufferTexture2DOES");
        QV_LOAD(checkFramebufferStatus, "glCheckFramebufferStatusOES");
        QV_LOAD(generateMipmap, "glGenerateMipmapOES");
        QV_LOAD(blendFuncSeparate, "glBlendFuncSeparateOES");
#undef QV_LOAD
    });
    // generateMipmap and blendFuncSeparate are left out of the test, so either may be null
    // although this returns true; check them before use.
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
           bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && framebufferTexture2D &&
           checkFramebufferStatus;
}

}  // namespace platform::gl::oes
