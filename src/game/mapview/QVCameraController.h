#pragma once
// Turns the map view's touches into camera movement: one finger drags the map, two fingers pinch
// about their midpoint, and a released drag glides on with the mean of its last moves. Taps are
// the map view's business.
#include <cstdint>
#include <memory>

#include "game/map/QVCamera.h"
#include "platform/Object.h"

class SPDisplayObject;
class SPTouchEvent;

class QVCameraController : public platform::Object {
    PLATFORM_CLASS(QVCameraController)
public:
    // Moves closer together than this (seconds, a single-precision 0.01) give no velocity sample.
    static constexpr double kMinSampleInterval = static_cast<double>(0.01f);

    // Touches are read in the coordinate space of the space's parent (screen points).
    static std::shared_ptr<QVCameraController> initWithSpace(const std::shared_ptr<SPDisplayObject>& space,
                                                             std::shared_ptr<QVCamera> camera);

    void onTouch(const SPTouchEvent& event);

    void logRecentTouchVelocity(QVCameraPoint velocity);
    QVCameraPoint averageOfRecentTouchVelocities() const;
    void clearRecentTouchVelocities() { numRecentTouchVelocities_ = 0; }
    std::int32_t numRecentTouchVelocities() const { return numRecentTouchVelocities_; }
    double lastTouchTime() const { return lastTouchTime_; }
    const std::shared_ptr<QVCamera>& camera() const { return camera_; }

private:
    std::weak_ptr<SPDisplayObject> space_;
    std::shared_ptr<QVCamera> camera_;
    QVCameraPoint lastTouchPos_;
    double lastTouchTime_ = 0;
    QVCameraPoint recentTouchVelocities_[2];
    std::int32_t numRecentTouchVelocities_ = 0;
};
