/*
 * Bakes a tree of quads and images into OpenGL buffers so that it can be drawn with few calls.
 * Compiling walks the children three times, for positions, colours and textures, and groups
 * neighbouring quads with the same texture into runs. Rendering compiles on demand, skips the
 * sprite when it is off screen, refreshes the colours if its alpha changed, and then draws run by
 * run. The sprite's own position and alpha are left out of the baked data, so it can move or fade
 * without compiling again; changes to its children need a new compile().
 */
#include "scenegraph/SPCompiledSprite.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(SPCompiledSprite, SPSprite)

namespace {
// 16-bit indices reach 65,536 vertices: longer runs are drawn in chunks of this many quads, each
// with its own vertex offset, so no index ever wraps.
constexpr std::size_t kChunkQuads = 16384;

// Parallel arrays filled by the three passes: each quad has 8 position floats, 4 colours and 8
// texture coordinates. Runs pair a texture with a vertex count, in drawing order. The passes must
// visit the same quads in the same order, or the arrays no longer line up.
struct Passes {
    std::vector<float> vertices;
    std::vector<std::uint32_t> colors;
    std::vector<float> texCoords;
    std::vector<std::pair<std::shared_ptr<SPTexture>, int>> runs;
};

bool vertexPass(const SPDisplayObject& o, const SPMatrix& m, Passes& p, bool isRoot) {
    // Hidden objects are skipped as a success, so an unsupported type inside a hidden container
    // does not stop the compilation.
    if (o.alpha() == 0.0f || !o.visible()) return true;
    // Tested before SPQuad because an image also passes as a quad, and its drawn corners come from
    // a different call.
    if (auto* image = dynamic_cast<const SPImage*>(&o)) {
        float v[8];
        image->drawnVertexCoords(v);
        for (int i = 0; i < 4; ++i) {
            float x, y;
            m.transformXY(v[i * 2], v[i * 2 + 1], &x, &y);
            p.vertices.push_back(x), p.vertices.push_back(y);
        }
        return true;
    }
    if (auto* quad = dynamic_cast<const SPQuad*>(&o)) {
        float v[8];
        quad->copyVertexCoords(v, nullptr, nullptr);
        for (int i = 0; i < 4; ++i) {
            float x, y;
            m.transformXY(v[i * 2], v[i * 2 + 1], &x, &y);
            p.vertices.push_back(x), p.vertices.push_back(y);
        }
        return true;
    }
    if (auto* container = dynamic_cast<const SPDisplayObjectContainer*>(&o)) {
        for (const auto& child : *container) {
            SPMatrix cm = child->transformationMatrix();
            // The child's matrix is applied first, then its parent's. The root starts from the
            // identity, so all positions end up in this sprite's own space.
            cm.concatMatrix(m);
            if (!vertexPass(*child, cm, p, false)) return false;
        }
        return true;
    }
    (void)isRoot;
    // A failure here leaves the sprite uncompiled and undrawn, and the next render tries again.
    platform::logError("Objects of type '%s' are not supported for compilation", o.className().c_str());
    return false;
}

bool colorPass(const SPDisplayObject& o, float alpha, Passes& p) {
    if (alpha == 0.0f || !o.visible()) return true;
    if (auto* quad = dynamic_cast<const SPQuad*>(&o)) {
        std::uint32_t c[4];
        quad->copyVertexCoords(nullptr, c, nullptr);
        // The product of the alphas down the tree goes into the top byte, truncated: 0.5 gives
        // 127, so 0xff8000 is stored as 0x7fff8000.
        const std::uint32_t a = static_cast<std::uint32_t>(alpha * 255.0f) << 24;
        for (auto color : c) p.colors.push_back((color & 0xffffff) | a);
        return true;
    }
    if (auto* container = dynamic_cast<const SPDisplayObjectContainer*>(&o)) {
        for (const auto& child : *container)
            if (!colorPass(*child, alpha * child->alpha(), p)) return false;
        return true;
    }
    return false;
}

bool texturePass(const SPDisplayObject& o, Passes& p) {
    if (o.alpha() == 0.0f || !o.visible()) return true;
    if (auto* quad = dynamic_cast<const SPQuad*>(&o)) {
        const auto* image = dynamic_cast<const SPImage*>(quad);
        std::shared_ptr<SPTexture> texture = image ? image->texture() : nullptr;
        const unsigned id = texture ? texture->textureID() : 0;
        auto& last = p.runs.back();
        const unsigned lastId = last.first ? last.first->textureID() : 0;
        // Compared by texture ID, not by object, so different textures with one ID share a run,
        // which keeps the first of them. Two plain quads followed by three images of one texture
        // give runs of 8 and 12 vertices.
        if (id == lastId)
            last.second += 4;
        else
            p.runs.emplace_back(id ? texture : nullptr, 4);
        float tc[8] = {0, 0, 0, 0, 0, 0, 0, 0}, mapped[8];
        if (image) image->copyVertexCoords(nullptr, nullptr, tc);
        if (id) {
            // Coordinates are stored already mapped for their texture, which is what lets textures
            // with one ID be drawn together.
            texture->adjustTextureCoordinates(tc, mapped, 4);
            p.texCoords.insert(p.texCoords.end(), mapped, mapped + 8);
        } else {
            // Untextured quads store coordinates too, so that one vertex index works for every
            // buffer.
            p.texCoords.insert(p.texCoords.end(), tc, tc + 8);
        }
        return true;
    }
    if (auto* container = dynamic_cast<const SPDisplayObjectContainer*>(&o)) {
        bool ok = true;
        for (const auto& child : *container) ok = texturePass(*child, p);
        return ok;
    }
    return false;
}
}  // namespace

