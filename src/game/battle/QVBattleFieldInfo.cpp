/*
 * Maps a position on a straight battle line to a screen point by stepping from an origin along a
 * direction chosen once from the orientation, and supplies a random draw that is independent of
 * any line.
 */
#include "game/battle/QVBattleFieldInfo.h"

#include <cmath>
#include <algorithm>
#include <random>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVBattleFieldInfo, platform::Object)

std::shared_ptr<QVBattleFieldInfo> QVBattleFieldInfo::initWithOrientation(std::int32_t orientation, SPPoint initialOffset,
                                                                          float movementScale) {
    auto info = std::make_shared<QVBattleFieldInfo>();
    info->orientation_ = orientation;
    info->initialOffset_ = initialOffset;
    info->movementScale_ = movementScale;
    // Both directions have a length of about 1, so a position covers the same screen distance in
    // either layout. Position 100 from (0, 0) gives (100, 0) or about (86.6, -50).
    info->movementVector_ = orientation == kHorizontal ? SPPoint(1, 0) : SPPoint(kIsometricX, -0.5f);
    return info;
}

void QVBattleFieldInfo::addOffset(SPPoint offset) {
    initialOffset_.x += offset.x;
    initialOffset_.y += offset.y;
}

// movementScale_ is not applied here, so the position must already be in screen units.
SPPoint QVBattleFieldInfo::getScreenPosition(float position) const {
    return {initialOffset_.x + position * movementVector_.x, initialOffset_.y + position * movementVector_.y};
}

float qvBattleRandomWholeBelow(float n) {
    static std::minstd_rand engine{std::random_device{}()};
    const float whole = std::trunc(n);
    // Written as a negation so that NaN, which fails every comparison, also returns 0.
    if (!(whole >= 1)) return 0;
    // Hitboxes are small; the cap only keeps a corrupt size from overflowing the draw.
    const auto top = static_cast<long long>(std::min(whole, 1.0e9f)) - 1;
    return static_cast<float>(std::uniform_int_distribution<long long>(0, top)(engine));
}
