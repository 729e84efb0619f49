/*
 * Checks how QVMapData builds segments of 100 by 100 hexes on demand from a world definition,
 * keeps them in a bounded cache, and serves terrain and resources, the latter on plain hexes only.
 * makeWorld turns a WorldSetup into that definition, so a test names just the values it cares
 * about, and LogCapture gathers the messages written by refused or inconsistent calls. Expected
 * resources are recomputed hex by hex from the seeded hash and compared with what the segment
 * stored.
 */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mapdata/QVMapData.h"
#include "platform/Log.h"

namespace {

// Defaults describe a world with no resource layers and no tori. Designated initialisers must list
// fields in this declaration order. The arbitrationSeed 99 is repeated as a literal where
// resources are recomputed, so both must change together.
struct WorldSetup {
    int32_t terrainSeed = 4242;
    int32_t radius = 300;
    int32_t arbitrationSeed = 99;
    int32_t originX = 0, originY = 0;
    std::vector<std::shared_ptr<QVResourceLayer>> layers;
    std::vector<std::shared_ptr<QVTorus>> tori;
};

std::shared_ptr<QVWorldDefinition> makeWorld(const WorldSetup& s) {
    return std::make_shared<QVWorldDefinition>(1, s.terrainSeed, s.radius, s.arbitrationSeed, s.originX, s.originY,
                                               std::make_shared<QVTorusList>(s.tori),
                                               std::make_shared<QVResourceLayerList>(s.layers));
}

std::shared_ptr<QVResourceLayer> layer(int32_t type, float chance, float inner, float outer, int32_t seed) {
    return std::make_shared<QVResourceLayer>(type, 1, false, chance, inner, outer, seed);
}

// Collects console lines while alive.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The sink holds this object's address, so a capture must not be copied or moved. The
        // destructor removes the sink before lines is destroyed.
        platform::setLogSink([this](platform::LogLevel, const std::string& s) { lines.push_back(s); });
    }
    ~LogCapture() { platform::setLogSink(nullptr); }
};

// A segment whose terrain the test writes itself: a generator without clusters is not offered,
// so every hex the test reads is first written plain.
void clear(QVTerrainSegment& seg) {
    for (int32_t x = seg.originX(); x < seg.originX() + 100; ++x)
        for (int32_t y = seg.originY(); y < seg.originY() + 100; ++y) {
            // Overwriting one hex of a mountain turns its other hexes into 1. The loop still ends
            // with 0 everywhere, because the first mountain hex visited does the flattening and
            // the others come later in the scan.
            seg.setTerrain(0, x, y);
            seg.setResource(0, 0, 0, x, y);
        }
}

}  // namespace

TEST(MapData, SegmentMembershipAndCoveringLimits) {
    LogCapture log;
    QVMapData data(makeWorld({}));
    struct Case {
        int32_t x, y, sx, sy;
    } cases[] = {{-1, -1, -1, -1}, {-100, 0, -1, 0}, {-101, 0, -2, 0}, {99, 100, 0, 1}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        auto s = data.segmentAt(c.x, c.y);
        EXPECT_EQ(s->segmentX(), c.sx);
        EXPECT_EQ(s->segmentY(), c.sy);
        EXPECT_EQ(s->originX(), c.sx * 100);
    }
    // Columns -50 to 350 touch segments -1 to 3, and rows 0 to 299 touch 0 to 2. Fifteen is more
    // than the twelve the cache holds, so the answer is an empty list and a log line.
    auto four = data.segmentsCovering(-50, 0, 350, 299);  // 5 x 3 = 15 segments
    EXPECT_TRUE(four.empty());
    auto served = data.segmentsCovering(0, 0, 399, 299);  // 4 x 3
    ASSERT_EQ(served.size(), 12u);
    EXPECT_EQ(served[1]->segmentX(), 0);  // x-major
    EXPECT_EQ(served[1]->segmentY(), 1);
    EXPECT_EQ(served[3]->segmentX(), 1);
    EXPECT_TRUE(data.segmentsCovering(0, 0, 399, 399).empty());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Can't return such a large data set.  It won't fit in the cache.  Increase SEGMENT_CACHE_SIZE.");
}

