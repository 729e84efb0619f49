// Alerts: modal over the window, buttons by index, delegate and closures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/UI.h"

using namespace platform;
using namespace platform::ui;

namespace {

class AnswerLog : public Object, public AlertViewDelegate {
public:
    std::vector<int> answers;
    std::vector<bool> visibleWhenAnswered;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        answers.push_back(index);
        visibleWhenAnswered.push_back(alert.isVisible());
    }
};

class Alerts : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = Window::create({480, 320});
        window_->makeKeyWindow();
        window_->setPassThroughHandler([this](const TouchEvent&) { ++sceneTouches_; });
        delegate_ = std::make_shared<AnswerLog>();
    }

    // A whole tap (down, up) at a window point.
    void tap(Point p) { tap(p, p); }
    void tap(Point down, Point up) {
        const std::uint64_t id = nextId_++;
        window_->handleTouchEvent(touchEvent(id, TouchPhase::Began, down));
        if (!(down == up)) window_->handleTouchEvent(touchEvent(id, TouchPhase::Moved, up));
        window_->handleTouchEvent(touchEvent(id, TouchPhase::Ended, up));
    }
    static TouchEvent touchEvent(std::uint64_t id, TouchPhase phase, Point p) {
        Touch t;
        t.id = id, t.phase = phase, t.x = p.x, t.y = p.y;
        TouchEvent e;
        e.changed = {t};
        e.all = {t};
        return e;
    }
    static Point middleOf(const std::shared_ptr<View>& v) {
        const Rect& b = v->bounds();
        return v->convertToWindow({b.x + b.width / 2, b.y + b.height / 2});
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<AnswerLog> delegate_;
    int sceneTouches_ = 0;
    std::uint64_t nextId_ = 1;
};

}  // namespace

TEST_F(Alerts, TakesEveryTouchAndAnswersTheTappedButton) {
    auto alert = AlertView::create("Notice", "Allow leetspeak?", delegate_, "No", {"Yes"});
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "");

    tap({5, 5});
    EXPECT_EQ(sceneTouches_, 2);  // no alert yet: the scene has it

    alert->show();
    EXPECT_TRUE(alert->isVisible());
    // Two buttons share a row, cancel on the left.
    const Point no = middleOf(alert->buttonView(0)), yes = middleOf(alert->buttonView(1));
    EXPECT_LT(no.x, yes.x);
    EXPECT_DOUBLE_EQ(no.y, yes.y);

    tap({5, 5});  // outside the box
    tap(middleOf(alert->buttonView(0)), {5, 5});  // down on a button, lifted elsewhere
    EXPECT_EQ(sceneTouches_, 2);
    EXPECT_TRUE(delegate_->answers.empty());
    EXPECT_TRUE(alert->isVisible());

    tap(yes);
    EXPECT_EQ(delegate_->answers, std::vector<int>{1});
    EXPECT_EQ(delegate_->visibleWhenAnswered, std::vector<bool>{false});
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(window_->alertCount(), 0u);
    tap(yes);  // gone: the touch reaches the scene again
    EXPECT_EQ(delegate_->answers.size(), 1u);
    EXPECT_EQ(sceneTouches_, 4);
}

TEST_F(Alerts, SingleButtonRetryWithClosures) {
    int retries = 0;
    std::shared_ptr<AlertView> shown;
    std::function<void()> showAlert = [&] {
        shown = AlertView::create("Failed to connect",
                                  "Cannot connect to server. You must have access to the internet to use this "
                                  "application.");
        shown->addButton("Retry", [&] {
            ++retries;
            if (retries < 3) showAlert();  // a new alert from inside the answer
        });
        shown->show();
    };
    showAlert();
    for (int i = 0; i < 5; ++i)
        if (window_->visibleAlert()) tap(middleOf(window_->visibleAlert()->buttonView(0)));
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(window_->alertCount(), 0u);
}

TEST_F(Alerts, StackedAlertsAndAGoneDelegate) {
    auto first = AlertView::create("One", "", delegate_, "", {"A", "B", "C"});
    auto second = AlertView::create("Two", "", {}, "Ok");
    first->show();
    second->show();
    second->show();  // already up: nothing changes
    EXPECT_EQ(window_->alertCount(), 2u);
    EXPECT_EQ(window_->visibleAlert(), second);
    EXPECT_FALSE(first->isVisible());

    // Three buttons stack; their order is their index.
    const Point a = middleOf(first->buttonView(0)), c = middleOf(first->buttonView(2));
    EXPECT_LT(a.y, c.y);

    tap(middleOf(second->buttonView(0)));
    EXPECT_EQ(window_->visibleAlert(), first);
    delegate_.reset();  // the delegate died: the tap still dismisses, nobody is called
    tap(middleOf(first->buttonView(2)));
    EXPECT_EQ(window_->alertCount(), 0u);

    // Dismissing in code tells nobody.
    auto third = AlertView::create("Three", "", delegate_, "Cancel", {"X", "Y"});
    third->show();
    const Point cancel = middleOf(third->buttonView(0)), x = middleOf(third->buttonView(1));
    EXPECT_GT(cancel.y, x.y);  // with more than two buttons the cancel button goes last
    third->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(window_->alertCount(), 0u);
}

TEST(AlertsWithoutWindow, ShowIsIgnored) {
    { auto gone = Window::create({480, 320}); gone->makeKeyWindow(); }
    ASSERT_EQ(Window::keyWindow(), nullptr);
    auto alert = AlertView::create("T", "M", {}, "Ok");
    alert->show();
    EXPECT_FALSE(alert->isVisible());
}
