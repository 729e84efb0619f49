// Every command of the catalogue: its service, method, call kind, blocking and parameter list,
// one table row each; then the reply recipes and the commands with their own reply handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CommandCatalogueRows.h"
#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVEventCommands.h"
#include "game/commands/QVGuildCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/commands/QVMapCommands.h"
#include "game/commands/QVSocialCommands.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVRecordClasses.h"
#include "game/records/QVWorldHex.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Log.h"
#include "services/GameCommandTestSupport.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace cmdtest;
using catalogue::rows;

namespace {

// Answers every protocol of the catalogue and records what it heard.
class Listener : public platform::Object,
                 public QVConstructBuildingCommandProtocol,
                 public QVTrainUnitsCommandProtocol,
                 public QVCancelConstructBuildingCommandProtocol,
                 public QVGetMapDataCommandProtocol,
                 public QVConstructTownCommandProtocol,
                 public QVFindNpcTownCommandProtocol,
                 public QVTeleportOutpostCommandProtocol,
                 public QVFacebookAccountCommandProtocol,
                 public QVCheckLinkDeviceToAccountCommandProtocol,
                 public QVClaimGuildGiftsCommandProtocol,
                 public QVPurchaseItemCommandProtocol,
                 public QVItemBuyCommandProtocol,
                 public QVGetLeaderboardInfoCommandProtocol,
                 public QVWorldDominationGetWarInfoCommandProtocol,
                 public QVWorldDominationGetWarResultCommandProtocol,
                 public QVOpenLockboxCommandProtocol,
                 public QVFuseCommandersCommandProtocol {
    PLATFORM_CLASS(Listener)
public:
    // Each callback adds one line to log as it is called. Comparing the whole log with an expected
    // list therefore checks the order of the calls and catches an extra or missing one, not just
    // the values handed over.
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& i) override {
        log.push_back("item " + std::to_string(i->itemType) + " x" + std::to_string(i->quantity));
    }
    void serviceDidFinishPurchaseItemWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishItemBuy() override { log.push_back("guild buff"); }
    void serviceDidFinishItemBuyWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& i) override {
        log.push_back("leaderboard " + std::to_string(i->leaderboardId));
    }
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& i) override {
        // The war info, war result and lockbox callbacks accept a null record and log "none".
        // TypedRecordsReachTheirDelegates relies on that word to tell an optional entry read as
        // absent from a refused reply, which would log "error" and a reason.
        log.push_back("war " + (i ? i->warId : std::string("none")));
    }
    void serviceDidFinishWorldDominationGetWarResult(const std::shared_ptr<QVWorldDominationWarResult>& r) override {
        log.push_back("war result " + (r ? std::to_string(r->eventId) : std::string("none")));
    }
    void serviceDidFinishOpenLockboxWithResult(const std::shared_ptr<QVLockboxResult>& r) override {
        log.push_back("lockbox " + (r ? std::to_string(r->rewardId) : std::string("none")));
    }
    void serviceDidFinishFuseCommandersWithCommander(const std::shared_ptr<QVCommander>& c) override {
        // Compares pointers, not ids: the commander counts as live only if the static lookup by
        // commander id and player id returns this very object. A second object with the same two
        // ids would be logged without "live".
        const bool live = c && QVCommander::commanderWithId(c->commanderId(), c->playerId()) == c;
        log.push_back("fused " + std::to_string(c ? c->commanderId() : -1) + (live ? " live" : ""));
    }
    // Writes down how many replies had reached the model at the moment of this call. That makes
    // the order of delegate call and fan-out visible in the log: "fanned out 0" means the delegate
    // was told first.
    void serviceDidFinishFacebookAccount() override { log.push_back("account, fanned out " + std::to_string(fanOutSeen())); }
    void serviceDidFinishCheckLinkDeviceToAccountWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishClaimGuildGifts(const Value& g) override { log.push_back("gifts " + std::to_string(g.size())); }
    // Gives 0 unless a test replaces it. RecipeOrderAndRefusals makes it return the size of
    // fannedOut and puts the constant back before it ends.
    std::function<std::size_t()> fanOutSeen = [] { return std::size_t{0}; };
    void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>& b) override {
        // A null model is logged as -1, so a success call without a building fails the comparison
        // instead of crashing the test. The town and fusion callbacks do the same.
        log.push_back("building " + std::to_string(b ? b->buildingId : -1));
    }
    void serviceDidFinishConstructBuildingWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishTrainUnits() override { log.push_back("trained"); }
    void serviceDidFinishTrainUnitsWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishCancelConstructBuilding() override { log.push_back("cancelled"); }
    void serviceDidFinishCancelConstructBuildingWithError(const std::string& r) override { log.push_back("error " + r); }
    // Logs the number of members in the dictionary, not of hexes or buildings, so "map 0" stands
    // for an empty result.
    void serviceDidFinishGetMapDataWithResult(const Value& v) override { log.push_back("map " + std::to_string(v.size())); }
    void serviceDidFinishGetMapDataWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>& t, const Value& b) override {
        // The town id comes first, then the number of buildings passed with it: "town 9 2" is town
        // 9 with two buildings.
        log.push_back("town " + std::to_string(t ? t->townId : -1) + " " + std::to_string(b.size()));
    }
    void serviceDidFinishConstructTownWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishFindNpcTownWithResult(const Value& v) override {
        log.push_back("npc " + std::to_string(v["hex_x"].intValue()) + "," + std::to_string(v["hex_y"].intValue()));
    }
    void serviceDidFinishFindNpcTownWithError(const std::string& r) override { log.push_back("error " + r); }
    void serviceDidFinishTeleportOutpost() override { log.push_back("teleported"); }
    void serviceDidFinishTeleportOutpostWithError(const std::string& r) override { log.push_back("error " + r); }
    std::vector<std::string> log;
};
PLATFORM_CLASS_IMPL(Listener, platform::Object)


