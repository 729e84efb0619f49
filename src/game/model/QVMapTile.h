#pragma once
// What the live towns ask of the world map's tiles: the map's tile class answers QVMapTile and
// its data source QVMapTileSource. Kept this small so the model does not depend on the map.
#include <cstdint>
#include <memory>

#include "mapdata/QVHexMath.h"

class QVTown;
class QVBuilding;

struct QVMapTile {
    virtual ~QVMapTile() = default;
    virtual std::shared_ptr<QVTown> town() const = 0;
    virtual std::shared_ptr<QVBuilding> building() const = 0;
    virtual QVHexCoord hexCoord() const = 0;
    // How an army sent to this tile acts: 1 own command centre (move), 2 empty hex (found an
    // outpost), 3 allied command centre (reinforce), 4 enemy command centre, 5 another player's
    // building, 6 a patch inside a town (attack); anything else sends nothing.
    virtual std::int32_t getAttackType() const = 0;
};

struct QVMapTileSource {
    virtual ~QVMapTileSource() = default;
    // The tile of a hex, or null where the map has none (outside the world, not loaded).
    virtual std::shared_ptr<QVMapTile> getTileAtHexX(std::int32_t hexX, std::int32_t hexY) = 0;
};
