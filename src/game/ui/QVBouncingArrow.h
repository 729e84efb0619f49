#pragma once
// The bouncing pointer arrow that the tutorial and the goal pointer both draw beside a target.
#include "kit/ui/XKView.h"
#include "platform/ui/View.h"

// Where the arrow stands relative to its target, pointing at it.
enum class QVArrowSide { RightOfTarget, LeftOfTarget, BelowTarget, AboveTarget };

// The arrow's top-left corner for a target, the arrow's size and a time: it bobs towards the target
// by up to `bounceDistance` on a sine of period 2π × `bounceTime`.
platform::ui::Point qvBouncingArrowOrigin(const platform::Rect& target, QVArrowSide side, double width, double height, double seconds,
                                          double bounceTime, double bounceDistance);

// Places the arrow there, from the top-left corner of its superview whatever its configuration's anchors say.
void qvPlaceBouncingArrow(XKView& arrow, const platform::Rect& target, QVArrowSide side, double seconds, double bounceTime,
                          double bounceDistance);
