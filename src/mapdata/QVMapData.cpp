/*
 * Builds a hex world one square segment at a time from coordinates, seeds and the world
 * definition, so a segment dropped from the cache can be built again. QVMapData draws a seed for
 * each cluster layer and serves segments from its cache. A new segment stamps terrain clusters,
 * puts resources on the hexes still plain, then lets towns overwrite both, so this order matters.
 * Towns are found by walking the slots of a torus's circles and keeping those that land near the
 * segment. Finished segments are read out as tile records or text.
 */
#include "mapdata/QVMapData.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Log.h"
#include "platform/StopRequest.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// Mountain patterns by radius 0..4, rows in increasing y, columns in increasing x.
const int8_t kMountain0[1] = {1};
// One mountain is four hexes: a 2, a 3 one column left in the next row, a 4 straight below the 2,
// and a 5 one column left two rows down. Here the 2 is at column 1 of row 0 and the 5 at column 0
// of row 2. Patterns have to hold complete groups, because flattenMountain finds the other parts
// by these offsets. A 0 leaves the hex as it was.
const int8_t kMountain1[9] = {0, 2, 1, 3, 4, 1, 5, 1, 0};
const int8_t kMountain2[25] = {0, 0, 2, 1, 1, 0, 3, 4, 1, 2, 1, 5, 2, 3, 4, 1, 3, 4, 5, 0, 1, 5, 1, 0, 0};
const int8_t kMountain3[49] = {0, 0, 0, 1, 2, 1, 2, 0, 0, 2, 3, 4, 3, 4, 0, 3, 4, 5, 2, 5, 2, 1, 5, 2, 3, 4, 3, 4,
                               1, 3, 4, 5, 2, 5, 0, 1, 5, 1, 3, 4, 0, 0, 1, 1, 1, 5, 0, 0, 0};
const int8_t kMountain4[81] = {0, 0, 0, 0, 2, 1, 2, 1, 2, 0, 0, 0, 3, 4, 3, 4, 3, 4, 0, 0, 2, 5, 2, 5, 2, 5, 2,
                               0, 3, 4, 3, 4, 3, 4, 3, 4, 1, 5, 2, 5, 2, 5, 2, 5, 1, 1, 3, 4, 3, 4, 3, 4, 1, 0,
                               1, 5, 2, 5, 2, 5, 1, 0, 0, 1, 3, 4, 3, 4, 1, 0, 0, 0, 1, 5, 1, 5, 1, 0, 0, 0, 0};
const int8_t* const kMountainPatterns[5] = {kMountain0, kMountain1, kMountain2, kMountain3, kMountain4};

bool isMountain(int32_t code) { return code >= 2 && code <= 5; }

int64_t clampLow(int64_t v, int64_t lo) { return v < lo ? lo : v; }
int64_t clampHigh(int64_t v, int64_t hi) { return v > hi ? hi : v; }

// Places the clusters of one layer that could touch the segment. Each generator is seeded from its
// grid point and the layer's seed, so a cluster crossing a border gets the same offset and radius
// in both segments. Later clusters overwrite earlier ones, so another loop order would change the
// overlaps.
void stampLayer(QVTerrainSegment& segment, const QVClusterLayer& layer) {
    const QVCluster& cluster = *layer.cluster;
    const int32_t reach = cluster.reach();
    const int32_t s = layer.spacing;
    const int32_t x0 = segment.originX(), y0 = segment.originY();
    // Grid points are multiples of s, searched from reach hexes before the segment to reach hexes
    // past its end. With x0 = 0, reach 3 and spacing 8 that is ceil(-3 / 8) = 0 to floor(102 / 8)
    // = 12. The 99 is kQVSegmentSize - 1 written out and has to follow it.
    const int32_t gx0 = qv_ceil_div(qv_wrap_sub(x0, reach), s);
    const int32_t gx1 = qv_floor_div(qv_wrap_add(qv_wrap_add(x0, reach), 99), s);
    const int32_t gy0 = qv_ceil_div(qv_wrap_sub(y0, reach), s);
    const int32_t gy1 = qv_floor_div(qv_wrap_add(qv_wrap_add(y0, reach), 99), s);
    for (int64_t gx = gx0; gx <= gx1; ++gx) {
        for (int64_t gy = gy0; gy <= gy1; ++gy) {
            const int32_t cx = qv_wrap_mul(s, static_cast<int32_t>(gx));
            const int32_t cy = qv_wrap_mul(s, static_cast<int32_t>(gy));
            QVRandom g(qv_hash_coords(cx, cy, layer.seed));
            cluster.place(segment, g, cx, cy);
        }
    }
}

// Spare hex arrays of dropped segments. A segment's arrays (160 KB) sit at the top of the heap, so
// freeing them trims the heap and the next segment faults fresh pages in again; reusing them keeps
// a pan or a dump from paying that for every segment.
template <class T>
struct BufferStack {
    std::vector<std::vector<T>> spare;
};
// One mutex guards both stacks; it is held while a vector is moved in or out, not while it is
// filled.
struct BufferPool {
    std::mutex mutex;
    BufferStack<int32_t> terrain;
    BufferStack<QVResource> resources;
};
constexpr size_t kSpareBuffers = 4;

BufferPool& bufferPool() {
    static BufferPool* pool = new BufferPool;  // never destroyed: segments may outlive static destruction
    return *pool;
}

// Returns an array with one entry per hex of a segment, reusing a spare if there is one. assign
// overwrites the old content, so nothing of a dropped segment shows in the next.
template <class T>
std::vector<T> takeBuffer(BufferStack<T>& stack, const T& fill) {
    std::vector<T> buffer;
    {
        std::lock_guard<std::mutex> lock(bufferPool().mutex);
        if (!stack.spare.empty()) {
            buffer = std::move(stack.spare.back());
            stack.spare.pop_back();
        }
    }
    buffer.assign(static_cast<size_t>(kQVSegmentSize) * kQVSegmentSize, fill);
    return buffer;
}

