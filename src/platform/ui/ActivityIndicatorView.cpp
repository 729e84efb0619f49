/*
 * Draws a wheel of fading spokes whose phase is worked out from scene time at each draw, so no
 * per-frame state is stored. startAnimating() notes the start time, leadingSpoke() turns the time
 * since then into a spoke number, and drawContent() shades the spokes relative to it. The style
 * fixes both the size and the default colour.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ClassInfo.h"
#include "platform/SceneTime.h"

namespace platform::ui {

namespace {
double sideFor(ActivityIndicatorStyle style) { return style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20; }
}  // namespace

PLATFORM_CLASS_IMPL(ActivityIndicatorView, View)

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorStyle style) {
    return std::make_shared<ActivityIndicatorView>(style);
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(Rect{0, 0, sideFor(style), sideFor(style)}) {
    setUserInteractionEnabled(false);
    setStyle(style);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    // Replaces a colour given through setColor(), so set the style first and the colour
    // afterwards.
    color_ = style == ActivityIndicatorStyle::Gray ? Color{0.5, 0.5, 0.5, 1} : Color{1, 1, 1, 1};
    const double side = sideFor(style);
    setBounds(Rect{bounds().x, bounds().y, side, side});
}

void ActivityIndicatorView::startAnimating() {
    // A second start keeps the first start time, so the wheel does not jump.
    if (animating_) return;
    animating_ = true;
    startTime_ = SceneTime::now();
}

void ActivityIndicatorView::stopAnimating() { animating_ = false; }

int ActivityIndicatorView::leadingSpoke() const {
    if (!animating_) return 0;
    const double turns = std::max(0.0, SceneTime::now() - startTime_);
    // After 1.3 s: floor(15.6) = 15, and 15 mod 12 gives spoke 3. The remainder is taken as a
    // double, so a long run cannot overflow the int.
    return static_cast<int>(std::fmod(std::floor(turns * kSpokes), kSpokes));
}

void ActivityIndicatorView::drawContent(Renderer& renderer, double alpha) {
    if (!animating_ && hidesWhenStopped_) return;
    // The spinner keeps its style's size, centred in the bounds whatever their size: a cover may
    // place its indicator as a rectangle of no size at its centre point.
    const Rect& b = bounds();
    const double radius = sideFor(style_) / 2;
    const AffineTransform base = renderer.matrix();
    const int lead = leadingSpoke();
    const double spokeWidth = std::max(1.0, radius * 0.2), spokeLength = radius * 0.5;
    for (int k = 0; k < kSpokes; ++k) {
        // The leading spoke is opaque; those behind it fade to a quarter.
        const int behind = (lead - k + kSpokes) % kSpokes;
        // With 12 spokes, 0 behind gives 1.0 and 11 behind gives 0.25.
        const double fade = 1.0 - 0.75 * behind / (kSpokes - 1);
        const AffineTransform spoke = AffineTransform::translation(b.x + b.width / 2, b.y + b.height / 2)
                                          .rotated(2 * std::numbers::pi * k / kSpokes);
        // Each spoke starts again from the saved matrix, so rotations do not add up.
        renderer.setMatrix(AffineTransform::concat(spoke, base));
        renderer.fillRect(Rect{-spokeWidth / 2, -radius, spokeWidth, spokeLength}, color_, alpha * fade);
    }
    renderer.setMatrix(base);
}

}  // namespace platform::ui