SPCompiledSprite::~SPCompiledSprite() { deleteBuffers(); }

std::vector<std::uint16_t> SPCompiledSprite::indicesForQuads(std::size_t quads) {
    std::vector<std::uint16_t> out;
    out.reserve(quads * 6);
    for (std::size_t i = 0; i < quads; ++i) {
        const auto b = static_cast<std::uint16_t>(i * 4);
        // Repeating the first and last corner creates triangles without area that join the quads
        // into one strip: 0 0 1 2 3 3, then 4 4 5 6 7 7. Six indices per quad, an even number,
        // also keep the winding the same.
        for (std::uint16_t v : {b, b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 3)})
            out.push_back(v);
    }
    return out;
}

void SPCompiledSprite::deleteBuffers() {
    // The four buffers are created together, so the index buffer's name tells whether any exist.
    // Deleting them needs the OpenGL context to be current, which also holds for the destructor.
    if (indexBuffer_) {
        const GLuint buffers[4] = {indexBuffer_, vertexBuffer_, colorBuffer_, texCoordBuffer_};
        glDeleteBuffers(4, buffers);
    }
    indexBuffer_ = vertexBuffer_ = colorBuffer_ = texCoordBuffer_ = 0;
}

void SPCompiledSprite::setAlpha(float alpha) {
    if (alpha != this->alpha()) {
        // Only marks the colours as stale; the upload waits for the next visible render, so
        // several changes cost one upload.
        alphaChanged_ = true;
        SPSprite::setAlpha(alpha);
    }
}

