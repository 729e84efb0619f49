#pragma once
// The generator's records of the server's world: resource layers, tori with their resource rows,
// and the world definition that holds them. Immutable once built.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The resource a hex carries: type 0 is none.
struct QVResource {
    int32_t type = 0;
    int32_t level = 0;
    int32_t limited = 0;
    bool operator==(const QVResource&) const = default;
};

struct QVResourceLayer {
    QVResourceLayer(int32_t type, int32_t level, bool limited, float chance, float innerRadius, float outerRadius,
                    int32_t seed);

    // The layer's resource for one hex, or none.
    QVResource resourceAt(int32_t x, int32_t y) const;

    int32_t type;
    int32_t level;
    int32_t limited;  // one byte in the record; always false here
    float chance;
    float innerRadius;
    float outerRadius;
    float innerRadiusSquared;
    float outerRadiusSquared;
    int32_t seed;
};

struct QVResourceRow {
    QVResourceRow(int32_t num, double pctChance, int32_t numRings, int32_t resource, int32_t level)
        : num(num), pctChance(pctChance), numRings(numRings), resource(resource), level(level) {}

    int32_t num;       // 1-based slot number
    double pctChance;  // weight, a fraction of one
    int32_t numRings;  // kind of town: 1 or 2
    int32_t resource;
    int32_t level;
};

using QVResourceRowList = std::vector<std::shared_ptr<QVResourceRow>>;

class QVTorus {
public:
    QVTorus(double innerRadius, double outerRadius, int32_t numCircles, int32_t numTowns, int32_t oneRingWeight,
            int32_t twoRingWeight, int32_t maxJitter, bool regular, bool deterministic,
            std::shared_ptr<QVResourceRowList> rows);

    // Radius of circle k, in world-point units around world point (0, 0).
    double circleRadius(int32_t k) const;
    // Slots a town walk visits on circle k: its town count, bounded by the slots the circle can
    // hold. More towns than that would only stack on hexes the circle already passes, and a huge
    // count would make every segment's walk endless.
    int32_t walkSlots(int32_t k) const;
    // The most slots a circle of the radius holds: four per world unit of its circumference.
    static int64_t maxSlotsOnCircle(double radius);
    // Rows for a slot key (ring count * 10000 + slot number); null when there are none.
    const QVResourceRowList* rowsForKey(int32_t key) const;

    double innerRadius;
    double outerRadius;
    int32_t numCircles;
    int32_t numTowns;
    int32_t oneRingWeight;  // reduced by the weights' greatest common divisor
    int32_t twoRingWeight;
    int32_t maxJitter;
    bool regularDistribution;
    bool deterministicResourcePlacement;
    std::vector<int32_t> ringPattern;     // each 1 or 2
    std::vector<int32_t> townsPerCircle;  // numCircles + 1 entries, or none for a malformed torus
    std::shared_ptr<QVResourceRowList> resourceRows;
    std::unordered_map<int32_t, std::shared_ptr<QVResourceRowList>> rowsBySlot;
    // The rows' weights per slot key, rounded to float once, for the town stamp.
    std::unordered_map<int32_t, std::vector<float>> weightsBySlot;

    // Circle counts beyond this cannot be held; such a torus gets no towns.
    static constexpr int64_t kMaxCircles = int64_t{1} << 20;
    // Longest ring pattern kept; later positions of a longer pattern read as one-ring towns.
    static constexpr int64_t kMaxPattern = int64_t{1} << 22;

private:
    void computeTownsPerCircle();
    void computeRingPattern();
};

using QVTorusList = std::vector<std::shared_ptr<QVTorus>>;
using QVResourceLayerList = std::vector<std::shared_ptr<QVResourceLayer>>;

struct QVWorldDefinition {
    QVWorldDefinition(int32_t worldId, int32_t terrainSeed, int32_t radius, int32_t resourceArbitrationSeed,
                      int32_t originX, int32_t originY, std::shared_ptr<QVTorusList> tori,
                      std::shared_ptr<QVResourceLayerList> resourceLayers);

    int32_t worldId;
    int32_t terrainSeed;
    int32_t radius;
    float naturalRadius;
    int32_t resourceArbitrationSeed;
    int32_t originX;
    int32_t originY;
    int32_t insideOriginX;  // the copy the inside-world test reads
    int32_t insideOriginY;
    std::shared_ptr<QVTorusList> tori;
    std::shared_ptr<QVResourceLayerList> resourceLayers;
};

// Radius in world-point units: radius * sqrt(3) / 2, in this order and these precisions.
inline float qv_natural_radius(int32_t radius) {
    return static_cast<float>(static_cast<double>(static_cast<float>(radius)) * 1.7320508075688772 * 0.5);
}