struct CatalogueTest : ::testing::Test {
    GameEnv game;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // The dictionaries passed on to the model, in order of arrival. Tests use its size to see
    // whether a reply was passed on at all, and its entries to see what a command added or took
    // out first.
    std::vector<Value> fannedOut;
    void SetUp() override {
        // Done before a test decodes its first reply, since the replies name the class of a record
        // in "_explicitType" and the tests then ask for objects of those classes.
        qvRegisterRecordClasses();
        platform::ClassRegistry::shared().registerClass(Listener::staticClassInfo());
        // Nothing leaves the process: the commands wait in held dispatchers and are cancelled.
        ServiceManager::mainDispatch()->setSuspended(true);
        ServiceManager::worldDominationDispatch()->setSuspended(true);
        QVServicesCommon::setClassesForNotifyDataDownloaded({[this](const Value& d, int) { fannedOut.push_back(d); }});
    }
    // The callback set in SetUp captures this fixture but is stored in a static list. Emptying the
    // list here keeps a later notification from writing to a fixture that no longer exists.
    void TearDown() override { QVServicesCommon::setClassesForNotifyDataDownloaded({}); }

    // Hands the command a server result as the road would.
    static void answer(const std::shared_ptr<QVCommand>& c, const std::string& json) {
        // Calls the command's finish method directly, so the suspended dispatchers play no part
        // and one command can be answered several times. The outer result says "OK" each time; a
        // refusal is expressed inside the JSON, as "success": false with a "reason".
        c->commandDidFinishLoading(c, RGServerResult::resultWithValue(xkDecodeJsonValue(json), "OK", nullptr, Value()));
    }
};

}  // namespace

