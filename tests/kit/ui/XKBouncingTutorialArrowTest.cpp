// Tutorial arrows: placement per direction, the bounce as drawn over time, waiting for kit
// animations, and small arrows.
#include <gtest/gtest.h>

#include <string>

#include "KitTestSupport.h"
#include "kit/ui/XKBouncingTutorialArrow.h"
#include "platform/ui/Animation.h"

namespace {

using platform::Rect;

// Only the size matters here, because the arrow takes its frame size from the picture.
platform::ui::PicturePtr blank(int w, int h) {
    return platform::ui::Picture::create(std::make_shared<const platform::Image>(platform::Image(w, h)));
}

class BouncingArrowTest : public kittest::KitTest {
protected:
    // The target's centre lies at 250, 120 in the parent; the expected frames below are worked out
    // from that point and from the target's edges.
    void SetUp() override {
        KitTest::SetUp();
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, 480, 320});
        target_ = XKView::create();
        parent_->addSubview(target_);
        target_->setFrameDirect({200, 100, 100, 40});
    }
    // The animator and the counter are shared between tests. Endless bounces are cleared, and the
    // count is forced to zero in case a test stopped between a start and its finish.
    void TearDown() override {
        platform::ui::Animator::shared().reset();
        XKAnimationCounter::count() = 0;
        KitTest::TearDown();
    }
    std::shared_ptr<XKBouncingTutorialArrow> arrow(int direction, int w = 30, int h = 40) {
        auto a = XKBouncingTutorialArrow::arrowForDirection(direction);
        a->setImage(XKImage::imageWithPicture(blank(w, h)));
        return a;
    }
    // The top-left corner as drawn now.
    static platform::ui::Point drawnOrigin(const platform::ui::View& v) {
        // This includes running animations, whereas frame() keeps giving the resting place.
        return v.presentationBoundsToSuperview().apply({0, 0});
    }
    void advance(double seconds) {
        clock_->advance(seconds);
        loop_->runUntilIdle();
    }
    std::shared_ptr<XKView> parent_, target_;
};

TEST_F(BouncingArrowTest, EachDirectionPlacesBesideTheTargetAndBouncesTowardIt) {
    // Direction 1 centres the 30 x 40 arrow above the target: x = 250 - 15 = 235, y = 100 - 10 -
    // 40 = 50. Direction 2 stands to its right: x = 300 + 4 = 304, y = 120 - 20 - 3 = 97. The
    // offset shifts the arrow along the target's edge, and dx, dy is the displacement at the far
    // end of the bounce.
    struct Case {
        int direction;
        const char* className;
        float distance, offset;
        Rect frame;
        double dx, dy;
    } cases[] = {
        {1, "XKBouncingTutorialArrowDown", 10, 0, {235, 50, 30, 40}, 0, -20},
        {7, "XKBouncingTutorialArrowDown", 10, 5, {240, 50, 30, 40}, 0, -20},
        {0, "XKBouncingTutorialArrowUp", 10, 0, {235, 150, 30, 40}, 0, 20},
        {2, "XKBouncingTutorialArrowLeft", 4, -3, {304, 97, 30, 40}, 20, 0},
        {3, "XKBouncingTutorialArrowRight", 10, 0, {160, 100, 30, 40}, -20, 0},
    };
    for (const Case& c : cases) {
        auto a = arrow(c.direction);
        EXPECT_EQ(a->className(), c.className);
        a->placeNextToView(target_, c.distance, c.offset);
        EXPECT_EQ(a->superview(), parent_) << c.className;
        EXPECT_EQ(a->frame(), c.frame) << c.className;
        EXPECT_TRUE(a->isBouncing());
        EXPECT_FALSE(a->isHidden());
        // Half a second out, a second back, for ever.
        for (auto [t, k] : {std::pair{0.0, 0.0}, {0.5, 1.0}, {0.5, 0.0}, {10.5, 1.0}}) {
            // The times are steps, not totals: the clock reaches 0, 0.5, 1 and 11.5 seconds. With
            // a one-second cycle, the last falls half way through a later cycle, where the arrow
            // is furthest out again.
            advance(t);
            const auto p = drawnOrigin(*a);
            EXPECT_NEAR(p.x, c.frame.x + k * c.dx, 1e-6) << c.className << " at +" << t;
            EXPECT_NEAR(p.y, c.frame.y + k * c.dy, 1e-6) << c.className << " at +" << t;
        }
        // Hidden, it stops and rests where it was placed.
        a->hide();
        EXPECT_FALSE(a->isBouncing());
        EXPECT_TRUE(platform::ui::Animator::shared().animationKeys(*a).empty());
        EXPECT_EQ(drawnOrigin(*a).y, c.frame.y);
        a->removeFromSuperview();
    }
}

TEST_F(BouncingArrowTest, ShownDuringAKitAnimationBouncesOnlyAfterItEnds) {
    XKAnimationCounter::animationStarted();
    auto a = arrow(1);
    a->placeNextToView(target_);
    EXPECT_FALSE(a->isBouncing());
    EXPECT_TRUE(a->isWaitingForAnimations());
    XKAnimationCounter::animationFinished();
    EXPECT_TRUE(a->isBouncing());
    EXPECT_FALSE(a->isWaitingForAnimations());

    // Hidden while waiting: the end of the animation starts nothing.
    auto b = arrow(0);
    XKAnimationCounter::animationStarted();
    b->placeNextToView(target_);
    // Hiding must also cancel the wait, otherwise the finish below would start a bounce on a
    // hidden arrow.
    b->hide();
    XKAnimationCounter::animationFinished();
    EXPECT_FALSE(b->isBouncing());
}

TEST_F(BouncingArrowTest, TakesItsPictureAndShrinksWhenSmall) {
    // No picture is set here, so the arrow has to supply the one for its direction.
    auto plain = XKBouncingTutorialArrow::arrowForDirection(3);
    parent_->addSubview(plain);
    ASSERT_TRUE(plain->image());
    EXPECT_EQ(plain->image()->name(), "arrow_right_NUF");

    // Each addSubview halves the frame again: 40 becomes 20 under the parent, then 10 under the
    // target. Moving a small arrow between parents therefore changes its size.
    auto small = arrow(0, 40, 40)->makeItSmall();
    EXPECT_TRUE(small->isSmall());
    parent_->addSubview(small);
    EXPECT_EQ(small->frame().width, 20);
    target_->addSubview(small);
    EXPECT_EQ(small->frame().width, 10);
    EXPECT_EQ(small->frame().height, 10);
}

}  // namespace
