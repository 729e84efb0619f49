// The slider through the window's sliderTouch path: target-action registrations, the value range, the
// thumb rectangle, the refusal hook and what a frame shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HeadlessViewTest.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Slider.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Keeps the names of the action methods called, in order, so a test can compare the whole sequence
// with one expected list.
class SliderTarget : public Object {
    PLATFORM_CLASS(SliderTarget)
public:
    static std::shared_ptr<SliderTarget> create() { return std::make_shared<SliderTarget>(); }
    void changed(const std::vector<Value>& args) { record("changed", args); }
    void done(const std::vector<Value>& args) { record("done", args); }
    void down(const std::vector<Value>& args) { record("down", args); }
    std::vector<std::string> events;
    const Object* lastSender = nullptr;

private:
    void record(const char* what, const std::vector<Value>& args) {
        events.push_back(what);
        // The sender is the first argument. A call with no arguments, or with something other than
        // an object there, gives null. The pointer is not owned and serves for an identity check,
        // as in `lastSender == slider.get()`.
        lastSender = !args.empty() && args[0].isObject() ? args[0].object().get() : nullptr;
    }
};

// The strings here are the names the tests pass to addTarget, colon included. An action missing
// from this table could not be looked up by name.
void describeSliderTarget(ClassInfo& i) {
    i.addMethod("changed:", bindMethod(&SliderTarget::changed));
    i.addMethod("done:", bindMethod(&SliderTarget::done));
    i.addMethod("down:", bindMethod(&SliderTarget::down));
}

// A slider that refuses every drag at sliderTouch-down.
class RefusingSlider : public Slider {
public:
    using Slider::Slider;
    bool beginTracking(Point) override { return false; }
};

}  // namespace

PLATFORM_CLASS_IMPL_WITH(SliderTarget, Object, describeSliderTarget)

namespace {

PicturePtr solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image image(w, h);
    auto& px = image.pixels();
    // Four bytes make a pixel, so the step is 4 over the byte count. Alpha 255 keeps the picture
    // opaque, which lets the frame tests compare exact colours.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return Picture::create(std::make_shared<const Image>(std::move(image)));
}

Touch sliderTouch(TouchPhase phase, double x, double y) {
    Touch t;
    // The same id in each phase makes Began, Moved and Ended one continuous touch, although every
    // call builds a new Touch.
    t.id = 7;
    t.phase = phase;
    t.x = x, t.y = y;
    return t;
}

class SliderTest : public headlessview::HeadlessViewTest {
protected:
    // A 200 x 40 slider at (100, 100) in a parent moved to (20, 30); range 0 ... 100, 20-wide thumb.
    template <class S = Slider>
    std::shared_ptr<S> placeSlider() {
        // The two offsets add up: the slider's window origin is (20 + 100, 30 + 100) = (120, 130),
        // so it covers x 120 ... 320 and y 130 ... 170. The parent is moved so that a mix-up of
        // parent and window points would show.
        parent_ = View::create({20, 30, 400, 200});
        window_->addSubview(parent_);
        auto slider = View::make<S>(Rect{100, 100, 200, 40});
        slider->setMaximumValue(100);
        slider->setThumbImage(solid(20, 20, 255, 0, 0), kControlStateNormal);
        parent_->addSubview(slider);
        return slider;
    }
    void send(TouchPhase phase, double x, double y) {
        TouchEvent e;
        e.changed = {sliderTouch(phase, x, y)};
        e.all = e.changed;
        window_->handleTouchEvent(e);
    }
    // A drag in window points.
    void drag(double fromX, double toX, double y, double endY) {
        // Two moves, one to the midpoint and one to the end, give an accepted drag two value
        // changes. endY applies to the release alone, so a drag can run along the slider and still
        // end outside it.
        send(TouchPhase::Began, fromX, y);
        send(TouchPhase::Moved, (fromX + toX) / 2, y);
        send(TouchPhase::Moved, toX, y);
        send(TouchPhase::Ended, toX, endY);
    }
    std::shared_ptr<View> parent_;
};

