// The game button subclasses tapped through the window (checkbox, radio group, spinner), price
// and image switches, and the game widgets: clamped progress fills, header pieces, badges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVModalDialog.h"
#include "kit/config/XKConfiguration.h"
#include "platform/ClassInfo.h"
#include "platform/Paths.h"
#include "support/TestPaths.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using namespace gameuitest;
using platform::Rect;

namespace {

// Most of these tests press buttons with real touches sent through a window and then read two
// things: the state of the views, and the log of a target that the buttons' actions reach. Taps is
// that target; a button named "box" or "wait" arrives at the method registered for its name. The
// GameButtons fixture places a scaled screen in the window, box() puts checkboxes on it and tap()
// turns a view's middle into window points. The widget tests skip the touches: they set values or
// load configurations, run layoutSubviews() by hand and compare frames.
class Taps : public platform::Object {
    PLATFORM_CLASS(Taps)
public:
    std::vector<std::string> log;
};
void describeTaps(platform::ClassInfo& i) {
    // The sender is the first argument. Its checked state is read at the moment of the call, so
    // "box on" in the log shows that the box had toggled before its action went out. A sender that
    // is not a checkbox is logged as "?".
    i.addMethod("didTapBoxButton:", [](platform::Object& o, const std::vector<platform::Value>& a) {
        auto box = std::dynamic_pointer_cast<QVCheckbox>(a.at(0).object());
        static_cast<Taps&>(o).log.push_back(box ? box->name() + (box->checked() ? " on" : " off") : "?");
        return platform::Value();
    });
    i.addMethod("didTapWaitButton:", [](platform::Object& o, const std::vector<platform::Value>&) {
        static_cast<Taps&>(o).log.push_back("wait");
        return platform::Value();
    });
}

class GameButtons : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        window_ = platform::ui::Window::create({480, 320});
        // Moved and scaled, so taps go through the real conversions.
        screen_ = XKView::create();
        screen_->setFrameDirect({30, 20, 400, 280});
        screen_->setTransform(platform::ui::AffineTransform::scale(0.75, 0.75));
        window_->addSubview(screen_);
    }
    void TearDown() override {
        // The switch is static and outlives the test, so it is turned back here even when a test
        // stops halfway at a failed assertion. Otherwise the buttons of later tests would refuse
        // their taps.
        QVButton::setAllDisabled(false, {});
        window_.reset();
        GameUITest::TearDown();
    }
    // Down and up at the middle of the view, in window points.
    void tap(const std::shared_ptr<platform::ui::View>& view, double dx = 0) {
        // Bounds are in the view's own coordinates, so dx moves the point before the conversion
        // and is scaled with the view. Both phases carry the same id and place, which makes them
        // one touch that never moves.
        const Rect b = view->bounds();
        const auto at = view->convertToWindow({b.width / 2 + dx, b.height / 2});
        for (auto phase : {platform::TouchPhase::Began, platform::TouchPhase::Ended}) {
            platform::Touch t;
            t.id = 7, t.phase = phase, t.x = at.x, t.y = at.y, t.previousX = at.x, t.previousY = at.y;
            window_->handleTouchEvent({{t}, {t}, 0});
        }
    }
    // Boxes are 40 points high, so callers keep their y values further apart than that (20, 80,
    // 140, 200) for a tap to reach only one. The name picks the action method and also appears in
    // the log. The checkmark view is supplied here because no configuration is loaded.
    std::shared_ptr<QVCheckbox> box(const std::string& name, double y) {
        auto b = QVCheckbox::create();
        b->setName(name);
        b->setFrame({20, y, 40, 40});
        b->setCheckmarkImageView(XKImageView::create());
        b->setTarget(taps_);
        screen_->addSubview(b);
        return b;
    }

    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<XKView> screen_;
    std::shared_ptr<Taps> taps_ = std::make_shared<Taps>();
};

}  // namespace

// Ties describeTaps to the class. Without it the two action names would not be found on the
// target.
PLATFORM_CLASS_IMPL_WITH(Taps, platform::Object, describeTaps)

