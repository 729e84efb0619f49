// The map's data road: world bounds, tiles and their dirty rectangle, tile arrays, the static
// source, dynamic segments with their replies and timers, and the segment cache.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "game/map/QVMapDataSource.h"
#include "game/model/ModelTestSupport.h"
#include "game/model/QVResourceRecord.h"
#include "game/records/QVWorldReader.h"
#include "kit/JSONValue.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using platform::Value;
using namespace modeltest;

namespace {

// Failure here is an EXPECT, so the caller still gets the null pointer and has to stop itself, as
// SetUp does with ASSERT_TRUE. Text that does not parse becomes a default Value, which leaves it
// to the world reader to refuse it and fill in the error that is printed.
std::shared_ptr<QVWorld> fixtureWorld(const std::string& name) {
    std::ifstream in(std::string(qvtest::testDataDir()) + "/../mapdata/fixtures/" + name + ".json");
    std::stringstream s;
    s << in.rdbuf();
    platform::Error error;
    auto world = qvWorldFromValue(JSONValue(s.str()).value_or(Value()), &error);
    EXPECT_TRUE(world) << error.localizedDescription();
    return world;
}

// Every log line of a test.
struct LogCapture {
    // The sink keeps a raw `this`, so the object must stay where it was built and must not be
    // copied while it listens.
    LogCapture() {
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    // This clears the sink instead of putting back an earlier one, so two captures cannot be
    // nested: the end of the inner one would also silence the outer.
    ~LogCapture() { platform::setLogSink(nullptr); }
    // Matches any part of a line, so callers can pass just the stable piece of a message.
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The "qvMsgIsoTilesChanged" and "qvMsgMapSegmentLoaded" events, in order.
struct MapEvents : platform::Object {
    // The broadcaster gets the listener as the owner of both registrations, and the test has to
    // hold the returned pointer for as long as it wants events.
    static std::shared_ptr<MapEvents> listen() {
        auto e = std::make_shared<MapEvents>();
        auto& b = QVBroadcaster::sharedInstance();
        b.addEventListener(&MapEvents::onTiles, e, QVMsgTilesChangedEvent::kType);
        // The lambda holds the listener weakly. A strong pointer inside it would let a stored
        // callback keep its own owner alive after the test dropped it.
        std::weak_ptr<MapEvents> weak = e;
        b.addEventListener([weak](const std::shared_ptr<QVEvent>&) {
            if (auto s = weak.lock()) s->order.push_back("loaded");
        }, e, "qvMsgMapSegmentLoaded");
        return e;
    }
    // The event is kept for its corners, and a word goes into `order`, which the loaded listener
    // shares, so a test can check how the two kinds interleave.
    void onTiles(const std::shared_ptr<QVMsgTilesChangedEvent>& e) {
        tiles.push_back(e);
        order.push_back("tiles");
    }
    std::vector<std::shared_ptr<QVMsgTilesChangedEvent>> tiles;
    std::vector<std::string> order;
};

// `extra` is pasted in straight after the radius, so it has to start with its own comma, as in `,
// "guild_id": "g1"`. The doubled braces are how fmt prints single ones. In these tests player
// "1001" is the local player and the default "2002" is someone else.
std::string townJson(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t radius, const char* player = "2002",
                     const char* cls = "QVWorldTownModel", const std::string& extra = "") {
    return fmt::format(R"({{"_explicitType": "{}", "town_id": {}, "player_id": "{}", "hex_x": {}, "hex_y": {}, "type": 1, "radius": {}{}}})",
                       cls, id, player, x, y, radius, extra);
}

// `townId` comes last, so a caller that sets it must also spell out the player and the class. The
// tests below use type 12005 for command centres and 12003 for barracks.
std::string buildingJson(std::int32_t id, std::int32_t type, std::int32_t x, std::int32_t y, const char* player = "2002",
                         const char* cls = "QVWorldBuildingModel", std::int32_t townId = 1) {
    return fmt::format(R"({{"_explicitType": "{}", "building_id": {}, "building_type": {}, "hex_x": {}, "hex_y": {}, "town_id": {},
                           "player_id": "{}", "upgrade_rank": 1}})",
                       cls, id, type, x, y, townId, player);
}

// Builds the part of a map reply that lists limited patches, each given as x, y, resource type and
// level. Coordinates are those of the world, not offsets within a segment.
Value limited(std::vector<std::tuple<int, int, int, int>> patches) {
    platform::Array list;
    for (auto [x, y, type, level] : patches) {
        auto r = QVResourceRecord::create();
        r->hexX = x;
        r->hexY = y;
        r->resourceType = type;
        r->patchLevel = level;
        list.emplace_back(r);
    }
    platform::Dictionary d;
    d.set("limited_resources", Value(std::move(list)));
    return Value(std::move(d));
}