// Each row's command as the server reads it: the record it adds to the body of the batch that
// waits in its dispatcher, where no list at all means no "params" member.
TEST_F(CatalogueTest, EveryCommandNamesItsCallAndEncodesItsParameters) {
    std::vector<std::shared_ptr<QVCommand>> sent;
    // Counts commands across all batches instead of counting batches, because a new command may
    // join a batch that is already waiting. With batches of 3 and 1 commands the count is 4, and a
    // command joining the second makes it 5 while the number of batches stays 2.
    auto waitingCommands = [](const std::shared_ptr<XKServerCommandDispatch>& d) {
        std::size_t n = 0;
        for (const auto& b : d->operations()) n += b->commands.size();
        return n;
    };
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name);
        // The two dispatch accessors are cast to their common base so that both arms of the
        // conditional have the same type. The rest of the loop can then treat both dispatchers
        // alike.
        const auto dispatch = row.worldDomination ? std::static_pointer_cast<XKServerCommandDispatch>(ServiceManager::worldDominationDispatch())
                                                  : std::static_pointer_cast<XKServerCommandDispatch>(ServiceManager::mainDispatch());
        const std::size_t before = waitingCommands(dispatch);
        auto c = row.make(listener);
        ASSERT_TRUE(c);
        sent.push_back(c);
        EXPECT_EQ(dynamic_cast<QVBlockingCommand*>(c.get()) != nullptr, row.blocking);
        // Fatal on purpose: the lines below take the last batch and its last command as the one
        // just made. If nothing had been added, they would examine the previous row's command or
        // call back() on an empty list.
        ASSERT_EQ(waitingCommands(dispatch), before + 1) << "the command did not reach its dispatcher";
        const auto batch = dispatch->operations().back();
        const std::string body = XKJsonEncoder::jsonEncodedData(batch->requestData(dispatch->session()));
        const std::string record = XKJsonEncoder::jsonEncodedData(Value(batch->commands.back()));
        // The command is encoded alone and must be the tail of the batch body. It follows a comma
        // if it joined earlier commands, or an opening bracket if it is the first. The two closing
        // brackets end the command list and the array around it.
        ASSERT_TRUE(body.ends_with("," + record + "]]") || body.ends_with("[" + record + "]]")) << body;
        // A plain text search, so it also fixes the order of the members: service, then method
        // directly after it. Service "world" with method "get_map_data" gives
        // "service":"world","method":"get_map_data", as the text to find.
        EXPECT_NE(record.find(std::string("\"service\":\"") + row.service + "\",\"method\":\"" + row.method + "\","), std::string::npos)
            << record;
        // The search text runs on into "sequence_num", so the whole list has to match. Without
        // that ending, extra members written after the parameters would go unnoticed.
        if (row.params) {
            EXPECT_NE(record.find(std::string("\"params\":") + row.params + ",\"sequence_num\":"), std::string::npos) << record;
        } else {
            // No list and an empty list are different on the wire: a row with nullptr must leave
            // the member out, while a row with "[]" must send it empty.
            EXPECT_EQ(record.find("\"params\""), std::string::npos) << record;
        }
    }
    // Cancelled only after the loop, so the commands of earlier rows are still waiting while later
    // ones are added. The loop then runs until idle while the listener and the game environment
    // still exist, so anything the cancels queued cannot run after them.
    for (auto& c : sent) c->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, RecipesCheckTypedEntriesAfterTheFanOut) {
    // This call also sends the command, but its dispatcher is suspended, so the only replies are
    // the ones passed to answer. The same command takes all three.
    auto c = QVConstructBuildingCommand::constructBuildingWithDelegate(listener, 4, 1, 2);
    answer(c, R"({"success": true, "player_building": {"_explicitType": "QVPlayerBuildingModel", "building_id": 77}})");
    // A record of another class, or none, is refused after the model has had the reply.
    answer(c, R"({"success": true, "player_building": {"_explicitType": "QVArmyModel", "army_id": 1}})");
    answer(c, R"({"success": true})");
    EXPECT_EQ(listener->log, (std::vector<std::string>{"building 77", "error BAD_RESPONSE", "error BAD_RESPONSE"}));
    // All three replies reach the model, including the two that the delegate hears as errors. A
    // failed check on "player_building" stops the success call, not the fan-out.
    EXPECT_EQ(fannedOut.size(), 3u);

    listener->log.clear();
    auto town = QVConstructTownCommand::constructTownWithDelegate(listener, 1, 2);
    answer(town, R"({"success": true, "player_town": {"_explicitType": "QVPlayerTownModel", "town_id": 9}, "player_buildings": [1, 2]})");
    // The same town without "player_buildings" is refused, so a correct town record is not enough:
    // the list has to be there too.
    answer(town, R"({"success": true, "player_town": {"_explicitType": "QVPlayerTownModel", "town_id": 9}})");
    EXPECT_EQ(listener->log, (std::vector<std::string>{"town 9 2", "error BAD_RESPONSE"}));
    c->cancel();
    town->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, MapDataConvertsAndTakesOutOfBoundsAsEmpty) {
    auto c = QVGetMapDataCommand::getMapDataWithDelegate(listener, 0, 0, 4, 4);
    // Three members go in and the delegate counts six. What the model receives no longer has
    // "hexes" but has "world_buildings" instead, with one entry for the one hex that carried a
    // building type.
    answer(c, R"({"success": true, "hexes": [{"_explicitType": "QVWorldHex", "building_type": 3, "resource_type": 4}], "x": 1})");
    ASSERT_EQ(fannedOut.size(), 1u);
    EXPECT_FALSE(fannedOut[0].contains("hexes"));
    EXPECT_EQ(fannedOut[0]["world_buildings"].size(), 1u);
    // This refusal is turned into a success with an empty dictionary: the delegate logs "map 0"
    // and no error. The model is not told, which is why fannedOut still holds one entry at the
    // end.
    answer(c, R"({"success": false, "reason": "WORLD_OUT_OF_BOUNDS"})");
    // A refused segment is logged and its owner hears; no popup per segment.
    std::vector<std::string> lines;
    // The sink is global and writes to a local vector, so it has to be reset before the vector
    // goes out of scope.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    // Popups are compared with this starting count, so the test depends only on those its own
    // replies cause.
    const auto popupsBefore = game.presenter->popups.size();
    answer(c, R"({"success": false, "reason": "NOT_ALLOWED"})");
    answer(c, R"({"success": false, "reason": "SERVER_BUSY"})");
    platform::setLogSink(nullptr);
    EXPECT_EQ(listener->log, (std::vector<std::string>{"map 6", "map 0", "error NOT_ALLOWED", "error SERVER_BUSY"}));
    EXPECT_EQ(fannedOut.size(), 1u);
    EXPECT_EQ(game.presenter->popups.size(), popupsBefore);
    const auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // The line is built from service, method and reason. It is searched for among all captured
    // lines because others may be logged around it.
    EXPECT_TRUE(logged("world.get_map_data refused: SERVER_BUSY")) << ::testing::PrintToString(lines);
    // Another command's refusal still shows its popup.
    auto other = QVConstructTownCommand::constructTownWithDelegate(listener, 1, 2);
    answer(other, R"({"success": false, "reason": "SERVER_BUSY"})");
    ASSERT_EQ(game.presenter->popups.size(), popupsBefore + 1);
    EXPECT_EQ(game.presenter->popups.back(), "SERVER_BUSY");
    other->cancel();
    c->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, CancelledConstructionLeavesTheModelEvenWhenRefused) {
    auto c = QVCancelConstructBuildingCommand::cancelConstructBuildingWithDelegate(listener, std::make_shared<catalogue::Building>());
    // The reply says nothing about which building is gone. The command has to add that from the
    // building it was made with, which is where the 812 expected below comes from.
    answer(c, R"({"success": true, "gold": 5})");
    answer(c, R"({"success": false, "reason": "NOT_ALLOWED"})");
    ASSERT_EQ(fannedOut.size(), 2u);
    for (const auto& d : fannedOut) {
        // If the entry is missing or of another class this yields a null pointer, so the assertion
        // below fails cleanly before buildingId is read.
        auto gone = d["deleted_building"].as<std::shared_ptr<QVDeletedBuildingModel>>().value_or(nullptr);
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->buildingId, 812);
    }
    // On success the deleted building is added to the server's reply, so "gold" survives. On
    // refusal the model gets a dictionary with the deleted building as its single member;
    // "success" and "reason" are not passed on.
    EXPECT_TRUE(fannedOut[0].contains("gold"));
    EXPECT_EQ(fannedOut[1].size(), 1u);
    EXPECT_EQ(listener->log, (std::vector<std::string>{"cancelled", "error NOT_ALLOWED"}));
    EXPECT_TRUE(c->shouldRetryOnError());
    c->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, FindNpcTownReportsOnlyRealCoordinates) {
    // With type 0 the coordinates come from "npc_town", even when a building of type 0 is listed
    // at 9,9, and a negative value such as -1 is valid. With type 5 they come from the listed
    // building whose type is 5, so the type 2 building at 1,1 is passed over. An absent match, an
    // empty list without a town, or a town with no class and no "hex_y" ends in BAD_RESPONSE.
    struct Case {
        std::int32_t type;
        const char* reply;
        const char* heard;
    } cases[] = {
        {0, R"({"npc_town": {"_explicitType": "QVTownModel", "hex_x": 4, "hex_y": -1}, "npc_buildings": [{"building_type": 0, "hex_x": 9, "hex_y": 9}]})", "npc 4,-1"},
        {5, R"({"npc_buildings": [{"building_type": 2, "hex_x": 1, "hex_y": 1}, {"_explicitType": "QVBuildingModel", "building_type": 5, "hex_x": 7, "hex_y": 8}]})", "npc 7,8"},
        {5, R"({"npc_buildings": [{"building_type": 2, "hex_x": 1, "hex_y": 1}]})", "error BAD_RESPONSE"},
        {0, R"({"npc_buildings": []})", "error BAD_RESPONSE"},
        {0, R"({"npc_town": {"hex_x": 4}})", "error BAD_RESPONSE"},
    };
    for (const auto& k : cases) {
        listener->log.clear();
        auto c = QVFindNpcTownCommand::findNpcTownWithDelegate(listener, 2, k.type);
        std::string reply = k.reply;
        // Inserts the success flag right after the opening brace. The trailing comma is valid JSON
        // because each reply in the table has at least one member of its own.
        reply.insert(1, R"("success": true, )");
        answer(c, reply);
        EXPECT_EQ(listener->log, std::vector<std::string>{k.heard}) << k.reply;
        c->cancel();
    }
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, DismissalKeepsAnAssignedCommander) {
    // Commander 7 is dismissed in each case. Still listed with army 9, it is kept; listed with
    // army 0, it is removed; not listed at all, because only 8 is, it is removed as well. A reply
    // without the list proves nothing, so nothing is removed.
    struct Case {
        const char* reply;
        bool removed;
    } cases[] = {
        {R"({"player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "town_id": 2, "army_id": 9}]})", false},
        {R"({"player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "town_id": 2, "army_id": 0}]})", true},
        {R"({"player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 8, "town_id": 2, "army_id": 9}]})", true},
        {R"({})", false},
    };
    for (const auto& k : cases) {
        // Emptied for each case, because the check below expects exactly one entry or none.
        fannedOut.clear();
        auto c = QVDismissCommanderCommand::dismissCommanderWithDelegate(listener, 7);
        std::string reply = k.reply;
        // The last case is an empty object, so the flag must go in without a comma: "{}" becomes
        // {"success": true}. With the comma the JSON would be malformed.
        reply.insert(1, k.reply[1] == '}' ? R"("success": true)" : R"("success": true, )");
        answer(c, reply);
        ASSERT_EQ(fannedOut.size(), k.removed ? 1u : 0u) << k.reply;
        if (k.removed) {
            // The removed commander is a QVCommanderModel carrying the id the command was made
            // with. In the third case the reply mentions only commander 8, yet the entry must
            // still name 7.
            auto gone = fannedOut[0]["deleted_commanders"][0].as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr);
            ASSERT_TRUE(gone);
            EXPECT_EQ(gone->commanderId, 7);
        }
        c->cancel();
    }
    // Keeping an assigned commander is silent: none of the four replies may open a popup.
    EXPECT_TRUE(game.presenter->popups.empty());
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, FusionRemovesTheConsumedCommanders) {
    auto c = QVFuseCommandersCommand::fuseCommandersWithDelegate(listener, 7, 8);
    // The list is there but "fused_player_commander" is not, so the reply is refused. It leaves no
    // line in the log either, as the final comparison expects a single entry.
    answer(c, R"({"success": true, "player_commanders": []})");
    EXPECT_TRUE(fannedOut.empty());  // refused before the model hears anything
    answer(c, R"({"success": true, "fused_player_commander": {"_explicitType": "commanders.PlayerCommander", "id": 7, "player_id": "1001"},
                  "player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "player_id": "1001"}]})");
    ASSERT_EQ(fannedOut.size(), 1u);
    const Value& gone = fannedOut[0]["deleted_commanders"];
    // Commanders 7 and 8 were sent for fusion. The reply returns 7 as the fused commander and
    // still lists it, so 8 is the only one consumed and the only one marked as deleted.
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].as<std::shared_ptr<QVCommanderModel>>().value_or(nullptr)->commanderId, 8);
    // The delegate hears the live commander of the fused record.
    EXPECT_EQ(listener->log, std::vector<std::string>{"fused 7 live"});
    // Live commanders are found through a static lookup and do not belong to the fixture, so they
    // are cleaned up here by hand.
    QVCommander::cleanup();
    c->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, ItemUseAndTheDailyRewardWriteTheirConsoleLines) {
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    auto use = QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(listener, 305);
    answer(use, R"({"success": true, "player_items": []})");
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix. The same
    // words further along a line would not count.
    const auto immune = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("immune! : ", 0) == 0; });
    ASSERT_NE(immune, lines.end());
    // After the prefix the line must contain the reply itself; finding the name of one of its
    // members is taken as proof.
    EXPECT_NE(immune->find("player_items"), std::string::npos) << *immune;
    EXPECT_EQ(fannedOut.size(), 1u);
    auto daily = QVClaimDailyRewardCommand::claimDailyRewardWithDelegate(listener);
    answer(daily, R"({"success": true, "daily_rewarded_items": [1]})");
    platform::setLogSink(nullptr);
    const auto claimed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Claim Daily Reward: ", 0) == 0; });
    ASSERT_NE(claimed, lines.end());
    EXPECT_NE(claimed->find("daily_rewarded_items"), std::string::npos) << *claimed;
    EXPECT_EQ(fannedOut.size(), 2u);  // the daily reward's reply reaches the model too, granted stacks and all
    use->cancel();
    daily->cancel();
    game.env.loop->runUntilIdle();
}

