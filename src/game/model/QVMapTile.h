#pragma once
// What the live towns ask of the world map's tiles: the map's tile class answers QVMapTile and
// its data source QVMapTileSource. Kept this small so the model does not depend on the map.
#include <cstdint>
#include <memory>

#include "game/records/QVArmyModel.h"
#include "mapdata/QVHexMath.h"

class QVTown;
class QVBuilding;

// What lies on a hex, as far as an army order cares.
struct QVHexContents {
    bool hasBuilding = false;
    bool buildingIsCommandCenter = false;
    bool buildingIsLocalPlayers = false;
    bool hasTown = false;
    bool townIsAllied = false;
    bool hasResourcePatch = false;
};

// The one classification of a hex for an army sent there: Move to the player's own command
// centre, Reinforce an allied one, Capture any other, Attack another player's building,
// BuildOutpost on a hex of no town, AttackPatch on a patch inside a town; None where an army has
// nothing to do (the player's own other buildings, a town's bare hex).
constexpr QVAttackType qvClassifyHex(const QVHexContents& hex) {
    if (hex.hasBuilding) {
        if (hex.buildingIsCommandCenter) {
            if (hex.buildingIsLocalPlayers) return QVAttackType::Move;
            return hex.townIsAllied ? QVAttackType::Reinforce : QVAttackType::Capture;
        }
        return hex.buildingIsLocalPlayers ? QVAttackType::None : QVAttackType::Attack;
    }
    if (!hex.hasTown) return QVAttackType::BuildOutpost;
    return hex.hasResourcePatch ? QVAttackType::AttackPatch : QVAttackType::None;
}

struct QVMapTile {
    virtual ~QVMapTile() = default;
    virtual std::shared_ptr<QVTown> town() const = 0;
    virtual std::shared_ptr<QVBuilding> building() const = 0;
    virtual QVHexCoord hexCoord() const = 0;
    // How an army sent to this tile acts: qvClassifyHex of what lies on it now.
    virtual QVAttackType getAttackType() const = 0;
};

struct QVMapTileSource {
    virtual ~QVMapTileSource() = default;
    // The tile of a hex, or null where the map has none (outside the world, not loaded).
    virtual std::shared_ptr<QVMapTile> getTileAtHexX(std::int32_t hexX, std::int32_t hexY) = 0;
};