// Several settings here are static and outlive a test: the dirty rectangle, the offline switch and
// the reachability hook. SetUp puts them in a known state and TearDown undoes it, so a new static
// used by the map code needs both halves.
class MapRoad : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        QVTimerManager::setTimerManager(timers);  // segments' timers run on the test's clock
        // Tiles changed by an earlier test would otherwise stretch the rectangle of the first
        // event posted in this one.
        QVTile::resetDirtyRectangle();
        QVDynamicMapDataSegment::offline() = true;
        savedReachable = QVDynamicMapDataSegment::networkReachable();
        // The hook reads `reachable` each time it is called, so a test can cut the network halfway
        // through. It captures the fixture, which is why TearDown must put the saved hook back
        // before the fixture goes.
        QVDynamicMapDataSegment::networkReachable() = [this] { return reachable; };
        world = fixtureWorld("small");
        ASSERT_TRUE(world);
    }
    void TearDown() override {
        // The source goes first, while the hooks and the model are still in place, because
        // destroying it releases its segments and stops their timers.
        source.reset();
        QVDynamicMapDataSegment::offline() = false;
        QVDynamicMapDataSegment::networkReachable() = savedReachable;
        QVTile::resetDirtyRectangle();
        ModelTest::TearDown();
    }
    // `n` is the number of hexes along a segment's side and `cache` the number of segments kept.
    // With the default 20, hexes 0 to 19 fall in segment 0 and hex 20 in segment 1. Sync is
    // switched on because a segment with sync off merely restarts its timer instead of asking for
    // data.
    std::shared_ptr<QVMapDataSource> makeSource(std::int32_t n = 20, std::int32_t cache = 81) {
        source = QVMapDataSource::initWithWorld(world, n, cache);
        source->setMapSyncEnabled(true);
        return source;
    }
    void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("qvMsgPreRender")); }

    std::shared_ptr<QVWorld> world;
    std::shared_ptr<QVMapDataSource> source;
    std::function<bool()> savedReachable;
    bool reachable = true;
};

// --- bounds ---------------------------------------------------------------------------------------

