// Keyboard offsets, the overlay layers' hit cases, the game button's switches and override
// actions, the alert ticker over time and the floating texts' placement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVAlertViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVMainView.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

using namespace gameuitest;
using platform::Rect;
using platform::ui::View;

namespace {

// Exercises widgets through the process-wide objects they depend on: the keyboard and its
// observer, the button switch, the audio class and the game properties. Small recorders turn
// callbacks into strings, so a test can compare both the calls and their order. Time moves only
// through advance and settle, which makes half-finished animations measurable. Whatever a test
// leaves in the shared objects is cleared in TearDown, before the base class takes the main loop
// away.
class GameWidgets : public GameUITest {
protected:
    void TearDown() override {
        platform::ui::Keyboard::shared().reset();
        QVKeyboardObserver::sharedInstance()->reset();
        // The switch is class-wide, so a test that stops between turning it on and off would
        // otherwise leave the next test's buttons disabled.
        QVButton::setAllDisabled(false, {});
        // The installed Sounds points at a vector local to the test body, which is already gone
        // here. Dropping it keeps a later click from writing through that pointer.
        QVAbstractAudio::setAudioClass(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        GameUITest::TearDown();
    }
    // Runs 0.8 s in steps of 0.1 s, draining the loop after each one, so work scheduled by one
    // step can still become due in a later one.
    void settle() {
        for (int i = 0; i < 8; ++i) advance(0.1);
    }
};

struct Sounds : QVAbstractAudioClassProtocol {
    // Not owned: the vector must outlive every sound played while this object is installed.
    std::vector<std::string>* log;
    explicit Sounds(std::vector<std::string>* l) : log(l) {}
    void playFrameworkFriendlySound(const std::string& f) override { log->push_back("sound " + f); }
};

// Receives button actions by method name. Its log shows which registered method ran and, for
// "none", with how many arguments.
class Target : public platform::Object {
    PLATFORM_CLASS(Target)
public:
    std::vector<std::string> log;
};
void describeTarget(platform::ClassInfo& i) {
    // Logs the argument count, so "none/2" means that two parameters arrived.
    i.addMethod("none", [](platform::Object& o, const std::vector<platform::Value>& a) {
        static_cast<Target&>(o).log.push_back("none/" + std::to_string(a.size()));
        return platform::Value();
    });
    // The action a button named "ok" sends when nothing overrides it: the name, capitalised,
    // stands between "didTap" and "Button:".
    i.addMethod("didTapOkButton:", [](platform::Object& o, const std::vector<platform::Value>&) {
        static_cast<Target&>(o).log.push_back("own action");
        return platform::Value();
    });
}

// Registers a raw pointer to itself for exactly its own lifetime, so the destructor must remove it
// before the observer sends its next notice.
class RecordingObserver : public QVKeyboardObserverProtocol {
public:
    std::vector<std::string> log;
    RecordingObserver() { QVKeyboardObserver::sharedInstance()->addDelegate(this); }
    ~RecordingObserver() override { QVKeyboardObserver::sharedInstance()->removeDelegate(this); }
    void keyboardWillGoUp(const platform::Notification&) override { log.push_back("will up"); }
    void keyboardDidGoUp(const platform::Notification&) override { log.push_back("did up"); }
    void keyboardWillGoDown(const platform::Notification&) override { log.push_back("will down"); }
    void keyboardDidGoDown(const platform::Notification&) override { log.push_back("did down"); }
};

}  // namespace

PLATFORM_CLASS_IMPL_WITH(Target, platform::Object, describeTarget)

TEST_F(GameWidgets, KeyboardOffsetRoundTrip) {
    // The keyboard panel is expected inside this window, so it becomes the key window before any
    // field asks for the keyboard.
    auto window = platform::ui::Window::create({480, 320});
    window->makeKeyWindow();
    auto view = QVView::create();
    view->setFrame({100, 200, 80, 40});
    // The offset is added to the frame while the keyboard is up: y 200 - 100 = 100, with the size
    // unchanged.
    view->setOffsetWithKeyboard({0, -100});
    window->addSubview(view);
    auto dialog = QVDialog::create();
    dialog->setOffsetWithKeyboard({10, -50});
    dialog->show();
    // Read after show, because the dialog's place is not set by the test; the later expectations
    // are relative to it.
    const Rect dialogAt = dialog->view()->frame();
    RecordingObserver recorder;
    auto field = View::create();

    auto& keyboard = platform::ui::Keyboard::shared();
    keyboard.becomeFirstResponder(field);
    EXPECT_EQ(view->frame(), (Rect{100, 100, 80, 40})) << "the model frame moves at once";
    EXPECT_EQ(dialog->view()->frame(), (Rect{dialogAt.x + 10, dialogAt.y - 50, dialogAt.width, dialogAt.height}));
    EXPECT_EQ(keyboard.panel()->superview(), window);
    keyboard.becomeFirstResponder(field);  // already up: no second move
    settle();
    // The panel is 162 high and ends at the window's lower edge: 320 - 162 = 158.
    EXPECT_EQ(keyboard.panel()->frame(), (Rect{0, 158, 480, 162}));
    EXPECT_EQ(view->frame(), (Rect{100, 100, 80, 40}));
    keyboard.resignFirstResponder(field.get());
    EXPECT_EQ(view->frame(), (Rect{100, 200, 80, 40})) << "back to its exact frame";
    EXPECT_EQ(dialog->view()->frame(), dialogAt);
    settle();
    // Four entries in all: the repeated becomeFirstResponder added none, and each "did" follows
    // its own "will".
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"will up", "did up", "will down", "did down"}));
    EXPECT_EQ(keyboard.panel()->superview(), nullptr);
    // A member destroyed while the keyboard is up is not called again.
    auto gone = QVView::create();
    gone->setOffsetWithKeyboard({0, -100});
    keyboard.becomeFirstResponder(field);
    // Counted while the view is still registered, so its destruction must lower the number by
    // exactly one.
    const std::size_t delegates = QVKeyboardObserver::sharedInstance()->delegateCount();
    gone.reset();
    EXPECT_EQ(QVKeyboardObserver::sharedInstance()->delegateCount(), delegates - 1);
    keyboard.resignFirstResponder();
    settle();
    dialog->hide();
}

