#pragma once
// The server's description of a world: seeds, radius, origin, resource layers and tori. The map
// converts it into the generator's records (convertWorldToCPlusPlus).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/XKGameObject.h"
#include "mapdata/QVHexMath.h"
#include "mapdata/QVWorldDefinition.h"

class QVWorldCommon : public XKGameObject {
    PLATFORM_CLASS(QVWorldCommon)
public:
    static std::shared_ptr<QVWorldCommon> create() { return platform::makeObject<QVWorldCommon>(); }

    // Stores the name and the world number read from it.
    void setName(std::string name);
    // The number of a name of exactly two blank-separated parts ("word 12" gives 12); else -1.
    static int32_t parseWorldNumber(const std::string& name);

    int32_t worldId = 0;
    int32_t terrainSeed = 0;
    int32_t number = 0;  // from the name, not a wire field
};

class QVResourceLayerModel : public platform::Object {
    PLATFORM_CLASS(QVResourceLayerModel)
public:
    static std::shared_ptr<QVResourceLayerModel> create() { return platform::makeObject<QVResourceLayerModel>(); }

    int32_t type = 0;
    int32_t level = 0;
    float chancePerTile = 0;
    float radiusInner = 0;
    float radiusOuter = 0;
    int32_t seed = 0;
};

class QVResourceRowModel : public platform::Object {
    PLATFORM_CLASS(QVResourceRowModel)
public:
    static std::shared_ptr<QVResourceRowModel> create() { return platform::makeObject<QVResourceRowModel>(); }

    int32_t objectID = 0;
    int32_t num = 0;
    double pctChance = 0;
    int32_t numRings = 0;
    int32_t resource = 0;
    int32_t level = 0;
};

class QVTorusModel : public platform::Object {
    PLATFORM_CLASS(QVTorusModel)
public:
    static std::shared_ptr<QVTorusModel> create() { return platform::makeObject<QVTorusModel>(); }

    double innerRadius = 0;
    double outerRadius = 0;
    int32_t numCircles = 0;
    int32_t numTowns = 0;
    int32_t oneRingWeight = 0;
    int32_t twoRingWeight = 0;
    int32_t maxJitter = 0;
    bool isRegularDistribution = false;
    bool deterministicResourcePlacement = false;
    std::vector<std::shared_ptr<QVResourceRowModel>> resourceRowsFromServer;
};

class QVWorld : public QVWorldCommon {
    PLATFORM_CLASS(QVWorld)
public:
    static std::shared_ptr<QVWorld> create() { return platform::makeObject<QVWorld>(); }

    int32_t radius = 0;
    std::vector<std::shared_ptr<QVResourceLayerModel>> resources;
    std::vector<std::shared_ptr<QVTorusModel>> torii;
    int32_t resourceArbitrationSeed = 0;
    std::string timeCreated;
    int32_t originX = 0;
    int32_t originY = 0;

    // The radius in world-point units.
    float radiusNaturalWorldCoords() const { return qv_natural_radius(radius); }
    QVHexCoord worldOrigin() const { return {originX, originY}; }
};

// The generator's definition of a world record; the static map data source calls this.
std::shared_ptr<QVWorldDefinition> convertWorldToCPlusPlus(const QVWorld& world);
