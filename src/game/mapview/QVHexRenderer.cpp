/*
 * Draws a large hex layer as chunks of 10 by 10 hexes whose vertex arrays are kept between frames.
 * A frame goes from render() to compile(), which updates the chunk container and lets each chunk
 * rebuild itself if it was marked; a rebuild asks the delegate for a block of records and turns
 * them into quads grouped into runs by atlas. Animated quads then get new texture coordinates for
 * the current game time, without a rebuild. The chunks share one set of texture and animation
 * tables, built by initWithDelegate, which has to run before anything else.
 */
#include "game/mapview/QVHexRenderer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/mapview/QVMapLayerContext.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(QVHexRendererSegment, platform::Object)
PLATFORM_CLASS_IMPL(QVHexRenderer, SPQuad)

namespace {

// The rebuild depends on this size: its block offset of 4 is half of the last row number, 9,
// rounded down.
constexpr std::int32_t kChunkSize = 10;
// Counts rebuilds of chunks across all hex renderers, not calls of compile().
std::uint64_t gCompileCount = 0;

// The flag is separate from the data so that a failed load is remembered as well and the file is
// not read again for each lookup.
struct AnimationDataStore {
    std::optional<platform::Value> data;
    bool loaded = false;
};
AnimationDataStore& animationStore() {
    static AnimationDataStore store;
    return store;
}

// The placeholder of an animation that cannot be used: one frame of texture 0.
QVHexAnimationDefinition placeholderAnimation() {
    QVHexAnimationDefinition d;
    d.duration = 1.0f;
    d.frames[0] = 0;
    d.numFrames = 1;
    return d;
}

// The texture a frame step shows for an animation at a time. Animations without frames or with
// no usable duration show the placeholder's texture 0.
std::int32_t frameTexture(const QVHexAnimationDefinition& def, double time, float phase) {
    if (def.numFrames <= 0 || !(def.duration > 0.0f) || !std::isfinite(def.duration)) return 0;
    // The fraction of the elapsed cycles picks the frame. With 4 frames over 2 s, time 3.5 gives
    // 1.75 cycles and frame 3; a phase of 0.5 makes it 2.25 and frame 1.
    const double d = time / def.duration + phase;
    // Converting a value that is not finite to an integer is undefined, so such a time or phase
    // shows the first frame.
    if (!std::isfinite(d)) return def.frames[0];
    std::int32_t frame = static_cast<std::int32_t>(std::floor((d - std::floor(d)) * def.numFrames));
    // A tiny negative d can round to a fraction of exactly 1.0, which would give the frame after
    // the last one.
    frame = std::clamp(frame, 0, def.numFrames - 1);
    return def.frames[static_cast<std::size_t>(frame)];
}

}  // namespace

unsigned QVHexRendererTables::atlasOf(std::int32_t texture) const {
    // Textures that are missing or out of range share the result 0, so neighbouring quads without
    // a texture fall into the same run.
    if (texture < 0 || texture >= numTextures()) return 0;
    const auto& t = textures[static_cast<std::size_t>(texture)];
    return t ? t->textureID() : 0;
}

// --- segment -------------------------------------------------------------------------------------

std::shared_ptr<QVHexRendererSegment> QVHexRendererSegment::initWithSegmentIndexX(std::int32_t cx, std::int32_t cy) {
    auto s = std::make_shared<QVHexRendererSegment>();
    s->cx_ = cx, s->cy_ = cy;
    const std::int32_t row = qv_wrap_mul(cy, kChunkSize);
    // Hex x runs along a slanted axis, with each row lying half a hex further right, so the start
    // moves back by half the row to keep chunks in upright columns. Chunk (1, 1) starts at (5, 10)
    // and chunk (1, -1) at (15, -10); floor division keeps the rule the same for negative rows.
    s->topLeft_ = {qv_wrap_sub(qv_wrap_mul(cx, kChunkSize), qv_floor_div(row, 2)), row};
    // One quad for each of the 100 hexes: compiling normally allocates nothing.
    s->vertexCoords_.resize(600 * 2);
    s->texCoords_.resize(600 * 2);
    s->colors_.resize(600);
    s->switches_.resize(30);
    return s;
}

