/*
 * Turns a value within a range into positions for a thumb and two track parts, and turns drags
 * back into values. Value and picture setters update state and ask for layout; layoutSubviews then
 * works out the track, puts the thumb along it and splits the track at the thumb. A drag has to
 * pass through beginTracking first, because the later tracking steps measure against the start it
 * stores.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(Slider, Control)

namespace {
constexpr double kDefaultThumbSide = 24;
constexpr double kDefaultTrackHeight = 4;
const Color kMinimumTrackColor{0.0, 0.48, 1.0, 1.0};
const Color kMaximumTrackColor{0.72, 0.72, 0.72, 1.0};
const Color kThumbColor{1.0, 1.0, 1.0, 1.0};
}  // namespace

Slider::Slider(const Rect& frame) : Control(frame) {
    minTrack_ = ImageView::create();
    maxTrack_ = ImageView::create();
    thumb_ = ImageView::create();
    addSubview(minTrack_);
    addSubview(maxTrack_);
    addSubview(thumb_);
    applyTrackLook(*minTrack_, nullptr, kMinimumTrackColor);
    applyTrackLook(*maxTrack_, nullptr, kMaximumTrackColor);
    applyThumbLook();
}

void Slider::setValue(float value) {
    // NaN is tested first because std::clamp would let it through. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    const float held = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, std::max(minimum_, maximum_));
    if (held == value_) return;
    value_ = held;
    valueDidChange();
}

void Slider::setMinimumValue(float minimum) {
    if (!std::isfinite(minimum)) return;
    minimum_ = minimum;
    // Has to come before the clamp, which needs ordered bounds. With a range of 0 to 1, a new
    // minimum of 5 gives 5 to 5 and a value of 5.
    if (maximum_ < minimum_) maximum_ = minimum_;
    value_ = std::clamp(value_, minimum_, maximum_);
    valueDidChange();
}

void Slider::setMaximumValue(float maximum) {
    if (!std::isfinite(maximum)) return;
    maximum_ = maximum;
    if (minimum_ > maximum_) minimum_ = maximum_;
    value_ = std::clamp(value_, minimum_, maximum_);
    valueDidChange();
}

double Slider::fraction() const {
    // An empty range has no ratio: the thumb rests at the minimum end.
    const double span = double(maximum_) - double(minimum_);
    if (!(span > 0)) return 0;
    return std::clamp((double(value_) - double(minimum_)) / span, 0.0, 1.0);
}

// Only asks for layout; value-changed events come from the tracking methods, so setting from code
// stays silent.
void Slider::valueDidChange() { setNeedsLayout(); }

void Slider::setMinimumTrackImage(PicturePtr picture) {
    minTrackPicture_ = std::move(picture);
    applyTrackLook(*minTrack_, minTrackPicture_, kMinimumTrackColor);
    setNeedsLayout();
}

void Slider::setMaximumTrackImage(PicturePtr picture) {
    maxTrackPicture_ = std::move(picture);
    applyTrackLook(*maxTrack_, maxTrackPicture_, kMaximumTrackColor);
    setNeedsLayout();
}

PicturePtr Slider::thumbImageForState(unsigned state) const {
    if ((state & kControlStateHighlighted) && thumbHighlightedPicture_) return thumbHighlightedPicture_;
    return thumbPicture_;
}

void Slider::setThumbImage(PicturePtr picture, unsigned state) {
    (state & kControlStateHighlighted ? thumbHighlightedPicture_ : thumbPicture_) = std::move(picture);
    // The new picture may be the one now showing, so the look is chosen again at once.
    applyThumbLook();
    setNeedsLayout();
}

void Slider::applyTrackLook(ImageView& view, const PicturePtr& picture, const Color& fallback) {
    view.setPicture(picture);
    // A picture gets a transparent background so the plain colour doesn't show behind it.
    view.setBackgroundColor(picture ? Color{0, 0, 0, 0} : fallback);
}

void Slider::applyThumbLook() {
    const PicturePtr picture = thumbImageForState(isHighlighted() ? kControlStateHighlighted : kControlStateNormal);
    thumb_->setPicture(picture);
    thumb_->setBackgroundColor(picture ? Color{0, 0, 0, 0} : kThumbColor);
    // Half of the default side of 24 is a radius of 12, which makes the square a disc.
    thumb_->setCornerRadius(picture ? 0 : kDefaultThumbSide / 2);
}

Size Slider::currentThumbSize() const {
    // Uses the normal picture even while highlighted, so the thumb's size and its travel don't
    // change in the middle of a drag.
    if (thumbPicture_) return thumbPicture_->size();
    return {kDefaultThumbSide, kDefaultThumbSide};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
    const double h = minTrackPicture_ ? minTrackPicture_->size().height
                                      : maxTrackPicture_ ? maxTrackPicture_->size().height : kDefaultTrackHeight;
    return {b.x, b.y + (b.height - h) / 2, b.width, h};
}

Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, float value) const {
    const Size size = currentThumbSize();
    const double span = double(maximum_) - double(minimum_);
    // Computed from the value passed in, not from value_. A value that is not finite lands at the
    // minimum end. For a track 200 wide, a thumb 24 wide and a fraction of 0.25, x is 0.25 * 176 =
    // 44 past the track's start.
    const double f = span > 0 && std::isfinite(value) ? std::clamp((double(value) - minimum_) / span, 0.0, 1.0) : 0.0;
    return {track.x + f * std::max(0.0, track.width - size.width), b.y + (b.height - size.height) / 2, size.width,
            size.height};
}

void Slider::layoutSubviews() {
    const Rect track = trackRectForBounds(bounds());
    const Rect thumb = thumbRectForBounds(bounds(), track, value_);
    const double middle = thumb.x + thumb.width / 2;
    // The parts meet under the thumb's middle: with the thumb at 44 and 24 wide, they are 56 and
    // 144 wide on a track of 200.
    minTrack_->setFrame({track.x, track.y, std::max(0.0, middle - track.x), track.height});
    maxTrack_->setFrame({middle, track.y, std::max(0.0, track.x + track.width - middle), track.height});
    thumb_->setFrame(thumb);
}

void Slider::setHighlighted(bool highlighted) {
    // Runs first because applyThumbLook reads isHighlighted() to pick the picture.
    Control::setHighlighted(highlighted);
    applyThumbLook();
}

bool Slider::beginTracking(Point p) {
    if (!(maximum_ > minimum_)) return false;  // nothing to pick between
    dragStartX_ = p.x;
    dragStartValue_ = value_;
    return true;
}

bool Slider::continueTracking(Point p) {
    const Rect track = trackRectForBounds(bounds());
    const double travel = track.width - currentThumbSize().width;
    // A thumb as wide as the track has nowhere to go; this also keeps the division below from a
    // zero divisor.
    if (!(travel > 0)) return true;
    // Measured from the drag's start, not the last move, so rounding doesn't add up. With a travel
    // of 176 and a range of 0 to 1, moving 88 adds 0.5.
    const double moved = (p.x - dragStartX_) / travel * (double(maximum_) - double(minimum_));
    const float before = value_;
    setValue(static_cast<float>(dragStartValue_ + moved));
    // Compared after setValue has clamped, so pushing on past an end sends nothing.
    if (continuous_ && value_ != before) sendActionsForControlEvents(kControlEventValueChanged);
    return true;
}

void Slider::endTracking(Point) {
    // Compares with the start of the drag, so going away and back to the same value sends no
    // event.
    if (!continuous_ && value_ != dragStartValue_) sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace platform::ui
