// Live towns: replies of every service type, deletions, precedence as the delegates see it, the
// index by key and hex, strongholds, reserves, timers, tiles, sorting, the local player's own
// towns and the occupied-town manager.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/model/ModelTestSupport.h"
#include "game/model/QVOccupiedTownManager.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVWorldHex.h"

using platform::Value;
using namespace modeltest;

namespace {

// Builds the JSON text of one town record. The radius is fixed at 1 and `extra` is pasted in right
// after it, so a non-empty `extra` must begin with a comma, as in `, "morale": 7`. The doubled
// braces are fmt's escape for a single literal brace. Nothing is quoted or escaped, so the
// arguments must already be fit for JSON. The defaults describe a town of type 1 owned by player
// 1001, the local player.
std::string town(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t type = 1, const char* player = "1001",
                 const char* cls = "QVPlayerTownModel", const std::string& extra = "") {
    return fmt::format(R"({{"_explicitType": "{}", "town_id": {}, "player_id": "{}", "hex_x": {}, "hex_y": {}, "type": {}, "radius": 1{}}})",
                       cls, id, player, x, y, type, extra);
}

class LiveTowns : public ModelTest {
protected:
    // Listening starts with the fixture, before a test loads its towns. Tests that count events
    // after loadTwoTowns therefore clear the lists first.
    std::shared_ptr<EventLog> events = EventLog::listen();

    // Gives the local player town 1 at (0, 0) with type 2, which hometown() then returns, and town
    // 2 at (10, 10) with the default type 1. The ASSERT leaves only this helper: on failure the
    // calling test is marked failed but still runs on.
    void loadTwoTowns() {
        apply("{\"player_towns\": [" + town(1, 0, 0, 2) + ", " + town(2, 10, 10) + "]}", qvservicetype::kLoadGame);
        ASSERT_EQ(localPlayer->towns().size(), 2u);
    }
};

}  // namespace

TEST_F(LiveTowns, AFullListDeletesTheOwnTownsItLeavesOut) {
    loadTwoTowns();
    auto watcher = std::make_shared<Watcher>();
    localPlayer->addDelegate(watcher);
    auto home = localPlayer->hometown();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->townId(), 1);
    // The watcher is now registered twice, with the player and with the home town. Deleting town 1
    // reaches it by both ways and deleting town 2 only through the player, which makes the 2 + 1 =
    // 3 expected below.
    home->addDelegate(watcher);

    // An ordinary reply with a partial list deletes nothing.
    apply("{\"player_towns\": [" + town(2, 10, 10) + "]}", qvservicetype::kOrdinary);
    EXPECT_EQ(localPlayer->towns().size(), 2u);
    EXPECT_EQ(watcher->townDeletions, 0);

    // A list key that holds no list deletes nothing, even in a full list.
    apply(R"({"player_towns": "not a list"})", qvservicetype::kPlayerSync);
    EXPECT_EQ(localPlayer->towns().size(), 2u);

    events->townsChanged.clear();
    events->townsDownloaded.clear();
    // Here the list key is missing altogether, unlike the malformed list above. In a player sync
    // that counts as a list that names no town, so both towns go.
    apply("{}", qvservicetype::kPlayerSync);
    EXPECT_TRUE(localPlayer->towns().empty());
    EXPECT_EQ(watcher->townDeletions, 3) << "as the home town's delegate, and as the player's for both towns";
    EXPECT_TRUE(events->townsDownloaded.empty());
    // One event carries both removed towns; there is not one event for each town.
    ASSERT_EQ(events->townsChanged.size(), 1u);
    EXPECT_EQ(events->townsChanged[0]->towns().size(), 2u);
    // `home` still holds town 1, so this lookup fails because the index has dropped the town, not
    // because the object is gone.
    EXPECT_FALSE(QVTown::townForTownId(1, "1001"));
    EXPECT_FALSE(QVTown::townForHexX(10, 10));
}

