/*
 * Turns a layer number into the renderer that draws it, made for the given size. Only the hex tile
 * layer needs a further step: its drawing callback is installed before the layer itself is built.
 */
#include "game/mapview/QVHexLayers.h"
#include "game/mapview/QVHexTiles.h"
#include "game/mapview/QVIsoBrushes.h"
#include "game/mapview/QVIsoTerrain.h"
#include "game/mapview/QVIsoTile.h"
#include "game/mapview/QVIsoWorld.h"

std::shared_ptr<SPDisplayObject> qvMakeMapLayer(QVIsoWorld::Layer layer, float width, float height) {
    switch (layer) {
        case QVIsoWorld::kTerrain: return QVIsoTerrain::initWithWidth(width, height);
        case QVIsoWorld::kBrushes: return QVIsoBrushes::initWithWidth(width, height);
        case QVIsoWorld::kShrubs: return QVShrubs::initWithWidth(width, height);
        case QVIsoWorld::kHexBackground: return QVHexBackgroundRenderer::initWithWidth(width, height);
        case QVIsoWorld::kLoadingTiles: return QVLoadingTilesRenderer::initWithWidth(width, height);
        case QVIsoWorld::kGlowTiles: return QVGlowTileRenderer::initWithWidth(width, height);
        case QVIsoWorld::kProps: return QVPropRenderer::initWithWidth(width, height);
        case QVIsoWorld::kHexTiles:
            // The overlay chunks hand each hex to the iso tiles' own decision.
            QVHexTiles::setIsoTileUpdater(&QVIsoTile::updateIsoTile);
            return QVHexTiles::initWithWidth(width, height);
        // The town attack glow, the selected tile and the town preview end here, so a caller has
        // to expect null for them.
        default: return nullptr;
    }
}
