#pragma once
// Operations and operation queues of the asset pipeline. An operation does its work from the
// main loop (transfers go to the HTTP client's workers), so a queue is a priority list with a
// concurrency limit that starts operations on its loop.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Object.h"

class XKAssetOperationQueue;

// Queue priorities, as the platform's operation queues number them.
enum class XKAssetPriority : int { Low = -4, Normal = 0, VeryHigh = 8 };

class XKAssetOperation : public platform::Object {
    PLATFORM_CLASS(XKAssetOperation)
public:
    ~XKAssetOperation() override;

    int queuePriority() const { return queuePriority_.load(); }
    void setQueuePriority(int priority) { queuePriority_.store(priority); }
    double threadPriority() const { return threadPriority_.load(); }
    void setThreadPriority(double priority) { threadPriority_.store(priority); }

    bool isExecuting() const { return state_.load() == State::Executing; }
    bool isFinished() const { return state_.load() == State::Finished; }
    bool isCancelled() const { return cancelled_.load(); }

    // Begins the work on the calling thread (the loop thread); once only.
    void start();
    // Marks the operation cancelled; a waiting operation then ends without running, a running one
    // stops its work. Thread-safe.
    virtual void cancel();
    // Runs once when the operation ends (after its work reported, or when it was cancelled).
    void setCompletionBlock(std::function<void()> block);

protected:
    XKAssetOperation() = default;
    // The work: it must end with finish(), at once or later.
    virtual void main() = 0;
    void finish();

private:
    friend class XKAssetOperationQueue;
    enum class State { Ready, Executing, Finished };
    std::atomic<State> state_{State::Ready};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> queuePriority_{0};
    std::atomic<double> threadPriority_{0.5};
    std::mutex mutex_;
    std::function<void()> completion_;
};
using XKAssetOperationPtr = std::shared_ptr<XKAssetOperation>;

// An operation whose only work is to run a function.
class XKAssetBlockOperation : public XKAssetOperation {
    PLATFORM_CLASS(XKAssetBlockOperation)
public:
    static std::shared_ptr<XKAssetBlockOperation> create(std::function<void()> block);

protected:
    void main() override;

private:
    std::function<void()> block_;
};

class XKAssetOperationQueue {
public:
    explicit XKAssetOperationQueue(std::string name, std::shared_ptr<platform::MainLoop> loop);
    ~XKAssetOperationQueue();
    XKAssetOperationQueue(const XKAssetOperationQueue&) = delete;
    XKAssetOperationQueue& operator=(const XKAssetOperationQueue&) = delete;

    const std::string& name() const { return name_; }
    // Thread-safe. Waiting operations start highest priority first, in order of arrival within
    // one priority.
    void addOperation(XKAssetOperationPtr op);
    void setMaxConcurrentOperationCount(std::size_t count);
    std::size_t maxConcurrentOperationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Operations waiting or running.
    std::size_t operationCount() const;
    std::size_t runningCount() const;

    struct Shared;  // internal

private:
    void schedule();
    std::string name_;
    std::shared_ptr<Shared> shared_;
};