TEST(MapData, CacheEvictsLeastRecentlyUsedAndRegeneratesTheSame) {
    QVMapData data(makeWorld({.layers = {layer(1, 0.3f, 0, 1000, 5)}}));
    auto first = data.segmentAt(0, 0);
    // Holding the pointer keeps the evicted segment alive, so its address cannot be reused and the
    // later EXPECT_NE really shows a second object.
    auto kept = data.segmentAt(100, 0);
    for (int i = 2; i < 12; ++i) data.segmentAt(i * 100, 0);
    EXPECT_EQ(data.segmentAt(0, 0), first);  // touched: now most recent
    data.segmentAt(1200, 0);                 // the thirteenth evicts segment (1, 0)
    EXPECT_EQ(data.segmentAt(0, 0), first);
    auto again = data.segmentAt(100, 0);
    EXPECT_NE(again, kept);
    for (int32_t x = 100; x < 200; ++x)
        for (int32_t y = 0; y < 100; ++y) {
            ASSERT_EQ(again->terrainAt(x, y), kept->terrainAt(x, y));
            ASSERT_EQ(again->resourceAt(x, y), kept->resourceAt(x, y));
        }
    // A fresh generator builds the same segment in any order.
    QVMapData other(makeWorld({.layers = {layer(1, 0.3f, 0, 1000, 5)}}));
    // Segment (1, 0) is the first one requested here, so its terrain must not depend on which
    // segments were requested before it.
    auto fresh = other.segmentAt(150, 50);
    for (int32_t x = 100; x < 200; ++x)
        for (int32_t y = 0; y < 100; ++y) ASSERT_EQ(fresh->terrainAt(x, y), kept->terrainAt(x, y));
}

TEST(MapData, ClusterLayersAreSeededInOrder) {
    QVMapData data(makeWorld({.terrainSeed = 1}));
    const auto& layers = data.clusterLayers();
    ASSERT_EQ(layers.size(), 6u);
    // Layer seeds are the first six Park-Miller states after terrainSeed 1, so inserting a layer
    // would shift the seeds of those behind it.
    const int32_t seeds[6] = {16807, 282475249, 1622650073, 984943658, 1144108930, 470211272};
    const int32_t spacing[6] = {8, 12, 17, 5, 15, 5};
    const int32_t reach[6] = {8, 5, 5, 4, 5, 4};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(layers[i]->seed, seeds[i]);
        EXPECT_EQ(layers[i]->spacing, spacing[i]);
        EXPECT_EQ(layers[i]->cluster->reach(), reach[i]);
    }
    // The generated terrain holds only the codes the layers write, forest among them.
    std::set<int32_t> codes;
    auto s = data.segmentAt(0, 0);
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 0; y < 100; ++y) codes.insert(s->terrainAt(x, y));
    EXPECT_EQ(codes, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 7}));
}

