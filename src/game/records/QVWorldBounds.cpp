/*
 * Keeps a moving point inside a disc or a rectangle by changing its position and velocity in
 * place. The disc works along the ray from its centre, while the rectangle treats the two axes
 * separately. Both checks answer true whether or not they changed anything.
 */
#include "game/records/QVWorldBounds.h"

#include <cmath>

#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVCircularWorldBounds, platform::Object)
PLATFORM_CLASS_IMPL(QVRectangularWorldBounds, platform::Object)

std::shared_ptr<QVCircularWorldBounds> QVCircularWorldBounds::initWithRadius(float radius, float centerX, float centerY,
                                                                            bool bounce) {
    auto b = std::make_shared<QVCircularWorldBounds>();
    b->radius = radius;
    b->centerX = centerX;
    b->centerY = centerY;
    b->bounce = bounce;
    return b;
}

bool QVCircularWorldBounds::boundsCheckWithPosition(QVBoundsPoint& p, QVBoundsPoint& v) {
    const float d = qv_point_distance(p.x, p.y, centerX, centerY);
    // Without bounce the disc sets no limit. A NaN distance fails the first comparison and is
    // caught by the next test.
    if (d <= radius || !bounce) return true;
    // At the centre (a negative radius) or with a NaN the direction is undefined: dividing would
    // turn the camera's position into NaN.
    if (!(d > 0) || !std::isfinite(d)) return true;
    const float nx = (p.x - centerX) / d;
    const float ny = (p.y - centerY) / d;
    p.x = centerX + radius * nx;
    p.y = ny * radius + centerY;
    // The speed along the ray; taking it out leaves the motion along the rim. With centre (0, 0),
    // radius 10, position (20, 0) and velocity (3, 4), the point moves to (10, 0) and the velocity
    // becomes (0, 4).
    const float m = nx * v.x + ny * v.y;
    v.x = v.x - nx * m;
    v.y = v.y - ny * m;
    return true;
}

std::shared_ptr<QVRectangularWorldBounds> QVRectangularWorldBounds::initWithBounds(float x, float y, float width, float height) {
    auto b = std::make_shared<QVRectangularWorldBounds>();
    b->x = x;
    b->y = y;
    b->width = width;
    b->height = height;
    return b;
}

namespace {
// For origin 0 and size 10, p = 12 with v = 3 becomes 10 and 0, while v = -3 is kept because it
// leads back inside.
void clampAxis(float& p, float& v, float origin, float size) {
    if (p < origin) {
        p = origin;
        if (v < 0) v = 0;
    } else if (p > origin + size) {
        p = origin + size;
        if (v > 0) v = 0;
    }
}
}  // namespace

bool QVRectangularWorldBounds::boundsCheckWithPosition(QVBoundsPoint& p, QVBoundsPoint& v) {
    clampAxis(p.x, v.x, x, width);
    clampAxis(p.y, v.y, y, height);
    return true;
}
