#pragma once
// The map camera as the game object uses it: created for the screen, moved to plane points and
// kept inside the world's bounds. Gestures and zoom arrive with the map view.
#include <cmath>
#include <cstdint>
#include <memory>

#include "game/map/QVWorldBounds.h"
#include "platform/Object.h"

// An inclusive rectangle of hexes.
struct QVHexRect {
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class QVCamera : public platform::Object {
    PLATFORM_CLASS(QVCamera)
public:
    // One world point (hex width) spans this many screen points across, and half as many down.
    static constexpr float kPointsPerHexWidth = 100.0f;

    static std::shared_ptr<QVCamera> initWithScreenWidth(float width, float height);

    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    QVPlanePoint position() const { return position_; }
    // Moves to the point, through the world bounds when there are any.
    void moveCamera(QVPlanePoint point);
    const std::shared_ptr<QVWorldBounds>& worldBounds() const { return bounds_; }
    void setWorldBounds(std::shared_ptr<QVWorldBounds> bounds);
    // The hexes the screen shows around the position (the bounding box of its four corners).
    QVHexRect visibleRectangle() const;

private:
    float screenWidth_ = 0, screenHeight_ = 0;
    QVPlanePoint position_;
    std::shared_ptr<QVWorldBounds> bounds_;
};
