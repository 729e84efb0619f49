// The native layers over the scene: where they take touches and where they let them through, and
// the counted blocking overlay.
#include <gtest/gtest.h>

#include <memory>

#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVMainView.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Device.h"
#include "platform/ui/Window.h"

using platform::ui::Point;
using platform::ui::View;

namespace {

// A root layer with, back to front: a button, a panel holding a child, a view that takes no
// touches over the button, a second button, and a hidden view over part of it.
template <class Layer>
struct Tree {
    std::shared_ptr<Layer> root = Layer::create({0, 0, 480, 320});
    std::shared_ptr<View> button = View::create({10, 10, 50, 50});
    std::shared_ptr<View> panel = View::create({100, 100, 100, 100});
    std::shared_ptr<View> child = View::create({10, 10, 20, 20});
    std::shared_ptr<View> cover = View::create({0, 0, 40, 40});
    std::shared_ptr<View> lower = View::create({300, 40, 50, 50});
    std::shared_ptr<View> hidden = View::create({300, 10, 50, 50});
    Tree() {
        panel->addSubview(child);
        cover->setUserInteractionEnabled(false);
        hidden->setHidden(true);
        for (const auto& v : {button, panel, cover, lower, hidden}) root->addSubview(v);
    }
};

template <class Layer>
void expectPassThrough(Tree<Layer>& t) {
    struct Case {
        Point p;
        std::shared_ptr<View> want;
    };
    const Case cases[] = {
        {{20, 20}, t.button},      // under a view that takes no touches
        {{55, 55}, t.button},
        {{115, 115}, t.child},     // a nested view answers for itself
        {{150, 150}, t.panel},
        {{250, 250}, nullptr},     // nothing there: through to the scene
        {{320, 20}, nullptr},      // only a hidden view there
        {{320, 50}, t.lower},      // under a hidden view
        {{-5, 20}, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.root->hitTest(c.p), c.want) << c.p.x << "," << c.p.y;
    }
}

}  // namespace

TEST(MainView, TakesATouchOnlyWhereASubviewDoes) {
    Tree<QVMainView> t;
    expectPassThrough(t);
    EXPECT_TRUE(t.root->pointInside({20, 20}));
    EXPECT_TRUE(t.root->pointInside({150, 150}));
    EXPECT_FALSE(t.root->pointInside({250, 250}));
    t.root->setHidden(true);
    EXPECT_EQ(t.root->hitTest({55, 55}), nullptr) << "a hidden layer passes everything";
}

TEST(MainView, TheFrontMostAnsweringSubviewWins) {
    auto root = QVMainView::create({0, 0, 480, 320});
    auto back = View::create({0, 0, 100, 100}), front = View::create({50, 50, 100, 100});
    root->addSubview(back), root->addSubview(front);
    EXPECT_EQ(root->hitTest({75, 75}), front);
    EXPECT_EQ(root->hitTest({25, 25}), back);
    // A window over a pass-through root sends a touch on nothing to the scene below.
    auto window = platform::ui::Window::create({480, 320});
    window->addSubview(root);
    EXPECT_EQ(window->hitTestWindow({300, 300}), nullptr);
    EXPECT_EQ(window->hitTestWindow({75, 75}), front);
}

TEST(OverlayView, PassesTouchesThroughWhereItShowsNothingAndEmpties) {
    Tree<QVOverlayView> t;
    expectPassThrough(t);
    t.root->removeAllSubviews();
    EXPECT_TRUE(t.root->subviews().empty());
    EXPECT_EQ(t.button->superview(), nullptr);
    EXPECT_EQ(t.root->hitTest({20, 20}), nullptr);
}

TEST(OverlayView, ATextLyingOverAButtonLeavesTheTouchToTheButton) {
    // As the HUD's goal ticker lays its title over its plate button.
    auto root = QVOverlayView::create({0, 0, 480, 320});
    auto button = View::create({20, 56, 440, 60});
    auto title = XKLabel::create({70, 62, 320, 48});
    title->setTitle(std::string("BUILD A FARM"));
    root->addSubview(button), root->addSubview(title);
    EXPECT_EQ(root->hitTest({240, 86}), button);
    EXPECT_EQ(root->hitTest({240, 200}), nullptr);
}

TEST(BlockingViewController, CountsBlocksAndTakesEveryTouchWhileBlocked) {
    platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
    auto controller = QVBlockingViewController::create();
    const auto& view = controller->view();
    const auto blocked = [&] { return view->hitTest({240, 160}) != nullptr && view->hitTest({1, 1}) != nullptr; };
    EXPECT_FALSE(blocked());
    EXPECT_FALSE(controller->activityIndicator()->isAnimating());

    // The command road holds it as its blocking overlay.
    std::shared_ptr<QVBlockingOverlay> overlay = controller;
    overlay->block();
    EXPECT_TRUE(blocked());
    EXPECT_TRUE(controller->activityIndicator()->isAnimating());
    EXPECT_EQ(view->frame(), (platform::Rect{0, 0, 480, 320}));
    const auto centre = controller->activityIndicator()->center();
    EXPECT_EQ(centre, (Point{240, 160}));

    controller->block();
    controller->unblock();
    EXPECT_TRUE(blocked()) << "one block is still held";
    EXPECT_EQ(controller->blockCount(), 1);
    controller->unblock();
    EXPECT_FALSE(blocked());
    EXPECT_FALSE(controller->activityIndicator()->isAnimating());
    EXPECT_TRUE(view->subviews().empty());

    // An unblock too many is ignored, so the next block still shows the overlay.
    controller->unblock();
    EXPECT_EQ(controller->blockCount(), 0);
    controller->block();
    EXPECT_TRUE(blocked());
}

TEST(BlockingViewController, OneSharedController) {
    EXPECT_EQ(QVBlockingViewController::blockingViewController(), QVBlockingViewController::blockingViewController());
    EXPECT_TRUE(QVBlockingViewController::blockingViewController()->view());
}
