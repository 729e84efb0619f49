#include "platform/MainLoop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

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
    std::thread::id loopThread = std::this_thread::get_id();
};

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

bool TimerHandle::isActive() const {
    auto impl = impl_.lock();
    if (!impl) return false;
    auto loop = impl->loop.lock();
    if (!loop) return false;
    std::lock_guard lock(loop->mutex);
    return !impl->cancelled;
}

namespace {
std::mutex& mainMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<MainLoop>& mainSlot() {
    static std::shared_ptr<MainLoop> loop;
    return loop;
}
}  // namespace

MainLoop::MainLoop(std::shared_ptr<Clock> clock) : state_(std::make_shared<State>()) {
    state_->clock = clock ? std::move(clock) : Clock::shared();
}

MainLoop::~MainLoop() = default;

MainLoop& MainLoop::main() { return *mainShared(); }

std::shared_ptr<MainLoop> MainLoop::mainShared() {
    std::lock_guard lock(mainMutex());
    auto& slot = mainSlot();
    if (!slot) slot = std::make_shared<MainLoop>();
    return slot;
}

void MainLoop::setMain(std::shared_ptr<MainLoop> loop) {
    std::lock_guard lock(mainMutex());
    mainSlot() = std::move(loop);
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
    interval = std::max(interval, 1e-6);
    return schedule(interval, interval, std::move(fn));
}

void MainLoop::postAndWait(const std::function<void()>& fn) {
    if (isLoopThread()) {
        fn();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

std::uint64_t MainLoop::addPollSource(std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    auto id = state_->nextPollId++;
    state_->pollSources.emplace(id, std::move(fn));
    return id;
}

void MainLoop::removePollSource(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->pollSources.erase(id);
}

bool MainLoop::isLoopThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->loopThread == std::this_thread::get_id();
}

double MainLoop::nextTimerDelay() const {
    std::lock_guard lock(state_->mutex);
    while (!state_->timers.empty() && state_->timers.top()->cancelled) state_->timers.pop();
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
        for (auto& [_, fn] : s.pollSources) polls.push_back(fn);
    }
    for (auto& p : polls) p();

    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(s.mutex);
        tasks.swap(s.posted);
    }
    bool ran = !tasks.empty();
    for (auto& t : tasks) t();

    // Due timers, in deadline order; a timer added by a callback waits for the next turn.
    std::vector<std::shared_ptr<TimerHandle::Impl>> due;
    {
        std::lock_guard lock(s.mutex);
        const double now = s.clock->now();
        while (!s.timers.empty()) {
            auto top = s.timers.top();
            if (top->cancelled) {
                s.timers.pop();
                continue;
            }
            if (top->deadline > now) break;
            s.timers.pop();
            due.push_back(top);
        }
    }
    for (auto& t : due) {
        {
            std::lock_guard lock(s.mutex);
            if (t->cancelled) continue;
            if (t->interval <= 0) t->cancelled = true;  // one-shot: no longer active once fired
        }
        ran = true;
        t->fn();
        if (t->interval > 0) {
            std::lock_guard lock(s.mutex);
            if (!t->cancelled) {
                const double now = s.clock->now();
                t->deadline += t->interval;
                if (t->deadline <= now) t->deadline = now + t->interval;
                t->seq = s.nextSeq++;
                s.timers.push(t);
            }
        }
    }
    if (ran || !mayWait) return ran;

    std::unique_lock lock(s.mutex);
    if (!s.posted.empty() || s.quitRequested) return false;
    double wait = maxWait;
    if (!s.pollSources.empty()) wait = std::min(wait, 0.004);
    if (!s.clock->isManual()) {
        while (!s.timers.empty() && s.timers.top()->cancelled) s.timers.pop();
        if (!s.timers.empty()) wait = std::min(wait, std::max(0.0, s.timers.top()->deadline - s.clock->now()));
    }
    if (wait > 0)
        s.cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return !s.posted.empty() || s.quitRequested; });
    return false;
}

void MainLoop::run() {
    {
        std::lock_guard lock(state_->mutex);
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
    {
        std::lock_guard lock(state_->mutex);
        state_->quitRequested = false;
    }
    while (state_->clock->now() < end) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->quitRequested) break;
        }
        if (state_->clock->isManual()) {
            runUntilIdle();
            break;
        }
        runOnce(true, std::max(0.0, end - state_->clock->now()));
    }
}

bool MainLoop::runUntil(const std::function<bool()>& pred, double timeout) {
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
}

void MainLoop::wake() { state_->cv.notify_all(); }

// --- FramePulse ------------------------------------------------------------------------------

FramePulse::FramePulse(Callback callback, MainLoop& loop) : callback_(std::move(callback)), loop_(loop) {}

FramePulse::~FramePulse() { timer_.cancel(); }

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
    timer_ = loop_.every(1.0 / fps_, [cb, clock] { cb(clock->now()); });
}

void FramePulse::stop() { timer_.cancel(); }

}  // namespace platform
