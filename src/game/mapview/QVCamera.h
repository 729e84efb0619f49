#pragma once
// The map camera as the game object uses it: created for the screen, moved to plane points and
// kept inside the world's bounds. Gestures and zoom arrive with the map view.
#include <cmath>
#include <memory>

#include "game/map/QVMapDataSource.h"
#include "platform/Object.h"

class QVCamera : public platform::Object {
    PLATFORM_CLASS(QVCamera)
public:
    static std::shared_ptr<QVCamera> initWithScreenWidth(float width, float height);

    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    QVPlanePoint position() const { return position_; }
    // Moves to the point, limited to the world bounds when there are any.
    void moveCamera(QVPlanePoint point);
    const std::shared_ptr<QVCircularWorldBounds>& worldBounds() const { return bounds_; }
    void setWorldBounds(std::shared_ptr<QVCircularWorldBounds> bounds);

private:
    float screenWidth_ = 0, screenHeight_ = 0;
    QVPlanePoint position_;
    std::shared_ptr<QVCircularWorldBounds> bounds_;
};
