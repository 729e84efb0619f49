// The game state each player identity plays: orders checked against the game data and applied,
// timers on the server's clock, the fixtures for the rest, given replies first, and the state
// kept in a file across restarts.
#include "Harness.h"

#include <fstream>

#include "support/TempDir.h"

namespace devtest {
namespace {

// Fixture player: iron 1000, oil 800, money 600, food 100; 250 gold. The iron mine (building
// 12006, rank 1) goes to rank 2 for 400 money and 100 oil in two hours; the barracks (12008) needs
// 1000 money for its rank 2.
class GameStateTest : public DevServer {
protected:
    // Sends one command in a signed batch and returns the whole reply. The session's iphone_udid
    // selects whose state the command acts on. Params given in braces become a JSON array, {12006}
    // being [12006]; an empty list has to be Json::array(), because {} would be null.
    Json call(const std::string& identity, const std::string& service, const std::string& method, const Json& params) {
        const Json session = {{"_explicitType", "QVServerCommandSession"}, {"iphone_udid", identity}};
        const Json cmd = {{"_explicitType", "Command"}, {"service", service}, {"method", method}, {"params", params}, {"sequence_num", ++seq_}};
        return batch("call", Json::array({session, Json::array({cmd})}).dump()).json();
    }
    // Signs in through a different batch method, with the identity under udid and the load command
    // at sequence number 0. Its reply has the same shape as call()'s, so the readers below work on
    // both. A second log-in of the same identity keeps its state, as the item test shows.
    Json logIn(const std::string& identity) {
        const Json body = Json::array({{{"udid", identity}, {"app_uuid", identity}},
                                       {{"client_build", "1"}, {"platform", "ios"}},
                                       Json::array({{{"_explicitType", "Command"}, {"service", "start.game"}, {"method", "load"}, {"sequence_num", 0}}})});
        return batch("authenticate_iphone", body.dump()).json();
    }
    // The reply is taken by value because operator[] on a non-const Json reads a missing key as
    // null, while on a const one that is undefined. An unexpected reply then fails an EXPECT
    // instead of breaking the test run.
    static Json building(Json reply, long long id) {
        for (const auto& b : reply["responses"][0]["return_value"]["player_buildings"])
            if (b["building_id"] == id) return b;
        return {};
    }
    static Json resources(Json reply) { return reply["metadata"]["player"]["resources"]; }
    static Json result(Json reply) { return reply["responses"][0]["return_value"]; }
    // Counts up over all identities and restarts of one test; the first call sends 1.
    int seq_ = 0;
};

TEST_F(GameStateTest, AnUpgradeTakesItsCostsAndEndsOnTheServerClock) {
    const Json load = logIn("ann");
    // Keys 1, 2, 5 and 6 are iron, oil, money and food.
    EXPECT_EQ(resources(load), (Json{{"1", 1000}, {"2", 800}, {"5", 600}, {"6", 100}}));

    const Json up = call("ann", "buildings.buildings", "upgrade_building", {12006});
    ASSERT_EQ(result(up)["success"], true) << up.dump();
    EXPECT_EQ(result(up)["player_building"]["state"], "upgrading");
    EXPECT_EQ(result(up)["player_building"]["delta_time_action_complete"], 7200);
    // Money 600 - 400 = 200 and oil 800 - 100 = 700, taken when the order is accepted, not when
    // the upgrade ends.
    EXPECT_EQ(resources(up), (Json{{"1", 1000}, {"2", 700}, {"5", 200}, {"6", 100}}));

    // Refused with the game data's keys: a running upgrade, the money short, an unknown building.
    struct Case {
        Json params;
        const char* reason;
    };
    for (const Case& c : {Case{{12006}, "BAD_REQUEST"}, Case{{12008}, "INSUFFICIENT_MONEY"}, Case{{999}, "BAD_REQUEST"}, Case{{"x"}, "BAD_REQUEST"}}) {
        const Json refused = call("ann", "buildings.buildings", "upgrade_building", c.params);
        EXPECT_EQ(result(refused)["success"], false) << c.params.dump();
        EXPECT_EQ(result(refused)["reason"], c.reason) << c.params.dump();
        EXPECT_EQ(resources(refused)["5"], 200) << "a refusal takes nothing";
    }

    // A cancelled upgrade (the warehouse's, running at log-in) gives back what its rank takes; a
    // cancel of nothing the state runs is the fixture's.
    const Json cancelled = call("ann", "buildings.buildings", "cancel_upgrade_building", {12007});
    EXPECT_EQ(result(cancelled)["player_building"]["building_id"], 12007);
    EXPECT_FALSE(result(cancelled)["player_building"].contains("state"));
    // Against the balance before, iron rises by 400 and money by 600, from 1000 to 1400 and from
    // 200 to 800; oil is untouched.
    EXPECT_EQ(resources(cancelled), (Json{{"1", 1400}, {"2", 700}, {"5", 800}, {"6", 100}})) << "the warehouse's rank 2 back";
    // The barracks have no upgrade running. The reply names 12006 although 12008 was asked for,
    // which is how the test recognises the fixture's fixed answer.
    EXPECT_EQ(result(call("ann", "buildings.buildings", "cancel_upgrade_building", {12008}))["player_building"]["building_id"], 12006);

    // The sync tells the same story, then the rank once the clock passes the end.
    const Json during = call("ann", "players.players", "sync", Json::array());
    EXPECT_EQ(building(during, 12006)["state"], "upgrading");
    EXPECT_EQ(building(during, 12006)["upgrade_rank"], 1);
    ASSERT_EQ(control("POST", "clock", {{"advance", 7200}}).status, 200);
    const Json after = call("ann", "players.players", "sync", Json::array());
    EXPECT_EQ(building(after, 12006)["upgrade_rank"], 2);
    EXPECT_FALSE(building(after, 12006).contains("state"));
    EXPECT_EQ(result(after)["player_buildings"].size(), result(during)["player_buildings"].size()) << "the whole list";
    // Rank 3: 600 money and 150 oil.
    const Json third = call("ann", "buildings.buildings", "upgrade_building", {12006});
    EXPECT_EQ(result(third)["player_building"]["upgrade_rank"], 2);
    EXPECT_EQ(result(third)["player_building"]["delta_time_action_complete"], 3 * 3600);
    // Money 800 - 600 = 200 and oil 700 - 150 = 550.
    EXPECT_EQ(resources(third), (Json{{"1", 1400}, {"2", 550}, {"5", 200}, {"6", 100}}));
}

// A rifleman: 105 iron, 20 oil and 50 money, 30 s in the barracks (12008), whose queue holds ten of
// them, done 120 s after log-in; the home town holds five at log-in.
TEST_F(GameStateTest, TrainingTakesTheUnitCostsAndTheQueueDeliversOnTheClock) {
    logIn("ann");
    const Json trained = call("ann", "buildings.buildings", "train_units", {12008, 1, 9});
    ASSERT_EQ(result(trained)["success"], true) << trained.dump();
    const Json queue = result(trained)["player_building"]["unit_production_queue"];
    // Entry 0 is the ten from the fixture; the new order joins behind it.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1]["amount"], 9);
    EXPECT_FALSE(queue[1].contains("_seconds"));
    // Nine riflemen cost 945 iron, 180 oil and 450 money: 1000 - 945 = 55, 800 - 180 = 620, 600 -
    // 450 = 150.
    EXPECT_EQ(resources(trained), (Json{{"1", 55}, {"2", 620}, {"5", 150}, {"6", 100}}));
    struct Case {
        Json params;
        const char* reason;
    };
    // One more rifleman needs 105 iron and 55 are left. The others fail on a zero amount, an
    // unknown unit, and a building that is the iron mine rather than the barracks.
    for (const Case& c : {Case{{12008, 1, 1}, "INSUFFICIENT_IRON"}, Case{{12008, 1, 0}, "INVALID_TRAIN_UNIT_AMOUNT"},
                          Case{{12008, 99, 1}, "BAD_REQUEST"}, Case{{12006, 1, 1}, "BAD_REQUEST"}})
        EXPECT_EQ(result(call("ann", "buildings.buildings", "train_units", c.params))["reason"], c.reason) << c.params.dump();

    // Finds town 1 and unit 1 by id. The -1 marks a missing entry, so it cannot pass for a town
    // with no riflemen.
    auto riflemenAtHome = [&](const Json& sync) {
        Json reserves = result(sync)["player_town_reserves"];
        for (auto& town : reserves)
            if (town["town_id"] == 1)
                for (auto& u : town["units"])
                    if (u["unit_id"] == 1) return u["amount"].get<long long>();
        return -1LL;
    };
    EXPECT_EQ(riflemenAtHome(call("ann", "players.players", "sync", Json::array())), 5);
    ASSERT_EQ(control("POST", "clock", {{"advance", 120}}).status, 200);
    const Json first = call("ann", "players.players", "sync", Json::array());
    EXPECT_EQ(riflemenAtHome(first), 15) << "the first ten";
    const Json barracks = building(first, 12008);
    ASSERT_EQ(barracks["unit_production_queue"].size(), 1u);
    // The nine start when the ten are done and take 9 * 30 = 270 s. The remaining time may differ
    // by 3 because the server's clock also runs on between calls; the total is exact.
    EXPECT_NEAR(barracks["delta_unit_production_end_time"].get<double>(), 270, 3);
    EXPECT_EQ(barracks["unit_production_total_time"], 270);
    ASSERT_EQ(control("POST", "clock", {{"advance", 270}}).status, 200);
    const Json second = call("ann", "players.players", "sync", Json::array());
    // 15 + 9 = 24; with nothing left to train, the queue key goes too.
    EXPECT_EQ(riflemenAtHome(second), 24);
    EXPECT_FALSE(building(second, 12008).contains("unit_production_queue"));
}

// The rival's headquarters (building 50001) stands at (5, 3), seven hexes from the home town at
// (0, 0): riflemen, a tenth of a hex a second, take 70 s each way.
TEST_F(GameStateTest, ASentArmyMarchesToItsTargetHexAtItsTravelTimeAndHome) {
    logIn("ann");
    const Json units = Json::array({{{"unit_id", 1}, {"amount", 3}}});
    // Three of the home town's five riflemen leave; direction 0 below means outward and 1
    // homeward.
    const Json sent = call("ann", "army.army", "send_army_to_attack", {1, units, "2002", 501, 50001, nullptr, 0});
    const Json army = result(sent)["player_army"];
    ASSERT_EQ(result(sent)["success"], true) << sent.dump();
    EXPECT_EQ(army["target_hex_x"], 5);
    EXPECT_EQ(army["target_hex_y"], 3);
    EXPECT_EQ(army["direction"], 0);
    // Seven hexes at 0.1 a second give 70 s. At dispatch the remaining and the total time are
    // equal.
    EXPECT_EQ(army["delta_time_to_destination"], 70);
    EXPECT_EQ(army["delta_total_time_to_destination"], 70);
    EXPECT_FALSE(army.contains("_arrives_at"));
    struct Case {
        Json params;
        const char* reason;
    };
    for (const Case& c : {Case{{1, units, "2002", 501, 50001, nullptr, 0}, "NO_RESERVES_IN_TOWN"},  // two riflemen left
                          Case{{1, units, "2002", 999, 999, nullptr, 0}, "BAD_REQUEST"},            // no such target
                          Case{{1, Json::array(), "2002", 501, 50001, nullptr, 0}, "BAD_REQUEST"}})  // no units
        EXPECT_EQ(result(call("ann", "army.army", "send_army_to_attack", c.params))["reason"], c.reason) << c.params.dump();

    auto marching = [&](const Json& sync) {
        Json armies = result(sync)["player_deployed_armies"];
        for (auto& a : armies)
            if (a["army_id"] == army["army_id"]) return a;
        return Json();
    };
    // Reads by position, so it relies on the home town and its riflemen coming first in their
    // lists.
    auto riflemenAtHome = [&](const Json& sync) {
        Json reserves = result(sync)["player_town_reserves"];
        return reserves[0]["units"][0]["amount"].get<long long>();
    };
    const Json out = call("ann", "players.players", "sync", Json::array());
    EXPECT_EQ(marching(out)["direction"], 0);
    EXPECT_EQ(riflemenAtHome(out), 2);
    // Reaching the target turns the army round at once: a second leg of 70 s begins, and 140 s
    // after log-in it is home.
    ASSERT_EQ(control("POST", "clock", {{"advance", 70}}).status, 200);
    const Json back = call("ann", "players.players", "sync", Json::array());
    EXPECT_EQ(marching(back)["direction"], 1) << "on its way home";
    EXPECT_NEAR(marching(back)["delta_time_to_destination"].get<double>(), 70, 3);
    ASSERT_EQ(control("POST", "clock", {{"advance", 70}}).status, 200);
    const Json home = call("ann", "players.players", "sync", Json::array());
    EXPECT_TRUE(marching(home).is_null()) << "home: out of the list";
    // The second advance brings the clock to 140 s, past the 120 s that the barracks' first ten
    // need.
    EXPECT_EQ(riflemenAtHome(home), 2 + 3 + 10) << "the three back, and the barracks' ten trained meanwhile";
}

TEST_F(GameStateTest, AFoundedGuildIsThePlayersGuildUntilLeft) {
    logIn("ann");
    const Json founded = call("ann", "guilds.guilds", "create_guild", {"Foxes", "FOX", "Quick ones"});
    ASSERT_EQ(result(founded)["success"], true);
    EXPECT_EQ(result(founded)["player_guild"]["guild_summary"]["guild_name"], "Foxes");
    // A separate load shows that the guild was stored, not merely echoed by the reply that founded
    // it.
    const Json loaded = result(call("ann", "guilds.guilds", "load_player_guild", Json::array()))["player_guild"];
    EXPECT_EQ(loaded["guild_summary"]["guild_name"], "Foxes");
    EXPECT_EQ(loaded["guild_summary"]["tag"], "FOX");
    EXPECT_EQ(loaded["guild_summary"]["description"], "Quick ones");
    ASSERT_EQ(result(call("ann", "guilds.guilds", "leave_guild", Json::array()))["success"], true);
    EXPECT_TRUE(result(call("ann", "guilds.guilds", "load_player_guild", Json::array()))["player_guild"].is_null());
    logIn("bo");
    EXPECT_EQ(result(call("bo", "guilds.guilds", "load_player_guild", Json::array()))["player_guild"]["guild_summary"]["guild_name"], "Wolves")
        << "Bo is still in the fixture's guild";

    // The wall shows what was posted, by whom, and loses what was deleted.
    auto wall = [&](const char* method, const Json& params) { return result(call("bo", "guilds.guilds", method, params))["posts"]; };
    EXPECT_EQ(wall("get_guild_wall_posts", Json::array()).size(), 2u);
    const Json posted = wall("add_guild_wall_post", {"Meet at dawn"});
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0]["message"], "Meet at dawn");
    EXPECT_EQ(posted[0]["poster_username"], "Commander");
    EXPECT_EQ(wall("add_guild_wall_post", {"Bring tanks"})[1]["message"], "Meet at dawn");
    // Json::array() makes sure of a one-element array; braces around a single Json value may copy
    // the value instead.
    const Json left = wall("delete_guild_wall_post", Json::array({posted[0]["message_id"]}));
    // 2 from the fixture + 2 posted - 1 deleted = 3; post 77 is the fixture's and moves up to
    // index 1.
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0]["message"], "Bring tanks");
    EXPECT_EQ(left[1]["message_id"], 77);
}

