// The view tree without drawing: geometry, hit testing and touch delivery.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/ui/UI.h"

using namespace platform;
using namespace platform::ui;

namespace {

void expectRectNear(const Rect& got, const Rect& want, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.width, want.width, tolerance);
    EXPECT_NEAR(got.height, want.height, tolerance);
}

// Records what reaches it; passes nothing on.
class Recorder : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const std::vector<Touch>& t, const TouchEvent&) override { note("began", t); }
    void touchesMoved(const std::vector<Touch>& t, const TouchEvent&) override { note("moved", t); }
    void touchesEnded(const std::vector<Touch>& t, const TouchEvent&) override { note("ended", t); }
    void touchesCancelled(const std::vector<Touch>& t, const TouchEvent&) override { note("cancelled", t); }

private:
    void note(const char* what, const std::vector<Touch>& touches) {
        for (const auto& t : touches) {
            const Point p = locationOf(t);
            log.push_back(std::string(what) + " " + std::to_string(t.id) + " " + std::to_string(std::lround(p.x)) +
                          "," + std::to_string(std::lround(p.y)));
        }
    }
};

Touch touch(std::uint64_t id, TouchPhase phase, double x, double y) {
    Touch t;
    t.id = id, t.phase = phase, t.x = x, t.y = y;
    return t;
}

TouchEvent event(std::vector<Touch> changed, std::vector<Touch> alsoDown = {}) {
    TouchEvent e;
    e.changed = changed;
    e.all = changed;
    e.all.insert(e.all.end(), alsoDown.begin(), alsoDown.end());
    return e;
}

}  // namespace

TEST(ViewGeometry, FrameBoundsCentreAndTransform) {
    auto v = View::create({10, 20, 100, 50});
    expectRectNear(v->frame(), {10, 20, 100, 50});
    EXPECT_EQ(v->center(), (Point{60, 45}));
    expectRectNear(v->bounds(), {0, 0, 100, 50});

    // Scaling turns about the centre; the frame is the bounding box.
    v->setTransform(AffineTransform::scale(2, 2));
    expectRectNear(v->frame(), {-40, -5, 200, 100});
    EXPECT_EQ(v->bounds().width, 100);
    v->setTransform({});

    // Moving the bounds' origin scrolls the content, not the frame.
    v->setBounds({30, 0, 100, 50});
    expectRectNear(v->frame(), {10, 20, 100, 50});
    EXPECT_EQ(v->convertToSuperview({30, 0}), (Point{10, 20}));

    // A negative size is no size.
    v->setFrame({0, 0, -5, 10});
    EXPECT_EQ(v->bounds().width, 0);
}

TEST(ViewGeometry, PortraitImageTurnedIntoLandscape) {
    // A portrait picture turned a quarter and moved by half the difference of the sides fills the
    // landscape screen.
    auto image = ImageView::create({0, 0, 320, 480});
    image->setTransform(AffineTransform::rotation(-1.5707964).translated(80, 80));
    expectRectNear(image->frame(), {0, 0, 480, 320}, 1e-4);  // the angle is single precision
    const Point topLeft = image->convertToSuperview({0, 0});
    EXPECT_NEAR(topLeft.x, 0, 1e-4);
    EXPECT_NEAR(topLeft.y, 320, 1e-4);
}

TEST(ViewGeometry, ConversionsRoundTripThroughTheTree) {
    auto window = Window::create({480, 320});
    auto panel = View::create({100, 50, 200, 100});
    auto child = View::create({10, 10, 50, 30});
    window->addSubview(panel);
    panel->addSubview(child);
    panel->setTransform(AffineTransform::rotation(0.3));
    const Point p{12.5, 7.25};
    const Point inWindow = child->convertToWindow(p);
    const Point back = child->convertFromWindow(inWindow);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    EXPECT_EQ(child->window(), window);
    EXPECT_EQ(View::create()->window(), nullptr);
}

