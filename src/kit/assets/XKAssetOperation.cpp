/*
 * Runs asset operations through a one-way state machine, Ready to Executing to Finished, and feeds
 * them to it from a priority queue with a concurrency limit. Each change to the queue posts a
 * scheduling pass to its loop; the pass picks operations under the lock and starts them after
 * releasing it. When a started operation finishes, its completion block frees the slot and posts
 * the next pass. Loop tasks and completion blocks hold the queue's shared state weakly, so the
 * queue may be destroyed while they are pending.
 */
#include "kit/assets/XKAssetOperation.h"

#include <algorithm>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKAssetOperation, platform::Object)
PLATFORM_CLASS_IMPL(XKAssetBlockOperation, XKAssetOperation)

XKAssetOperation::~XKAssetOperation() = default;

void XKAssetOperation::start() {
    State expected = State::Ready;
    // The exchange lets one caller through, so main() runs at most once even if start() is called
    // again or from two threads.
    if (!state_.compare_exchange_strong(expected, State::Executing)) return;
    if (isCancelled()) {
        finish();
        return;
    }
    main();
}

void XKAssetOperation::cancel() { cancelled_.store(true); }

void XKAssetOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

void XKAssetOperation::finish() {
    // Later calls stop here, so the completion block cannot run twice. An operation that finishes
    // while still Ready can no longer be started either.
    if (state_.exchange(State::Finished) == State::Finished) return;
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but called after it, so the block may itself use this operation
        // without deadlock. Clearing the member also releases what the block captured.
        completion = std::move(completion_);
        completion_ = nullptr;
    }
    if (completion) completion();
}

std::shared_ptr<XKAssetBlockOperation> XKAssetBlockOperation::create(std::function<void()> block) {
    std::shared_ptr<XKAssetBlockOperation> op(new XKAssetBlockOperation());
    op->block_ = std::move(block);
    return op;
}

void XKAssetBlockOperation::main() {
    if (block_) block_();
    // Drops the captures before the completion block runs.
    block_ = nullptr;
    finish();
}

// --- queue ------------------------------------------------------------------------------------

struct XKAssetOperationQueue::Shared {
    // Guards the fields below except the loop, which is set once in the queue's constructor and
    // read without the lock.
    std::mutex mutex;
    std::shared_ptr<platform::MainLoop> loop;
    std::vector<XKAssetOperationPtr> waiting;
    std::vector<XKAssetOperationPtr> running;
    std::size_t max = 1;
    bool suspended = false;
    // True while a pass is posted but has not begun, so ten additions in a row cost one pass.
    bool schedulePosted = false;
};

namespace {

void scheduleQueue(const std::shared_ptr<XKAssetOperationQueue::Shared>& shared);

void postSchedule(const std::shared_ptr<XKAssetOperationQueue::Shared>& shared) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->schedulePosted) return;
        shared->schedulePosted = true;
    }
    std::weak_ptr<XKAssetOperationQueue::Shared> weak = shared;
    shared->loop->post([weak] {
        if (auto s = weak.lock()) scheduleQueue(s);
    });
}

