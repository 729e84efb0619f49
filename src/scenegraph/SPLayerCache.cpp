#include "scenegraph/SPLayerCache.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/gl/GLExt.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(SPLayerCache, SPSprite)

namespace oes = platform::gl::oes;

namespace {
bool gEnabled = true;
// Spare textures kept for the tiles to come.
constexpr std::size_t kSpareTiles = 8;

SPRectangle boundsUnder(const SPMatrix& m, const SPRectangle& r) {
    float xs[4], ys[4];
    m.transformXY(r.x, r.y, &xs[0], &ys[0]);
    m.transformXY(r.x + r.width, r.y, &xs[1], &ys[1]);
    m.transformXY(r.x, r.y + r.height, &xs[2], &ys[2]);
    m.transformXY(r.x + r.width, r.y + r.height, &xs[3], &ys[3]);
    const auto [x0, x1] = std::minmax_element(xs, xs + 4);
    const auto [y0, y1] = std::minmax_element(ys, ys + 4);
    return {*x0, *y0, *x1 - *x0, *y1 - *y0};
}

std::int32_t tileOf(float pixels, float tile) { return static_cast<std::int32_t>(std::floor(pixels / tile)); }

// Stage units to surface pixels (from the viewport's top-left corner, rows downward) under the
// orthographic set-up and its turn, which must be a whole number of quarters: the device's portrait
// stage on a landscape surface is turned a quarter, and its scene turned back.
bool stageToPixels(SPMatrix& out) {
    const auto& p = SPRenderSupport::projection();
    const float degrees = SPRenderSupport::projectionRotation();
    const double quarters = std::round(degrees / 90.0);
    if (!p.set || std::abs(degrees - quarters * 90.0) > 1e-3 || p.right == p.left || p.top == p.bottom) return false;
    static constexpr int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = static_cast<int>(((static_cast<long long>(quarters) % 4) + 4) % 4);
    const double cosine = kCos[q], sine = kSin[q];
    // Normalised coordinates: n = (ax x + bx, ay y + by), turned, then spread over the viewport.
    const double ax = 2.0 / (p.right - p.left), bx = -2.0 * p.left / (p.right - p.left) - 1;
    const double ay = 2.0 / (p.top - p.bottom), by = -2.0 * p.bottom / (p.top - p.bottom) - 1;
    const double halfWidth = p.viewport[2] / 2.0, halfHeight = p.viewport[3] / 2.0;
    out = SPMatrix(static_cast<float>(halfWidth * cosine * ax), static_cast<float>(-halfHeight * sine * ax),
                   static_cast<float>(-halfWidth * sine * ay), static_cast<float>(-halfHeight * cosine * ay),
                   static_cast<float>(halfWidth * (cosine * bx - sine * by + 1)), static_cast<float>(halfHeight * (1 - sine * bx - cosine * by)));
    return true;
}

// A uniform positive scale and a move, allowing for the rounding of a turn's sine and cosine.
bool uprightScale(const SPMatrix& m) {
    constexpr float kTolerance = 1e-5f;
    return m.a > 0 && std::abs(m.b) <= kTolerance * m.a && std::abs(m.c) <= kTolerance * m.a && std::abs(m.d - m.a) <= kTolerance * m.a;
}
}  // namespace

bool SPLayerCache::ChildState::operator==(const ChildState& o) const {
    return child == o.child && visible == o.visible && alpha == o.alpha && matrix.a == o.matrix.a && matrix.b == o.matrix.b &&
           matrix.c == o.matrix.c && matrix.d == o.matrix.d && matrix.tx == o.matrix.tx && matrix.ty == o.matrix.ty;
}

std::shared_ptr<SPLayerCache> SPLayerCache::create(bool opaque, int tileSize) {
    auto cache = std::make_shared<SPLayerCache>();
    cache->opaque_ = opaque;
    cache->tileSize_ = tileSize;
    cache->tileSupport_ = SPRenderSupport::create();
    return cache;
}

SPLayerCache::~SPLayerCache() {
    if (framebuffer_ && oes::deleteFramebuffers) oes::deleteFramebuffers(1, &framebuffer_);
}

void SPLayerCache::setEnabled(bool enabled) { gEnabled = enabled; }
bool SPLayerCache::enabled() { return gEnabled; }