TEST_F(GameStateTest, EachIdentityHasItsOwnStateAndGivenRepliesWin) {
    logIn("ann");
    logIn("bo");
    ASSERT_EQ(result(call("ann", "buildings.buildings", "upgrade_building", {12006}))["success"], true);
    EXPECT_EQ(resources(call("bo", "players.players", "sync", Json::array()))["5"], 600) << "Bo's money is Bo's";
    EXPECT_EQ(building(call("bo", "players.players", "sync", Json::array()), 12006)["upgrade_rank"], 1);

    // A batch that names no known identity, and a reply a test gives, are answered as before.
    EXPECT_EQ(result(call("", "buildings.buildings", "upgrade_building", {12006}))["player_building"]["delta_time_action_complete"], 7200);
    // Sets a fixed reply for this service and method, which then comes before the game state. Had
    // Bo's order reached the state, his money would drop from 600 to 200.
    ASSERT_EQ(control("POST", "replies", {{"service", "buildings.buildings"}, {"method", "upgrade_building"}, {"reply", {{"given", 1}}}}).status, 200);
    EXPECT_EQ(result(call("bo", "buildings.buildings", "upgrade_building", {12006}))["given"], 1);
    EXPECT_EQ(resources(call("bo", "players.players", "sync", Json::array()))["5"], 600) << "a given reply changes no state";
}

