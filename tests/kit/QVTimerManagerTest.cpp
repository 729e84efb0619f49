/*
 * Runs timers against a clock that moves only when told to, so due times can be hit exactly
 * without waiting. A step moves the clock and then lets the manager look for due timers, which
 * notify their delegates; the delegates log their names, and the log shows who fired and in what
 * order. Further tests cover server time, an action built on the current manager, local date
 * parsing and a pulse on the main loop. The current manager, the main loop and the TZ variable are
 * process-wide and are put back at the end of their tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "kit/FFGlobalTimer.h"
#include "kit/QVTimerManager.h"

using platform::Date;
using platform::ManualClock;

namespace {
// A delegate that logs its name when its timer completes. It holds the log by reference, so the
// log must outlive it.
class Recorder : public platform::Object, public QVTimerManagerProtocol {
public:
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override {
        log_.push_back(name_);
        // The optional hook runs after logging and inside the manager's own pass, which lets a
        // test add or cancel timers in the middle of a frame.
        if (hook) hook(timer);
    }
    std::function<void(const std::shared_ptr<QVTimer>&)> hook;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

struct TimerFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QVTimerManager> manager = QVTimerManager::create(clock);
    std::vector<std::string> log;
    // The clock has to move first: the manager compares due times with the clock reading, so the
    // other order would test against the previous frame's time.
    void frame(double seconds) {
        clock->advance(seconds);
        manager->advanceTime(seconds);
    }
    std::shared_ptr<Recorder> recorder(const std::string& name) { return std::make_shared<Recorder>(name, log); }
};
}  // namespace

TEST_F(TimerFixture, ZeroSecondTimerFiresAtTheNextLaterFrameNeverInsideTheAdd) {
    auto r = recorder("r");
    manager->addEventByTimeInterval(0, r);
    manager->advanceTime(0);  // same clock reading: not strictly later
    EXPECT_TRUE(log.empty());
    // The smallest step past the due time is enough, since the comparison only asks for a strictly
    // later reading.
    frame(0.001);
    EXPECT_EQ(log, (std::vector<std::string>{"r"}));
    frame(10);
    EXPECT_EQ(log.size(), 1u);  // once only
    EXPECT_TRUE(manager->events().empty());
}

TEST_F(TimerFixture, MinimumDurationDelaysTheFiringButNotTheCompletion) {
    auto r = recorder("r");
    auto t = manager->addEventByTimeIntervalMinimumDuration(10, r, 30);
    // The extra time is the minimum less the interval, 30 - 10 = 20, and the duration shown to
    // callers stays 10.
    EXPECT_DOUBLE_EQ(t->extraTimeAtEnd(), 20);
    EXPECT_DOUBLE_EQ(t->totalDuration(), 10);
    frame(10.5);
    EXPECT_TRUE(t->isComplete());
    EXPECT_EQ(t->secondsUntilCompletion(), 0);
    EXPECT_TRUE(log.empty());
    // The clock is now at 30.5, past 10 + 20, so the delayed callback arrives.
    frame(20);
    EXPECT_EQ(log.size(), 1u);
    // A minimum shorter than the interval adds nothing; 5 - 10 does not become a negative delay.
    EXPECT_DOUBLE_EQ(manager->addEventByTimeIntervalMinimumDuration(10, r, 5)->extraTimeAtEnd(), 0);
}

TEST_F(TimerFixture, DueTimersFireInRegistrationOrderAndCallbackAddsWaitForTheNextFrame) {
    auto late = recorder("added-first-due-later");
    auto early = recorder("added-second-due-first");
    auto dead = recorder("dead");
    manager->addEventByTimeInterval(5, late);
    manager->addEventByTimeInterval(1, early);
    manager->addEventByTimeInterval(2, dead);
    // The manager does not keep delegates alive, so this one is gone before its timer is due and
    // leaves no entry in the log.
    dead.reset();
    std::shared_ptr<QVTimer> cancelledInFrame = manager->addEventByTimeInterval(3, recorder("still-fires"));
    auto keeper = recorder("keeper");
    manager->addEventByTimeInterval(4, keeper);
    auto chained = recorder("chained");
    early->hook = [&](const std::shared_ptr<QVTimer>&) {
        manager->addEventByTimeInterval(-1, chained);  // already due, but waits a frame
        manager->cancelTimerEvent(cancelledInFrame);     // collected already: still fires
    };
    // One step passes every due time at once, so the order in the log comes from registration and
    // not from the due times of 5, 1 and 4.
    frame(6);
    EXPECT_EQ(log, (std::vector<std::string>{"added-first-due-later", "added-second-due-first", "keeper"}));
    frame(0.1);
    EXPECT_EQ(log.back(), "chained");
    EXPECT_TRUE(manager->events().empty());
}

TEST_F(TimerFixture, CancellationAndDisplayCountdowns) {
    auto r = recorder("r");
    auto t1 = manager->addEventByTimeInterval(1, r);
    manager->addEventByTimeInterval(2, r);
    auto other = recorder("other");
    manager->addEventByTimeInterval(1, other);
    manager->cancelTimerEvent(nullptr);
    // Cancelling null, or the same timer twice, is harmless: of three timers exactly one is gone
    // afterwards.
    manager->cancelTimerEvent(t1);
    manager->cancelTimerEvent(t1);
    EXPECT_EQ(manager->events().size(), 2u);
    // Removes the remaining timer of r and leaves the one belonging to the other delegate.
    manager->cancelAllTimerEventsForDelegate(r);
    frame(3);
    EXPECT_EQ(log, (std::vector<std::string>{"other"}));

    // These two are not registered with the manager; they work out the time left from the clock
    // whenever asked.
    auto countdown = QVTimer::initWithTimeInterval(10, clock);
    auto staticTimer = QVStaticTimer::initWithTimeLeft(10, clock);
    clock->advance(4);
    EXPECT_DOUBLE_EQ(countdown->secondsUntilCompletion(), 6);
    EXPECT_DOUBLE_EQ(staticTimer->timeLeft(), 6);
    countdown->changeTimeInterval(20);
    EXPECT_DOUBLE_EQ(countdown->totalDuration(), 20);
    clock->advance(100);
    // Far past the end the remaining time is held at zero and does not turn negative.
    EXPECT_EQ(countdown->secondsUntilCompletion(), 0);
    EXPECT_EQ(staticTimer->timeLeft(), 0);
}

TEST_F(TimerFixture, ElapsedGameTimeAndServerClock) {
    frame(0.5);
    frame(0.25);
    manager->stopGame();
    frame(1);
    manager->startGame();
    // Only 0.5 + 0.25 counts; the second that passed while the game was stopped is left out.
    EXPECT_DOUBLE_EQ(manager->elapsedGameTime(), 0.75);
    // Until a server time arrives, the local wall clock serves in its place.
    EXPECT_DOUBLE_EQ(manager->serverNow(), clock->wallTime());
    clock->setWallTime(2e9);
    const auto ahead = static_cast<std::int64_t>(clock->wallTime()) + 3600;
    manager->updateServerTime(ahead);
    clock->advance(100);
    // The update is kept as an offset from the wall clock, so the lead stays 3600 as time passes.
    EXPECT_DOUBLE_EQ(manager->serverNow() - clock->wallTime(), 3600);
    manager->updateServerTime(4102444800LL);  // 2100-01-01: past the 32-bit range
    EXPECT_DOUBLE_EQ(manager->serverNow(), 4102444800.0);
    // Dates count from 2001 and server time from 1970; 978307200 is the number of seconds between
    // them.
    EXPECT_DOUBLE_EQ(manager->serverTime().sinceReferenceDate, 4102444800.0 - 978307200.0);
}

TEST_F(TimerFixture, CurrentManagerAndTimedAction) {
    EXPECT_EQ(QVTimerManager::timerManager(), nullptr);
    // The action finds its manager through this process-wide setting, so it must be in place
    // before the start.
    QVTimerManager::setTimerManager(manager);
    auto action = QVTimedAction::initWithDeltaTime(5);
    EXPECT_TRUE(action->isStopped());
    action->start();
    EXPECT_FALSE(action->isStopped());
    frame(6);
    EXPECT_TRUE(action->isStopped());
    EXPECT_EQ(action->deltaTime(), 0);
    auto stopped = QVTimedAction::initWithDeltaTime(5);
    stopped->start();
    stopped->stop();
    // Stopping takes the timer out of the manager at once instead of letting it run out unheard.
    EXPECT_TRUE(manager->events().empty());
    // Starting again replaces the running timer instead of leaving it to fire.
    auto restarted = QVTimedAction::initWithDeltaTime(5);
    restarted->start();
    frame(3);
    restarted->start();
    EXPECT_EQ(manager->events().size(), 1u);
    // Six seconds after the first start the original timer would have fired, but the second start
    // at 3 moved the end to 8. The next step reaches 9 and ends it.
    frame(3);
    EXPECT_FALSE(restarted->isStopped());
    frame(3);
    EXPECT_TRUE(restarted->isStopped());
    auto dropped = QVTimedAction::initWithDeltaTime(5);
    dropped->start();
    dropped.reset();  // destruction stops it
    EXPECT_TRUE(manager->events().empty());
    // Clears the process-wide manager, so a later test that expects none is not affected.
    QVTimerManager::setTimerManager({});
}

TEST(QVTimerManagerDates, ConvertReadsLocalTimeOfTheProcessTimeZone) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // The C library needs this call to take up the changed variable.
    tzset();
    auto d = QVTimerManager::ConvertDatetimeToDateFromString("2001-01-01 00:01:40");
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->sinceReferenceDate, 100);
    // In this notation the sign is reversed: UTC-2 means local time runs ahead, so 02:00 local is
    // midnight UTC and the result is 0.
    setenv("TZ", "UTC-2", 1);  // two hours east of UTC
    tzset();
    EXPECT_DOUBLE_EQ(QVTimerManager::ConvertDatetimeToDateFromString("2001-01-01 02:00:00")->sinceReferenceDate, 0);
    // The whole text must match the format, including its end, so even one trailing space is
    // refused.
    for (const char* bad : {"2001-01-01T00:00:00", "2001-01-01 00:00", "01-01-2001 00:00:00", "", "2001-02-31 00:00:00",
                            "2001-01-01 00:00:00 ", "2001-13-01 00:00:00"}) {
        EXPECT_FALSE(QVTimerManager::ConvertDatetimeToDateFromString(bad)) << bad;
    }
    // An unset variable is removed again rather than left empty, because the two can select
    // different zones.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

namespace {
class Ticker : public platform::Object {
public:
    void second() { ++seconds; }
    void frame() { ++frames; }
    int seconds = 0, frames = 0;
};
}  // namespace

TEST(FFGlobalTimer, PulsesOnTheMainLoopAndAnObserverHoldsOneTask) {
    auto clock = std::make_shared<ManualClock>();
    auto loop = std::make_shared<platform::MainLoop>(clock);
    // The manual loop becomes the main loop before the timer is fetched and started, so its pulses
    // follow the manual clock.
    platform::MainLoop::setMain(loop);
    auto timer = FFGlobalTimer::sharedInstance();
    auto ticker = std::make_shared<Ticker>();
    timer->scheduleOncePerSecondTaskForObserver(ticker, &Ticker::second);
    timer->start();
    for (int i = 0; i < 3; ++i) {
        clock->advance(1.0);
        // The loop runs only here, so each simulated second delivers its pulse before the clock
        // moves on.
        loop->runUntilIdle();
    }
    EXPECT_EQ(ticker->seconds, 3);
    // Scheduling again for the same observer replaces its task, which is why the count of seconds
    // stays at 3.
    timer->scheduleOncePerFrameTaskForObserver(ticker, &Ticker::frame);  // replaces the per-second task
    clock->advance(1.0);
    loop->runUntilIdle();
    EXPECT_EQ(ticker->seconds, 3);
    EXPECT_EQ(ticker->frames, 1);  // missed beats of the frame pulse are skipped, not bunched
    timer->removeTimerTaskForObserver(ticker);
    // Time enough for another frame pulse passes, so an unchanged count shows that the removal
    // took effect.
    clock->advance(0.05);
    loop->runUntilIdle();
    EXPECT_EQ(ticker->frames, 1);
    timer->stop();
    EXPECT_FALSE(timer->isRunning());
    // The loop is local to this test, so the process-wide reference to it is dropped before
    // leaving.
    platform::MainLoop::setMain(nullptr);
}
