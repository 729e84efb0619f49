#pragma once
// The map camera: the plane point shown at the screen centre, the zoom, a scrolling velocity under
// friction, a smooth zoom, a screen shake and a saved position. Every map layer converts between
// world pixels and screen points through it. It steps once per frame on "qvMsgPrePreRender".
//
// Spaces: a plane point is one unit per hex width (hex (x, y) at (x + y/2, 0.866·y)); world pixels
// are plane points times (100, 50); screen points have their origin top left.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/records/QVWorldBounds.h"
#include "platform/Object.h"

class QVEvent;

// An inclusive rectangle of hexes.
struct QVHexRect {
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct QVCameraPoint {
    float x = 0, y = 0;
    bool operator==(const QVCameraPoint&) const = default;
};

class QVCamera : public platform::Object {
    PLATFORM_CLASS(QVCamera)
public:
    // World pixels per plane unit, across and down.
    static constexpr float kPixelsPerUnitX = 100.0f, kPixelsPerUnitY = 50.0f;
    // Deceleration of a glide, plane units per second squared.
    static constexpr float kFriction = 10.0f;

    // Registers for "qvMsgPrePreRender" and joins the registry of live cameras.
    static std::shared_ptr<QVCamera> initWithScreenWidth(float width, float height);
    ~QVCamera() override;

    // The frame step: friction, glide, smooth zoom, shake countdown.
    void update(double seconds);
    void onPrePreRender(QVEvent& event);

    // --- conversions ----------------------------------------------------------------------------
    // The shake is left out here but added by worldToScreenPos, so a round trip during a shake is
    // off by the shake offset.
    QVCameraPoint screenToWorldPos(QVCameraPoint screen) const;
    QVCameraPoint worldToScreenPos(QVCameraPoint world) const;
    QVCameraPoint screenToWorldVector(QVCameraPoint v) const { return {v.x / zoom_, v.y / zoom_}; }
    QVCameraPoint worldToScreenVector(QVCameraPoint v) const { return {v.x * zoom_, v.y * zoom_}; }
    float zoomCorrection() const { return 1.0f / zoom_; }
    // The hexes covering the screen: (left, top) to (right, bottom).
    QVHexRect visibleRectangle() const;

    // --- movement -------------------------------------------------------------------------------
    // Every move ends here: a move to the current position does nothing; any other goes through
    // the bounds, which may change the point and the velocity.
    void moveCamera(QVPlanePoint point);
    void teleportCamera(QVPlanePoint point);
    // A move the world bounds do not limit (the battle replay frames a field outside the world).
    void moveCameraIgnoringBounds(QVPlanePoint point) { position_ = point; }
    void scrollMapDelta(QVPlanePoint delta);
    // A finger's screen vector: the map follows it.
    void scrollDistance(QVCameraPoint screenVector);
    void applyMomentum(QVPlanePoint velocity) { velocity_ = velocity; }
    // The velocity that carries the camera to the point under the frame step's friction.
    void animateCameraTowards(QVPlanePoint target);

    // --- zoom -----------------------------------------------------------------------------------
    float zoom() const { return zoom_; }
    // Clamped to [maxZoom, minZoom]; crossing the interactable level is announced.
    void zoom(float value);
    // Stores the value as it is: no clamp, no events.
    void setZoom(float value) { zoom_ = value; }
    // Applies the clamped zoom and answers the screen vector a pinch scrolls by.
    QVCameraPoint zoom(float value, QVCameraPoint first, QVCameraPoint second);
    void smoothZoomFromPoint(QVPlanePoint from, QVPlanePoint to, float scale, double duration);
    void cancelSmoothZoom() { smoothZoomTotalTime_ = 0; }
    bool isSmoothZoomActive() const { return smoothZoomElapsedTime_ < smoothZoomTotalTime_; }
    void advanceZoom(double seconds);
    static float polynomialConversion(float t);
    bool isZoomedOutPastInteractableLevel() const;

    // --- shake and saved position ---------------------------------------------------------------
    void makeShakeAmp(double amplitude, double cycleTime, double totalTime);
    QVCameraPoint cameraShakeOffsetAtTime(double t) const;
    void saveCameraPosition();
    void resetToSavedPosition();

    // --- state ----------------------------------------------------------------------------------
    QVPlanePoint cameraPos() const { return position_; }
    QVPlanePoint position() const { return position_; }
    QVPlanePoint cameraVelocity() const { return velocity_; }
    float minZoom() const { return minZoom_; }
    float maxZoom() const { return maxZoom_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    double shakeTime() const { return shakeTime_; }
    double smoothZoomTotalTime() const { return smoothZoomTotalTime_; }
    double smoothZoomElapsedTime() const { return smoothZoomElapsedTime_; }
    bool savedPositionValid() const { return savedPositionValid_; }
    bool allowCameraEdgeBounce() const { return allowCameraEdgeBounce_; }
    void setAllowCameraEdgeBounce(bool allow) { allowCameraEdgeBounce_ = allow; }
    const std::shared_ptr<QVWorldBounds>& worldBounds() const { return bounds_; }
    // Replacing the bounds keeps the camera inside the new ones.
    void setWorldBounds(std::shared_ptr<QVWorldBounds> bounds);

    // --- registry -------------------------------------------------------------------------------
    static std::vector<std::shared_ptr<QVCamera>> liveCameras();
    static void setActiveCamera(const std::shared_ptr<QVCamera>& camera);
    static std::shared_ptr<QVCamera> activeCamera();
    void activate();
    bool isActive() const;

private:
    float screenWidth_ = 0, screenHeight_ = 0;
    QVPlanePoint position_, velocity_;
    float zoom_ = 1.0f, minZoom_ = 1.0f, maxZoom_ = 0.25f;
    double smoothZoomTotalTime_ = 0, smoothZoomElapsedTime_ = 0;
    QVPlanePoint smoothZoomStartPoint_, smoothZoomEndPoint_;
    float smoothZoomStartScale_ = 1, smoothZoomEndScale_ = 1;
    QVPlanePoint savedPosition_;
    float savedZoom_ = 1;
    bool savedPositionValid_ = false;
    double shakeTime_ = 0, shakeCycleTime_ = 0, shakeTotalTime_ = 0;
    float shakeAmp_ = 0;
    bool allowCameraEdgeBounce_ = true;
    std::shared_ptr<QVWorldBounds> bounds_;
};

// The game object's camera, (0, 0) without a game or camera.
QVCameraPoint qv_screen_to_world(QVCameraPoint screen);
QVCameraPoint qv_world_to_screen(QVCameraPoint world);
QVCameraPoint qv_screen_vector_to_world(QVCameraPoint v);
