// Kit views placed by their location and sizing rules, states with their configurations, the
// transform components, touch areas beyond the bounds and the view controller's configuration.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "KitTestSupport.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKKitViews.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"

using namespace kittest;
using platform::Rect;

namespace {

// Shorthand for the three pairs of a location, so the tables below can give the numbers in one
// row. The last pair is an offset in points and may be left out.
XKGraphicLocation loc(float ax, float ay, float px, float py, float ox = 0, float oy = 0) {
    return {{ax, ay}, {px, py}, {ox, oy}};
}

// Counts the calls to setState and passes them on, so the view behaves as usual while a test can
// see which repeated settings were dropped.
class CountingView : public XKView {
public:
    static std::shared_ptr<CountingView> create() { return make<CountingView>(); }
    void setState(unsigned s) override {
        ++stateCalls;
        XKView::setState(s);
    }
    int stateCalls = 0;
};

class XKViewTest : public KitTest {};

}  // namespace

TEST_F(XKViewTest, PlacementRuleMarginCases) {
    struct Case {
        const char* what;
        XKGraphicLocation location, sizing;
        Rect start, expected;  // in a 200 x 100 parent
    };
    // Fractions are of the 200 x 100 parent. The margin row runs from (10, 10) to (190, 90), hence
    // 180 x 80. The offset row centres 30 points in 200, which gives 85. In the last row the edges
    // lie at 0.4 and 10.4 across and at 0.6 and 10.6 down. Rounded outward, both directions span 0
    // to 11.
    const Case cases[] = {
        {"centre keeps the size", xkGraphicLocationNamed("center"), xkGraphicLocationNamed("center"), {0, 0, 40, 20}, {80, 40, 40, 20}},
        {"fill less a 10-point margin", loc(0, 0, 0, 0, 10, 10), loc(1, 1, 1, 1, -10, -10), {0, 0, 5, 5}, {10, 10, 180, 80}},
        {"bottom right corner", xkGraphicLocationNamed("bottom right"), xkGraphicLocationNamed("bottom right"), {0, 0, 30, 30}, {170, 70, 30, 30}},
        {"offset in points", loc(0.5, 0, 0.5, 0, 0, 7), loc(0.5, 0, 0.5, 0), {0, 0, 30, 30}, {85, 7, 30, 30}},
        {"half the width, right half", loc(0, 0, 0.5, 0), loc(1, 1, 1, 1), {0, 0, 1, 1}, {100, 0, 100, 100}},
        {"fractions round outward", loc(0, 0, 0, 0, 0.4f, 0.6f), loc(0, 0, 0, 0), {0, 0, 10, 10}, {0, 0, 11, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = XKView::create();
        // The parent gets its size before the child is added, so the child is placed at once. The
        // direct setter is used for the child too, because the kit's own frame setter would pin
        // the view and switch its rule off.
        parent->setFrameDirect({0, 0, 200, 100});
        auto v = XKView::create();
        v->setFrameDirect(c.start);
        v->setLocation(c.location);
        v->setSizing(c.sizing);
        parent->addSubview(v);
        EXPECT_EQ(v->frame(), c.expected);
    }
}

TEST_F(XKViewTest, PlacementFollowsTheParentAndThePriorities) {
    auto parent = XKView::create();  // 0 x 0: children are not placed yet
    auto v = XKView::create();
    v->setFrameDirect({3, 4, 5, 6});
    v->setLocation(loc(0, 0, 0, 0, 10, 10));
    v->setSizing(loc(1, 1, 1, 1, -10, -10));
    parent->addSubview(v);
    EXPECT_EQ(v->frame(), (Rect{3, 4, 5, 6}));
    parent->setFrameDirect({0, 0, 200, 100});
    EXPECT_EQ(v->frame(), (Rect{10, 10, 180, 80}));
    parent->setFrameDirect({50, 50, 300, 200});  // resized (and moved)
    EXPECT_EQ(v->frame(), (Rect{10, 10, 280, 180}));

    // Moving a parent without resizing posts nothing; turning it does.
    int posts = 0;
    auto observer = std::make_shared<platform::Object>();
    // The registration names the parent as sender, so notifications of its child aren't counted.
    // The block refers to a local counter and must be removed before that goes out of scope.
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, kUIViewBoundsDidChangeNotification, [&](const platform::Notification&) { ++posts; }, parent);
    parent->setFrameDirect({60, 60, 300, 200});
    EXPECT_EQ(posts, 0);
    parent->setRotation(10);
    EXPECT_EQ(posts, 1);
    parent->setRotation(0);
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());

    // A kit frame pins the view; a new location restores the rule.
    v->setFrame({1, 2, 30, 40});
    parent->setFrameDirect({0, 0, 400, 300});
    EXPECT_EQ(v->frame(), (Rect{1, 2, 30, 40}));
    v->setLocation(xkGraphicLocationNamed("center"));
    // Centred in 400 x 300, a 30 x 40 view lies at (370 / 2, 260 / 2) = (185, 130). The size is
    // still the one from the pinned frame: the location is restored, not the earlier measurements.
    EXPECT_EQ(v->frame(), (Rect{185, 130, 30, 40}));

    // The state offset moves the frame and comes back; a later kit frame adds it.
    v->setStateOffset({3, 3});
    EXPECT_EQ(v->frame(), (Rect{188, 133, 30, 40}));
    v->setStateOffset({0, 0});
    EXPECT_EQ(v->frame(), (Rect{185, 130, 30, 40}));
    v->setStateOffset({2, 0});
    v->setFrame({0, 0, 10, 10});
    // The given frame starts at 0 and the offset of 2 is added to it, so the caller states the
    // position without the offset.
    EXPECT_EQ(v->frame(), (Rect{2, 0, 10, 10}));
}

