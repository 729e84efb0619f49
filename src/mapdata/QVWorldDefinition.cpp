/*
 * Turns plain settings into the tables and per-hex answers the world generator reads. A resource
 * layer answers for a hex with a ring test and one seeded draw. A torus does its work in its
 * constructor: it groups the resource rows by slot key, shares its towns among its circles and
 * builds the pattern of one-ring and two-ring towns. The order matters there, as the slot check
 * reads the finished town counts and the pattern reads the reduced weights.
 */
#include "mapdata/QVWorldDefinition.h"

#include <cmath>

#include "mapdata/QVHexMath.h"
#include "platform/Log.h"

QVResourceLayer::QVResourceLayer(int32_t type, int32_t level, bool limited, float chance, float innerRadius,
                                 float outerRadius, int32_t seed)
    : type(type),
      level(level),
      limited(limited ? 1 : 0),
      chance(chance),
      innerRadius(innerRadius),
      outerRadius(outerRadius),
      innerRadiusSquared(innerRadius * innerRadius),
      outerRadiusSquared(outerRadius * outerRadius),
      seed(seed) {}

QVResource QVResourceLayer::resourceAt(int32_t x, int32_t y) const {
    float d2 = qv_hex_distance_squared(0, 0, x, y);
    if (d2 < innerRadiusSquared || d2 > outerRadiusSquared) return {};
    // The seed mixes the hex with the layer's own seed, so a repeated call draws the same number.
    // A draw equal to chance gives no resource.
    float r = qv_seeded_random_unit_float(qv_hash_coords(x, y, seed));
    if (r < chance) return {type, level, limited};
    return {};
}

QVTorus::QVTorus(double innerRadius, double outerRadius, int32_t numCircles, int32_t numTowns, int32_t oneRingWeight,
                 int32_t twoRingWeight, int32_t maxJitter, bool regular, bool deterministic,
                 std::shared_ptr<QVResourceRowList> rows)
    : innerRadius(innerRadius),
      outerRadius(outerRadius),
      numCircles(numCircles),
      numTowns(numTowns),
      oneRingWeight(oneRingWeight),
      twoRingWeight(twoRingWeight),
      maxJitter(maxJitter),
      regularDistribution(regular),
      deterministicResourcePlacement(deterministic),
      resourceRows(rows ? std::move(rows) : std::make_shared<QVResourceRowList>()),
      rowsBySlot(11) {
    for (const auto& row : *resourceRows) {
        if (!row) continue;
        // Slot 3 of a two-ring town gets key 2 * 10000 + 3 = 20003, the form rowsForKey expects.
        int32_t key = qv_wrap_add(row->num, qv_wrap_mul(row->numRings, 10000));
        auto& list = rowsBySlot[key];
        if (!list) list = std::make_shared<QVResourceRowList>();
        list->push_back(row);
        // Weights are pushed in step with the rows, so entry i of both lists under a key belongs
        // to the same row.
        weightsBySlot[key].push_back(static_cast<float>(row->pctChance));
    }
    // Leaves townsPerCircle empty when it gives up; the loop below then never calls walkSlots,
    // which indexes that list unchecked.
    computeTownsPerCircle();
    for (size_t k = 0; k < townsPerCircle.size(); ++k) {
        const int32_t slots = walkSlots(static_cast<int32_t>(k));
        if (slots != townsPerCircle[k]) {
            platform::logWarning("Torus circle %d asks for %d towns but holds %d slots; it gets %d", static_cast<int>(k),
                                 townsPerCircle[k], slots, slots);
        }
    }
    // The parameters hide the fields of the same name, so this-> is what makes the reduction reach
    // the fields. Weights 6 and 4 become 3 and 2, cutting the pattern from 10 entries to 5.
    int32_t g = qv_gcd(this->oneRingWeight, this->twoRingWeight);
    if (g != 0) {
        this->oneRingWeight = qv_div(this->oneRingWeight, g);
        this->twoRingWeight = qv_div(this->twoRingWeight, g);
    }
    computeRingPattern();
}

double QVTorus::circleRadius(int32_t k) const {
    // Circle 0 lies on the inner radius and the last stops one step short of the outer: radii 100
    // and 200 with numCircles 3 give 100, 125, 150 and 175. Widening before adding 1 avoids
    // overflow.
    double t = static_cast<double>(k) / static_cast<double>(static_cast<int64_t>(numCircles) + 1);
    return ((1.0 - t) * innerRadius) + (t * outerRadius);
}

int64_t QVTorus::maxSlotsOnCircle(double radius) {
    const double slots = std::ceil(8.0 * 3.141592653589793 * (std::fabs(radius) + 1.0));
    // A radius beyond any circle the walk can tell apart leaves the count alone.
    return std::isfinite(slots) && slots < static_cast<double>(INT32_MAX) ? static_cast<int64_t>(slots) : INT32_MAX;
}