TEST(WorldBounds, CircularAndRectangularChecks) {
    struct Case {
        const char* name;
        float radius;
        bool bounce;
        QVBoundsPoint p, v, wantP, wantV;
    };
    // With radius 10, a position of (20, 0) is pulled back to (10, 0) and the outward velocity (3,
    // 0) is removed, while (4, 0) at (0, -20) runs along the circle and stays. A point exactly on
    // the circle is not outside, so even its outward velocity survives. With radius -5 the point
    // (3, 4), at distance 5, is scaled by -5 / 5 and lands on (-3, -4); the centre has no
    // direction to scale along and stays put.
    const Case cases[] = {
        {"on the circle", 10, true, {10, 0}, {5, 1}, {10, 0}, {5, 1}},
        {"outward velocity", 10, true, {20, 0}, {3, 0}, {10, 0}, {0, 0}},
        {"tangential velocity", 10, true, {0, -20}, {4, 0}, {0, -10}, {4, 0}},
        {"no bounce", 10, false, {20, 0}, {3, 0}, {20, 0}, {3, 0}},
        {"negative radius at the centre", -5, true, {0, 0}, {1, 1}, {0, 0}, {1, 1}},
        {"negative radius elsewhere", -5, true, {3, 4}, {0, 0}, {-3, -4}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto b = QVCircularWorldBounds::initWithRadius(c.radius, 0, 0, c.bounce);
        QVBoundsPoint p = c.p, v = c.v;
        // Position and velocity are changed in place, hence the copies of the constant row. The
        // result is true in each row, including those where nothing moves, so it does not tell
        // whether a correction was made.
        EXPECT_TRUE(b->boundsCheckWithPosition(p, v));
        EXPECT_NEAR(p.x, c.wantP.x, 1e-5) << c.name;
        EXPECT_NEAR(p.y, c.wantP.y, 1e-5) << c.name;
        EXPECT_NEAR(v.x, c.wantV.x, 1e-5) << c.name;
        EXPECT_NEAR(v.y, c.wantV.y, 1e-5) << c.name;
    }
    // The velocity is what gets compared, since NaN equals nothing, not even itself, and an
    // equality check on the position would fail regardless.
    QVBoundsPoint nanP{std::nanf(""), 0}, nanV{1, 1};
    QVCircularWorldBounds::initWithRadius(10, 0, 0, true)->boundsCheckWithPosition(nanP, nanV);
    EXPECT_EQ(nanV.x, 1) << "a NaN position changes nothing";

    // Each axis is handled by itself. x = -3 is moved to 0 and keeps its velocity 2, which already
    // leads back inside; y = 7 is moved to 5 and loses its velocity 1, which leads further out.
    auto r = QVRectangularWorldBounds::initWithBounds(0, 0, 10, 5);
    QVBoundsPoint p{-3, 7}, v{2, 1};
    r->boundsCheckWithPosition(p, v);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(v.x, 2) << "left of the rectangle, moving right: the velocity stays";
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(v.y, 0) << "below, moving further out: stopped";
}

TEST(WorldBounds, CameraMovesThroughItsBoundsAndShowsHexesAroundItself) {
    auto camera = QVCamera::initWithScreenWidth(480, 320);
    // The circle is centred on (5, 0), so its rightmost point is 5 + 10 = 15, and that is where a
    // move to 45 ends.
    camera->setWorldBounds(QVCircularWorldBounds::initWithRadius(10, 5, 0, true));
    camera->moveCamera({45, 0});
    EXPECT_NEAR(camera->position().x, 15, 1e-5);
    camera->moveCamera({5, 0});
    // The checks ask for a minimum spread around the camera instead of exact edges, which depend
    // on the screen size and the scale.
    const QVHexRect r = camera->visibleRectangle();
    EXPECT_LE(r.minX, 5 - 2);
    EXPECT_GE(r.maxX, 5 + 2);
    EXPECT_LT(r.minY, 0);
    EXPECT_GT(r.maxY, 0);
}

// --- tiles ----------------------------------------------------------------------------------------

TEST_F(MapRoad, TileChangesOfAFrameGoOutAsOneEvent) {
    auto events = MapEvents::listen();
    auto a = QVTile::initWithHexX(3, -2, 0, {}, world.get());
    auto b = QVTile::initWithHexX(-4, 5, 0, {}, world.get());
    auto c = QVTile::initWithHexX(1, 9, 0, {QVResourceType::Iron, 2, false}, world.get());
    a->setResource({QVResourceType::Iron, 1, false});
    b->setIsLoading(true);  // the current value still marks the hex
    c->setResource({QVResourceType::Iron, 2, false});  // the same resource: nothing
    c->setResource({QVResourceType::Iron, 2, true});   // only the flag: a change
    // Called directly, without a rendered frame, to send what has been collected so far and start
    // afresh.
    QVTile::onPreRender();
    ASSERT_EQ(events->tiles.size(), 1u);
    // The corners are the smallest and largest x and y taken separately over (3, -2), (-4, 5) and
    // (1, 9). That gives (-4, -2) and (3, 9), neither of which is a changed hex, so listeners must
    // expect unchanged hexes inside the rectangle.
    EXPECT_EQ(events->tiles[0]->topLeft(), (QVHexPair{-4, -2}));
    EXPECT_EQ(events->tiles[0]->bottomRight(), (QVHexPair{3, 9}));
    QVTile::onPreRender();
    EXPECT_EQ(events->tiles.size(), 1u) << "a frame without changes posts nothing";
    // This equals the resource set just before the first event, flag included, so it must not mark
    // the hex again.
    c->setResource({QVResourceType::Iron, 2, true});
    QVTile::onPreRender();
    EXPECT_EQ(events->tiles.size(), 1u);
}

TEST_F(MapRoad, InsideTheWorldIsStrictlyWithinTheNaturalRadius) {
    auto w = QVWorld::create();
    w->radius = 2;  // natural radius sqrt(3), the distance of hex (1, 1) from (0, 0)
    w->originX = 0;
    // The two values have to be equal to the last bit. Otherwise rounding, and not the strict
    // comparison, would decide whether hex (1, 1) counts as inside.
    ASSERT_EQ(qv_hex_distance(0, 0, 1, 1), w->radiusNaturalWorldCoords());
    EXPECT_FALSE(QVTile::initWithHexX(1, 1, 0, {}, w.get())->isInsideBounds());
    EXPECT_TRUE(QVTile::initWithHexX(1, 0, 0, {}, w.get())->isInsideBounds());
    EXPECT_FALSE(QVTile::initWithHexX(0, 0, 0, {}, nullptr)->isInsideBounds()) << "no world: radius 0";
    auto t = QVTile::initWithHexX(0, 0, 0, {}, w.get());
    EXPECT_TRUE(t->isLoading());
    EXPECT_EQ(t->description(), "Loading");
    // While a tile is loading its description is just "Loading", so the flag has to be cleared
    // before the resource can show.
    t->setIsLoading(false);
    t->setResource({QVResourceType::Oil, 3, false});
    EXPECT_EQ(t->description(), "{\nresource: 2 3\nterrain: plain\n}");
}

TEST_F(MapRoad, AttackTypeRowsAndDeletedBuildings) {
    auto held = EventLog::listen();  // the live index is weak: the events keep the towns
    localPlayer->guild = "g1";
    apply("{\"world_towns\": [" + townJson(1, 0, 0, 1, "1001", "QVWorldTownModel") + ", " +
              townJson(2, 10, 0, 1, "2002", "QVWorldTownModel", R"(, "guild_id": "g1")") + ", " + townJson(3, 20, 0, 1) + "]," +
              "\"world_buildings\": [" + buildingJson(11, 12005, 0, 0, "1001", "QVWorldBuildingModel", 1) + ", " +
              buildingJson(12, 12003, 1, 0, "1001", "QVWorldBuildingModel", 1) + ", " + buildingJson(13, 12005, 10, 0, "2002", "QVWorldBuildingModel", 2) +
              ", " + buildingJson(14, 12005, 20, 0, "2002", "QVWorldBuildingModel", 3) + ", " +
              buildingJson(15, 12003, 21, 0, "2002", "QVWorldBuildingModel", 3) + "]}",
          qvservicetype::kGetMapData);
    // If a record were refused or dropped, its rows below would test a tile without that town or
    // building and fail in a confusing way, so the lookups are checked first.
    ASSERT_TRUE(QVTown::townForHexX(10, 0));
    ASSERT_TRUE(QVTown::townForHexX(20, 0));
    ASSERT_TRUE(QVBuilding::buildingForHexX(21, 0));
    struct Row {
        int x, y;
        bool withTown;
        QVTileResource resource;
        QVAttackType want;
    };
    using K = QVAttackType;
    const Row rows[] = {{0, 0, true, {}, K::Move},    {1, 0, true, {}, K::None},          {10, 0, true, {}, K::Reinforce},
                        {20, 0, true, {}, K::Capture}, {21, 0, true, {}, K::Attack},       {40, 0, false, {}, K::BuildOutpost},
                        {41, 0, true, {QVResourceType::Titanium, 1, true}, K::AttackPatch}, {42, 0, true, {}, K::None}};
    for (const auto& row : rows) {
        auto tile = QVTile::initWithHexX(row.x, row.y, 0, row.resource, world.get());
        tile->setBuilding(QVBuilding::buildingForHexX(row.x, row.y));
        // Rounding x down to a multiple of ten finds the town a building belongs to: 21 gives 20
        // and 1 gives 0. Rows from 40 on have no town of their own, so 41 and 42 borrow the enemy
        // town at 20. This works because the town is set on the tile by hand, whatever its
        // distance.
        auto town = QVTown::townForHexX(row.x >= 40 ? 0 : row.x - row.x % 10, 0);
        if (row.withTown) tile->setTown(row.x >= 40 ? QVTown::townForHexX(20, 0) : town);
        EXPECT_EQ(tile->getAttackType(), row.want) << row.x;
    }
    auto tile = QVTile::initWithHexX(1, 0, 0, {}, world.get());
    tile->setBuilding(QVBuilding::buildingForHexX(1, 0));
    ASSERT_TRUE(tile->building());
    // Setting the building marked this hex. Sending that change before the listener exists makes
    // sure the event counted below comes from the deletion alone.
    QVTile::onPreRender();
    auto events = MapEvents::listen();
    // The test does not touch the tile here. The record has to find its way through the model to
    // the tile, which drops its building and marks its hex.
    apply(R"({"deleted_building": {"_explicitType": "QVDeletedBuildingModel", "building_id": 12, "hex_x": 1, "hex_y": 0}})",
          qvservicetype::kOrdinary);
    EXPECT_FALSE(tile->building());
    QVTile::onPreRender();
    ASSERT_EQ(events->tiles.size(), 1u);
    EXPECT_EQ(events->tiles[0]->topLeft(), (QVHexPair{1, 0}));
}

// Every kind an army order can take, from town and building records, with the hexes where the
// answer is easy to get wrong: an ally's ordinary building, a command centre whose town has not
// reached the tile, a patch in the player's own town, a patch outside any town.
TEST_F(MapRoad, EachHexKindFromItsRecords) {
    auto held = EventLog::listen();
    localPlayer->guild = "g1";
    apply("{\"world_towns\": [" + townJson(1, 0, 0, 2, "1001") + ", " + townJson(2, 10, 0, 2, "2002", "QVWorldTownModel", R"(, "guild_id": "g1")") +
              ", " + townJson(3, 20, 0, 2) + "], \"world_buildings\": [" + buildingJson(11, 12005, 0, 0, "1001", "QVWorldBuildingModel", 1) + ", " +
              buildingJson(12, 12003, 1, 0, "1001", "QVWorldBuildingModel", 1) + ", " + buildingJson(13, 12005, 10, 0, "2002", "QVWorldBuildingModel", 2) +
              ", " + buildingJson(16, 12003, 11, 0, "2002", "QVWorldBuildingModel", 2) + ", " +
              buildingJson(14, 12005, 20, 0, "2002", "QVWorldBuildingModel", 3) + ", " +
              buildingJson(15, 12003, 21, 0, "2002", "QVWorldBuildingModel", 3) + "]}",
          qvservicetype::kGetMapData);
    using K = QVAttackType;
    const QVTileResource patch{QVResourceType::Iron, 2, false};
    struct Row {
        const char* what;
        int x;
        int townAt;  // the town put on the tile, by its hex; -1 for none
        QVTileResource resource;
        K want;
    };
    // The order of the checks shows in the overlaps. A building wins over a patch, so barracks
    // standing on one give Attack. A patch counts just where the tile has a town, whoever owns it;
    // without a town it is ground for an outpost. The alliance is read from the tile's town, so
    // the same allied command centre changes from Reinforce to Capture when that town is absent.
    const Row rows[] = {
        {"own command centre", 0, 0, {}, K::Move},
        {"own barracks", 1, 0, {}, K::None},
        {"allied command centre", 10, 10, {}, K::Reinforce},
        {"allied barracks", 11, 10, {}, K::Attack},
        {"allied command centre before its town reached the tile", 10, -1, {}, K::Capture},
        {"enemy command centre", 20, 20, {}, K::Capture},
        {"enemy barracks", 21, 20, {}, K::Attack},
        {"enemy barracks on a patch", 21, 20, patch, K::Attack},
        {"patch in the enemy's town", 22, 20, patch, K::AttackPatch},
        {"patch in the player's own town", 2, 0, patch, K::AttackPatch},
        {"bare hex of a town", 22, 20, {}, K::None},
        {"patch outside any town", 40, -1, patch, K::BuildOutpost},
        {"empty hex", 41, -1, {}, K::BuildOutpost},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto tile = QVTile::initWithHexX(row.x, 0, 0, row.resource, world.get());
        tile->setBuilding(QVBuilding::buildingForHexX(row.x, 0));
        if (row.townAt >= 0) {
            auto town = QVTown::townForHexX(row.townAt, 0);
            // A missing town must stop the test, because a null one would quietly turn the row
            // into a case without a town.
            ASSERT_TRUE(town);
            tile->setTown(town);
        }
        EXPECT_EQ(tile->getAttackType(), row.want);
    }
}

TEST_F(MapRoad, StaticRowsByDistance) {
    // The three tiles differ in distance from the centre: 10, 100 and 5000. The numbers expected
    // below come from the static tables loaded for the tests, so they change together with that
    // data. The last tile lies beyond the rows and has no unit at all.
    auto near = QVTile::initWithHexX(10, 0, 0, {}, world.get());
    auto mid = QVTile::initWithHexX(100, 0, 0, {}, world.get());
    ASSERT_EQ(near->npcUnits().size(), 1u);
    EXPECT_EQ(near->primaryNpcUnit()->unitId, 3);
    EXPECT_EQ(near->npcUnitsTotalCount(), 500);
    EXPECT_EQ(mid->npcUnitsTotalCount(), 200);
    EXPECT_EQ(near->outpostTeleportLevelRestriction(), 40);
    EXPECT_EQ(mid->outpostTeleportLevelRestriction(), 20);
    EXPECT_FALSE(QVTile::initWithHexX(5000, 0, 0, {}, world.get())->primaryNpcUnit());
}

// --- static source --------------------------------------------------------------------------------

TEST_F(MapRoad, StaticSourceFillsRowByRowAndLeavesEmptyRectanglesAlone) {
    auto s = QVStaticMapDataSource::initWithWorld(world);
    std::vector<std::shared_ptr<QVTile>> tiles(6);
    // Both corners are included, so x from -1 to 1 and y from 4 to 5 make 3 * 2 = 6 tiles, exactly
    // the size of the array. Index 4 is then x = -1 + 4 % 3 = 0 and y = 4 + 4 / 3 = 5.
    s->fillOutArrayOfTiles(tiles, {-1, 4}, {1, 5});
    // Unlike the fill above, this call takes a corner with a width and a height.
    const auto rect = s->data()->tilesInRectangle(-1, 4, 3, 2);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(tiles[i]);
        EXPECT_EQ(tiles[i]->hexX(), -1 + i % 3);
        EXPECT_EQ(tiles[i]->hexY(), 4 + i / 3);
        EXPECT_EQ(tiles[i]->terrain(), rect->records[i].terrain);
    }
    auto kept = tiles[0];
    // With inclusive corners the width is 4 - 5 + 1 = 0.
    s->fillOutArrayOfTiles(tiles, {5, 5}, {4, 5});
    EXPECT_EQ(tiles[0], kept) << "zero width";
    // This asks for 10 * 10 = 100 tiles in an array of 6, and writing any of them past the end
    // would corrupt memory.
    s->fillOutArrayOfTiles(tiles, {0, 0}, {9, 9});
    EXPECT_EQ(tiles[0], kept) << "a rectangle larger than the array is refused";
}

