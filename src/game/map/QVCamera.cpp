/*
 * Moves the map camera frame by frame and converts between screen points and world pixels. The
 * pre-render event drives update, which slows the velocity, glides by it, advances a smooth zoom
 * and counts down the shake. Scrolling, gliding and restoring go through moveCamera, where the
 * world bounds can correct both position and velocity. Zoom changes made here pass through the
 * one-argument zoom, which clamps them and announces crossings of the interactable level. Live
 * cameras and the active one are held weakly, so neither list keeps a camera alive.
 */
#include "game/map/QVCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVGameCommon.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVCamera, platform::Object)

namespace {
std::vector<std::weak_ptr<QVCamera>>& registry() {
    static std::vector<std::weak_ptr<QVCamera>> cameras;
    return cameras;
}
std::weak_ptr<QVCamera>& activeSlot() {
    // Being weak, the slot makes activeCamera() answer null once the camera is destroyed.
    static std::weak_ptr<QVCamera> active;
    return active;
}
float interactableLevel() {
    return QVSharedGameProperties::current()->interactableZoomLevel;
}
}  // namespace

std::shared_ptr<QVCamera> QVCamera::initWithScreenWidth(float width, float height) {
    auto c = std::make_shared<QVCamera>();
    c->screenWidth_ = width;
    c->screenHeight_ = height;
    // The names follow distance, not size: minZoom_ (1.0) is the larger value and the nearest
    // view, maxZoom_ (0.25) the farthest.
    c->zoom_ = c->minZoom_;
    QVBroadcaster::sharedInstance().addEventListener(&QVCamera::onPrePreRender, c, QVMsgPrePreRenderEvent::kType);
    auto& list = registry();
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(c);
    return c;
}

QVCamera::~QVCamera() {
    // When the last shared_ptr releases the camera, its own weak entry has already expired, so the
    // expired() test is what removes it.
    std::erase_if(registry(), [this](const auto& w) { return w.expired() || w.lock().get() == this; });
}

void QVCamera::onPrePreRender(QVEvent& event) {
    if (auto* e = dynamic_cast<QVMsgPrePreRenderEvent*>(&event)) update(e->seconds());
}

void QVCamera::update(double seconds) {
    const float dt = static_cast<float>(seconds);
    const float speed = qv_vector_length(velocity_.x, velocity_.y);
    // The loss of speed has a constant part and one that grows with speed. At speed 10 and dt 0.1
    // it is 0.1·10 + 0.1·10 = 2, leaving speed 8 and a glide of 0.8 units this frame.
    const float friction = dt * kFriction + dt * speed;
    // Stopping here keeps friction from reversing the motion, and a speed of 0 never reaches the
    // divisions below.
    if (speed <= friction) {
        velocity_ = {0, 0};
    } else {
        velocity_.x -= friction * velocity_.x / speed;
        velocity_.y -= friction * velocity_.y / speed;
    }
    scrollMapDelta({dt * velocity_.x, dt * velocity_.y});
    advanceZoom(seconds);
    shakeTime_ = std::max(shakeTime_ - seconds, 0.0);
}

QVCameraPoint QVCamera::screenToWorldPos(QVCameraPoint s) const {
    // The offset from the screen centre is divided by the zoom. With position x 2, zoom 0.5 and a
    // screen 1000 wide, screen x 600 gives 200 + 100 / 0.5 = 400.
    return {position_.x * kPixelsPerUnitX + (s.x - screenWidth_ * 0.5f) / zoom_,
            position_.y * kPixelsPerUnitY + (s.y - screenHeight_ * 0.5f) / zoom_};
}

QVCameraPoint QVCamera::worldToScreenPos(QVCameraPoint w) const {
    const QVCameraPoint shake = cameraShakeOffsetAtTime(shakeTime_);
    return {(w.x - position_.x * kPixelsPerUnitX) * zoom_ + screenWidth_ * 0.5f + shake.x,
            (w.y - position_.y * kPixelsPerUnitY) * zoom_ + screenHeight_ * 0.5f + shake.y};
}

QVHexRect QVCamera::visibleRectangle() const {
    const QVCameraPoint tl = screenToWorldPos({0, 0});
    const QVCameraPoint br = screenToWorldPos({screenWidth_, screenHeight_});
    const float tlx = tl.x / kPixelsPerUnitX, tly = tl.y / kPixelsPerUnitY;
    const float brx = br.x / kPixelsPerUnitX, bry = br.y / kPixelsPerUnitY;
    const std::int32_t top = qv_world_y_to_hex_row(tly);
    const std::int32_t bottom = qv_wrap_add(qv_world_y_to_hex_row(bry), 1);
    // Columns shift left by half a hex per row downward: the leftmost is on the lowest row.
    const std::int32_t left = qv_world_x_to_hex_column(tlx, bottom);
    // At a fixed plane x the column is about x - row/2, so the rightmost one is on the top row: x
    // 10 gives column 9 at row 2 but 5 at row 10. The added 1 widens the edge by a hex.
    const std::int32_t right = qv_wrap_add(qv_world_x_to_hex_column(brx, top), 1);
    return {left, top, right, bottom};
}

