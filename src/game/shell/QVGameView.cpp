#include "game/shell/QVGameView.h"

#include "game/session/QVGameCommon.h"
#include "game/ui/QVOverlayView.h"
#include "kit/UIDeviceHardware.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPTween.h"

PLATFORM_CLASS_IMPL(QVGameView, SPStage)

namespace {
bool loadsImmediately(const platform::Value& parameters) {
    const platform::Value& flag = parameters[QVGameView::kLoadImmediately];
    if (flag.isBool()) return flag.boolValue();
    if (flag.isNumber()) return flag.doubleValue() != 0;
    return false;
}
}  // namespace

std::shared_ptr<QVGameView> QVGameView::create(float width, float height,
                                               platform::InterfaceOrientation initialOrientation) {
    return std::make_shared<QVGameView>(width, height, initialOrientation);
}

QVGameView::QVGameView(float width, float height, platform::InterfaceOrientation initialOrientation)
    : SPStage(width, height), sceneContainer_(SPSprite::create()) {
    addChild(sceneContainer_);
    deviceWidth_ = static_cast<std::int32_t>(width);
    deviceHeight_ = static_cast<std::int32_t>(height);
    const auto o = QVDeviceInformation::getDeviceWidth(initialOrientation);
    gameWidth_ = o.width;
    gameHeight_ = o.height;
    // The game is laid out at game size around the screen centre and turned into the screen.
    sceneContainer_->setX(static_cast<float>(deviceWidth_ / 2));
    sceneContainer_->setY(static_cast<float>(deviceHeight_ / 2));
    sceneContainer_->setPivotX(static_cast<float>(gameWidth_ / 2));
    sceneContainer_->setPivotY(static_cast<float>(gameHeight_ / 2));
    sceneContainer_->setRotation(osVersionRotationAngle(o.angle));
}

void QVGameView::switchScene(const QVSceneClass& sceneClass, const platform::Value& parameters) {
    queuedSceneChangeRequest_ = sceneClass;
    queuedSceneChangeParameters_ = parameters;
    // A scene asking for a switch while it is being made waits for the next frame.
    if (!currentScene_ && !makingScene_) handleChangeScene();
}

void QVGameView::handleChangeScene() {
    if (!queuedSceneChangeRequest_) return;
    const bool createNow = !currentScene_ || loadsImmediately(queuedSceneChangeParameters_);
    if (currentScene_) {
        sceneContainer_->removeChild(currentScene_.get());
        currentScene_.reset();
        // The old scene's native parts live in these layers.
        if (auto game = QVGameCommon::sharedInstance()) {
            if (game->overlayView()) game->overlayView()->removeAllSubviews();
            if (game->alertOverlayView()) game->alertOverlayView()->removeAllSubviews();
        }
    }
    // Without "loadImmediately" the stage stays empty for the rest of this frame.
    if (!createNow) return;
    // Taken off the queue before the scene is made, so that a switch the new scene asks for is kept.
    const QVSceneClass sceneClass = std::move(queuedSceneChangeRequest_);
    const platform::Value parameters = std::move(queuedSceneChangeParameters_);
    queuedSceneChangeRequest_ = {};
    queuedSceneChangeParameters_ = {};
    auto scene = sceneClass.make();
    if (!scene) return;
    makingScene_ = true;
    try {
        scene->initWithWidth(static_cast<float>(gameWidth_), static_cast<float>(gameHeight_), parameters);
    } catch (...) {
        makingScene_ = false;
        throw;
    }
    makingScene_ = false;
    currentScene_ = scene;
    sceneContainer_->addChild(scene, 0);
}

void QVGameView::advanceTime(double seconds) {
    SPStage::advanceTime(seconds);
    handleChangeScene();
    if (auto game = QVGameCommon::sharedInstance()) game->advanceTime(seconds);
}

void QVGameView::rotateToInterfaceOrientation(platform::InterfaceOrientation orientation, double animationTime) {
    const auto o = QVDeviceInformation::getDeviceWidth(orientation);
    if (o.width != gameWidth_) {
        gameWidth_ = o.width;
        gameHeight_ = o.height;
        QVBroadcaster::sharedInstance().dispatchEvent(SPResizeEvent::create(
            SPEventType::kResize, static_cast<float>(o.width), static_cast<float>(o.height), animationTime));
    }
    // This stage is the main stage: the game has one at a time.
    juggler()->removeObjectsWithTarget(sceneContainer_.get());
    if (animationTime != 0) {
        auto tween = SPTween::create(sceneContainer_, animationTime, "easeInOut");
        tween->animateProperty("rotation", osVersionRotationAngle(o.angle));
        juggler()->addObject(tween);
    } else {
        sceneContainer_->setRotation(o.angle);
    }
}
