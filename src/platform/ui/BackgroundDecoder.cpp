/*
 * Runs queued jobs one after another on a single thread, which the first job starts. The mutex
 * guards the queue and both flags; one condition wakes the worker, the other tells drain that
 * nothing is queued or running. Jobs run with the mutex released, so a job may itself queue
 * another.
 */
#include "platform/ui/BackgroundDecoder.h"

#include "platform/Error.h"
#include "platform/Log.h"

namespace platform::ui {

BackgroundDecoder& BackgroundDecoder::shared() {
    static BackgroundDecoder decoder;
    return decoder;
}

BackgroundDecoder::BackgroundDecoder() = default;

BackgroundDecoder::~BackgroundDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The loop returns only on an empty queue, so jobs still waiting are run before the join ends.
    if (worker_.joinable()) worker_.join();
}

void BackgroundDecoder::enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
        if (!worker_.joinable()) worker_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
}

void BackgroundDecoder::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set before the lock is released, or drain would see an empty queue while the last job
        // still runs.
        busy_ = true;
        lock.unlock();
        job();
        job = nullptr;  // its captures die outside the lock
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

void BackgroundDecoder::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

ImagePtr BackgroundDecoder::decode(const std::vector<std::uint8_t>& bytes, float scale) {
    Error error;
    auto image = Image::decode(bytes, scale, &error);
    if (!image) {
        logWarning("view layer: a picture did not decode: %s", error.localizedDescription().c_str());
        return nullptr;
    }
    return std::make_shared<const Image>(std::move(*image));
}

}  // namespace platform::ui
