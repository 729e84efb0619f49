#include "game/ui/QVBouncingArrow.h"

#include <cmath>

using platform::ui::Point;

Point qvBouncingArrowOrigin(const platform::Rect& r, QVArrowSide side, double w, double h, double t, double bounceTime,
                            double bounceDistance) {
    const double wave = bounceTime > 0 ? std::sin(t / bounceTime) : 0;
    const double b = (wave + 1) / 2 * bounceDistance, c = (wave - 1) / 2 * bounceDistance;
    switch (side) {
    case QVArrowSide::BelowTarget: return {r.x + r.width / 2 - w / 2, r.y + r.height + b};
    case QVArrowSide::LeftOfTarget: return {r.x + c - w, r.y + r.height / 2 - h / 2};
    case QVArrowSide::RightOfTarget: return {r.x + r.width + b, r.y + r.height / 2 - h / 2};
    case QVArrowSide::AboveTarget: break;
    }
    return {r.x + r.width / 2 - w / 2, r.y + c - h};
}

void qvPlaceBouncingArrow(XKView& arrow, const platform::Rect& target, QVArrowSide side, double seconds, double bounceTime,
                          double bounceDistance) {
    const CGSize s = arrow.size();
    const Point p = qvBouncingArrowOrigin(target, side, s.width, s.height, seconds, bounceTime, bounceDistance);
    XKGraphicLocation l = arrow.location();
    l.offset = {static_cast<float>(p.x), static_cast<float>(p.y)};
    l.anchor = {0, 0};
    l.placement = {0, 0};
    arrow.setLocation(l);
}
