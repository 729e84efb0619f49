/*
 * Routes touches for a layer that takes none itself. pointInside tests the subviews' frames, while
 * hitTest starts from the base class's answer, lets the interactive subviews override it, and
 * turns an answer of this view into null.
 */
#include "game/ui/QVMainView.h"

#include <algorithm>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVMainView, platform::ui::View)

namespace {
using platform::ui::AffineTransform;
using platform::ui::Point;

// The bounding box of a rectangle carried by a transform.
platform::Rect applyTransform(const platform::Rect& r, const AffineTransform& t) {
    const Point corners[4] = {t.apply({r.x, r.y}), t.apply({r.x + r.width, r.y}), t.apply({r.x, r.y + r.height}),
                              t.apply({r.x + r.width, r.y + r.height})};
    // All four corners count, since a rotation can make any of them the extreme one: a 10 by 20
    // rectangle turned a quarter gives a 20 by 10 box.
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point& c : corners) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}
}  // namespace

std::shared_ptr<QVMainView> QVMainView::create(const platform::Rect& frame) { return std::make_shared<QVMainView>(frame); }

bool QVMainView::pointInside(Point p) const {
    for (const auto& child : subviews()) {
        if (child->isUserInteractionEnabled() && platform::ui::rectContains(applyTransform(child->frame(), transform()), p))
            return true;
    }
    return false;
}

std::shared_ptr<platform::ui::View> QVMainView::hitTest(Point p) {
    // A layer that is hidden or takes no touches passes everything, subviews included.
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01) return nullptr;
    std::shared_ptr<platform::ui::View> result = View::hitTest(transform().apply(p));
    // Copy: a hit test may change the tree.
    const auto children = subviews();
    for (const auto& child : children) {
        if (!child->isUserInteractionEnabled()) continue;
        // The loop does not stop at the first hit: a later child lies further in front, so its
        // answer replaces an earlier one.
        if (auto hit = child->hitTest(child->convertFromSuperview(p))) result = hit;
    }
    return result.get() == this ? nullptr : result;
}