TEST_F(MapRoad, VerifierWritesTheServerViewWithinItsChunk) {
    qvtest::TempDir dir;
    // The data directory is shared by the whole process, so the old one is kept and put back at
    // the end.
    const auto savedDataDir = platform::Paths::dataDir();
    platform::Paths::setDataDir(dir.path());
    LogCapture log;
    auto v = std::make_shared<QVMapVerifier>();
    v->world = world;
    platform::Array hexes;
    hexes.push_back(xkDecodeJsonValue(R"({"x": -100, "y": -100, "t": 3, "rid": 2, "rl": 4})"));
    hexes.push_back(xkDecodeJsonValue(R"({"x": -99, "y": -100, "t": 0, "rid": 3, "rl": 1})"));
    hexes.push_back(xkDecodeJsonValue(R"({"x": 500, "y": 0, "t": 0, "rid": 1, "rl": 1})"));  // outside the chunk
    hexes.push_back(xkDecodeJsonValue(R"({"t": 0})"));                                       // no coordinates
    platform::Dictionary reply;
    reply.set("hexes", Value(std::move(hexes)));
    // The four numbers are x, y, width and height, so the chunk runs from -100 to -1 on both axes
    // and holds 10000 hexes.
    platform::Array rect{Value(-100), Value(-100), Value(100), Value(100)};
    v->processResponse(Value(std::move(reply)), Value(rect));
    // A reply without a usable list still writes the chunk, with each of its hexes as unseen.
    v->processResponse(xkDecodeJsonValue(R"({"hexes": "no list"})"), Value(rect));
    v->syncFile();
    const std::string text = qvtest::fileText(dir / "Documents" / "map_data_server.txt");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The first reply writes its 3 hexes with coordinates, then the 9998 of the chunk it did not
    // mention: (500, 0) is written but fills no place in the chunk, and the entry without
    // coordinates gives no line. The second reply adds the full 10000.
    ASSERT_EQ(lines.size(), 3u + 9998u + 10000u);
    // The columns are x, y, resource, level, buildable and inside the world. Terrain 3 gives 0 for
    // buildable where terrain 0 gives 1. The last column is 0 because hex (-100, -100) is about
    // 173 from the centre, while a world of radius 150 reaches 150 * sqrt(3) / 2, about 130.
    EXPECT_EQ(lines[0], "-100,-100,o,4,0,0");
    EXPECT_EQ(lines[1], "-99,-100,0,1,1,0") << "titanium is written as 0";
    EXPECT_EQ(lines[2], "500,0,i,1,1,0");
    EXPECT_EQ(lines[3], "-98,-100,0,0,1,0") << "unseen hexes follow, row by row";
    // The last 100 lines of the first reply are the row y = -1, which starts at x = -100. That hex
    // is about 100.5 from the centre and so inside.
    EXPECT_EQ(lines[3 + 9998 - 100], "-100,-1,0,0,1,1");
    EXPECT_EQ(lines.back(), "-1,-1,0,0,1,1");
    EXPECT_TRUE(log.has("Out of range error"));
    platform::Paths::setDataDir(savedDataDir);
}