TEST(ViewTree, AddingMovesAndRefusesCycles) {
    auto a = View::create(), b = View::create(), c = View::create();
    a->addSubview(b);
    b->addSubview(c);
    c->addSubview(a);  // would make a cycle
    EXPECT_EQ(a->superview(), nullptr);
    c->addSubview(c);
    EXPECT_TRUE(c->subviews().empty());

    a->addSubview(c);  // moves from b
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(c->superview(), a);
    EXPECT_EQ(a->subviews().back(), c);
    a->sendSubviewToBack(c);
    EXPECT_EQ(a->subviews().front(), c);

    std::weak_ptr<View> weakC = c;
    c->removeFromSuperview();
    c.reset();
    EXPECT_TRUE(weakC.expired());
    EXPECT_EQ(a->subviews().size(), 1u);
}

namespace {
// Builds its children while it is made, as a view laid out from a configuration does.
class Panel : public View {
public:
    explicit Panel(const Rect& frame) : View(frame) {
        title = View::create(Rect{10, 10, 80, 20});
        addSubview(title);
        body = std::make_shared<Recorder>(Rect{10, 40, 80, 50});
        addSubview(body);
        body->addSubview(View::create());
    }
    std::shared_ptr<View> title;
    std::shared_ptr<Recorder> body;
};

class Arrivals : public View {
public:
    using View::View;
    int moves = 0;

protected:
    void didMoveToSuperview() override { ++moves; }
};

class Holder : public View {
public:
    Holder() : child(std::make_shared<Arrivals>()) { addSubview(child); }
    std::shared_ptr<Arrivals> child;
};
}  // namespace

TEST(ViewTree, AViewMayAddSubviewsWhileItIsMade) {
    std::shared_ptr<Panel> panel;
    ASSERT_NO_THROW(panel = View::make<Panel>(Rect{100, 50, 100, 100}));
    ASSERT_EQ(panel->subviews().size(), 2u);
    EXPECT_EQ(panel->title->superview(), panel);
    EXPECT_EQ(panel->body->superview(), panel);
    ASSERT_EQ(panel->body->subviews().size(), 1u);
    EXPECT_EQ(panel->body->subviews()[0]->superview(), panel->body);
    // The tree works as if built afterwards: conversions, hit tests and moves.
    const Point inPanel = panel->body->convertToSuperview({5, 5});
    EXPECT_NEAR(inPanel.x, 15, 1e-9);
    EXPECT_NEAR(inPanel.y, 45, 1e-9);
    EXPECT_EQ(panel->hitTest({50, 60}), panel->body);
    auto other = View::create();
    other->addSubview(panel->title);
    EXPECT_EQ(panel->subviews().size(), 1u);

    auto holder = View::make<Holder>();
    EXPECT_EQ(holder->child->superview(), holder);
    EXPECT_EQ(holder->child->moves, 1);
}

