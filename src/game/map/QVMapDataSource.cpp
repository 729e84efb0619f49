/*
 * Serves map tiles from a bounded cache of square segments, creating a segment when a lookup asks
 * for a hex that is not cached. Downloaded towns and buildings come in as broadcaster events and
 * are passed to the cached segments they touch. Segments call back when their timers run out, and
 * the keep-alive rectangle decides which are requested again. A segment that leaves the cache has
 * to be released, or its timers and late replies would go on working on a square nobody looks up.
 */
#include "game/map/QVMapDataSource.h"

#include <algorithm>
#include <limits>

#include "game/core/QVShellEvents.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVMapDataSource, platform::Object)

std::shared_ptr<QVMapDataSource> QVMapDataSource::initWithWorld(std::shared_ptr<QVWorld> world, std::int32_t segmentSize,
                                                                std::int32_t cacheSize) {
    auto s = std::make_shared<QVMapDataSource>();
    // The map is generated from here on, segment by segment; a big world can keep it busy.
    if (world) platform::logInfo("map: generating world %d (radius %d) from its seeds", world->worldId, world->radius);
    s->segmentSize_ = std::max<std::int32_t>(segmentSize, 1);
    s->cacheSize_ = std::max<std::int32_t>(cacheSize, 1);
    // The world is moved away here, so the log line above has to read it first.
    s->staticDataSource_ = QVStaticMapDataSource::initWithWorld(std::move(world));
    s->cache_ = std::make_unique<XKIntKeyCache<QVDynamicMapDataSegment>>(s->cacheSize_);
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVMapDataSource::onTownsDownloaded, s, QVMsgTownsDownloadedEvent::kType);
    broadcaster.addEventListener(&QVMapDataSource::onBuildingsDownloaded, s, QVMsgBuildingsDownloadedEvent::kType);
    broadcaster.addEventListener(&QVMapDataSource::onPreRender, s, "qvMsgPreRender");
    return s;
}

QVMapDataSource::~QVMapDataSource() {
    if (!cache_) return;
    // Tile arrays may hold segments longer than this object lives, so dropping the cache alone
    // would not stop their timers.
    for (const auto& segment : cache_->allValues())
        if (segment) segment->releaseSegment();
}

std::shared_ptr<QVDynamicMapDataSegment> QVMapDataSource::cachedSegment(std::int32_t sx, std::int32_t sy) {
    auto* node = cache_->nodeForKey(qv_segment_key(sx, sy));
    // The key squeezes two 32-bit coordinates into one 32-bit number, so different segments can
    // share it. Comparing the coordinates turns such a clash into a miss instead of handing out
    // the wrong square.
    if (!node || !node->val || node->val->segmentX() != sx || node->val->segmentY() != sy) return nullptr;
    return cache_->objectForKey(qv_segment_key(sx, sy));
}

void QVMapDataSource::storeSegment(const std::shared_ptr<QVDynamicMapDataSegment>& segment) {
    const std::int32_t key = qv_segment_key(segment->segmentX(), segment->segmentY());
    std::shared_ptr<QVDynamicMapDataSegment> leaving;
    if (auto* node = cache_->nodeForKey(key)) {
        // Replacing under an existing key doesn't raise the count, so nothing else has to make
        // room. The eviction below is for a new key in a full cache.
        leaving = node->val;  // another segment under the same key
    } else if (cache_->count() >= static_cast<std::size_t>(cache_->countLimit())) {
        const auto keys = cache_->keysInLRUOrder();
        if (!keys.empty()) {
            leaving = cache_->nodeForKey(keys.back())->val;
            cache_->removeObjectForKey(keys.back());
        }
    }
    // Storing the same segment again must not release it, as a release cannot be undone.
    if (leaving && leaving != segment) leaving->releaseSegment();
    cache_->setObject(segment, key);
}

std::shared_ptr<QVDynamicMapDataSegment> QVMapDataSource::getSegmentAtHexX(std::int32_t x, std::int32_t y, bool createIfNeeded) {
    // The division has to round down: with segments of 10, hex -1 belongs to segment -1, which
    // covers -10 to -1, while plain truncation would pick segment 0.
    const std::int32_t sx = qv_floor_div(x, segmentSize_), sy = qv_floor_div(y, segmentSize_);
    if (auto segment = cachedSegment(sx, sy)) return segment;
    if (!createIfNeeded) return nullptr;
    // Creating a segment sends its server request at once, or answers it locally when offline. The
    // segment keeps its delegate weakly, so cached segments do not keep this data source alive.
    auto segment = QVDynamicMapDataSegment::initWithSegmentX(
        sx, sy, segmentSize_, staticDataSource_,
        std::static_pointer_cast<QVDynamicMapDataSegmentDelegate>(sharedAs<QVMapDataSource>()));
    // An offline segment has already answered itself; store it all the same.
    storeSegment(segment);
    return segment;
}

