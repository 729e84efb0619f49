// The game slider: drags only from the thumb (with its touch margin), the delegate and the
// tutorial notice through the window's touch path, and the tutorial's class-wide switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVSlider.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"

using namespace gameuitest;
using platform::Touch;
using platform::TouchPhase;

namespace {

class Amounts : public platform::Object {
    PLATFORM_CLASS(Amounts)
public:
    void changed(const std::vector<platform::Value>& args) {
        auto sender = args.empty() || !args[0].isObject() ? nullptr : args[0].object();
        auto slider = std::dynamic_pointer_cast<QVUISlider>(sender);
        values.push_back(slider ? slider->value() : -1);
    }
    std::vector<float> values;
};

void describeAmounts(platform::ClassInfo& i) { i.addMethod("sliderValueChanged:", platform::bindMethod(&Amounts::changed)); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(Amounts, platform::Object, describeAmounts)

namespace {

platform::ui::PicturePtr blank(int w, int h) {
    return platform::ui::Picture::create(std::make_shared<const platform::Image>(platform::Image(w, h)));
}

class QVSliderTest : public GameUITest {
protected:
    void TearDown() override {
        QVSlider::setAllDisabled(false, "");
        window_.reset();
        GameUITest::TearDown();
    }
    // 200 x 40 at (50, 60): range 0 ... 100, a 20 x 20 thumb, a touch margin of 30 x 30.
    std::shared_ptr<QVSlider> makeSlider(const std::string& name = "amount") {
        auto slider = QVSlider::create();
        slider->setName(name);
        slider->setFrame({50, 60, 200, 40});
        slider->setSlider(QVUISlider::create());
        slider->baseImage = XKImage::imageWithPicture(blank(8, 6));
        slider->thumbImage = XKImage::imageWithPicture(blank(20, 20));
        slider->effectiveThumbSize = {30, 30};
        slider->setMaximumValue(100);
        slider->layoutIfNeeded();
        return slider;
    }
    void touch(TouchPhase phase, double x, double y) {
        Touch t;
        t.id = 3;
        t.phase = phase;
        t.x = x, t.y = y;
        platform::TouchEvent e;
        e.changed = {t};
        e.all = {t};
        window_->handleTouchEvent(e);
    }
    int notices() const { return notices_; }
    void countNotices(const std::shared_ptr<QVSlider>& slider) {
        platform::NotificationCenter::defaultCenter().addObserver(
            slider, kTutorialHackNotification, [this](const platform::Notification&) { ++notices_; }, slider);
    }

    std::shared_ptr<platform::ui::Window> window_ = platform::ui::Window::create({480, 320});
    int notices_ = 0;
};

TEST_F(QVSliderTest, DragStartsOnlyWithinTheMarginOfTheThumbCentre) {
    auto slider = makeSlider();
    auto& inner = *slider->slider();
    EXPECT_EQ(inner.thumbSize, (CGSize{20, 20}));
    EXPECT_EQ(inner.effectiveThumbSize, (CGSize{30, 30}));
    // Value 0: the centre is at x 10; value 100: at x 190.
    struct Case {
        float value;
        double x;
        bool starts;
    } cases[] = {{0, 40, true}, {0, 41, false}, {0, -20, true}, {0, -20.5, false}, {100, 160, true}, {100, 159, false}, {50, 130, true}};
    for (const Case& c : cases) {
        inner.setValue(c.value);
        EXPECT_EQ(inner.beginTracking({c.x, 20}), c.starts) << "value " << c.value << " at x " << c.x;
    }
    // The grown thumb: (0, 10, 20, 20) at value 0, 15 more on every side.
    inner.setValue(0);
    EXPECT_EQ(inner.thumbRect(), (platform::Rect{-15, -5, 50, 50}));

    // An empty range has no thumb position to grab.
    inner.setMinimumValue(100);
    EXPECT_FALSE(inner.beginTracking({190, 20}));
    EXPECT_FALSE(inner.beginTracking({10, 20}));
}

TEST_F(QVSliderTest, ThumbDragReachesTheDelegateOnceAndLettingGoPostsOneNotice) {
    auto slider = makeSlider();
    window_->addSubview(slider);
    auto amounts = std::make_shared<Amounts>();
    slider->setDelegate(amounts);
    countNotices(slider);
    // Layout registers again each time; events still arrive once.
    for (int i = 0; i < 3; ++i) {
        slider->setNeedsLayout();
        slider->layoutIfNeeded();
    }
    EXPECT_EQ(slider->slider()->registrationCount(), 2u);

    // The thumb's centre is at window (60, 80); 90 points of a 180-point travel is half the range.
    EXPECT_EQ(window_->hitTestWindow({60, 80}), slider->slider());
    touch(TouchPhase::Began, 60, 80);
    touch(TouchPhase::Moved, 150, 80);
    touch(TouchPhase::Ended, 150, 80);
    EXPECT_EQ(amounts->values, (std::vector<float>{50}));
    EXPECT_FLOAT_EQ(slider->value(), 50);
    EXPECT_EQ(notices(), 1);

    // Let go far outside: still one notice.
    touch(TouchPhase::Began, 150, 80);
    touch(TouchPhase::Moved, 105, 300);
    touch(TouchPhase::Ended, 105, 300);
    EXPECT_EQ(amounts->values, (std::vector<float>{50, 25}));
    EXPECT_EQ(notices(), 2);

    // A tap far along the bare track never reaches the inner slider.
    EXPECT_NE(window_->hitTestWindow({230, 80}), slider->slider());
    touch(TouchPhase::Began, 230, 80);
    touch(TouchPhase::Ended, 230, 80);
    EXPECT_FLOAT_EQ(slider->value(), 25);
    EXPECT_EQ(notices(), 2);

    // Gone, the slider leaves no registration behind.
    auto inner = slider->slider();
    slider->removeFromSuperview();
    slider.reset();
    EXPECT_EQ(inner->registrationCount(), 0u);
}

TEST_F(QVSliderTest, SwitchLetsOnlyTheNamedSliderTakeTouchesAndRoundTrips) {
    auto dialog = QVDialog::create();
    dialog->show();
    auto a = makeSlider("a"), b = makeSlider("b"), off = makeSlider("b");
    off->setEnabled(false);
    for (const auto& s : {a, b, off}) dialog->view()->addSubview(s);
    auto takes = [&] {
        std::vector<bool> t;
        for (const auto& s : {a, b, off}) t.push_back(s->slider()->isUserInteractionEnabled());
        return t;
    };
    EXPECT_EQ(takes(), (std::vector<bool>{true, true, false}));
    QVSlider::setAllDisabled(true, "b");
    EXPECT_TRUE(QVSlider::allDisabled());
    EXPECT_EQ(takes(), (std::vector<bool>{false, true, false}));
    QVSlider::setAllDisabled(false, "");
    EXPECT_EQ(takes(), (std::vector<bool>{true, true, false}));
}

TEST_F(QVSliderTest, BundleConfigurationBuildsTheInnerSlider) {
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/WidgetsControls.json", json));
    configurations(json);
    auto slider = std::dynamic_pointer_cast<QVSlider>(xkCreateInstanceWithString(QVSlider::staticClassInfo(), "QVSlider"));
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->slider());
    EXPECT_EQ(slider->slider()->superview(), slider);
    EXPECT_EQ(slider->maximumValue(), 1);
    EXPECT_GT(slider->effectiveThumbSize.width, 0);
    ASSERT_TRUE(slider->thumbImage);
    // The thumb is the picture its configuration names, found in the bundle.
    EXPECT_EQ(slider->thumbImage->name(), "kit_icon");
}

}  // namespace