TEST_F(GameButtons, SpinnerButtonTurnsInItsMiddleAndRefusesTapsWhileWaiting) {
    auto button = QVSpinnerButton::create();
    button->setName("wait");
    button->setTarget(taps_);
    // The odd size is what makes the rounding visible. A 20-point spinner in the middle starts at
    // (101 - 20) / 2 = 40.5 and (61 - 20) / 2 = 20.5. It covers 40.5 to 60.5 across, which widens
    // to 40 to 61, so 21 points; down, 20.5 to 40.5 becomes 20 to 41.
    button->setFrame({100, 50, 101, 61});
    screen_->addSubview(button);
    const auto& spinner = button->loadingSpinner();
    ASSERT_EQ(spinner->superview(), button);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->style(), platform::ui::ActivityIndicatorStyle::White);

    button->startAnimating();
    EXPECT_EQ(spinner->frame(), (Rect{40, 20, 21, 21})) << "(40.5, 20.5) widened to whole points";
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(button->isEnabled());
    // This tap falls while startAnimating() holds the button disabled and must leave no entry. The
    // same tap after stopAnimating() gives the only "wait" in the log, so stopping has to enable
    // the button again.
    tap(button);
    EXPECT_TRUE(taps_->log.empty());

    button->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
    tap(button);
    EXPECT_EQ(taps_->log, (std::vector<std::string>{"wait"}));
}

namespace {
// Replaces the refresh with a counter, so the test sees how often the base class asks for one and
// from where.
class CountingBadge : public QVBadgeView {
public:
    using QVBadgeView::QVBadgeView;
    void refreshView() override { ++refreshes; }
    int refreshes = 0;
};
}  // namespace

TEST_F(GameButtons, BadgesRefreshEveryFrameAndAtLayoutUntilTheyDie) {
    auto badge = std::make_shared<CountingBadge>(Rect{0, 0, 30, 30});
    auto frame = QVMsgPreRenderEvent::initWithSeconds(1.0 / 30);
    // The badge was never registered by the test: constructing it is enough to hear the pre-render
    // event. Two dispatches make two refreshes, and the layout below adds the third.
    QVBroadcaster::sharedInstance().dispatchEvent(frame);
    QVBroadcaster::sharedInstance().dispatchEvent(frame);
    EXPECT_EQ(badge->refreshes, 2);
    badge->layoutSubviews();
    EXPECT_EQ(badge->refreshes, 3);
    badge->hide();
    EXPECT_TRUE(badge->isHidden());
    badge->show();
    EXPECT_FALSE(badge->isHidden());
    // This drops the test's only reference. The count can't be read any more, so the last step
    // passes simply by the dispatch returning without calling into the destroyed badge.
    badge.reset();
    QVBroadcaster::sharedInstance().dispatchEvent(frame);  // a dead badge is not called
}

TEST_F(GameButtons, CheckboxTapsToggleOnlyWhenEnabledAndReleasedOnTheBox) {
    auto alone = box("box", 20);
    EXPECT_TRUE(alone->checkmarkImageView()->isHidden());
    tap(alone);
    EXPECT_TRUE(alone->checked());
    EXPECT_FALSE(alone->checkmarkImageView()->isHidden());
    tap(alone);
    EXPECT_FALSE(alone->checked());
    EXPECT_EQ(taps_->log, (std::vector<std::string>{"box on", "box off"})) << "the action sees the new value";

    // Pressed on the box, let go far away: neither a change nor an action.
    const auto at = alone->convertToWindow({20, 20});
    // Both touches have the same id, so the window sees one finger. The box is 40 points wide, 30
    // in the window at scale 0.75, so its edge is 15 from the middle and a release 200 away is far
    // outside.
    for (auto [phase, x] : {std::pair{platform::TouchPhase::Began, at.x}, std::pair{platform::TouchPhase::Ended, at.x + 200}}) {
        platform::Touch t;
        t.id = 3, t.phase = phase, t.x = x, t.y = at.y, t.previousX = at.x, t.previousY = at.y;
        window_->handleTouchEvent({{t}, {t}, 0});
    }
    EXPECT_FALSE(alone->checked());

    alone->setEnabled(false);
    tap(alone);
    EXPECT_FALSE(alone->checked());
    alone->setEnabled(true);
    // The second argument lists the names that stay usable. "box" is not among them, so it is
    // refused although its own enabled flag is on.
    QVButton::setAllDisabled(true, {"other"});
    tap(alone);
    EXPECT_FALSE(alone->checked()) << "the tutorial's switch holds checkboxes too";
    QVButton::setAllDisabled(false, {});
    alone->setChecked(true);
    // Hides the image without telling the checkbox, so the two disagree until layoutSubviews()
    // sets the image from checked() again.
    alone->checkmarkImageView()->setHidden(true);
    alone->layoutSubviews();
    EXPECT_FALSE(alone->checkmarkImageView()->isHidden()) << "layout shows the stored value";
    // Still the two entries of the first taps. The refused taps sent nothing, and neither did
    // setChecked(), which changes the value without an action.
    EXPECT_EQ(taps_->log.size(), 2u);
}

