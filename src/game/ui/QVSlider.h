#pragma once
// The game's amount picker: a kit wrapper around QVUISlider, skinned from two kit images, telling
// its delegate about value changes and the tutorial about the player letting go. Only a touch on
// or near the thumb moves it; the margin around the thumb is `effectiveThumbSize`. A class-wide
// switch (the tutorial's) lets only the slider of one name take touches.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKImage.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ui/Slider.h"

inline constexpr const char* kTutorialHackNotification = "TutorialHackNotification";

class QVUISlider : public platform::ui::Slider {
    PLATFORM_CLASS(QVUISlider)
public:
    static std::shared_ptr<QVUISlider> create() { return make<QVUISlider>(); }
    explicit QVUISlider(const platform::Rect& frame = {}) : Slider(frame) {}

    // Set by the owning QVSlider: the drawn thumb's size and the touch margin around it.
    CGSize thumbSize{};
    CGSize effectiveThumbSize{};

    // The thumb's rectangle grown by half the margin on every side.
    platform::Rect thumbRect() const;
    // Only touches on the grown thumb; the bare track lets them through to what lies behind.
    std::shared_ptr<View> hitTest(platform::ui::Point p) override;
    bool pointInside(platform::ui::Point p) const override;
    // A drag starts only within one margin width of the thumb's centre.
    bool beginTracking(platform::ui::Point p) override;
};

class QVSlider : public XKWrapperView {
    PLATFORM_CLASS(QVSlider)
public:
    static std::shared_ptr<QVSlider> create() { return make<QVSlider>(); }
    using XKWrapperView::XKWrapperView;
    ~QVSlider() override;

    const std::shared_ptr<QVUISlider>& slider() const { return slider_; }
    void setSlider(std::shared_ptr<QVUISlider> slider);
    std::shared_ptr<XKImage> baseImage, thumbImage;
    CGSize effectiveThumbSize{};

    // Read from and written to the inner slider (0 without one).
    float value() const { return slider_ ? slider_->value() : 0; }
    void setValue(float v) { if (slider_) slider_->setValue(v); }
    float minimumValue() const { return slider_ ? slider_->minimumValue() : 0; }
    void setMinimumValue(float v) { if (slider_) slider_->setMinimumValue(v); }
    float maximumValue() const { return slider_ ? slider_->maximumValue() : 0; }
    void setMaximumValue(float v) { if (slider_) slider_->setMaximumValue(v); }

    // Called with "sliderValueChanged:" and the inner slider when its class answers that.
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }

    void sliderValueChanged(const std::vector<platform::Value>& args);
    void sliderUserInputDone();

    // Passed on to the inner slider.
    void addTarget(const std::shared_ptr<platform::Object>& target, const std::string& action, unsigned events);
    void removeTarget(const platform::Object* target, const std::string& action, unsigned events);

    void layoutSubviews() override;
    bool pointInside(Point p) const override;
    void setState(unsigned state) override;

    // The tutorial's switch: while on, only the slider named `exceptNamed` takes touches. The
    // state of every kit view of the open dialogs is applied again.
    static void setAllDisabled(bool disabled, const std::string& exceptNamed);
    static bool allDisabled();

private:
    void unregister();
    // The inner slider takes touches when enabled and not switched off by the tutorial.
    void applyTouchRule(unsigned state);
    std::shared_ptr<QVUISlider> slider_;
    std::weak_ptr<platform::Object> delegate_;
};