// --- segments and the cache -----------------------------------------------------------------------

TEST_F(MapRoad, SegmentsOfHexesAndTheCacheLimit) {
    makeSource();
    struct Case {
        int x, y, sx, sy;
    };
    // Segments come from division rounded down, not towards zero: -1 and -20 both belong to
    // segment -1 and -21 starts segment -2. Rounding towards zero would put -1 into segment 0
    // along with 1.
    for (const Case c : {Case{-1, 0, -1, 0}, Case{-20, 0, -1, 0}, Case{-21, 0, -2, 0}, Case{19, 39, 0, 1}, Case{20, -40, 1, -2}}) {
        auto s = source->getSegmentAtHexX(c.x, c.y, true);
        EXPECT_EQ(s->segmentX(), c.sx) << c.x;
        EXPECT_EQ(s->segmentY(), c.sy) << c.y;
        EXPECT_EQ(source->getTileAtHex(c.x, c.y)->hexCoord(), (QVHexCoord{c.x, c.y}));
    }
    LogCapture log;
    // x from 0 to 200 touches segments 0 to 10 and y from 0 to 199 touches 0 to 9. Those 110
    // segments exceed the limit of 81, so the array comes back in its full size with null in each
    // place, and callers have to check the tiles they read.
    auto big = source->getTilesInRange({0, 0}, {200, 199});  // 11 x 10 segments
    EXPECT_TRUE(log.has(QVMapDataSource::kCacheTooSmallLog));
    ASSERT_EQ(big->tilesWidth(), 201);
    for (int i = 0; i < 201 * 200; ++i) ASSERT_EQ(big->tiles()[i], nullptr);

    // The first range is reversed by one and has width 0. The second has a width of 2 to the power
    // of 32, which no 32-bit integer can hold, so the size must be checked before it is used to
    // allocate or loop.
    for (auto [from, to] : {std::pair{QVHexCoord{5, 5}, QVHexCoord{4, 5}},
                            std::pair{QVHexCoord{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
                                      QVHexCoord{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}}}) {
        // Without this, a message from the range before would satisfy the check below.
        log.lines.clear();
        auto empty = source->getTilesInRange(from, to);
        EXPECT_EQ(empty->tilesWidth() * empty->tilesHeight(), 0);
        EXPECT_FALSE(log.lines.empty());
    }
}

TEST_F(MapRoad, TileArraysKeepTheirSegmentsPastEviction) {
    makeSource(20, 1);
    // The range crosses zero on both axes, hence two segments each way. It is refused as a whole,
    // so even hex (0, 0) has no tile.
    auto array = source->getTilesInRange({-5, -5}, {5, 5});  // needs 4 segments, the cache holds 1
    EXPECT_EQ(array->tileAtHexX(0, 0), nullptr);
    array = source->getTilesInRange({2, 3}, {7, 9});
    // A plain pointer, good for as long as `array` lives, since the cache is about to drop the
    // segment it came from.
    QVTile* tile = array->tileAtHexX(7, 9);
    ASSERT_TRUE(tile);
    source->getTileAtHex(100, 100);  // evicts the array's segment
    EXPECT_EQ(source->cachedSegmentCount(), 1u);
    EXPECT_EQ(tile->hexX(), 7) << "the array holds the evicted segment's tiles";
    EXPECT_EQ(array->tileAtHexX(2, 3)->hexY(), 3);
}

TEST_F(MapRoad, CollidingKeysNeverAnswerAnotherSegmentsTiles) {
    makeSource();
    // qv_segment_key(5000, 0) == qv_segment_key(-5000, 1)
    ASSERT_EQ(qv_segment_key(5000, 0), qv_segment_key(-5000, 1));
    // With 20 hexes to a side, x = 100000 is segment 5000 and x = -100000 is segment -5000, with y
    // = 20 in row 1. The two share one key, so finding the key is not enough and the segment's own
    // coordinates must match. The first hex is asked for again afterwards because the second
    // segment may have taken its place.
    auto a = source->getTileAtHex(100000, 0);
    auto b = source->getTileAtHex(-100000, 20);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->hexCoord(), (QVHexCoord{-100000, 20}));
    EXPECT_EQ(source->getTileAtHex(100000, 0)->hexCoord(), (QVHexCoord{100000, 0}));
}

