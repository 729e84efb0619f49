/*
 * Answers the effects' questions about the map by looking up the game object and its camera or
 * current scene afresh on each call, so a replaced camera or scene is picked up at once. When one
 * of them is absent, the zoom and the screen size come back empty and the layer null.
 */
#include "game/mapview/QVMapEmitterHost.h"

#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/session/QVGameCommon.h"
#include "game/session/QVScene.h"
#include "mapdata/QVHexMath.h"
#include "scenegraph/QVEmitterManager.h"

namespace {
std::shared_ptr<QVCamera> camera() {
    auto game = QVGameCommon::sharedInstance();
    return game ? game->camera() : nullptr;
}
}  // namespace

void QVMapEmitterHost::install() { QVEmitterManager::setHost(std::make_shared<QVMapEmitterHost>()); }

std::optional<float> QVMapEmitterHost::cameraZoom() const {
    if (auto c = camera()) return c->zoom();
    return std::nullopt;
}

std::optional<SPPoint> QVMapEmitterHost::screenSize() const {
    if (auto c = camera()) return SPPoint(c->screenWidth(), c->screenHeight());
    return std::nullopt;
}

// (0, 0) also stands for a missing camera; an empty cameraZoom() tells the two cases apart.
SPPoint QVMapEmitterHost::screenPointOfHex(std::int32_t hexX, std::int32_t hexY) const {
    auto c = camera();
    if (!c) return {0, 0};
    const QVPointF world = qv_hex_to_world_pixels(hexX, hexY);
    const QVCameraPoint s = c->worldToScreenPos({world.x, world.y});
    return {s.x, s.y};
}

std::shared_ptr<SPDisplayObjectContainer> QVMapEmitterHost::nonScalingOverlays() const {
    auto game = QVGameCommon::sharedInstance();
    auto scene = game ? game->currentScene() : nullptr;
    return scene ? scene->nonScalingOverlayLayer() : nullptr;
}
