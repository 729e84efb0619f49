/*
 * Holds the camera position, passes each move through the world bounds, and works out which hexes
 * the screen covers.
 */
#include "game/mapview/QVCamera.h"

#include <algorithm>
#include <limits>

#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVCamera, platform::Object)

std::shared_ptr<QVCamera> QVCamera::initWithScreenWidth(float width, float height) {
    auto c = std::make_shared<QVCamera>();
    c->screenWidth_ = width;
    c->screenHeight_ = height;
    return c;
}

void QVCamera::moveCamera(QVPlanePoint point) {
    if (bounds_) {
        QVBoundsPoint velocity;
        bounds_->boundsCheckWithPosition(point, velocity);
    }
    position_ = point;
}

void QVCamera::setWorldBounds(std::shared_ptr<QVWorldBounds> bounds) {
    bounds_ = std::move(bounds);
    // Repeats the current position so that new bounds apply at once, not at the next move.
    moveCamera(position_);
}

QVHexRect QVCamera::visibleRectangle() const {
    const double halfW = std::max(0.0f, screenWidth_) / kPointsPerHexWidth / 2.0;
    const double halfH = std::max(0.0f, screenHeight_) / (kPointsPerHexWidth / 2.0f) / 2.0;
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (const double cx : {-halfW, halfW}) {
        for (const double cy : {-halfH, halfH}) {
            const double hy = (position_.y + cy) / 0.8660254037844386;
            // Columns shift by half a hex per row, so hx depends on cy too and all four corners
            // are needed. A 1000 x 600 screen at (0, 0) has halves 5 and 6, giving hy of ±6.93, hx
            // of up to ±8.46, and the rectangle (-9, -7)..(9, 7).
            const double hx = position_.x + cx - 0.5 * hy;
            minX = std::min(minX, hx), maxX = std::max(maxX, hx);
            minY = std::min(minY, hy), maxY = std::max(maxY, hy);
        }
    }
    return {qv_to_int32(std::floor(minX)), qv_to_int32(std::floor(minY)), qv_to_int32(std::ceil(maxX)), qv_to_int32(std::ceil(maxY))};
}
