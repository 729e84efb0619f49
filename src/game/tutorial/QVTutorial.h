#pragma once
// src/game/tutorial: the scripted first run, above every menu area.
//
// The tutorial as the game object asks it: whether it is running and the events it follows. Its
// steps, overlay and scripted server replies arrive with the tutorial issue; until then a player
// who has not finished it sees the start-tutorial scene.
#include <cstdint>
#include <memory>

#include "game/session/QVScene.h"
#include "platform/Object.h"
#include "scenegraph/QVEvent.h"

class QVTutorial : public platform::Object {
    PLATFORM_CLASS(QVTutorial)
public:
    static std::shared_ptr<QVTutorial> initWithScreenWidth(float width, float height);
    bool isActive() const { return active_; }
    // Which hexes the player may tap while the tutorial runs: every one until its steps arrive.
    bool allowedToTapHex(std::int32_t /*x*/, std::int32_t /*y*/) const { return true; }
    void dispatchEvent(const std::shared_ptr<QVEvent>& event);

private:
    bool active_ = false;
    float width_ = 0, height_ = 0;
};

// Shown to a player who has not finished the tutorial.
class QVStartTutorialScene : public QVScene {
    PLATFORM_CLASS(QVStartTutorialScene)
public:
    static std::shared_ptr<QVStartTutorialScene> create() { return std::make_shared<QVStartTutorialScene>(); }
    void initWithWidth(float width, float height, const platform::Value& parameters) override;
};
