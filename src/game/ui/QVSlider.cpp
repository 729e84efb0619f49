/*
 * Wraps an inner slider that accepts touches only around its thumb. Each layout pushes the images,
 * the thumb size and the touch margin down into the inner slider and registers the wrapper as its
 * target. Value changes then travel from the inner slider to the wrapper and on to a weakly held
 * delegate, while the end of a touch becomes a notification. One switch shared by the whole class
 * can block touches on every slider except those of one name, and it is combined with each
 * slider's own disabled state.
 */
#include "game/ui/QVSlider.h"

#include <cmath>

#include "game/ui/QVButton.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

using platform::ui::Point;
using platform::ui::kControlEventTouchUpInside;
using platform::ui::kControlEventTouchUpOutside;
using platform::ui::kControlEventValueChanged;

namespace {
constexpr const char* kValueChangedAction = "sliderValueChanged:";
constexpr const char* kInputDoneAction = "sliderUserInputDone:";

struct SwitchState {
    bool allDisabled = false;
    std::string exception;
};
// One state serves all sliders. As a function-local static it is built at the first call, so it
// does not depend on the order in which static objects are initialised.
SwitchState& switchState() {
    static SwitchState s;
    return s;
}

// The bounds grown by half the margin on every side.
platform::Rect grown(const platform::Rect& r, const CGSize& margin) {
    // An infinite or NaN margin counts as 0, which keeps the rectangle finite. A rectangle at
    // (100, 0) of 40 by 40 with a margin of 20 by 10 becomes (90, -5) of 60 by 50.
    const double w = std::isfinite(margin.width) ? margin.width : 0, h = std::isfinite(margin.height) ? margin.height : 0;
    return {r.x - w / 2, r.y - h / 2, r.width + w, r.height + h};
}

void describeUISlider(platform::ClassInfo& i) {
    xkDescribeViewKeys(i);
    using S = QVUISlider;
    i.addProperty(xk::makeProperty<S, float>("value", [](const S& s) { return s.value(); }, [](S& s, float v) { s.setValue(v); }));
    i.addProperty(xk::makeProperty<S, float>("minimumValue", [](const S& s) { return s.minimumValue(); },
                                             [](S& s, float v) { s.setMinimumValue(v); }));
    i.addProperty(xk::makeProperty<S, float>("maximumValue", [](const S& s) { return s.maximumValue(); },
                                             [](S& s, float v) { s.setMaximumValue(v); }));
}

void describeSlider(platform::ClassInfo& i) {
    using S = QVSlider;
    i.addProperty(xk::makeProperty<S, std::shared_ptr<QVUISlider>>("slider", [](const S& s) { return s.slider(); },
                                                                   [](S& s, std::shared_ptr<QVUISlider> v) { s.setSlider(std::move(v)); }));
    XK_PROPERTY(i, S, baseImage);
    XK_PROPERTY(i, S, thumbImage);
    i.addProperty(xk::wrappedProperty("effectiveThumbSize", &S::effectiveThumbSize));
    i.addProperty(xk::makeProperty<S, float>("value", [](const S& s) { return s.value(); }, [](S& s, float v) { s.setValue(v); }));
    i.addProperty(xk::makeProperty<S, float>("minimumValue", [](const S& s) { return s.minimumValue(); },
                                             [](S& s, float v) { s.setMinimumValue(v); }));
    i.addProperty(xk::makeProperty<S, float>("maximumValue", [](const S& s) { return s.maximumValue(); },
                                             [](S& s, float v) { s.setMaximumValue(v); }));
    i.addProperty(xk::makeProperty<S, std::shared_ptr<platform::Object>>(
        "delegate", [](const S& s) { return s.delegate(); }, [](S& s, std::shared_ptr<platform::Object> d) { s.setDelegate(d); }));
    // The inner slider reaches these two methods by name, so they must be registered under the
    // same constants that layoutSubviews passes to addTarget.
    i.addMethod(kValueChangedAction, platform::bindMethod(&S::sliderValueChanged));
    i.addMethod(kInputDoneAction, platform::bindMethod(&S::sliderUserInputDone));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVUISlider, platform::ui::Slider, describeUISlider)
PLATFORM_CLASS_IMPL_WITH(QVSlider, XKWrapperView, describeSlider)

// --- the inner slider ---

platform::Rect QVUISlider::thumbRect() const {
    const platform::Rect b = bounds();
    return grown(thumbRectForBounds(b, trackRectForBounds(b), value()), effectiveThumbSize);
}

std::shared_ptr<platform::ui::View> QVUISlider::hitTest(Point p) {
    // Tested before the base class, because pointInside alone would also accept touches along the
    // whole track.
    if (!platform::ui::rectContains(thumbRect(), p)) return nullptr;
    return Slider::hitTest(p);
}

bool QVUISlider::pointInside(Point p) const { return platform::ui::rectContains(grown(bounds(), effectiveThumbSize), p); }

bool QVUISlider::beginTracking(Point p) {
    const double f = (double(value()) - minimumValue()) / (double(maximumValue()) - minimumValue());
    // An empty range gives no ratio and no thumb position to grab.
    if (!std::isfinite(f)) return false;
    // The thumb's centre runs from half a thumb inside the left edge to half a thumb inside the
    // right one. With a range of 0 to 10, value 5, width 200 and a thumb 40 wide, f is 0.5 and the
    // centre is 20 + 0.5 * 160 = 100; a margin of 30 then accepts x from 70 to 130.
    const double centre = thumbSize.width / 2 + f * (bounds().width - thumbSize.width);
    if (p.x < centre - effectiveThumbSize.width || p.x > centre + effectiveThumbSize.width) return false;
    return Slider::beginTracking(p);
}

// --- the wrapper ---

QVSlider::~QVSlider() { unregister(); }

// Takes back what layoutSubviews registered, so actions and event masks must match there. It
// passes the plain pointer because the destructor calls it too, when no shared pointer to this
// object can be made any more.
void QVSlider::unregister() {
    if (!slider_) return;
    slider_->removeTarget(this, kValueChangedAction, kControlEventValueChanged);
    slider_->removeTarget(this, kInputDoneAction, kControlEventTouchUpInside | kControlEventTouchUpOutside);
}

void QVSlider::setSlider(std::shared_ptr<QVUISlider> slider) {
    if (slider == slider_) return;
    // The old slider may live on with another owner, so it must drop this target before the
    // pointer to it is overwritten.
    unregister();
    slider_ = std::move(slider);
    setWrappedView(slider_);
    // The touch rule holds at once for the new slider, while its images, sizes and targets come
    // with the layout requested next.
    applyTouchRule(state());
    setNeedsLayout();
}

void QVSlider::layoutSubviews() {
    XKWrapperView::layoutSubviews();
    if (!slider_) return;
    const platform::ui::PicturePtr track = baseImage ? baseImage->image() : nullptr;
    slider_->setMinimumTrackImage(track);
    slider_->setMaximumTrackImage(track);
    const platform::ui::PicturePtr thumb = thumbImage ? thumbImage->image() : nullptr;
    slider_->setThumbImage(thumb, platform::ui::kControlStateNormal);
    slider_->setThumbImage(thumb, platform::ui::kControlStateHighlighted);
    // The images and the margin are plain fields, so a change to them reaches the inner slider
    // only at the next layout. Without a thumb image the size is zero, and the centre used by
    // beginTracking then runs over the full width.
    slider_->thumbSize = thumbImage ? thumbImage->size() : CGSize{};
    slider_->effectiveThumbSize = effectiveThumbSize;
    // Runs at every layout; the slider keeps one registration per target and action.
    auto self = sharedAs<platform::Object>();
    slider_->addTarget(self, kValueChangedAction, kControlEventValueChanged);
    slider_->addTarget(self, kInputDoneAction, kControlEventTouchUpInside | kControlEventTouchUpOutside);
}

void QVSlider::sliderValueChanged(const std::vector<platform::Value>& args) {
    auto delegate = delegate_.lock();
    if (!delegate || !slider_ || !delegate->classInfo().respondsTo(kValueChangedAction)) return;
    // Only a call that names the present inner slider as its sender is passed on; one without
    // arguments or from another object is dropped.
    const bool fromInner = !args.empty() && args[0].isObject() && args[0].object() == slider_;
    if (!fromInner) return;
    platform::callMethod(*delegate, kValueChangedAction, {platform::Value(std::static_pointer_cast<platform::Object>(slider_))});
}

void QVSlider::sliderUserInputDone() {
    platform::NotificationCenter::defaultCenter().post(kTutorialHackNotification, sharedAs<QVSlider>());
}

void QVSlider::addTarget(const std::shared_ptr<platform::Object>& target, const std::string& action, unsigned events) {
    if (slider_) slider_->addTarget(target, action, events);
}

void QVSlider::removeTarget(const platform::Object* target, const std::string& action, unsigned events) {
    if (slider_) slider_->removeTarget(target, action, events);
}

bool QVSlider::pointInside(Point p) const {
    return platform::ui::rectContains(grown(bounds(), effectiveThumbSize), p) || XKWrapperView::pointInside(p);
}

void QVSlider::applyTouchRule(unsigned state) {
    if (!slider_) return;
    const auto& s = switchState();
    const bool enabled = !(state & kXKStateDisabled);
    // Both conditions must hold: the slider named as the exception still takes no touches while
    // its own state is disabled.
    slider_->setUserInteractionEnabled(enabled && (!s.allDisabled || name() == s.exception));
}

void QVSlider::setState(unsigned state) {
    // The new state is handed over as an argument, so the rule does not depend on the base class
    // having stored it yet.
    applyTouchRule(state);
    XKWrapperView::setState(state);
}

void QVSlider::setAllDisabled(bool disabled, const std::string& exceptNamed) {
    // The switch must change before the views are updated, since applyTouchRule reads it. A slider
    // outside the open dialogs takes up the new rule at its next setState or setSlider.
    switchState() = {disabled, exceptNamed};
    auto manager = XKDialogManager::sharedDialogManager();
    const auto dialogs = manager->activeDialogs();
    for (const auto& dialog : dialogs)
        if (auto view = dialog->view()) qvUpdateStateRecursively(*view);
}

bool QVSlider::allDisabled() { return switchState().allDisabled; }