TEST_F(GameButtons, RadioGroupKeepsExactlyTheTappedBoxChecked) {
    auto a = box("box", 20), b = box("box", 80), c = box("box", 140);
    // Building the group already selects: the first box is on before any tap, which gives "100".
    auto group = QVRadioButtonField::initWithCheckBoxes({a, b, c});
    // One digit a box in the group's order, so each comparison also checks that the others are
    // off. It reads through group, so it must not be called after group.reset().
    auto checkedOnes = [&] {
        std::string s;
        for (const auto& x : group->checkboxes()) s += x->checked() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(a->radioButtonField(), group);
    EXPECT_EQ(checkedOnes(), "100");
    tap(c);
    EXPECT_EQ(checkedOnes(), "001");
    EXPECT_EQ(group->checkboxIndexSelected(), 2);
    tap(c);
    EXPECT_EQ(checkedOnes(), "001") << "tapping the checked one leaves it checked";
    EXPECT_EQ(taps_->log, (std::vector<std::string>{"box on", "box on"})) << "the action still goes out";
    b->setEnabled(false);
    tap(b);
    EXPECT_EQ(checkedOnes(), "001");

    auto stranger = box("stranger", 200);
    // A box from outside the group is ignored and the selection stays. An index out of range is
    // different: no box matches 5, so all three end up off.
    group->selectCheckbox(*stranger);
    EXPECT_EQ(checkedOnes(), "001");
    group->selectCheckboxIndex(5);
    EXPECT_EQ(checkedOnes(), "000");
    // Index 5 left this box off, so the single tap below has to turn it on.
    group.reset();
    EXPECT_EQ(a->radioButtonField(), nullptr) << "the boxes point back weakly";
    tap(a);
    EXPECT_TRUE(a->checked()) << "without its group a box toggles";
}

TEST_F(GameButtons, ConfiguredPriceImagesAndTabIndex) {
    configurations(R"({
      "TestBuy": { "_explicitType": "QVBuyButton", "price": 250,
                   "priceLabel": { "titleFormat": "%@ gold" } },
      "TestTab": { "_explicitType": "QVTabButton", "tabIndex": -3 }
    })");
    auto buy = QVBuyButton::create();
    // Applying the configuration builds the price label, adds it to the button and fills its
    // format with the price. Whole prices show no decimals: 250 gives "250 gold", while 12.5 keeps
    // its fraction.
    xkSetConfiguration(buy, XKConfiguration::configurationNamed("TestBuy"));
    ASSERT_TRUE(buy->priceLabel());
    EXPECT_EQ(buy->priceLabel()->superview(), buy);
    EXPECT_EQ(buy->priceLabel()->title(), "250 gold");
    buy->setPrice(12.5f);
    EXPECT_EQ(buy->priceLabel()->title(), "12.5 gold");
    auto tab = QVTabButton::create();
    xkSetConfiguration(tab, XKConfiguration::configurationNamed("TestTab"));
    EXPECT_EQ(tab->tabIndex(), -3);

    auto multi = QVMultiImageButton::create();
    multi->image1 = XKImage::create(), multi->image2 = XKImage::create(), multi->image3 = XKImage::create();
    // Indices count from 0, so 2 means image3. Numbers outside 0 to 2 fall back to image1. The
    // comparison is by pointer, so three blank images are still told apart.
    const std::pair<int, std::shared_ptr<XKImage>> cases[] = {
        {2, multi->image3}, {0, multi->image1}, {3, multi->image1}, {-1, multi->image1}, {1, multi->image2}};
    for (const auto& [which, want] : cases) {
        multi->setMultiImage(which);
        EXPECT_EQ(multi->image(), want) << which;
    }
}

TEST_F(GameButtons, StateConfigurationsGiveTheDisabledLookAndTakeItBackOnce) {
    // A game button re-applies its state when it awakes; its state's configuration is applied once.
    configurations(R"({
      "TestPlain": { "backgroundColor": 255 },
      "TestPicked": { "backgroundColor": 65280 },
      "TestTabButton": { "_explicitType": "QVButton", "backgroundColor": 255,
                         "normalConfiguration": "TestPlain", "disabledConfiguration": "TestPicked" }
    })");
    auto button = QVButton::create();
    xkSetConfiguration(button, XKConfiguration::configurationNamed("TestTabButton"));
    const auto colour = [&] { return button->backgroundColor(); };
    // A copy taken while the button is enabled. The lambda reads the button anew at each call, so
    // the later comparisons set the current colour against this one.
    const platform::Color plain = colour();
    button->setEnabled(false);
    EXPECT_NE(colour(), plain) << "the disabled look";
    EXPECT_FALSE(button->isEnabled());
    button->setEnabled(true);
    EXPECT_EQ(colour(), plain) << "the plain look again";
}

