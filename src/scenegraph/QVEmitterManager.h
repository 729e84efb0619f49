#pragma once
// Runs the named emitters: starts them at a screen point, at a hex of the map or on a display
// object, advances every running one once a frame and drops each when it has finished. It starts
// the "Battle" emitter whenever a battle is about to be shown.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/QVEmitter.h"

class QVMsgPrepareForBattleEvent;

class QVEmitterManager : public platform::Object {
public:
    static QVEmitterManager& sharedInstance();

    std::shared_ptr<QVEmitter> startEmitterWithName(const std::string& name, const SPPoint& point);
    std::shared_ptr<QVEmitter> startEmitterWithName(const std::string& name, std::int32_t hexX, std::int32_t hexY);
    std::shared_ptr<QVEmitter> startEmitterWithName(const std::string& name, SPDisplayObjectContainer& sprite,
                                                    const SPPoint& offset = {});
    // Advances every running emitter; finished ones leave their parent and the list.
    void advanceTime(double seconds);
    void onPrepareForBattle(QVMsgPrepareForBattleEvent& event);
    const std::vector<std::shared_ptr<QVEmitter>>& emitters() const { return emitters_; }
    void removeAllEmittersForTesting() { emitters_.clear(); }

    // The world map's services; none away from the map (no volume, no hex positions, no overlay).
    static void setHost(std::shared_ptr<QVEmitterHost> host);
    static std::shared_ptr<QVEmitterHost> host();

private:
    std::vector<std::shared_ptr<QVEmitter>> emitters_;
};
