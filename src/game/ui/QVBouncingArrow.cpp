/*
 * Places an arrow image beside a target rectangle and moves it on a sine of the time passed in.
 * The owner sets a target and a direction, then calls updateLocation with a running time; the
 * position is worked out afresh on each call, so no animation state builds up.
 */
#include "game/ui/QVBouncingArrow.h"

#include <cmath>

#include "kit/config/XKConfiguration.h"

using platform::ui::Point;

PLATFORM_CLASS_IMPL(QVBouncingArrow, XKImageView)

Point qvBouncingArrowOrigin(const platform::Rect& r, QVArrowSide side, double w, double h, double t, double bounceTime,
                            double bounceDistance) {
    const double wave = bounceTime > 0 ? std::sin(t / bounceTime) : 0;
    // b runs from 0 to bounceDistance and c from -bounceDistance to 0, so the bob moves the arrow
    // off the target's edge and back, not over the target. With distance 10 and wave 0, b is 5 and
    // c is -5.
    const double b = (wave + 1) / 2 * bounceDistance, c = (wave - 1) / 2 * bounceDistance;
    switch (side) {
    case QVArrowSide::BelowTarget: return {r.x + r.width / 2 - w / 2, r.y + r.height + b};
    case QVArrowSide::LeftOfTarget: return {r.x + c - w, r.y + r.height / 2 - h / 2};
    case QVArrowSide::RightOfTarget: return {r.x + r.width + b, r.y + r.height / 2 - h / 2};
    case QVArrowSide::AboveTarget: break;
    }
    return {r.x + r.width / 2 - w / 2, r.y + c - h};
}

void QVBouncingArrow::setBounceTime(double time, double distance) {
    bounceTime = time;
    bounceDistance = distance;
}

void QVBouncingArrow::setDirection(std::int32_t d, bool big) {
    // A repeated direction is skipped only once a configuration is set, so a first call with the
    // defaults 0 and false still loads one.
    if (d == direction && big == isBig && configuration()) return;
    direction = d;
    isBig = big;
    if (const char* name = configurationNameFor(d, big))
        if (auto config = XKConfiguration::configurationNamed(name)) setConfiguration(config);
}

void QVBouncingArrow::pointToRect(const platform::Rect& rect) {
    targetRect = rect;
    const CGSize s = size();
    setOrigin({static_cast<float>(rect.x - s.width / 2), static_cast<float>(rect.y - s.height / 2)});
}

void QVBouncingArrow::updateLocation(double seconds) {
    const CGSize s = size();
    const Point p = qvBouncingArrowOrigin(targetRect, sideFor(direction), s.width, s.height, seconds, bounceTime, bounceDistance);
    XKGraphicLocation l = location();
    l.offset = {static_cast<float>(p.x), static_cast<float>(p.y)};
    l.anchor = {0, 0};
    l.placement = {0, 0};
    setLocation(l);
}