TEST_F(GameStateTest, AnItemBuyTakesItsPriceInGoldAndRedeemedGoldIsTheStates) {
    logIn("ann");
    const Json bought = call("ann", "items.items", "buy", {104, 2});
    ASSERT_EQ(result(bought)["success"], true) << bought.dump();
    EXPECT_EQ(result(bought)["player_item"]["item_type"], 104);
    EXPECT_EQ(result(bought)["player_item"]["quantity"], 2);
    // Item 104 costs 5 gold: 250 - 2 * 5 = 240, and 235 after one more.
    EXPECT_EQ(bought["metadata"]["user_info"]["hard_currency"], 240);
    EXPECT_EQ(result(call("ann", "items.items", "buy", {104, 1}))["player_item"]["quantity"], 3) << "the same stack";
    // Item 116 costs 500 gold, more than the 235 left; a refusal leaves the balance alone.
    const Json refused = call("ann", "items.items", "buy", {116, 1});
    EXPECT_EQ(result(refused)["reason"], "NOT_ENOUGH_GOLD");
    EXPECT_EQ(refused["metadata"]["user_info"]["hard_currency"], 235);
    EXPECT_EQ(result(call("ann", "items.items", "buy", {305, 1}))["reason"], "BAD_REQUEST") << "no such item";
    // The local store's receipt of transaction local-7, the 1,000 gold pack credited 1,150.
    const std::string receipt = "eyJwcm9kdWN0X2lkIjoicXYuZ29sZC4xMDAwIiwicHVyY2hhc2VfZGF0ZSI6IjIwMjYtMTItMTQgMTE6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJsb2NhbC03In0=";
    const Json redeemed = call("ann", "iap.purchase", "redeem_ios", {receipt, 1150, "qv.gold.1000", "local-7", "2026-12-14 11:00:00"});
    ASSERT_EQ(result(redeemed)["success"], true) << redeemed.dump();
    EXPECT_EQ(redeemed["metadata"]["user_info"]["hard_currency"], 235 + 1150);
    EXPECT_EQ(result(call("ann", "items.items", "buy", {116, 1}))["success"], true) << "the credited gold pays";
    // 235 + 1150 = 1385, less 500 for item 116, leaves 885.
    EXPECT_EQ(call("ann", "players.players", "sync", Json::array())["metadata"]["user_info"]["hard_currency"], 235 + 1150 - 500);
    // The log-in's inventory carries what was bought.
    bool listed = false;
    // Logging in again returns the state as played, not a fresh player; item 104 is at 2 + 1 = 3.
    const Json items = result(logIn("ann"))["player_items"];
    for (const auto& item : items) listed = listed || (item["item_type"] == 104 && item["quantity"] == 3);
    EXPECT_TRUE(listed);
}