TEST(MapData, CircleAndMountainStamps) {
    LogCapture log;
    QVMapData data(makeWorld({}));
    auto seg = data.segmentAt(0, 0);
    clear(*seg);
    QVRandom g(1);
    // The closing 1, 1 yields radius 1. Hexes at exactly the radius take the rim code 6 and nearer
    // ones 7, which is why radius 0 leaves a single 6.
    QVCircleCluster(7, 6, 0, 0, 1, 1).place(*seg, g, 50, 50);
    EXPECT_EQ(seg->terrainAt(50, 50), 7);
    const int32_t ring[6][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    for (const auto& n : ring) EXPECT_EQ(seg->terrainAt(50 + n[0], 50 + n[1]), 6);
    EXPECT_EQ(seg->terrainAt(51, 51), 0);  // distance sqrt(3) lies outside radius 1
    QVCircleCluster(7, 6, 0, 0, 0, 0).place(*seg, g, 20, 20);
    EXPECT_EQ(seg->terrainAt(20, 20), 6);  // radius 0: one hex of rim
    EXPECT_EQ(seg->terrainAt(21, 20), 0);

    // Radius 1 mountain around (30, 30): anchor (30, 29), then (29, 30), (30, 30), (29, 31).
    QVMountainCluster(0, 0, 1, 1).place(*seg, g, 30, 30);
    EXPECT_EQ(seg->terrainAt(30, 29), 2);
    EXPECT_EQ(seg->terrainAt(29, 30), 3);
    EXPECT_EQ(seg->terrainAt(30, 30), 4);
    EXPECT_EQ(seg->terrainAt(29, 31), 5);
    EXPECT_EQ(seg->terrainAt(31, 29), 1);
    EXPECT_EQ(seg->terrainAt(30, 31), 1);
    seg->setTerrain(0, 30, 30);  // plain onto the 4 flattens the rest of that mountain
    EXPECT_EQ(seg->terrainAt(30, 29), 1);
    EXPECT_EQ(seg->terrainAt(29, 30), 1);
    EXPECT_EQ(seg->terrainAt(29, 31), 1);
    EXPECT_EQ(seg->terrainAt(30, 30), 0);

    // A mountain anchored in the segment above: its 3, 4 and 5 here are flattened alone.
    seg->setTerrain(3, 0, 0);
    seg->setTerrain(4, 1, 0);
    seg->setTerrain(5, 0, 1);
    // Undoing the offsets puts the anchor at (1, -1), outside this segment. Overwriting the 5 must
    // flatten the 3 and 4 stored here without logging a message.
    seg->setTerrain(7, 0, 1);
    EXPECT_EQ(seg->terrainAt(0, 0), 1);
    EXPECT_EQ(seg->terrainAt(1, 0), 1);
    EXPECT_EQ(seg->terrainAt(0, 1), 7);
    EXPECT_TRUE(log.lines.empty());

    // A lone mountain hex is not a mountain: the flattening says so.
    seg->setTerrain(2, 60, 60);
    seg->setTerrain(0, 60, 60);
    // None of the partners at (59, 61), (60, 61) and (59, 62) holds its code, and three lines are
    // logged.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Error: mountain clusters aren't consistent.  Was a mountain \"1x2x1\" placed wrong?");
}

TEST(MapData, SegmentDistanceBounds) {
    QVMapData data(makeWorld({}));
    EXPECT_EQ(data.segmentAt(-100, 100)->minDistanceFromCentre(), 0.0f);
    auto s = data.segmentAt(500, 0);  // (500, 0) is the nearest corner: 500 - 2
    EXPECT_EQ(s->minDistanceFromCentre(), 498.0f);
    // The farthest corner is (599, 99), and 99² + 599² + 599 * 99 equals 99² + 698 * 599. The
    // margin of 2 widens the range: added here, subtracted from the lower bound.
    EXPECT_EQ(s->maxDistanceFromCentre(), std::sqrt(99.0f * 99.0f + 698.0f * 599.0f) + 2.0f);
    auto w = data.segmentAt(-300, -300);  // nearest corner (-201, -201) at world (-301.5, -174.07)
    // 201 * √3 is about 348.14, but the lower bound drops the fraction: 348 - 2 = 346. The upper
    // bound above keeps its own.
    EXPECT_EQ(w->minDistanceFromCentre(), 346.0f);
}

TEST(MapData, ResourcesFallOnPlainHexesInsideTheirRing) {
    QVMapData data(makeWorld({.layers = {layer(3, 1.0f, 0, 60, 17)}}));
    auto s = data.segmentAt(0, 0);
    int rich = 0;
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 0; y < 100; ++y) {
            const bool inRing = qv_hex_distance_squared(0, 0, x, y) <= 3600.0f;
            const bool plain = s->terrainAt(x, y) == 0;
            ASSERT_EQ(s->resourceAt(x, y).type, plain && inRing ? 3 : 0) << x << "," << y;
            rich += s->resourceAt(x, y).type != 0;
        }
    EXPECT_GT(rich, 1000);
    EXPECT_EQ(s->resourceAt(0, 0).type, s->terrainAt(0, 0) == 0 ? 3 : 0);  // inner radius 0 covers (0, 0)

    // An inner radius leaves a hole; a chance of 0.5 thins the ring out.
    QVResourceLayer ring(1, 2, false, 0.5f, 10, 20, 8);
    EXPECT_EQ(ring.resourceAt(3, 3), QVResource{});
    EXPECT_EQ(ring.resourceAt(30, 0), QVResource{});
    int hits = 0;
    // Over this box the squared distance runs from 117 to 327, inside 10² to 20², so the chance
    // alone decides.
    for (int32_t x = 12; x < 18; ++x)
        for (int32_t y = -3; y < 3; ++y) {
            const bool hit = qv_seeded_random_unit_float(qv_hash_coords(x, y, 8)) < 0.5f;
            EXPECT_EQ(ring.resourceAt(x, y), hit ? (QVResource{1, 2, 0}) : QVResource{});
            hits += hit;
        }
    EXPECT_GT(hits, 0);
}