// A command made with its initialiser only, not sent.
template <class C, class... A>
std::shared_ptr<QVCommand> madeOnly(const std::shared_ptr<platform::Object>& delegate, const A&... args) {
    // Two steps, construction and then the initialiser, and nothing is sent until the caller uses
    // send(). The argument types are deduced, so an empty list has to be written as Array{} in the
    // table: bare braces have no type to deduce.
    auto c = std::make_shared<C>();
    c->initWithDelegate(delegate, args...);
    return c;
}
template <class C, class T>
std::shared_ptr<QVCommand> madeOnlyWithTarget(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<T>& on) {
    // For the commands that are made from an object instead of plain numbers. T is the concrete
    // test type, Town or Building, and the shared pointer converts to the interface when the
    // initialiser is called.
    auto c = std::make_shared<C>();
    c->initWithTarget(target, on);
    return c;
}

TEST_F(CatalogueTest, CommandsWithAnInitialiserAreMadeWithoutBeingSent) {
    const std::size_t before = ServiceManager::mainDispatch()->operationCount();
    const std::size_t wdBefore = ServiceManager::worldDominationDispatch()->operationCount();
    struct Made {
        std::shared_ptr<QVCommand> command;
        const char* method;
        const char* parameters;
    };
    const std::shared_ptr<platform::Object> l = listener;
    // Rows 0, 7 and 8 are picked out by position further down, for the buff, the token exchange
    // and the log-in reward. A row added before them or a change in their order means changing
    // those indexes too.
    const std::vector<Made> made = {
        {madeOnly<QVGrantBuffCommand>(l, 305), "grant_buff", "[305]"},
        {madeOnly<QVOpenItemCrateCommand>(l, 305, 2), "open_crate", "[305,2]"},
        {madeOnly<QVOpenResourcePackCommand>(l, 305), "open_resource_pack", "[305]"},
        {madeOnly<QVGoalGetGoalsCommand>(l), "get_goals", "[]"},
        {madeOnly<QVGoalClaimRewardCommand>(l, 9), "claim_reward", "[9]"},
        {madeOnly<QVClaimDailyRewardCommand>(l), "claim_daily_reward", "[]"},
        {madeOnly<QVClaimRandomTimedRewardCommand>(l), "claim_random_timed_reward", "[]"},
        {madeOnly<QVFacebookExchangeTokenCommand>(l, std::string("tok"), true), "get_long_term_token", R"(["tok",true])"},
        {madeOnly<QVFacebookClaimLoginRewardCommand>(l, std::string("tok")), "claim_login_reward", R"(["tok"])"},
        {madeOnly<QVFacebookLogoutCommand>(l), "logout", "[]"},
        {madeOnly<QVFacebookAccountCommand>(l), "get_facebook_account", "[]"},
        {madeOnly<QVClaimInviteInstallerCommand>(l), "claim_installer_rewards", "[]"},
        {madeOnly<QVWhisperChatMessageByNameCommand>(l, std::string("bob"), std::string("hi")), "whispers_by_name", R"(["bob","hi"])"},
        {madeOnly<QVWorldDominationBattlePlayerCommand>(l, Value("wp-1"), true), "battle_player", R"(["wp-1","wd_attack_type_power"])"},
        {madeOnly<QVWorldDominationBattleFortificationCommand>(l, false), "battle_fortification", R"(["wd_attack_type_normal"])"},
        {madeOnly<QVWorldDominationBattleBunkerCommand>(l, false), "battle_bunker", R"(["wd_attack_type_normal"])"},
        {madeOnly<QVWorldDominationStartWarCommand>(l), "declare_war", "[]"},
        {madeOnly<QVWorldDominationGetWarInfoCommand>(l), "get_war_info", "[]"},
        {madeOnly<QVWorldDominationGetWarInfoCommandNonBlocking>(l), "get_war_info", "[]"},
        {madeOnly<QVWorldDominationGetWarStateCommand>(l), "get_war_state", "[]"},
        {madeOnly<QVWorldDominationGetBattleReportsCommand>(l), "get_wd_battle_reports", "[]"},
        {madeOnly<QVWorldDominationRefreshStaminaCommand>(l), "debug_set_stamina", "[500]"},
        {madeOnly<QVWorldDominationGetWarResultCommand>(l, Value(12)), "get_last_war_report", "[12]"},
        {madeOnly<QVWorldDominationRefillStaminaCommand>(l), "refill_stamina", "[]"},
        {madeOnly<QVGetInvasionCommand>(l), "get_invasion_info", "[]"},
        {madeOnly<QVStartInvasionCommand>(l, 31), "start_invasion", "[31]"},
        {madeOnly<QVGetStrongholdsCommand>(l, 3, 1), "get_hills", "[3,1]"},
        {madeOnly<QVGetOwnedStrongholdsCommand>(l), "get_owned_hills", "[]"},
        {madeOnly<QVGuildAssignDefenseLeadersCommand>(l, Array{Value("p2")}, Array{}), "assign_defense_leaders", R"([["p2"],[]])"},
        {madeOnly<QVGetGuildFortificationsCommand>(l), "get_fortifications", "[]"},
        {madeOnly<QVBuyGuildFortificationsCommand>(l), "buy_fortification", "[]"},
        {madeOnly<QVUpgradeGuildFortificationCommand>(l, 2), "upgrade_fortification", "[2]"},
        {madeOnly<QVGetLeaderboardInfosCommand>(l), "get_leaderboard_infos", "[]"},
        {madeOnly<QVGetLeaderboardInfoCommand>(l, 4, 1, 1.5), "get_leaderboard_info", "[4,1,1.500]"},
        {madeOnly<QVGetPlayerLockboxEventCommand>(l), "get_player_lockbox_event", "[]"},
        {madeOnly<QVOpenLockboxCommand>(l, 6, 2), "open_lockbox", "[6,2]"},
        {madeOnly<QVResetLockboxCooldownCommand>(l, 6), "reset_lockbox_cooldown", "[6]"},
        {madeOnly<QVCreateGuildCommand>(l, std::string("n"), std::string("t"), std::string("d")), "create_guild", R"(["n","t","d"])"},
        {madeOnly<QVLoadGuildListCommand>(l), "load_guild_list", "[]"},
        {madeOnly<QVLoadPlayerGuildCommand>(l), "load_player_guild", "[]"},
        {madeOnly<QVFindGuildByNameCommand>(l, std::string("n")), "find_guild_by_guildname", R"(["n"])"},
        {madeOnly<QVLeaveGuildCommand>(l), "leave_guild", "[]"},
        {madeOnly<QVRemovePlayerFromGuildCommand>(l, std::string("p1")), "remove_member", R"(["p1"])"},
        {madeOnly<QVSendJoinRequestCommand>(l, std::string("g1")), "send_join_request", R"(["g1"])"},
        {madeOnly<QVSendJoinRequestsCommand>(l, Array{Value("g1"), Value("g2")}), "send_join_requests", R"([["g1","g2"]])"},
        {madeOnly<QVAcceptAllJoinRequestsCommand>(l), "accept_all_join_requests", "[]"},
        {madeOnly<QVRejectAllJoinRequestsCommand>(l), "reject_all_join_requests", "[]"},
        {madeOnly<QVAcceptJoinRequestCommand>(l, std::string("p1")), "accept_join_request", R"(["p1"])"},
        {madeOnly<QVRejectJoinRequestCommand>(l, std::string("p1")), "reject_join_request", R"(["p1"])"},
        {madeOnly<QVUpdateGuildMemberRankCommand>(l, std::string("p1"), 2), "update_member_rank", R"(["p1",2])"},
        {madeOnly<QVLoadGuildByGuildIdCommand>(l, std::string("g1")), "load_guild_by_guild_id", R"(["g1"])"},
        {madeOnly<QVGetGuildWallPostsCommand>(l), "get_guild_wall_posts", "[]"},
        {madeOnly<QVAddGuildWallPostCommand>(l, std::string("hello")), "add_guild_wall_post", R"(["hello"])"},
        {madeOnly<QVDeleteGuildWallPostCommand>(l, Value(77)), "delete_guild_wall_post", "[77]"},
        {madeOnly<QVDonateToGuildCommand>(l, Value("resource"), 3, 250), "donate_to_guild", R"(["resource",3,250])"},
        {madeOnly<QVItemBuyCommand>(l, 44), "item_buy", "[44,1]"},
        {madeOnly<QVRequestAlliedSpeedupCommand>(l, 5u, 812), "request_allied_speedup", "[5,812]"},
        {madeOnly<QVHelpAlliedSpeedupCommand>(l, Value("as-1")), "help_allied_speedup", R"(["as-1"])"},
        {madeOnly<QVGetCaptureReportCommand>(l, std::string("d1"), 31), "get_capture_details", R"(["d1",31])"},
        {madeOnly<QVStartResearchCommand>(l, 8, 21), "start_research", "[8,21]"},
        {madeOnly<QVDismissUnitsCommand>(l, 31, 4, 10), "dismiss_units", "[31,4,10]"},
        {madeOnly<QVFindNpcTownCommand>(l, 3, 7), "find_npc_town", R"([{"npc_town_level":3,"npc_building_id":7}])"},
        {madeOnly<QVOpenCommanderCrateCommand>(l, 305, 4), "open_crate", "[305,4]"},
        {madeOnly<QVFuseCommandersCommand>(l, 7, 8), "fuse", "[7,8]"},
        {madeOnly<QVEnhanceCommanderCommand>(l, 7, Array{Value(8), Value(9)}), "enhance_commander", "[7,[8,9]]"},
        {madeOnly<QVDismissCommanderCommand>(l, 7), "dismiss", "[7]"},
        {madeOnly<QVUpgradeCommanderGearLevelCommand>(l, 5), "upgrade_level", "[5]"},
        {madeOnly<QVUpgradeCommanderGearRankCommand>(l, 5, 2), "upgrade_rank", "[5,2]"},
        {madeOnly<QVPurchaseItemCommand>(l, 2, 3), "buy", "[2,3]"},
        {madeOnlyWithTarget<QVAbandonTownCommand>(l, std::make_shared<catalogue::Town>()), "abandon_town", "[4]"},
        {madeOnlyWithTarget<QVCancelConstructBuildingCommand>(l, std::make_shared<catalogue::Building>()), "cancel_construct_building", "[812]"},
    };
    EXPECT_EQ(ServiceManager::mainDispatch()->operationCount(), before);
    EXPECT_EQ(ServiceManager::worldDominationDispatch()->operationCount(), wdBefore);
    // Making a command, even a blocking one, must leave the overlay alone; that belongs to
    // sending.
    EXPECT_EQ(game.overlay->count, 0);
    for (const Made& m : made) {
        SCOPED_TRACE(m.method);
        EXPECT_EQ(m.command->methodName, m.method);
        // Some lists hold more than the arguments given. Buying item 44 adds a 1 and becomes
        // [44,1], the attack flag turns into a word such as "wd_attack_type_power", 1.5 is written
        // as 1.500, and the town search packs its two numbers into one dictionary.
        EXPECT_EQ(XKJsonEncoder::jsonEncodedData(m.command->parameters), m.parameters);
    }
    auto buff = made[0].command;
    auto token = made[7].command;
    auto reward = made[8].command;
    // The token exchange and the log-in reward claim are marked secure; the others are not.
    EXPECT_TRUE(token->isSecureCommand);
    EXPECT_TRUE(reward->isSecureCommand);
    EXPECT_FALSE(buff->isSecureCommand);
    // Made through the call that also sends, so the flag is checked on that path as well as on
    // commands that were only initialised.
    auto logout = QVFacebookLogoutCommand::facebookLogoutWithDelegate(listener);
    EXPECT_FALSE(logout->isSecureCommand);
    // Sent later, it goes like one sent at once.
    // Earlier tests may leave a waiting batch that the command joins, so look for it by name.
    auto queuedGrantBuffs = [] {
        int n = 0;
        // Cancelled batches can still be in the list, so they are skipped. Only a command that is
        // really waiting is counted.
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) n += c->methodName == "grant_buff" ? 1 : 0;
        return n;
    };
    const int grantsBefore = queuedGrantBuffs();
    buff->send();
    EXPECT_EQ(queuedGrantBuffs(), grantsBefore + 1);
    // Cancels all of them, though only the buff and the separate log-out were sent.
    for (const Made& m : made) m.command->cancel();
    logout->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, RecipeOrderAndRefusals) {
    listener->fanOutSeen = [this] { return fannedOut.size(); };
    auto account = QVFacebookAccountCommand::facebookAccountWithDelegate(listener);
    answer(account, R"({"success": true, "facebook": {}})");
    EXPECT_EQ(fannedOut.size(), 1u);  // after the delegate heard it
    auto link = QVCheckLinkDeviceToAccountCommand::checkLinkDeviceToAccountWithDelegate(listener, "u", "gc", "a");
    // Passes an empty value straight to the success step without going through answer, to show
    // that a success without a dictionary is reported as NO_RESULT.
    link->sendSuccessResultWithDictionary(Value());
    auto gifts = QVClaimGuildGiftsCommand::claimGuildGiftsWithDelegate(listener);
    // A success without "guild_gifts" tells the delegate nothing: the log holds just one gifts
    // line, from the second reply, whose dictionary has one member.
    answer(gifts, R"({"success": true})");
    answer(gifts, R"({"success": true, "guild_gifts": {"gold": 5}})");
    EXPECT_EQ(listener->log, (std::vector<std::string>{"account, fanned out 0", "error NO_RESULT", "gifts 1"}));
    EXPECT_EQ(fannedOut.size(), 3u);
    // Restores the default, so the listener no longer holds a function that captures the fixture.
    listener->fanOutSeen = [] { return std::size_t{0}; };
    for (auto& c : std::vector<std::shared_ptr<QVCommand>>{account, link, gifts}) c->cancel();
    game.env.loop->runUntilIdle();
}

