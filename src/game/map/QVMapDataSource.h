#pragma once
// The world's map data as the game object sizes and drives it: one source per world, with its
// segment edge and cache capacity, periodic server re-requests switched on and off, and an
// immediate re-request. The segment cache and the dynamic segments arrive with the map view.
#include <cstdint>
#include <memory>

#include "game/map/QVWorld.h"
#include "platform/Object.h"

class QVMapDataSource : public platform::Object {
    PLATFORM_CLASS(QVMapDataSource)
public:
    static std::shared_ptr<QVMapDataSource> initWithWorld(std::shared_ptr<QVWorld> world, std::int32_t segmentSize,
                                                          std::int32_t cacheSize);

    const std::shared_ptr<QVWorld>& world() const { return world_; }
    std::int32_t segmentSize() const { return segmentSize_; }
    std::int32_t cacheSize() const { return cacheSize_; }
    bool mapSyncEnabled() const { return mapSyncEnabled_; }
    void setMapSyncEnabled(bool enabled) { mapSyncEnabled_ = enabled; }
    // Every cached dynamic segment re-requests its contents now.
    void syncNow();
    std::int32_t syncCount() const { return syncCount_; }

private:
    std::shared_ptr<QVWorld> world_;
    std::int32_t segmentSize_ = 0, cacheSize_ = 0, syncCount_ = 0;
    bool mapSyncEnabled_ = false;
};

// Circular camera bounds around a plane point.
class QVCircularWorldBounds : public platform::Object {
    PLATFORM_CLASS(QVCircularWorldBounds)
public:
    static std::shared_ptr<QVCircularWorldBounds> initWithRadius(float radius, float centerX, float centerY, bool bounce);
    float radius = 0, centerX = 0, centerY = 0;
    bool bounce = false;
};

// The plane point of a hex.
struct QVPlanePoint {
    float x = 0, y = 0;
};
inline QVPlanePoint qvPlanePointOfHex(std::int32_t hexX, std::int32_t hexY) {
    return {static_cast<float>(hexX + 0.5 * hexY), static_cast<float>(0.8660254037844386 * hexY)};
}
