/*
 * Runs timers by comparing clock readings instead of counting frames. A manager owns its
 * registered timers; advanceTime leads to updateTimers, which takes out the due ones and then
 * calls their delegates. Delegates and the current manager are referred to weakly, so neither is
 * kept alive from here. The server offset is stored in the manager and, for the current one,
 * copied with its clock into a locked record that other threads read. QVStaticTimer only answers
 * queries, while QVTimedAction registers a timer with itself as the delegate.
 */
#include "kit/QVTimerManager.h"

#include <algorithm>
#include <ctime>
#include <mutex>

PLATFORM_CLASS_IMPL(QVTimer, platform::Object)
PLATFORM_CLASS_IMPL(QVTimerManager, platform::Object)
PLATFORM_CLASS_IMPL(QVStaticTimer, platform::Object)
PLATFORM_CLASS_IMPL(QVTimedAction, platform::Object)

namespace {
// Never destroyed, as the clock below: models cancel their timers in their destructors, and a
// model held by any process-wide object dies at exit in no set order with the other statics.
std::weak_ptr<QVTimerManager>& currentManager() {
    static auto* manager = new std::weak_ptr<QVTimerManager>();
    return *manager;
}

// What serverNowFromAnyThread reads: the current manager's clock and offset, copied under a lock
// so no other thread touches the manager itself.
struct PublishedServerClock {
    std::mutex mutex;
    std::shared_ptr<platform::Clock> clock;
    double offset = 0;
};
PublishedServerClock& publishedServerClock() {
    static auto* published = new PublishedServerClock();
    return *published;
}
// Clock and offset change under one lock, so a reader never pairs a new clock with an old offset.
void publishServerClock(std::shared_ptr<platform::Clock> clock, double offset) {
    auto& p = publishedServerClock();
    std::lock_guard lock(p.mutex);
    p.clock = std::move(clock);
    p.offset = offset;
}

// Compares ownership rather than addresses, so it needs no lock() on the weak side and also works
// once that delegate has expired.
bool sameObject(const std::weak_ptr<QVTimerManagerProtocol>& a, const std::shared_ptr<QVTimerManagerProtocol>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

// --- QVTimer ---------------------------------------------------------------------------------

QVTimer::QVTimer(platform::Date date, std::weak_ptr<QVTimerManagerProtocol> delegate, double extraTimeAtEnd,
                 std::shared_ptr<platform::Clock> clock)
    : clock_(std::move(clock)),
      completion_(date.sinceReferenceDate),
      delegate_(std::move(delegate)),
      totalDuration_(completion_ - now()),
      extraTimeAtEnd_(extraTimeAtEnd) {}

// Creates the timer without registering it: only a manager's addEvent methods make it fire. The
// total duration is measured from this moment to the date, so a date in the past gives a negative
// one.
std::shared_ptr<QVTimer> QVTimer::initWithDate(platform::Date date, const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                               double extraTimeAtEnd, std::shared_ptr<platform::Clock> clock) {
    return std::make_shared<QVTimer>(date, delegate, extraTimeAtEnd, std::move(clock));
}

std::shared_ptr<QVTimer> QVTimer::initWithTimeInterval(double seconds, std::shared_ptr<platform::Clock> clock) {
    // The clock is read before it is moved into the timer below, so it must not be null. At
    // reference time 1000, 30 seconds give a completion of 1030.
    const platform::Date date{clock->referenceTime() + seconds};
    return std::make_shared<QVTimer>(date, std::weak_ptr<QVTimerManagerProtocol>(), 0, std::move(clock));
}

void QVTimer::changeTimeInterval(double seconds) {
    // One reading serves both fields, so time passing between the two lines cannot skew the
    // duration.
    const double t = now();
    completion_ = t + seconds;
    totalDuration_ = completion_ - t;
}

// The comparison is strict: at the exact completion time the timer is not complete yet, though
// secondsUntilCompletion already returns 0.
bool QVTimer::isComplete() const { return completion_ < now(); }

// This is what updateTimers tests. With completion at 100 and 5 extra seconds, the timer is
// complete after 100 but fires only after 105.
bool QVTimer::isReadyToFire() const { return completion_ + extraTimeAtEnd_ < now(); }

double QVTimer::secondsUntilCompletion() const { return std::max(0.0, completion_ - now()); }

// --- QVTimerManager --------------------------------------------------------------------------

QVTimerManager::QVTimerManager(std::shared_ptr<platform::Clock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<QVTimerManager> QVTimerManager::create(std::shared_ptr<platform::Clock> clock) {
    return std::make_shared<QVTimerManager>(std::move(clock));
}

// Null once the manager has been destroyed, since the slot holds it weakly; callers must check.
std::shared_ptr<QVTimerManager> QVTimerManager::timerManager() { return currentManager().lock(); }

void QVTimerManager::setTimerManager(const std::weak_ptr<QVTimerManager>& manager) {
    currentManager() = manager;
    auto m = manager.lock();
    // Installing a null or expired manager publishes no clock, which sends serverNowFromAnyThread
    // to its wall-time fallback.
    publishServerClock(m ? m->clock_ : nullptr, m ? m->clientServerTimeOffset_ : 0);
}

double QVTimerManager::serverNowFromAnyThread() {
    auto& p = publishedServerClock();
    std::shared_ptr<platform::Clock> clock;
    double offset = 0;
    {
        // Only the copying happens under the lock. The copied shared_ptr keeps the clock alive
        // while it is read afterwards, even if another one is published meanwhile.
        std::lock_guard lock(p.mutex);
        clock = p.clock;
        offset = p.offset;
    }
    if (!clock) return platform::Clock::shared()->wallTime();
    return platform::Date{clock->referenceTime() + offset}.unixTime();
}

void QVTimerManager::advanceTime(double seconds) {
    // A pause freezes only the elapsed game time; timers follow the clock and still fire.
    if (!gameIsPaused_) elapsedGameTime_ += seconds;
    updateTimers();
}

std::shared_ptr<QVTimer> QVTimerManager::addEventByTimeInterval(double seconds,
                                                                const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                                                double extraTimeAtEnd) {
    return addEventByDate(platform::Date{clock_->referenceTime() + seconds}, delegate, extraTimeAtEnd);
}

std::shared_ptr<QVTimer> QVTimerManager::addEventByTimeIntervalMinimumDuration(
    double seconds, const std::weak_ptr<QVTimerManagerProtocol>& delegate, double minimumDuration) {
    // The shortfall becomes extra time. For 2 seconds with a minimum of 5, the timer completes at
    // 2 and fires after 5; for 8 seconds the extra is 0.
    return addEventByTimeInterval(seconds, delegate, std::max(minimumDuration - seconds, 0.0));
}

std::shared_ptr<QVTimer> QVTimerManager::addEventByDate(platform::Date date,
                                                        const std::weak_ptr<QVTimerManagerProtocol>& delegate,
                                                        double extraTimeAtEnd) {
    // The timer shares the manager's clock, so its due time and the manager's own readings agree.
    // events_ holds it until it fires or is cancelled, and the returned pointer is the handle for
    // cancelling.
    auto timer = QVTimer::initWithDate(date, delegate, extraTimeAtEnd, clock_);
    events_.push_back(timer);
    return timer;
}

void QVTimerManager::cancelTimerEvent(const std::shared_ptr<QVTimer>& timer) {
    if (!timer) return;
    auto it = std::find(events_.begin(), events_.end(), timer);
    if (it != events_.end()) events_.erase(it);
}

void QVTimerManager::cancelAllTimerEventsForDelegate(const std::shared_ptr<QVTimerManagerProtocol>& delegate) {
    if (!delegate) return;
    // Removes all of the delegate's timers without calling it.
    std::erase_if(events_, [&](const auto& timer) { return sameObject(timer->weakDelegate(), delegate); });
}

void QVTimerManager::updateTimers() {
    // Due timers are collected and removed from events_ before any callback runs. Callbacks may
    // therefore add or cancel timers without disturbing an iteration, and a timer cannot fire
    // twice.
    std::vector<std::shared_ptr<QVTimer>> due;
    for (const auto& timer : events_) {
        if (timer->isReadyToFire()) due.push_back(timer);
    }
    if (due.empty()) return;
    std::erase_if(events_, [&](const auto& timer) { return std::find(due.begin(), due.end(), timer) != due.end(); });
    for (const auto& timer : due) {
        // A delegate that died is skipped; the timer is gone all the same.
        if (auto delegate = timer->delegate()) delegate->timerEventDidComplete(timer);
    }
}

void QVTimerManager::updateServerTime(std::int64_t serverUnixSeconds) {
    // With the server at 1000 and the device at 990 the offset is 10; a device running ahead gives
    // a negative one.
    clientServerTimeOffset_ = static_cast<double>(serverUnixSeconds) - clock_->wallTime();
    // Other managers keep their offset to themselves, so they cannot overwrite what threads read
    // for the current one.
    if (currentManager().lock().get() == this) publishServerClock(clock_, clientServerTimeOffset_);
}

platform::Date QVTimerManager::serverTime() const {
    // The offset is a plain difference in seconds, so it can be added to reference time just as to
    // Unix time.
    return platform::Date{clock_->referenceTime() + clientServerTimeOffset_};
}

double QVTimerManager::serverNow() const { return serverTime().unixTime(); }

std::optional<platform::Date> QVTimerManager::ConvertDatetimeToDateFromString(const std::string& text) {
    // Exactly "yyyy-MM-dd HH:mm:ss": digits where the pattern has letters, its separators elsewhere.
    static const std::string layout = "dddd-dd-dd dd:dd:dd";
    if (text.size() != layout.size()) return std::nullopt;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Once length and characters have passed, each field is two or four digits, so the stoi
        // calls below cannot throw.
        if (layout[i] == 'd' ? !digit : text[i] != layout[i]) return std::nullopt;
    }
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // Rejects out-of-range fields before mktime, which would otherwise carry them over: hour 24
    // would become the next day. Day 31 passes here for every month.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value makes mktime work out for itself whether daylight saving time applies at
    // that moment.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises tm in place: 2023-02-31 comes back as 3 March, so the changed day gives it
    // away.
    if (tm.tm_mday != d || tm.tm_mon != mo - 1) return std::nullopt;  // 31 February and the like
    return platform::Date::fromUnix(static_cast<double>(t));
}

// Device time from the shared clock, without the server offset and regardless of the clock a
// manager was given.
platform::Date QVTimerManager::Now() { return platform::Date{platform::Clock::shared()->referenceTime()}; }

// --- QVStaticTimer ---------------------------------------------------------------------------

QVStaticTimer::QVStaticTimer(double seconds, std::shared_ptr<platform::Clock> clock)
    : clock_(std::move(clock)), completion_(clock_->referenceTime() + seconds) {}

// No manager is involved and nothing fires; the owner polls timeLeft().
std::shared_ptr<QVStaticTimer> QVStaticTimer::initWithTimeLeft(double seconds, std::shared_ptr<platform::Clock> clock) {
    return std::make_shared<QVStaticTimer>(seconds, std::move(clock));
}

double QVStaticTimer::timeLeft() const { return std::max(0.0, completion_ - clock_->referenceTime()); }

// --- QVTimedAction ---------------------------------------------------------------------------

std::shared_ptr<QVTimedAction> QVTimedAction::initWithDeltaTime(double seconds) {
    return std::make_shared<QVTimedAction>(seconds);
}

// The timer refers to its delegate weakly, so the action can die while registered; stopping takes
// its timer out of the manager's list.
QVTimedAction::~QVTimedAction() { stop(); }

void QVTimedAction::start() {
    auto manager = QVTimerManager::timerManager();
    // Without a current manager nothing is scheduled and the action's state stays unchanged.
    if (!manager) return;
    // A restart replaces the running timer; left registered, the old one would fire later and
    // mark the new run finished.
    if (timer_) manager->cancelTimerEvent(timer_);
    // The action owns its timer, so the reference back must be weak or the two would keep each
    // other alive.
    std::weak_ptr<QVTimerManagerProtocol> self = std::static_pointer_cast<QVTimerManagerProtocol>(sharedAs<QVTimedAction>());
    timer_ = manager->addEventByTimeInterval(deltaTime_, self);
}

void QVTimedAction::stop() {
    if (timer_) {
        // The manager may already be gone, for instance at exit; the action's own fields are
        // cleared either way.
        if (auto manager = QVTimerManager::timerManager()) manager->cancelTimerEvent(timer_);
    }
    timer_ = nullptr;
    deltaTime_ = 0;
}

void QVTimedAction::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    // A timer that updateTimers has already collected still reports after an earlier callback in
    // that pass stopped or restarted this action. Comparing with the current timer keeps such a
    // late report from ending the new run.
    if (timer != timer_) return;
    timer_ = nullptr;
    deltaTime_ = 0;
}