TEST_F(LiveTowns, APoorerRecordForAnOwnTownChangesNothingButIsStillListed) {
    loadTwoTowns();
    auto home = localPlayer->hometown();
    auto held = home->model();
    auto watcher = std::make_shared<Watcher>();
    home->addDelegate(watcher);
    events->townsDownloaded.clear();

    // The same town comes back as a world record with type 1, while the record held is a player
    // town record with type 2. The held record must stay the very same object and the delegate
    // must hear nothing, yet the download event still lists the town.
    apply(R"({"world_towns": [)" + town(1, 0, 0, 1, "1001", "QVWorldTownModel") + "]}", qvservicetype::kGetMapData);
    EXPECT_EQ(home->model(), held);
    EXPECT_EQ(watcher->townChanges, 0);
    ASSERT_EQ(events->townsDownloaded.size(), 1u);
    EXPECT_EQ(events->townsDownloaded[0]->towns().front(), home);

    // A record of the player town class is rich enough to be taken, here under the singular key.
    // The delegate hears of it exactly once.
    apply("{\"player_town\": " + town(1, 0, 0, 2, "1001", "QVPlayerTownModel", R"(, "morale": 7)") + "}", qvservicetype::kOrdinary);
    EXPECT_EQ(watcher->townChanges, 1);
    EXPECT_EQ(home->morale(), 7);
}

TEST_F(LiveTowns, AbandoningPostsOnlyTheChangeAndSyncsTheMap) {
    loadTwoTowns();
    events->townsChanged.clear();
    events->townsDownloaded.clear();
    // The record names only the id and the owner, which is enough to find the town. The reply is
    // an ordinary one, so town 1, which it does not mention, stays.
    apply(R"({"abandoned_town": {"town_id": 2, "player_id": "1001"}})", qvservicetype::kOrdinary);
    EXPECT_TRUE(events->townsDownloaded.empty());
    ASSERT_EQ(events->townsChanged.size(), 1u);
    ASSERT_EQ(events->townsChanged[0]->towns().size(), 1u);
    EXPECT_EQ(events->townsChanged[0]->towns()[0]->townId(), 2);
    EXPECT_EQ(game->mapSyncs, 1);
    EXPECT_EQ(localPlayer->towns().size(), 1u);

    // The sync counter is not reset in between, so the value 1 still comes from the abandonment
    // above.
    apply(R"({"abandoned_town": {"town_id": 99, "player_id": "1001"}})", qvservicetype::kOrdinary);
    EXPECT_EQ(game->mapSyncs, 1) << "an unknown town changes nothing";
}

TEST_F(LiveTowns, MapDataRepliesCarryTheirTopLeft) {
    // The x and y at the top of the reply give the corner of the requested area. They are separate
    // from the town's own hex, (-15, 44), and the event must report the corner.
    apply(R"({"x": -20, "y": 40, "world_towns": [)" + town(3, -15, 44, 2, "2002", "QVWorldTownModel") + "]}",
          qvservicetype::kGetMapData);
    ASSERT_EQ(events->townsDownloaded.size(), 1u);
    EXPECT_TRUE(events->townsDownloaded[0]->isGetMapData());
    EXPECT_EQ(events->townsDownloaded[0]->getMapDataTopLeft(), (QVHexPair{-20, 40}));
    EXPECT_TRUE(localPlayer->towns().empty()) << "another player's town is not the local player's";
    EXPECT_TRUE(QVTown::townForHexX(-15, 44)->isHometown()) << "a world town of radius 2 counts as a home base";
}

// Both records have an empty player id. Neither is put in the index, and as no town is left to
// list, no download event is posted at all.
TEST_F(LiveTowns, RecordsWithoutAUsablePlayerIdAreRefused) {
    apply("{\"world_towns\": [" + town(4, 1, 1, 1, "", "QVWorldTownModel") + ", " + town(5, 2, 2, 1, "", "QVWorldTownModel") + "]}",
          qvservicetype::kGetMapData);
    EXPECT_FALSE(QVTown::townForHexX(1, 1));
    EXPECT_FALSE(QVTown::townForHexX(2, 2));
    EXPECT_TRUE(events->townsDownloaded.empty());
}