void SPLayerCache::invalidate() {
    for (auto& [key, tile] : tiles_) release(std::move(tile));
    tiles_.clear();
}

void SPLayerCache::release(Tile&& tile) {
    if (tile.texture && spare_.size() < kSpareTiles) spare_.push_back(std::move(tile.texture));
}

bool SPLayerCache::collectChanges(std::vector<ChildState>& states) {
    changed_.clear(), live_.clear();
    changedEverywhere_ = false;
    bool cacheable = true;
    for (const auto& child : children()) {
        const SPMatrix matrix = child->transformationMatrix();
        states.push_back({child.get(), child->visible(), child->alpha(), matrix});
        auto* layer = dynamic_cast<SPCacheableLayer*>(child.get());
        if (!layer) {
            if (child->visible() && child->alpha() > 0) cacheable = false;
            continue;
        }
        const std::size_t changedFrom = changed_.size(), liveFrom = live_.size();
        layer->collectChanges(changed_, live_);
        if (!placeReported(changed_, changedFrom, matrix)) changedEverywhere_ = true;
        if (!placeReported(live_, liveFrom, matrix)) cacheable = false;
    }
    return cacheable;
}

bool SPLayerCache::placeReported(std::vector<SPRectangle>& areas, std::size_t from, const SPMatrix& matrix) {
    bool bounded = true;
    std::size_t kept = from;
    for (std::size_t i = from; i < areas.size(); ++i) {
        const SPRectangle& r = areas[i];
        // An area without a place or with a negative size is none; one without an end is all.
        if (!(std::isfinite(r.x) && std::isfinite(r.y) && r.width >= 0 && r.height >= 0)) continue;
        if (!std::isfinite(r.width) || !std::isfinite(r.height)) {
            bounded = false;
            continue;
        }
        areas[kept++] = boundsUnder(matrix, r);
    }
    areas.resize(kept);
    return bounded;
}

