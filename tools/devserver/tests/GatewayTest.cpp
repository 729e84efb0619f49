/*
 * Sends HTTP requests to the development server's command gateway and the endpoints around it, and
 * compares the replies with expected values. The small helpers build batches as text: a session
 * object, then a list of commands whose sequence numbers come back in the reply. Many tests change
 * the server's state between batches through control endpoints, such as given replies, metadata or
 * the clock, so the order of calls within a test matters. The two DevServerFixtures tests need no
 * server and pass placeholders straight to the function that expands them.
 */
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "Fixtures.h"
#include "Harness.h"
#include "Util.h"
#include "qv/build_settings.h"

using namespace devtest;

namespace {

const std::string kSession = R"({"_explicitType":"QVServerCommandSession","client_build":"1"})";

// Joins nothing itself: callers put commas between commands, so the list "A,B" gives
// [session,[A,B]].
std::string commands(const std::string& list) { return "[" + kSession + ",[" + list + "]]"; }

// The names go in unescaped, so they must hold no quotes or backslashes. The params are always
// empty; tests that need some write the command out by hand.
std::string command(const std::string& service, const std::string& method, int seq) {
    return R"({"_explicitType":"Command","service":")" + service + R"(","method":")" + method +
           R"(","params":[],"sequence_num":)" + std::to_string(seq) + "}";
}

// A log-in batch has three elements instead of two: the device ids, the client details, then the
// commands. The two-element form is refused for this method, as BadGatewayRequestsGetErrorReplies
// checks.
const std::string kLoadBody =
    R"([{"udid":"u1","app_uuid":"u1"},{"client_build":"1","platform":"ios"},)"
    R"([{"_explicitType":"Command","service":"start.game","sequence_num":0,"method":"load"}]])";

}  // namespace

TEST_F(DevServer, SignatureIsCheckedOverTimestampControllerMethodAndRawBody) {
    const std::string body = commands(command("players.players", "sync", 3));
    const std::string ts = nowStamp();
    struct Case {
        const char* name;
        // An empty signature means the loop signs signedMethod and signedBody itself, "-" means
        // the header is left out, and anything else is sent as it stands.
        std::string urlMethod, signedMethod, signedBody, signature;
        const char* status;
    };
    const std::string good = sign(ts, "call", body);
    std::string upper = good;
    // toupper is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"valid", "call", "call", body, "", "OK"},
        {"valid on the world-domination method", "wd_call", "wd_call", body, "", "OK"},
        {"upper-case hex", "call", "call", body, upper, "OK"},
        {"signed for another method", "wd_call", "call", body, "", "MD5_FAILED"},
        {"body changed after signing", "call", "call", body + " ", "", "MD5_FAILED"},
        {"missing signature", "call", "call", body, "-", "MD5_FAILED"},
    };
    for (const auto& c : cases) {
        HttpOptions o;
        o.headers = {"X-Timestamp: " + ts};
        if (c.signature != "-")
            o.headers.push_back("X-Signature: " +
                                (c.signature.empty() ? sign(ts, c.signedMethod, c.signedBody) : c.signature));
        // The request always carries the same body and only the signed text varies. Signing the
        // body plus a space therefore has the same effect as changing the body after signing it.
        auto r = http("POST", url("index.php/json_gateway?svc=BatchController." + c.urlMethod), body, o);
        // A refused signature is still HTTP 200; the refusal shows only in the JSON status.
        EXPECT_EQ(r.status, 200) << c.name;
        EXPECT_EQ(r.json().value("status", ""), c.status) << c.name << ": " << r.body;
        // A refusal is the status alone: a "reason" would reach the player as a popup.
        if (std::string(c.status) == "MD5_FAILED") {
            EXPECT_FALSE(r.json().contains("reason")) << c.name << ": " << r.body;
        }
    }
}