TEST_F(GameButtons, ProgressFillsAreClampedAndTruncated) {
    // The two looks differ only in alpha, which is how the test sees which configuration
    // setWarning() has applied.
    configurations(R"({
      "Quenmark Progress Bar Meter Bar Image View": { "alpha": 1 },
      "Quenmark Progress Bar Meter Bar Warning Image View": { "alpha": 0.5 }
    })");
    auto bar = QVProgressBar::create();
    bar->setFrame({10, 10, 109, 20});
    // The order is top, left, bottom, right. In a 109 x 20 bar that leaves x 5, y 2, a full width
    // of 109 - 5 - 3 = 101 and a height of 20 - 2 - 3 = 15.
    bar->barInsets = {2, 5, 3, 3};
    bar->setBar(XKImageView::create());
    bar->layoutSubviews();
    EXPECT_EQ(bar->bar()->frame(), (Rect{5, 2, 0, 15})) << "inset, empty at 0";
    EXPECT_EQ(bar->maxBarWidth(), 101.0f);
    // The fill is the clamped value times 101, cut to whole points: 0.5 gives 50.5 and so 50,
    // 0.999 gives 100.899 and so 100, 0.25 gives 25.25 and so 25. 1.7 counts as 1 and -0.2 as 0.
    // NaN compares false with both limits, so a plain clamp would let it through; it has to end as
    // 0 and must not be stored.
    const std::pair<float, double> cases[] = {
        {0.5f, 50}, {1.7f, 101}, {-0.2f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.999f, 100}, {0.25f, 25}};
    for (const auto& [value, width] : cases) {
        bar->setPercent(value);
        EXPECT_EQ(bar->bar()->frame().width, width) << value;
        EXPECT_FALSE(std::isnan(bar->percent())) << value;
    }
    EXPECT_EQ(bar->percent(), 0.25f);
    // The same value again changes nothing, the layout applies it anew.
    bar->bar()->setFrame({5, 2, 7, 15});
    // The 7 set from outside survives, because a value equal to the stored one does not touch the
    // frame. Code that changes the bar's geometry therefore has to ask for a layout.
    bar->setPercent(0.25f);
    EXPECT_EQ(bar->bar()->frame().width, 7);
    bar->layoutSubviews();
    EXPECT_EQ(bar->bar()->frame().width, 25);
    EXPECT_EQ(bar->secondaryBar(), nullptr) << "laid out without one";

    // Changing the look must not lose the fill: the width stays 25 for the stored 0.25 while the
    // alpha changes.
    bar->setWarning(true);
    EXPECT_EQ(bar->bar()->alpha(), 0.5);
    EXPECT_EQ(bar->bar()->frame().width, 25);
    bar->setWarning(false);
    EXPECT_EQ(bar->bar()->alpha(), 1.0);

    bar->setSecondaryBar(XKImageView::create());
    // The second fill follows the same rules on its own value: 3 is clamped to 1 and fills all 101
    // points, then 0.5 gives 50 without another layout. The first fill keeps its 25.
    bar->setSecondaryPercent(3);
    bar->layoutSubviews();
    EXPECT_EQ(bar->secondaryBar()->frame(), (Rect{5, 2, 101, 15}));
    bar->setSecondaryPercent(0.5f);
    EXPECT_EQ(bar->secondaryBar()->frame().width, 50);
    EXPECT_EQ(bar->bar()->frame().width, 25);
    bar->setLabel(XKLabel::create());
    bar->setText("3/4");
    EXPECT_EQ(bar->label()->title(), "3/4");
}