bool SPCompiledSprite::compile() {
    deleteBuffers();
    runs_.clear();
    colorData_.clear();
    currentColors_.clear();
    compiled_ = false;

    // Sent before the tree is walked, so whatever listeners change in it is still baked.
    broadcastEvent(SPEvent::create(SPEventType::kCompile, false));

    Passes p;
    // An empty untextured run to start with, because texturePass() looks at the last run. If the
    // first quad is textured, this run keeps a count of 0 and render() skips it.
    p.runs.emplace_back(nullptr, 0);
    const float savedAlpha = alpha();
    // The sprite's own alpha is applied later in updateColorData(). Baking at 1 also keeps a fully
    // faded sprite from being skipped and compiled empty.
    SPSprite::setAlpha(1.0f);
    bool ok = vertexPass(*this, SPMatrix(), p, true);
    ok = ok && colorPass(*this, alpha(), p);
    ok = ok && texturePass(*this, p);
    // Restored before the failure return, so a failed compile leaves the alpha as it was.
    SPSprite::setAlpha(savedAlpha);
    if (!ok) return false;

    const std::size_t quads = p.vertices.size() / 8;
    boundsMinX_ = boundsMinY_ = boundsMaxX_ = boundsMaxY_ = 0;
    for (std::size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
        const float x = p.vertices[i], y = p.vertices[i + 1];
        // The box starts from the first vertex; otherwise it would always include the origin. A
        // sprite without vertices keeps a box of zeros.
        if (i == 0) boundsMinX_ = boundsMaxX_ = x, boundsMinY_ = boundsMaxY_ = y;
        boundsMinX_ = std::min(boundsMinX_, x), boundsMaxX_ = std::max(boundsMaxX_, x);
        boundsMinY_ = std::min(boundsMinY_, y), boundsMaxY_ = std::max(boundsMaxY_, y);
    }
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    indexBuffer_ = buffers[0], vertexBuffer_ = buffers[1], colorBuffer_ = buffers[2], texCoordBuffer_ = buffers[3];
    // Later chunks reuse the same indices with shifted pointers. For 20,000 quads in one run,
    // 16,384 are indexed here and the other 3,616 are drawn with the first part of this buffer.
    indexQuads_ = std::min(quads, kChunkQuads);
    const auto indices = indicesForQuads(indexQuads_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.vertices.size() * 4), p.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer_);
    // Dynamic, unlike the others, because updateColorData() rewrites this buffer after alpha
    // changes.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.colors.size() * 4), p.colors.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.texCoords.size() * 4), p.texCoords.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    runs_ = std::move(p.runs);
    // How far each run's quads may be shrunk on screen before a texel falls under a pixel.
    runUnitsPerTexel_.assign(runs_.size(), 0);
    std::size_t vertex = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const auto& [texture, count] = runs_[r];
        const auto* gl = SPRenderSupport::mipmappedFilter(texture.get()) >= 0 ? dynamic_cast<const SPGLTexture*>(texture.get()) : nullptr;
        const auto* sub = gl ? nullptr : dynamic_cast<const SPSubTexture*>(texture.get());
        // Follows nested sub-textures down to the OpenGL texture, whose pixel size turns texture
        // coordinates into texels.
        while (sub && !gl) {
            gl = dynamic_cast<const SPGLTexture*>(sub->baseTexture().get());
            sub = gl ? nullptr : dynamic_cast<const SPSubTexture*>(sub->baseTexture().get());
        }
        float least = INFINITY;
        for (int q = 0; gl && q < count / 4; ++q) {
            const float* v = p.vertices.data() + (vertex + static_cast<std::size_t>(q) * 4) * 2;
            const float* t = p.texCoords.data() + (vertex + static_cast<std::size_t>(q) * 4) * 2;
            // Measures the two edges that leave corner 0. An edge 32 units long that covers 64
            // texels gives 0.5; the smallest value counts, since the most shrunken quad decides
            // for the whole run.
            for (int corner : {1, 2}) {
                const float texels = std::hypot((t[corner * 2] - t[0]) * gl->pixelWidth(), (t[corner * 2 + 1] - t[1]) * gl->pixelHeight());
                if (texels > 0) least = std::min(least, std::hypot(v[corner * 2] - v[0], v[corner * 2 + 1] - v[1]) / texels);
            }
        }
        runUnitsPerTexel_[r] = gl ? least : 0;
        vertex += static_cast<std::size_t>(std::max(count, 0));
    }
    colorData_ = std::move(p.colors);
    compiled_ = true;
    // The uploaded colours are still raw, so this forces the conversion before the first draw.
    alphaChanged_ = true;
    return true;
}