TEST_F(DevServer, CommandRepliesEchoSequenceNumbersAndFailUnknownCommands) {
    // The third command has neither service nor method. It must still get an answer in its own
    // place, under its own number 8, so that one bad command does not shift or lose the replies of
    // the others.
    auto r = batch("call", commands(command("players.players", "sync", 6) + "," + command("no.such", "thing", 7) +
                                    R"(,{"_explicitType":"Command","sequence_num":8})"));
    ASSERT_EQ(r.status, 200);
    auto j = r.json();
    ASSERT_TRUE(j.is_object()) << r.body;
    // Checks the order of members, not just their presence: in an object sorted by name "metadata"
    // would come before "status".
    EXPECT_EQ(j.begin().key(), "status");
    EXPECT_EQ(j["status"], "OK");
    ASSERT_EQ(j["responses"].size(), 3u);
    const auto& known = j["responses"][0];
    EXPECT_EQ(known["sequence_num"], 6);
    EXPECT_EQ(known["status"], "OK");
    EXPECT_EQ(known["return_value"]["success"], true);
    const auto& unknown = j["responses"][1];
    EXPECT_EQ(unknown["sequence_num"], 7);
    EXPECT_EQ(unknown["return_value"]["success"], false);
    EXPECT_EQ(unknown["return_value"]["reason"], "UNKNOWN_COMMAND");
    EXPECT_EQ(j["responses"][2]["sequence_num"], 8);
    EXPECT_EQ(j["responses"][2]["return_value"]["success"], false);

    // One more than the highest number in the batch: 6, 7 and 8 give 9. The refused request below
    // must still report 9, so a refusal does not move the counter.
    EXPECT_EQ(j["server_sequence_num"], 9);
    ASSERT_TRUE(j["metadata"]["server_time"].is_number_integer());
    EXPECT_NEAR(j["metadata"]["server_time"].get<double>(), static_cast<double>(std::time(nullptr)), 5);
    auto refused = http("POST", url("index.php/json_gateway?svc=BatchController.call"), "[]");
    EXPECT_EQ(refused.json()["status"], "MD5_FAILED");
    EXPECT_EQ(refused.json()["server_sequence_num"], 9);
    // Typed records keep "_explicitType" as their first member on the wire.
    EXPECT_NE(r.body.find(R"("user":{"_explicitType":"QVUser")"), std::string::npos) << r.body;
}

TEST_F(DevServer, GivenRepliesAnswerTheNextCallsOfOneCommand) {
    // The reply stands in for the return_value of the next two calls of exactly this service and
    // method. In the calls below, numbers 1 and 3 use it up, number 2 is another method and does
    // not count, and number 4 is back on the fixture.
    ASSERT_EQ(control("POST", "replies",
                      {{"service", "buildings.buildings"}, {"method", "upgrade_building"},
                       {"reply", {{"player_building", {{"building_id", 7}}}, {"port", "${PORT}"}}}, {"count", 2}})
                  .status,
              200);
    auto call = [&](const char* method, int seq) {
        auto r = batch("call", commands(command("buildings.buildings", method, seq)));
        return r.json()["responses"][0]["return_value"];
    };
    auto first = call("upgrade_building", 1);
    // The given reply has no "success" member; the server adds it as true.
    EXPECT_EQ(first["success"], true);
    EXPECT_EQ(first["player_building"]["building_id"], 7);
    EXPECT_EQ(first["port"], port()) << "placeholders are filled";
    EXPECT_EQ(call("repair_building", 2)["player_building"]["building_id"], 12012) << "other commands keep their fixture";
    EXPECT_EQ(call("upgrade_building", 3)["player_building"]["building_id"], 7);
    EXPECT_EQ(call("upgrade_building", 4)["player_building"]["building_id"], 12006) << "used up: the fixture again";

    control("POST", "replies", {{"service", "a.b"}, {"method", "c"}, {"reply", {{"success", false}, {"reason", "NO"}}}});
    ASSERT_EQ(control("DELETE", "replies").status, 200);
    EXPECT_EQ(call("upgrade_building", 5)["success"], true);
    // Refused because the method is missing; the next one because its count is text.
    EXPECT_EQ(control("POST", "replies", {{"service", "a.b"}, {"reply", 1}}).status, 400);
    EXPECT_EQ(control("POST", "replies", {{"service", "a.b"}, {"method", "c"}, {"reply", 1}, {"count", "x"}}).status, 400);
    // A refusal under the other name of the control; "success": false stays.
    ASSERT_EQ(control("POST", "command-replies",
                      {{"service", "buildings.buildings"}, {"method", "upgrade_building"},
                       {"reply", {{"success", false}, {"reason", "BATTLE_FAILURE_MAX_TOWNS"}}}})
                  .status,
              200);
    auto refused = call("upgrade_building", 6);
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["reason"], "BATTLE_FAILURE_MAX_TOWNS");
    EXPECT_EQ(control("DELETE", "command-replies").status, 200);
}

TEST_F(DevServer, GivenMetadataKeysReplaceTheFixturesInEveryLaterReply) {
    auto metadata = [&](int seq) { return batch("call", commands(command("buildings.buildings", "upgrade_building", seq))).json()["metadata"]; };
    // Taken before anything is changed, as the yardstick for the keys that must stay and for the
    // state after the DELETE.
    const auto fixture = metadata(1);
    ASSERT_TRUE(fixture.contains("player"));
    ASSERT_EQ(control("POST", "metadata", {{"player", {{"resources", {{"1", 7}}}, {"port", "${PORT}"}}}}).status, 200);
    // Two batches in a row, because given metadata has no count and holds until it is deleted.
    for (int seq : {2, 3}) {
        const auto changed = metadata(seq);
        EXPECT_EQ(changed["player"]["resources"]["1"], 7) << seq;
        EXPECT_EQ(changed["player"]["port"], port()) << "placeholders are filled";
        EXPECT_EQ(changed["user_info"], fixture["user_info"]) << "other keys stay";
    }
    EXPECT_EQ(control("POST", "metadata", Json::array()).status, 400);
    ASSERT_EQ(control("DELETE", "metadata").status, 200);
    EXPECT_EQ(metadata(4)["player"], fixture["player"]);
}

