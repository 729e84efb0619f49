/*
 * Fills a table of functions with defaults that forward to the running game, and keeps one shared
 * table for the drawing layers. The defaults that need the game look it up when called, not when
 * the table is built, so the table may be created before the game and its camera exist. Callers
 * reach the functions through current(), where single entries can be replaced, and reset()
 * restores the whole set.
 */
#include "game/mapview/QVMapLayerContext.h"

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVCamera.h"
#include "game/map/QVDynamicMapDataSegment.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/session/QVGameCommon.h"
#include "kit/QVTimerManager.h"
#include "kit/XKLog.h"
#include "scenegraph/QVMedia.h"

namespace {

QVMapLayerContext defaults() {
    QVMapLayerContext c;
    // The return type is spelled out because it cannot be deduced from a braced return value such
    // as {0, 0}.
    c.screenToWorld = [](float sx, float sy) -> QVPointF {
        auto game = QVGameCommon::sharedInstance();
        const auto camera = game ? game->camera() : nullptr;
        if (!camera) return {0, 0};
        const auto p = camera->screenToWorldPos({sx, sy});
        return {p.x, p.y};
    };
    c.isZoomedOutPastInteractableLevel = [] {
        auto game = QVGameCommon::sharedInstance();
        const auto camera = game ? game->camera() : nullptr;
        return camera && camera->isZoomedOutPastInteractableLevel();
    };
    c.hasMapDataSource = [] {
        auto game = QVGameCommon::sharedInstance();
        return game && game->mapDataSource() != nullptr;
    };
    c.tilesInRange = [](QVHexCoord from, QVHexCoord to) -> std::shared_ptr<QVFastUnsafeTileArray> {
        auto game = QVGameCommon::sharedInstance();
        if (!game || !game->mapDataSource()) return nullptr;
        return game->mapDataSource()->getTilesInRange(from, to);
    };
    c.elapsedGameTime = [] {
        auto timers = QVTimerManager::timerManager();
        return timers ? timers->elapsedGameTime() : 0.0;
    };
    c.textureNamed = [](const std::string& name) { return QVMedia::textureNamed(name); };
    // The process-wide performance-run switch, which also keeps map segments off the server.
    c.performanceTest = [] { return QVDynamicMapDataSegment::offline(); };
    c.reportError = [](const std::string& message, const std::string& type, const std::string& alert) {
        XKLogger::logMessage(message, type);
        QVUtilsCommon::showAlertError(alert);
    };
    return c;
}

}  // namespace

QVMapLayerContext& QVMapLayerContext::current() {
    static QVMapLayerContext context = defaults();
    return context;
}

// Assigns into the same object, so references taken from current() stay valid and see the defaults
// from then on.
void QVMapLayerContext::reset() { current() = defaults(); }
