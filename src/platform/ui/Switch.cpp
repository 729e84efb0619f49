/*
 * Draws an on/off state as a knob on a rounded track and flips it when a touch ends inside; state
 * changes go through applyLook, which recolours and asks for layout.
 */
#include "platform/ui/Switch.h"

#include <algorithm>

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(Switch, Control)

namespace {
const Color kOffTrack{0.88, 0.88, 0.88, 1.0};
const Color kKnob{1.0, 1.0, 1.0, 1.0};
constexpr double kKnobInset = 2;
}  // namespace

Switch::Switch(const Rect& frame)
    : Control(frame.width > 0 && frame.height > 0 ? frame : Rect{frame.x, frame.y, kWidth, kHeight}) {
    track_ = View::create();
    // Keeps the track and knob from taking touches meant for the switch.
    track_->setUserInteractionEnabled(false);
    knob_ = View::create();
    knob_->setUserInteractionEnabled(false);
    addSubview(track_);
    addSubview(knob_);
    applyLook();
}

void Switch::setOn(bool on, bool) {
    if (on == on_) return;
    on_ = on;
    applyLook();
}

void Switch::setOnTintColor(const Color& color) {
    onTint_ = color;
    applyLook();
}

void Switch::applyLook() {
    track_->setBackgroundColor(on_ ? onTint_ : kOffTrack);
    knob_->setBackgroundColor(kKnob);
    setNeedsLayout();
}

void Switch::layoutSubviews() {
    const Rect b = bounds();
    // At 51 x 31 the knob's side is 31 - 4 = 27, so its x is 2 when off and 51 - 2 - 27 = 22 when
    // on.
    const double side = std::max(0.0, b.height - 2 * kKnobInset);
    track_->setFrame(b);
    track_->setCornerRadius(b.height / 2);
    knob_->setFrame({on_ ? b.width - kKnobInset - side : kKnobInset, kKnobInset, side, side});
    knob_->setCornerRadius(side / 2);
}

void Switch::endTracking(Point p) {
    if (!isEnabled() || !pointInside(p)) return;
    // Flipped before the event goes out, so a handler reading isOn() sees the new state.
    on_ = !on_;
    applyLook();
    sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace platform::ui