TEST_F(CatalogueTest, TeleportSyncsPlayerAndMapAfterItsChecks) {
    std::vector<std::string> syncs;
    // Both hooks are returned by reference from static functions and write to a local vector, so
    // they are cleared again before the test ends.
    QVSyncHost::syncPlayerNow() = [&] { syncs.push_back("player"); };
    QVSyncHost::syncMapNow() = [&] { syncs.push_back("map"); };
    auto c = QVTeleportOutpostCommand::teleportOutpostWithDelegate(listener, 4, 1, 2, 305);
    answer(c, R"({"success": true, "player_town": {"_explicitType": "QVPlayerTownModel"}})");
    answer(c, R"({"success": true, "player_town": {"_explicitType": "QVPlayerTownModel"}, "player_buildings": []})");
    EXPECT_EQ(listener->log, (std::vector<std::string>{"error BAD_RESPONSE", "teleported"}));
    // Two replies but one pair of syncs, player before map. The first reply lacks
    // "player_buildings" and is refused before anything is synced; in the second an empty list is
    // enough, since it only has to be present.
    EXPECT_EQ(syncs, (std::vector<std::string>{"player", "map"}));
    QVSyncHost::syncPlayerNow() = nullptr;
    QVSyncHost::syncMapNow() = nullptr;
    c->cancel();
    game.env.loop->runUntilIdle();
}

