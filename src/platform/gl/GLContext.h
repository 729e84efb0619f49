#pragma once
// An OpenGL ES 1.1 context. Headless: EGL on Mesa's surfaceless platform rendering into an OES
// framebuffer object. The on-screen window (SDL) makes its own context through the same interface.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace platform::gl {

class GLContext {
public:
    virtual ~GLContext() = default;

    // A headless ES 1.1 context with a colour+depth+stencil framebuffer of the given pixel size.
    static std::unique_ptr<GLContext> createHeadless(int width, int height, Error* error = nullptr);

    virtual bool makeCurrent() = 0;
    virtual void present() = 0;  // swap on screen; finishes drawing headless
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // The framebuffer that drawing targets when the context is current (0 for a window).
    virtual unsigned defaultFramebuffer() const = 0;

    // Reads the current framebuffer as tightly packed RGBA rows, top row first.
    std::vector<std::uint8_t> readPixels() const;
    // The same into a buffer the caller keeps from one read to the next.
    void readPixels(std::vector<std::uint8_t>& into) const;
    // Writes readPixels() to a PNG file.
    bool writePNG(const std::string& path, Error* error = nullptr) const;

    std::string rendererString() const;
    std::string versionString() const;
};

}  // namespace platform::gl