TEST_F(GameWidgets, OverlayHitCases) {
    auto layer = QVOverlayView::create({0, 0, 480, 320});
    // The two squares share the area from (50, 50) to (100, 100), which is where the point (75,
    // 75) lies.
    auto back = View::create({0, 0, 100, 100}), front = View::create({50, 50, 100, 100});
    auto off = View::create({200, 0, 100, 100});
    off->setUserInteractionEnabled(false);
    auto passing = QVMainView::create({300, 200, 100, 100});  // interactive, but answers nothing itself
    for (const auto& v : {std::shared_ptr<View>(back), std::shared_ptr<View>(front), std::shared_ptr<View>(off),
                          std::shared_ptr<View>(passing)})
        layer->addSubview(v);
    // The two answers are kept apart because a point can be inside the layer although hitTest
    // returns no view, as in the last case.
    struct Case {
        platform::ui::Point p;
        std::shared_ptr<View> want;
        bool inside;
    };
    const Case cases[] = {
        {{25, 25}, back, true},        {{75, 75}, front, true},        // the later one wins the overlap
        {{250, 50}, nullptr, false},   // no interaction: ignored
        {{440, 20}, nullptr, false},   // empty: through to the layer beneath
        {{350, 250}, nullptr, true},   // the frontmost match decides even when it answers nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layer->hitTest(c.p), c.want) << c.p.x << "," << c.p.y;
        EXPECT_EQ(layer->pointInside(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    auto cover = QVBlockingView::create({0, 0, 200, 100});
    // The indicator has no size of its own and sits at the centre of the cover: 200 / 2 and 100 /
    // 2.
    EXPECT_EQ(cover->activityView()->frame(), (Rect{100, 50, 0, 0}));
    EXPECT_TRUE(cover->activityView()->isAnimating());
}

TEST_F(GameWidgets, ButtonSwitchRoundTripAndOverrideActions) {
    auto dialog = QVDialog::create();
    dialog->show();
    auto ok = QVButton::create(), other = QVButton::create(), disabled = QVButton::create();
    ok->setName("ok");
    other->setName("other");
    // Shares the exempted name, to show that the exemption does not enable a button that was
    // switched off by itself.
    disabled->setName("ok");
    disabled->setEnabled(false);
    for (const auto& b : {ok, other, disabled}) dialog->view()->addSubview(b);

    QVButton::setAllDisabled(true, {"ok"});
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(other->state() == 0) << "the stored state keeps no disabled flag";
    EXPECT_FALSE(disabled->isEnabled()) << "disabled before, disabled still";
    QVButton::setAllDisabled(false, {});
    for (const auto& b : {ok, other}) EXPECT_TRUE(b->isEnabled()) << b->name();
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(other->state(), 0u);

    std::vector<std::string> log;
    QVAbstractAudio::setAudioClass(std::make_shared<Sounds>(&log));
    auto target = std::make_shared<Target>();
    ok->setTarget(target);
    ok->onClickSound = "click.aifc";
    ok->sendActionToTarget();
    other->sendActionToTarget();  // no target, no sound configured
    EXPECT_EQ(target->log, (std::vector<std::string>{"own action"}));
    EXPECT_EQ(log, (std::vector<std::string>{"sound click.aifc"}));
    platform::Array actions;
    // Builds one entry for each parameter count from 0 to 3. The first three are delivered, the
    // one with three parameters is not.
    for (std::size_t n : {0u, 1u, 2u, 3u}) {
        platform::Array params(n, platform::Value(1));
        actions.push_back(platform::Dictionary{{"target", platform::Value(target)}, {"action", "none"}, {"params", params}});
    }
    // An entry without a target and, after it, one naming an unknown method: both must pass
    // without a call or a failure.
    actions.push_back(platform::Dictionary{{"action", "none"}});
    actions.push_back(platform::Dictionary{{"target", platform::Value(target)}, {"action", "noSuchMethod"}});
    // Overrides replace the button's own action, so "own action" does not appear in the next log.
    ok->overrideActions = platform::Value(actions);
    target->log.clear();
    ok->sendActionToTarget();
    EXPECT_EQ(target->log, (std::vector<std::string>{"none/0", "none/1", "none/2"})) << "three parameters call nothing";
    ok->onClickSound.clear();
    ok->sendActionToTarget();
    // The two sounds come from the first send and the overridden one; the third send adds none.
    EXPECT_EQ(log.size(), 2u) << "an empty sound plays nothing";
    dialog->hide();
}

TEST_F(GameWidgets, TickerSlidesAlertsInOrderAndDropsExtraGoalAlerts) {
    configurations(R"({"QVAlertViewController": {
        "view": {"frame": [0, 0, 480, 30], "backgroundColor": [0, 0, 0, 1]},
        "currentAlertLabel": {"_explicitType": "XKLabel", "name": "current", "frame": [0, 0, 480, 30]},
        "nextAlertLabel": {"_explicitType": "XKLabel", "name": "next", "frame": [0, -30, 480, 30]},
        "backgroundAlpha": 0.6, "animationDuration": 0.5}})");
    auto ticker = QVAlertViewController::create();
    auto strip = ticker->view();
    const double h = strip->frame().height;  // the layout is authored at twice the phone's size
    ASSERT_GT(h, 0);
    // Reads the animated position, since the model frame jumps to its end value at once. The
    // position is the strip's centre, so half the height is taken off to get its top edge.
    auto drawnY = [&] {
        return std::get<platform::ui::Point>(*platform::ui::Animator::shared().presentationValue(*strip, "position")).y - h / 2;
    };
    EXPECT_DOUBLE_EQ(strip->frame().y, -h) << "just above the top edge";
    EXPECT_FLOAT_EQ(static_cast<float>(strip->backgroundColor().alpha), 0.6f);
    EXPECT_FALSE(strip->isUserInteractionEnabled());

    QVAlertEvent::broadcastAlertWithAlertType(0, "first", 2);
    QVAlertEvent::broadcastAlertWithAlertType(1, "goal", 2);
    QVAlertEvent::broadcastAlertWithAlertType(1, "second goal", 2);  // one goal alert waits already
    QVAlertEvent::broadcastAlertWithAlertType(0, "broken", std::nan(""));
    // Of four alerts the first is already showing and the second goal is refused, which leaves
    // "goal" and "broken" waiting.
    EXPECT_EQ(ticker->queuedAlertCount(), 2u);
    EXPECT_FALSE(ticker->isHidden());
    EXPECT_DOUBLE_EQ(drawnY(), -h);
    advance(0.25);
    EXPECT_NEAR(drawnY(), -h / 2, h / 10) << "half way down";
    advance(0.25);
    EXPECT_DOUBLE_EQ(drawnY(), 0);
    EXPECT_EQ(ticker->currentAlertLabel->title(), "first");
    EXPECT_EQ(ticker->currentAlertLabel->fontColor(), platform::Color(1, 1, 1, 1));
    advance(1.5);  // the first alert's 2 s are over: the goal alert slides in as the next text
    // By now 0.25 + 0.25 + 1.5 = 2 s have passed. This step runs the 0.5 s slide, and the next one
    // goes just past its end, where the labels swap.
    advance(0.5);
    advance(0.01);
    EXPECT_EQ(ticker->currentAlertLabel->title(), "goal");
    EXPECT_EQ(ticker->currentAlertLabel->fontColor(), *QVColor::yellowPrimaryColor()) << "yellow after the swap";
    // After the swap the spare label is back above the strip, ready to bring in the following
    // text.
    EXPECT_DOUBLE_EQ(ticker->nextAlertLabel->frame().y, -ticker->nextAlertLabel->frame().height);
    QVAlertEvent::broadcastAlertWithAlertType(1, "while a goal shows", 2);
    EXPECT_EQ(ticker->queuedAlertCount(), 1u) << "dropped while a goal alert shows";
    advance(2);
    advance(0.5);
    EXPECT_EQ(ticker->currentAlertLabel->title(), "broken");
    advance(2.5);  // a broken duration runs 2.5 s
    EXPECT_TRUE(ticker->isHidden());
    advance(0.5);
    EXPECT_DOUBLE_EQ(drawnY(), -h) << "up out of sight again";
    EXPECT_EQ(ticker->currentAlertEvent(), nullptr);
    QVAlertEvent::broadcastAlertWithAlertType(1, "goal again", 2);
    EXPECT_FALSE(ticker->isHidden()) << "a goal alert is accepted again";
}

TEST_F(GameWidgets, FloatingTextsStandInAColumnAndLeaveWithTheirProxy) {
    auto props = QVSharedGameProperties::create();
    // These values fix the rise: 1 s before the fade plus 1 s of fading, at 10 points a second,
    // gives 20 points.
    props->floatingTextRiseRate = 10;
    props->floatingTextFadeStartTime = 1;
    props->floatingTextFadeTime = 1;
    props->resourceHarvestFloatingTextFadeTime = 0.5;
    props->resourceHarvestInterval = 1.5;  // shorter than the rise
    // Installed before any proxy is made, so that the texts are built with these times.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    configurations(R"({"Floating Dialog": {"frame": [0, 0, 100, 20],
        "dialogLabel": {"_explicitType": "XKLabel", "name": "label"}}})");
    platform::Array entries;
    for (const char* text : {"one", "two", "three"})
        entries.push_back(platform::Dictionary{{"format", 0}, {"value", text}, {"color", qvFloatingColorValue({1, 0, 0, 1})}});
    auto hud = View::create({0, 0, 480, 320});
    auto target = View::create({100, 100, 40, 40});
    hud->addSubview(target);
    auto proxy = QVFloatingDialogProxy::initWithHUDEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, entries, 0));
    hud->addSubview(proxy);
    proxy->updateHUDPosition();
    // The proxy stands at the centre of its target: 100 + 40 / 2 = 120 on both axes.
    EXPECT_DOUBLE_EQ(proxy->frame().x, 120);
    EXPECT_DOUBLE_EQ(proxy->frame().y, 120);
    ASSERT_EQ(proxy->floatingDialogs().size(), 3u);
    std::vector<double> ys;
    // Adding the 20 points back gives the starting places: three texts 32 apart, centred on the
    // proxy.
    for (const auto& d : proxy->floatingDialogs()) ys.push_back(d->frame().y + 20);  // the model frame has risen 2 s x 10 already
    EXPECT_EQ(ys, (std::vector<double>{-32, 0, 32})) << "alignment 0: the position is the left edge";
    EXPECT_EQ(proxy->floatingDialogs()[0]->dialogLabel->title(), "ONE");
    EXPECT_EQ(proxy->floatingDialogs()[0]->dialogLabel->fontColor(), platform::Color(1, 0, 0, 1));
    auto single = QVFloatingDialogProxy::initWithMapEvent(
        std::make_shared<QVMsgAddMapFloatingOverlayEvent>(2, 4, platform::Array{entries[0]}));
    const Rect alone = single->floatingDialogs()[0]->frame();
    EXPECT_DOUBLE_EQ(alone.x + alone.width / 2, 0) << "a map text is centred";
    EXPECT_DOUBLE_EQ(alone.y + alone.height / 2 + 20, 0);
    QVFloatingDialogProxy::setWorldToScreenPos([](platform::ui::Point p) { return platform::ui::Point{p.x / 10, p.y / 10}; });
    single->updateMapPosition();
    EXPECT_DOUBLE_EQ(single->frame().x, 40);  // (2 + 4 / 2) x 100 / 10
    // Row 4 gives 4 x 0.8660254 / 0.02 = 173.2 in the world, so about 17.32 on screen.
    EXPECT_NEAR(single->frame().y, 4 * 0.8660254037844386 / 0.02 / 10, 1e-9);
    // The projection is shared by all proxies, so it is taken out again before the test ends.
    QVFloatingDialogProxy::setWorldToScreenPos(nullptr);
    // Past the 1.5 s harvest interval but short of the 2 s rise, so the interval is what ends the
    // texts.
    advance(1.6);
    EXPECT_TRUE(proxy->isFinished());
    EXPECT_EQ(proxy->superview(), nullptr) << "gone before the rise ends";
}
