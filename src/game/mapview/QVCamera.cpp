#include "game/mapview/QVCamera.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVCamera, platform::Object)

std::shared_ptr<QVCamera> QVCamera::initWithScreenWidth(float width, float height) {
    auto c = std::make_shared<QVCamera>();
    c->screenWidth_ = width;
    c->screenHeight_ = height;
    return c;
}

void QVCamera::moveCamera(QVPlanePoint point) {
    if (bounds_ && bounds_->radius >= 0) {
        const double dx = point.x - bounds_->centerX, dy = point.y - bounds_->centerY;
        const double d = std::hypot(dx, dy);
        if (d > bounds_->radius && d > 0) {
            const double k = bounds_->radius / d;
            point = {static_cast<float>(bounds_->centerX + dx * k), static_cast<float>(bounds_->centerY + dy * k)};
        }
    }
    position_ = point;
}

void QVCamera::setWorldBounds(std::shared_ptr<QVCircularWorldBounds> bounds) {
    bounds_ = std::move(bounds);
    moveCamera(position_);
}