void QVCamera::moveCamera(QVPlanePoint point) {
    if (point.x == position_.x && point.y == position_.y) return;
    if (bounds_) bounds_->boundsCheckWithPosition(point, velocity_);
    position_ = point;
}

void QVCamera::teleportCamera(QVPlanePoint point) {
    moveCamera(point);
    // Cleared after the move, so a velocity the bounds may have set during it is dropped too.
    velocity_ = {0, 0};
}

void QVCamera::scrollMapDelta(QVPlanePoint delta) { moveCamera({position_.x + delta.x, position_.y + delta.y}); }

void QVCamera::scrollDistance(QVCameraPoint screenVector) {
    // The camera moves against the finger so that the map moves with it: 50 points to the right at
    // zoom 0.5 is -100 world pixels, or -1 plane unit.
    const QVCameraPoint w = screenToWorldVector({-screenVector.x, -screenVector.y});
    scrollMapDelta({w.x / kPixelsPerUnitX, w.y / kPixelsPerUnitY});
}

void QVCamera::animateCameraTowards(QVPlanePoint target) {
    const float dx = target.x - position_.x, dy = target.y - position_.y;
    const float length = qv_vector_length(dx, dy);
    // At the target there is no direction to normalize; the present velocity stays as it is.
    if (length == 0) return;
    // This is v = sqrt(2·a·d) for constant deceleration, raised by a fifth: a distance of 20 gives
    // sqrt(400) = 20, then 24.
    const float speed = std::sqrt(2.0f * kFriction * length) * 1.2f;
    velocity_ = {dx / length * speed, dy / length * speed};
}

void QVCamera::zoom(float value) {
    const float clamped = std::min(minZoom_, std::max(maxZoom_, value));
    if (clamped == zoom_) return;
    const float level = interactableLevel();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    // Events go out before zoom_ changes, so a listener that reads zoom() still gets the old
    // value. Landing exactly on the level announces nothing; leaving it announces the direction
    // taken. With level 0.5, going 0.6 to 0.5 is silent and 0.5 to 0.4 sends the zoomed-out event.
    if (zoom_ >= level && clamped < level) broadcaster.dispatchEvent(QVEvent::create("qvMsgZoomedOutPastHexGridLevel"));
    if (zoom_ <= level && clamped > level) broadcaster.dispatchEvent(QVEvent::create("qvMsgZoomedInPastHexGridLevel"));
    zoom_ = clamped;
}

QVCameraPoint QVCamera::zoom(float value, QVCameraPoint first, QVCameraPoint second) {
    // std::max/min with a NaN first argument answer the other one: an undefined ratio ends at
    // the far zoom and an infinite one at the near zoom, never at NaN.
    const float clamped = std::min(minZoom_, std::max(maxZoom_, value));
    // Must be read before the next call overwrites zoom_, since the scroll vector depends on the
    // ratio of new to old.
    const float old = zoom_;
    zoom(clamped);
    // In screen points at the new zoom: the world point that was under the first point ends under
    // the second. (1/new - 1/old) alone would be world pixels, and the point would drift.
    const float g = old > 0 && std::isfinite(old) ? 1.0f - zoom_ / old : 0.0f;
    // Going from zoom 1 to 0.5 on a screen 1000 wide with both points at x 700, g is 0.5 and the
    // answer is 0.5·200 = 100. Unscrolled, the point would sit at 600. The scroll itself is left
    // to the caller.
    return {(second.x - first.x) + g * (first.x - screenWidth_ * 0.5f),
            (second.y - first.y) + g * (first.y - screenHeight_ * 0.5f)};
}

void QVCamera::smoothZoomFromPoint(QVPlanePoint from, QVPlanePoint to, float scale, double duration) {
    smoothZoomTotalTime_ = duration;
    smoothZoomElapsedTime_ = 0;
    smoothZoomStartPoint_ = from;
    smoothZoomEndPoint_ = to;
    // Reciprocals are stored so that the blend runs evenly in world pixels per screen point:
    // halfway between zoom 1 and 0.25 is 2.5, a zoom of 0.4. The target scale must not be 0.
    smoothZoomStartScale_ = 1.0f / zoom_;
    smoothZoomEndScale_ = 1.0f / scale;
}

// A strong ease-out from 0 to 1: a tenth of the time already covers 1 - 0.9^10, about 0.65 of the
// way.
float QVCamera::polynomialConversion(float t) { return 1.0f - std::pow(1.0f - t, 10.0f); }

