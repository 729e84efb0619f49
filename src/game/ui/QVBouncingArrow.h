#pragma once
// The bouncing pointer arrow that the tutorial and the goal pointer both draw beside a target.
#include <cstdint>

#include "kit/ui/XKImageView.h"
#include "platform/ui/View.h"

// Where the arrow stands relative to its target, pointing at it.
enum class QVArrowSide { RightOfTarget, LeftOfTarget, BelowTarget, AboveTarget };

// The arrow's top-left corner for a target, the arrow's size and a time: it bobs towards the target
// by up to `bounceDistance` on a sine of period 2π × `bounceTime`.
platform::ui::Point qvBouncingArrowOrigin(const platform::Rect& target, QVArrowSide side, double width, double height, double seconds,
                                          double bounceTime, double bounceDistance);

// An arrow that takes the configuration of its direction and size and bobs beside its target. Each
// user numbers its directions its own way: it names their configurations and sides.
class QVBouncingArrow : public XKImageView {
    PLATFORM_CLASS(QVBouncingArrow)
public:
    using XKImageView::XKImageView;

    void setBounceTime(double time, double distance);
    void setDirection(std::int32_t direction, bool big);
    void pointToRect(const platform::Rect& rect);
    // Placed from the top-left corner of its superview, whatever its configuration's anchors say.
    void updateLocation(double seconds);

    platform::Rect targetRect{};
    std::int32_t direction = 0;
    bool isBig = false;
    double bounceTime = 0.4, bounceDistance = 10;

protected:
    virtual const char* configurationNameFor(std::int32_t, bool) const { return nullptr; }
    virtual QVArrowSide sideFor(std::int32_t) const { return QVArrowSide::AboveTarget; }
};
