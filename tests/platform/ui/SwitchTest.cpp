// The on/off switch through the window's touch path: a tap flips it and sends value-changed, a
// touch let go outside changes nothing, code sets it silently, and a frame shows the state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessViewTest.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Switch.h"

using namespace platform;
using namespace platform::ui;

namespace {

class SwitchTarget : public Object {
    PLATFORM_CLASS(SwitchTarget)
public:
    static std::shared_ptr<SwitchTarget> create() { return std::make_shared<SwitchTarget>(); }
    void changed(const std::vector<Value>& args) {
        const auto* sender = !args.empty() && args[0].isObject() ? dynamic_cast<const Switch*>(args[0].object().get()) : nullptr;
        seen.push_back(sender && sender->isOn());
    }
    std::vector<bool> seen;  // the state each value-changed found
};

void describeSwitchTarget(ClassInfo& i) { i.addMethod("changed:", bindMethod(&SwitchTarget::changed)); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(SwitchTarget, Object, describeSwitchTarget)

namespace {

class SwitchTest : public headlessview::HeadlessViewTest {
protected:
    void tap(double x, double y, double endX, double endY) {
        for (auto [phase, px, py] : {std::tuple{TouchPhase::Began, x, y}, {TouchPhase::Ended, endX, endY}}) {
            Touch t;
            t.id = 3;
            t.phase = phase;
            t.x = px, t.y = py;
            TouchEvent e;
            e.changed = {t};
            e.all = e.changed;
            window_->handleTouchEvent(e);
        }
    }
};

TEST_F(SwitchTest, TapFlipsAndReportsWhileCodeAndOutsideReleasesStaySilent) {
    // Under a moved parent: the switch's own origin is (100, 50), the parent's (40, 60).
    auto parent = View::create({40, 60, 300, 200});
    window_->addSubview(parent);
    auto sw = Switch::create({100, 50, 0, 0});
    parent->addSubview(sw);
    EXPECT_EQ(sw->frame(), (Rect{100, 50, Switch::kWidth, Switch::kHeight}));
    auto target = SwitchTarget::create();
    sw->addTarget(target, "changed:", kControlEventValueChanged);

    tap(150, 125, 152, 126);
    tap(150, 125, 152, 126);
    EXPECT_EQ(target->seen, (std::vector<bool>{true, false}));

    tap(150, 125, 400, 300);  // let go outside
    sw->setOn(true);          // from code
    EXPECT_EQ(target->seen.size(), 2u);
    EXPECT_TRUE(sw->isOn());

    sw->setEnabled(false);
    tap(150, 125, 150, 125);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(target->seen.size(), 2u);
}

TEST_F(SwitchTest, FrameShowsTheTintAndTheKnobAtTheStatesEnd) {
    auto parent = View::create({40, 60, 300, 200});
    window_->addSubview(parent);
    auto sw = Switch::create({100, 50, 0, 0});
    sw->setOnTintColor({1, 0, 0, 1});
    parent->addSubview(sw);
    // Window rectangle of the switch: x 140 ... 191, y 110 ... 141; knob 27 points wide.
    const double midY = 125.5;
    drawFrame();
    EXPECT_EQ(at(150, midY), (headlessview::RGBA{255, 255, 255, 255}));  // knob left
    EXPECT_EQ(at(183, midY), (headlessview::RGBA{224, 224, 224, 255}));  // grey track right
    EXPECT_EQ(at(120, midY), headlessview::kScene);                     // nothing outside

    sw->setOn(true);
    drawFrame();
    EXPECT_EQ(at(148, midY), (headlessview::RGBA{255, 0, 0, 255}));  // red track left
    EXPECT_EQ(at(180, midY), (headlessview::RGBA{255, 255, 255, 255}));
}

}  // namespace
