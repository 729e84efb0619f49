/*
 * Runs queued work on one thread: each turn calls the poll sources, then the posted tasks, then
 * the timers that are due, and may sleep if neither a task nor a timer ran. Other threads add work
 * under the state's mutex and signal its condition variable; callbacks run with that mutex
 * released, so they can call back into the loop. Timer handles hold weak references and may
 * outlive both timer and loop. A blocked postAndWait() ends when its task has run, or when quit()
 * or the destructor abandons it. The frame pulse is a repeating timer on top of this.
 */
#include "platform/MainLoop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Recoverable.h"

namespace platform {

struct TimerHandle::Impl {
    double deadline = 0;
    std::uint64_t seq = 0;
    double interval = 0;  // > 0 for repeating timers
    std::function<void()> fn;
    bool cancelled = false;  // guarded by the loop's mutex
    std::weak_ptr<MainLoop::State> loop;
};

struct MainLoop::State {
    std::shared_ptr<Clock> clock;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> posted;
    // priority_queue puts the greatest element on top, so the comparison is reversed: the earliest
    // deadline comes out first, and equal deadlines come out in the order of seq.
    struct Later {
        bool operator()(const std::shared_ptr<TimerHandle::Impl>& a, const std::shared_ptr<TimerHandle::Impl>& b) const {
            if (a->deadline != b->deadline) return a->deadline > b->deadline;
            return a->seq > b->seq;
        }
    };
    std::priority_queue<std::shared_ptr<TimerHandle::Impl>, std::vector<std::shared_ptr<TimerHandle::Impl>>, Later> timers;
    std::uint64_t nextSeq = 0;
    std::map<std::uint64_t, std::function<void()>> pollSources;
    std::uint64_t nextPollId = 1;
    bool quitRequested = false;
    bool tornDown = false;
    // Raised by every timer armed and every wake(): a waiting loop re-reads its deadline.
    std::uint64_t wakeups = 0;
    // The end of a runFor(), on the loop's clock: a wait never passes it.
    std::optional<double> runUntilTime;
    std::thread::id loopThread = std::this_thread::get_id();
    // Workers blocked in postAndWait whose task has not started yet.
    struct Waiter;
    std::vector<std::shared_ptr<Waiter>> waiters;

    // Moves cancelled timers off the top of the queue into `dropped`, so that their closures
    // (and whatever those own) die after the lock is released.
    void dropCancelled(std::vector<std::shared_ptr<TimerHandle::Impl>>& dropped) {
        while (!timers.empty() && timers.top()->cancelled) {
            dropped.push_back(timers.top());
            timers.pop();
        }
    }
    // Releases every waiting worker: its task will not run.
    void abandonWaiters();
};

// The hand-over between a worker and its task. Pending moves to Running or to Abandoned, whichever
// side takes this mutex first, so a task that has started is never reported as not run.
struct MainLoop::State::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    enum { Pending, Running, Done, Abandoned } stage = Pending;
};

void MainLoop::State::abandonWaiters() {
    std::vector<std::shared_ptr<Waiter>> released;
    {
        std::lock_guard lock(mutex);
        released.swap(waiters);
    }
    for (auto& w : released) {
        std::lock_guard lock(w->mutex);
        // A Running task is left alone: its worker must keep waiting, because the task still uses
        // the worker's fn.
        if (w->stage == Waiter::Pending) w->stage = Waiter::Abandoned;
        w->cv.notify_all();
    }
}

// Only marks the timer; the loop discards it when it reaches the top of the queue or is about to
// fire. A callback already running is not interrupted, but a repeating timer cancelled meanwhile
// is not queued again.
void TimerHandle::cancel() {
    auto impl = impl_.lock();
    if (!impl) return;
    if (auto loop = impl->loop.lock()) {
        std::lock_guard lock(loop->mutex);
        impl->cancelled = true;
    } else {
        impl->cancelled = true;
    }
}