TEST_F(DevServer, LoadGameCarriesSessionAndWhatTheLogInReads) {
    // The log-in method takes the three-element body; its reply carries a session besides the
    // usual responses and metadata.
    auto r = batch("authenticate_iphone", kLoadBody);
    ASSERT_EQ(r.status, 200);
    auto j = r.json();
    ASSERT_EQ(j["status"], "OK") << r.body;
    EXPECT_EQ(j["session"].begin().key(), "_explicitType");
    EXPECT_TRUE(j["session"]["player_id"].is_string());
    EXPECT_EQ(j["metadata"]["user_info"]["is_tutorial_complete"], true);

    const auto& result = j["responses"][0];
    EXPECT_EQ(result["sequence_num"], 0);
    const auto& value = result["return_value"];
    EXPECT_EQ(value["success"], true);
    EXPECT_EQ(value["shared_game_properties"].begin().key(), "_explicitType");
    // The content address is this same server, so the files named in the reply can be fetched from
    // it below.
    EXPECT_EQ(value["cdn_url"], base());
    EXPECT_EQ(value["uplink_info"]["stream"]["port"], port());
    EXPECT_EQ(value["uplink_info"]["stream"]["hostname"], "127.0.0.1");
    EXPECT_TRUE(value["uplink_info"]["token"].is_string());
    EXPECT_TRUE(value["available_languages"].is_string());

    // The announced checksums are those of what the content server hands out.
    auto index = http("GET", url("images/asset_index/iphone_index_1.json?cb=x"));
    EXPECT_EQ(value["asset_index_md5"], devserver::md5Hex(index.body));
    // The list is JSON text inside a string and needs a second parse. With exceptions off, bad
    // text gives a discarded value, which the is_array check then catches.
    auto types = Json::parse(value["asset_type_md5s"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(types.is_array());
    EXPECT_EQ(types[0]["md5"], value["asset_index_md5"]);

    // The value doubles as a directory name: the databases lie on disk under sqlite/<version> and
    // are served under the same path.
    const std::string version = value["static_data_to_load"].get<std::string>();
    EXPECT_TRUE(std::filesystem::is_directory(generatedDir() + "/sqlite/" + version)) << version;
    auto indexJson = index.json();
    int databases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(generatedDir() + "/sqlite/" + version)) {
        const std::string path = "sqlite/" + version + "/" + entry.path().filename().string();
        auto file = http("GET", url(path + "?cb=1"));
        EXPECT_EQ(file.status, 200) << path;
        // The index is keyed by the path without its query, and its checksum must match the bytes
        // served, not merely those on disk.
        EXPECT_EQ(indexJson[path]["md5"], devserver::md5Hex(file.body)) << path;
        ++databases;
    }
    // An empty directory would let the loop above pass without checking a single file.
    EXPECT_GT(databases, 0);
}

TEST_F(DevServer, BadGatewayRequestsGetErrorReplies) {
    struct Case {
        const char* name;
        std::string method, body;
        long status;
    };
    // Each row breaks the shape at another point: text that stops midway, an object instead of the
    // outer array, an object where the command list belongs, a log-in without its third element,
    // and 200000 nested arrays, which must be answered with an error instead of overflowing the
    // server's stack.
    const Case cases[] = {
        {"malformed JSON", "call", R"([{"a":1},[{"service":)", 400},
        {"not an array", "call", R"({"session":{}})", 400},
        {"commands not a list", "call", R"([{},{"service":"x"}])", 400},
        {"load with two elements", "authenticate_iphone", R"([{},[]])", 400},
        {"nested too deeply", "call", "[{}," + std::string(200000, '[') + std::string(200000, ']') + "]", 400},
    };
    for (const auto& c : cases) {
        auto r = batch(c.method, c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.json().value("status", ""), "BAD_REQUEST") << c.name << ": " << r.body;
    }
    // Control calls have a depth limit too, and 300 nested arrays are beyond it.
    auto deepPush = control("POST", "uplink/push", Json::parse("{\"message\":" + std::string(300, '[') +
                                                              std::string(300, ']') + "}"));
    EXPECT_EQ(deepPush.status, 400) << deepPush.body;
    // This request is unsigned, yet the answer is 404 and not MD5_FAILED: an unknown method is
    // turned away before the signature matters.
    auto unknown = http("POST", url("index.php/json_gateway?svc=BatchController.nope"), "[]");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(http("GET", url("index.php/json_gateway?svc=BatchController.call")).status, 405);
}

TEST_F(DevServer, TimestampStalenessIsOffUntilAskedFor) {
    const std::string body = commands(command("players.players", "sync", 1));
    // One day in the past, 86400 s, far outside the 60 s allowed further down.
    const std::string old = std::to_string(std::time(nullptr) - 86400);
    EXPECT_EQ(batch("call", body, old).json()["status"], "OK");

    ASSERT_EQ(control("POST", "timestamp-check", {{"max_skew_seconds", 60}}).status, 200);
    auto stale = batch("call", body, old);
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.json()["status"], "TIMESTAMP_STALE");
    // The third argument of batch is the timestamp. An empty one counts as stale, while leaving it
    // out, as in the next call, gives a current one.
    EXPECT_EQ(batch("call", body, "").json()["status"], "TIMESTAMP_STALE");
    EXPECT_EQ(batch("call", body).json()["status"], "OK");

    // Zero switches the check off again; it does not mean that no difference is tolerated.
    ASSERT_EQ(control("POST", "timestamp-check", {{"max_skew_seconds", 0}}).status, 200);
    EXPECT_EQ(batch("call", body, old).json()["status"], "OK");
}