void scheduleQueue(const std::shared_ptr<XKAssetOperationQueue::Shared>& shared) {
    std::vector<XKAssetOperationPtr> toStart;
    std::vector<XKAssetOperationPtr> dropped;
    {
        std::lock_guard lock(shared->mutex);
        // Reset in the same locked section that reads the lists: a change made after it posts a
        // new pass, and one made before it is seen by this pass.
        shared->schedulePosted = false;
        // Cancelled operations leave at once, suspended or not.
        auto cancelled = std::stable_partition(shared->waiting.begin(), shared->waiting.end(),
                                               [](const XKAssetOperationPtr& op) { return !op->isCancelled(); });
        dropped.assign(cancelled, shared->waiting.end());
        shared->waiting.erase(cancelled, shared->waiting.end());
        while (!shared->suspended && shared->running.size() < shared->max && !shared->waiting.empty()) {
            auto best = shared->waiting.begin();
            // The strict comparison keeps the earliest of equals: with priorities 0, 8, 8 and one
            // free slot, the first 8 starts. Priorities are read on each pass, so a change made
            // while waiting still counts.
            for (auto it = shared->waiting.begin(); it != shared->waiting.end(); ++it)
                if ((*it)->queuePriority() > (*best)->queuePriority()) best = it;
            XKAssetOperationPtr op = *best;
            shared->waiting.erase(best);
            shared->running.push_back(op);
            toStart.push_back(std::move(op));
        }
    }
    // Started outside the lock, as start() may run the whole operation and its completion block,
    // which locks the same mutex. An operation that has already ended ignores the call.
    for (auto& op : dropped) op->start();  // a cancelled operation only finishes
    for (auto& op : toStart) {
        std::weak_ptr<XKAssetOperationQueue::Shared> weak = shared;
        // A strong pointer here would make the operation own itself through its completion block.
        std::weak_ptr<XKAssetOperation> weakOp = op;
        // The queue owns the completion block of the operations it runs.
        op->setCompletionBlock([weak, weakOp] {
            if (auto s = weak.lock()) {
                {
                    std::lock_guard lock(s->mutex);
                    auto self = weakOp.lock();
                    s->running.erase(std::remove_if(s->running.begin(), s->running.end(),
                                                    [&](const XKAssetOperationPtr& o) { return !o || o == self || o->isFinished(); }),
                                     s->running.end());
                }
                // Called after the lock is released, since postSchedule() takes the same
                // non-recursive mutex.
                postSchedule(s);
            }
        });
        op->start();
    }
}

}  // namespace

XKAssetOperationQueue::XKAssetOperationQueue(std::string name, std::shared_ptr<platform::MainLoop> loop)
    : name_(std::move(name)), shared_(std::make_shared<Shared>()) {
    shared_->loop = loop ? std::move(loop) : platform::MainLoop::mainShared();
}

XKAssetOperationQueue::~XKAssetOperationQueue() {
    std::vector<XKAssetOperationPtr> all;
    {
        std::lock_guard lock(shared_->mutex);
        all = std::move(shared_->waiting);
        all.insert(all.end(), shared_->running.begin(), shared_->running.end());
        shared_->waiting.clear();
        shared_->running.clear();
    }
    // Cancelled outside the lock because cancel() is virtual and may run code of a subclass.
    for (auto& op : all) op->cancel();
}

void XKAssetOperationQueue::addOperation(XKAssetOperationPtr op) {
    if (!op) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->waiting.push_back(std::move(op));
    }
    postSchedule(shared_);
}

void XKAssetOperationQueue::setMaxConcurrentOperationCount(std::size_t count) {
    {
        std::lock_guard lock(shared_->mutex);
        // Zero is raised to 1, or nothing would ever start. Lowering the limit stops nothing: with
        // three running and a limit of 2, the next start waits until one is left.
        shared_->max = std::max<std::size_t>(count, 1);
    }
    postSchedule(shared_);
}

std::size_t XKAssetOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->max;
}

void XKAssetOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->suspended = suspended;
    }
    // Suspending leaves running operations alone and needs no pass; resuming needs one to start
    // what has waited.
    if (!suspended) postSchedule(shared_);
}

bool XKAssetOperationQueue::isSuspended() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->suspended;
}

std::size_t XKAssetOperationQueue::operationCount() const {
    std::lock_guard lock(shared_->mutex);
    std::size_t n = shared_->running.size();
    // A cancelled operation may stay in the waiting list until the next pass, so it is skipped
    // here; a cancelled running one counts until it finishes.
    for (const auto& op : shared_->waiting) n += op->isCancelled() ? 0 : 1;
    return n;
}

std::size_t XKAssetOperationQueue::runningCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running.size();
}

void XKAssetOperationQueue::schedule() { postSchedule(shared_); }
