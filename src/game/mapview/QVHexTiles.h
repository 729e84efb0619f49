#pragma once
// The layer of per-hex overlay objects: for each 10 x 10 chunk of the window around the screen, a
// sprite holding one overlay slot per hex, filled through the iso-tile updater for the hexes that
// need an overlay and refreshed over the rectangle of every tile change.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "game/core/QVHexPair.h"
#include "game/mapview/QVMapChunkContainer.h"
#include "scenegraph/SPDisplayObject.h"

class QVEvent;
class QVIsoTile;
class QVMsgTilesChangedEvent;
class QVTile;

// Decides and keeps a hex's overlay object in its slot, under the chunk sprite.
using QVIsoTileUpdater =
    std::function<void(std::shared_ptr<QVIsoTile>& slot, QVTile& tile, const std::shared_ptr<SPSprite>& parentView)>;

class QVHexTilesChunk : public SPSprite {
    PLATFORM_CLASS(QVHexTilesChunk)
public:
    static constexpr std::int32_t kSize = 10;
    static std::shared_ptr<QVHexTilesChunk> initWithChunkIndexX(std::int32_t cx, std::int32_t cy);

    std::int32_t chunkX() const { return cx_; }
    std::int32_t chunkY() const { return cy_; }
    // Slot of offset column u = (x + y/2, truncated) - 10cx and row v = y - 10cy.
    std::shared_ptr<QVIsoTile>& slot(std::int32_t u, std::int32_t v) { return slots_[static_cast<std::size_t>(v * kSize + u)]; }
    // The chunk's hex rectangle (inclusive, axial).
    QVHexPair rectTopLeft() const;
    QVHexPair rectBottomRight() const;
    // Hands every tile of the rectangle (clipped to the chunk's) that lies in the chunk to the updater.
    void updateRectangle(QVHexPair topLeft, QVHexPair bottomRight);

private:
    std::int32_t cx_ = 0, cy_ = 0;
    std::array<std::shared_ptr<QVIsoTile>, kSize * kSize> slots_;
};

// Owns one chunk sprite while the chunk is in the window, and takes it off the layer when it goes.
class QVHexTilesChunkWrapper : public platform::Object {
    PLATFORM_CLASS(QVHexTilesChunkWrapper)
public:
    QVHexTilesChunkWrapper(std::shared_ptr<QVHexTilesChunk> chunk) : chunk_(std::move(chunk)) {}
    ~QVHexTilesChunkWrapper() override;
    const std::shared_ptr<QVHexTilesChunk>& chunk() const { return chunk_; }

private:
    std::shared_ptr<QVHexTilesChunk> chunk_;
};

class QVHexTiles : public SPSprite, public QVMapChunkContainerDelegate {
    PLATFORM_CLASS(QVHexTiles)
public:
    static std::shared_ptr<QVHexTiles> initWithWidth(float width, float height);

    void onPreRender(QVEvent&);
    void onTilesChanged(QVMsgTilesChangedEvent& event);
    std::shared_ptr<platform::Object> createMapChunkWithChunkIndexX(std::int32_t cx, std::int32_t cy) override;
    const std::shared_ptr<QVMapChunkContainer>& chunks() const { return chunks_; }

    // The map view installs the iso tiles' own; none does nothing.
    static void setIsoTileUpdater(QVIsoTileUpdater updater);
    static const QVIsoTileUpdater& isoTileUpdater();

private:
    std::shared_ptr<QVMapChunkContainer> chunks_;
};