// Keeps the array for a later takeBuffer, or leaves it with the caller, whose vector then frees
// it. The capacity test turns away moved-from and odd-sized vectors.
template <class T>
void giveBuffer(BufferStack<T>& stack, std::vector<T>&& buffer) {
    if (buffer.capacity() != static_cast<size_t>(kQVSegmentSize) * kQVSegmentSize) return;
    std::lock_guard<std::mutex> lock(bufferPool().mutex);
    if (stack.spare.size() < kSpareBuffers) stack.spare.push_back(std::move(buffer));
}

}  // namespace

// --- clusters ----------------------------------------------------------------------------------

int32_t QVCircleCluster::reach() const { return qv_wrap_add(std::max(maxXOffset, maxYOffset), maxRadius); }

// The draws come in the fixed order x offset, y offset, radius; changing it changes the terrain
// for the same seed. Hexes within r - 1 of the centre get innerTerrain, the rest of the disc
// rimTerrain, so radius 0 writes a single rim hex and a negative radius writes nothing.
void QVCircleCluster::place(QVTerrainSegment& segment, QVRandom& g, int32_t cx, int32_t cy) const {
    const int32_t dx = g.nextInt(0, maxXOffset);
    const int32_t dy = g.nextInt(0, maxYOffset);
    const int32_t r = g.nextInt(minRadius, maxRadius);
    const int32_t x = qv_wrap_add(cx, dx), y = qv_wrap_add(cy, dy);
    const float fr = static_cast<float>(r);
    const float frInner = static_cast<float>(qv_wrap_sub(r, 1));
    // Only hexes inside the segment can be written, so the square is clipped to it first.
    const int64_t sx0 = segment.originX(), sy0 = segment.originY();
    const int64_t i0 = clampLow(static_cast<int64_t>(x) - r, sx0), i1 = clampHigh(static_cast<int64_t>(x) + r, sx0 + 99);
    const int64_t j0 = clampLow(static_cast<int64_t>(y) - r, sy0), j1 = clampHigh(static_cast<int64_t>(y) + r, sy0 + 99);
    // The largest squared distance in the square is 3 * r * r, at two of its corners: 3 * 2047 *
    // 2047 = 12570627, under 2^24 = 16777216. Larger radii take the float loop below, which also
    // avoids r * r overflowing 32 bits.
    if (r >= 0 && r < 2048) {
        // Squared hex distances here stay below 2^24, where a float holds them exactly and its
        // correctly rounded square root lands on the same side of an integer radius as the exact
        // one: integer comparisons give the same hexes without a square root per hex.
        const int32_t outer = r * r, inner = r >= 1 ? (r - 1) * (r - 1) : -1;
        for (int64_t i = i0; i <= i1; ++i) {
            for (int64_t j = j0; j <= j1; ++j) {
                const int32_t n = qv_hex_distance_n(x, y, static_cast<int32_t>(i), static_cast<int32_t>(j));
                // Radius 3 gives outer = 9 and inner = 4: a squared distance of 4 is inner, 7 is
                // rim and 12 is left alone.
                if (n > outer) continue;
                segment.setTerrain(n <= inner ? innerTerrain : rimTerrain, static_cast<int32_t>(i), static_cast<int32_t>(j));
            }
        }
        return;
    }
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            const float d = qv_hex_distance(x, y, static_cast<int32_t>(i), static_cast<int32_t>(j));
            if (d > fr) continue;
            segment.setTerrain(d <= frInner ? innerTerrain : rimTerrain, static_cast<int32_t>(i), static_cast<int32_t>(j));
        }
    }
}

// Offsets start at 0, so no hex of the cluster lies farther than this from its grid point along
// either axis. stampLayer searches that far around the segment; a smaller value would cut clusters
// off at segment edges.
int32_t QVMountainCluster::reach() const { return qv_wrap_add(std::max(maxXOffset, maxYOffset), maxRadius); }

// Copies the pattern for the drawn radius, centred on the shifted grid point. The first write onto
// an old mountain turns that whole mountain rough, so later writes of this pattern meet no remnant
// of it.
void QVMountainCluster::place(QVTerrainSegment& segment, QVRandom& g, int32_t cx, int32_t cy) const {
    const int32_t dx = g.nextInt(0, maxXOffset);
    const int32_t dy = g.nextInt(0, maxYOffset);
    const int32_t r = g.nextInt(minRadius, maxRadius);
    // The pattern table ends at radius 4, so another radius would index outside it; the cluster is
    // skipped instead.
    if (r < 0 || r > 4) {
        std::fputs("Unsupported radius for mountain clusters", stderr);
        return;
    }
    const int8_t* pattern = kMountainPatterns[r];
    const int32_t size = 2 * r + 1;
    const int32_t left = qv_wrap_sub(qv_wrap_add(cx, dx), r);
    const int32_t top = qv_wrap_sub(qv_wrap_add(cy, dy), r);
    for (int32_t i = 0; i < size; ++i) {
        for (int32_t k = 0; k < size; ++k) {
            const int32_t v = pattern[i * size + k];
            if (v != 0) segment.setTerrain(v, qv_wrap_add(left, k), qv_wrap_add(top, i));
        }
    }
}

// --- segment -----------------------------------------------------------------------------------

QVTerrainSegment::QVTerrainSegment(int32_t sx, int32_t sy, const QVMapData& generator,
                                   std::shared_ptr<const QVWorldDefinition> world)
    : world_(std::move(world)),
      sx_(sx),
      sy_(sy),
      x0_(qv_wrap_mul(sx, kQVSegmentSize)),
      y0_(qv_wrap_mul(sy, kQVSegmentSize)),
      terrain_(takeBuffer(bufferPool().terrain, int32_t{kQVTerrainPlain})),
      resources_(takeBuffer(bufferPool().resources, QVResource{})) {
    // Terrain comes first because placeResources looks for hexes that are still plain, and towns
    // come last because they clear what lies under them. Without a world the segment has terrain
    // but no resources or towns.
    for (const auto& layer : generator.clusterLayers()) stampLayer(*this, *layer);
    if (!world_) return;
    placeResources();
    placeTowns();
}

QVTerrainSegment::~QVTerrainSegment() {
    giveBuffer(bufferPool().terrain, std::move(terrain_));
    giveBuffer(bufferPool().resources, std::move(resources_));
}

