#pragma once
// The deterministic world generator. It never stores the world: it generates 100 x 100 blocks of
// hexes on demand (terrain clusters, resource layers, towns on tori) and keeps the most recently
// used blocks in a small cache. Every draw is seeded from the hex's coordinates and a world seed,
// so any block comes out the same alone, in any order, on every run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/QVHexMath.h"
#include "mapdata/QVWorldDefinition.h"
#include "mapdata/XKIntKeyCache2.h"

// Terrain codes of one hex.
enum : int32_t {
    kQVTerrainPlain = 0,
    kQVTerrainRough = 1,  // where a mountain was flattened
    kQVTerrainMountainAnchor = 2,
    kQVTerrainMountain3 = 3,
    kQVTerrainMountain4 = 4,
    kQVTerrainMountain5 = 5,
    kQVTerrainForestAlt = 6,
    kQVTerrainForest = 7,
    kQVTerrainNoData = 8,
};

constexpr int32_t kQVSegmentSize = 100;

class QVMapData;

class QVTerrainSegment {
public:
    // Generates segment (sx, sy) with the generator's cluster layers and the world definition.
    QVTerrainSegment(int32_t sx, int32_t sy, const QVMapData& generator, std::shared_ptr<const QVWorldDefinition> world);
    // Hands the hex arrays back for the next segment to reuse.
    ~QVTerrainSegment();
    QVTerrainSegment(const QVTerrainSegment&) = default;
    QVTerrainSegment& operator=(const QVTerrainSegment&) = default;

    int32_t segmentX() const { return sx_; }
    int32_t segmentY() const { return sy_; }
    int32_t originX() const { return x0_; }
    int32_t originY() const { return y0_; }
    bool contains(int32_t x, int32_t y) const { return localIndex(x, y) >= 0; }

    // Writes in world hex coordinates; hexes outside the segment are left to their own segment.
    void setTerrain(int32_t code, int32_t x, int32_t y);
    void setResource(int32_t type, int32_t level, int32_t limited, int32_t x, int32_t y);

    // Reads by local coordinates 0..99.
    int32_t terrainAtLocal(int32_t lx, int32_t ly) const { return terrain_[index(lx, ly)]; }
    const QVResource& resourceAtLocal(int32_t lx, int32_t ly) const { return resources_[index(lx, ly)]; }
    // Reads by world hex coordinates; the hex must lie in the segment.
    int32_t terrainAt(int32_t x, int32_t y) const { return terrain_[static_cast<size_t>(localIndex(x, y))]; }
    const QVResource& resourceAt(int32_t x, int32_t y) const { return resources_[static_cast<size_t>(localIndex(x, y))]; }

    // Single-precision bounds of the segment's distance from hex (0, 0).
    float minDistanceFromCentre() const;
    float maxDistanceFromCentre() const;

    const std::shared_ptr<const QVWorldDefinition>& worldDefinition() const { return world_; }

private:
    static size_t index(int32_t lx, int32_t ly) { return static_cast<size_t>(lx) * kQVSegmentSize + static_cast<size_t>(ly); }
    // Index of a world hex in this segment, or -1 outside.
    long localIndex(int32_t x, int32_t y) const {
        uint32_t lx = static_cast<uint32_t>(x) - static_cast<uint32_t>(x0_);
        uint32_t ly = static_cast<uint32_t>(y) - static_cast<uint32_t>(y0_);
        if (lx >= static_cast<uint32_t>(kQVSegmentSize) || ly >= static_cast<uint32_t>(kQVSegmentSize)) return -1;
        return static_cast<long>(index(static_cast<int32_t>(lx), static_cast<int32_t>(ly)));
    }
    void flattenMountain(int32_t x, int32_t y, int32_t code);
    void placeResources();
    void placeTowns();

    std::shared_ptr<const QVWorldDefinition> world_;
    int32_t sx_, sy_, x0_, y0_;
    std::vector<int32_t> terrain_;
    std::vector<QVResource> resources_;
};

class QVCluster {
public:
    virtual ~QVCluster() = default;
    virtual void place(QVTerrainSegment& segment, QVRandom& g, int32_t x, int32_t y) const = 0;
    virtual int32_t reach() const = 0;
};

class QVCircleCluster : public QVCluster {
public:
    QVCircleCluster(int32_t innerTerrain, int32_t rimTerrain, int32_t maxXOffset, int32_t maxYOffset, int32_t minRadius,
                    int32_t maxRadius)
        : innerTerrain(innerTerrain), rimTerrain(rimTerrain), maxXOffset(maxXOffset), maxYOffset(maxYOffset),
          minRadius(minRadius), maxRadius(maxRadius) {}
    void place(QVTerrainSegment& segment, QVRandom& g, int32_t x, int32_t y) const override;
    int32_t reach() const override;