// False for an empty handle, a cancelled timer, a one-shot that has begun firing and a timer whose
// loop is gone.
bool TimerHandle::isActive() const {
    auto impl = impl_.lock();
    if (!impl) return false;
    auto loop = impl->loop.lock();
    if (!loop) return false;
    std::lock_guard lock(loop->mutex);
    return !impl->cancelled;
}

namespace {
// The thread that ran static initialisation: the process's main thread.
const std::thread::id processMainThread = std::this_thread::get_id();

std::mutex& mainLoopMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<MainLoop>& mainLoopSlot() {
    static std::shared_ptr<MainLoop> loop;
    return loop;
}
}  // namespace

MainLoop::MainLoop(std::shared_ptr<Clock> clock) : state_(std::make_shared<State>()) {
    state_->clock = clock ? std::move(clock) : Clock::shared();
}

MainLoop::~MainLoop() {
    {
        std::lock_guard lock(state_->mutex);
        // Set before the waiters are released, so that a worker arriving later is refused instead
        // of joining a list nobody empties again.
        state_->tornDown = true;
    }
    state_->abandonWaiters();
    // Closures still queued die here, outside the lock, and may reach other loops safely.
    std::deque<std::function<void()>> posted;
    std::vector<std::shared_ptr<TimerHandle::Impl>> timers;
    {
        std::lock_guard lock(state_->mutex);
        posted.swap(state_->posted);
        while (!state_->timers.empty()) {
            timers.push_back(state_->timers.top());
            state_->timers.pop();
        }
    }
}

MainLoop& MainLoop::main() { return *mainShared(); }

std::shared_ptr<MainLoop> MainLoop::mainShared() {
    std::lock_guard lock(mainLoopMutex());
    auto& slot = mainLoopSlot();
    if (!slot) {
        slot = std::make_shared<MainLoop>();
        // Whoever touches it first, the process-wide loop belongs to the main thread until run().
        slot->state_->loopThread = processMainThread;
    }
    return slot;
}

void MainLoop::setMain(std::shared_ptr<MainLoop> loop) {
    std::lock_guard lock(mainLoopMutex());
    mainLoopSlot() = std::move(loop);
}

const std::shared_ptr<Clock>& MainLoop::clock() const { return state_->clock; }

void MainLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(state_->mutex);
        state_->posted.push_back(std::move(fn));
    }
    state_->cv.notify_all();
}

TimerHandle MainLoop::schedule(double delay, double interval, std::function<void()> fn) {
    auto impl = std::make_shared<TimerHandle::Impl>();
    impl->fn = std::move(fn);
    impl->loop = state_;
    impl->interval = interval;
    {
        std::lock_guard lock(state_->mutex);
        impl->deadline = state_->clock->now() + delay;
        impl->seq = state_->nextSeq++;
        state_->timers.push(impl);
        // Lets a loop asleep on a later deadline wake and recompute its wait; the notification
        // alone would not satisfy the wait's condition.
        ++state_->wakeups;
    }
    state_->cv.notify_all();
    TimerHandle h;
    h.impl_ = impl;
    return h;
}

TimerHandle MainLoop::after(double seconds, std::function<void()> fn) {
    return schedule(std::max(0.0, seconds), 0, std::move(fn));
}

TimerHandle MainLoop::every(double interval, std::function<void()> fn) {
    // The floor keeps the interval above zero, since runOnce() treats zero or less as a one-shot.
    interval = std::max(interval, 1e-6);
    return schedule(interval, interval, std::move(fn));
}