// Writes outside the segment are dropped, which lets clusters and towns overhang its edges.
// Overwriting one part of a mountain first turns the whole mountain rough and then stores the new
// code; in the other order flattenMountain would replace the new code with rough.
void QVTerrainSegment::setTerrain(int32_t code, int32_t x, int32_t y) {
    const long i = localIndex(x, y);
    if (i < 0) return;
    const int32_t current = terrain_[static_cast<size_t>(i)];
    if (isMountain(current)) flattenMountain(x, y, current);
    terrain_[static_cast<size_t>(i)] = code;
}

void QVTerrainSegment::setResource(int32_t type, int32_t level, int32_t limited, int32_t x, int32_t y) {
    const long i = localIndex(x, y);
    if (i < 0) return;
    resources_[static_cast<size_t>(i)] = {type, level, limited};
}

// Turns the four hexes of a mountain rough, given one of them and its code. The code tells which
// part it is and so leads back to the hex holding the 2: a 5 at (10, 22) gives (11, 20), from
// which the offsets reach (11, 20), (10, 21), (11, 21) and (10, 22).
void QVTerrainSegment::flattenMountain(int32_t x, int32_t y, int32_t code) {
    int32_t ax = x, ay = y;
    switch (code) {
        case 3: ax = qv_wrap_add(x, 1); ay = qv_wrap_sub(y, 1); break;
        case 4: ay = qv_wrap_sub(y, 1); break;
        case 5: ax = qv_wrap_add(x, 1); ay = qv_wrap_sub(y, 2); break;
        default: break;
    }
    static const int32_t kMountainHexes[4][2] = {{0, 0}, {-1, 1}, {0, 1}, {-1, 2}};
    for (const auto& p : kMountainHexes) {
        const long i = localIndex(qv_wrap_add(ax, p[0]), qv_wrap_add(ay, p[1]));
        // A mountain can cross the segment's edge; the part outside has no entry here and is
        // skipped.
        if (i < 0) continue;
        if (!isMountain(terrain_[static_cast<size_t>(i)])) {
            platform::logLine(platform::LogLevel::Error,
                              "Error: mountain clusters aren't consistent.  Was a mountain \"1x2x1\" placed wrong?");
        }
        terrain_[static_cast<size_t>(i)] = kQVTerrainRough;
    }
}

// The nine segments around the origin return 0. Elsewhere the world points of the segment's first
// and last hex span a rectangle; the distance of its nearest corner is cut to an integer and
// lowered by 2, so 500.0 gives 498.
float QVTerrainSegment::minDistanceFromCentre() const {
    if (sx_ >= -1 && sx_ <= 1 && sy_ >= -1 && sy_ <= 1) return 0.0f;
    const QVPointF p0 = qv_hex_to_world_point(x0_, y0_);
    const QVPointF p3 = qv_hex_to_world_point(qv_wrap_add(x0_, 99), qv_wrap_add(y0_, 99));
    const QVPointF corners[4] = {{p0.x, p0.y}, {p3.x, p0.y}, {p0.x, p3.y}, {p3.x, p3.y}};
    int32_t g = 1000000000;
    for (const auto& c : corners) {
        const float d = qv_point_distance(c.x, c.y, 0.0f, 0.0f);
        if (d < static_cast<float>(g)) g = qv_to_int32(d);
    }
    return static_cast<float>(qv_wrap_sub(g, 2));
}

// The farthest hex of a parallelogram from a point is one of its corners, so four distances are
// enough. The 2 is added as a margin.
float QVTerrainSegment::maxDistanceFromCentre() const {
    const int32_t x1 = qv_wrap_add(x0_, 99), y1 = qv_wrap_add(y0_, 99);
    const int32_t corners[4][2] = {{x0_, y0_}, {x1, y0_}, {x0_, y1}, {x1, y1}};
    float m = 0.0f;
    for (const auto& c : corners) {
        const float d = qv_hex_distance(0, 0, c[0], c[1]);
        if (d > m) m = d;
    }
    return m + 2.0f;
}

// Collects what the layers give for this hex, in candidate order, and picks one by a draw seeded
// with the hex and arbitrationSeed. A single hit needs no draw. placeResources makes the same
// choice with bit masks for up to 64 layers, so a change here has to be made there too.
QVResource qv_resource_for_hex(int32_t x, int32_t y, const std::vector<const QVResourceLayer*>& candidates,
                               int32_t arbitrationSeed) {
    QVResource kept[10];
    int32_t count = 0;
    for (const QVResourceLayer* layer : candidates) {
        QVResource r = layer->resourceAt(x, y);
        if (r.type == 0) continue;
        // Ten is also the size of kept, so the break has to come before another store.
        kept[count++] = r;
        if (count == 10) break;  // later layers take no part
    }
    if (count == 0) return {};
    if (count == 1) return kept[0];
    return kept[qv_seeded_random_int(0, count - 1, qv_hash_coords(x, y, arbitrationSeed))];
}

namespace {

// One layer's draw for a column of hexes: hit[i] is 1 where the hex's distance lies in the layer's
// band and its seeded unit float falls below the layer's chance. The same arithmetic as
// qv_seeded_random_unit_float(qv_hash_coords(...)), written without branches so the compiler can
// draw several hexes at once.
// Wider vectors where the processor has them; the results are the same bits either way.
__attribute__((target_clones("avx2", "default"))) void drawColumn(const uint32_t* hashBase, const float* d2, int32_t layerSeed, float inner, float outer, float chance,
                uint8_t* hit) {
    constexpr uint32_t kM = 2147483647u;
    // Selections are masks and minimums rather than conditions, which the vectoriser takes.
    auto absolute = [](uint32_t v) {
        // sign is all ones for a negative value and 0 otherwise, so just the negative values are
        // negated; 0x80000000 comes out unchanged.
        const uint32_t sign = 0u - (v >> 31);
        return (v ^ sign) - sign;
    };
    // One step is u * 16807 modulo 2^31 - 1. As 2^31 leaves remainder 1, the low 31 bits and the
    // rest of the product can simply be added; the sum stays below twice the modulus, so one
    // subtraction finishes it. From 1 the steps give 16807 and then 282475249.
    auto step = [](uint32_t u) {
        const uint64_t p = static_cast<uint64_t>(u) * 16807u;
        const uint32_t r = static_cast<uint32_t>((p & kM) + (p >> 31));
        return std::min(r, r - kM);  // r - kM wraps above r unless r >= kM
    };
    for (size_t i = 0; i < static_cast<size_t>(kQVSegmentSize); ++i) {
        // The hash: the mixed coordinates with the seed, made non-negative (INT32_MIN stays), plus 20000.
        const uint32_t hash = absolute(hashBase[i] ^ static_cast<uint32_t>(layerSeed)) + 20000u;
        // The generator's start is its absolute value; only INT32_MIN is left negative, and its
        // first step wraps the 64-bit product to 2147466844.
        const uint32_t u = absolute(hash);
        const uint32_t stepped = step(u);
        const uint32_t special = 0u - static_cast<uint32_t>(u == 0x80000000u);
        const uint32_t first = stepped ^ ((stepped ^ 2147466844u) & special);
        const uint32_t state = step(first);
        // The float is the second state scaled by 2^-31; a state of 282475249 gives about 0.1315.
        const float r = static_cast<float>(static_cast<int32_t>(state)) * 0x1p-31f;
        hit[i] = static_cast<uint8_t>(!(d2[i] < inner) & !(d2[i] > outer) & (r < chance));
    }
}

}  // namespace

