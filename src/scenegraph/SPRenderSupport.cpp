/*
 * Collects quads in client memory, already transformed and coloured, and draws them with one call
 * for as long as texture, blend mode and texturing stay the same. drawQuad binds the texture
 * first, which flushes the old batch if the state changes, then appends; flush issues the draw and
 * empties the arrays. A caller has to flush at the end of its pass, since reset throws away
 * whatever is still batched. The projection and its rotation are file-wide values shared by all
 * instances, so setting up one render target replaces what was recorded for another.
 */
#include "scenegraph/SPRenderSupport.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/gl/GLExt.h"
#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPTexture.h"

namespace {
// 16-bit indices address at most 65,536 vertices: 16,384 quads per draw.
constexpr std::size_t kMaxBatchQuads = 16384;

// A hair under one: a 1:1 draw computes to a whisker below it, and the sampler keeps to the first
// level until the texture shrinks past 1/sqrt(2).
constexpr float kFirstLevelPixelsPerTexel = 0.999f;

// Built once, on first use, and shared by all batches. Each quad becomes two triangles over its
// four vertices: quad 1 gives 4, 5, 6 and 5, 7, 6. The last quad starts at 16383 * 4 = 65532 and
// ends at 65535, the highest index a GLushort can hold.
const std::vector<GLushort>& quadIndices() {
    static const std::vector<GLushort> indices = [] {
        std::vector<GLushort> v(kMaxBatchQuads * 6);
        for (std::size_t q = 0; q < kMaxBatchQuads; ++q) {
            const auto b = static_cast<GLushort>(q * 4);
            GLushort* i = &v[q * 6];
            i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b + 1, i[4] = b + 3, i[5] = b + 2;
        }
        return v;
    }();
    return indices;
}
}  // namespace

SPRenderSupport::SPRenderSupport() {
    stack_.emplace_back();
    // Room for a full batch is taken up front, and clearing a vector keeps its capacity, so
    // appending quads does not reallocate.
    vertices_.reserve(kMaxBatchQuads * 8);
    colors_.reserve(kMaxBatchQuads * 4);
    texCoords_.reserve(kMaxBatchQuads * 8);
    reset();
}

void SPRenderSupport::reset() {
    vertices_.clear();
    colors_.clear();
    texCoords_.clear();
    quads_ = 0;
    // Neither value matches what bindTexture(nullptr) asks for, which is id 0 without
    // premultiplied alpha, so the call below really issues the bind and the blend mode whatever GL
    // held before. The quad count is already zero by then, so nothing is flushed.
    boundTextureID_ = ~0u;
    premultipliedAlpha_ = true;
    stack_.assign(1, SPMatrix());
    driverMatrixIsIdentity_ = false;
    drawCalls_ = 0;
    bindTexture(nullptr);
}

