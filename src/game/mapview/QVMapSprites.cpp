/*
 * Makes a touch sprite the hit where none of its children is, and lets the map's sprites listen on
 * themselves for entering and leaving the stage.
 */
#include "game/mapview/QVMapSprites.h"

#include "platform/ClassInfo.h"
#include "scenegraph/SPEvent.h"

PLATFORM_CLASS_IMPL(QVTouchableSprite, SPSprite)
PLATFORM_CLASS_IMPL(QVSprite, QVIsoContainer)

SPDisplayObject* QVTouchableSprite::hitTestPoint(const SPPoint& localPoint, bool forTouch) {
    // With forTouch false, visibility and touchability are not checked.
    if (forTouch && (!visible() || !touchable())) return nullptr;
    if (auto* child = SPSprite::hitTestPoint(localPoint, forTouch)) return child;
    return this;
}

std::shared_ptr<QVSprite> QVSprite::create() {
    auto s = std::make_shared<QVSprite>();
    s->listenForStage();
    return s;
}

void QVSprite::listenForStage() {
    // Needs an owning shared_ptr, so it cannot run in the constructor; create() calls it
    // afterwards.
    auto self = sharedAs<QVSprite>();
    addEventListener(&QVSprite::onAddedToStage, self, SPEventType::kAddedToStage);
    addEventListener(&QVSprite::onRemovedFromStage, self, SPEventType::kRemovedFromStage);
}