std::vector<std::shared_ptr<QVDynamicMapDataSegment>> QVMapDataSource::getSegmentsInRange(std::int32_t x0, std::int32_t y0,
                                                                                          std::int32_t x1, std::int32_t y1,
                                                                                          bool createIfNeeded) {
    const std::int64_t sx0 = qv_floor_div(x0, segmentSize_), sy0 = qv_floor_div(y0, segmentSize_);
    const std::int64_t sx1 = qv_floor_div(x1, segmentSize_), sy1 = qv_floor_div(y1, segmentSize_);
    std::vector<std::shared_ptr<QVDynamicMapDataSegment>> out;
    if (sx1 < sx0 || sy1 < sy0) return out;
    // A range larger than the cache would evict its own first segments while creating the last, so
    // it yields an empty list. With segments of 10, x 0 to 29 and y 0 to 19 need 3 * 2 = 6 places.
    if ((sx1 - sx0 + 1) * (sy1 - sy0 + 1) > cacheSize_) {
        platform::logInfo("%s", kCacheTooSmallLog);
        return out;
    }
    for (std::int64_t sx = sx0; sx <= sx1; ++sx) {
        for (std::int64_t sy = sy0; sy <= sy1; ++sy) {
            const auto hx = static_cast<std::int32_t>(sx * segmentSize_), hy = static_cast<std::int32_t>(sy * segmentSize_);
            // Without createIfNeeded, squares that are not cached are left out, so the list can be
            // shorter than the range and its positions say nothing about coordinates.
            if (auto segment = getSegmentAtHexX(hx, hy, createIfNeeded)) out.push_back(std::move(segment));
        }
    }
    return out;
}

std::shared_ptr<QVTile> QVMapDataSource::getTileAtHex(std::int32_t x, std::int32_t y) {
    // Even a single tile lookup can create a segment, and with it send a request and push another
    // segment out of the cache.
    auto segment = getSegmentAtHexX(x, y, true);
    return segment ? segment->getTileAtHexX(x, y) : nullptr;
}

std::shared_ptr<QVFastUnsafeTileArray> QVMapDataSource::getTilesInRange(QVHexCoord from, QVHexCoord to) {
    // Both ends are inclusive, so 5 to 7 is 3 wide. Subtracting in 64 bits keeps corners far apart
    // from overflowing.
    const std::int64_t width = std::int64_t{to.x} - from.x + 1, height = std::int64_t{to.y} - from.y + 1;
    constexpr std::int64_t kMaxTiles = std::numeric_limits<std::int32_t>::max();
    // Each side is checked before the product, which then stays below 2^62 and fits in 64 bits. A
    // failing range gives an array of size 0 by 0 rather than null.
    if (width < 1 || height < 1 || width > kMaxTiles || height > kMaxTiles || width * height > kMaxTiles) {
        platform::logError("getTilesInRange: no tile array for (%d,%d) to (%d,%d)", from.x, from.y, to.x, to.y);
        return QVFastUnsafeTileArray::initWithWidth(0, 0, from.x, from.y);
    }
    auto array = QVFastUnsafeTileArray::initWithWidth(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), from.x, from.y);
    // If the range needs more segments than the cache takes, the list is empty and no tile is
    // written into the array.
    for (const auto& segment : getSegmentsInRange(from.x, from.y, to.x, to.y, true)) segment->fillOutTileArray(*array);
    return array;
}

void QVMapDataSource::onPreRender(const std::shared_ptr<QVEvent>&) {
    QVTile::onPreRender();
    auto game = QVGameCommon::sharedInstance();
    auto camera = game ? game->camera() : nullptr;
    // The rectangle is passed on anew at every pre-render event, with a default one when there is
    // no camera.
    setRectangleToKeepAlive(camera ? camera->visibleRectangle() : QVHexRect{});
}

// Brings the sync forward for the cached segments. With syncing enabled, those outside the
// keep-alive rectangle expire here instead of being refreshed.
void QVMapDataSource::syncNow() {
    // A segment may leave the cache while syncing; walk a copy.
    for (const auto& segment : cache_->allValues())
        if (segment && !segment->isReleased()) segment->syncNow();
}