TEST(ViewHitTest, Table) {
    auto window = Window::create({480, 320});
    std::map<View*, std::string> names;
    auto add = [&](const std::shared_ptr<View>& parent, const Rect& frame, const std::string& name) {
        auto v = View::create(frame);
        parent->addSubview(v);
        names[v.get()] = name;
        return v;
    };
    auto panel = add(window, {100, 50, 200, 100}, "panel");
    add(panel, {10, 10, 50, 30}, "button");
    add(panel, {150, 80, 100, 100}, "overhang");  // reaches outside the panel
    add(panel, {70, 10, 50, 30}, "hidden")->setHidden(true);
    add(panel, {130, 10, 50, 30}, "inert")->setUserInteractionEnabled(false);
    add(panel, {70, 50, 20, 20}, "clear")->setAlpha(0);
    add(window, {0, 200, 40, 40}, "under");
    add(window, {0, 200, 40, 40}, "over");
    auto turned = add(window, {380, 200, 80, 20}, "turned");
    turned->setTransform(AffineTransform::rotation(1.5707963267948966));  // now 20 wide, 80 tall
    auto scrolled = add(window, {380, 20, 80, 80}, "scrolled");
    scrolled->setBounds({100, 100, 80, 80});
    add(scrolled, {100, 100, 10, 10}, "scrolledChild");

    const struct {
        double x, y;
        const char* want;  // "" : passes through to the scene
    } cases[] = {
        {5, 5, ""},                    // nothing there
        {115, 65, "button"},           // child first
        {105, 55, "panel"},            // panel around the child
        {175, 65, "panel"},            // a hidden view is not hit
        {235, 65, "panel"},            // nor one that takes no touches
        {175, 105, "panel"},           // nor a transparent one
        {260, 140, "overhang"},        // inside the panel and the overhang
        {320, 160, ""},                // the overhang outside its parent is not hit
        {20, 220, "over"},             // the front-most sibling
        {420, 175, "turned"},          // inside the turned view, outside its untransformed frame
        {400, 210, ""},                // inside the untransformed frame only
        {385, 25, "scrolledChild"},    // bounds origin moves the children
        {395, 35, "scrolled"},
    };
    for (const auto& c : cases) {
        auto hit = window->hitTestWindow({c.x, c.y});
        EXPECT_EQ(hit ? names[hit.get()] : std::string(), c.want) << c.x << "," << c.y;
    }
}

TEST(ViewTouches, DeliveryFollowsTheTouchDownAndTheRestGoesThrough) {
    auto window = Window::create({480, 320});
    auto panel = std::make_shared<Recorder>(Rect{100, 100, 100, 100});
    auto plain = View::create({10, 10, 20, 20});  // does not handle touches: its superview does
    window->addSubview(panel);
    panel->addSubview(plain);
    std::vector<TouchEvent> scene;
    window->setPassThroughHandler([&](const TouchEvent& e) { scene.push_back(e); });

    window->handleTouchEvent(event({touch(1, TouchPhase::Began, 150, 150)}));
    // Leaving the view keeps the touch with it.
    window->handleTouchEvent(event({touch(1, TouchPhase::Moved, 300, 300)}));
    // A second finger on empty space goes to the scene, which does not see the first.
    window->handleTouchEvent(event({touch(2, TouchPhase::Began, 5, 5)}, {touch(1, TouchPhase::Stationary, 300, 300)}));
    window->handleTouchEvent(event({touch(1, TouchPhase::Ended, 300, 300), touch(2, TouchPhase::Ended, 6, 6)}));
    window->handleTouchEvent(event({touch(3, TouchPhase::Began, 115, 115)}));
    window->handleTouchEvent(event({touch(3, TouchPhase::Cancelled, 115, 115)}));

    EXPECT_EQ(panel->log, (std::vector<std::string>{"began 1 50,50", "moved 1 200,200", "ended 1 200,200",
                                                    "began 3 15,15", "cancelled 3 15,15"}));
    ASSERT_EQ(scene.size(), 2u);
    ASSERT_EQ(scene[0].changed.size(), 1u);
    EXPECT_EQ(scene[0].changed[0].id, 2u);
    ASSERT_EQ(scene[0].all.size(), 1u);
    EXPECT_EQ(scene[0].all[0].id, 2u);
    ASSERT_EQ(scene[1].changed.size(), 1u);
    EXPECT_EQ(scene[1].changed[0].phase, TouchPhase::Ended);

    // A touch whose view went away mid-touch reaches nobody, and the scene does not get it.
    window->handleTouchEvent(event({touch(4, TouchPhase::Began, 150, 150)}));
    panel->removeFromSuperview();
    std::weak_ptr<Recorder> weakPanel = panel;
    panel.reset();
    window->handleTouchEvent(event({touch(4, TouchPhase::Ended, 150, 150)}));
    EXPECT_TRUE(weakPanel.expired());
    EXPECT_EQ(scene.size(), 2u);
    // Touches that began before the window knew them go to the scene.
    window->handleTouchEvent(event({touch(9, TouchPhase::Moved, 150, 150)}));
    EXPECT_EQ(scene.size(), 3u);
}
