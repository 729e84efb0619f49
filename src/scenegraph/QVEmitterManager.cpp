#include "scenegraph/QVEmitterManager.h"

#include <algorithm>

QVEmitterManager& QVEmitterManager::sharedInstance() {
    static QVEmitterManager manager;
    return manager;
}

void QVEmitterManager::addEmitter(const std::shared_ptr<QVEmitter>& emitter) {
    if (!emitter) return;
    std::lock_guard lock(mutex_);
    emitters_.push_back(emitter);
}

void QVEmitterManager::removeEmitter(const QVEmitter* emitter) {
    std::lock_guard lock(mutex_);
    std::erase_if(emitters_, [&](const auto& w) {
        auto e = w.lock();
        return !e || e.get() == emitter;
    });
}

void QVEmitterManager::advanceTime(double seconds) {
    std::vector<std::shared_ptr<QVEmitter>> live;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(emitters_, [](const auto& w) { return w.expired(); });
        for (const auto& w : emitters_)
            if (auto e = w.lock()) live.push_back(std::move(e));
    }
    for (const auto& e : live) e->advanceTime(seconds);
}

std::size_t QVEmitterManager::count() {
    std::lock_guard lock(mutex_);
    std::erase_if(emitters_, [](const auto& w) { return w.expired(); });
    return emitters_.size();
}