// The records of later areas are checked by their class: the right record reaches the delegate,
// another class is refused where the entry is needed and read as none where it is optional.
TEST_F(CatalogueTest, TypedRecordsReachTheirDelegates) {
    using L = std::shared_ptr<Listener>;
    // The two JSON parts are written without outer braces and wrapped later. Item, guild buff and
    // leaderboard are needed entries, so a wrong record gives BAD_RESPONSE; war info, war result
    // and lockbox are optional and give "none". The leaderboard's wrong record has the right id
    // but no class, which shows that the class decides and not the members.
    struct Case {
        std::function<std::shared_ptr<QVCommand>(const L&)> make;
        const char* typed;
        const char* heard;
        const char* otherClass;
        const char* heardOther;
    } cases[] = {
        {[](const L& l) { return QVPurchaseItemCommand::purchaseItemWithDelegate(l, 305, 2); },
         R"("player_item": {"_explicitType": "QVItem", "item_type": 305, "quantity": 2})", "item 305 x2",
         R"("player_item": {"_explicitType": "QVActiveBuff"})", "error BAD_RESPONSE"},
        {[](const L& l) { return QVItemBuyCommand::itemBuyWithDelegate(l, 44); },
         R"("guild_buff": {"_explicitType": "QVActiveBuff", "buff_id": 12}, "guild_resources": {"_explicitType": "QVGuildResources"})",
         "guild buff", R"("guild_buff": {"_explicitType": "QVItem"}, "guild_resources": {"_explicitType": "QVGuildResources"})",
         "error BAD_RESPONSE"},
        {[](const L& l) { return QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(l, 4, 1, 0); },
         R"("leaderboard_info": {"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 4})", "leaderboard 4",
         R"("leaderboard_info": {"leaderboard_id": 4})", "error BAD_RESPONSE"},
        {[](const L& l) { return QVWorldDominationGetWarInfoCommand::worldDominationGetWarInfoWithDelegate(l); },
         R"("wd_war_info": {"_explicitType": "QVWorldDominationInfo", "war_id": "w1"})", "war w1",
         R"("wd_war_info": {"_explicitType": "QVLockboxResult"})", "war none"},
        {[](const L& l) { return QVWorldDominationGetWarResultCommand::worldDominationGetWarResultWithDelegate(l, Value(6)); },
         R"("last_war_report": {"_explicitType": "QVWorldDominationWarResult", "event_id": 6})", "war result 6",
         R"("last_war_report": [6])", "war result none"},
        {[](const L& l) { return QVOpenLockboxCommand::openLockboxWithDelegate(l, 3, 2); },
         R"("lockbox_result": {"_explicitType": "QVLockboxResult", "reward_id": 401})", "lockbox 401",
         R"("lockbox_result": {"_explicitType": "QVItem"})", "lockbox none"},
    };
    for (const auto& k : cases) {
        listener->log.clear();
        auto c = k.make(listener);
        answer(c, std::string(R"({"success": true, )") + k.typed + "}");
        answer(c, std::string(R"({"success": true, )") + k.otherClass + "}");
        // One command receives both replies, the right record first, so the log must hold exactly
        // these two lines in this order.
        EXPECT_EQ(listener->log, (std::vector<std::string>{k.heard, k.heardOther})) << c->methodName;
        c->cancel();
    }
    game.env.loop->runUntilIdle();
}