TEST_F(GameStateTest, TheStateFileKeepsThePlayersAcrossARestart) {
    qvtest::TempDir dir;
    const std::string file = (dir / "state.json").string();
    // The file does not exist yet, so this server starts from the fixtures. The second restart
    // below names the same file and has to find Ann's upgrade in it.
    restartWithState(file);
    logIn("ann");
    ASSERT_EQ(result(call("ann", "buildings.buildings", "upgrade_building", {12006}))["success"], true);
    restartWithState(file);
    // No new log-in: the server knows Ann from the file. Her money is 600 - 400 = 200.
    EXPECT_EQ(resources(call("ann", "players.players", "sync", Json::array()))["5"], 200);
    EXPECT_EQ(building(call("ann", "players.players", "sync", Json::array()), 12006)["state"], "upgrading");
    // A file that holds no saved state is refused at start-up rather than overwritten.
    {
        std::ofstream(file) << "not a state";
    }
    // Stops the running server before another is created on the same file. The framework's own
    // TearDown() afterwards finds no server and returns.
    TearDown();
    devserver::ServerOptions options;
    options.fixturesDir = fixturesDir();
    options.stateFile = file;
    std::string error;
    EXPECT_FALSE(devserver::Server::create(options, &error));
    // The word ties the refusal to the state file rather than to the fixtures, and the next check
    // shows that the file was left as it was.
    EXPECT_NE(error.find("state"), std::string::npos) << error;
    EXPECT_EQ(qvtest::fileText(file), "not a state");
}

}  // namespace
}  // namespace devtest