TEST_F(LiveTowns, TheIndexFollowsHexes) {
    // Two towns at one hex: the second makes the first's key forgotten.
    auto first = QVTown::updateTownFromModel(record<QVTownModel>(town(1, 5, 5, 1, "2002", "QVWorldTownModel")));
    // The two towns differ in id and owner and share only the hex. A hex leads to one town, so the
    // newcomer takes it over and the first town can no longer be found by its key either.
    auto second = QVTown::updateTownFromModel(record<QVTownModel>(town(2, 5, 5, 1, "3003", "QVWorldTownModel")));
    EXPECT_FALSE(QVTown::townForTownId(1, "2002"));
    EXPECT_EQ(QVTown::townForHexX(5, 5), second);

    // A town that teleports is found at its new hex, and no longer at the old one.
    QVTown::updateTownFromModel(record<QVTownModel>(town(2, 9, -3, 1, "3003", "QVWorldTownModel")));
    // The id and owner are unchanged, so the update moves the existing town and does not create
    // another: both lookups give the object already held in `second`.
    EXPECT_EQ(QVTown::townForHexX(9, -3), second);
    EXPECT_FALSE(QVTown::townForHexX(5, 5));
    EXPECT_EQ(QVTown::townForTownId(2, "3003"), second);
    // The first town is still held here, so the failed lookup by its key above was the index's
    // doing and not the end of the object.
    EXPECT_TRUE(first);
}

TEST_F(LiveTowns, StrongholdHoldersAndReserves) {
    // The null guild_name in the reply below is expected to read back as the translation of this
    // key.
    translate({{"Renegade Army", "Renegades"}});
    loadTwoTowns();
    apply(R"({"world_strongholds": [)" + town(7, 30, 30, 1, "npc1", "QVStrongholdModel") + "], " + R"("world_towns": [)" +
              town(8, 31, 31, 1, "2002", "QVWorldTownModel") + "]}",
          qvservicetype::kGetMapData);
    auto hill = QVTown::townForHexX(30, 30);
    ASSERT_TRUE(hill);
    auto watcher = std::make_shared<Watcher>();
    hill->addDelegate(watcher);
    events->townsDownloaded.clear();
    // Of the three hills, the first is a stronghold, the second lies on an ordinary world town and
    // the third on a hex without a town. Only the first may have an effect. The reserves likewise
    // name town 1, which exists, and town 42, which does not; the unknown one is passed over.
    apply(R"({"hills": [{"hex_x": 30, "hex_y": 30, "guild_id": "g5", "guild_name": null},
                         {"hex_x": 31, "hex_y": 31, "guild_id": "g6", "guild_name": "Six"},
                         {"hex_x": 99, "hex_y": 99, "guild_id": "g7", "guild_name": "Seven"}],
              "player_town_reserves": [{"_explicitType": "QVReserves", "town_id": 1, "player_id": "1001",
                                        "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 5},
                                                  {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 0}]},
                                       {"_explicitType": "QVReserves", "town_id": 42, "player_id": "1001", "units": []}]})",
          qvservicetype::kOrdinary);
    EXPECT_EQ(hill->strongholdOccupyingGuildId(), "g5");
    EXPECT_EQ(hill->strongholdOccupyingGuildName(), "Renegades");
    EXPECT_EQ(watcher->townChanges, 1) << "a new holder is news to whoever watches the stronghold";
    EXPECT_EQ(QVTown::townForHexX(31, 31)->strongholdOccupyingGuildId(), "") << "not a stronghold";
    // The reply also brought reserves for town 1, but the one download event lists the stronghold
    // alone.
    ASSERT_EQ(events->townsDownloaded.size(), 1u);
    EXPECT_EQ(events->townsDownloaded[0]->towns(), std::vector<std::shared_ptr<QVTown>>{hill});

    auto home = localPlayer->hometown();
    EXPECT_TRUE(home->hasReserves());
    // Unit 2 has an amount of 0 and is not counted as available, which leaves unit 1 with its 5.
    EXPECT_EQ(home->availableUnits().size(), 1u);
    EXPECT_EQ(home->getUnitAmountForUnitType(1), 5);
}