int32_t QVTorus::walkSlots(int32_t k) const {
    const int32_t n = townsPerCircle[static_cast<size_t>(k)];
    const int64_t most = maxSlotsOnCircle(circleRadius(k));
    // Only the walk is shortened; townsPerCircle keeps the count asked for. A zero or negative
    // count passes through unchanged.
    return n > most ? static_cast<int32_t>(most) : n;
}

const QVResourceRowList* QVTorus::rowsForKey(int32_t key) const {
    auto it = rowsBySlot.find(key);
    return it == rowsBySlot.end() ? nullptr : it->second.get();
}

// Shares numTowns in proportion to each circle's radius, then hands out what is left over. Every
// early return leaves townsPerCircle empty.
void QVTorus::computeTownsPerCircle() {
    if (numCircles < 0) return;
    const int64_t count = static_cast<int64_t>(numCircles) + 1;
    if (count > kMaxCircles) {
        platform::logWarning("Torus with %d circles is too large; it gets no towns", numCircles);
        return;
    }
    std::vector<double> radii(static_cast<size_t>(count));
    double total = 0.0;
    for (int64_t k = 0; k < count; ++k) {
        radii[static_cast<size_t>(k)] = circleRadius(static_cast<int32_t>(k));
        total = total + radii[static_cast<size_t>(k)];
    }
    // Radii summing to zero (or beyond the range of a double) leave no share to give a circle.
    if (total == 0.0 || !std::isfinite(total)) return;

    std::vector<int64_t> towns(static_cast<size_t>(count));
    int64_t sum = 0;
    for (int64_t k = 0; k < count; ++k) {
        int32_t n = qv_to_int32(static_cast<double>(numTowns) * (radii[static_cast<size_t>(k)] / total));
        towns[static_cast<size_t>(k)] = n;
        sum += n;
    }
    // The remainder goes one town at a time to the circles from the last backward; a remainder
    // larger than the circle count goes round again rather than past the first circle.
    int64_t remainder = static_cast<int64_t>(numTowns) - sum;
    // With 4 circles and 6 towns left, each is 1 and extra is 2, so the circles gain 1, 1, 2 and
    // 2.
    if (remainder > 0) {
        const int64_t each = remainder / count;
        const int64_t extra = remainder % count;
        for (int64_t k = 0; k < count; ++k) {
            towns[static_cast<size_t>(k)] += each;
            if (k >= count - extra) towns[static_cast<size_t>(k)] += 1;
        }
    }
    townsPerCircle.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        int64_t n = towns[static_cast<size_t>(k)];
        if (n > INT32_MAX) n = INT32_MAX;
        if (n < INT32_MIN) n = INT32_MIN;
        townsPerCircle[static_cast<size_t>(k)] = static_cast<int32_t>(n);
    }
}

// Works greedily: a position gets a two-ring town when that brings the share of twos so far closer
// to q than a one-ring town would. Weights 2 and 1 give q = 1/3 and the pattern 1, 2, 1.
void QVTorus::computeRingPattern() {
    const int32_t n = qv_wrap_add(oneRingWeight, twoRingWeight);
    if (n < 1) return;
    const double q = 1.0 - static_cast<double>(oneRingWeight) / static_cast<double>(n);
    const int64_t length = n < kMaxPattern ? n : kMaxPattern;
    ringPattern.reserve(static_cast<size_t>(length));
    int32_t twos = 0;
    for (int64_t i = 1; i <= length; ++i) {
        const double d = static_cast<double>(i);
        // The small bias settles ties for a one-ring town. With weights 1 and 1, the first
        // position compares 0.499999 with 0.5 and takes 1; the second compares 0.499999 with 0 and
        // takes 2.
        double a = std::fabs(static_cast<double>(twos) / d - q) + (-1e-6);
        double b = std::fabs(static_cast<double>(twos + 1) / d - q);
        if (b < a) {
            ringPattern.push_back(2);
            twos += 1;
        } else {
            ringPattern.push_back(1);
        }
    }
}

QVWorldDefinition::QVWorldDefinition(int32_t worldId, int32_t terrainSeed, int32_t radius,
                                     int32_t resourceArbitrationSeed, int32_t originX, int32_t originY,
                                     std::shared_ptr<QVTorusList> tori,
                                     std::shared_ptr<QVResourceLayerList> resourceLayers)
    : worldId(worldId),
      terrainSeed(terrainSeed),
      radius(radius),
      naturalRadius(qv_natural_radius(radius)),
      resourceArbitrationSeed(resourceArbitrationSeed),
      originX(originX),
      originY(originY),
      insideOriginX(originX),
      insideOriginY(originY),
      tori(tori ? std::move(tori) : std::make_shared<QVTorusList>()),
      resourceLayers(resourceLayers ? std::move(resourceLayers) : std::make_shared<QVResourceLayerList>()) {}
