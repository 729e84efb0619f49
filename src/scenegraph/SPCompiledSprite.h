#pragma once
// A sprite whose static content (quads and images in plain containers) is baked once into GL
// buffers and drawn with one call per run of one texture.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scenegraph/SPDisplayObject.h"

class SPTexture;

class SPCompiledSprite : public SPSprite {
    PLATFORM_CLASS(SPCompiledSprite)
public:
    static std::shared_ptr<SPCompiledSprite> create() { return platform::makeObject<SPCompiledSprite>(); }
    ~SPCompiledSprite() override;

    // Bakes the children; false (and a log line) for content other than containers, quads and
    // images. Changes to the children show only after the next compile.
    bool compile();
    bool isCompiled() const { return compiled_; }
    void render(SPRenderSupport& support) override;
    // It issues its own GL calls from its buffers, so the parent flushes the batch and loads its
    // matrix first, as for any custom drawable.
    bool rendersThroughBatch() const override { return false; }
    void setAlpha(float alpha) override;

    // Runs in drawing order: texture (none for untextured quads) and vertex count.
    const std::vector<std::pair<std::shared_ptr<SPTexture>, int>>& runs() const { return runs_; }
    // The 16-bit strip indices of n quads, joined by degenerate triangles.
    static std::vector<std::uint16_t> indicesForQuads(std::size_t quads);
    // Colour uploads so far (the alpha changed or the content was compiled).
    int colorUploads() const { return colorUploads_; }

private:
    void deleteBuffers();
    bool isOutsideProjection(const SPMatrix& m) const;
    void updateColorData();

    bool compiled_ = false;
    bool alphaChanged_ = false;
    std::vector<std::pair<std::shared_ptr<SPTexture>, int>> runs_;
    std::vector<float> runUnitsPerTexel_;       // per run, the fewest own units any quad puts on a texel
    std::vector<std::uint32_t> colorData_;     // 0xRRGGBB with the accumulated alpha in the top byte
    std::vector<std::uint32_t> currentColors_;  // converted, as uploaded
    unsigned indexBuffer_ = 0, vertexBuffer_ = 0, colorBuffer_ = 0, texCoordBuffer_ = 0;
    std::size_t indexQuads_ = 0;
    float boundsMinX_ = 0, boundsMinY_ = 0, boundsMaxX_ = 0, boundsMaxY_ = 0;  // of the baked vertices, in own coordinates
    int colorUploads_ = 0;
};