bool MainLoop::postAndWait(const std::function<void()>& fn) {
    if (isLoopThread()) {
        fn();
        return true;
    }
    using Waiter = State::Waiter;
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(state_->mutex);
        // Checked under the same lock that registers the waiter: a quit() is either seen here or
        // finds the waiter in the list and releases it.
        if (state_->quitRequested || state_->tornDown) return false;
        state_->waiters.push_back(waiter);
        // fn is captured by reference, which holds because the worker stays blocked until Done or
        // Abandoned. The state is captured weakly, since it owns this closure through posted and a
        // strong reference would form a cycle.
        state_->posted.push_back([waiter, &fn, weak = std::weak_ptr<State>(state_)] {
            {
                std::lock_guard lock(waiter->mutex);
                if (waiter->stage != Waiter::Pending) return;  // the worker gave up: fn is gone
                waiter->stage = Waiter::Running;
            }
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                std::erase(s->waiters, waiter);
            }
            fn();
            std::lock_guard lock(waiter->mutex);
            waiter->stage = Waiter::Done;
            waiter->cv.notify_all();
        });
    }
    state_->cv.notify_all();
    std::unique_lock lock(waiter->mutex);
    waiter->cv.wait(lock, [&] { return waiter->stage == Waiter::Done || waiter->stage == Waiter::Abandoned; });
    return waiter->stage == Waiter::Done;
}

std::uint64_t MainLoop::addPollSource(std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    auto id = state_->nextPollId++;
    state_->pollSources.emplace(id, std::move(fn));
    return id;
}

void MainLoop::removePollSource(std::uint64_t id) {
    std::function<void()> removed;  // dies after the lock is released
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->pollSources.find(id); it != state_->pollSources.end()) {
        removed = std::move(it->second);
        state_->pollSources.erase(it);
    }
}

bool MainLoop::isLoopThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->loopThread == std::this_thread::get_id();
}

double MainLoop::nextTimerDelay() const {
    std::vector<std::shared_ptr<TimerHandle::Impl>> dropped;
    std::lock_guard lock(state_->mutex);
    state_->dropCancelled(dropped);
    if (state_->timers.empty()) return -1;
    return std::max(0.0, state_->timers.top()->deadline - state_->clock->now());
}

// One turn: poll sources, posted tasks (those present at the start), then due timers.
// Returns true when anything ran.
bool MainLoop::runOnce(bool mayWait, double maxWait) {
    auto& s = *state_;
    std::vector<std::function<void()>> polls;
    {
        std::lock_guard lock(s.mutex);
        s.loopThread = std::this_thread::get_id();
        // Copied so that a source may add or remove sources while it runs; one removed during this
        // pass is still called if it was already copied.
        for (auto& [_, fn] : s.pollSources) polls.push_back(fn);
    }
    for (auto& p : polls) runStep("main loop", p);

    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(s.mutex);
        // Swapping fixes the batch: a task that posts itself again runs next turn and cannot keep
        // the timers from their share.
        tasks.swap(s.posted);
    }
    // Poll sources do not count as work, so runUntilIdle() can finish while some are registered.
    bool ran = !tasks.empty();
    for (auto& t : tasks) runStep("main loop", t);

    // Due timers, in deadline order; a timer added by a callback waits for the next turn.
    std::vector<std::shared_ptr<TimerHandle::Impl>> due, dropped;
    {
        std::lock_guard lock(s.mutex);
        const double now = s.clock->now();
        while (!s.timers.empty()) {
            s.dropCancelled(dropped);
            if (s.timers.empty()) break;
            auto top = s.timers.top();
            if (top->deadline > now) break;
            s.timers.pop();
            due.push_back(top);
        }
    }
    for (auto& t : due) {
        {
            std::lock_guard lock(s.mutex);
            // Checked again because an earlier callback of this batch, or another thread, may have
            // cancelled it since.
            if (t->cancelled) continue;
            if (t->interval <= 0) t->cancelled = true;  // one-shot: no longer active once fired
        }
        ran = true;
        runStep("main loop", t->fn);
        if (t->interval > 0) {
            std::lock_guard lock(s.mutex);
            if (!t->cancelled) {
                const double now = s.clock->now();
                // The timer is out of the queue here, so changing its deadline cannot upset the
                // heap order. With interval 1 and deadline 5, firing at 5.3 gives 6 and keeps the
                // beat; firing at 8.2 would give 6, already past, so the next is 9.2.
                t->deadline += t->interval;
                if (t->deadline <= now) t->deadline = now + t->interval;
                t->seq = s.nextSeq++;
                s.timers.push(t);
            }
        }
    }
    if (ran || !mayWait) return ran;

    due.clear();
    std::unique_lock lock(s.mutex);
    if (!s.posted.empty() || s.quitRequested) return false;
    // A deadline is read against the clock here, under the lock that wake() takes: a clock moved
    // and woken before this point shortens the wait, one after it ends the wait below.
    const auto wakeups = s.wakeups;
    double wait = s.runUntilTime ? std::min(maxWait, *s.runUntilTime - s.clock->now()) : maxWait;
    if (!s.pollSources.empty()) wait = std::min(wait, 0.004);
    // A manual clock does not advance with real time, so its deadlines cannot be turned into a
    // sleep; wake() ends the wait after it has been moved.
    if (!s.clock->isManual()) {
        s.dropCancelled(dropped);
        if (!s.timers.empty()) wait = std::min(wait, std::max(0.0, s.timers.top()->deadline - s.clock->now()));
    }
    if (wait > 0)
        s.cv.wait_for(lock, std::chrono::duration<double>(wait),
                      [&] { return !s.posted.empty() || s.quitRequested || s.wakeups != wakeups; });
    lock.unlock();
    return false;
}

