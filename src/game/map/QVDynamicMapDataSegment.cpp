/*
 * Keeps one square of map tiles up to date: tiles are filled from the static source, then towns,
 * buildings and limited resources are laid over them as server data arrives. A reply starts the
 * sync timer, and when that fires the delegate decides whether the square is requested again or
 * expires. A flag set with each request makes the first matching data clear the old towns and
 * buildings, whichever of the two delivery paths brings it. Once released, a segment ignores
 * replies and timers for good.
 */
#include "game/map/QVDynamicMapDataSegment.h"

#include <algorithm>

#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVStaticMapDataSource.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVResourceRecord.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVDynamicMapDataSegment, platform::Object)

namespace {
// Hex steps between two axial offsets, in 64 bits so that server radii cannot wrap.
std::int64_t stepDistance(std::int64_t dx, std::int64_t dy) {
    // Offsets of opposite sign share diagonal steps, so the larger one counts: (3,-2) is 3 steps.
    // With equal signs there is no such shortcut, and (3,2) takes 5.
    const std::int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if ((dx < 0 && 0 < dy) || (dy < 0 && 0 < dx)) return std::max(ax, ay);
    return ax + ay;
}
}  // namespace

bool& QVDynamicMapDataSegment::offline() {
    static bool value = false;
    return value;
}

// Returns a reference to the stored test, so a caller can replace it. The default answers false
// while there is no game or connection manager.
std::function<bool()>& QVDynamicMapDataSegment::networkReachable() {
    static std::function<bool()> test = [] {
        auto game = QVGameCommon::sharedInstance();
        return game && game->connectionManager() && game->connectionManager()->isNetworkReachable();
    };
    return test;
}

std::shared_ptr<QVDynamicMapDataSegment> QVDynamicMapDataSegment::initWithSegmentX(
    std::int32_t sx, std::int32_t sy, std::int32_t n, const std::shared_ptr<QVStaticMapDataSource>& staticDataSource,
    const std::weak_ptr<QVDynamicMapDataSegmentDelegate>& delegate) {
    auto s = std::make_shared<QVDynamicMapDataSegment>();
    s->segmentX_ = sx;
    s->segmentY_ = sy;
    s->segmentSize_ = std::max<std::int32_t>(n, 1);
    s->delegate_ = delegate;
    const std::int32_t size = s->segmentSize_;
    s->tiles_.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), nullptr);
    if (staticDataSource) {
        const QVHexCoord topLeft{qv_wrap_mul(size, sx), qv_wrap_mul(size, sy)};
        // Both corners are inclusive, hence size - 1: with size 20 and sx 3 the tiles run from x
        // 60 to 79.
        staticDataSource->fillOutArrayOfTiles(s->tiles_, topLeft, {qv_wrap_add(topLeft.x, size - 1), qv_wrap_add(topLeft.y, size - 1)});
    }
    // This has to wait until a shared_ptr owns the segment, because the request passes
    // shared_from_this(). When offline, the whole reply handling runs inside this call.
    s->requestDataFromServer();
    // Shows the player's own towns and buildings without waiting for the reply. The pending clear
    // stays set, so the reply still wipes old contents before adding these again.
    s->populateWithLocalPlayerTowns();
    return s;
}

QVDynamicMapDataSegment::~QVDynamicMapDataSegment() {
    if (auto manager = QVTimerManager::timerManager()) {
        if (getMapDataTimer_) manager->cancelTimerEvent(getMapDataTimer_);
        if (errorTimer_) manager->cancelTimerEvent(errorTimer_);
    }
}

std::weak_ptr<QVTimerManagerProtocol> QVDynamicMapDataSegment::weakTimerDelegate() {
    return std::static_pointer_cast<QVTimerManagerProtocol>(sharedAs<QVDynamicMapDataSegment>());
}

void QVDynamicMapDataSegment::cancelTimer(std::shared_ptr<QVTimer>& timer) {
    if (!timer) return;
    if (auto manager = QVTimerManager::timerManager()) manager->cancelTimerEvent(timer);
    timer.reset();
}

void QVDynamicMapDataSegment::releaseSegment() {
    released_ = true;
    cancelTimer(getMapDataTimer_);
    cancelTimer(errorTimer_);
}

std::shared_ptr<QVTile> QVDynamicMapDataSegment::getTileAtHexX(std::int32_t x, std::int32_t y) const {
    const std::int64_t lx = worldToLocalX(x), ly = worldToLocalY(y);
    if (lx < 0 || ly < 0 || lx >= segmentSize_ || ly >= segmentSize_) return nullptr;
    // Row by row with x running fastest: in a segment of size 20, local (3,2) is index 3 + 2 * 20
    // = 43.
    return tiles_[static_cast<std::size_t>(lx + ly * segmentSize_)];
}

