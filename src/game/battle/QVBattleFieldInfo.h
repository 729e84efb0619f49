#pragma once
// One stack's line of battle in the replay: the screen point of position 0, the direction the line
// runs and how many screen units one simulated unit of distance is. Also the small value types the
// replay's stack views share.
#include <cstdint>
#include <memory>

#include "platform/Object.h"
#include "scenegraph/SPGeometry.h"

struct QVBattleSize {
    float width = 0, height = 0;
    bool operator==(const QVBattleSize&) const = default;
};

// A stack's extent for the camera framing, in the battle's world space.
struct QVBattleBounds {
    float top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const QVBattleBounds&) const = default;
};

// A uniformly drawn whole number in [0, trunc(n)); 0 when that range is empty (n below 1, NaN).
float qvBattleRandomWholeBelow(float n);

class QVBattleFieldInfo : public platform::Object {
    PLATFORM_CLASS(QVBattleFieldInfo)
public:
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kIsometric = 1;
    // The float nearest sqrt(3) / 2.
    static constexpr float kIsometricX = 0.8660254f;

    // Any non-zero orientation is the isometric layout.
    static std::shared_ptr<QVBattleFieldInfo> initWithOrientation(std::int32_t orientation, SPPoint initialOffset,
                                                                  float movementScale);
    QVBattleFieldInfo() = default;

    void addOffset(SPPoint offset);
    // initialOffset + position * movementVector.
    SPPoint getScreenPosition(float position) const;

    std::int32_t orientation() const { return orientation_; }
    bool isIsometric() const { return orientation_ != kHorizontal; }
    float movementScale() const { return movementScale_; }
    SPPoint movementVector() const { return movementVector_; }
    SPPoint initialOffset() const { return initialOffset_; }

private:
    std::int32_t orientation_ = kHorizontal;
    float movementScale_ = 0;
    SPPoint movementVector_{1, 0};
    SPPoint initialOffset_;
};