TEST_F(SliderTest, RepeatedRegistrationDeliversEachEventOnceAndTouchUpTellsInsideFromOutside) {
    auto slider = placeSlider();
    auto target = SliderTarget::create();
    for (int i = 0; i < 3; ++i) {
        slider->addTarget(target, "changed:", kControlEventValueChanged);
        slider->addTarget(target, "done:", kControlEventTouchUpInside | kControlEventTouchUpOutside);
    }
    // Six calls leave two registrations: a repeated target and action joins the one already there.
    // Otherwise each event below would arrive three times.
    EXPECT_EQ(slider->registrationCount(), 2u);

    // The slider's left end is at window x 120; the thumb at value 0 spans 120 ... 140.
    drag(130, 220, 150, 150);
    // The moves go to x 175 and 220, which is 45 and then 90 points from the start, so the value
    // passes 25 and reaches 50. The release at 220 changes no value and adds just "done".
    EXPECT_EQ(target->events, (std::vector<std::string>{"changed", "changed", "done"}));
    EXPECT_EQ(target->lastSender, slider.get());
    EXPECT_FLOAT_EQ(slider->value(), 50);  // 90 points of a 180-point travel

    // Let go well below the slider: sliderTouch-up outside, once.
    target->events.clear();
    drag(220, 250, 150, 300);
    // "done:" is registered for both kinds of release, so this list shows that one of them was
    // sent, not which. The removal below settles that.
    EXPECT_EQ(target->events, (std::vector<std::string>{"changed", "changed", "done"}));

    // Removing one event of a registration keeps the others.
    slider->removeTarget(target.get(), "done:", kControlEventTouchUpOutside);
    target->events.clear();
    // Released at y 300 again, below the slider's lower edge at 170. A release reported as inside
    // would still reach "done:", since that half of the registration remains.
    drag(250, 240, 150, 300);
    EXPECT_EQ(target->events, (std::vector<std::string>{"changed", "changed"}));
    slider->removeTarget(target.get(), "", kControlEventAllEvents);
    EXPECT_EQ(slider->registrationCount(), 0u);
}

TEST_F(SliderTest, ValueStaysInsideTheRange) {
    struct Case {
        float min, max, set, expected;
    } cases[] = {
        {0, 100, 40, 40}, {0, 100, -5, 0}, {0, 100, 250, 100}, {0, 100, NAN, 0}, {-10, 10, INFINITY, 10}, {5, 5, 7, 5},
    };
    // Each case gets a new slider, so no value carries over. NaN must end at 0, where a new slider
    // also starts; infinity is clamped to the upper end, and the 5 ... 5 range leaves 5 as the one
    // possible value.
    for (const Case& c : cases) {
        auto slider = Slider::create({0, 0, 200, 40});
        slider->setMaximumValue(c.max);
        slider->setMinimumValue(c.min);
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
    }
    // Moving one end past the other drags it along, and the value with them.
    auto slider = Slider::create({0, 0, 200, 40});
    slider->setMaximumValue(10);
    slider->setValue(8);
    // The minimum 20 passes the maximum 10, so the maximum becomes 20 and the value 8 rises to 20.
    // The NaN maximum that follows must leave this range as it is.
    slider->setMinimumValue(20);
    EXPECT_EQ(slider->maximumValue(), 20);
    EXPECT_EQ(slider->value(), 20);
    slider->setMaximumValue(NAN);
    EXPECT_EQ(slider->maximumValue(), 20);
}

TEST_F(SliderTest, ThumbRectFollowsTheValue) {
    auto slider = placeSlider();
    const Rect track = slider->trackRectForBounds(slider->bounds());
    // A 20-wide thumb in a 200-wide slider has 180 points to travel, so value 50 puts its left
    // edge at 90. The y is (40 - 20) / 2 = 10.
    for (auto [value, x] : {std::pair{0.f, 0.0}, {50.f, 90.0}, {100.f, 180.0}}) {
        const Rect thumb = slider->thumbRectForBounds(slider->bounds(), track, value);
        EXPECT_EQ(thumb, (Rect{x, 10, 20, 20})) << value;
    }
}

