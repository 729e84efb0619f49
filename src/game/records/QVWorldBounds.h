#pragma once
// Where the map camera may go. The camera hands each move's position and velocity to its bounds,
// which may pull the position back and cancel the outward part of the velocity.
#include <cstdint>
#include <memory>

#include "platform/Object.h"

struct QVBoundsPoint {
    float x = 0, y = 0;
};

// The plane point (world point) of a hex.
using QVPlanePoint = QVBoundsPoint;
inline QVPlanePoint qvPlanePointOfHex(std::int32_t hexX, std::int32_t hexY) {
    return {static_cast<float>(hexX + 0.5 * hexY), static_cast<float>(0.8660254037844386 * hexY)};
}

struct QVWorldBounds {
    virtual ~QVWorldBounds() = default;
    // Changes position and velocity in place; answers YES.
    virtual bool boundsCheckWithPosition(QVBoundsPoint& position, QVBoundsPoint& velocity) = 0;
};

// The world disc, in world points (hex widths).
class QVCircularWorldBounds : public platform::Object, public QVWorldBounds {
    PLATFORM_CLASS(QVCircularWorldBounds)
public:
    static std::shared_ptr<QVCircularWorldBounds> initWithRadius(float radius, float centerX, float centerY, bool bounce);
    // A position beyond the circle moves onto it along the ray from the centre, and the radial part
    // of the velocity is dropped. A position at no usable distance (the centre, NaN) stays put.
    bool boundsCheckWithPosition(QVBoundsPoint& position, QVBoundsPoint& velocity) override;

    float radius = 0, centerX = 0, centerY = 0;
    bool bounce = false;
};

class QVRectangularWorldBounds : public platform::Object, public QVWorldBounds {
    PLATFORM_CLASS(QVRectangularWorldBounds)
public:
    static std::shared_ptr<QVRectangularWorldBounds> initWithBounds(float x, float y, float width, float height);
    // Clamps each axis into the rectangle and stops the velocity that points further out.
    bool boundsCheckWithPosition(QVBoundsPoint& position, QVBoundsPoint& velocity) override;

    float x = 0, y = 0, width = 0, height = 0;
};