TEST(MapData, OverlappingLayersAreArbitrated) {
    std::vector<std::shared_ptr<QVResourceLayer>> eleven;
    for (int32_t t = 1; t <= 11; ++t) eleven.push_back(layer(t, 1.0f, 0, 500, 100 + t));
    std::vector<const QVResourceLayer*> candidates;
    for (auto& l : eleven) candidates.push_back(l.get());
    std::set<int32_t> seen;
    for (int32_t x = -20; x < 20; ++x)
        for (int32_t y = -20; y < 20; ++y) {
            QVResource r = qv_resource_for_hex(x, y, candidates, 5);
            // All eleven layers hit here, since the chance is 1 and the hexes lie well within 500.
            // The arbitration draw picks an index from 0 to 9 in list order, and types start at 1.
            EXPECT_EQ(r.type, qv_seeded_random_int(0, 9, qv_hash_coords(x, y, 5)) + 1);
            seen.insert(r.type);
        }
    EXPECT_EQ(seen.size(), 10u);  // the eleventh layer never takes part
    EXPECT_FALSE(seen.count(11));
    std::vector<const QVResourceLayer*> one = {eleven[4].get()};
    EXPECT_EQ(qv_resource_for_hex(3, 4, one, 5).type, 5);
    EXPECT_EQ(qv_resource_for_hex(3, 4, {}, 5), QVResource{});
}

