/*
 * Checks how mouse, finger, key and window events become touches in interface points. Each test
 * builds SDL events through the fixture's helpers and passes them to the window, which queues
 * touches until the main loop runs. The touch handler then appends each delivery to a shared list,
 * which `take` empties, so a test has to drain the loop before it looks. Time comes from a manual
 * clock, so tap intervals and timestamps are exact.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/Application.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// A headless phone window at scale 2 (960x640 pixels, 480x320 points) fed SDL events the way
// the on-screen window feeds them.
class TouchTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The window is created on this loop and declared after it, so it is destroyed first.
    MainLoop loop{clock};
    std::unique_ptr<Window> window;
    std::vector<TouchEvent> events;

    void SetUp() override {
        WindowOptions options;
        options.device = Device(DeviceKind::Phone, 2);
        options.headless = true;
        Error error;
        window = Window::create(options, loop, &error);
        ASSERT_TRUE(window) << error.localizedDescription();
        window->setTouchHandler([this](const TouchEvent& e) { events.push_back(e); });
    }

    void send(const SDL_Event& e) { window->handleEvent(e); }
    // Positions are in pixels, twice the point values the tests expect back. SDL keeps motion and
    // button data in one union, so only the fields that belong to the event type may be filled in.
    void mouse(Uint32 type, int px, int py, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = px;
            e.motion.y = py;
        } else {
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = px;
            e.button.y = py;
        }
        send(e);
    }
    void key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        send(e);
    }
    void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        send(e);
    }
    // A click at pixel position p, `gap` seconds after the previous input.
    int tap(int px, int py, double gap) {
        clock->advance(gap);
        mouse(SDL_MOUSEBUTTONDOWN, px, py);
        clock->advance(0.05);
        mouse(SDL_MOUSEBUTTONUP, px, py);
        loop.runUntilIdle();
        // The last two deliveries are the press and the release, so the second from the end is the
        // press. `at` throws if fewer arrived, rather than reading outside the list.
        return events.at(events.size() - 2).changed.at(0).tapCount;
    }
    // Hands over what was delivered since the last call and leaves the list empty, so indexes in a
    // test start again at 0.
    std::vector<TouchEvent> take() {
        loop.runUntilIdle();
        return std::exchange(events, {});
    }
};

}  // namespace

TEST_F(TouchTest, MouseDragBecomesOneTouchInInterfacePoints) {
    mouse(SDL_MOUSEBUTTONDOWN, 100, 60);
    EXPECT_TRUE(events.empty());  // delivered on the main loop, not inside the event handler
    clock->advance(0.1);
    mouse(SDL_MOUSEMOTION, 140, 80);
    mouse(SDL_MOUSEMOTION, 140, 80);  // no change: nothing to deliver
    mouse(SDL_MOUSEBUTTONUP, 200, 2000);  // outside the window: kept on the screen
    auto got = take();
    ASSERT_EQ(got.size(), 3u);
    const Touch& began = got[0].changed.at(0);
    EXPECT_EQ(began.phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(began.x, 50);
    EXPECT_DOUBLE_EQ(began.y, 30);
    EXPECT_EQ(began.tapCount, 1);
    // The stamp is the time of the press, although delivery came after the clock had moved on by
    // 0.1.
    EXPECT_DOUBLE_EQ(got[0].timestamp, 1000.0);
    const Touch& moved = got[1].changed.at(0);
    EXPECT_EQ(moved.phase, TouchPhase::Moved);
    EXPECT_EQ(moved.id, began.id);
    EXPECT_DOUBLE_EQ(moved.x, 70);
    EXPECT_DOUBLE_EQ(moved.previousX, 50);
    EXPECT_DOUBLE_EQ(moved.previousY, 30);
    EXPECT_DOUBLE_EQ(got[1].timestamp, 1000.1);
    const Touch& ended = got[2].changed.at(0);
    EXPECT_EQ(ended.phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(ended.x, 100);
    // Pixel 2000 would be point 1000, so it is held at the screen's height of 320.
    EXPECT_DOUBLE_EQ(ended.y, 320);
    // The previous position is that of the last move, 140 / 2 = 70, not that of the press.
    EXPECT_DOUBLE_EQ(ended.previousX, 70);
    EXPECT_EQ(got[2].all.size(), 1u);
    // The next press is another finger.
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    EXPECT_NE(take().at(0).changed.at(0).id, began.id);
}

TEST_F(TouchTest, TapCountsGrowWithinTheIntervalAndNearby) {
    EXPECT_EQ(tap(200, 200, 0), 1);
    // This is 2 points across and 1 point up from the first tap, near enough to count as the same
    // spot.
    EXPECT_EQ(tap(204, 198, 0.2), 2);
    EXPECT_EQ(tap(200, 200, 0.2), 3);
    EXPECT_EQ(tap(200, 200, TouchInput::kDefaultMultiTapInterval + 0.01), 1);  // too late
    EXPECT_EQ(tap(600, 400, 0.1), 1);                                          // too far
    // A drag is no tap: the tap after it starts counting again.
    clock->advance(0.1);
    mouse(SDL_MOUSEBUTTONDOWN, 600, 400);
    // The pointer goes 50 points away and comes back before the release. Where it ends is
    // therefore not enough to make it a tap.
    mouse(SDL_MOUSEMOTION, 700, 400);
    mouse(SDL_MOUSEBUTTONUP, 600, 400);
    take();
    EXPECT_EQ(tap(600, 400, 0.1), 1);
    window->touchInput().setMultiTapInterval(1.0);
    // The same spot after 0.9 seconds counts as a second tap only because the interval was just
    // raised to 1.
    EXPECT_EQ(tap(600, 400, 0.9), 2);
}

TEST_F(TouchTest, ControlHeldWhileDraggingAddsAMirroredFinger) {
    key(SDL_KEYDOWN, SDLK_LCTRL);
    mouse(SDL_MOUSEBUTTONDOWN, 200, 200);  // (100, 100) points; the mirror at (380, 220)
    mouse(SDL_MOUSEMOTION, 240, 200);
    key(SDL_KEYUP, SDLK_LCTRL);  // the mirror lifts, the pointer stays down
    key(SDL_KEYDOWN, SDLK_RCTRL);
    mouse(SDL_MOUSEBUTTONUP, 240, 200);
    auto got = take();
    // One delivery for each input after the first key: press, move, control released, control
    // pressed, button released.
    ASSERT_EQ(got.size(), 5u);
    ASSERT_EQ(got[0].changed.size(), 2u);
    const Touch& a = got[0].changed[0];
    const Touch& b = got[0].changed[1];
    EXPECT_NE(a.id, b.id);
    EXPECT_DOUBLE_EQ(a.x, 100);
    EXPECT_DOUBLE_EQ(b.x, 380);
    EXPECT_DOUBLE_EQ(b.y, 220);
    EXPECT_EQ(got[1].changed.size(), 2u);
    // The mirror is taken through the centre of the 480 by 320 screen. The pointer moved to 240 /
    // 2 = 120, so its mirror is at 480 - 120 = 360.
    EXPECT_DOUBLE_EQ(got[1].changed[1].x, 360);
    EXPECT_DOUBLE_EQ(got[1].changed[1].previousX, 380);
    // Lifting the mirror: it ends, the pointer reads stationary.
    ASSERT_EQ(got[2].changed.size(), 1u);
    EXPECT_EQ(got[2].changed[0].phase, TouchPhase::Ended);
    EXPECT_EQ(got[2].changed[0].id, b.id);
    // A touch that ends is still listed in `all` for the delivery that reports its end.
    ASSERT_EQ(got[2].all.size(), 2u);
    EXPECT_EQ(got[2].all[0].phase, TouchPhase::Stationary);
    // Pressing again mid-drag puts a new mirrored finger down where the mirror of the pointer is.
    ASSERT_EQ(got[3].changed.size(), 1u);
    EXPECT_EQ(got[3].changed[0].phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(got[3].changed[0].x, 360);
    EXPECT_EQ(got[4].changed.size(), 2u);
    EXPECT_EQ(window->touchInput().activeTouchCount(), 0u);
    // The clock never moved, yet every delivery can be told from the one before.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1].timestamp, got[i].timestamp);
}

TEST_F(TouchTest, FingersAreSeparateTouchesAndSynthesisedMouseInputIsIgnored) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window: 0.5 of 480 is 240 and 0.25 of 320 is
    // 80.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    send(e);
    // SDL marks mouse events it makes up from a finger with this id. Taking them would count the
    // finger twice and give four deliveries instead of three.
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID);
    // The event is reused, so y stays at 0.25 and only the finger and x differ.
    e.tfinger.fingerId = 8;
    e.tfinger.x = 0.25f;
    send(e);
    e.type = SDL_FINGERUP;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    send(e);
    auto got = take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].changed.at(0).x, 240);
    EXPECT_DOUBLE_EQ(got[0].changed.at(0).y, 80);
    EXPECT_EQ(got[1].all.size(), 2u);
    EXPECT_EQ(got[1].all[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(got[2].changed.at(0).phase, TouchPhase::Ended);
    EXPECT_EQ(got[2].changed.at(0).id, got[0].changed.at(0).id);
    // Finger 8 was never lifted, so it is still down.
    EXPECT_EQ(window->touchInput().activeTouchCount(), 1u);
}

TEST_F(TouchTest, WindowFocusAndMinimiseDriveTheApplicationAndCancelTouches) {
    auto app = Application::create();
    window->attachApplication(app);
    app->launch();
    // With control held the press puts two fingers down, so the loss of focus has two touches to
    // cancel. It also has to forget the held key, since its release may go to another window.
    key(SDL_KEYDOWN, SDLK_LCTRL);
    mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(app->state(), ApplicationState::Inactive);
    auto got = take();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].changed.size(), 2u);
    EXPECT_EQ(got[1].changed[0].phase, TouchPhase::Cancelled);
    EXPECT_EQ(got[1].changed[1].phase, TouchPhase::Cancelled);
    EXPECT_FALSE(window->touchInput().isMirrorOn());
    // The motion still reports the left button as down, but a cancelled touch must not come back
    // to life from it.
    mouse(SDL_MOUSEMOTION, 120, 100);  // the button held elsewhere: no touch to move
    EXPECT_TRUE(take().empty());
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(app->state(), ApplicationState::Active);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(app->state(), ApplicationState::Background);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(app->state(), ApplicationState::Active);
    bool closed = false;
    // The handler refers to a local variable, so it may only be called while this test body runs.
    window->setCloseHandler([&] { closed = true; });
    windowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(closed);
}

TEST_F(TouchTest, HeadlessWindowDrawsAtTheProfilesPixelSize) {
    EXPECT_TRUE(window->isHeadless());
    EXPECT_EQ(window->drawableWidth(), 960);
    EXPECT_EQ(window->drawableHeight(), 640);
    EXPECT_EQ(window->interfaceSize(), (Size{480, 320}));
    // Reading pixels needs this window's GL context to be current. The buffer holds four bytes for
    // each pixel, without padding between rows.
    EXPECT_TRUE(window->makeCurrent());
    EXPECT_EQ(window->readPixels().size(), 960u * 640 * 4);
}