void QVDynamicMapDataSegment::fillOutTileArray(QVFastUnsafeTileArray& array) {
    // The overlap of this segment's square and the array's rectangle, in local coordinates.
    const std::int64_t ax0 = worldToLocalX(array.startHexX()), ay0 = worldToLocalY(array.startHexY());
    const std::int64_t lx0 = std::max<std::int64_t>(0, ax0), ly0 = std::max<std::int64_t>(0, ay0);
    const std::int64_t lx1 = std::min<std::int64_t>(segmentSize_, ax0 + array.tilesWidth());
    const std::int64_t ly1 = std::min<std::int64_t>(segmentSize_, ay0 + array.tilesHeight());
    if (lx0 >= lx1 || ly0 >= ly1) return;
    QVTile** out = array.tiles();
    for (std::int64_t ly = ly0; ly < ly1; ++ly) {
        QVTile** row = out + (ly - ay0) * array.tilesWidth() + (lx0 - ax0);
        const std::shared_ptr<QVTile>* from = tiles_.data() + ly * segmentSize_ + lx0;
        for (std::int64_t k = 0; k < lx1 - lx0; ++k) row[k] = from[k].get();
    }
    // The array receives raw pointers, so it must keep this segment, which owns the tiles, alive.
    // Segments that don't overlap have returned before this and are not held.
    array.holdSegment(sharedAs<QVDynamicMapDataSegment>());
}

void QVDynamicMapDataSegment::requestDataFromServer() {
    // Set before the offline branch, since the handler called there reads it.
    clearOnNextUpdate_ = true;
    if (offline()) {
        serviceDidFinishGetMapDataWithResult(platform::Value(platform::Dictionary{}));
        return;
    }
    QVGetMapDataCommand::getMapDataWithDelegate(shared_from_this(), qv_wrap_mul(segmentSize_, segmentX_),
                                                qv_wrap_mul(segmentSize_, segmentY_), segmentSize_, segmentSize_);
}

void QVDynamicMapDataSegment::serviceDidFinishGetMapDataWithResult(const platform::Value& result) {
    // A segment that left the cache (evicted, expired) takes no late reply: it must not restart
    // its timers or touch tiles that a tile array may still show.
    if (released_) return;
    const platform::Value* limited = result.find("limited_resources");
    startMapSyncTimer();
    for (const auto& tile : tiles_)
        if (tile) tile->setIsLoading(false);
    // Still set only if no entities for this request came through populateMapDataWithEntities
    // first. Clearing regardless would wipe the towns and buildings those had just placed.
    if (clearOnNextUpdate_) {
        clearOnNextUpdate_ = false;
        clearBuildingsAndTowns();
    }
    // The clear also removed the local player's own towns and buildings, so they go back before
    // listeners hear that the segment is loaded.
    populateWithLocalPlayerTowns();
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("qvMsgMapSegmentLoaded"));
    // Old limited resources go even when the reply carries no list, so a patch that is no longer
    // reported disappears.
    for (const auto& tile : tiles_)
        if (tile && tile->resource().limited) tile->setResource({});
    if (!limited || !limited->isArray()) return;
    for (const auto& entry : limited->array()) {
        auto record = entry.as<std::shared_ptr<QVResourceRecord>>();
        if (!record || !*record) continue;
        const auto& r = **record;
        if (auto tile = getTileAtHexX(r.hexX, r.hexY)) tile->setResource({qvResourceTypeFromWire(r.resourceType), r.patchLevel, true});
    }
}

void QVDynamicMapDataSegment::serviceDidFinishGetMapDataWithError(const std::string&) {
    if (released_) return;
    // A further error replaces the running timer, so the expiry counts from the latest failure.
    cancelTimer(errorTimer_);
    if (auto manager = QVTimerManager::timerManager())
        errorTimer_ = manager->addEventByTimeInterval(kErrorExpirySeconds, weakTimerDelegate());
}

void QVDynamicMapDataSegment::clearBuildingsAndTowns() {
    for (const auto& tile : tiles_) {
        if (!tile) continue;
        tile->setBuilding(nullptr);
        tile->setTown(nullptr);
    }
}

void QVDynamicMapDataSegment::populateMapDataWithEntities(const std::vector<std::shared_ptr<platform::Object>>& entities,
                                                          bool isGetMapData, QVHexPair topLeft) {
    // Only the answer to a map request for this exact corner may clear the square. Other entities
    // are added on top and leave the flag for the real answer.
    if (clearOnNextUpdate_ && isGetMapData && topLeft.x == qv_wrap_mul(segmentSize_, segmentX_) &&
        topLeft.y == qv_wrap_mul(segmentSize_, segmentY_)) {
        clearOnNextUpdate_ = false;
        clearBuildingsAndTowns();
    }
    for (const auto& entity : entities) {
        if (auto town = std::dynamic_pointer_cast<QVTown>(entity)) {
            populateMapDataWithPlayerTown(town);
        } else if (auto building = std::dynamic_pointer_cast<QVBuilding>(entity)) {
            if (auto tile = getTileAtHexX(building->hexX(), building->hexY())) tile->setBuilding(building);
        }
    }
}