void QVHexRendererSegment::growDisplayLists() {
    // Doubling keeps repeated growth rare, and the minimum of 6 makes room for a quad even in an
    // empty list. The three arrays must grow together: a vertex takes two position floats, two
    // texture floats and one colour.
    const std::size_t n = std::max<std::size_t>(6, colors_.size() * 2);
    platform::logInfo("Growing display lists to %d", static_cast<int>(n));
    vertexCoords_.resize(n * 2);
    texCoords_.resize(n * 2);
    colors_.resize(n);
}

void QVHexRendererSegment::growTextureSwitchList() {
    // The minimum of 1 matters because doubling an empty list would leave it empty.
    const std::size_t n = std::max<std::size_t>(1, switches_.size() * 2);
    platform::logInfo("Growing texture switch list to %d", static_cast<int>(n));
    switches_.resize(n);
}

// The list starts at 8 entries when first needed and doubles after that, so a chunk without
// animations does not grow it.
void QVHexRendererSegment::growAnimationList() { animations_.resize(animations_.empty() ? 8 : animations_.size() * 2); }

bool QVHexRendererSegment::compile(QVHexRendererDelegate& delegate, const QVHexRendererTables& tables, double time) {
    // Read before rebuild() clears it, because collectChanges needs to know whether the chunk's
    // shape may have changed. Animations are updated in either case, since they also move on
    // chunks that were not rebuilt.
    const bool rebuilt = needsRedraw_;
    if (rebuilt) rebuild(delegate, tables);
    updateAnimations(tables, time);
    return rebuilt;
}