TEST_F(DevServer, LogEndpointRecordsTheRawBodyAndRequestsReadBack) {
    // The text is chosen so that decoding it as a form would show: "%41" would turn into "A", "+"
    // into a space, and "&" would split it in two.
    const std::string message =
        "message=message=login_success,message_type=GAME_START,app_uuid=(null),note=a&b=%41+c,user_id=abc";
    auto r = http("POST", url("index.php/logger/log_simple_message"), message);
    EXPECT_EQ(r.status, 200);

    auto logged = recorded("/index.php/logger/log_simple_message");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["body"], message);
    EXPECT_EQ(logged[0]["method"], "POST");

    http("GET", url("images/tutorial/tutorial.json?cb=abc"));
    auto all = control("GET", "requests").json()["requests"];
    // Just the log message and the asset request: the control call that reads the list is not in
    // it.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["path"], "/images/tutorial/tutorial.json");
    EXPECT_EQ(all[1]["query"], "cb=abc");
    EXPECT_EQ(control("DELETE", "requests").status, 200);
    EXPECT_TRUE(control("GET", "requests").json()["requests"].empty());
}

TEST_F(DevServer, AccountTransferChecksTheSaltedDigest) {
    const std::string ids[] = {"new-device", "new-kit", "old-device", "old-kit"};
    // The digest is the MD5 of the salt and the four ids, joined by commas in the same order as
    // they stand in the URL. Swapping two ids on either side would give another digest.
    const std::string digest = devserver::md5Hex(std::string(qv::build::kTransferSalt) + "," + ids[0] + "," +
                                                 ids[1] + "," + ids[2] + "," + ids[3]);
    const std::string prefix = "index.php/services/BatchController/transfer_device/" + ids[0] + "/" + ids[1] + "/" +
                               ids[2] + "/" + ids[3];
    EXPECT_EQ(http("GET", url(prefix + "/" + digest)).status, 200);
    // A digest of the right length but the wrong value is forbidden with 403, whereas a missing
    // one makes the request malformed and gives 400.
    EXPECT_EQ(http("GET", url(prefix + "/" + std::string(32, '0'))).status, 403);
    EXPECT_EQ(http("GET", url(prefix)).status, 400);
}

TEST_F(DevServer, PreflightAnswersTheServerClock) {
    // The kt value lies far in the past, so the check below also shows that the server answers
    // with its own clock and does not echo the number.
    auto r = http("GET", url("index.php/config?kt=1000.000000"));
    ASSERT_EQ(r.status, 200);
    auto j = r.json();
    ASSERT_TRUE(j["server_time"].is_number());
    EXPECT_NEAR(j["server_time"].get<double>(), static_cast<double>(std::time(nullptr)), 5);
}

