#pragma once
// The stage: the root of the scene graph the scene view renders. It shows one scene at a time
// inside a container centred on the screen and turned to the interface orientation, applies scene
// switches at a safe point of the frame, and runs the game object's step once per frame.
#include <cstdint>
#include <memory>

#include "game/session/QVScene.h"
#include "platform/Device.h"
#include "platform/Value.h"
#include "scenegraph/SPStage.h"

class QVGameView : public SPStage {
    PLATFORM_CLASS(QVGameView)
public:
    static constexpr const char* kLoadImmediately = "loadImmediately";

    // width and height: the screen as the scene view sees it, in points.
    static std::shared_ptr<QVGameView> create(float width, float height,
                                              platform::InterfaceOrientation initialOrientation);
    QVGameView(float width, float height, platform::InterfaceOrientation initialOrientation);

    // Queues a switch, replacing any switch not yet applied. With no scene shown it is applied at
    // once; otherwise during the next frame: the old scene goes in that frame and the new one
    // comes in the frame after, or in the same frame when the parameters hold a true
    // "loadImmediately".
    void switchScene(const QVSceneClass& sceneClass, const platform::Value& parameters = {});
    void handleChangeScene();

    // The scene graph's step, then a queued switch, then the game object's step.
    void advanceTime(double seconds) override;

    void rotateToInterfaceOrientation(platform::InterfaceOrientation orientation, double animationTime);
    // Where a rotation angle would be corrected for the system; the same angle here.
    static float osVersionRotationAngle(float angle) { return angle; }

    const std::shared_ptr<QVScene>& currentScene() const { return currentScene_; }
    std::int32_t gameWidth() const { return gameWidth_; }
    void setGameWidth(std::int32_t w) { gameWidth_ = w; }
    std::int32_t gameHeight() const { return gameHeight_; }
    void setGameHeight(std::int32_t h) { gameHeight_ = h; }
    std::int32_t deviceWidth() const { return deviceWidth_; }
    std::int32_t deviceHeight() const { return deviceHeight_; }
    const std::shared_ptr<SPSprite>& sceneContainer() const { return sceneContainer_; }
    bool hasQueuedSceneChange() const { return static_cast<bool>(queuedSceneChangeRequest_); }

private:
    std::int32_t deviceWidth_ = 0, deviceHeight_ = 0;
    std::int32_t gameWidth_ = 0, gameHeight_ = 0;
    std::shared_ptr<SPSprite> sceneContainer_;
    QVSceneClass queuedSceneChangeRequest_;
    platform::Value queuedSceneChangeParameters_;
    std::shared_ptr<QVScene> currentScene_;
    bool makingScene_ = false;
};
