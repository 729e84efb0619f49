/*
 * Creates emitters, keeps the running ones in a list and steps them. Each start method builds an
 * emitter, sets its options, lists it and then starts it. advanceTime() must be called regularly,
 * since it both moves the emitters on and removes the completed ones.
 */
#include "scenegraph/QVEmitterManager.h"

#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
std::shared_ptr<QVEmitterHost>& hostSlot() {
    static std::shared_ptr<QVEmitterHost> host;
    return host;
}
}  // namespace

QVEmitterManager& QVEmitterManager::sharedInstance() {
    // Never destroyed: emitters may still hang in display trees at exit.
    static std::shared_ptr<QVEmitterManager>* manager = [] {
        auto* m = new std::shared_ptr<QVEmitterManager>(std::make_shared<QVEmitterManager>());
        // Runs once, with the first call of sharedInstance(); until then no battle event reaches
        // the manager.
        QVBroadcaster::sharedInstance().addEventListener(&QVEmitterManager::onPrepareForBattle, *m,
                                                         QVMsgPrepareForBattleEvent::kType);
        return m;
    }();
    return **manager;
}

void QVEmitterManager::setHost(std::shared_ptr<QVEmitterHost> host) { hostSlot() = std::move(host); }
std::shared_ptr<QVEmitterHost> QVEmitterManager::host() { return hostSlot(); }

std::shared_ptr<QVEmitter> QVEmitterManager::startEmitterWithName(const std::string& name, const SPPoint& point) {
    auto emitter = QVEmitter::initWithName(name);
    emitter->setAutoUpdateVolume(false);
    emitter->setAutoScaleOnZoom(false);
    emitters_.push_back(emitter);
    emitter->startWithScreenPoint(point);
    return emitter;
}

std::shared_ptr<QVEmitter> QVEmitterManager::startEmitterWithName(const std::string& name, std::int32_t hexX,
                                                                  std::int32_t hexY) {
    auto emitter = QVEmitter::initWithName(name);
    // A hex moves and scales on screen with the camera, so volume and particle size are refreshed
    // on each step. The other two kinds keep the volume their sounds started with.
    emitter->setAutoUpdateVolume(true);
    emitter->setAutoScaleOnZoom(true);
    emitters_.push_back(emitter);
    emitter->startWithHexCoord(hexX, hexY);
    return emitter;
}

std::shared_ptr<QVEmitter> QVEmitterManager::startEmitterWithName(const std::string& name, SPDisplayObjectContainer& sprite,
                                                                  const SPPoint& offset) {
    auto emitter = QVEmitter::initWithName(name);
    emitter->setAutoUpdateVolume(false);
    emitter->setAutoScaleOnZoom(false);
    // Set before the start, because startWithSprite() leaves the position alone.
    emitter->setX(offset.x);
    emitter->setY(offset.y);
    emitters_.push_back(emitter);
    emitter->startWithSprite(sprite);
    return emitter;
}

void QVEmitterManager::advanceTime(double seconds) {
    // Over a copy: an emitter's step may start or stop others.
    const auto running = emitters_;
    // The copy also keeps each emitter alive through its own step. One started meanwhile is first
    // stepped in the next call.
    for (const auto& emitter : running) {
        emitter->advanceTime(seconds);
        if (emitter->isCompleted()) {
            emitter->removeFromParent();
            std::erase(emitters_, emitter);
        }
    }
}

void QVEmitterManager::onPrepareForBattle(QVMsgPrepareForBattleEvent& event) {
    // Should the name have no batches, the emitter is completed and goes with the next step.
    startEmitterWithName("Battle", event.hexX(), event.hexY());
}