void QVDynamicMapDataSegment::populateMapDataWithPlayerTown(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    const std::int64_t r = town->radius();
    if (r < 0) return;
    const std::int64_t lx = worldToLocalX(town->hexX()), ly = worldToLocalY(town->hexY());
    if (lx + r < 0 || ly + r < 0 || lx - r >= segmentSize_ || ly - r >= segmentSize_) return;
    // Only the offsets that land in this square: a huge radius costs at most N x N steps.
    const std::int64_t i0 = std::max(-r, -lx), i1 = std::min(r, segmentSize_ - 1 - lx);
    const std::int64_t j0 = std::max(-r, -ly), j1 = std::min(r, segmentSize_ - 1 - ly);
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) {
            // Cuts the square of offsets down to a hexagon: radius 1 drops (1,1) and (-1,-1), both
            // 2 steps away, and leaves 7 hexes.
            if (stepDistance(i, j) > r) continue;
            tiles_[static_cast<std::size_t>((lx + i) + (ly + j) * segmentSize_)]->setTown(town);
        }
    }
}

void QVDynamicMapDataSegment::populateMapDataWithPlayerTowns(const std::vector<std::shared_ptr<QVTown>>& towns) {
    for (const auto& town : towns) populateMapDataWithPlayerTown(town);
}

void QVDynamicMapDataSegment::populateWithLocalPlayerTowns() {
    auto player = QVPlayer::localPlayer();
    if (!player) return;
    populateMapDataWithPlayerTowns(player->towns());
    const auto buildings = player->buildings();
    // With false passed here the corner is not looked at, so local data cannot use up the pending
    // clear.
    populateMapDataWithEntities(std::vector<std::shared_ptr<platform::Object>>(buildings.begin(), buildings.end()), false, {0, 0});
}

void QVDynamicMapDataSegment::startMapSyncTimer() {
    const double interval = QVSharedGameProperties::current()->mapSyncInterval.doubleValue(0);
    // Cancelling first keeps at most one sync timer per segment, and it happens even for a
    // released one.
    cancelTimer(getMapDataTimer_);
    if (released_) return;
    // An interval of 45 becomes 60, while 90 stays 90; zero also gives the minimum.
    const double seconds = static_cast<float>(interval) < 60.0f ? kMinimumSyncSeconds : static_cast<float>(interval);
    if (auto manager = QVTimerManager::timerManager())
        getMapDataTimer_ = manager->addEventByTimeInterval(seconds, weakTimerDelegate());
}

void QVDynamicMapDataSegment::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    if (released_ || !timer) return;
    auto self = sharedAs<QVDynamicMapDataSegment>();  // the delegate may drop the last reference
    // Timers are told apart by identity, so one that has since been replaced matches neither
    // member and does nothing. The matching member is reset before any further call, as a fired
    // timer needs no cancelling.
    if (timer == errorTimer_) {
        errorTimer_.reset();
        if (auto d = delegate_.lock()) d->segmentExpired(self);
        return;
    }
    if (timer != getMapDataTimer_) return;
    getMapDataTimer_.reset();
    const auto& reachable = networkReachable();
    // An unreachable network skips one round at most. The first such firing raises the counter to
    // 1 and restarts the timer; the next one syncs whatever the network test says and sets the
    // counter back to 0. An empty test counts as unreachable.
    if ((reachable && reachable()) || mapSyncFailedAttempts_ != 0) {
        mapSyncFailedAttempts_ = 0;
        sync();
        return;
    }
    ++mapSyncFailedAttempts_;
    platform::logInfo("Network is not reachable, skip get_map_data (%u/%d) for segmet [%d,%d]", mapSyncFailedAttempts_, 1,
                      qv_wrap_mul(segmentSize_, segmentX_), qv_wrap_mul(segmentSize_, segmentY_));
    startMapSyncTimer();
}

void QVDynamicMapDataSegment::syncNow() {
    if (released_) return;
    // The pending timer goes first, so it cannot fire a second sync while this one waits for its
    // reply.
    cancelTimer(getMapDataTimer_);
    sync();
}

void QVDynamicMapDataSegment::sync() {
    auto self = sharedAs<QVDynamicMapDataSegment>();
    auto d = delegate_.lock();
    if (d && d->mapSyncEnabled()) {
        // No timer is started on this path: the reply handlers start the next one, and an expired
        // segment needs none.
        if (d->shouldRerequestSegmentOnTimeout(self)) requestDataFromServer();
        else d->segmentExpired(self);
        return;
    }
    // With no delegate, or with syncing switched off, the segment just waits another interval and
    // keeps its contents.
    startMapSyncTimer();
}
