#pragma once
// One cached N x N square of the map. It owns the tiles of its hexes, built from the generated
// world, asks the server for the square's live contents (towns, buildings, limited patches),
// applies them and re-syncs on a timer while it stays near the camera. A failed request expires
// the segment after a minute. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/core/QVHexPair.h"
#include "game/map/QVTile.h"
#include "kit/QVTimerManager.h"
#include "platform/Object.h"

class QVDynamicMapDataSegment;
class QVStaticMapDataSource;

struct QVDynamicMapDataSegmentDelegate {
    virtual ~QVDynamicMapDataSegmentDelegate() = default;
    // The segment leaves the cache.
    virtual void segmentExpired(const std::shared_ptr<QVDynamicMapDataSegment>& segment) = 0;
    virtual bool shouldRerequestSegmentOnTimeout(const std::shared_ptr<QVDynamicMapDataSegment>& segment) = 0;
    virtual bool mapSyncEnabled() const = 0;
};

class QVDynamicMapDataSegment : public platform::Object, public QVTimerManagerProtocol, public QVGetMapDataCommandProtocol {
    PLATFORM_CLASS(QVDynamicMapDataSegment)
public:
    static constexpr double kErrorExpirySeconds = 60.0;
    static constexpr double kMinimumSyncSeconds = 60.0;

    // Builds the tiles (all loading), asks the server and adds the local player's own towns.
    static std::shared_ptr<QVDynamicMapDataSegment> initWithSegmentX(std::int32_t sx, std::int32_t sy, std::int32_t segmentSize,
                                                                     const std::shared_ptr<QVStaticMapDataSource>& staticDataSource,
                                                                     const std::weak_ptr<QVDynamicMapDataSegmentDelegate>& delegate);
    ~QVDynamicMapDataSegment() override;

    std::int32_t segmentX() const { return segmentX_; }
    std::int32_t segmentY() const { return segmentY_; }
    std::int32_t segmentSize() const { return segmentSize_; }
    std::int64_t localToWorldX(std::int64_t lx) const { return lx + std::int64_t{segmentSize_} * segmentX_; }
    std::int64_t localToWorldY(std::int64_t ly) const { return ly + std::int64_t{segmentSize_} * segmentY_; }
    std::int64_t worldToLocalX(std::int64_t x) const { return x - std::int64_t{segmentSize_} * segmentX_; }
    std::int64_t worldToLocalY(std::int64_t y) const { return y - std::int64_t{segmentSize_} * segmentY_; }

    std::shared_ptr<QVTile> getTileAtHexX(std::int32_t x, std::int32_t y) const;
    // Writes this segment's tiles into the array's rectangle (not retained by the pointers; the
    // array holds the segment).
    void fillOutTileArray(QVFastUnsafeTileArray& array);

    void requestDataFromServer();
    void serviceDidFinishGetMapDataWithResult(const platform::Value& result) override;
    void serviceDidFinishGetMapDataWithError(const std::string& reason) override;

    void populateMapDataWithEntities(const std::vector<std::shared_ptr<platform::Object>>& entities, bool isGetMapData,
                                     QVHexPair getMapDataTopLeft);
    void populateMapDataWithPlayerTown(const std::shared_ptr<QVTown>& town);
    void populateMapDataWithPlayerTowns(const std::vector<std::shared_ptr<QVTown>>& towns);
    void populateWithLocalPlayerTowns();
    void clearBuildingsAndTowns();

    void startMapSyncTimer();
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;
    void syncNow();

    // Leaves the map for good: both timers are cancelled and late replies are dropped. The data
    // source calls it when the segment leaves the cache.
    void releaseSegment();
    bool isReleased() const { return released_; }

    bool clearBuildingsAndTownsOnNextUpdate() const { return clearOnNextUpdate_; }
    std::uint32_t mapSyncFailedAttempts() const { return mapSyncFailedAttempts_; }
    const std::shared_ptr<QVTimer>& getMapDataTimer() const { return getMapDataTimer_; }
    const std::shared_ptr<QVTimer>& errorTimer() const { return errorTimer_; }

    // Process-wide: segments never call the server (performance runs).
    static bool& offline();
    // Whether the network is up; by default the game's connection manager answers.
    static std::function<bool()>& networkReachable();

private:
    void sync();
    void cancelTimer(std::shared_ptr<QVTimer>& timer);
    std::weak_ptr<QVTimerManagerProtocol> weakTimerDelegate();

    std::vector<std::shared_ptr<QVTile>> tiles_;
    std::int32_t segmentX_ = 0, segmentY_ = 0, segmentSize_ = 0;
    std::weak_ptr<QVDynamicMapDataSegmentDelegate> delegate_;
    bool clearOnNextUpdate_ = false;
    bool released_ = false;
    std::shared_ptr<QVTimer> getMapDataTimer_, errorTimer_;
    std::uint32_t mapSyncFailedAttempts_ = 0;
};
