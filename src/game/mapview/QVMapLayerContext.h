#pragma once
// What the map's drawing layers take from the rest of the game: the camera's screen-to-world
// conversion and zoom test, the world's tiles, the elapsed game time and textures by name. The
// defaults reach the game object, its camera and timer manager and the media facade; the map view
// may install the camera's own conversion, and tests install fakes and call reset() afterwards.
#include <functional>
#include <memory>
#include <string>

#include "mapdata/QVHexMath.h"

class QVFastUnsafeTileArray;
class SPTexture;

struct QVMapLayerContext {
    // Screen point to world pixels; (0, 0) without a game or camera.
    std::function<QVPointF(float sx, float sy)> screenToWorld;
    // The camera at or below the interactable zoom level.
    std::function<bool()> isZoomedOutPastInteractableLevel;
    // Whether the game has a map data source at all.
    std::function<bool()> hasMapDataSource;
    // The tiles of the inclusive hex rectangle, row by row; none without a data source.
    std::function<std::shared_ptr<QVFastUnsafeTileArray>(QVHexCoord from, QVHexCoord to)> tilesInRange;
    // Seconds of game time so far (animation frames follow it).
    std::function<double()> elapsedGameTime;
    std::function<std::shared_ptr<SPTexture>(const std::string& name)> textureNamed;
    // The developer performance-test switch: empty ground hexes then carry random buildings.
    std::function<bool()> performanceTest;
    // Logs and uploads a typed message and shows an error alert (a missing map data source).
    std::function<void(const std::string& message, const std::string& type, const std::string& alert)> reportError;

    static QVMapLayerContext& current();
    // Back to the game's defaults.
    static void reset();
};