TEST_F(DevServer, MapCommandsAnswerRectanglesFromTheMapFixture) {
    auto call = [&](const char* method, const std::string& params) {
        const std::string c = R"({"_explicitType":"Command","service":"world.world","method":")" + std::string(method) +
                              R"(","params":)" + params + R"(,"sequence_num":1})";
        return batch("call", commands(c)).json()["responses"][0]["return_value"];
    };
    // The params hold one argument, a list of rectangles, each given as x, y, width and height. So
    // [6,3,1,1] further down covers a single hex, and [0,0,-1,5] is refused for its negative
    // width.
    auto home = call("get_map_data", "[[[0,0,20,20]]]");
    EXPECT_EQ(home["success"], true);
    EXPECT_EQ(home["x"], 0);
    EXPECT_EQ(home["y"], 0);
    ASSERT_EQ(home["hexes"].size(), 5u);
    EXPECT_EQ(home["hexes"][0]["_explicitType"], "QVWorldHex");
    EXPECT_EQ(call("get_map_data", "[[[6,3,1,1]]]")["hexes"].size(), 1u) << "only the hexes inside the rectangle";
    auto outside = call("get_map_data", "[[[400,0,20,20]]]");
    // A well-formed rectangle that lies off the map gets a reason of its own, distinct from the
    // BAD_REQUEST for a malformed one.
    EXPECT_EQ(outside["success"], false);
    EXPECT_EQ(outside["reason"], "WORLD_OUT_OF_BOUNDS");
    EXPECT_EQ(call("get_map_data", "[[[0,0,-1,5]]]")["reason"], "BAD_REQUEST");
    auto all = call("get_all_world_data", "[[[0,0,100,100]]]");
    ASSERT_EQ(all["hexes"].size(), 5u);
    // This command answers with shorter records than get_map_data. Comparing the whole object
    // means that an extra or a missing member fails as well.
    EXPECT_EQ(all["hexes"][2], (Json{{"x", 8}, {"y", 2}, {"t", 0}, {"rid", 3}, {"rl", 1}}));
}

TEST_F(DevServer, AnAcceptedRenameIsThePlayersNameInTheMetadataFromThenOn) {
    auto rename = [&](const std::string& params, int seq) {
        return batch("call", commands(R"({"_explicitType":"Command","service":"players.players","method":"update_name","params":)" +
                                      params + R"(,"sequence_num":)" + std::to_string(seq) + "}"))
            .json();
    };
    EXPECT_EQ(batch("call", commands(command("players.players", "sync", 1))).json()["metadata"]["player"]["player_name"], "Commander");
    // Given without a count, the refusal answers one call only, so the rename with number 3 is
    // handled normally again.
    control("POST", "replies", {{"service", "players.players"}, {"method", "update_name"}, {"reply", {{"success", false}, {"reason", "NAME_TAKEN"}}}});
    EXPECT_EQ(rename(R"(["Taken"])", 2)["metadata"]["player"]["player_name"], "Commander") << "a refused name changes nothing";
    EXPECT_EQ(rename(R"(["Lady Ann"])", 3)["metadata"]["player"]["player_name"], "Lady Ann") << "in the rename's own reply";
    EXPECT_EQ(rename("[42]", 4)["metadata"]["player"]["player_name"], "Lady Ann") << "a name that is not text is ignored";
    EXPECT_EQ(batch("call", commands(command("players.players", "sync", 5))).json()["metadata"]["player"]["player_name"], "Lady Ann");
}

TEST_F(DevServer, FoundingOrLeavingAGuildIsThePlayersGuildInTheMetadataFromThenOn) {
    // Reads the guild from the metadata of the reply, not from the command's own result, since the
    // metadata is what has to follow the change.
    auto guildId = [&](const std::string& method, int seq) {
        return batch("call", commands(command("guilds.guilds", method, seq))).json()["metadata"]["player"]["guild_id"];
    };
    EXPECT_EQ(guildId("load_player_guild", 1), "501");
    EXPECT_EQ(guildId("create_guild", 2), "502") << "in the founding's own reply";
    EXPECT_EQ(guildId("load_player_guild", 3), "502");
    control("POST", "replies", {{"service", "guilds.guilds"}, {"method", "leave_guild"}, {"reply", {{"success", false}}}});
    EXPECT_EQ(guildId("leave_guild", 4), "502") << "a refusal changes nothing";
    // The server goes by the reply it gives: without a refusal, a null player_guild means the
    // player has left, and the guild id becomes empty.
    control("POST", "replies", {{"service", "guilds.guilds"}, {"method", "leave_guild"}, {"reply", {{"player_guild", nullptr}}}});
    EXPECT_EQ(guildId("leave_guild", 5), "");
    // Deleting the metadata also forgets the guild remembered from earlier commands, not only keys
    // that were posted.
    control("DELETE", "metadata");
    EXPECT_EQ(guildId("load_player_guild", 6), "501") << "back to the fixture's";
}