// Draws resources for the hexes that the clusters left plain. Layers are first narrowed to those
// whose band overlaps the distance range from the two methods above. Candidates keep the world's
// layer order, because it decides which ten hits count and which one a pick selects.
void QVTerrainSegment::placeResources() {
    const float minD = minDistanceFromCentre();
    const float maxD = maxDistanceFromCentre();
    std::vector<const QVResourceLayer*> candidates;
    for (const auto& layer : *world_->resourceLayers) {
        // A layer of type 0 never keeps a resource, so it takes no part in the draws either.
        if (layer && layer->type != 0 && minD < layer->outerRadius && maxD > layer->innerRadius) {
            candidates.push_back(layer.get());
        }
    }
    if (candidates.empty()) return;
    const int32_t seed = world_->resourceArbitrationSeed;
    // The column loop below uses one bit of a 64-bit mask per layer, so a longer list takes this
    // per-hex path.
    if (candidates.size() > 64) {
        for (int32_t lx = 0; lx < kQVSegmentSize; ++lx) {
            const int32_t x = qv_wrap_add(x0_, lx);
            for (int32_t ly = 0; ly < kQVSegmentSize; ++ly) {
                const size_t i = index(lx, ly);
                if (terrain_[i] != kQVTerrainPlain) continue;
                const QVResource r = qv_resource_for_hex(x, qv_wrap_add(y0_, ly), candidates, seed);
                if (r.type != 0) resources_[i] = r;
            }
        }
        return;
    }
    // This loop is most of a segment's cost. Each layer's draw is made for a whole column of hexes
    // into a bit per layer, without branches on the random outcome: the draws of different hexes
    // then overlap, and an unpredictable "hit" costs no mispredicted jump. The kept resources are
    // the first ten hits in layer order, as in qv_resource_for_hex.
    const size_t layerCount = candidates.size();
    std::array<uint64_t, kQVSegmentSize> hits;
    std::array<float, kQVSegmentSize> d2;
    std::array<uint32_t, kQVSegmentSize> hashBase;
    std::array<uint8_t, kQVSegmentSize> hit, hitCount;  // at most 64 layers: the count fits
    for (int32_t lx = 0; lx < kQVSegmentSize; ++lx) {
        const int32_t x = qv_wrap_add(x0_, lx);
        for (int32_t ly = 0; ly < kQVSegmentSize; ++ly) {
            const int32_t y = qv_wrap_add(y0_, ly);
            // Distance and coordinate hash depend on the hex alone, so they are computed once and
            // shared by the layers; drawColumn mixes in each layer's seed.
            d2[static_cast<size_t>(ly)] = qv_hex_distance_squared(0, 0, x, y);
            hashBase[static_cast<size_t>(ly)] = qv_hash_coords_base(x, y);
            hits[static_cast<size_t>(ly)] = 0;
            hitCount[static_cast<size_t>(ly)] = 0;
        }
        for (size_t k = 0; k < layerCount; ++k) {
            const QVResourceLayer& layer = *candidates[k];
            drawColumn(hashBase.data(), d2.data(), layer.seed, layer.innerRadiusSquared, layer.outerRadiusSquared,
                       layer.chance, hit.data());
            for (size_t ly = 0; ly < static_cast<size_t>(kQVSegmentSize); ++ly) {
                hits[ly] |= uint64_t{hit[ly]} << k;
                hitCount[ly] = static_cast<uint8_t>(hitCount[ly] + hit[ly]);
            }
        }
        const size_t column = index(lx, 0);
        for (int32_t ly = 0; ly < kQVSegmentSize; ++ly) {
            uint64_t mask = hits[static_cast<size_t>(ly)];
            const size_t i = column + static_cast<size_t>(ly);
            if (mask == 0 || terrain_[i] != kQVTerrainPlain) continue;
            const int32_t count = std::min<int32_t>(hitCount[static_cast<size_t>(ly)], 10);  // later layers take no part
            if (count > 1) {
                const int32_t pick = qv_seeded_random_int(0, count - 1, qv_hash_coords(x, qv_wrap_add(y0_, ly), seed));
                // Clears the lowest set bit pick times, which leaves the chosen hit lowest. With
                // hits in layers 1, 4 and 6 and a pick of 1, the bit of layer 1 goes and
                // countr_zero returns 4. pick is below count, so a bit is left.
                for (int32_t n = 0; n < pick; ++n) mask &= mask - 1;
            }
            const QVResourceLayer& layer = *candidates[static_cast<size_t>(std::countr_zero(mask))];
            resources_[i] = {layer.type, layer.level, layer.limited};
        }
    }
}

// Tori are stamped in their listed order, so where towns of two tori overlap the later one stays.
void QVTerrainSegment::placeTowns() {
    for (const auto& torus : *world_->tori) {
        if (!torus) continue;
        for (const auto& town : qv_place_towns(*torus, x0_, y0_)) qv_stamp_town(*this, *town);
    }
}

// --- towns -------------------------------------------------------------------------------------