TEST_F(MapRoad, RepliesClearTownsAndSwapLimitedPatchesAfterTheLoadedEvent) {
    makeSource();
    auto segment = source->getSegmentAtHexX(0, 0, true);  // offline: answered at once
    auto tile = source->getTileAtHex(3, 4);
    EXPECT_FALSE(tile->isLoading());
    // Type 3 is titanium, and the patch arrives with its limited flag set. The other patch, at x =
    // 25, lies outside this segment, which covers x from 0 to 19.
    segment->serviceDidFinishGetMapDataWithResult(limited({{3, 4, 3, 2}, {25, 4, 4, 1}}));
    EXPECT_EQ(tile->resource(), (QVTileResource{QVResourceType::Titanium, 2, true}));

    apply("{\"world_towns\": [" + townJson(7, 10, 10, 1) + "]}", qvservicetype::kOrdinary);
    auto townTile = source->getTileAtHex(10, 11);
    ASSERT_TRUE(townTile->town());

    // A value no tile holds, so the check below also fails if the callback does not run.
    QVTileResource seenAtLoaded{qvResourceTypeFromWire(-1), -1, false};
    // The probe serves as the listener's owner and must stay alive through the sync. The callback
    // writes to locals of this test by reference.
    auto probe = std::make_shared<platform::Object>();
    QVBroadcaster::sharedInstance().addEventListener(
        [&](const std::shared_ptr<QVEvent>&) { seenAtLoaded = tile->resource(); }, probe, "qvMsgMapSegmentLoaded");
    source->syncNow();  // re-requests; the empty reply clears the old town and the vanished patch
    EXPECT_EQ(seenAtLoaded, (QVTileResource{QVResourceType::Titanium, 2, true})) << "the loaded event comes before the patches change";
    EXPECT_EQ(tile->resource(), (QVTileResource{}));
    EXPECT_FALSE(townTile->town());
}