TEST_F(LiveTowns, OwnTownTimers) {
    apply("{\"player_towns\": [" +
              town(1, 0, 0, 2, "1001", "QVPlayerTownModel",
                   R"(, "occupied_player_id": "2002", "delta_occupied_next_battle_time": 600, "delta_immune_until": 900)") +
              ", " + town(2, 4, 4, 1, "1001", "QVPlayerTownModel", R"(, "delta_immune_until": 900)") + "]}",
          qvservicetype::kLoadGame);
    auto occupied = QVTown::townForTownId(1, "1001");
    auto immune = QVTown::townForTownId(2, "1001");
    EXPECT_DOUBLE_EQ(occupied->occupyTimeLeft(), 600);
    EXPECT_DOUBLE_EQ(occupied->immuneTimeLeft(), 0) << "occupied and immune: only the occupation timer";
    EXPECT_DOUBLE_EQ(immune->immuneTimeLeft(), 900);
    // No new reply arrives. The time left follows the clock: 600 - 100 = 500 and 900 - 100 = 800.
    advance(100);
    EXPECT_DOUBLE_EQ(occupied->occupyTimeLeft(), 500);
    EXPECT_DOUBLE_EQ(immune->immuneTimeLeft(), 800);
}

TEST_F(LiveTowns, AMapHexKeepsTheOccupationOfTheFullRecordAndItsCountdownRunsOn) {
    // The base belongs to player 3003 and is occupied by 1001, the local player. After 600 of the
    // 1800 seconds, 1200 are left.
    apply("{\"world_towns\": [" +
              town(601, -2, -3, 1, "3003", "QVWorldTownModel",
                   R"(, "occupied_player_id": "1001", "delta_occupied_total_next_battle_time": 3600,
                      "delta_occupied_next_battle_time": 1800, "morale": 40)") +
              "]}",
          qvservicetype::kLoadGame);
    auto camp = QVTown::townForTownId(601, "3003");
    ASSERT_TRUE(camp && camp->isOccupiedByActivePlayer());
    advance(600);
    ASSERT_DOUBLE_EQ(camp->occupyTimeLeft(), 1200);

    // The map's reply for the same base: a hex, which says nothing of the occupation.
    const auto installed = QVWorldHex::capitalTest();
    // The test for capitals is shared by the whole process, so the installed one is kept and put
    // back straight after the conversion. That happens before the next ASSERT, which could
    // otherwise leave the test with this replacement still in place.
    QVWorldHex::capitalTest() = [](std::int32_t type) { return type == 12005; };
    const Value mapReply = QVWorldHex::convert(decode(R"({"hexes": [{"_explicitType": "QVWorldHex", "hex_x": -2, "hex_y": -3,
        "hex_type": 2, "player_id": "3003", "player_name": "Raider", "town_id": 601, "town_name": "Raider Camp", "town_radius": 1,
        "building_type": 12005, "building_id": 60001}]})"));
    QVWorldHex::capitalTest() = installed;
    ASSERT_EQ(mapReply["world_towns"].size(), 1u);
    // The conversion has already produced a Value, so it goes directly to QVTown and not through
    // `apply`, which takes text.
    QVTown::notifyDataDownloaded(mapReply, qvservicetype::kGetMapData);
    ASSERT_EQ(QVTown::townForTownId(601, "3003"), camp);
    EXPECT_EQ(camp->model()->displayName, "Raider Camp") << "the hex's own news is taken";
    EXPECT_TRUE(camp->isOccupiedByActivePlayer());
    // The hex has no key for the total time or the morale, so 3600 and 40 can only come from the
    // full record received earlier.
    EXPECT_DOUBLE_EQ(camp->model()->deltaOccupiedTotalNextBattleTime, 3600);
    EXPECT_DOUBLE_EQ(camp->model()->morale, 40);
    EXPECT_DOUBLE_EQ(camp->occupyTimeLeft(), 1200) << "the countdown does not start again";
    advance(200);
    // The countdown goes on from 1200 to 1000. Had the map reply started it again from 1800, this
    // would read 1600.
    EXPECT_DOUBLE_EQ(camp->occupyTimeLeft(), 1000);

    // A full record without the occupation ends it.
    apply("{\"world_towns\": [" + town(601, -2, -3, 1, "3003", "QVWorldTownModel") + "]}", qvservicetype::kOrdinary);
    // Missing occupation keys mean different things in the two replies: after a converted hex the
    // old values stay, after a full world town record they are cleared and the timer reads 0.
    EXPECT_FALSE(camp->isOccupiedByActivePlayer());
    EXPECT_DOUBLE_EQ(camp->occupyTimeLeft(), 0);
}