void QVHexRendererSegment::rebuild(QVHexRendererDelegate& delegate, const QVHexRendererTables& tables) {
    ++gCompileCount;
    numVerts_ = 0;
    numSwitches_ = 0;
    // Every record starts empty: a delegate that writes only some fields (or none) never leaves
    // stale memory to be drawn.
    std::array<QVHexTileInfo, kBlockWidth * kBlockHeight> block;
    block.fill(QVHexTileInfo::empty());
    // Rows further down begin at a smaller x, and row 9 begins 4 to the left of the top row. The
    // block starts there so that one rectangle covers the slanted chunk.
    const QVHexPair from{qv_wrap_sub(topLeft_.x, 4), topLeft_.y};
    delegate.fillOutTileInfoArray(block.data(), kBlockWidth, kBlockHeight, from);
    numAnimations_ = 0;

    unsigned openAtlas = 0;
    std::array<std::int32_t, static_cast<std::size_t>(kChunkSize) + 1> rowStarts{};
    for (std::int32_t r = 0; r < kChunkSize; ++r) {
        // Kept as quad numbers, so that the vertices of a row can be found again for its bounds
        // after the loop.
        rowStarts[static_cast<std::size_t>(r)] = numVerts_ / 6;
        const std::int32_t firstX = qv_wrap_sub(topLeft_.x, r / 2);
        for (std::int32_t k = 0; k < kChunkSize; ++k) {
            // Row 0 reads columns 4 to 13 of the block and row 9 reads columns 0 to 9. firstX
            // moves by the same r / 2, which keeps the record and the drawn position on the same
            // hex.
            const std::int32_t column = 4 - r / 2 + k;
            const QVHexTileInfo& info = block[static_cast<std::size_t>(r * kBlockWidth + column)];
            const bool hasTexture = info.texture >= 0 && info.texture < tables.numTextures();
            const bool validAnimation = info.animation >= 0 && info.animation < tables.numAnimationDefinitions();
            if (!hasTexture && info.animation == -1) continue;
            std::int32_t texture = info.texture;
            if (validAnimation) {
                const auto& def = tables.animationDefinitions[static_cast<std::size_t>(info.animation)];
                // The first frame fixes the quad's size and its atlas. Later frames replace only
                // texture coordinates, so the frames of an animation must share the first frame's
                // atlas and fit its size.
                texture = def.numFrames > 0 && def.duration > 0.0f ? def.frames[0] : 0;
            } else if (info.animation != -1) {
                platform::logWarning("Animation index out of range");
                // An index that matches no definition falls back to the record's still image, if
                // there is one.
                if (!hasTexture) continue;
            }
            // appendQuad uses this index on the tables unchecked, and a frame number taken from a
            // definition has not been tested before this point.
            if (texture < 0 || texture >= tables.numTextures()) continue;

            const unsigned atlas = tables.atlasOf(texture);
            // A new run starts whenever the atlas changes, so hexes with atlases A, A, B, A make
            // three runs. They are not sorted by atlas, because that would change which image lies
            // on top where tall images overlap. The count of runs is tested too, since 0 is also a
            // possible atlas.
            if (numSwitches_ == 0 || atlas != openAtlas) {
                if (numSwitches_ > 0) {
                    auto& open = switches_[static_cast<std::size_t>(numSwitches_ - 1)];
                    open.numVertices = numVerts_ - open.firstVertex;
                }
                if (numSwitches_ == maxTextureSwitches()) growTextureSwitchList();
                // The length is unknown while the run is open; it is filled in when the next run
                // starts, or after the loop for the last one.
                switches_[static_cast<std::size_t>(numSwitches_++)] = {texture, numVerts_, 0};
                openAtlas = atlas;
            }
            if (validAnimation) {
                if (numAnimations_ == maxAnimations()) growAnimationList();
                // Taken before appendQuad advances the vertex count, so the number is that of the
                // quad about to be added.
                animations_[static_cast<std::size_t>(numAnimations_++)] = {info.animation, numVerts_ / 6, info.animationPhase};
            }
            appendQuad(info, qv_wrap_add(firstX, k), qv_wrap_add(topLeft_.y, r), texture, tables);
        }
    }
    if (numSwitches_ > 0) {
        auto& open = switches_[static_cast<std::size_t>(numSwitches_ - 1)];
        open.numVertices = numVerts_ - open.firstVertex;
    }
    bounds_ = quadBounds(0, numVerts_ / 6);
    // A chunk's rows step sideways, so its box is far wider than any row: rows tell a cached group
    // better what the chunk covers.
    constexpr auto kRows = static_cast<std::size_t>(kChunkSize);
    // The extra entry closes the last row, so that a row always ends where the next one starts.
    // Rows without quads have equal entries and are left out.
    rowStarts[kRows] = numVerts_ / 6;
    rowBounds_.clear();
    for (std::size_t r = 0; r < kRows; ++r)
        if (rowStarts[r + 1] > rowStarts[r]) rowBounds_.push_back(quadBounds(rowStarts[r], rowStarts[r + 1]));
    // One box for each animated quad. These areas can change on screen without a rebuild, so
    // collectChanges reports them apart from the rows.
    animatedAreas_.clear();
    for (std::int32_t i = 0; i < numAnimations_; ++i) {
        const std::int32_t quad = animations_[static_cast<std::size_t>(i)].quad;
        animatedAreas_.push_back(quadBounds(quad, quad + 1));
    }
    needsRedraw_ = false;
}

