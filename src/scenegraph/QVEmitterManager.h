#pragma once
// Runs the particle effects: every registered effect advances once per game frame. Effects hold
// their own state; the manager keeps them weakly, so a finished or released effect drops out.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QVEmitter {
public:
    virtual ~QVEmitter() = default;
    virtual void advanceTime(double seconds) = 0;
};

class QVEmitterManager {
public:
    static QVEmitterManager& sharedInstance();

    void addEmitter(const std::shared_ptr<QVEmitter>& emitter);
    void removeEmitter(const QVEmitter* emitter);
    // Advances every live effect; effects added meanwhile start with the next frame.
    void advanceTime(double seconds);
    std::size_t count();

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<QVEmitter>> emitters_;
};