TEST_F(LiveTowns, TilesWithinTheRadius) {
    auto t = QVTown::updateTownFromModel(record<QVTownModel>(town(1, 3, 3, 1, "2002", "QVWorldTownModel")));
    // The same tile object lies on every hex, so the counts below are counts of hexes, not of
    // distinct tiles. The grid reaches 43 hexes each way from the town at (3, 3), enough for a
    // radius of 40.
    auto tile = std::make_shared<Tile>();
    for (int x = -40; x <= 46; ++x)
        for (int y = -40; y <= 46; ++y) game->tiles[{x, y}] = tile;
    // A radius r covers 3 * r * (r + 1) + 1 hexes: 7 for 1 and only the centre for 0. A negative
    // radius covers nothing. Radius 40 would give 4921, but the expected 3 * 32 * 33 + 1 = 3169
    // shows that the radius is capped at 32.
    struct Case {
        std::int32_t radius;
        std::size_t tiles;
    } cases[] = {{1, 7}, {0, 1}, {-1, 0}, {40, 3 * 32 * 33 + 1}};
    for (const auto& c : cases) {
        // The radius is changed in the record itself, without an update, so getTiles must read it
        // afresh on each call.
        t->model()->radius = c.radius;
        EXPECT_EQ(t->getTiles().size(), c.tiles) << c.radius;
    }
    game->tiles.clear();
    t->model()->radius = 1;
    EXPECT_TRUE(t->getTiles().empty()) << "hexes without tiles are left out";
}

TEST_F(LiveTowns, SortingIsStable) {
    translate({});
    auto make = [](std::int32_t id, std::int32_t type, std::int32_t x, const char* name) {
        auto r = QVWorldTownModel::create();
        r->townId = id;
        r->playerId = "2002";
        r->type = type;
        r->hexX = x;
        r->displayName = name;
        return std::static_pointer_cast<QVTownCommon>(QVTown::updateTownFromModel(r));
    };
    auto a = make(1, 1, 10, "Bravo"), b = make(2, 2, 3, "Zulu"), c = make(3, 1, -3, "Alpha"), d = make(4, 2, 30, "Alpha");
    // Type 2 comes before type 1. Names do not decide the order within type 2, as Zulu stands
    // before Alpha there. Among the towns of type 1, c comes before a although a was given first.
    EXPECT_EQ(QVTownCommon::sortTowns({a, b, c, d}), (std::vector<std::shared_ptr<QVTownCommon>>{b, d, c, a}));
    // Towns b at x = 3 and c at x = -3 are equally far from the origin, so b stays ahead as it was
    // given.
    EXPECT_EQ(QVTownCommon::sortTownsByDistance({a, b, c, d}, {0, 0}), (std::vector<std::shared_ptr<QVTownCommon>>{b, c, a, d}))
        << "equal distances keep their order";
}