void QVCamera::advanceZoom(double seconds) {
    if (!(smoothZoomTotalTime_ > 0)) return;
    // Progress before this frame (c) and after it (u) are both needed, because the step is applied
    // as a difference. Other scrolling or zooming during the run is thus kept, not overwritten.
    const float c = polynomialConversion(static_cast<float>(smoothZoomElapsedTime_ / smoothZoomTotalTime_));
    smoothZoomElapsedTime_ = std::min(smoothZoomElapsedTime_ + seconds, smoothZoomTotalTime_);
    const float u = polynomialConversion(static_cast<float>(smoothZoomElapsedTime_ / smoothZoomTotalTime_));
    const auto lerp = [](float a, float b, float t) { return a * (1.0f - t) + b * t; };
    const QVPlanePoint pc{lerp(smoothZoomStartPoint_.x, smoothZoomEndPoint_.x, c), lerp(smoothZoomStartPoint_.y, smoothZoomEndPoint_.y, c)};
    const QVPlanePoint pu{lerp(smoothZoomStartPoint_.x, smoothZoomEndPoint_.x, u), lerp(smoothZoomStartPoint_.y, smoothZoomEndPoint_.y, u)};
    const float sc = lerp(smoothZoomStartScale_, smoothZoomEndScale_, c);
    const float su = lerp(smoothZoomStartScale_, smoothZoomEndScale_, u);
    const QVCameraPoint screenC = worldToScreenPos({pc.x * kPixelsPerUnitX, pc.y * kPixelsPerUnitY});
    const QVCameraPoint screenU = worldToScreenPos({pu.x * kPixelsPerUnitX, pu.y * kPixelsPerUnitY});
    // Scales are reciprocal zooms, hence old over new: from scale 1 to 2 the zoom is multiplied by
    // 1/2.
    zoom(zoom_ * sc / su, screenC, screenU);
    scrollMapDelta({pc.x - pu.x, pc.y - pu.y});
    // The std::min above stores the total itself at the end, so exact equality is reliable.
    // Zeroing both times makes the guard at the top stop further steps.
    if (smoothZoomElapsedTime_ == smoothZoomTotalTime_) smoothZoomElapsedTime_ = smoothZoomTotalTime_ = 0;
}

// A zoom exactly on the level already counts as zoomed out here.
bool QVCamera::isZoomedOutPastInteractableLevel() const { return zoom_ <= interactableLevel(); }

void QVCamera::makeShakeAmp(double amplitude, double cycleTime, double totalTime) {
    shakeAmp_ = static_cast<float>(amplitude);
    shakeCycleTime_ = cycleTime;
    shakeTotalTime_ = totalTime;
    shakeTime_ = totalTime;
}

QVCameraPoint QVCamera::cameraShakeOffsetAtTime(double t) const {
    if (t == 0 || shakeAmp_ == 0) return {0, 0};
    // t is the time left, so the radius shrinks linearly to nothing. Amplitude 8, total 2 and
    // cycle 0.5 give, at t = 1, radius 4 and angle 4π, an offset of about (4, 0).
    const float a = static_cast<float>(shakeAmp_ * t / shakeTotalTime_);
    const float angle = static_cast<float>(t / shakeCycleTime_ * 2.0 * std::numbers::pi);
    return {a * std::cos(angle), a * std::sin(angle)};
}

void QVCamera::saveCameraPosition() {
    savedPosition_ = position_;
    savedZoom_ = zoom_;
    savedPositionValid_ = true;
}

void QVCamera::resetToSavedPosition() {
    if (!savedPositionValid_) return;
    // One save serves one reset; a second call does nothing until saveCameraPosition runs again.
    savedPositionValid_ = false;
    moveCamera(savedPosition_);
    zoom(savedZoom_);
}

void QVCamera::setWorldBounds(std::shared_ptr<QVWorldBounds> bounds) {
    bounds_ = std::move(bounds);
    if (!bounds_) return;
    // Checked directly because moveCamera returns early for an unchanged position and would never
    // consult the new bounds.
    QVPlanePoint p = position_;
    bounds_->boundsCheckWithPosition(p, velocity_);
    position_ = p;
}

std::vector<std::shared_ptr<QVCamera>> QVCamera::liveCameras() {
    std::vector<std::shared_ptr<QVCamera>> out;
    // The answer holds strong pointers, so the listed cameras stay alive as long as the caller
    // keeps it.
    for (const auto& w : registry())
        if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
}

void QVCamera::setActiveCamera(const std::shared_ptr<QVCamera>& camera) { activeSlot() = camera; }
std::shared_ptr<QVCamera> QVCamera::activeCamera() { return activeSlot().lock(); }
void QVCamera::activate() { activeSlot() = sharedAs<QVCamera>(); }
bool QVCamera::isActive() const { return activeSlot().lock().get() == this; }

namespace {
// The free conversions below use the game object's camera, which need not be the one in the active
// slot.
std::shared_ptr<QVCamera> gameCamera() {
    auto game = QVGameCommon::sharedInstance();
    return game ? game->camera() : nullptr;
}
}  // namespace

QVCameraPoint qv_screen_to_world(QVCameraPoint screen) {
    auto c = gameCamera();
    return c ? c->screenToWorldPos(screen) : QVCameraPoint{};
}
QVCameraPoint qv_world_to_screen(QVCameraPoint world) {
    auto c = gameCamera();
    return c ? c->worldToScreenPos(world) : QVCameraPoint{};
}
QVCameraPoint qv_screen_vector_to_world(QVCameraPoint v) {
    auto c = gameCamera();
    return c ? c->screenToWorldVector(v) : QVCameraPoint{};
}