void MainLoop::run() {
    {
        std::lock_guard lock(state_->mutex);
        // A quit() made before this point is forgotten; only one made during the run ends it.
        state_->quitRequested = false;
    }
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->quitRequested) break;
        }
        runOnce(true, 1.0);
    }
}

// Counts turns that ran something, not single tasks: three tasks posted beforehand run in one turn
// and give 1.
std::size_t MainLoop::runUntilIdle(std::size_t maxTasks) {
    std::size_t count = 0;
    while (count < maxTasks) {
        if (!runOnce(false, 0)) break;
        ++count;
    }
    return count;
}

void MainLoop::runFor(double seconds) {
    const double end = state_->clock->now() + seconds;
    std::optional<double> outer;
    {
        std::lock_guard lock(state_->mutex);
        state_->quitRequested = false;
        // A runFor() inside a task of another keeps its own end and gives the outer one back.
        outer = std::exchange(state_->runUntilTime, end);
    }
    while (state_->clock->now() < end) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->quitRequested) break;
        }
        // This loop does not move a manual clock, so waiting for end could last for ever: what is
        // ready now is run and the call returns.
        if (state_->clock->isManual()) {
            runUntilIdle();
            break;
        }
        runOnce(true, seconds);
    }
    std::lock_guard lock(state_->mutex);
    state_->runUntilTime = outer;
}

bool MainLoop::runUntil(const std::function<bool()>& pred, double timeout) {
    // Real time, so the timeout holds even when the loop's clock is manual and standing still.
    SystemClock real;
    const double end = real.now() + timeout;
    while (!pred()) {
        if (real.now() >= end) return false;
        runOnce(true, 0.005);
    }
    return true;
}

void MainLoop::quit() {
    {
        std::lock_guard lock(state_->mutex);
        state_->quitRequested = true;
    }
    state_->cv.notify_all();
    state_->abandonWaiters();
}

void MainLoop::wake() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->wakeups;
    }
    state_->cv.notify_all();
}

// --- FramePulse ------------------------------------------------------------------------------

FramePulse::FramePulse(Callback callback, MainLoop& loop) : callback_(std::move(callback)), loop_(loop) {}

FramePulse::~FramePulse() { timer_.cancel(); }

// Restarts a running pulse because its timer keeps the interval it was made with; a rate of 0
// leaves it stopped.
void FramePulse::setFramesPerSecond(double fps) {
    fps_ = fps > 0 ? fps : 0;
    if (isRunning()) {
        stop();
        start();
    }
}

void FramePulse::start() {
    if (fps_ <= 0 || isRunning()) return;
    auto cb = callback_;
    auto clock = loop_.clock();
    // Captures copies rather than this, so the callback may destroy the pulse while it runs. At 60
    // frames per second the interval is about 16.7 ms.
    timer_ = loop_.every(1.0 / fps_, [cb, clock] { cb(clock->now()); });
}

void FramePulse::stop() { timer_.cancel(); }

}  // namespace platform
