#include "game/tutorial/QVTutorial.h"

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/SPQuad.h"

PLATFORM_CLASS_IMPL(QVTutorial, platform::Object)
PLATFORM_CLASS_IMPL(QVStartTutorialScene, QVScene)

std::shared_ptr<QVTutorial> QVTutorial::initWithScreenWidth(float width, float height) {
    auto t = std::make_shared<QVTutorial>();
    t->width_ = width;
    t->height_ = height;
    return t;
}

void QVTutorial::dispatchEvent(const std::shared_ptr<QVEvent>& event) {
    if (active_ && event) platform::logInfo("QVTutorial: %s", event->eventType().c_str());
}

void QVStartTutorialScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    platform::logInfo("QVStartTutorialScene: the tutorial is not part of this build yet");
    auto backdrop = SPQuad::create(width, height, 0x202830);
    addChild(backdrop);
}