TEST_F(LiveTowns, AnOwnTownTakesItsGuildFromThePlayersGuild) {
    loadTwoTowns();
    auto home = localPlayer->hometown();
    auto enemy = QVTown::updateTownFromModel(
        record<QVPlayerTownModel>(town(9, 50, 50, 2, "2002", "QVPlayerTownModel", R"(, "guild_id": "g7", "guild_name": "Crows")")));
    // Hands the local player a guild of which only the id and name are filled in. The town records
    // are not touched, so whatever the home town reports afterwards comes from the player's guild.
    auto join = [&](const char* id, const char* name) {
        auto details = QVGuildDetails::create();
        details->guildSummary = std::make_shared<QVGuildSummary>();
        details->guildSummary->guildId = id;
        details->guildSummary->guildName = name;
        localPlayer->updateGuild(details, qvservicetype::kOrdinary);
    };
    // The player record still names the old guild after leaving: the town must not.
    localPlayer->guild = "g1";
    join("g1", "Wolves");
    EXPECT_EQ(home->guildId(), "g1");
    EXPECT_EQ(home->guildName(), "Wolves");
    // Null details mean that the player has left. The town must read empty even though the
    // player's own `guild` field still says g1.
    localPlayer->updateGuild(nullptr, qvservicetype::kOrdinary);
    EXPECT_EQ(home->guildId(), "");
    EXPECT_EQ(home->guildName(), "");
    join("g2", "Bears");
    EXPECT_EQ(home->guildId(), "g2");
    EXPECT_EQ(home->guildName(), "Bears");
    // The enemy town has the same record class as the player's own towns, so it is the owner that
    // decides where the guild is read from.
    EXPECT_EQ(enemy->guildId(), "g7") << "another player's town keeps its record's guild";
    EXPECT_EQ(enemy->guildName(), "Crows");
}

TEST_F(LiveTowns, ThePlayerIndexesItsOwnTownsOnce) {
    // The watcher is added before the first load, so it counts both towns then. The second load
    // names the same two, and the count must stay at 2.
    auto watcher = std::make_shared<Watcher>();
    localPlayer->addDelegate(watcher);
    loadTwoTowns();
    apply("{\"player_towns\": [" + town(1, 0, 0, 2) + ", " + town(2, 10, 10) + "], \"target_town\": " + town(9, 50, 50, 2, "2002") + "}",
          qvservicetype::kLoadGame);
    EXPECT_EQ(watcher->townsAdded, 2);
    EXPECT_EQ(localPlayer->towns().size(), 2u);
    // The map's keys are the player id and the town id joined by an underscore.
    EXPECT_FALSE(localPlayer->townsMap().contains("2002_9")) << "an enemy town is never the player's";
}

TEST_F(LiveTowns, TheOccupiedTownManagerHoldsTownsWhileOccupied) {
    // The manager is created before the reply, so that it is there when the occupied town arrives.
    auto manager = QVOccupiedTownManager::create();
    apply(R"({"target_towns": [)" + town(6, 20, 20, 1, "2002", "QVPlayerTownModel", R"(, "occupied_player_id": "1001")") + "]}",
          qvservicetype::kOrdinary);
    EXPECT_EQ(manager->occupiedTownMap().size(), 1u);
    EXPECT_TRUE(QVTown::townForTownId(6, "2002")) << "kept alive by the manager";

    // The same town comes again without an occupier, which alone must make the manager let go of
    // it.
    apply(R"({"target_towns": [)" + town(6, 20, 20, 1, "2002", "QVPlayerTownModel") + "]}", qvservicetype::kOrdinary);
    EXPECT_TRUE(manager->occupiedTownMap().empty()) << "released when no longer occupied";

    apply(R"({"target_towns": [)" + town(7, 21, 21, 1, "2002", "QVPlayerTownModel", R"(, "occupied_player_id": "1001")") + "]}",
          qvservicetype::kOrdinary);
    ASSERT_EQ(manager->occupiedTownMap().size(), 1u);
    // The town is told of its deletion directly, with no reply. Its record still names 1001 as the
    // occupier, so the release can come only from the deletion.
    manager->occupiedTownMap().begin()->second->onDeleted();
    EXPECT_TRUE(manager->occupiedTownMap().empty()) << "released at once when deleted";
}
