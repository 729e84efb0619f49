/*
 * Feeds finger positions to a camera in one pass per touch event: scroll or zoom first, glide
 * handling after. While one finger moves, onTouch turns successive positions into velocities and
 * keeps at most two of them; when that finger lifts, their mean becomes the camera's momentum. The
 * samples, the last position and the last time carry this state from one event to the next, with a
 * time of 0 meaning that no earlier move is known.
 */
#include "game/mapview/QVCameraController.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPTouch.h"

PLATFORM_CLASS_IMPL(QVCameraController, platform::Object)

std::shared_ptr<QVCameraController> QVCameraController::initWithSpace(const std::shared_ptr<SPDisplayObject>& space,
                                                                      std::shared_ptr<QVCamera> camera) {
    auto c = std::make_shared<QVCameraController>();
    c->space_ = space;
    c->camera_ = std::move(camera);
    return c;
}

void QVCameraController::onTouch(const SPTouchEvent& event) {
    auto space = space_.lock();
    if (!space || !camera_) return;
    const SPDisplayObject* parent = space->parent();
    const SPTouchSet touches = event.touchesWithTarget(space.get());
    const auto location = [parent](const SPTouch& t) {
        const SPPoint p = t.locationInSpace(parent);
        return QVCameraPoint{p.x, p.y};
    };
    const auto previous = [parent](const SPTouch& t) {
        const SPPoint p = t.previousLocationInSpace(parent);
        return QVCameraPoint{p.x, p.y};
    };

    QVCameraPoint d{0, 0};
    QVCameraPoint p{0, 0};
    if (touches.size() == 1) {
        const SPTouch& t0 = *touches[0];
        p = location(t0);
        // A finger that has not moved counts as its own previous point, which makes the scroll
        // zero.
        const QVCameraPoint q = t0.phase() == SPTouchPhaseMoved ? previous(t0) : p;
        d = {p.x - q.x, p.y - q.y};
    } else if (touches.size() >= 2) {
        const SPTouch& t0 = *touches[0];
        const SPTouch& t1 = *touches[1];
        p = location(t0);
        const QVCameraPoint a = location(t0), b = location(t1), pa = previous(t0), pb = previous(t1);
        const QVCameraPoint m0{(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f};
        const QVCameraPoint m1{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        // Fingers spread from 100 to 150 points apart give 1.5, so a zoom of 2 is requested as 3.
        const float ratio = std::hypot(a.x - b.x, a.y - b.y) / std::hypot(pa.x - pb.x, pa.y - pb.y);
        d = camera_->zoom(camera_->zoom() * ratio, m0, m1);
    }
    camera_->scrollDistance(d);

    if (touches.size() == 1 && touches[0]->phase() == SPTouchPhaseEnded && numRecentTouchVelocities_ > 0) {
        const QVCameraPoint v = camera_->screenToWorldVector(averageOfRecentTouchVelocities());
        // The momentum runs against the finger's velocity and is in map units, not pixels.
        camera_->applyMomentum({-v.x / QVCamera::kPixelsPerUnitX, -v.y / QVCamera::kPixelsPerUnitY});
        lastTouchTime_ = 0;
        clearRecentTouchVelocities();
    }
    if (touches.size() == 1 && touches[0]->phase() == SPTouchPhaseMoved) {
        // A dragging finger holds the map.
        camera_->applyMomentum({0, 0});
        const double timestamp = touches[0]->timestamp();
        // A move of 12 points in 0.02 s logs 600 points per second. Time and position are stored
        // even when the interval is too short for a sample, so the next one is measured from the
        // latest move.
        if (lastTouchTime_ != 0) {
            const double dt = timestamp - lastTouchTime_;
            if (dt > kMinSampleInterval)
                logRecentTouchVelocity({static_cast<float>((p.x - lastTouchPos_.x) / dt), static_cast<float>((p.y - lastTouchPos_.y) / dt)});
        }
        lastTouchTime_ = timestamp;
        lastTouchPos_ = p;
    }
}

void QVCameraController::logRecentTouchVelocity(QVCameraPoint v) {
    for (std::int32_t i = 0; i < numRecentTouchVelocities_; ++i) {
        const QVCameraPoint& r = recentTouchVelocities_[i];
        // A negative dot product means the two moves are more than a right angle apart. After
        // (100, 0), a new (-50, 0) gives -5000, and the average restarts at (-50, 0).
        if (v.x * r.x + v.y * r.y < 0) {
            // The drag reversed: older samples point the wrong way.
            numRecentTouchVelocities_ = 0;
            break;
        }
    }
    // After a reset slot 1 still receives an old sample, but a count of 1 keeps the average from
    // reading it.
    numRecentTouchVelocities_ = std::min(numRecentTouchVelocities_ + 1, 2);
    recentTouchVelocities_[1] = recentTouchVelocities_[0];
    recentTouchVelocities_[0] = v;
}

QVCameraPoint QVCameraController::averageOfRecentTouchVelocities() const {
    if (numRecentTouchVelocities_ == 0) return {0, 0};
    QVCameraPoint sum{0, 0};
    for (std::int32_t i = 0; i < numRecentTouchVelocities_; ++i) sum.x += recentTouchVelocities_[i].x, sum.y += recentTouchVelocities_[i].y;
    return {sum.x / static_cast<float>(numRecentTouchVelocities_), sum.y / static_cast<float>(numRecentTouchVelocities_)};
}