TEST_F(DevServer, EverySentArmyIsANewArmyOfTheTownItLeft) {
    auto send = [&](const std::string& method, const std::string& params, int seq) {
        return batch("call", commands(R"({"_explicitType":"Command","service":"army.army","method":")" + method + R"(","params":)" + params +
                                      R"(,"sequence_num":)" + std::to_string(seq) + "}"))
            .json()["responses"][0]["return_value"]["player_army"];
    };
    // The first parameter is the town the army leaves: 2 here and 1 in the next call, which is
    // what town_id must repeat. The 2 later in the second call is not the town expected back.
    const auto first = send("send_army_to_attack", R"([2,[{"unit_id":1,"amount":3}],"2002",501,33,null,0])", 1);
    const auto second = send("send_army_to_town", R"([1,[{"unit_id":1,"amount":3}],2,null])", 2);
    EXPECT_EQ(first["town_id"], 2);
    EXPECT_EQ(second["town_id"], 1);
    ASSERT_TRUE(first["army_id"].is_number_integer());
    EXPECT_NE(first["army_id"], second["army_id"]);
    EXPECT_NE(first["army_id"], 9) << "none of the log-in's armies";
    // A given reply is answered as given.
    control("POST", "replies", {{"service", "army.army"}, {"method", "send_army_to_attack"},
                                {"reply", {{"success", true}, {"player_army", {{"army_id", 77}, {"town_id", 1}}}}}});
    EXPECT_EQ(send("send_army_to_attack", R"([2,[],"2002",501,33,null,0])", 3)["army_id"], 77);
}

TEST_F(DevServer, AStoreReceiptIsCreditedOncePerTransaction) {
    // The local store's receipt for transaction local-7 of the 1,000 gold pack.
    const std::string receipt = "eyJwcm9kdWN0X2lkIjoicXYuZ29sZC4xMDAwIiwicHVyY2hhc2VfZGF0ZSI6IjIwMjYtMTItMTQgMTE6MDA6MDAiLCJzdG9yZSI6ImxvY2FsIiwidHJhbnNhY3Rpb25faWQiOiJsb2NhbC03In0=";
    // The receipt is the same in every call while product and id vary, so a call can claim
    // something its receipt does not cover.
    auto redeem = [&](const std::string& product, const std::string& id, int seq) {
        auto reply = batch("call", commands(R"({"_explicitType":"Command","service":"iap.purchase","method":"redeem_ios","params":[")" + receipt +
                                            R"(",1150,")" + product + R"(",")" + id + R"(","2026-12-14 11:00:00"],"sequence_num":)" +
                                            std::to_string(seq) + "}"))
                         .json();
        return std::make_pair(reply["responses"][0]["return_value"], reply["metadata"]["user_info"]["hard_currency"]);
    };
    const auto [first, gold] = redeem("qv.gold.1000", "local-7", 1);
    EXPECT_EQ(first["success"], true);
    // The fixture's 250 plus the 1150 passed as the amount gives 1400, already in the metadata of
    // the purchase's own reply.
    EXPECT_EQ(gold, 250 + 1150) << "the gold from then on";
    EXPECT_EQ(redeem("qv.gold.1000", "local-7", 2).first["reason"], "ALREADY_REDEEMED");
    EXPECT_EQ(redeem("qv.gold.500", "local-8", 3).first["reason"], "INVALID_RECEIPT") << "another product's, another id's";
    const Json iap = control("GET", "iap").json();
    // The repeated call is counted although it was refused, hence two calls for one credit.
    EXPECT_EQ(iap["local-7"], (Json{{"product", "qv.gold.1000"}, {"amount", 1150}, {"credits", 1}, {"calls", 2}}));
    // An attempt with a receipt that does not match still leaves an entry, but with nothing
    // credited.
    EXPECT_EQ(iap["local-8"]["credits"], 0);
}

TEST_F(DevServer, TheLogInAnnouncesThePromotionAndItsDetailsAreServed) {
    auto load = batch("authenticate_iphone", kLoadBody).json();
    const auto& value = load["responses"][0]["return_value"];
    EXPECT_EQ(value["has_xpromo"], true);
    const std::string page = value["shared_game_properties"]["login_popup_url"];
    // These names must reach the client unfilled. They lack the braces of the ${...} placeholders
    // that the server replaces.
    for (const char* placeholder : {"$PLAYER_ID", "$USER_ID", "$WORLD_ID", "$GUILD_ID"}) EXPECT_NE(page.find(placeholder), std::string::npos) << page;
    auto details = batch("call", commands(command("promos.xpromos", "get_xpromo_details", 1))).json()["responses"][0]["return_value"]["xpromo_detail"];
    ASSERT_TRUE(details["high_res_img_url"].is_string());
    const std::string image = details["high_res_img_url"];
    // rfind from position 0 can match only at the very start, so this tests for a prefix. The
    // address is already complete and is fetched below without url().
    ASSERT_EQ(image.rfind(base(), 0), 0u) << image;
    EXPECT_EQ(http("GET", image, "").status, 200) << image;
    EXPECT_FALSE(details["link_url"].get<std::string>().empty());
}