void SPLayerCache::render(SPRenderSupport& support) {
    stats_ = {};
    std::vector<ChildState> states;
    const bool layersCacheable = collectChanges(states);
    const auto& projection = SPRenderSupport::projection();
    const SPMatrix m = support.modelViewMatrix();
    // Local units to surface pixels: the tiles need them upright and unstretched, whatever turns the
    // group and the projection make on the way.
    SPMatrix toPixels, toSurface = m;
    const bool placed = stageToPixels(toPixels);
    toSurface.concatMatrix(toPixels);
    const bool cacheable = gEnabled && layersCacheable && placed && uprightScale(toSurface) && alpha() == 1.0f &&
                           !glIsEnabled(GL_SCISSOR_TEST) && (oes::bindFramebuffer || oes::load());
    if (!cacheable) {
        invalidate();
        childStates_.clear();
        stats_.direct = true;
        stats_.tilesKept = tiles_.size();
        SPDisplayObjectContainer::render(support);
        return;
    }

    // Surface pixels, from the viewport's top-left corner, of a local point: p * scale + shift.
    const float scale = toSurface.a;
    SPMatrix toStage = toPixels;
    toStage.invert();
    if (scale != scale_ || states != childStates_) {
        // Changing (a zoom under way, a layer shown): tiles wait until it holds for a frame.
        invalidate();
        scale_ = scale;
        childStates_ = std::move(states);
        stats_.direct = true;
        SPDisplayObjectContainer::render(support);
        return;
    }
    const float tile = static_cast<float>(tileSize_);
    const auto tileIndex = [tile](float pixels) { return tileOf(pixels, tile); };
    const float shiftX = std::round(toSurface.tx), shiftY = std::round(toSurface.ty);
    const int viewportWidth = projection.viewport[2], viewportHeight = projection.viewport[3];
    const std::int32_t vi0 = tileIndex(-shiftX), vi1 = tileIndex(static_cast<float>(viewportWidth - 1) - shiftX);
    const std::int32_t vj0 = tileIndex(-shiftY), vj1 = tileIndex(static_cast<float>(viewportHeight - 1) - shiftY);

    // Changed areas are drawn again; live ones are never kept. Only tiles of the view and its ring
    // are kept, so an area counts there only (whatever its size).
    const auto forTiles = [&](const SPRectangle& r, const auto& each) {
        if (!(r.width >= 0 && r.height >= 0 && std::isfinite(r.x) && std::isfinite(r.y))) return;
        // The tile of a surface pixel, held a step beyond [low, high]: an area wholly outside
        // that range then counts no tile.
        const auto clamped = [&](float pixels, std::int32_t low, std::int32_t high) {
            const float t = std::floor(pixels / tile);
            return t <= static_cast<float>(low) ? low : t >= static_cast<float>(high) ? high : static_cast<std::int32_t>(t);
        };
        // A pixel of margin: edges that fall between pixels still touch the tile beside.
        const std::int32_t i0 = clamped(r.x * scale - 1, vi0 - 1, vi1 + 2), i1 = clamped((r.x + r.width) * scale + 1, vi0 - 2, vi1 + 1);
        const std::int32_t j0 = clamped(r.y * scale - 1, vj0 - 1, vj1 + 2), j1 = clamped((r.y + r.height) * scale + 1, vj0 - 2, vj1 + 1);
        for (std::int32_t j = j0; j <= j1; ++j)
            for (std::int32_t i = i0; i <= i1; ++i) each(Key{i, j});
    };
    const auto drop = [&](const Key& key) {
        if (auto it = tiles_.find(key); it != tiles_.end()) {
            release(std::move(it->second));
            tiles_.erase(it);
        }
    };
    std::set<Key> live;
    if (changedEverywhere_) invalidate();
    for (const auto& r : changed_) forTiles(r, drop);
    for (const auto& r : live_)
        forTiles(r, [&](const Key& key) {
            drop(key);
            live.insert(key);
        });

    // Tiles beyond the ring around the view go.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        const auto [i, j] = it->first;
        if (i < vi0 - 1 || i > vi1 + 1 || j < vj0 - 1 || j > vj1 + 1) {
            release(std::move(it->second));
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }

    // The group at its rounded translation, for what is drawn directly.
    SPMatrix snapped = m;
    toStage.transformXY(shiftX, shiftY, &snapped.tx, &snapped.ty);
    // A rectangle of surface pixels as a quad's corners in stage units (turned with the projection).
    const auto corners = [&toStage](float left, float top, float right, float bottom, float* out) {
        toStage.transformXY(left, top, &out[0], &out[1]);
        toStage.transformXY(right, top, &out[2], &out[3]);
        toStage.transformXY(left, bottom, &out[4], &out[5]);
        toStage.transformXY(right, bottom, &out[6], &out[7]);
    };
    // Every visible tile that is missing, then a few of the ring around the view: drawing a tile
    // costs what drawing its area directly would, and it is then there for the frames to come.
    int ringBudget = kTilesPerFrame;
    for (int ring = 0; ring <= 1 && ringBudget > 0; ++ring)
        for (std::int32_t j = vj0 - ring; j <= vj1 + ring && ringBudget > 0; ++j)
            for (std::int32_t i = vi0 - ring; i <= vi1 + ring && ringBudget > 0; ++i) {
                const bool inRing = i < vi0 || i > vi1 || j < vj0 || j > vj1;
                const Key key{i, j};
                if ((ring == 1) != inRing || tiles_.count(key) || live.count(key)) continue;
                drawTile(key);
                ++stats_.tilesDrawn;
                if (inRing) --ringBudget;
            }

    std::vector<SPRectangle> direct;
    support.pushMatrix();
    support.setModelViewMatrix(SPMatrix());
    if (opaque_) glDisable(GL_BLEND);
    static constexpr std::uint32_t kWhite[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    static constexpr float kTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    for (std::int32_t j = vj0; j <= vj1; ++j) {
        for (std::int32_t i = vi0; i <= vi1; ++i) {
            const float px = static_cast<float>(i) * tile + shiftX, py = static_cast<float>(j) * tile + shiftY;
            const auto it = tiles_.find({i, j});
            if (it == tiles_.end()) {
                // Runs of tiles along a row become one clipped pass.
                if (!direct.empty() && direct.back().y == py && direct.back().x + direct.back().width == px)
                    direct.back().width += tile;
                else
                    direct.push_back({px, py, tile, tile});
                ++stats_.tilesDirect;
                continue;
            }
            float vertices[8];
            corners(px, py, px + tile, py + tile, vertices);
            support.drawQuad(it->second.texture.get(), vertices, kWhite, 1.0f, kTexCoords);
            ++stats_.tilesShown;
        }
    }
    support.flush();
    if (opaque_) glEnable(GL_BLEND);
    support.popMatrix();
    if (!direct.empty()) drawDirectly(support, snapped, direct);
    stats_.tilesKept = tiles_.size();
}

void SPLayerCache::drawDirectly(SPRenderSupport& support, const SPMatrix& snapped, const std::vector<SPRectangle>& pixelAreas) {
    const auto& projection = SPRenderSupport::projection();
    const int* viewport = projection.viewport;
    support.pushMatrix();
    support.setModelViewMatrix(snapped);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& area : pixelAreas) {
        const float x0 = std::max(area.x, 0.0f), y0 = std::max(area.y, 0.0f);
        const float x1 = std::min(area.x + area.width, static_cast<float>(viewport[2]));
        const float y1 = std::min(area.y + area.height, static_cast<float>(viewport[3]));
        if (x1 <= x0 || y1 <= y0) continue;
        // The scissor box counts rows from the bottom.
        glScissor(viewport[0] + static_cast<GLint>(x0), viewport[1] + viewport[3] - static_cast<GLint>(y1), static_cast<GLsizei>(x1 - x0),
                  static_cast<GLsizei>(y1 - y0));
        SPDisplayObjectContainer::render(support);
        support.flush();
    }
    glDisable(GL_SCISSOR_TEST);
    support.popMatrix();
}

