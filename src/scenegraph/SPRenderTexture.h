#pragma once
// A texture drawn at run time through a framebuffer.
#include <cstdint>
#include <functional>
#include <memory>

#include "scenegraph/SPTexture.h"

class SPDisplayObject;
class SPRenderSupport;

class SPRenderTexture : public SPTexture {
    PLATFORM_CLASS(SPRenderTexture)
public:
    // Size in points; fillColor 0xAARRGGBB; a scale of 0 or below means the content scale factor.
    static std::shared_ptr<SPRenderTexture> create(float width = 256, float height = 256, std::uint32_t fillColor = 0,
                                                   float scale = 0);
    ~SPRenderTexture() override;

    // Runs the closure with this texture as the drawing target; nested calls only run theirs.
    // Viewport and projection are left as set: the caller restores its own.
    void renderToFramebuffer(const std::function<void()>& draw);
    void drawObject(SPDisplayObject& object);
    void bundleDrawCalls(const std::function<void()>& draw) { renderToFramebuffer(draw); }
    void clearWithColor(std::uint32_t color, float alpha);
    // Framebuffer binds made so far.
    int framebufferBinds() const { return framebufferBinds_; }

    float width() const override { return texture_->width(); }
    float height() const override { return texture_->height(); }
    unsigned textureID() const override { return texture_->textureID(); }
    bool hasPremultipliedAlpha() const override { return texture_->hasPremultipliedAlpha(); }
    float scale() const override { return texture_->scale(); }
    bool repeat() const override { return texture_->repeat(); }
    void setRepeat(bool r) override { texture_->setRepeat(r); }
    int filter() const override { return texture_->filter(); }
    void setFilter(int f) override { texture_->setFilter(f); }
    void adjustTextureCoordinates(const float* source, float* target, int numVertices) const override {
        texture_->adjustTextureCoordinates(source, target, numVertices);
    }

private:
    void createFramebuffer();
    std::shared_ptr<SPTexture> texture_;
    std::shared_ptr<SPRenderSupport> support_;
    unsigned framebuffer_ = 0;
    bool active_ = false;
    int framebufferBinds_ = 0;
};
