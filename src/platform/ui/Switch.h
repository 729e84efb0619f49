#pragma once
// An on/off switch: a rounded track (the on tint when on, a light grey when off) with a round
// white knob at the end the state names. A tap that ends inside flips the state and sends
// value-changed; a touch that ends outside changes nothing. Setting the state from code sends
// no event. Made without a size it takes its natural 51 x 31 points.
#include <memory>

#include "platform/ui/Control.h"

namespace platform::ui {

class Switch : public Control {
    PLATFORM_CLASS(Switch)
public:
    static constexpr double kWidth = 51, kHeight = 31;

    static std::shared_ptr<Switch> create(const Rect& frame = {}) { return make<Switch>(frame); }
    explicit Switch(const Rect& frame = {});

    bool isOn() const { return on_; }
    // The knob moves at once; there is no slide to watch headless, so `animated` only exists for
    // callers that pass it.
    void setOn(bool on, bool animated = false);

    const Color& onTintColor() const { return onTint_; }
    void setOnTintColor(const Color& color);

    void layoutSubviews() override;
    void endTracking(Point p) override;

    // The parts, for drawing checks.
    const std::shared_ptr<View>& trackView() const { return track_; }
    const std::shared_ptr<View>& knobView() const { return knob_; }

private:
    void applyLook();

    bool on_ = false;
    Color onTint_{0.30, 0.85, 0.39, 1.0};
    std::shared_ptr<View> track_, knob_;
};

}  // namespace platform::ui