void SPCompiledSprite::updateColorData() {
    currentColors_.resize(colorData_.size());
    const float a = alpha();
    std::size_t i = 0;
    for (const auto& [texture, count] : runs_) {
        // Whether colours are multiplied by alpha depends on the run's texture, which is why the
        // loop goes by runs.
        const bool pma = texture ? texture->hasPremultipliedAlpha() : false;
        for (int k = 0; k < count && i < colorData_.size(); ++k, ++i) {
            const std::uint32_t c = colorData_[i];
            // Computed from the baked colours each time, not from the last result, so repeated
            // fades lose no precision. A baked alpha of 127 and a sprite alpha of 0.5 give about
            // 0.25.
            currentColors_[i] = SPRenderSupport::convertColor(
                c & 0xffffff, a * static_cast<float>(c >> 24) / 255.0f, pma);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(currentColors_.size() * 4), currentColors_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    alphaChanged_ = false;
    ++colorUploads_;
}

bool SPCompiledSprite::isOutsideProjection(const SPMatrix& m) const {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // All four corners are transformed, since under rotation any of them can become an extreme.
    // The resulting box encloses the drawn content, so nothing visible is skipped.
    const float corners[4][2] = {{boundsMinX_, boundsMinY_}, {boundsMaxX_, boundsMinY_}, {boundsMinX_, boundsMaxY_}, {boundsMaxX_, boundsMaxY_}};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        m.transformXY(corners[i][0], corners[i][1], &x, &y);
        if (i == 0) minX = maxX = x, minY = maxY = y;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return SPRenderSupport::isOutsideProjection(minX, minY, maxX, maxY);
}

void SPCompiledSprite::render(SPRenderSupport& support) {
    if (!compiled_ && !compile()) return;
    // The map keeps far more baked nodes around than the screen shows: those wholly off it would
    // cost a draw call each and add no pixel.
    if (isOutsideProjection(support.modelViewMatrix())) return;
    if (currentColors_.empty() || alphaChanged_) updateColorData();
    std::size_t vertex = 0;
    const float pixelsPerUnit = support.pixelsPerLocalUnit();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const auto& [texture, count] = runs_[r];
        if (count <= 0) continue;
        // A texture change may flush the batch, which draws from client memory: our index buffer
        // is bound only after it.
        support.bindTexture(texture.get());
        // Units per texel times pixels per unit gives the pixels that each texel covers, from
        // which the support class decides whether the first mipmap level is enough.
        const int mipmapped = texture && r < runUnitsPerTexel_.size() &&
                                      SPRenderSupport::drawsFromFirstLevel(texture.get(), runUnitsPerTexel_[r] * pixelsPerUnit)
                                  ? SPRenderSupport::mipmappedFilter(texture.get())
                                  : -1;
        if (mipmapped >= 0) SPRenderSupport::sampleFirstLevel(mipmapped, true);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        for (std::size_t done = 0; done < static_cast<std::size_t>(count) / 4;) {
            const std::size_t quads = std::min(kChunkQuads, static_cast<std::size_t>(count) / 4 - done);
            // With a buffer bound, the pointer arguments are byte offsets: 8 per vertex for two
            // floats, 4 for a colour. The second chunk starts at vertex 65,536, so its positions
            // begin at byte 524,288.
            const std::size_t first = vertex + done * 4;
            if (texture) {
                glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer_);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(first * 8));
            }
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(first * 8));
            glBindBuffer(GL_ARRAY_BUFFER, colorBuffer_);
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(first * 4));
            glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, nullptr);
            support.countDrawCalls();
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            done += quads;
        }
        // Undone after the run, so other users of the texture get its usual filter back.
        if (mipmapped >= 0) SPRenderSupport::sampleFirstLevel(mipmapped, false);
        vertex += static_cast<std::size_t>(count);
    }
    // Leaves no buffer bound: the batch draws from client memory, and its pointers would otherwise
    // be taken as offsets into these buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
