#pragma once
// Drawing state of one render pass over OpenGL ES 1.1: orthographic set-up, colour conversion, a
// one-entry texture binding cache that also picks the blend mode for premultiplied alpha, our own
// model-view stack (the driver's stack is only 16 deep), and a quad batch: consecutive quads and
// images of one texture and blend mode become one draw call.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Object.h"
#include "scenegraph/SPGeometry.h"

class SPDisplayObject;
class SPTexture;

class SPRenderSupport : public platform::Object {
public:
    static std::shared_ptr<SPRenderSupport> create() { return platform::makeObject<SPRenderSupport>(); }
    SPRenderSupport();

    // Forgets the bound texture, binds none, empties the matrix stack; before every frame.
    void reset();
    void bindTexture(const SPTexture* texture);
    unsigned boundTextureID() const { return boundTextureID_; }
    bool usingPremultipliedAlpha() const { return premultipliedAlpha_; }

    // 0xRRGGBB and alpha to the bytes R, G, B, A of a vertex colour (as a little-endian word).
    std::uint32_t convertColor(std::uint32_t color, float alpha) const {
        return convertColor(color, alpha, premultipliedAlpha_);
    }
    static std::uint32_t convertColor(std::uint32_t color, float alpha, bool premultiplyAlpha);
    static void clearWithColor(std::uint32_t color, float alpha);
    static void setupOrthographicRendering(float left, float right, float bottom, float top);
    // A turn of the whole picture, in degrees counter-clockwise, applied before the projection
    // (the scene view turns a portrait screen into a landscape surface with it). 0 by default.
    static void setProjectionRotation(float degrees);
    static float projectionRotation();
    // Whether the axis-aligned box [minX, maxX] x [minY, maxY], in stage coordinates, lies wholly
    // outside the last orthographic set-up (never under a projection turn): nothing of it shows.
    static bool isOutsideProjection(float minX, float minY, float maxX, float maxY);
    // Surface pixels per stage unit under the last orthographic set-up (the smaller of the axes).
    static float pixelsPerUnit();
    // The last orthographic set-up: its edges as given, whether y grows downward, the viewport, and
    // surface pixels per stage unit along each axis.
    struct Projection {
        bool set = false, yDown = false;
        float left = 0, right = 0, bottom = 0, top = 0, pixelsPerUnitX = 0, pixelsPerUnitY = 0;
        int viewport[4] = {0, 0, 0, 0};
    };
    static const Projection& projection();
    // Whether a draw that puts `pixelsPerTexel` surface pixels on each texel of `texture` (along
    // its more shrunken axis) may sample the texture's first level only: it has mipmaps and the
    // draw does not shrink it, so the sampler would pick the first level anyway, and skipping the
    // level choice costs the software rasteriser far less per pixel.
    static bool drawsFromFirstLevel(const SPTexture* texture, float pixelsPerTexel);
    // Sets the bound texture's minification filter (an SPTextureFilter) for the first level only
    // (true) or back to its mipmapped form (false).
    static void sampleFirstLevel(int filter, bool firstLevelOnly);
    // The filter of the GL texture under a texture's regions, when it has mipmaps; else -1.
    static int mipmappedFilter(const SPTexture* texture);
    static int checkForOpenGLError();

    // The current model-view matrix, kept here rather than in the driver.
    const SPMatrix& modelViewMatrix() const { return stack_.back(); }
    void setModelViewMatrix(const SPMatrix& m) { stack_.back() = m; }
    void pushMatrix() { stack_.push_back(stack_.back()); }
    void popMatrix();
    // Surface pixels per local unit under the current matrix, along its more shrunken axis.
    float pixelsPerLocalUnit() const;
    // Multiplies the current matrix by the object's transformation.
    void transformMatrixForObject(const SPDisplayObject& object);

    // Appends one quad (4 vertices in triangle-strip order, local coordinates) to the batch,
    // transformed by the current matrix. `colors` are 0xRRGGBB, converted with `alpha` and the
    // texture's premultiplication; `texCoords` are already in the bound texture's space.
    void drawQuad(const SPTexture* texture, const float* vertexCoords, const std::uint32_t* colors, float alpha,
                  const float* texCoords);
    // Draws what the batch holds.
    void flush();
    // Flushes, then loads the current matrix into the driver for a drawable that issues GL calls.
    void prepareCustomRender();

    // For a pass that draws into a texture blended later: alpha then always adds up as coverage.
    void setAccumulatesCoverage(bool on) { accumulatesCoverage_ = on; }

    // Draw calls since the last reset (drawables that draw by themselves add theirs).
    int drawCalls() const { return drawCalls_; }
    void countDrawCalls(int n = 1) { drawCalls_ += n; }
    // GL texture binds and blend switches issued since creation.
    std::uint64_t textureBinds() const { return textureBinds_; }

private:
    unsigned boundTextureID_ = ~0u;
    bool premultipliedAlpha_ = true;
    bool accumulatesCoverage_ = false;
    std::vector<SPMatrix> stack_;
    bool driverMatrixIsIdentity_ = false;
    int drawCalls_ = 0;
    std::uint64_t textureBinds_ = 0;

    std::vector<float> vertices_;
    std::vector<std::uint32_t> colors_;
    std::vector<float> texCoords_;
    std::size_t quads_ = 0;
    bool batchTextured_ = false;
    // The filter of the batch's texture when it has mipmaps (else -1), and the fewest surface
    // pixels any of its quads puts on a texel.
    int batchMipmappedFilter_ = -1;
    float batchPixelsPerTexel_ = 0;
};