void SPLayerCache::drawTile(const Key& key) {
    const float side = static_cast<float>(tileSize_);
    // What the frame being drawn has set, before a new texture's creation binds it.
    GLint previousFramebuffer = 0, previousTexture = 0, blendSource = 0, blendDestination = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    glGetIntegerv(GL_BLEND_DST, &blendDestination);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const SPRenderSupport::Projection outer = SPRenderSupport::projection();
    Tile tile;
    if (!spare_.empty()) {
        tile.texture = std::move(spare_.back());
        spare_.pop_back();
    } else {
        SPTextureProperties properties;
        properties.width = properties.height = tileSize_;
        properties.premultipliedAlpha = true;
        tile.texture = SPGLTexture::create(nullptr, 0, properties);
        // Texel for pixel: nothing to filter.
        tile.texture->setFilter(SPTextureFilterNone);
    }


    if (!framebuffer_) oes::genFramebuffers(1, &framebuffer_);
    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    oes::framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, tile.texture->textureID(), 0);
    glViewport(0, 0, tileSize_, tileSize_);
    // Set up as the stage's projection is (y downward onto upward rows), so that edges falling on
    // pixel centres take the same pixels in the tile as on the surface; the tile's top is then its
    // texture's last row. The tile lies upright on the surface, so its own projection is not turned.
    const float outerRotation = SPRenderSupport::projectionRotation();
    SPRenderSupport::setProjectionRotation(0);
    SPRenderSupport::setupOrthographicRendering(0, side, side, 0);
    SPRenderSupport::clearWithColor(0, 0);
    tileSupport_->reset();
    tileSupport_->setAccumulatesCoverage(!opaque_);
    const float originX = static_cast<float>(key.first) * side, originY = static_cast<float>(key.second) * side;
    tileSupport_->setModelViewMatrix(SPMatrix(scale_, 0, 0, scale_, -originX, -originY));
    const SPRectangle area{originX / scale_, originY / scale_, side / scale_, side / scale_};
    for (const auto& child : children())
        if (auto* layer = dynamic_cast<SPCacheableLayer*>(child.get())) {
            SPMatrix toChild = child->transformationMatrix();
            toChild.invert();
            layer->willDrawArea(boundsUnder(toChild, area));
        }
    SPDisplayObjectContainer::render(*tileSupport_);
    tileSupport_->flush();
    for (const auto& child : children())
        if (auto* layer = dynamic_cast<SPCacheableLayer*>(child.get())) layer->didDrawArea();

    oes::bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    SPRenderSupport::setProjectionRotation(outerRotation);
    SPRenderSupport::setupOrthographicRendering(outer.left, outer.right, outer.bottom, outer.top);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBlendFunc(static_cast<GLenum>(blendSource), static_cast<GLenum>(blendDestination));
    tiles_[key] = std::move(tile);
}