// The segment's resource pass must give every plain hex what the per-hex reference gives it.
TEST(MapData, SegmentResourcesMatchThePerHexDraw) {
    // A seed that starts hex (37, 12)'s draw from INT32_MIN, the one start its absolute value keeps negative.
    const int32_t edgeSeed = static_cast<int32_t>(qv_hash_coords_base(37, 12) ^ static_cast<uint32_t>(INT32_MAX - 19999));
    // The hash is |base ^ seed| + 20000. XOR with the base cancels it and leaves 2147463648;
    // adding 20000 gives 2^31, which wraps to INT32_MIN.
    ASSERT_EQ(qv_hash_coords(37, 12, edgeSeed), INT32_MIN);
    // A hit needs a draw strictly below the chance. The next float above edgeDraw therefore hits
    // at (37, 12) and edgeDraw itself misses, so an error of one rounding step shows.
    const float edgeDraw = qv_seeded_random_unit_float(INT32_MIN);
    std::vector<std::shared_ptr<QVResourceLayer>> twelve, seventy;
    for (int32_t t = 0; t < 12; ++t) twelve.push_back(layer(t % 5, 0.7f, static_cast<float>(t * 3), 90.0f + t, 300 + t));
    // Seventy layers at 0.2 average 14 hits a hex, so the limit of ten candidates often comes into
    // play.
    for (int32_t t = 0; t < 70; ++t) seventy.push_back(layer(1 + t % 4, 0.2f, 0, 400, 1000 + t));
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<QVResourceLayer>> layers;
        int32_t sx, sy;
    } cases[] = {
        {"twelve overlapping rings with type 0 among them", twelve, 0, 0},
        {"the same, off the origin", twelve, -1, 0},
        {"seventy layers", seventy, 0, -1},
        {"draw starting at INT32_MIN, hit", {layer(2, std::nextafter(edgeDraw, 2.0f), 0, 200, edgeSeed)}, 0, 0},
        {"draw starting at INT32_MIN, miss", {layer(2, edgeDraw, 0, 200, edgeSeed)}, 0, 0},
    };
    for (const auto& c : cases) {
        auto world = makeWorld({.layers = c.layers});
        QVMapData data(world);
        QVTerrainSegment s(c.sx, c.sy, data, world);
        std::vector<const QVResourceLayer*> candidates;
        for (const auto& l : c.layers) candidates.push_back(l.get());
        int rich = 0;
        for (int32_t lx = 0; lx < 100; ++lx)
            for (int32_t ly = 0; ly < 100; ++ly) {
                const int32_t x = s.originX() + lx, y = s.originY() + ly;
                const QVResource want = s.terrainAt(x, y) == 0 ? qv_resource_for_hex(x, y, candidates, 99) : QVResource{};
                ASSERT_EQ(s.resourceAt(x, y), want) << c.name << " " << x << "," << y;
                rich += want.type != 0;
            }
        EXPECT_GT(rich, 0) << c.name;
    }
    auto world = makeWorld({.layers = {layer(2, std::nextafter(edgeDraw, 2.0f), 0, 200, edgeSeed)}});
    QVMapData data(world);
    QVTerrainSegment s(0, 0, data, world);
    // Without plain terrain at (37, 12) the edge case would compare two empty resources and prove
    // nothing.
    ASSERT_EQ(s.terrainAt(37, 12), 0);
    EXPECT_EQ(s.resourceAt(37, 12).type, 2);
}

TEST(MapData, TileRectangles) {
    QVMapData data(makeWorld({.radius = 100, .originX = 1000, .originY = 1000, .layers = {layer(2, 1.0f, 0, 300, 3)}}));
    auto rect = data.tilesInRectangle(95, -1, 10, 3);  // four segments
    ASSERT_EQ(rect->records.size(), 30u);
    EXPECT_EQ(rect->x1, 104);
    EXPECT_EQ(rect->y1, 1);
    for (int32_t y = -1; y <= 1; ++y)
        for (int32_t x = 95; x < 105; ++x) {
            // Records run row by row with x fastest: (100, 0) is at 1 * 10 + 5 = 15.
            const QVTileData& t = rect->records[static_cast<size_t>((y + 1) * 10 + (x - 95))];
            auto seg = data.segmentAt(x, y);
            EXPECT_EQ(t.x, x);
            EXPECT_EQ(t.y, y);
            EXPECT_EQ(t.terrain, seg->terrainAt(x, y));
            EXPECT_EQ(t.resourceType, seg->resourceAt(x, y).type);
            // Hex (95, -1) is about 94.5 from (0, 0), so with radius 100 the wrong centre would
            // yield 1 here.
            EXPECT_EQ(t.insideWorld, 0);  // measured from the origin (1000, 1000), not from (0, 0)
        }
    auto inside = data.tilesInRectangle(1000, 1000, 1, 1);
    ASSERT_EQ(inside->records.size(), 1u);
    EXPECT_EQ(inside->records[0].insideWorld, 1);
    EXPECT_EQ(inside->records[0].x, 1000);

    auto tooLarge = data.tilesInRectangle(0, 0, 500, 300);
    ASSERT_EQ(tooLarge->records.size(), 150000u);
    // Five by three segments exceed the cache limit, yet the list keeps its requested size, with
    // the checked fields all 0.
    for (const auto& t : tooLarge->records) ASSERT_TRUE(t.x == 0 && t.y == 0 && t.terrain == 0 && t.resourceType == 0);
    // A zero or negative size gives an empty list, not a null pointer.
    EXPECT_TRUE(data.tilesInRectangle(0, 0, 0, 5)->records.empty());
    EXPECT_TRUE(data.tilesInRectangle(0, 0, -3, 5)->records.empty());
}