// Frames are rounded outward to whole points. If a rounded frame were taken as the view's size for
// the next move, the view could grow a little with each step, so hundreds of steps are run.
TEST_F(XKViewTest, AViewMovedByFractionsKeepsItsSizeHoweverOftenItMoves) {
    // Each way of moving a view: by its location (centred on its point, as the HUD's bouncing
    // arrows are), by its origin, and by a frame read back and moved.
    struct Way {
        const char* what;
        std::function<void(XKView&, float)> move;
    };
    const Way ways[] = {
        {"location", [](XKView& v, float d) { v.setLocation(loc(0.5f, 0.5f, 0, 0, 40 + d, 30 + d / 3)); }},
        {"origin", [](XKView& v, float d) { v.setOrigin({40 + d, 30 + d / 3}); }},
        {"frame read back", [](XKView& v, float d) {
             Rect f = v.frame();
             f.x = 40 + d, f.y = 30 + d / 3;
             v.setFrame(f);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        auto parent = XKView::create();
        parent->setFrameDirect({0, 0, 200, 100});
        auto v = XKView::create();
        parent->addSubview(v);
        v->setSize({20, 14});
        double widest = 0, tallest = 0;
        for (int step = 0; step < 300; ++step) {
            // The distance swings between 0 and 12 points and lands mostly on fractions. The
            // vertical part is a third of it, so the two directions round at different moments.
            way.move(*v, static_cast<float>(6 * (1 - std::cos(step * 0.37))));
            widest = std::max(widest, v->frame().width), tallest = std::max(tallest, v->frame().height);
            // Whole points that cover the placed frame, never more than a point wider.
            EXPECT_EQ(v->frame().x, std::floor(v->frame().x));
            // Stops at the first wrong step, as the remaining ones would repeat the same message
            // hundreds of times.
            if (HasFailure()) break;
        }
        // A view 20 points wide at x = 40.5 reaches from 40.5 to 60.5 and is rounded to 40 and 61,
        // which is 21. Anything beyond that means the rounding has piled up.
        EXPECT_LE(widest, 21);
        EXPECT_LE(tallest, 15);
        // Back at a whole point, exactly its own size again.
        way.move(*v, 0);
        EXPECT_EQ(v->frame().size(), (platform::Size{20, 14}));
        // The placed frame is checked apart from the rounded one. It carries the true size from
        // move to move, and an error hidden by rounding would show here.
        EXPECT_EQ(v->placedFrame().size(), (platform::Size{20, 14}));
    }
}

TEST_F(XKViewTest, LayoutRequestsOffTheMainThreadAreRefused) {
    auto v = XKView::create();
    // Clears any request left from creating the view, so that a set flag could only come from the
    // worker thread.
    v->layoutIfNeeded();
    std::thread worker([&] { v->setNeedsLayout(); });
    // The flag is read after the thread has ended. That makes the check independent of timing and
    // keeps two threads from touching the view at once.
    worker.join();
    EXPECT_FALSE(v->needsLayout());
    v->setNeedsLayout();
    EXPECT_TRUE(v->needsLayout());

    // A view whose flag is off posts no bounds notification.
    int posts = 0;
    auto observer = std::make_shared<platform::Object>();
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, kUIViewBoundsDidChangeNotification, [&](const platform::Notification&) { ++posts; }, v);
    v->setSendsBoundsChangeNotifications(false);
    v->setFrameDirect({0, 0, 10, 10});
    EXPECT_EQ(posts, 0);
    v->setSendsBoundsChangeNotifications(true);
    v->setFrameDirect({0, 0, 20, 10});
    EXPECT_EQ(posts, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(XKViewTest, UnknownLocationLeavesTheFrame) {
    auto parent = XKView::create();
    parent->setFrameDirect({0, 0, 200, 100});
    auto v = XKView::create();
    v->setFrameDirect({5, 6, 7, 8});
    // With the default rule the view goes to (0, 0) but keeps its size of 7 x 8. That is the frame
    // the unknown location must then leave alone, even when the parent is resized.
    parent->addSubview(v);  // the default location: the top-left corner
    v->setLocation(xkGraphicLocationNamed("unknown"));
    parent->setFrameDirect({0, 0, 300, 100});
    EXPECT_EQ(v->frame(), (Rect{0, 0, 7, 8}));
    EXPECT_TRUE(std::isfinite(v->frame().x));
}

TEST_F(XKViewTest, StatesAndTheirConfigurations) {
    configurations(R"({"Lit": {"alpha": 0.5}, "Picked": {"alpha": 0.25}})");
    auto v = CountingView::create();
    v->setConfigurationForState(XKConfiguration::configurationNamed("Lit"), kXKStateHighlighted);
    v->setConfigurationForState(XKConfiguration::configurationNamed("Picked"), kXKStateSelected);
    v->setHighlighted(true);
    v->setHighlighted(true);
    // Two requests for the same highlight lead to a single change of state, as the second finds
    // nothing to do.
    EXPECT_EQ(v->stateCalls, 1);
    EXPECT_DOUBLE_EQ(v->alpha(), 0.5);
    v->setHighlighted(false);
    v->setSelected(true);
    v->setSelected(true);
    // The count adds up to one for the first highlight, one for taking it back and two for the
    // selections. Unlike highlighting, selecting again passes through setState a second time.
    EXPECT_EQ(v->stateCalls, 4);
    EXPECT_DOUBLE_EQ(v->alpha(), 0.25);
    // Set to a value that neither configuration uses, so a fallback to one of them would show as
    // 0.5 or 0.25.
    v->setAlpha(1);
    v->setState(5);  // no entry for 5: nothing falls back to 4 or 1
    EXPECT_DOUBLE_EQ(v->alpha(), 1);
    // With disabling not allowed, the request below is ignored without an error, and the view
    // stays enabled.
    v->allowsDisabling = false;
    v->setEnabled(false);
    EXPECT_TRUE(v->isEnabled());

    int shows = 0, hides = 0;
    auto observer = std::make_shared<platform::Object>();
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.addObserver(observer, kXKViewDidShowNotification, [&](const platform::Notification&) { ++shows; }, v);
    nc.addObserver(observer, kXKViewDidHideNotification, [&](const platform::Notification&) { ++hides; }, v);
    // The view starts out visible. Hiding it twice must post once, because the second call changes
    // nothing.
    v->hide();
    v->hide();
    v->show();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(shows, 1);
    nc.removeObserver(observer.get());
}

TEST_F(XKViewTest, TransformComponentsKeepTheirOrder) {
    auto v = XKView::create();
    v->setFrameDirect({0, 0, 10, 10});
    // The three parts are set in the reverse of the order in which they apply. The result depends
    // on the parts and not on the order of the setters.
    v->setTranslation({5, 0});
    v->setRotation(90);
    v->setScaling({2, 2});
    // Scale first, then rotate, then translate: (1, 0) -> (2, 0) -> (0, 2) -> (5, 2).
    auto expectMaps = [&](platform::ui::Point in, platform::ui::Point out) {
        const auto p = v->transform().apply(in);
        EXPECT_NEAR(p.x, out.x, 1e-6);
        EXPECT_NEAR(p.y, out.y, 1e-6);
    };
    expectMaps({1, 0}, {5, 2});
    // Taking two parts back must leave the scaling as it was, which shows that they are stored
    // separately and not merged into one matrix.
    v->setTranslation({0, 0});
    v->setRotation(0);
    expectMaps({1, 0}, {2, 0});
    v->setScaling({1, 1});
    EXPECT_TRUE(v->transform().isIdentity());

    // The transform point keeps the frame in place.
    v->setFrameDirect({10, 20, 40, 40});
    v->setTransformPoint({0, 0});
    EXPECT_EQ(v->frame(), (Rect{10, 20, 40, 40}));
    // With the transform point at the top-left corner, the position is that corner, (10, 20). The
    // position had to be recalculated for the frame to stay put.
    EXPECT_EQ(v->position(), (platform::ui::Point{10, 20}));

    for (auto kind : {platform::DeviceKind::Phone, platform::DeviceKind::Tablet}) {
        device(kind);
        // The radius is given in tablet points and halved on a phone, so 10 becomes 5.
        v->setKitCornerRadius(10);
        EXPECT_EQ(v->cornerRadius(), kind == platform::DeviceKind::Tablet ? 10 : 5);
    }
}

TEST_F(XKViewTest, TouchesReachOverhangingSubviewsUnlessClipped) {
    for (bool clips : {false, true}) {
        SCOPED_TRACE(clips);
        auto window = platform::ui::Window::create({480, 320});
        auto parent = XKView::create();
        parent->setFrame({100, 100, 100, 100});
        parent->setClipsToBounds(clips);
        auto child = XKView::create();
        // In window coordinates the child spans x from 180 to 220, and the parent ends at 200. The
        // point at x = 215 therefore hits the overhang, and the one at 190 lies inside both views.
        child->setFrame({80, 0, 40, 40});  // half outside
        parent->addSubview(child);
        window->addSubview(parent);
        window->layoutIfNeeded();
        EXPECT_EQ(window->hitTestWindow({215, 110}), clips ? nullptr : std::static_pointer_cast<platform::ui::View>(child));
        EXPECT_EQ(window->hitTestWindow({190, 110}), child);
        // While a view is animating it takes no touches, and neither does its subview, although
        // the child itself isn't animating.
        parent->setAnimating(true);
        EXPECT_EQ(window->hitTestWindow({190, 110}), nullptr);
        parent->setAnimating(false);
    }
    auto v = XKView::create();
    auto notView = std::make_shared<platform::Object>();
    // An object that isn't a view is ignored, so a wrong entry among the subviews doesn't break
    // the tree.
    v->addSubviewObject(notView);
    EXPECT_TRUE(v->subviews().empty());
}

TEST_F(XKViewTest, ConfigurationBuildsTheTreeByClassName) {
    configurations(R"({
      "PanelLayout": {
        "name": "panel",
        "subviews": [
          {"_explicitType": "XKView", "name": "top", "size": [50, 10], "location": "top"},
          {"_explicitType": "XKModalView", "name": "cover", "location": [0, 0], "sizing": [1, 1]},
          {"_explicitType": "NoSuchClass", "name": "x"}
        ],
        "cornerRadius": 8,
        "backgroundColor": "greenMoney"
      },
      "XKViewController": {"name": "plain"},
      "ShownScreen": {"view": {"subviews": [{"_explicitType": "XKView", "name": "inner"}]}}
    })");
    // The device has to be fixed, as the expected corner radius of 4 is the configured 8 halved on
    // a phone.
    device(platform::DeviceKind::Phone);
    auto parent = XKView::create();
    parent->setFrameDirect({0, 0, 200, 100});
    auto panel = XKView::create();
    panel->setFrameDirect({0, 0, 200, 100});
    xkSetConfiguration(panel, XKConfiguration::configurationNamed("PanelLayout"));
    // Three subviews are configured and two are built. The entry with the unknown class is left
    // out, and the others keep their order.
    ASSERT_EQ(panel->subviews().size(), 2u);
    auto top = std::dynamic_pointer_cast<XKView>(panel->subviews()[0]);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->name(), "top");
    // A width of 50 centred in 200 starts at 75.
    EXPECT_EQ(top->frame(), (Rect{75, 0, 50, 10}));
    auto cover = std::dynamic_pointer_cast<XKModalView>(panel->subviews()[1]);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->frame(), (Rect{0, 0, 200, 100}));
    // The configuration says nothing of a background for this view, so the translucency comes from
    // the class itself.
    EXPECT_DOUBLE_EQ(cover->backgroundColor().alpha, 0.4);
    EXPECT_EQ(panel->cornerRadius(), 4);
    EXPECT_DOUBLE_EQ(panel->backgroundColor().green, 204 / 256.0);

    auto controller = XKViewController::create();
    controller->view();  // the default configuration is the one named after the class
    EXPECT_EQ(controller->name(), "plain");
    EXPECT_EQ(controller->kitView()->name(), "XKViewController");
    // Unloading lets go of the configuration together with the view, so it can't be read from the
    // controller afterwards.
    controller->unloadView();
    EXPECT_EQ(controller->configuration(), nullptr);

    auto shown = XKViewController::create();
    // Set before the view is first asked for, because that request is what builds the tree. With a
    // configuration already given, the one named after the class isn't used.
    shown->setConfiguration(XKConfiguration::configurationNamed("ShownScreen"));
    ASSERT_EQ(shown->view()->subviews().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<XKView>(shown->view()->subviews()[0])->name(), "inner");
}