// A timed fixture counts down from the last log-in, so every sync continues the same march.
TEST(DevServerFixtures, LoginCountdownIsTheSecondsLeftSinceTheLastLogIn) {
    // With 100 s gone, 3600 leaves 3500, and 60 would give -40 but is held at 0. A missing,
    // negative or oversized number is no valid countdown, and the placeholder comes back
    // unchanged.
    const std::map<std::string, Json> vars = {{"SECONDS_SINCE_LOGIN", 100}};
    const struct {
        const char* placeholder;
        Json expected;
    } rows[] = {
        {"${LOGIN_COUNTDOWN:3600}", 3500},
        {"${LOGIN_COUNTDOWN:60}", 0},  // over: never below zero
        {"${LOGIN_COUNTDOWN:}", "${LOGIN_COUNTDOWN:}"},
        {"${LOGIN_COUNTDOWN:-5}", "${LOGIN_COUNTDOWN:-5}"},
        {"${LOGIN_COUNTDOWN:99999999999999999999}", "${LOGIN_COUNTDOWN:99999999999999999999}"},
    };
    // A string that is nothing but a placeholder becomes a JSON number, so the comparison covers
    // the type as well as the value.
    for (const auto& row : rows) EXPECT_EQ(devserver::expand(Json(row.placeholder), vars), row.expected) << row.placeholder;
}

TEST(DevServerFixtures, ServerTimeMovesByTheGivenSeconds) {
    // The part after the colon must be a sign and digits: +7200 gives 1800007200 and -3600 gives
    // 1799996400. Text without a sign, without digits or with too large a number stays as it was.
    const std::map<std::string, Json> vars = {{"SERVER_TIME", 1800000000}};
    const struct {
        const char* placeholder;
        Json expected;
    } rows[] = {
        {"${SERVER_TIME}", 1800000000},
        {"${SERVER_TIME:+7200}", 1800007200},
        {"${SERVER_TIME:-3600}", 1799996400},
        {"${SERVER_TIME:3600}", "${SERVER_TIME:3600}"},  // no sign
        {"${SERVER_TIME:+}", "${SERVER_TIME:+}"},
        {"${SERVER_TIME:+9999999999}", "${SERVER_TIME:+9999999999}"},
    };
    for (const auto& row : rows) EXPECT_EQ(devserver::expand(Json(row.placeholder), vars), row.expected) << row.placeholder;
}

TEST_F(DevServer, TheMarchingArmyOfTheSyncStartsItsHourAtTheLogIn) {
    // The log-in has to come first, since it starts the countdown that the sync then reads.
    ASSERT_EQ(batch("authenticate_iphone", kLoadBody).status, 200);
    const auto sync = batch("call", commands(command("players.players", "sync", 1))).json()["responses"][0]["return_value"];
    // Stays null when army 10 is absent. Indexing a null value yields another null, so the ASSERT
    // fails and prints the whole reply.
    Json marching;
    for (const auto& army : sync["player_deployed_armies"])
        if (army["army_id"] == 10) marching = army;
    ASSERT_TRUE(marching["delta_time_to_destination"].is_number()) << sync.dump();
    EXPECT_NEAR(marching["delta_time_to_destination"].get<double>(), 3600, 5);
    // A third of the way out already, so its marker stands clear of the home town.
    EXPECT_EQ(marching["delta_total_time_to_destination"], 5400.0);
}

