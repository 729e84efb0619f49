/*
 * Registers the scene base under SPSprite and gives it an empty initialiser.
 */
#include "game/session/QVScene.h"

PLATFORM_CLASS_IMPL(QVScene, SPSprite)

void QVScene::initWithWidth(float, float, const platform::Value&) {}