TEST_F(XKViewTest, SmallViews) {
    // A wrapped platform view follows the wrapper placed with 10-point margins.
    auto parent = XKView::create();
    parent->setFrameDirect({0, 0, 200, 100});
    auto wrapper = XKWrapperView::create();
    wrapper->setLocation(loc(0, 0, 0, 0, 10, 10));
    wrapper->setSizing(loc(1, 1, 1, 1, -10, -10));
    auto table = platform::ui::View::create();
    wrapper->setWrappedView(table);
    parent->addSubview(wrapper);
    // The wrapped view fills the wrapper in the wrapper's own coordinates. It therefore starts at
    // (0, 0) while the margins show up in its size: 200 - 20 = 180 and 100 - 20 = 80.
    EXPECT_EQ(table->frame(), (Rect{0, 0, 180, 80}));
    parent->setFrameDirect({0, 0, 300, 100});
    EXPECT_EQ(table->frame(), (Rect{0, 0, 280, 80}));

    // The progress bar: 200 wide, insets 2, 4, 2, 4.
    auto bar = XKXKProgressBar::create();
    bar->setFrameDirect({0, 0, 200, 20});
    bar->barInsets = {2, 4, 2, 4};
    bar->setBar(XKImageView::create());
    // Layout measures the room for the bar, 200 - 4 - 4 = 192, and the percentages below are taken
    // of that.
    bar->layoutSubviews();
    EXPECT_EQ(bar->maxBarWidth(), 192);
    bar->setPercent(0.5f);
    EXPECT_EQ(bar->bar()->frame().width, 96);
    bar->setPercent(0.333f);
    // 0.333 * 192 is 63.9, and the fraction is cut off and not rounded up.
    EXPECT_EQ(bar->bar()->frame().width, 63);
    bar->setPercent(1.5f);  // not clamped
    EXPECT_EQ(bar->bar()->frame().width, 288);
    // Converting a value that isn't a number to a whole width has no defined result in C++, so it
    // must be caught earlier. Here it gives an empty bar, and infinity a bar with some width.
    bar->setPercent(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(bar->bar()->frame().width, 0);
    bar->setPercent(std::numeric_limits<float>::infinity());
    EXPECT_GT(bar->bar()->frame().width, 0);

    // A layout view of 3 columns and 2 rows: the row index is k div columnCount.
    auto grid = XKLayoutView::create();
    // Cells are 300 / 3 = 100 wide and 100 / 2 = 50 high. The view with index 4 falls in row 4 / 3
    // = 1 and column 4 % 3 = 1. Centred there, it lies at 100 + (100 - 40) / 2 = 130 and 50 + (50
    // - 30) / 2 = 60.
    grid->setFrameDirect({0, 0, 300, 100});
    grid->rowCount = 2, grid->columnCount = 3, grid->rowLayout = 2, grid->columnLayout = 2;
    std::vector<std::shared_ptr<XKView>> cells;
    for (int k = 0; k < 5; ++k) {
        auto c = XKView::create();
        c->setFrameDirect({0, 0, 40, 30});
        grid->addSubview(c);
        cells.push_back(c);
    }
    grid->layoutSubviews();
    EXPECT_EQ(cells[4]->frame(), (Rect{130, 60, 40, 30}));
    auto empty = XKLayoutView::create();
    // Both counts stay at zero here, and a division by them must not take place. The child's frame
    // is left as it was.
    empty->rowLayout = empty->columnLayout = 2;  // zero counts place nothing
    auto c = XKView::create();
    c->setFrameDirect({1, 2, 3, 4});
    empty->addSubview(c);
    empty->layoutSubviews();
    EXPECT_EQ(c->frame(), (Rect{1, 2, 3, 4}));

    EXPECT_EQ(xkTextFieldBorderStyleForString("bezel"), 2);
    // Another word the converter doesn't know, and as with the label's converters the answer is 0.
    EXPECT_EQ(xkTextFieldBorderStyleForString("rounded"), 0);
    EXPECT_EQ(xkTextAlignmentForString("right"), 2);
    EXPECT_EQ(XKTableViewCell::create()->backgroundImage(), nullptr);
}