// The install report is checked against the shared secret over the payload text exactly as sent;
// the admin methods are recorded and answered "OK".
TEST_F(DevServer, TheInstallReportsTokenIsCheckedAndAdminMethodsAnswerOk) {
    // Percent-encodes every byte except ASCII letters and digits, so "{" becomes "%7B". The buffer
    // holds the percent sign, two digits and the closing NUL.
    const auto encode = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        return out;
    };
    const std::string payload = R"({"game_public_key":"k","is_first_run":true})";
    const auto body = [&](const std::string& text, const std::string& token) {
        // The payload travels as a string inside the JSON, not as a nested object. Its characters
        // therefore arrive exactly as they were hashed, with no reordering or spacing by a
        // serializer.
        return "data=" + encode(Json({{"payload", text}, {"token", token}}).dump());
    };
    const std::string good = devserver::sha256Hex(payload + qv::build::kMarketingSecretKey);
    std::string changed = payload;
    changed[changed.size() - 2] = 'e';  // "truee": no longer what was signed
    const struct {
        const char* name;
        std::string body;
        long status;
    } rows[] = {
        {"valid", body(payload, good), 200},
        {"one payload character changed", body(R"({"game_public_key":"K","is_first_run":true})", good), 400},
        {"token of another secret", body(payload, devserver::sha256Hex(payload + "other")), 400},
        {"no data field", encode(payload), 400},
        {"not JSON", "data=%7B", 400},
    };
    for (const auto& row : rows) {
        const auto r = http("POST", url("index.php/ostrivel/marketing"), row.body);
        EXPECT_EQ(r.status, row.status) << row.name << ": " << r.body;
        // Every refusal gives the same body, whether the token, the field or the JSON is wrong.
        if (row.status == 200) EXPECT_EQ(r.json(), Json::parse(R"({"clientsdkkeys": {}})")) << row.name;
        else EXPECT_EQ(r.json(), Json::parse(R"({"error": "bad token"})")) << row.name;
    }

    const auto admin = http("POST", url("index.php/admin/give_all_items"), "player_id=1&player_name=a%26b");
    EXPECT_EQ(admin.status, 200);
    EXPECT_EQ(admin.body, "OK");
    EXPECT_EQ(http("GET", url("index.php/admin/add_reserves")).status, 405);
    const auto recorded = control("GET", "requests").json();
    bool seen = false;
    // The body is recorded as sent, so "%26" must not have been decoded to "&".
    for (const auto& q : recorded["requests"])
        if (q["path"] == "/index.php/admin/give_all_items") seen = q["body"] == "player_id=1&player_name=a%26b";
    EXPECT_TRUE(seen) << recorded.dump();
}

TEST_F(DevServer, TheServerClockMovesEveryTimeOfEveryReply) {
    // 2012-10-15 12:00:00 UTC.
    constexpr long long kMoved = 1350302400;
    auto timesOf = [&] {
        auto r = batch("call", commands(command("rewards.rewards", "claim_random_timed_reward", 1) + "," +
                                        command("battles.battle", "get_battle_reports", 2)));
        return r.json();
    };
    auto config = [&] { return http("GET", url("index.php/config?kt=1")).json()["server_time"].get<double>(); };
    struct Case {
        const char* name;
        std::string control;
        Json body;
        long long expected;
    };
    // The rows run in this order and build on each other: the clock is set to kMoved, then to 60 s
    // later, and advancing that by 3600 gives kMoved + 3660.
    const Case cases[] = {
        {"metadata", "metadata", {{"server_time", kMoved}}, kMoved},
        {"clock set", "clock", {{"server_time", kMoved + 60}}, kMoved + 60},
        {"clock advanced", "clock", {{"advance", 3600}}, kMoved + 3660},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(control("POST", c.control, c.body).status, 200) << c.name;
        const Json j = timesOf();
        const long long now = j["metadata"]["server_time"].get<long long>();
        // The moved clock keeps running, so a reply may be a little later than the value set but
        // never earlier.
        EXPECT_GE(now, c.expected) << c.name;
        EXPECT_LE(now, c.expected + 5) << c.name;
        const long long ready = j["responses"][0]["return_value"]["player_random_timed_reward"]["reward_ready_time"].get<long long>();
        // The reward is ready one hour after the clock in the same reply, so the difference stays
        // 3600 wherever the clock stands.
        EXPECT_NEAR(static_cast<double>(ready - now), 3600, 2) << c.name;
        // Dated records follow too: the newest fixture report ended 2400 s before the clock.
        const std::string done = j["responses"][1]["return_value"]["battle_reports"][0]["time_battle_complete"].get<std::string>();
        // Starting from noon, 2400 s earlier is 11:20. Even in the last row, at 13:01, the report
        // ended at 12:21, so the date is the same in all three.
        EXPECT_EQ(done.substr(0, 10), "2012-10-15") << c.name;
        EXPECT_NEAR(config(), static_cast<double>(c.expected), 5) << c.name;
        EXPECT_NEAR(control("GET", "clock").json()["server_time"].get<double>(), static_cast<double>(c.expected), 5) << c.name;
    }
    // A control call the clock cannot take changes nothing.
    for (const Json& bad : {Json::object(), Json({{"advance", "soon"}}), Json({{"advance", 1e18}}), Json({{"server_time", -1e18}})})
        EXPECT_EQ(control("POST", "clock", bad).status, 400) << bad.dump();
    // Still the value left by the last row, give or take the seconds the test has taken.
    EXPECT_NEAR(control("GET", "clock").json()["server_time"].get<double>(), static_cast<double>(kMoved + 3660), 5);
    // Forgetting the metadata puts the clock back on the machine's time.
    ASSERT_EQ(control("DELETE", "metadata").status, 200);
    EXPECT_NEAR(static_cast<double>(timesOf()["metadata"]["server_time"].get<long long>()), static_cast<double>(std::time(nullptr)), 5);
}