SPRectangle QVHexRendererSegment::quadBounds(std::int32_t from, std::int32_t to) const {
    // The range counts quads and excludes its end. An empty one returns an empty rectangle, as the
    // infinite starting values would otherwise leak into the result.
    if (to <= from) return {};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (std::size_t v = static_cast<std::size_t>(from) * 6; v < static_cast<std::size_t>(to) * 6; ++v) {
        x0 = std::min(x0, vertexCoords_[v * 2]), x1 = std::max(x1, vertexCoords_[v * 2]);
        y0 = std::min(y0, vertexCoords_[v * 2 + 1]), y1 = std::max(y1, vertexCoords_[v * 2 + 1]);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void QVHexRendererSegment::appendQuad(const QVHexTileInfo& info, std::int32_t hexX, std::int32_t hexY, std::int32_t texture,
                                      const QVHexRendererTables& tables) {
    if (numVerts_ + 6 > maxVerts()) growDisplayLists();
    const auto t = static_cast<std::size_t>(texture);
    const float w = tables.textureWidths[t], h = tables.textureHeights[t];
    const SPPoint corner = QVHexRenderer::hexBoxCorner(hexX, hexY);
    const SPPoint offset = QVHexRenderer::imageOffset(info.anchor, w, h);
    const float left = corner.x + offset.x, top = corner.y + offset.y, right = left + w, bottom = top + h;
    // Two triangles that share the edge from top right to bottom left. kUnitQuad in buildTables
    // lists its corners in the same order; if one changes without the other, images come out
    // distorted.
    const float quad[12] = {left, top, right, top, left, bottom, right, top, left, bottom, right, bottom};
    const std::size_t v = static_cast<std::size_t>(numVerts_);
    std::copy(quad, quad + 12, vertexCoords_.begin() + static_cast<std::ptrdiff_t>(v * 2));
    std::copy(tables.texCoordsPerTexture[t].begin(), tables.texCoordsPerTexture[t].end(),
              texCoords_.begin() + static_cast<std::ptrdiff_t>(v * 2));
    // Premultiplied: each byte times alpha, truncated.
    const float a = std::clamp(std::isfinite(info.alpha) ? info.alpha : 0.0f, 0.0f, 1.0f);
    const auto byte = [&](std::uint32_t c) { return static_cast<std::uint32_t>(static_cast<float>(c & 0xFF) * a); };
    // Red moves from the top of 0xRRGGBB to the lowest byte, which is the first in memory on a
    // little-endian device, as OpenGL expects of byte colours. White at alpha 0.5 gives 127 in
    // each of the four bytes, or 0x7F7F7F7F.
    const std::uint32_t color = byte(info.color >> 16) | (byte(info.color >> 8) << 8) | (byte(info.color) << 16) | (byte(255) << 24);
    std::fill(colors_.begin() + static_cast<std::ptrdiff_t>(v), colors_.begin() + static_cast<std::ptrdiff_t>(v + 6), color);
    numVerts_ += 6;
}

void QVHexRendererSegment::updateAnimations(const QVHexRendererTables& tables, double time) {
    for (std::int32_t i = 0; i < numAnimations_; ++i) {
        const auto& a = animations_[static_cast<std::size_t>(i)];
        // A stored index is checked again at each use, because the tables are passed in on each
        // call and are not owned by the chunk.
        if (a.animation < 0 || a.animation >= tables.numAnimationDefinitions()) {
            platform::logWarning("Animation index out of range");
            continue;
        }
        const std::int32_t texture =
            frameTexture(tables.animationDefinitions[static_cast<std::size_t>(a.animation)], time, a.phase);
        // The quad keeps the coordinates it had when a frame has no usable texture.
        if (texture < 0 || texture >= tables.numTextures()) continue;
        const auto& coords = tables.texCoordsPerTexture[static_cast<std::size_t>(texture)];
        // Six vertices of two floats make 12 per quad, so quad 3 starts at float 36.
        std::copy(coords.begin(), coords.end(), texCoords_.begin() + static_cast<std::ptrdiff_t>(a.quad) * 12);
    }
}

void QVHexRendererSegment::render(SPRenderSupport& support, const QVHexRendererTables& tables) const {
    if (numVerts_ == 0) return;
    // A chunk wholly off the drawing target costs the rasteriser its vertices all the same.
    const SPMatrix& m = support.modelViewMatrix();
    // Mapping two opposite corners gives the true box only without rotation or skew, so a chunk
    // under any other matrix is drawn untested. The minima and maxima below allow for a negative
    // scale, which swaps the corners.
    if (m.b == 0 && m.c == 0) {
        float x0, y0, x1, y1;
        m.transformXY(bounds_.x, bounds_.y, &x0, &y0);
        m.transformXY(bounds_.x + bounds_.width, bounds_.y + bounds_.height, &x1, &y1);
        if (SPRenderSupport::isOutsideProjection(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return;
    }
    const float pixelsPerUnit = support.pixelsPerLocalUnit();
    for (std::int32_t i = 0; i < numSwitches_; ++i) {
        const auto& run = switches_[static_cast<std::size_t>(i)];
        if (run.numVertices <= 0) continue;
        // A run stores the texture that opened it, and that one binding serves the whole run
        // because its other images lie in the same atlas.
        const SPTexture* texture = tables.textures[static_cast<std::size_t>(run.texture)].get();
        support.bindTexture(texture);
        // Every quad shows its image at the image's own size.
        const int mipmapped = texture && SPRenderSupport::drawsFromFirstLevel(texture, pixelsPerUnit / texture->scale())
                                  ? SPRenderSupport::mipmappedFilter(texture)
                                  : -1;
        // Switched on for this run only and off again after the draw, since the texture may be
        // used elsewhere.
        if (mipmapped >= 0) SPRenderSupport::sampleFirstLevel(mipmapped, true);
        const std::size_t first = static_cast<std::size_t>(run.firstVertex);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // The pointers already start at the run's first vertex, so glDrawArrays begins at 0. They
        // are set anew for each draw, which means that growing the vectors during a rebuild leaves
        // no stale address in use.
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.data() + first * 2);
        glVertexPointer(2, GL_FLOAT, 0, vertexCoords_.data() + first * 2);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors_.data() + first);
        glDrawArrays(GL_TRIANGLES, 0, run.numVertices);
        if (mipmapped >= 0) SPRenderSupport::sampleFirstLevel(mipmapped, false);
        support.countDrawCalls();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

// --- renderer ------------------------------------------------------------------------------------

void QVHexRenderer::initWithDelegate(QVHexRendererDelegate* delegate, float width, float height,
                                     const std::vector<std::string>& textureNames, const std::vector<std::string>& animationNames,
                                     float topInset, float bottomInset, float leftInset, float rightInset) {
    // Without a delegate the renderer asks itself, through its own fillOutTileInfoArray. The
    // delegate comes as a plain pointer and has to outlive its use here.
    delegate_ = delegate ? delegate : this;
    setSize(width, height);
    // The layer stands for the whole view but must not take touches from the map.
    setTouchable(false);
    buildTables(textureNames, animationNames);
    chunks_ = QVMapChunkContainer::initWithDelegate(this, width, height, topInset, bottomInset, leftInset, rightInset, 100, 100,
                                                    kChunkSize, kChunkSize);
}

void QVHexRenderer::buildTables(const std::vector<std::string>& textureNames, const std::vector<std::string>& animationNames) {
    // The given names keep their positions at the front, which the layers rely on when they write
    // texture numbers. Frame images that are not yet listed are appended behind them.
    std::vector<std::string> names = textureNames;
    tables_.animationDefinitions.clear();
    if (animationNames.size() > static_cast<std::size_t>(kMaxAnimationDefinitions)) {
        // With too many names, none gets a definition. Records that ask for an animation then show
        // their still image, if they have one.
        platform::logError("Error: too many animations.  Increase MAX_ANIMATION_DEFINITIONS.");
    } else {
        const platform::Value& data = animationData();
        for (const auto& name : animationNames) {
            const platform::Value* entry = data.isDictionary() ? data.find(name) : nullptr;
            if (!entry || !entry->isDictionary()) {
                platform::logWarning("Animation %s doesn't exist", name.c_str());
                // A placeholder is stored instead of skipping the name, because callers use
                // positions in animationNames as indices. Leaving out the third of five would make
                // the fourth play the fifth's frames.
                tables_.animationDefinitions.push_back(placeholderAnimation());
                continue;
            }
            const platform::Value& frames = (*entry)["frames"];
            // A definition holds a fixed number of frames, so a longer list is refused before
            // anything is copied.
            if (frames.size() > static_cast<std::size_t>(QVHexAnimationDefinition::kMaxFrames)) {
                platform::logWarning("Too many animation frames");
                tables_.animationDefinitions.push_back(placeholderAnimation());
                continue;
            }
            QVHexAnimationDefinition def;
            // A missing duration becomes 0, which frameTexture treats as unusable and answers with
            // texture 0.
            def.duration = static_cast<float>((*entry)["duration"].as<double>().value_or(0.0));
            def.numFrames = frames.isArray() ? static_cast<std::int32_t>(frames.size()) : 0;
            for (std::int32_t k = 0; k < def.numFrames; ++k) {
                const std::string frame = frames[static_cast<std::size_t>(k)].as<std::string>().value_or("");
                auto at = std::find(names.begin(), names.end(), frame);
                // The insertion may move the vector's storage, so the iterator it returns replaces
                // the old one before the position is computed.
                if (at == names.end()) at = names.insert(names.end(), frame);
                def.frames[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(at - names.begin());
            }
            tables_.animationDefinitions.push_back(def);
        }
    }

    static constexpr float kUnitQuad[12] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1};
    const auto& textureNamed = QVMapLayerContext::current().textureNamed;
    tables_.textures.clear(), tables_.textureWidths.clear(), tables_.textureHeights.clear(), tables_.texCoordsPerTexture.clear();
    for (const auto& name : names) {
        // A texture that cannot be found still takes its place with size 0, so later indices stay
        // correct and its quads cover no area.
        auto texture = textureNamed ? textureNamed(name) : nullptr;
        std::array<float, 12> coords{};
        std::copy(kUnitQuad, kUnitQuad + 12, coords.begin());
        // Turns the corners of the unit square into the image's own place within its texture, for
        // the six vertices of a quad. Doing it once here makes an animation step a plain copy of
        // 12 floats.
        if (texture) texture->adjustTextureCoordinates(kUnitQuad, coords.data(), 6);
        tables_.textureWidths.push_back(texture ? texture->width() : 0.0f);
        tables_.textureHeights.push_back(texture ? texture->height() : 0.0f);
        tables_.texCoordsPerTexture.push_back(coords);
        tables_.textures.push_back(std::move(texture));
    }
}

void QVHexRenderer::render(SPRenderSupport& support) {
    compile();
    // The arrays are client memory: no buffer object may stay bound from an earlier drawable.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (const auto& chunk : chunks_->getAllChunks()) static_cast<const QVHexRendererSegment&>(*chunk).render(support, tables_);
}

void QVHexRenderer::compile() {
    chunks_->update();
    const auto& elapsed = QVMapLayerContext::current().elapsedGameTime;
    // Read once for all chunks, so that animations keep in step across chunk borders. Without a
    // clock the time stays 0 and each animation rests at its phase.
    const double time = elapsed ? elapsed() : 0.0;
    // The cast relies on createMapChunkWithChunkIndexX, which makes nothing but
    // QVHexRendererSegment objects.
    for (const auto& chunk : chunks_->getAllChunks()) static_cast<QVHexRendererSegment&>(*chunk).compile(*delegate_, tables_, time);
}

void QVHexRenderer::collectChanges(std::vector<SPRectangle>& changed, std::vector<SPRectangle>& live) {
    chunks_->update();
    const auto& elapsed = QVMapLayerContext::current().elapsedGameTime;
    const double time = elapsed ? elapsed() : 0.0;
    for (const auto& chunk : chunks_->getAllChunks()) {
        auto& segment = static_cast<QVHexRendererSegment&>(*chunk);
        const std::size_t from = changed.size();
        // The old rows must be noted before compile(), which replaces them. If nothing was rebuilt
        // they are cut off again: with 3 areas listed and 10 rows, the list goes to 13 and then
        // either to the old plus new rows or back to 3.
        changed.insert(changed.end(), segment.rowBounds().begin(), segment.rowBounds().end());
        if (segment.compile(*delegate_, tables_, time)) {
            // What the chunk drew before and what it draws now.
            changed.insert(changed.end(), segment.rowBounds().begin(), segment.rowBounds().end());
        } else {
            changed.resize(from);
        }
        live.insert(live.end(), segment.animatedAreas().begin(), segment.animatedAreas().end());
    }
}

void QVHexRenderer::redraw() {
    // Only marks the chunks; the delegate is asked again at the next compile, so several redraws
    // within a frame cost one rebuild.
    for (const auto& chunk : chunks_->getAllChunks()) static_cast<QVHexRendererSegment&>(*chunk).redraw();
}

void QVHexRenderer::markRectangleAsDirty(QVHexPair topLeft, QVHexPair bottomRight) {
    // The chunks that draw the hexes: their columns halve the row by floor, so a hex of a negative
    // odd row at a chunk's edge marks the chunk that really holds it.
    for (const auto& chunk : chunks_->getAllChunksInRectangle(topLeft, bottomRight, QVMapChunkContainer::Columns::Floor))
        static_cast<QVHexRendererSegment&>(*chunk).redraw();
}

std::shared_ptr<platform::Object> QVHexRenderer::createMapChunkWithChunkIndexX(std::int32_t cx, std::int32_t cy) {
    // Called through the chunk container, which is given this renderer as its delegate.
    return QVHexRendererSegment::initWithSegmentIndexX(cx, cy);
}

std::vector<std::shared_ptr<QVHexRendererSegment>> QVHexRenderer::segments() const {
    std::vector<std::shared_ptr<QVHexRendererSegment>> out;
    for (const auto& chunk : chunks_->getAllChunks()) out.push_back(std::static_pointer_cast<QVHexRendererSegment>(chunk));
    return out;
}

SPPoint QVHexRenderer::imageOffset(std::int32_t anchor, float w, float h) {
    // Offsets are from the corner of the hex box to the image's top left. Anchors 0 and 1 stand
    // the image on the bottom of the box, at the left or in the middle, so a taller image rises
    // above it; 2 centres it both ways. Anchor 3 is anchor 1 applied to the hex at (x, y + 1),
    // which lies 50 right and 43.3 down. Other values place the image at the corner itself.
    switch (anchor) {
        case 0: return {0.0f, kHexHeight - h};
        case 1: return {(kHexWidth - w) / 2.0f, kHexHeight - h};
        case 2: return {(kHexWidth - w) / 2.0f, (kHexHeight - h) / 2.0f};
        case 3: return {50.0f + (kHexWidth - w) / 2.0f, kHexHeight + 43.30127f - h};
        default: return {0.0f, 0.0f};
    }
}

SPPoint QVHexRenderer::hexBoxCorner(std::int32_t x, std::int32_t y) {
    // A step in x moves 100 to the right; a step in y moves 50 to the right and 43.3 down. Hex (0,
    // 0) has its corner at (-50, -28.87) and hex (2, 1) at (200, 14.43). The sums are made in
    // double and narrowed last, which keeps distant hexes accurate.
    const double fx = static_cast<double>(x), fy = static_cast<double>(y);
    return {static_cast<float>((fx + 0.5 * fy - 0.5) * 100.0), static_cast<float>((0.8660254 * fy - 0.57735) * 50.0)};
}

const platform::Value& QVHexRenderer::animationData() {
    auto& store = animationStore();
    if (!store.loaded) {
        // Set before the file is read, so a missing or broken file is tried only once and later
        // calls get the empty value.
        store.loaded = true;
        store.data.reset();
        std::string text;
        if (auto path = platform::Bundle::main().pathForResource("building_animations.json"); path && platform::readFile(*path, text)) {
            platform::Error error;
            auto parsed = xkDecodeJsonValue(text, &error);
            if (parsed && parsed->isDictionary())
                store.data = std::move(*parsed);
            else
                platform::logError("building_animations.json is not a valid animation list");
        }
    }
    // Static, because the function returns a reference that must stay valid after the call.
    static const platform::Value kNone;
    return store.data ? *store.data : kNone;
}

bool QVHexRenderer::animationExists(const std::string& name) {
    // Lets a layer leave out names without data before the tables are built, so they get no
    // placeholder.
    const auto& data = animationData();
    return data.isDictionary() && data.find(name) != nullptr;
}

void QVHexRenderer::setAnimationDataForTesting(const platform::Value* data) {
    auto& store = animationStore();
    // Passing null makes the next lookup read the file again. Renderers that are already set up
    // keep their definitions, which were copied when their tables were built.
    store.loaded = data != nullptr;
    if (data) store.data.emplace(*data);
    else store.data.reset();
}

std::uint64_t QVHexRenderer::compileCount() { return gCompileCount; }
