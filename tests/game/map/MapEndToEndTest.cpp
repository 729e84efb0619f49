// The map data road against the development server: a log-in with the fixture world, the tiles
// of the home segment filled from get-map-data, re-syncs and failures on the manual clock, a
// rectangle outside the world, and the server-side map dump.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/ModelLoginTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/map/QVClientMapDump.h"
#include "game/map/QVMapDataSource.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"

using namespace logintest;

namespace {

class MapEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        QVTile::resetDirtyRectangle();
        savedReachable = QVDynamicMapDataSegment::networkReachable();
        QVDynamicMapDataSegment::networkReachable() = [] { return true; };
    }
    void TearDown() override {
        source.reset();
        QVMapVerifier::reset();
        QVDynamicMapDataSegment::networkReachable() = savedReachable;
        tearDownModel();
        QVTile::resetDirtyRectangle();
    }
    void logIn() {
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        ASSERT_TRUE(player->world()) << "the load-game reply carries the world";
        source = QVMapDataSource::initWithWorld(player->world(), 20, 81);
        source->setMapSyncEnabled(true);
        source->setRectangleToKeepAlive({-5, -5, 5, 5});
    }
    void advance(double seconds) {
        game.env.clock->advance(seconds);
        timers->advanceTime(seconds);
    }

    std::shared_ptr<QVMapDataSource> source;
    std::function<bool()> savedReachable;
};

}  // namespace

TEST_F(MapEndToEnd, TheHomeSegmentLoadsResyncsAndExpires) {
    logIn();
    control("DELETE", "requests");
    auto home = source->getTileAtHex(0, 0);
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isLoading());
    ASSERT_TRUE(runUntil([&] { return !home->isLoading(); }));
    const auto sent = bodiesWith("json_gateway", "get_map_data");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("method":"get_map_data","params":[[[0,0,20,20]]])"), std::string::npos) << sent[0];

    // The rival capital covers its seven hexes; its second building, the patch and the
    // stronghold are on their tiles; the own home town is there too.
    auto capital = source->getTileAtHex(5, 3)->town();
    ASSERT_TRUE(capital);
    EXPECT_EQ(capital->townId(), 501);
    int covered = 0;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) covered += source->getTileAtHex(x, y)->town() == capital;
    EXPECT_EQ(covered, 7);
    ASSERT_TRUE(source->getTileAtHex(6, 3)->building());
    EXPECT_EQ(source->getTileAtHex(6, 3)->building()->buildingId(), 50002);
    EXPECT_EQ(source->getTileAtHex(6, 3)->getAttackType(), QVAttackType::Attack);
    EXPECT_EQ(source->getTileAtHex(8, 2)->resource(), (QVTileResource{QVResourceType::Titanium, 1, true}));
    auto fort = source->getTileAtHex(10, 8)->town();
    ASSERT_TRUE(fort);
    EXPECT_TRUE(fort->isStronghold());
    EXPECT_EQ(home->town(), player->hometown());
    EXPECT_EQ(home->getAttackType(), QVAttackType::Move);

    // The next sync asks again after a minute.
    control("DELETE", "requests");
    advance(59.5);
    EXPECT_TRUE(bodiesWith("json_gateway", "get_map_data").empty());
    advance(1);
    EXPECT_EQ(waitForBodies(1, "json_gateway", "get_map_data").size(), 1u);
    auto segment = source->getSegmentAtHexX(0, 0, false);
    ASSERT_TRUE(runUntil([&] { return segment->getMapDataTimer() != nullptr; }));

    // Refused for another reason: the segment expires a minute later and a fresh one asks again.
    control("POST", "replies", R"({"service": "world.world", "method": "get_map_data", "reply": {"success": false, "reason": "SERVER_BUSY"}})");
    segment->syncNow();
    ASSERT_TRUE(runUntil([&] { return segment->errorTimer() != nullptr; }));
    advance(60.5);
    EXPECT_FALSE(source->getSegmentAtHexX(0, 0, false));
    EXPECT_TRUE(segment->isReleased());

    // A rectangle outside the world loads empty.
    auto outside = source->getTileAtHex(400, 0);
    ASSERT_TRUE(runUntil([&] { return !outside->isLoading(); }));
    EXPECT_FALSE(outside->town());
    EXPECT_FALSE(outside->isInsideBounds());
}

TEST_F(MapEndToEnd, TheServerDumpMatchesTheClientDumpsLayout) {
    logIn();
    const auto& logged = *player->world();
    auto world = QVWorld::create();
    world->radius = 50;  // chunks -1 .. 1
    world->terrainSeed = logged.terrainSeed;
    world->resourceArbitrationSeed = logged.resourceArbitrationSeed;
    world->resources = logged.resources;
    world->torii = logged.torii;
    auto verifier = QVMapVerifier::startWithWorld(world);
    ASSERT_TRUE(runUntil([&] { return verifier->hasSentLastRequest && verifier->outstandingRequests == 0; }));
    std::ifstream in(QVUtils::filePathForName(QVMapVerifier::kFileName));
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string header = qvClientMapDumpHeader(*world);
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    std::istringstream body(text.substr(header.size()));
    std::size_t lines = 0;
    bool patch = false;
    for (std::string l; std::getline(body, l);) {
        ++lines;
        patch |= l == "8,2,0,1,1,1";
    }
    EXPECT_EQ(lines, 9u * 100u * 100u);
    EXPECT_TRUE(patch) << "titanium is written as 0";
}
