#pragma once
// A horizontal slider: a continuous value between a minimum and a maximum, a track in two parts
// (before and after the thumb) and a thumb, each from a picture or a plain default look. Dragging
// moves the value by the finger's travel, wherever the touch started; it sends value-changed while
// it moves (or once at the end when not continuous) and touch-up inside or outside as it ends.
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"

namespace platform::ui {

enum ControlState : unsigned { kControlStateNormal = 0, kControlStateHighlighted = 1 };

class Slider : public Control {
    PLATFORM_CLASS(Slider)
public:
    static std::shared_ptr<Slider> create(const Rect& frame = {}) { return make<Slider>(frame); }
    explicit Slider(const Rect& frame = {});

    float value() const { return value_; }
    // Held to the range; not a number gives the minimum. Sends no event.
    void setValue(float value);
    float minimumValue() const { return minimum_; }
    float maximumValue() const { return maximum_; }
    // Each keeps the range ordered (the other end follows) and the value inside it; values that
    // are not finite are ignored.
    void setMinimumValue(float minimum);
    void setMaximumValue(float maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    // Where the value lies in the range, 0 to 1; 0 when the range is empty.
    double fraction() const;

    const PicturePtr& minimumTrackImage() const { return minTrackPicture_; }
    void setMinimumTrackImage(PicturePtr picture);
    const PicturePtr& maximumTrackImage() const { return maxTrackPicture_; }
    void setMaximumTrackImage(PicturePtr picture);
    // The highlighted state falls back to the normal picture.
    PicturePtr thumbImageForState(unsigned state) const;
    void setThumbImage(PicturePtr picture, unsigned state);

    // The track across the whole width, as high as its picture, centred vertically.
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    // The thumb's picture size (a default without one) along the track at the value.
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value) const;
    Size currentThumbSize() const;

    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;

    bool beginTracking(Point p) override;
    bool continueTracking(Point p) override;
    void endTracking(Point p) override;

    // The parts, for drawing checks.
    const std::shared_ptr<ImageView>& thumbView() const { return thumb_; }

private:
    void valueDidChange();
    void applyTrackLook(ImageView& view, const PicturePtr& picture, const Color& fallback);
    void applyThumbLook();

    float value_ = 0, minimum_ = 0, maximum_ = 1;
    bool continuous_ = true;
    PicturePtr minTrackPicture_, maxTrackPicture_, thumbPicture_, thumbHighlightedPicture_;
    std::shared_ptr<ImageView> minTrack_, maxTrack_, thumb_;
    double dragStartX_ = 0;
    float dragStartValue_ = 0;
};

}  // namespace platform::ui
