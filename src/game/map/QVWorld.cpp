/*
 * Copies a game world record into the definition that the map generator reads. Resource layers and
 * tori go into new lists in their original order, each torus with its own list of resource rows,
 * and the definition is built last from those lists and the world's seeds, radius and origin.
 */
#include "game/map/QVWorld.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVWorldCommon, XKGameObject)
PLATFORM_CLASS_IMPL(QVWorld, QVWorldCommon)
PLATFORM_CLASS_IMPL(QVResourceLayerModel, platform::Object)
PLATFORM_CLASS_IMPL(QVTorusModel, platform::Object)
PLATFORM_CLASS_IMPL(QVResourceRowModel, platform::Object)

std::shared_ptr<QVWorldDefinition> convertWorldToCPlusPlus(const QVWorld& world) {
    auto tori = std::make_shared<QVTorusList>();
    auto layers = std::make_shared<QVResourceLayerList>();
    for (const auto& layer : world.resources) {
        // Null entries are skipped here and in the loops below, so an entry after a null moves up
        // one place and its index may differ from the record's.
        if (!layer) continue;
        layers->push_back(std::make_shared<QVResourceLayer>(layer->type, layer->level, false, layer->chancePerTile,
                                                            layer->radiusInner, layer->radiusOuter, layer->seed));
    }
    for (const auto& torus : world.torii) {
        if (!torus) continue;
        // Made anew for each torus; one list shared between them would mix their rows. A torus
        // without rows gets an empty list, not null.
        auto rows = std::make_shared<QVResourceRowList>();
        for (const auto& row : torus->resourceRowsFromServer) {
            if (!row) continue;
            rows->push_back(
                std::make_shared<QVResourceRow>(row->num, row->pctChance, row->numRings, row->resource, row->level));
        }
        tori->push_back(std::make_shared<QVTorus>(torus->innerRadius, torus->outerRadius, torus->numCircles,
                                                  torus->numTowns, torus->oneRingWeight, torus->twoRingWeight,
                                                  torus->maxJitter, torus->isRegularDistribution,
                                                  torus->deterministicResourcePlacement, rows));
    }
    return std::make_shared<QVWorldDefinition>(world.worldId, world.terrainSeed, world.radius,
                                               world.resourceArbitrationSeed, world.originX, world.originY, tori,
                                               layers);
}