void QVMapDataSource::onTownsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto e = std::dynamic_pointer_cast<QVMsgTownsDownloadedEvent>(event);
    if (!e) return;
    notifyMapDataDownloaded({e->towns().begin(), e->towns().end()}, e->isGetMapData(), e->getMapDataTopLeft());
}

void QVMapDataSource::onBuildingsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto e = std::dynamic_pointer_cast<QVMsgBuildingsDownloadedEvent>(event);
    if (!e) return;
    notifyMapDataDownloaded({e->buildings().begin(), e->buildings().end()}, e->isGetMapData(), e->getMapDataTopLeft());
}

void QVMapDataSource::notifyMapDataDownloaded(const std::vector<std::shared_ptr<platform::Object>>& entities, bool isGetMapData,
                                              QVHexPair topLeft) {
    // Each affected segment is listed once, because it later receives the complete entity list and
    // picks out what falls inside it. Duplicates would repeat that whole pass.
    std::vector<std::shared_ptr<QVDynamicMapDataSegment>> affected;
    auto take = [&](const std::shared_ptr<QVDynamicMapDataSegment>& s) {
        if (s && std::find(affected.begin(), affected.end(), s) == affected.end()) affected.push_back(s);
    };
    const std::int64_t n = segmentSize_;
    for (const auto& entity : entities) {
        if (auto town = std::dynamic_pointer_cast<QVTown>(entity)) {
            // Only cached segments count, so walk those (at most the cache's size) rather than
            // the town's square, whose radius comes from the server. Row-major by segment as a
            // walk of the square would find them.
            const std::int64_t r = town->radius();
            if (r < 0) continue;
            // Tests the town's bounding square, which is wider than its hexagon; the segment makes
            // the exact test itself. With segments of 10, a town at x 12 with radius 5 spans 7 to
            // 17 and so touches segments 0 and 1, but not 2, which starts at 20.
            const std::int64_t minX = town->hexX() - r, maxX = town->hexX() + r, minY = town->hexY() - r, maxY = town->hexY() + r;
            std::vector<std::shared_ptr<QVDynamicMapDataSegment>> hits;
            for (const auto& s : cache_->allValues()) {
                if (!s) continue;
                const std::int64_t sx0 = s->segmentX() * n, sy0 = s->segmentY() * n;
                if (sx0 <= maxX && sy0 <= maxY && sx0 + n - 1 >= minX && sy0 + n - 1 >= minY) hits.push_back(s);
            }
            std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
                return a->segmentX() != b->segmentX() ? a->segmentX() < b->segmentX() : a->segmentY() < b->segmentY();
            });
            for (const auto& s : hits) take(s);
        } else if (auto building = std::dynamic_pointer_cast<QVBuilding>(entity)) {
            // Passing false matters: news of a distant building must not create a segment and
            // evict one in use.
            take(getSegmentAtHexX(building->hexX(), building->hexY(), false));
        }
    }
    // An empty entity list reaches no segment, so the pending clear is then left to the reply
    // handler.
    for (const auto& segment : affected) segment->populateMapDataWithEntities(entities, isGetMapData, topLeft);
}

void QVMapDataSource::segmentExpired(const std::shared_ptr<QVDynamicMapDataSegment>& segment) {
    if (!segment) return;
    const std::int32_t key = qv_segment_key(segment->segmentX(), segment->segmentY());
    // Another segment may have taken over the key by now, so the entry goes only if it still holds
    // this one. The release below happens either way.
    if (auto* node = cache_->nodeForKey(key); node && node->val == segment) cache_->removeObjectForKey(key);
    segment->releaseSegment();
}

bool QVMapDataSource::shouldRerequestSegmentOnTimeout(const std::shared_ptr<QVDynamicMapDataSegment>& segment) {
    const std::int64_t n = segmentSize_, sx = segment->segmentX(), sy = segment->segmentY();
    // Both rectangles include their last hex, hence the - 1. Segment 2 of size 10 covers 20 to 29,
    // so a rectangle starting at 29 still keeps it and one starting at 30 does not.
    return sx * n <= keepAliveRect_.maxX && sy * n <= keepAliveRect_.maxY && (sx + 1) * n - 1 >= keepAliveRect_.minX &&
           (sy + 1) * n - 1 >= keepAliveRect_.minY;
}