    int32_t innerTerrain, rimTerrain, maxXOffset, maxYOffset, minRadius, maxRadius;
};

class QVMountainCluster : public QVCluster {
public:
    QVMountainCluster(int32_t maxXOffset, int32_t maxYOffset, int32_t minRadius, int32_t maxRadius)
        : maxXOffset(maxXOffset), maxYOffset(maxYOffset), minRadius(minRadius), maxRadius(maxRadius) {}
    void place(QVTerrainSegment& segment, QVRandom& g, int32_t x, int32_t y) const override;
    int32_t reach() const override;

    int32_t maxXOffset, maxYOffset, minRadius, maxRadius;
};

struct QVClusterLayer {
    std::shared_ptr<QVCluster> cluster;
    int32_t spacing = 0;
    int32_t seed = 0;
};

// The generated record of one hex handed to the game (28 bytes, little-endian).
struct QVTileData {
    int32_t resourceType = 0;
    int32_t resourceLevel = 0;
    uint8_t limited = 0;
    uint8_t padding1[3] = {0, 0, 0};
    int32_t terrain = 0;
    uint8_t insideWorld = 0;
    uint8_t padding2[3] = {0, 0, 0};
    int32_t x = 0;
    int32_t y = 0;
};
static_assert(sizeof(QVTileData) == 28);
static_assert(offsetof(QVTileData, terrain) == 12 && offsetof(QVTileData, insideWorld) == 16 &&
              offsetof(QVTileData, x) == 20 && offsetof(QVTileData, y) == 24);

struct QVTileRectangle {
    std::vector<QVTileData> records;  // row by row: (x, y) at (y - y0) * width + (x - x0)
    int32_t width = 0;
    int32_t height = 0;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// A town placed on a torus, with the shuffled order of its surrounding slots.
struct QVPlacedTown {
    QVPlacedTown(int32_t x, int32_t y, int32_t index, int32_t ringCount, const QVTorus* torus);

    int32_t x;
    int32_t y;
    int32_t index;
    int32_t ringCount;
    const QVTorus* torus;
    std::vector<int32_t> slotOrder;
    int32_t slotCount;
};

// The offsets of a town's 18 surrounding slots: 0-5 the first ring, 6-17 the second.
extern const std::array<QVHexCoord, 18> kQVTownSlotOffsets;

struct QVAngularRange {
    double start = 0;
    double end = 0;
};

// Distances from world point (0, 0) of the slots that can put a town into a segment's kept hexes.
struct QVRadialReach {
    double inner = 0;
    double outer = 0;
    bool everywhere = true;  // no bound known: every circle is walked
    bool reaches(double radius) const {
        const double r = radius < 0 ? -radius : radius;
        return everywhere || !(r < inner || r > outer);  // a not-a-number radius is walked as before
    }
};

// The town pass's steps, exposed for the segment and for tests.
QVAngularRange qv_angular_range(const QVTorus& torus, int32_t x0, int32_t y0);
QVRadialReach qv_radial_reach(const QVTorus& torus, int32_t x0, int32_t y0);
QVHexCoord qv_jitter_hex(const QVTorus& torus, int32_t x, int32_t y);
std::vector<std::shared_ptr<QVPlacedTown>> qv_place_towns(const QVTorus& torus, int32_t x0, int32_t y0);
void qv_stamp_town(QVTerrainSegment& segment, const QVPlacedTown& town);
// The resource the resource pass writes for a hex from its candidate layers.
QVResource qv_resource_for_hex(int32_t x, int32_t y, const std::vector<const QVResourceLayer*>& candidates,
                               int32_t arbitrationSeed);

class QVMapData {
public:
    static constexpr size_t kSegmentCacheSize = 12;

    explicit QVMapData(std::shared_ptr<const QVWorldDefinition> world);

    // The segment holding hex (x, y), from the cache or freshly generated.
    std::shared_ptr<QVTerrainSegment> segmentAt(int32_t x, int32_t y);
    // The segments covering an inclusive hex rectangle, x-major; empty when they would not all fit
    // in the cache.
    std::vector<std::shared_ptr<QVTerrainSegment>> segmentsCovering(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    std::shared_ptr<QVTileRectangle> tilesInRectangle(int32_t x0, int32_t y0, int32_t width, int32_t height);
    // Appends the dump lines of the segment holding hex (x, y) to out.
    void dumpSegment(int32_t x, int32_t y, std::string& out);

    const std::vector<std::shared_ptr<QVClusterLayer>>& clusterLayers() const { return layers_; }
    const std::shared_ptr<const QVWorldDefinition>& worldDefinition() const { return world_; }

private:
    std::vector<std::shared_ptr<QVClusterLayer>> layers_;
    std::shared_ptr<const QVWorldDefinition> world_;
    XKIntKeyCache2<QVTerrainSegment> cache_;
};