TEST_F(MapRoad, OwnTownsStayAndDownloadsReachOnlyCachedSegments) {
    makeSource();
    // The town stands at the edge, with radius 2 reaching from segment 0 into segment 1. It
    // arrives before either segment exists, so each has to pick up the player's own towns when it
    // is created.
    apply("{\"player_towns\": [" + townJson(1, 19, 5, 2, "1001", "QVPlayerTownModel") + "]}", qvservicetype::kLoadGame);
    ASSERT_EQ(localPlayer->towns().size(), 1u);
    auto a = source->getSegmentAtHexX(0, 0, true);
    auto b = source->getSegmentAtHexX(20, 0, true);
    EXPECT_EQ(source->getTileAtHex(19, 5)->town(), localPlayer->towns()[0]);
    EXPECT_EQ(source->getTileAtHex(21, 5)->town(), localPlayer->towns()[0]) << "both segments mark their own hexes";
    EXPECT_TRUE(source->getTileAtHex(17, 5)->town());
    // Steps on this grid add up when both offsets have the same sign, and the larger one counts
    // when the signs differ. That is why the corners of the square around a town are not all
    // covered.
    EXPECT_FALSE(source->getTileAtHex(16, 5)->town()) << "three steps away";
    EXPECT_TRUE(source->getTileAtHex(21, 3)->town()) << "(2, -2) is two steps away";
    EXPECT_FALSE(source->getTileAtHex(21, 7)->town()) << "(2, 2) is four steps away";
    source->syncNow();
    EXPECT_EQ(source->getTileAtHex(21, 5)->town(), localPlayer->towns()[0]) << "a reply without towns re-adds the own ones";

    // A world town far away, with a radius that would loop for ever, and one near uncached hexes.
    const std::size_t cached = source->cachedSegmentCount();
    // Marking has to go over the cached segments and not over the town's radius. The huge radius
    // would otherwise take for ever, and the town at (500, 500) would create segments nobody asked
    // for.
    apply("{\"world_towns\": [" + townJson(8, 5, 5, 2000000000) + ", " + townJson(9, 500, 500, 1) + ", " + townJson(10, 1, 1, -7) + "]}",
          qvservicetype::kOrdinary);
    EXPECT_EQ(source->cachedSegmentCount(), cached) << "no segment is created for downloads";
    // Hex (39, 19) is the far corner of the second cached segment, so the whole of both was
    // reached.
    EXPECT_EQ(source->getTileAtHex(39, 19)->town(), QVTown::townForHexX(5, 5)) << "the huge town covers the cached squares";
}