TEST_F(GameButtons, HeaderPiecesFollowTheLabel) {
    auto header = QVHeader::create();
    header->setFrame({0, 0, 300, 24});
    header->setLabel(XKLabel::create());
    // Only the x of 6 matters here. The layout replaces the width of 1 with the title's width plus
    // 10, and the height with the header's 24.
    header->label()->setFrame({6, 0, 1, 1});
    header->setHeader(XKImageView::create());
    auto extension = XKImageView::create();
    // The extension takes its width from its image, so the image needs a real size: 12 points
    // wide.
    extension->setImage(XKImage::imageWithPicture(platform::ui::Picture::create(std::make_shared<platform::Image>(12, 24))));
    header->setExtension(extension);
    header->setTail(XKImageView::create());
    header->layoutSubviews();
    EXPECT_EQ(header->label()->frame(), (Rect{6, 0, 10, 24})) << "an empty title: 10 points";
    EXPECT_EQ(header->header()->frame().width, 6) << "the label's x";

    header->label()->setTitle("Boosts");
    header->layoutSubviews();
    // The pieces form a chain from left to right. With a title 41.3 points wide, for example, the
    // label is 42 + 10 = 52 wide and ends at 58, the header image ends 10 before that at 48, the
    // extension runs from 48 to 60, and the tail takes the rest up to 300.
    const Rect l = header->label()->frame(), h = header->header()->frame();
    EXPECT_EQ(l.width, std::ceil(header->label()->titleWidth()) + 10);
    EXPECT_EQ(h.x + h.width, l.x + l.width - 10);
    EXPECT_EQ(h.height, 24);
    const Rect e = header->extension()->frame(), t = header->tail()->frame();
    EXPECT_EQ(e.x, h.x + h.width);
    EXPECT_EQ(e.width, 12) << "its image's width";
    EXPECT_EQ(t.x, e.x + e.width);
    EXPECT_EQ(t.x + t.width, 300) << "the tail reaches the right edge";
}

namespace {
// Adds no behaviour, only a registered class of its own below QVModalDialog, so the test has a
// base and a subclass to tell apart.
class UnitPurchase : public QVModalDialog {
    PLATFORM_CLASS(UnitPurchase)
public:
    static std::shared_ptr<UnitPurchase> create() { return std::make_shared<UnitPurchase>(); }
};
}  // namespace
PLATFORM_CLASS_IMPL(UnitPurchase, QVModalDialog)

TEST_F(GameButtons, ModalDialogsCloseOpenOnesOfTheirClassAndSubclassesFirst) {
    auto first = QVModalDialog::create();
    auto plain = QVDialog::create();
    auto sub = UnitPurchase::create(), sub2 = UnitPurchase::create();
    // The rule works in one direction. Showing sub leaves first open, since first is not a
    // UnitPurchase; showing sub2 closes sub; showing second closes first and sub2, which are both
    // modal dialogs. The plain dialog is never touched, so two stay active at the end.
    first->show();
    plain->show();
    sub->show();
    EXPECT_TRUE(first->isOpen()) << "a subclass leaves its base class's dialog open";
    sub2->show();
    EXPECT_FALSE(sub->isOpen());
    EXPECT_TRUE(sub2->isOpen());
    auto second = QVModalDialog::create();
    second->show();
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(sub2->isOpen());
    EXPECT_TRUE(plain->isOpen());
    EXPECT_TRUE(second->isOpen());
    EXPECT_EQ(manager_->activeDialogs().size(), 2u);
}

TEST_F(GameButtons, BundleClassConfigurationsBuildTheWidgets) {
    for (const char* file : {"KitSample.json", "WidgetsButtons.json"}) {
        std::string json;
        ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file, json));
        configurations(json);
    }
    auto bar = QVProgressBar::create();
    // Nothing was set by hand this time: create() alone has to find the class's configuration and
    // build the fill and the label from it.
    ASSERT_TRUE(bar->bar() && bar->label());
    EXPECT_EQ(bar->bar()->superview(), bar);
    bar->setFrame({0, 0, 150, 16});
    bar->layoutSubviews();
    bar->setPercent(0.5f);
    EXPECT_EQ(bar->bar()->frame().x, bar->barInsets.left);
    // The insets come from the bundle, so the expected width is worked out from maxBarWidth() and
    // not written as a number. It is cut to whole points in the same way as the bar does it.
    EXPECT_EQ(bar->bar()->frame().width, std::trunc(0.5 * bar->maxBarWidth()));
    bar->setWarning(true);
    ASSERT_TRUE(bar->bar()->configuration());
    EXPECT_EQ(bar->bar()->configuration()->name(), kQVProgressBarWarningConfiguration);
    EXPECT_EQ(bar->bar()->frame().width, std::trunc(0.5 * bar->maxBarWidth())) << "the fill is set anew";
    bar->setWarning(false);
    EXPECT_EQ(bar->bar()->configuration()->name(), kQVProgressBarMeterConfiguration);

    auto checkbox = QVCheckbox::create();
    // The configuration is applied by name here, and the checkmark it brings must start hidden
    // because the box starts unchecked.
    xkSetConfiguration(checkbox, XKConfiguration::configurationNamed("QVCheckbox"));
    ASSERT_TRUE(checkbox->checkmarkImageView());
    EXPECT_TRUE(checkbox->checkmarkImageView()->isHidden());
    checkbox->setChecked(true);
    EXPECT_FALSE(checkbox->checkmarkImageView()->isHidden());
}