const std::array<QVHexCoord, 18> kQVTownSlotOffsets = {{
    {1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1},
    {2, 0}, {2, -1}, {2, -2}, {1, -2}, {0, -2}, {-1, -1},
    {-2, 0}, {-2, 1}, {-2, 2}, {-1, 2}, {0, 2}, {1, 1},
}};

// Two rings have 6 + 12 = 18 slots and one ring the first 6; another count has none. slotOrder is
// a shuffle: slots are sorted by a random float, so draws of 0.7, 0.2 and 0.5 for slots 0 to 2
// give the order 1, 2, 0. The seed is the town's hex, so neighbouring segments agree. The torus
// isn't owned and has to outlive the town.
QVPlacedTown::QVPlacedTown(int32_t x, int32_t y, int32_t index, int32_t ringCount, const QVTorus* torus)
    : x(x), y(y), index(index), ringCount(ringCount), torus(torus) {
    slotCount = ringCount == 2 ? 18 : ringCount == 1 ? 6 : 0;
    if (slotCount == 0) return;
    QVRandom g(qv_hash_coords(x, y, 1));
    float f[18];
    for (int32_t i = 0; i < slotCount; ++i) f[i] = g.nextFloat();
    slotOrder.resize(static_cast<size_t>(slotCount));
    for (int32_t i = 0; i < slotCount; ++i) slotOrder[static_cast<size_t>(i)] = i;
    std::stable_sort(slotOrder.begin(), slotOrder.end(), [&f](int32_t a, int32_t b) { return f[a] < f[b]; });
}

// Derives the angles, seen from the origin, that qv_place_towns walks. The box is the segment plus
// 2 hexes for a town's outer ring plus the jitter, since slots are walked before they are
// jittered. With x0 = 100 and a jitter of 3 it runs from 95 to 204.
QVAngularRange qv_angular_range(const QVTorus& torus, int32_t x0, int32_t y0) {
    const int32_t j = torus.maxJitter;
    const int32_t bx0 = qv_wrap_sub(qv_wrap_sub(x0, j), 2);
    const int32_t bx1 = qv_wrap_add(qv_wrap_add(x0, j), 101);
    const int32_t by0 = qv_wrap_sub(qv_wrap_sub(y0, j), 2);
    const int32_t by1 = qv_wrap_add(qv_wrap_add(y0, j), 101);
    const QVPointF p0 = qv_hex_to_world_point(bx0, by0);
    const QVPointF p1 = qv_hex_to_world_point(bx1, by0);
    const QVPointF p2 = qv_hex_to_world_point(bx0, by1);
    const QVPointF p3 = qv_hex_to_world_point(bx1, by1);
    if (p3.x >= 0 && p0.x <= 0 && p3.y >= 0 && p0.y <= 0) return {-kPi, kPi};

    // h and k are 1/(2 sqrt 3) and 1/sqrt 3, the vertical offsets of the side and tip corners of a
    // hex one unit wide. The points in v are therefore outer corners of the box's corner hexes,
    // not their centres.
    constexpr double h = 0.2886751345948129;
    constexpr double k = 0.5773502691896258;
    const double v[10][2] = {
        {double(p0.x) - 0.5, double(p0.y) + h}, {double(p0.x) - 0.5, double(p0.y) - h},
        {double(p0.x), double(p0.y) - k},       {double(p1.x), double(p1.y) - k},
        {double(p1.x) + 0.5, double(p1.y) - h}, {double(p3.x) + 0.5, double(p3.y) - h},
        {double(p3.x) + 0.5, double(p3.y) + h}, {double(p3.x), double(p3.y) + k},
        {double(p2.x), double(p2.y) + k},       {double(p2.x) - 0.5, double(p2.y) + h},
    };
    double minAll = DBL_MAX, maxAll = -DBL_MAX, minNonNeg = DBL_MAX, maxNeg = -DBL_MAX;
    bool sawNonNeg = false, sawNeg = false;
    for (const auto& p : v) {
        const double theta = std::atan2(p[1], p[0]);
        if (theta < minAll) minAll = theta;
        if (theta > maxAll) maxAll = theta;
        if (theta >= 0) {
            sawNonNeg = true;
            if (theta < minNonNeg) minNonNeg = theta;
        } else {
            sawNeg = true;
            if (theta > maxNeg) maxNeg = theta;
        }
    }
    // The box lies across the negative x axis, where atan2 jumps from pi to -pi. The range runs
    // from the smallest positive angle to the negative one nearest zero, for example 3.0 to -3.0;
    // an end below the start is valid here, and qv_place_towns adds 2 pi to it.
    if (sawNonNeg && sawNeg && minNonNeg > kHalfPi && maxNeg < -kHalfPi) return {minNonNeg, maxNeg};
    if (minAll < 0 && maxAll >= kHalfPi) return {maxAll, maxNeg + kTwoPi};
    return {minAll, maxAll};
}

