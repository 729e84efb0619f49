#pragma once
// Work done off the main thread for the views (decoding and redrawing pictures): one worker runs
// jobs in order and posts each result to a main loop, where it reaches its owner only while the
// owner lives; the result for an owner that died is dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Image.h"
#include "platform/ImageTransforms.h"
#include "platform/MainLoop.h"

namespace platform::ui {

class BackgroundDecoder {
public:
    static BackgroundDecoder& shared();
    BackgroundDecoder();
    ~BackgroundDecoder();
    BackgroundDecoder(const BackgroundDecoder&) = delete;
    BackgroundDecoder& operator=(const BackgroundDecoder&) = delete;

    // Runs `work` on the worker, then `done(result)` on `loop` while `owner` lives.
    template <class Owner, class Result>
    void run(std::function<Result()> work, std::shared_ptr<MainLoop> loop, std::weak_ptr<Owner> owner,
             std::function<void(Owner&, Result)> done) {
        enqueue([work = std::move(work), loop = std::move(loop), owner = std::move(owner), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            loop->post([owner, done, result] {
                if (auto o = owner.lock()) done(*o, std::move(*result));
            });
        });
    }

    // PNG or JPEG bytes decoded at a scale; null when they do not decode (logged).
    static ImagePtr decode(const std::vector<std::uint8_t>& bytes, float scale);
    // Waits until the worker has finished every job queued so far (tests).
    void drain();

private:
    void enqueue(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace platform::ui
