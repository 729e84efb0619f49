#pragma once
// The map's sprite bases: a sprite that takes every touch on its area, and the base of the map's
// own sprites with its stage hooks.
#include <memory>

#include "game/mapview/QVIsoContainer.h"
#include "scenegraph/SPDisplayObject.h"

class SPEvent;

// Where no child is hit the sprite itself is, so its whole area receives touches.
class QVTouchableSprite : public SPSprite {
    PLATFORM_CLASS(QVTouchableSprite)
public:
    SPDisplayObject* hitTestPoint(const SPPoint& localPoint, bool forTouch) override;
};

class QVSprite : public QVIsoContainer {
    PLATFORM_CLASS(QVSprite)
public:
    static std::shared_ptr<QVSprite> create();
    // Listens on itself for "addedToStage" and "removedFromStage"; call once after creation.
    void listenForStage();
    virtual void onAddedToStage(SPEvent&) {}
    virtual void onRemovedFromStage(SPEvent&) {}
};
