#pragma once
// src/game/map: the world's map data (segments, tiles, sources, bounds) and the camera, below every view.
//
// The current world's map as the rest of the game sees it: the tile of a hex and the tiles of a
// rectangle, cut into N x N dynamic segments kept in a least-recently-used cache. Server towns
// and buildings are routed to the segments they touch; the camera's visible hexes keep segments
// re-syncing; the game switches periodic sync on and off. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/QVHexPair.h"
#include "game/map/QVCamera.h"
#include "game/map/QVDynamicMapDataSegment.h"
#include "game/map/QVStaticMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/model/QVMapTile.h"
#include "game/records/QVWorld.h"
#include "game/records/QVWorldBounds.h"
#include "kit/XKIntKeyCache.h"
#include "platform/Object.h"

class QVEvent;

class QVMapDataSource : public platform::Object, public QVMapTileSource, public QVDynamicMapDataSegmentDelegate {
    PLATFORM_CLASS(QVMapDataSource)
public:
    static constexpr const char* kCacheTooSmallLog =
        "Can't return such a large data set.  It won't fit in the cache.  Increase DYNAMIC_MAP_DATA_CACHE_SIZE.";

    static std::shared_ptr<QVMapDataSource> initWithWorld(std::shared_ptr<QVWorld> world, std::int32_t segmentSize,
                                                          std::int32_t cacheSize);
    // Its segments leave with it: their timers stop and late replies find nobody.
    ~QVMapDataSource() override;

    const std::shared_ptr<QVWorld>& world() const { return staticDataSource_->world(); }
    const std::shared_ptr<QVStaticMapDataSource>& staticDataSource() const { return staticDataSource_; }
    std::int32_t segmentSize() const { return segmentSize_; }
    std::int32_t cacheSize() const { return cacheSize_; }
    bool mapSyncEnabled() const override { return mapSyncEnabled_; }
    void setMapSyncEnabled(bool enabled) { mapSyncEnabled_ = enabled; }
    const QVHexRect& keepAliveRect() const { return keepAliveRect_; }
    void setRectangleToKeepAlive(const QVHexRect& rect) { keepAliveRect_ = rect; }
    std::size_t cachedSegmentCount() const { return cache_->count(); }

    std::shared_ptr<QVDynamicMapDataSegment> getSegmentAtHexX(std::int32_t x, std::int32_t y, bool createIfNeeded);
    std::vector<std::shared_ptr<QVDynamicMapDataSegment>> getSegmentsInRange(std::int32_t minHexX, std::int32_t minHexY,
                                                                             std::int32_t maxHexX, std::int32_t maxHexY,
                                                                             bool createIfNeeded);
    std::shared_ptr<QVTile> getTileAtHex(std::int32_t x, std::int32_t y);
    std::shared_ptr<QVMapTile> getTileAtHexX(std::int32_t x, std::int32_t y) override { return getTileAtHex(x, y); }
    // The tiles of the inclusive rectangle; an upside-down or overflowing rectangle gives an empty
    // array, one needing more segments than the cache holds an array of nulls.
    std::shared_ptr<QVFastUnsafeTileArray> getTilesInRange(QVHexCoord from, QVHexCoord to);

    void onPreRender(const std::shared_ptr<QVEvent>& event);
    // Every cached segment re-requests its contents now.
    void syncNow();
    void onTownsDownloaded(const std::shared_ptr<QVEvent>& event);
    void onBuildingsDownloaded(const std::shared_ptr<QVEvent>& event);
    void notifyMapDataDownloaded(const std::vector<std::shared_ptr<platform::Object>>& entities, bool isGetMapData, QVHexPair topLeft);

    void segmentExpired(const std::shared_ptr<QVDynamicMapDataSegment>& segment) override;
    bool shouldRerequestSegmentOnTimeout(const std::shared_ptr<QVDynamicMapDataSegment>& segment) override;

    void exportMapData() { staticDataSource_->exportMapData(); }
    void exportServerMapData() { QVMapVerifier::start(); }

private:
    // A cached segment at (sx, sy): a key shared with another segment's coordinates is a miss.
    std::shared_ptr<QVDynamicMapDataSegment> cachedSegment(std::int32_t sx, std::int32_t sy);
    void storeSegment(const std::shared_ptr<QVDynamicMapDataSegment>& segment);

    std::shared_ptr<QVStaticMapDataSource> staticDataSource_;
    std::unique_ptr<XKIntKeyCache<QVDynamicMapDataSegment>> cache_;
    std::int32_t segmentSize_ = 20, cacheSize_ = 1;
    QVHexRect keepAliveRect_;
    bool mapSyncEnabled_ = false;
};
