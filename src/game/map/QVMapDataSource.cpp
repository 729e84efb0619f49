#include "game/map/QVMapDataSource.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVMapDataSource, platform::Object)
PLATFORM_CLASS_IMPL(QVCircularWorldBounds, platform::Object)

std::shared_ptr<QVMapDataSource> QVMapDataSource::initWithWorld(std::shared_ptr<QVWorld> world, std::int32_t segmentSize,
                                                                std::int32_t cacheSize) {
    auto s = std::make_shared<QVMapDataSource>();
    s->world_ = std::move(world);
    s->segmentSize_ = segmentSize;
    s->cacheSize_ = cacheSize;
    return s;
}

void QVMapDataSource::syncNow() { ++syncCount_; }

std::shared_ptr<QVCircularWorldBounds> QVCircularWorldBounds::initWithRadius(float radius, float centerX, float centerY,
                                                                            bool bounce) {
    auto b = std::make_shared<QVCircularWorldBounds>();
    b->radius = radius;
    b->centerX = centerX;
    b->centerY = centerY;
    b->bounce = bounce;
    return b;
}
