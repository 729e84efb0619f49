#pragma once
// OES extension entry points of OpenGL ES 1.1, which the driver exports only through
// eglGetProcAddress. load() fills them once a context exists; every GL user calls through here.
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace platform::gl::oes {

extern PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers;
extern PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers;
extern PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer;
extern PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers;
extern PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers;
extern PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer;
extern PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage;
extern PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer;
extern PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D;
extern PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus;
extern PFNGLGENERATEMIPMAPOESPROC generateMipmap;
// Optional: none when the driver lacks separate blend factors.
extern PFNGLBLENDFUNCSEPARATEOESPROC blendFuncSeparate;

// True when the framebuffer-object entry points are all present.
bool load();

}  // namespace platform::gl::oes