TEST_F(MapRoad, SyncTimerFloorAndOneSkippedUnreachableTick) {
    auto props = QVSharedGameProperties::create();
    // 30 s is below the least interval allowed, so the timer checked further down gets 60 s.
    props->mapSyncInterval = Value(30);
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    makeSource();
    // The segment has to touch this rectangle, or the end of its timer would drop it instead of
    // asking again.
    source->setRectangleToKeepAlive({0, 0, 10, 10});
    auto segment = source->getSegmentAtHexX(0, 0, true);
    auto events = MapEvents::listen();
    ASSERT_TRUE(segment->getMapDataTimer());
    EXPECT_DOUBLE_EQ(segment->getMapDataTimer()->totalDuration(), 60.0);
    advance(59);
    EXPECT_TRUE(events->order.empty());
    advance(1.1);
    EXPECT_EQ(events->order, std::vector<std::string>{"loaded"}) << "re-requested after 60 s";

    reachable = false;
    LogCapture log;
    // One tick may be skipped for lack of a network, and the skip starts the timer again. The next
    // tick goes ahead although the hook still says no, and offline mode answers it.
    advance(60.1);
    EXPECT_EQ(events->order.size(), 1u);
    EXPECT_TRUE(log.has("Network is not reachable, skip get_map_data (1/1) for segmet [0,0]"));
    advance(60.1);
    EXPECT_EQ(events->order.size(), 2u) << "the second unreachable tick syncs";

    source->setMapSyncEnabled(false);
    segment->syncNow();
    EXPECT_EQ(events->order.size(), 2u) << "sync disabled: the timer only restarts";
    ASSERT_TRUE(segment->getMapDataTimer());

    // Sync and network are both restored so that the rectangle is the sole reason left for the
    // segment to go.
    source->setMapSyncEnabled(true);
    reachable = true;
    source->setRectangleToKeepAlive({100, 100, 120, 120});
    advance(60.1);
    EXPECT_EQ(source->cachedSegmentCount(), 0u) << "outside the keep-alive rectangle: the segment leaves";
    EXPECT_TRUE(segment->isReleased());
}

TEST_F(MapRoad, ReleasedSegmentsIgnoreTheirTimersAndLateReplies) {
    makeSource(20, 1);
    // Offline mode has already answered this segment, so it holds a running sync timer when the
    // error is fed in by hand. Both timers must be gone once it expires.
    auto failed = source->getSegmentAtHexX(0, 0, true);
    failed->serviceDidFinishGetMapDataWithError("SERVER_ERROR");
    ASSERT_TRUE(failed->errorTimer());
    advance(59);
    EXPECT_EQ(source->cachedSegmentCount(), 1u);
    advance(1.1);
    EXPECT_EQ(source->cachedSegmentCount(), 0u) << "a failed request expires the segment after 60 s";
    EXPECT_FALSE(failed->getMapDataTimer());

    auto evicted = source->getSegmentAtHexX(0, 0, true);
    evicted->serviceDidFinishGetMapDataWithError("SERVER_ERROR");
    // This keeps the segment at (40, 40) alive through its own ticks during the 120 s below, so
    // the count there speaks about the evicted one.
    source->setRectangleToKeepAlive({40, 40, 45, 45});
    auto other = source->getSegmentAtHexX(40, 40, true);  // evicts: both timers go
    EXPECT_TRUE(evicted->isReleased());
    EXPECT_FALSE(evicted->errorTimer());
    EXPECT_FALSE(evicted->getMapDataTimer());
    // The test still holds the evicted segment, much as a pending request might. The reply must
    // neither start a timer nor put the patch on the tile, or a segment outside the cache would go
    // on working.
    evicted->serviceDidFinishGetMapDataWithResult(limited({{1, 1, 3, 1}}));  // a late reply
    EXPECT_FALSE(evicted->getMapDataTimer());
    EXPECT_EQ(evicted->getTileAtHexX(1, 1)->resource().limited, false);
    advance(120);
    EXPECT_EQ(source->cachedSegmentCount(), 1u);
    EXPECT_EQ(source->getSegmentAtHexX(40, 40, false), other) << "the late segment is never re-inserted";
}

TEST_F(MapRoad, ReplacingTheSourceStopsItsSegments) {
    makeSource();
    auto segment = source->getSegmentAtHexX(0, 0, true);
    // The fixture held the last pointer, because the one returned by makeSource was dropped, so
    // this destroys the source. The segment outlives it through the test's own pointer.
    source.reset();
    EXPECT_TRUE(segment->isReleased());
    EXPECT_FALSE(segment->getMapDataTimer());
    // Two sync periods pass with no source left. A timer still running would call into the
    // destroyed object, so getting through this line is the check.
    advance(120);
}

}  // namespace
