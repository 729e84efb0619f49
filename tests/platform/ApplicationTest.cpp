/*
 * Drives an application object by hand through its lifecycle and checks what its delegate, its
 * notification observers and its attached frame pulses see. The fixture gives each test a fresh
 * application, a delegate that records its callbacks, and a main loop on a manual clock, so time
 * moves only when a test advances it. Callbacks land in one list as short words, which lets a test
 * compare their order as a whole. Notifications go through the process-wide default center, so a
 * test that observes there has to remove its observer again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/NotificationCenter.h"

using namespace platform;

namespace {

// The mask is read at each query, so a test can change the delegate's answer between two calls
// without setting the delegate again.
struct Recorder : ApplicationDelegate {
    std::vector<std::string> calls;
    InterfaceOrientationMask mask = kOrientationMaskAll;
    void applicationDidFinishLaunching(Application&) override { calls.push_back("launched"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }
    InterfaceOrientationMask supportedInterfaceOrientations(Application&) override { return mask; }
};

using Calls = std::vector<std::string>;

class ApplicationTest : public ::testing::Test {
protected:
    // Must stay declared before the loop: members are initialised in declaration order and the
    // loop is built from this clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    std::shared_ptr<Application> app = Application::create();
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
    void SetUp() override { app->setDelegate(delegate); }
};

}  // namespace

TEST_F(ApplicationTest, TransitionsReachTheDelegateInAConsistentSequence) {
    app->resignActive();  // nothing before launch
    app->launch();
    app->launch();
    EXPECT_EQ(app->state(), ApplicationState::Active);
    app->becomeActive();  // already active: no second call
    // Leaving the active state takes two steps: the delegate hears "resign" first, then
    // "background". Terminating an active application further down likewise gives "resign" before
    // "terminate".
    app->enterBackground();
    EXPECT_EQ(app->state(), ApplicationState::Background);
    app->becomeActive();  // from the background passes through the foreground
    app->resignActive();
    app->becomeActive();
    app->terminate();
    app->becomeActive();  // a terminated application hears nothing more
    app->terminate();
    EXPECT_EQ(app->state(), ApplicationState::Terminated);
    EXPECT_EQ(delegate->calls, (Calls{"launched", "active", "resign", "background", "foreground", "active", "resign",
                                      "active", "resign", "terminate"}));
}

TEST_F(ApplicationTest, NotificationsFollowTheDelegateWithTheApplicationAsSender) {
    auto observer = std::make_shared<Object>();
    std::vector<std::string> seen;
    for (const char* name : {Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification,
                             Application::kDidEnterBackgroundNotification})
        NotificationCenter::defaultCenter().addObserver(
            observer, name,
            [&](const Notification& n) {
                // The last recorded call is added to the name, so each entry proves that the
                // delegate had already been told when the notification arrived.
                seen.push_back(n.name + (delegate->calls.empty() ? " before" : " after " + delegate->calls.back()));
            },
            app);
    Application::create()->launch();  // another sender: filtered out
    app->launch();
    app->enterBackground();
    // The handlers refer to locals of this test while the default center outlives it, so they have
    // to go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(seen, (std::vector<std::string>{"ApplicationDidBecomeActiveNotification after active",
                                              "ApplicationWillResignActiveNotification after resign",
                                              "ApplicationDidEnterBackgroundNotification after background"}));
}

TEST_F(ApplicationTest, FramePulseRunsOnlyWhileActive) {
    int frames = 0;
    auto pulse = std::make_shared<FramePulse>([&](double) { ++frames; }, loop);
    pulse->setFramesPerSecond(30);
    app->attachFramePulse(pulse);
    // The clock moves before the loop runs; the other way round, the loop would find nothing newly
    // due.
    auto tick = [&](double seconds) {
        clock->advance(seconds);
        loop.runUntilIdle();
    };
    tick(1.0);
    EXPECT_EQ(frames, 0);  // not launched yet
    app->launch();
    EXPECT_TRUE(pulse->isRunning());
    // Thirty steps of one frame each, not one jump of a second, so the count does not depend on
    // how a pulse treats missed frames.
    for (int i = 0; i < 30; ++i) tick(1.0 / 30);
    EXPECT_EQ(frames, 30);
    app->resignActive();
    EXPECT_FALSE(pulse->isRunning());
    tick(5.0);
    EXPECT_EQ(frames, 30);
    app->becomeActive();
    for (int i = 0; i < 3; ++i) tick(1.0 / 30);
    // 30 + 3: the five seconds spent inactive are not made up afterwards.
    EXPECT_EQ(frames, 33);
    app->enterBackground();
    tick(1.0);
    app->becomeActive();
    tick(1.0 / 30);
    EXPECT_EQ(frames, 34);
    // A pulse attached while active starts at once; a dropped one is forgotten.
    auto late = std::make_shared<FramePulse>([](double) {}, loop);
    app->attachFramePulse(late);
    EXPECT_TRUE(late->isRunning());
    late.reset();
    app->terminate();
    EXPECT_FALSE(pulse->isRunning());
    tick(1.0);
    EXPECT_EQ(frames, 34);
}

TEST_F(ApplicationTest, InterfaceTakesAnOrientationBothDelegateAndControllerAccept) {
    delegate->mask = 26;  // portrait and both landscapes
    app->setRootSupportedInterfaceOrientations(kOrientationMaskLandscape);
    EXPECT_EQ(app->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    // Only the delegate's mask changes here, so the answer is worked out at each query. Portrait
    // is refused by the root's landscape mask, which leaves LandscapeLeft as the one common
    // orientation.
    delegate->mask = kOrientationMaskPortrait | maskOf(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(app->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
}