TEST_F(SliderTest, EmptyRangeStartsNoDragAndDrawsTheThumbAtTheMinimumEnd) {
    auto slider = placeSlider();
    auto target = SliderTarget::create();
    slider->addTarget(target, "down:", kControlEventTouchDown);
    slider->addTarget(target, "changed:", kControlEventValueChanged);
    slider->addTarget(target, "done:", kControlEventTouchUpInside | kControlEventTouchUpOutside);
    // Raising the minimum to the maximum that placeSlider set leaves the range 100 ... 100. The
    // value goes to 100 with it, and fraction() must give 0 although the range has no length to
    // divide by.
    slider->setMinimumValue(100);
    ASSERT_EQ(slider->maximumValue(), 100);
    EXPECT_EQ(slider->fraction(), 0);

    drag(130, 250, 150, 150);
    // The touch lands on the thumb, at x 120 ... 140, yet not even "down" is sent: the drag is
    // turned away at its start rather than at the first move.
    EXPECT_TRUE(target->events.empty());
    EXPECT_EQ(slider->value(), 100);

    drawFrame();
    const Rect thumb = slider->thumbView()->frame();
    // Dividing by the range's zero length would give NaN, which then spreads into the frame.
    // Checking for finite numbers first makes that failure easy to recognise.
    EXPECT_TRUE(std::isfinite(thumb.x) && std::isfinite(thumb.y));
    EXPECT_EQ(thumb, (Rect{0, 10, 20, 20}));
    EXPECT_EQ(at(130, 150), (headlessview::RGBA{255, 0, 0, 255}));
    EXPECT_NE(at(290, 150), (headlessview::RGBA{255, 0, 0, 255}));
}

TEST_F(SliderTest, RefusedTouchDownMovesNothingAndSendsNothing) {
    auto slider = placeSlider<RefusingSlider>();
    auto target = SliderTarget::create();
    // Registered for all events, so any event the slider sends shows up in the list, whatever its
    // kind.
    slider->addTarget(target, "down:", kControlEventAllEvents);
    drag(130, 250, 150, 150);
    EXPECT_TRUE(target->events.empty());
    EXPECT_EQ(slider->value(), 0);
    EXPECT_FALSE(slider->isHighlighted());
}

TEST_F(SliderTest, FrameShowsTrackPartsAroundTheThumb) {
    auto back = View::create({0, 0, 480, 320});
    // The white backdrop is added before the slider and lies behind it, so a pixel inside the
    // slider but off its track has a known colour.
    back->setBackgroundColor({1, 1, 1, 1});
    window_->addSubview(back);
    auto slider = placeSlider();
    slider->setMinimumTrackImage(solid(4, 6, 0, 255, 0));
    slider->setMaximumTrackImage(solid(4, 6, 0, 0, 0));
    slider->setThumbImage(solid(20, 20, 255, 255, 0), kControlStateHighlighted);
    // Half the range puts the thumb's left edge at 90 of 180, which is window x 210. The green
    // minimum track then shows on its left and the black maximum track on its right.
    slider->setValue(50);
    auto cover = View::create({0, 0, 40, 40});  // drawn after, off the slider
    cover->setBackgroundColor({0, 1, 1, 1});
    window_->addSubview(cover);

    drawFrame();
    // In the window: slider at x 120 ... 320, track rows 147 ... 153, thumb at 210 ... 230.
    EXPECT_EQ(at(150, 150), (headlessview::RGBA{0, 255, 0, 255}));
    EXPECT_EQ(at(220, 150), (headlessview::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(300, 150), (headlessview::RGBA{0, 0, 0, 255}));
    // y 140 is inside the slider but above the track rows, so the backdrop must show through: the
    // slider paints no background of its own.
    EXPECT_EQ(at(300, 140), (headlessview::RGBA{255, 255, 255, 255}));
    EXPECT_EQ(at(10, 10), (headlessview::RGBA{0, 255, 255, 255}));

    // Held, the thumb shows its highlighted picture.
    send(TouchPhase::Began, 220, 150);
    // The touch began without a move, so the value and the thumb's place stay the same and the
    // pixel read before now tells the picture alone.
    drawFrame();
    EXPECT_EQ(at(220, 150), (headlessview::RGBA{255, 255, 0, 255}));
    send(TouchPhase::Ended, 220, 150);
    drawFrame();
    EXPECT_EQ(at(220, 150), (headlessview::RGBA{255, 0, 0, 255}));
}

}  // namespace