void SPRenderSupport::bindTexture(const SPTexture* texture) {
    const unsigned id = texture ? texture->textureID() : 0;
    const bool pma = texture ? texture->hasPremultipliedAlpha() : false;
    const bool changes = id != boundTextureID_ || pma != premultipliedAlpha_;
    // With texture 0 still bound the call goes on, and the blend function is issued again below
    // even though nothing changed; the batch is kept in that case.
    if (!changes && id != 0) return;
    if (changes && quads_) flush();  // what is batched was meant for the old state
    if (id != boundTextureID_) {
        glBindTexture(GL_TEXTURE_2D, id);
        ++textureBinds_;
    }
    if (pma != premultipliedAlpha_ || boundTextureID_ == 0) {
        const GLenum source = pma ? GL_ONE : GL_SRC_ALPHA;
        // Drawing into a texture that is itself blended later: its alpha must add up as coverage,
        // whatever the colour's blend, or straight-alpha images would leave it too transparent.
        if (accumulatesCoverage_ && platform::gl::oes::blendFuncSeparate)
            platform::gl::oes::blendFuncSeparate(source, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else
            glBlendFunc(source, GL_ONE_MINUS_SRC_ALPHA);
    }
    boundTextureID_ = id;
    premultipliedAlpha_ = pma;
}

// Products are cut, not rounded. Colour 0xFF8000 at alpha 0.5 with premultiplication gives a =
// 127, r = 127, g = 64, b = 0, packed as 0x7F00407F. Alpha has to lie in 0 to 1: at 2, a red of
// 255 becomes 510 and spills into the green byte.
std::uint32_t SPRenderSupport::convertColor(std::uint32_t color, float alpha, bool premultiplyAlpha) {
    const std::uint32_t a = static_cast<std::uint32_t>(alpha * 255.0f);
    std::uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    if (premultiplyAlpha) {
        r = static_cast<std::uint32_t>(static_cast<float>(r) * alpha);
        g = static_cast<std::uint32_t>(static_cast<float>(g) * alpha);
        b = static_cast<std::uint32_t>(static_cast<float>(b) * alpha);
    }
    return (a << 24) | (b << 16) | (g << 8) | r;
}

// Takes effect at once on the bound framebuffer, outside the batch. Alpha is not multiplied into
// the colour.
void SPRenderSupport::clearWithColor(std::uint32_t color, float alpha) {
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

namespace {
float gProjectionRotation = 0;
struct ProjectionBox {
    bool set = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float pixelsPerUnit = 0;
};

// The GL texture under a texture's regions.
const SPGLTexture* rootTexture(const SPTexture* texture) {
    while (texture) {
        if (const auto* gl = dynamic_cast<const SPGLTexture*>(texture)) return gl;
        // A texture that is neither a GL texture nor a region of one, such as a render texture,
        // ends the walk with null and so counts as having no mipmaps.
        const auto* sub = dynamic_cast<const SPSubTexture*>(texture);
        texture = sub ? sub->baseTexture().get() : nullptr;
    }
    return nullptr;
}
ProjectionBox gProjection;
SPRenderSupport::Projection gOrtho;
}

bool SPRenderSupport::isOutsideProjection(float minX, float minY, float maxX, float maxY) {
    if (!gProjection.set || gProjectionRotation != 0) return false;
    // The comparisons are strict, so a box that only touches an edge counts as inside: with a
    // right edge of 320, a box starting at 320 is kept and one starting at 321 is outside.
    return maxX < gProjection.minX || minX > gProjection.maxX || maxY < gProjection.minY || minY > gProjection.maxY;
}

float SPRenderSupport::pixelsPerUnit() { return gProjection.pixelsPerUnit; }
const SPRenderSupport::Projection& SPRenderSupport::projection() { return gOrtho; }

bool SPRenderSupport::drawsFromFirstLevel(const SPTexture* texture, float pixelsPerTexel) {
    return pixelsPerTexel >= kFirstLevelPixelsPerTexel && mipmappedFilter(texture) >= 0;
}

int SPRenderSupport::mipmappedFilter(const SPTexture* texture) {
    const SPGLTexture* gl = rootTexture(texture);
    return gl && gl->hasMipmaps() ? gl->filter() : -1;
}

void SPRenderSupport::sampleFirstLevel(int filter, bool firstLevelOnly) {
    GLint mode = filter == SPTextureFilterNone ? GL_NEAREST : GL_LINEAR;
    if (!firstLevelOnly)
        mode = filter == SPTextureFilterNone       ? GL_NEAREST_MIPMAP_NEAREST
               : filter == SPTextureFilterBilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                   : GL_LINEAR_MIPMAP_LINEAR;
    // The filter belongs to the texture object and not to the draw, so it stays until set again;
    // flush therefore puts the mipmapped form back after its draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
}

void SPRenderSupport::setProjectionRotation(float degrees) { gProjectionRotation = degrees; }
float SPRenderSupport::projectionRotation() { return gProjectionRotation; }

void SPRenderSupport::setupOrthographicRendering(float left, float right, float bottom, float top) {
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Issued before glOrthof, so vertices go through the orthographic mapping first and the
    // finished picture is then turned.
    if (gProjectionRotation != 0) glRotatef(gProjectionRotation, 0, 0, 1);
    glOrthof(left, right, bottom, top, -1.0f, 1.0f);
    GLint viewport[4] = {0, 0, 0, 0};
    // The pixel scales below come from the viewport in force now, so glViewport has to be called
    // before this method.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool turned = std::fmod(std::abs(gProjectionRotation), 180.0f) != 0;
    const float w = std::abs(right - left), h = std::abs(top - bottom);
    // A quarter turn lays the stage's width along the viewport's height. For a 480 x 320 stage on
    // a 320 x 480 viewport turned by 90, across is 480 and down is 320, giving 1 pixel per unit;
    // unswapped, the smaller ratio would be 320/480.
    const float across = static_cast<float>(turned ? viewport[3] : viewport[2]), down = static_cast<float>(turned ? viewport[2] : viewport[3]);
    const float perUnit = w > 0 && h > 0 ? std::min(across / w, down / h) : 0;
    gProjection = {true, std::min(left, right), std::min(bottom, top), std::max(left, right), std::max(bottom, top), perUnit};
    gOrtho.set = true, gOrtho.yDown = top < bottom;
    gOrtho.left = left, gOrtho.right = right, gOrtho.bottom = bottom, gOrtho.top = top;
    gOrtho.pixelsPerUnitX = w > 0 ? static_cast<float>(viewport[2]) / w : 0;
    gOrtho.pixelsPerUnitY = h > 0 ? static_cast<float>(viewport[3]) / h : 0;
    std::copy(viewport, viewport + 4, gOrtho.viewport);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

int SPRenderSupport::checkForOpenGLError() {
    // Reading the error also clears it, so a second call does not report the same one again.
    const GLenum error = glGetError();
    if (error != 0) platform::logWarning("Warning: There was an OpenGL error: #%d", static_cast<int>(error));
    return static_cast<int>(error);
}

void SPRenderSupport::popMatrix() {
    if (stack_.size() > 1)
        stack_.pop_back();
    else
        stack_.back().identity();
}

float SPRenderSupport::pixelsPerLocalUnit() const {
    const SPMatrix& m = stack_.back();
    // The two lengths are those of a local unit along x and along y after the transform. With
    // scales 2 and 0.5 at 2 pixels per stage unit, the result is 0.5 * 2 = 1.
    return std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d)) * gProjection.pixelsPerUnit;
}

void SPRenderSupport::transformMatrixForObject(const SPDisplayObject& object) {
    SPMatrix m = object.transformationMatrix();
    m.concatMatrix(stack_.back());
    // This overwrites the top entry, so a caller that needs the old matrix again has to push
    // before and pop after.
    stack_.back() = m;
}

void SPRenderSupport::drawQuad(const SPTexture* texture, const float* v, const std::uint32_t* colors, float alpha,
                               const float* texCoords) {
    // This comes first because it may flush, and because it sets premultipliedAlpha_, which the
    // colour conversion below uses.
    bindTexture(texture);
    const bool textured = boundTextureID_ != 0 && texCoords;
    // One draw either has a texture coordinate for every vertex or uses none, so the two kinds of
    // quad cannot share a batch.
    if (quads_ && textured != batchTextured_) flush();
    if (quads_ == kMaxBatchQuads) flush();
    // The first quad of a batch fixes the mipmap filter. Infinity lets the first measured edge
    // become the minimum.
    if (!quads_) batchMipmappedFilter_ = textured ? mipmappedFilter(texture) : -1, batchPixelsPerTexel_ = INFINITY;
    batchTextured_ = textured;
    const SPMatrix& m = stack_.back();
    const std::size_t first = vertices_.size();
    for (int i = 0; i < 4; ++i) {
        float x, y;
        // Transforming here rather than in the driver lets quads under different matrices share
        // one draw call.
        m.transformXY(v[i * 2], v[i * 2 + 1], &x, &y);
        vertices_.push_back(x);
        vertices_.push_back(y);
        colors_.push_back(convertColor(colors[i], alpha, premultipliedAlpha_));
    }
    if (textured) {
        texCoords_.insert(texCoords_.end(), texCoords, texCoords + 8);
        // Pixels per texel along the quad's two edges from its first corner.
        if (const SPGLTexture* gl = batchMipmappedFilter_ >= 0 ? rootTexture(texture) : nullptr) {
            const float* p = vertices_.data() + first;
            const float pw = gl->pixelWidth(), ph = gl->pixelHeight(), ppu = gProjection.pixelsPerUnit;
            for (int corner : {1, 2}) {
                const float texels = std::hypot((texCoords[corner * 2] - texCoords[0]) * pw, (texCoords[corner * 2 + 1] - texCoords[1]) * ph);
                const float pixels = std::hypot(p[corner * 2] - p[0], p[corner * 2 + 1] - p[1]) * ppu;
                // The minimum runs over the whole batch, so one shrunken quad brings the mipmap
                // levels back for all. A 64-texel edge drawn 32 units long at 2 pixels per unit
                // gives 64/64 = 1; at 16 units it gives 0.5. An edge that spans no texels is left
                // out, which avoids dividing by zero.
                if (texels > 0) batchPixelsPerTexel_ = std::min(batchPixelsPerTexel_, pixels / texels);
            }
        }
    }
    ++quads_;
}

void SPRenderSupport::flush() {
    if (!quads_) return;
    // The vertices already carry their transforms, so a matrix left in the driver would apply a
    // second one.
    if (!driverMatrixIsIdentity_) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        driverMatrixIsIdentity_ = true;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors_.data());
    const bool firstLevel = batchTextured_ && batchMipmappedFilter_ >= 0 && batchPixelsPerTexel_ >= kFirstLevelPixelsPerTexel;
    if (batchTextured_) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
    }
    if (firstLevel) sampleFirstLevel(batchMipmappedFilter_, true);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_ * 6), GL_UNSIGNED_SHORT, quadIndices().data());
    if (firstLevel) sampleFirstLevel(batchMipmappedFilter_, false);
    if (batchTextured_) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    ++drawCalls_;
    quads_ = 0;
    batchMipmappedFilter_ = -1;
    // Cleared only after the draw, because glDrawElements reads the arrays through the pointers
    // set above.
    vertices_.clear();
    colors_.clear();
    texCoords_.clear();
}

void SPRenderSupport::prepareCustomRender() {
    // Drawing the batch first keeps the drawing order. It also has to precede the matrix load,
    // since flush may load the identity.
    flush();
    const SPMatrix& m = stack_.back();
    // OpenGL takes matrices column by column: the x axis, the y axis, an unchanged z, then the
    // translation.
    const GLfloat gl[16] = {m.a, m.b, 0, 0, m.c, m.d, 0, 0, 0, 0, 1, 0, m.tx, m.ty, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(gl);
    // Makes the next batch load the identity again before it draws.
    driverMatrixIsIdentity_ = false;
}
