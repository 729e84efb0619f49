/*
 * Keeps overlay slots grouped into chunk sprites that come and go with the chunk window. When the
 * container asks for a chunk, the layer adds the sprite, fills its whole rectangle and hands it
 * back in a wrapper, whose destruction takes the sprite off again. A tile change event refills
 * just the part of each chunk that it overlaps. All filling goes through one shared updater, and
 * nothing is filled while the updater or the tile source is unset.
 */
#include "game/mapview/QVHexTiles.h"

#include <algorithm>

#include "game/core/QVShellEvents.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapLayerContext.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVHexTilesChunk, SPSprite)
PLATFORM_CLASS_IMPL(QVHexTilesChunkWrapper, platform::Object)
PLATFORM_CLASS_IMPL(QVHexTiles, SPSprite)

namespace {
// Built on first use, so another file's static initialiser may already install the updater. Every
// layer shares it.
QVIsoTileUpdater& updaterSlot() {
    static QVIsoTileUpdater updater;
    return updater;
}
}  // namespace

// --- chunk ---------------------------------------------------------------------------------------

std::shared_ptr<QVHexTilesChunk> QVHexTilesChunk::initWithChunkIndexX(std::int32_t cx, std::int32_t cy) {
    auto c = std::make_shared<QVHexTilesChunk>();
    c->cx_ = cx, c->cy_ = cy;
    return c;
}

// Rows start further left as y grows, so the smallest x is in the chunk's last row: for chunk (0,
// 0) that is 0 - 9 / 2 = -4, and the rectangle runs from (-4, 0) to (9, 9).
QVHexPair QVHexTilesChunk::rectTopLeft() const {
    const std::int32_t row = qv_wrap_mul(cy_, kSize);
    return {qv_wrap_sub(qv_wrap_mul(cx_, kSize), qv_wrap_add(row, kSize - 1) / 2), row};
}

QVHexPair QVHexTilesChunk::rectBottomRight() const {
    const std::int32_t row = qv_wrap_mul(cy_, kSize);
    return {qv_wrap_add(qv_wrap_sub(qv_wrap_mul(cx_, kSize), qv_floor_div(row, 2)), kSize - 1), qv_wrap_add(row, kSize - 1)};
}

void QVHexTilesChunk::updateRectangle(QVHexPair topLeft, QVHexPair bottomRight) {
    const QVHexPair a = rectTopLeft(), b = rectBottomRight();
    const QVHexPair from{std::max(a.x, topLeft.x), std::max(a.y, topLeft.y)};
    const QVHexPair to{std::min(b.x, bottomRight.x), std::min(b.y, bottomRight.y)};
    if (from.x > to.x || from.y > to.y) return;
    const auto& source = QVMapLayerContext::current().tilesInRange;
    const auto tiles = source ? source({from.x, from.y}, {to.x, to.y}) : nullptr;
    const auto& updater = updaterSlot();
    if (!tiles || !updater) return;
    auto self = std::static_pointer_cast<QVHexTilesChunk>(shared_from_this());
    for (std::int32_t y = from.y; y <= to.y; ++y) {
        for (std::int32_t x = from.x; x <= to.x; ++x) {
            // Slots use the player-facing column, whose halving truncates toward zero.
            const std::int32_t u = qv_wrap_sub(qv_wrap_add(x, y / 2), qv_wrap_mul(cx_, kSize));
            const std::int32_t v = qv_wrap_sub(y, qv_wrap_mul(cy_, kSize));
            // The skewed chunk does not fill its rectangle: in chunk (0, 0), hex (9, 9) gives u =
            // 9 + 4 = 13 and belongs to a neighbour.
            if (u < 0 || u >= kSize || v < 0 || v >= kSize) continue;
            if (QVTile* tile = tiles->tileAtHexX(x, y)) updater(slot(u, v), *tile, self);
        }
    }
}

QVHexTilesChunkWrapper::~QVHexTilesChunkWrapper() {
    if (chunk_) chunk_->removeFromParent();
}

// --- layer ---------------------------------------------------------------------------------------

std::shared_ptr<QVHexTiles> QVHexTiles::initWithWidth(float width, float height) {
    auto t = std::make_shared<QVHexTiles>();
    t->chunks_ = QVMapChunkContainer::initWithDelegate(t.get(), width, height, 120, 160, 210, 0, 100, 100, QVHexTilesChunk::kSize,
                                                       QVHexTilesChunk::kSize);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVHexTiles::onPreRender, t, QVMsgPreRenderEvent::kType);
    bus.addEventListener(&QVHexTiles::onTilesChanged, t, QVMsgTilesChangedEvent::kType);
    return t;
}

void QVHexTiles::onPreRender(QVEvent&) { chunks_->update(); }

void QVHexTiles::onTilesChanged(QVMsgTilesChangedEvent& event) {
    // The cast holds because createMapChunkWithChunkIndexX returns wrappers and nothing else.
    for (const auto& chunk : chunks_->getAllChunksInRectangle(event.topLeft(), event.bottomRight()))
        static_cast<QVHexTilesChunkWrapper&>(*chunk).chunk()->updateRectangle(event.topLeft(), event.bottomRight());
}

std::shared_ptr<platform::Object> QVHexTiles::createMapChunkWithChunkIndexX(std::int32_t cx, std::int32_t cy) {
    auto chunk = QVHexTilesChunk::initWithChunkIndexX(cx, cy);
    addChild(chunk);
    // Filled after addChild, so the updater gets a parent sprite that already sits on the layer.
    chunk->updateRectangle(chunk->rectTopLeft(), chunk->rectBottomRight());
    return std::make_shared<QVHexTilesChunkWrapper>(std::move(chunk));
}

// Replacing the updater refills nothing: chunks already built change at their next
// updateRectangle.
void QVHexTiles::setIsoTileUpdater(QVIsoTileUpdater updater) { updaterSlot() = std::move(updater); }

const QVIsoTileUpdater& QVHexTiles::isoTileUpdater() { return updaterSlot(); }