// Bounds the distance from the origin at which a circle can put a town near the segment, so that
// qv_place_towns can skip other circles without walking their slots. The box is computed in 64
// bits, so its sums don't wrap.
QVRadialReach qv_radial_reach(const QVTorus& torus, int32_t x0, int32_t y0) {
    // A jitter moves a town at most |maxJitter| hexes along each axis (a negative one as its
    // opposite). Near the ends of the 32-bit grid far points saturate and jittered hexes wrap, so
    // no bound is given there (nor for an absurd jitter).
    const int64_t j = std::llabs(static_cast<int64_t>(torus.maxJitter));
    constexpr int64_t kFar = int64_t{1} << 29;
    const int64_t bx0 = int64_t{x0} - 2 - j, bx1 = int64_t{x0} + 101 + j;
    const int64_t by0 = int64_t{y0} - 2 - j, by1 = int64_t{y0} + 101 + j;
    if (j > (int64_t{1} << 20) || std::max({-bx0, bx1, -by0, by1}) >= kFar) return {};
    // The hexes' centres fill the parallelogram of these corners; a slot's point lies within
    // 1/sqrt(3) of its hex's centre, so a margin of 1 covers it.
    auto point = [](int64_t x, int64_t y) {
        return std::pair<double, double>{static_cast<double>(x) + static_cast<double>(y) * 0.5,
                                         static_cast<double>(y) * 0.8660254037844386};
    };
    const std::pair<double, double> c[4] = {point(bx0, by0), point(bx1, by0), point(bx1, by1), point(bx0, by1)};
    double outer = 0, inner = DBL_MAX;
    for (int i = 0; i < 4; ++i) {
        const auto [ax, ay] = c[i];
        const auto [bx, by] = c[(i + 1) % 4];
        outer = std::max(outer, std::hypot(ax, ay));
        // The nearest point of edge a-b to the origin.
        const double dx = bx - ax, dy = by - ay;
        // t is where the perpendicular from the origin meets the edge, 0 at a and 1 at b, held to
        // the edge's ends. The edges are at least 103 hexes long, so the divisor isn't 0.
        const double t = std::clamp(-(ax * dx + ay * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        inner = std::min(inner, std::hypot(ax + t * dx, ay + t * dy));
    }
    // Hex (0, 0) lies at the origin: inside the box, the nearest distance is 0.
    if (bx0 <= 0 && bx1 >= 0 && by0 <= 0 && by1 >= 0) inner = 0;
    return {std::max(0.0, inner - 1.0), outer + 1.0, false};
}

// The seed is the hex before the move, and x is drawn before y, so each segment that walks this
// slot finds the town at the same place.
QVHexCoord qv_jitter_hex(const QVTorus& torus, int32_t x, int32_t y) {
    QVRandom g(qv_hash_coords(x, y, 1));
    const int32_t j = torus.maxJitter;
    const int32_t jx = g.nextInt(qv_wrap_neg(j), j);
    const int32_t jy = g.nextInt(qv_wrap_neg(j), j);
    return {qv_wrap_add(x, jx), qv_wrap_add(y, jy)};
}

namespace {

int32_t ringCountFor(const QVTorus& torus, int64_t index, int32_t x, int32_t y) {
    const int32_t w1 = torus.oneRingWeight;
    const int32_t sum = qv_wrap_add(w1, torus.twoRingWeight);
    if (torus.regularDistribution) {
        // A torus without a pattern (weights summing below one) has one-ring towns.
        if (torus.ringPattern.empty() || sum < 1) return 1;
        // Towns are numbered on across the circles, so the pattern repeats along the whole torus:
        // with weights 2 and 1, town 7 takes entry 7 % 3 = 1. A position past the pattern's end
        // gives one ring.
        int64_t pos = index % sum;
        if (pos < 0) pos += sum;
        return pos < static_cast<int64_t>(torus.ringPattern.size()) ? torus.ringPattern[static_cast<size_t>(pos)] : 1;
    }
    // A sum of 0 would be a divisor below. Otherwise weights of 3 and 1 give two rings for draws
    // under 1 - 3 / 4 = 0.25.
    if (sum == 0) return 1;
    QVRandom g(qv_hash_coords(x, y, 2));
    return g.nextDouble() < 1.0 - static_cast<double>(w1) / static_cast<double>(sum) ? 2 : 1;
}

}  // namespace

// Lists the towns that can write into the segment. On each circle within radial reach, the slots
// in the angular range are turned into hexes, jittered, and kept if they land close enough.
std::vector<std::shared_ptr<QVPlacedTown>> qv_place_towns(const QVTorus& torus, int32_t x0, int32_t y0) {
    std::vector<std::shared_ptr<QVPlacedTown>> towns;
    if (torus.townsPerCircle.empty()) return towns;
    const QVAngularRange range = qv_angular_range(torus, x0, y0);
    // A circle far from the segment may hold billions of slots, none of which lands here.
    const QVRadialReach reach = qv_radial_reach(torus, x0, y0);
    // A town's slots lie up to 2 hexes from its centre, so a town that far outside still writes
    // into the segment; 101 is 99 + 2.
    const int64_t keepX0 = static_cast<int64_t>(x0) - 2, keepX1 = static_cast<int64_t>(x0) + 101;
    const int64_t keepY0 = static_cast<int64_t>(y0) - 2, keepY1 = static_cast<int64_t>(y0) + 101;
    int64_t base = 0;
    const int64_t circles = static_cast<int64_t>(torus.townsPerCircle.size());
    // A big torus can keep this walk busy for minutes; a stop request ends it (the segment is
    // then incomplete, which only the last frame before the exit shows).
    std::uint32_t untilStopCheck = 0;
    for (int64_t j = 0; j < circles && !platform::stopRequested(); ++j) {
        const int32_t n = torus.walkSlots(static_cast<int32_t>(j));
        // A circle without a positive town count has no slots to walk.
        const double radius = torus.circleRadius(static_cast<int32_t>(j));
        if (n > 0 && !(range.start == 0 && range.end == 0) && reach.reaches(radius)) {
            double start = range.start, end = range.end;
            // Shifts the range so that it starts at 0 or above: the full circle {-pi, pi} becomes
            // {pi, 3 pi}, and the end of {3.0, -3.0} becomes about 3.28.
            if (start < 0) {
                start += kTwoPi;
                end += kTwoPi;
            }
            if (end < 0) end += kTwoPi;
            const double dn = static_cast<double>(n);
            // Finds the slot nearest the start angle: 8 slots and a start of pi give 4.5, cut to
            // 4. A start just below 2 pi can round up to n, which the next lines turn into slot 0.
            int32_t v = qv_to_int32((((dn * start) * 0.5) / kPi) + 0.5);
            if (v < 0) v = qv_wrap_add(v, n);
            if (v >= n) v = qv_wrap_sub(v, n);
            if (v < 0 || v >= n) v = 0;  // only a non-finite range lands here
            auto angle = [dn](int64_t s) { return ((static_cast<double>(s) + static_cast<double>(s)) * kPi) / dn; };
            if (angle(v) < end) {
                // v wraps at n, while w runs on so that its angle can be compared with an end
                // beyond 2 pi. With 8 slots from pi to 3 pi, v visits 4 to 7 and then 0 to 3, and
                // the walk stops when w reaches 12, whose angle is 3 pi.
                int64_t w = static_cast<int64_t>(v) + 1;
                for (;;) {
                    if (++untilStopCheck % 4096 == 0 && platform::stopRequested()) break;
                    const double a = angle(v);
                    const double px = radius * std::cos(a);
                    const double py = radius * std::sin(a);
                    const QVHexCoord hex = qv_world_point_to_hex_double(px, py);
                    const QVHexCoord at = qv_jitter_hex(torus, hex.x, hex.y);
                    if (at.x >= keepX0 && at.x <= keepX1 && at.y >= keepY0 && at.y <= keepY1) {
                        const int64_t index = static_cast<int64_t>(v) + base;
                        const int32_t rings = ringCountFor(torus, index, at.x, at.y);
                        towns.push_back(std::make_shared<QVPlacedTown>(at.x, at.y, static_cast<int32_t>(index), rings, &torus));
                    }
                    v = (v + 1) % n;
                    if (angle(w) < end) {
                        ++w;
                    } else {
                        break;
                    }
                }
            }
        }
        // Skipped circles still advance the base, so a town has the same index, and with it the
        // same ring pattern entry, whichever segment finds it.
        base += torus.townsPerCircle[static_cast<size_t>(j)];
    }
    return towns;
}

// Clears the town's hexes to plain and fills its slots by weighted draws. Slots outside the
// segment are processed too: the setters ignore them, but their draws have to be made, or the
// slots after them would get other resources than in the neighbouring segment.
void qv_stamp_town(QVTerrainSegment& segment, const QVPlacedTown& town) {
    QVRandom g(qv_hash_coords(town.x, town.y, 1));
    segment.setResource(0, 0, 0, town.x, town.y);
    segment.setTerrain(kQVTerrainPlain, town.x, town.y);
    const QVTorus& torus = *town.torus;
    for (int32_t s = 0; s < town.slotCount; ++s) {
        // s selects the weights and c the hex; without deterministic placement the shuffled
        // slotOrder separates the two.
        const int32_t c = torus.deterministicResourcePlacement ? s : town.slotOrder[static_cast<size_t>(s)];
        const int32_t x = qv_wrap_add(town.x, kQVTownSlotOffsets[static_cast<size_t>(c)].x);
        const int32_t y = qv_wrap_add(town.y, kQVTownSlotOffsets[static_cast<size_t>(c)].y);
        segment.setResource(0, 0, 0, x, y);
        segment.setTerrain(kQVTerrainPlain, x, y);
        // With two rings, s = 4 gives the key 20005. A key without weights leaves the hex empty
        // and uses no draw.
        const int32_t key = town.ringCount * 10000 + (s + 1);
        auto it = torus.weightsBySlot.find(key);
        if (it == torus.weightsBySlot.end()) continue;
        const std::vector<float>& weights = it->second;
        const int32_t i = g.nextWeightedIndex(weights.data(), static_cast<int32_t>(weights.size()));
        // An index of -1 leaves the hex empty. The rows of a key have to match its weights one to
        // one, since i indexes both.
        if (i != -1) {
            const QVResourceRow& row = *(*torus.rowsForKey(key))[static_cast<size_t>(i)];
            segment.setResource(row.resource, row.level, 0, x, y);
        }
    }
}

// --- generator ---------------------------------------------------------------------------------

QVMapData::QVMapData(std::shared_ptr<const QVWorldDefinition> world)
    : world_(std::move(world)), cache_(kSegmentCacheSize) {
    // One generator hands out the layer seeds in the order of the add calls, and segments stamp
    // the layers in that order too. Inserting or moving a layer therefore changes the seeds of
    // later ones as well as which terrain ends on top.
    QVRandom g(world_ ? world_->terrainSeed : 0);
    auto add = [&](std::shared_ptr<QVCluster> cluster, int32_t spacing) {
        auto layer = std::make_shared<QVClusterLayer>();
        layer->cluster = std::move(cluster);
        layer->spacing = spacing;
        layer->seed = g.next();
        layers_.push_back(std::move(layer));
    };
    add(std::make_shared<QVCircleCluster>(0, 0, 3, 3, 1, 5), 8);
    add(std::make_shared<QVCircleCluster>(7, 7, 3, 3, 1, 2), 12);
    add(std::make_shared<QVCircleCluster>(7, 7, 3, 3, 1, 2), 17);
    add(std::make_shared<QVCircleCluster>(0, 0, 3, 3, 0, 1), 5);
    add(std::make_shared<QVMountainCluster>(3, 3, 1, 2), 15);
    add(std::make_shared<QVCircleCluster>(0, 0, 3, 3, 0, 1), 5);
}

// Floor division keeps negative coordinates in the right segment: x = -1 belongs to segment -1,
// not 0. A miss builds the whole segment before returning. Callers share ownership, so a segment
// stays usable after the cache lets go of it.
std::shared_ptr<QVTerrainSegment> QVMapData::segmentAt(int32_t x, int32_t y) {
    const int32_t sx = qv_floor_div(x, kQVSegmentSize);
    const int32_t sy = qv_floor_div(y, kQVSegmentSize);
    const int32_t key = qv_segment_key(sx, sy);
    if (auto cached = cache_.objectForKey(key)) {
        // Segment keys of far-apart segments can collide once they wrap; regenerate then.
        if (cached->segmentX() == sx && cached->segmentY() == sy) return cached;
    }
    auto segment = std::make_shared<QVTerrainSegment>(sx, sy, *this, world_);
    cache_.setObject(segment, key);
    return segment;
}

// Returns the segments that overlap the rectangle, both corners included. A request for more
// segments than the cache holds is refused as a whole with an empty list, which callers have to
// expect.
std::vector<std::shared_ptr<QVTerrainSegment>> QVMapData::segmentsCovering(int32_t x0, int32_t y0, int32_t x1,
                                                                          int32_t y1) {
    const int32_t sx0 = qv_floor_div(x0, kQVSegmentSize), sx1 = qv_floor_div(x1, kQVSegmentSize);
    const int32_t sy0 = qv_floor_div(y0, kQVSegmentSize), sy1 = qv_floor_div(y1, kQVSegmentSize);
    std::vector<std::shared_ptr<QVTerrainSegment>> out;
    const int64_t count = (static_cast<int64_t>(sx1) - sx0 + 1) * (static_cast<int64_t>(sy1) - sy0 + 1);
    if (count > static_cast<int64_t>(kSegmentCacheSize)) {
        platform::logLine(platform::LogLevel::Warning,
                          "Can't return such a large data set.  It won't fit in the cache.  Increase SEGMENT_CACHE_SIZE.");
        return out;
    }
    for (int64_t sx = sx0; sx <= sx1; ++sx) {
        for (int64_t sy = sy0; sy <= sy1; ++sy) {
            out.push_back(segmentAt(qv_wrap_mul(kQVSegmentSize, static_cast<int32_t>(sx)),
                                    qv_wrap_mul(kQVSegmentSize, static_cast<int32_t>(sy))));
        }
    }
    return out;
}

// Copies hexes into records laid out row by row. The records are created before a segment is read,
// so when segmentsCovering refuses the request they exist but keep their default values.
std::shared_ptr<QVTileRectangle> QVMapData::tilesInRectangle(int32_t x0, int32_t y0, int32_t width, int32_t height) {
    auto rect = std::make_shared<QVTileRectangle>();
    rect->width = width;
    rect->height = height;
    rect->x0 = x0;
    rect->y0 = y0;
    rect->x1 = qv_wrap_sub(qv_wrap_add(x0, width), 1);
    rect->y1 = qv_wrap_sub(qv_wrap_add(y0, height), 1);
    if (width < 1 || height < 1) return rect;  // an empty rectangle has no records
    rect->records.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int64_t rx1 = static_cast<int64_t>(x0) + width - 1, ry1 = static_cast<int64_t>(y0) + height - 1;
    // Without a world the radius is 0, and as no distance is below 0, each tile counts as outside.
    const float natural = world_ ? world_->naturalRadius : 0.0f;
    const int32_t ox = world_ ? world_->insideOriginX : 0, oy = world_ ? world_->insideOriginY : 0;
    for (const auto& segment : segmentsCovering(x0, y0, rect->x1, rect->y1)) {
        // Each segment fills its own overlap: x0 = 95 with width 10 takes x 95 to 99 from one
        // segment and 100 to 104 from the next.
        const int64_t fromY = std::max<int64_t>(y0, segment->originY());
        const int64_t toY = std::min<int64_t>(static_cast<int64_t>(segment->originY()) + 99, ry1);
        const int64_t fromX = std::max<int64_t>(x0, segment->originX());
        const int64_t toX = std::min<int64_t>(static_cast<int64_t>(segment->originX()) + 99, rx1);
        for (int64_t y = fromY; y <= toY; ++y) {
            for (int64_t x = fromX; x <= toX; ++x) {
                const int32_t hx = static_cast<int32_t>(x), hy = static_cast<int32_t>(y);
                QVTileData& t = rect->records[static_cast<size_t>((y - y0) * width + (x - x0))];
                const QVResource& r = segment->resourceAt(hx, hy);
                t.resourceType = r.type;
                t.resourceLevel = r.level;
                t.limited = r.limited ? 1 : 0;
                t.terrain = segment->terrainAt(hx, hy);
                t.insideWorld = qv_hex_distance(ox, oy, hx, hy) < natural ? 1 : 0;
                t.x = hx;
                t.y = hy;
            }
        }
    }
    return rect;
}

namespace {
// Writes v's decimal text at p and returns its end; at most 11 characters.
char* writeInt(char* p, int32_t v) {
    // Negating in unsigned arithmetic gives INT32_MIN its magnitude 2147483648, which an int32_t
    // can't hold. Digits are counted first and written from last to first, so -120 gets its minus,
    // then 0, 2 and 1. No terminator is written.
    uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (v < 0) *p++ = '-';
    int digits = 1;
    for (uint32_t t = u; t >= 10; t /= 10) ++digits;
    char* end = p + digits;
    do {
        *--end = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    return p + digits;
}
}  // namespace

// Appends one line per hex after what out already holds, by rising y and then by rising x. p
// points into the string's buffer, so out may not be resized until the final cut.
void QVMapData::dumpSegment(int32_t x, int32_t y, std::string& out) {
    auto segment = segmentAt(x, y);
    const float natural = world_ ? world_->naturalRadius : 0.0f;
    // The lines are written in place and the string cut to what was written. A line is at most
    // "x,y,t,level,p,i\n" with 11-character numbers (42 characters); the slack lets the texts below
    // be copied 12 bytes at a time, which is far cheaper than copying their exact lengths.
    constexpr size_t kMaxLine = 42, kSlack = 16;
    const size_t start = out.size();
    out.resize(start + kQVSegmentSize * kQVSegmentSize * kMaxLine + kSlack);
    char* p = out.data() + start;
    // Every row repeats the same hex columns, so their texts ("x,") are made once.
    char columns[kQVSegmentSize][12] = {};
    uint8_t columnLengths[kQVSegmentSize];
    for (int32_t lx = 0; lx < kQVSegmentSize; ++lx) {
        char text[12];
        char* end = writeInt(text, qv_wrap_add(segment->originX(), lx));
        const size_t n = static_cast<size_t>(end - text);
        std::memcpy(columns[lx], text, n);
        columns[lx][n] = ',';  // "-2147483648," fills all 12
        columnLengths[lx] = static_cast<uint8_t>(n + 1);
    }
    for (int32_t ly = 0; ly < kQVSegmentSize; ++ly) {
        const int32_t hy = qv_wrap_add(segment->originY(), ly);
        char row[12] = {};
        const size_t rowLength = static_cast<size_t>(writeInt(row, hy) - row);
        for (int32_t lx = 0; lx < kQVSegmentSize; ++lx) {
            const int32_t hx = qv_wrap_add(segment->originX(), lx);
            const QVResource& r = segment->resourceAtLocal(lx, ly);
            const int32_t terrain = segment->terrainAtLocal(lx, ly);
            // Both copies write 12 bytes while p moves on by the text's real length; the writes
            // that follow cover the surplus, or the final resize cuts it off.
            std::memcpy(p, columns[lx], sizeof columns[lx]);
            p += columnLengths[lx];
            std::memcpy(p, row, sizeof row);
            p += rowLength;
            *p++ = ',';
            *p++ = qv_resource_type_char(r.type);
            *p++ = ',';
            p = writeInt(p, r.level);
            *p++ = ',';
            *p++ = (terrain & ~8) == 0 ? '1' : '0';
            *p++ = ',';
            *p++ = qv_hex_distance(0, 0, hx, hy) < natural ? '1' : '0';
            *p++ = '\n';
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
}
