// Commands of each family merged into one batch against the development server, their replies
// decoded into records and handed to their delegates.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "CommandCatalogueRows.h"
#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVEventCommands.h"
#include "game/commands/QVGuildCommands.h"
#include "game/commands/QVItemCommands.h"
#include "game/commands/QVMapCommands.h"
#include "game/model/QVCommander.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVRecordClasses.h"
#include "kit/coding/XKValueCoding.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/GameCommandTestSupport.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

using platform::Array;
using platform::Value;
using namespace cmdtest;

namespace {

// Plays the delegate for the commands of the first test. Each callback adds one short line to
// heard, built from a field or two of the decoded record, so a reply that decoded into the wrong
// shape shows up as a wrong line. The order of the lines is the order in which the replies were
// handled.
class Player : public platform::Object,
               public QVConstructBuildingCommandProtocol,
               public QVTrainUnitsCommandProtocol,
               public QVSendArmyToAttackCommandProtocol,
               public QVConstructTownCommandProtocol,
               public QVTeleportOutpostCommandProtocol,
               public QVRequestBattleReportsCommandProtocol,
               public QVGetMapDataCommandProtocol,
               public QVPurchaseItemCommandProtocol,
               public QVItemBuyCommandProtocol,
               public QVGetLeaderboardInfoCommandProtocol,
               public QVWorldDominationGetWarInfoCommandProtocol,
               public QVWorldDominationGetWarResultCommandProtocol,
               public QVOpenLockboxCommandProtocol,
               public QVOpenCommanderCrateCommandProtocol {
    PLATFORM_CLASS(Player)
public:
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& i) override {
        heard.push_back("item " + std::to_string(i->itemId) + " x" + std::to_string(i->quantity));
    }
    void serviceDidFinishItemBuy() override { heard.push_back("guild buff"); }
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& i) override {
        // An empty list gives a null pointer, and so does a first element that is not a player
        // entry, through value_or; both are then printed as "?" instead of a name.
        auto first = i->leaderboard.empty() ? nullptr : i->leaderboard[0].as<std::shared_ptr<QVPlayerLeaderboardEntry>>().value_or(nullptr);
        heard.push_back("leaderboard " + std::to_string(i->leaderboardId) + " led by " + (first ? first->playerName : "?"));
    }
    void serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& i) override {
        // With warId "war-1" and an enemy guild named "Ravens" this gives "war war-1 against
        // Ravens", the exact text the test searches for. A null record gives "war none", a record
        // without an enemy guild ends in "?".
        heard.push_back("war " + (i ? i->warId + " against " + (i->enemyGuild ? i->enemyGuild->name : "?") : std::string("none")));
    }
    void serviceDidFinishWorldDominationGetWarResult(const std::shared_ptr<QVWorldDominationWarResult>& r) override {
        heard.push_back("war report " + (r ? std::to_string(r->eventId) : std::string("none")));
    }
    void serviceDidFinishOpenLockboxWithResult(const std::shared_ptr<QVLockboxResult>& r) override {
        heard.push_back("lockbox " + (r ? std::to_string(r->rewardId) : std::string("none")));
    }
    void serviceDidFinishOpenCommanderCrate(const Array& commanders) override {
        heard.push_back("crate " + std::to_string(commanders.size()));
    }
    void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>& b) override {
        // Prints hexX and not the second coordinate. A null building gives "building -1 at 0",
        // which cannot be mistaken for the expected "building 812 at 3".
        heard.push_back("building " + std::to_string(b ? b->buildingId : -1) + " at " + std::to_string(b ? b->hexX : 0));
    }
    void serviceDidFinishTrainUnits() override { heard.push_back("trained"); }
    void serviceDidFinishSendArmyToAttackWithResult(const std::shared_ptr<QVArmyModel>& a) override {
        heard.push_back("army " + std::to_string(a ? a->armyId : -1) + " to " + (a ? a->targetPlayerId : ""));
    }
    void serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>& t, const Value&) override {
        heard.push_back("town " + std::to_string(t ? t->townId : -1));
    }
    // The one callback here that takes an error reason instead of a result. It adds a line like
    // the others, so a failed teleport still counts towards the number of replies waited for.
    void serviceDidFinishTeleportOutpostWithError(const std::string& r) override { heard.push_back("teleport " + r); }
    // The size is that of the delivered value as a whole, not of the ids asked for: the test
    // requests two reports and expects 13.
    void serviceDidFinishRequestBattleReports(const Value& reports) override { heard.push_back("reports " + std::to_string(reports.size())); }
    void serviceDidFinishGetMapDataWithResult(const Value& map) override {
        // Tells by the presence of the world_buildings key whether the map arrived in its
        // converted form; the contents are not looked at.
        heard.push_back(std::string("map ") + (map.contains("world_buildings") ? "converted" : "raw"));
    }
    // Grows by one line for each callback. The test waits on its size and then compares the lines
    // in order.
    std::vector<std::string> heard;
};
PLATFORM_CLASS_IMPL(Player, platform::Object)

// What a success operation was handed, briefly: live commanders by their id, other objects by
// their class, lists by their length.
std::string delivered(const std::vector<Value>& args) {
    std::string out;
    for (const auto& v : args) {
        // The separator goes in only once something has been written, so no arguments at all give
        // an empty string, which is what the dismiss commander row expects.
        if (!out.empty()) out += ", ";
        // Tried before the general object case, so that a commander is described by its id, as in
        // "commander 7", and not by its class name.
        if (auto commander = v.as<std::shared_ptr<QVCommander>>()) {
            out += "commander " + std::to_string((*commander)->commanderId());
        } else if (auto object = v.as<std::shared_ptr<platform::Object>>()) {
            out += (*object)->className();
        } else if (v.isArray()) {
            out += "[" + std::to_string(v.size()) + "]";
        } else if (v.isNull()) {
            // A null argument is written out, which keeps it apart from an operation that was
            // handed nothing.
            out += "nil";
        } else {
            out += v.debugDescription();
        }
    }
    return out;
}

// Gives each test a game environment and a development server process of its own, so requests
// logged or delays set by one test do not reach the other. The tests resume the dispatchers
// themselves.
struct BatchEndToEnd : ::testing::Test {
    GameEnv game;
    qvtest::DevServerProcess server;

    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no command is sent when
        // the server did not start; its own error text is printed instead.
        ASSERT_TRUE(server.running()) << server.error();
        game.env.setServer(server.baseUrl());
        // The classes are registered before a command is sent, because the replies are decoded
        // into these records and the delegate callbacks take them as typed pointers.
        qvRegisterRecordClasses();
        platform::ClassRegistry::shared().registerClass(Player::staticClassInfo());
    }

    // Talks to the server's control side, apart from the game's own HTTP path. The tests use it to
    // delay the gateway and to read back the log of requests.
    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }
};

}  // namespace

// Sends the map command alone, waits until its request is out, then makes twelve more commands for
// the main dispatcher and one for the world-domination dispatcher. The 14 resulting lines are
// checked first, then the server's request log proves how the commands were grouped.
TEST_F(BatchEndToEnd, FamiliesShareABatchAndHearTypedReplies) {
    // The first batch is held by the server, so the others wait and merge into one.
    control("POST", "faults", R"({"path":"/index.php/json_gateway","kind":"delay","delay_ms":300})");
    // The dispatcher has to be running before the map command is made, since the wait below
    // depends on that request actually going out.
    ServiceManager::mainDispatch()->setSuspended(false);
    auto player = std::make_shared<Player>();
    // Keeps a reference to each command until the test ends, so none relies on another owner while
    // its reply is on the way.
    std::vector<std::shared_ptr<QVCommand>> sent;
    sent.push_back(QVGetMapDataCommand::getMapDataWithDelegate(player, 0, 0, 8, 8));
    // Holds back the remaining commands until the map request is pending, for at most 5 seconds.
    // Without this wait they could join the map command in one batch, and the later check for two
    // batch calls would fail.
    game.env.loop->runUntil([&] { return game.env.http->pendingCount() > 0; }, 5.0);
    sent.push_back(QVConstructBuildingCommand::constructBuildingWithDelegate(player, 4, 3, -2));
    // The building id is written out because the reply to the construct command, which also names
    // 812, has not arrived yet; both commands wait in the same batch.
    sent.push_back(QVTrainUnitsCommand::trainUnitsWithDelegate(player, 812, 1, 5));
    // Sends an empty army list and no commander. The player id "2002" is the part that comes back
    // in the expected line "army 5001 to 2002".
    sent.push_back(QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(player, QVArmyTarget{"2002", 6, 31}, 1, Array{}, std::nullopt, false));
    sent.push_back(QVConstructTownCommand::constructTownWithDelegate(player, 12, 4));
    sent.push_back(QVTeleportOutpostCommand::teleportOutpostWithDelegate(player, 2, 20, 1, 305));
    sent.push_back(QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(player, {17, 42}));
    // Records of the later areas.
    sent.push_back(QVPurchaseItemCommand::purchaseItemWithDelegate(player, 305, 2));
    sent.push_back(QVItemBuyCommand::itemBuyWithDelegate(player, 44));
    // The final 0 is sent as null, as the catalogue's row for the same call shows with [4,1,null].
    sent.push_back(QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(player, 4, 1, 0));
    // The 6 returns as the event id in "war report 6".
    sent.push_back(QVWorldDominationGetWarResultCommand::worldDominationGetWarResultWithDelegate(player, Value(6)));
    sent.push_back(QVOpenLockboxCommand::openLockboxWithDelegate(player, 3, 2));
    sent.push_back(QVOpenCommanderCrateCommand::openCommanderCrateWithDelegate(player, 305, 1));
    // The war info goes through the world-domination dispatcher, in a batch of its own.
    ServiceManager::worldDominationDispatch()->setSuspended(false);
    sent.push_back(QVWorldDominationGetWarInfoCommand::worldDominationGetWarInfoWithDelegate(player));

    // One line is due for each command: the map, the twelve merged ones and the war info make 14.
    // On a timeout the number of lines heard so far is printed.
    ASSERT_TRUE(game.env.runUntil([&] { return player->heard.size() >= 14; })) << player->heard.size();
    // A copy, so the war line can be taken out without touching the player's own list.
    std::vector<std::string> heard = player->heard;
    // The war info is answered on its own, while the main batch is still held.
    auto war = std::find(heard.begin(), heard.end(), "war war-1 against Ravens");
    // Must be fatal, because erasing the end iterator on the next line would be undefined
    // behaviour.
    ASSERT_NE(war, heard.end());
    // The war reply can land at a varying place among the others. Once it is removed, the
    // remaining 13 lines have a fixed order: the map first, then the twelve in the order they were
    // sent.
    heard.erase(war);
    // No live commanders exist here, so the crate answers an empty list; the server numbers each sent
    // army afresh.
    EXPECT_EQ(heard, (std::vector<std::string>{"map converted", "building 812 at 3", "trained", "army 5001 to 2002", "town 2",
                                               "teleport BAD_RESPONSE", "reports 13", "item 77 x1", "guild buff",
                                               "leaderboard 1 led by Ash 1", "war report 6", "lockbox 102", "crate 0"}));
    // Checked after the last reply, when nothing is waiting: a count above zero would mean that a
    // command raised the overlay and did not release it.
    EXPECT_EQ(game.overlay->count, 0);

    Value requests = control("GET", "requests?path=/index.php/json_gateway");
    // Accepts the log either as a bare list or as a dictionary holding the list under "requests".
    const Value& list = requests.isDictionary() ? requests["requests"] : requests;
    std::vector<Value> calls;
    // Keeps only the batch calls, in the order the server logged them, and leaves out other
    // requests made to the same path.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["target"].stringValue().find("BatchController.call") != std::string::npos) calls.push_back(list[i]);
    // The first call carries the map command alone and the second the merged ones. The check is
    // fatal because calls[1] is read next.
    ASSERT_EQ(calls.size(), 2u);
    // The log stores the body as JSON text, so it is decoded again here. Text that does not decode
    // becomes a null value, which then fails the size check. The batched commands are the element
    // at index 1 of the body.
    Value second = xkDecodeJsonValue(calls[1]["body"].stringValue(), nullptr).value_or(Value());
    EXPECT_EQ(second[1].size(), 12u);  // the twelve waiting commands went together
}

// Every command of the catalogue is answered by the server's reply for its service and method, and
// its reply handling gets through to the success operation.
TEST_F(BatchEndToEnd, EveryCommandIsAnsweredAndItsReplyHandled) {
    ServiceManager::mainDispatch()->setSuspended(false);
    ServiceManager::worldDominationDispatch()->setSuspended(false);
    // One record per catalogue row, at the row's own index. An empty error means that no error has
    // been reported, so the error callback has to write something that is not empty.
    struct Outcome {
        std::string name;
        bool succeeded = false;
        std::string error;
        std::string delivered;
    };
    // Shared with the callbacks, which hold their own reference and so can still write to it if
    // they run late. They address their record by index, since push_back may move the elements.
    auto outcomes = std::make_shared<std::vector<Outcome>>();
    // Assigning defence leaders answers with an event rather than a delegate call.
    bool assigned = false;
    auto anchor = std::make_shared<int>(0);
    // Set up before the commands are made, because this event is the only sign that the defense
    // leaders row was answered.
    QVBroadcaster::sharedInstance().addEventListener([&assigned](const std::shared_ptr<QVEvent>&) { assigned = true; }, anchor,
                                                     QVGuildAssignDefenseLeadersCommand::kAssignedEvent);
    // A plain object that implements none of the delegate protocols is enough, as results are
    // picked up by the callbacks set below.
    auto target = std::make_shared<platform::Object>();
    std::vector<std::shared_ptr<QVCommand>> sent;
    for (const auto& row : catalogue::rows()) {
        auto c = row.make(target);
        // Taken before push_back, so it is the index of the record about to be added.
        const std::size_t i = outcomes->size();
        outcomes->push_back({row.name, false, {}, {}});
        c->successCallback = [outcomes, i](platform::Object&, const std::vector<Value>& args) {
            (*outcomes)[i].succeeded = true;
            (*outcomes)[i].delivered = delivered(args);
            return true;
        };
        // An error without arguments is recorded as "?", because an empty text would read as still
        // waiting.
        c->errorCallback = [outcomes, i](platform::Object&, const std::vector<Value>& args) {
            (*outcomes)[i].error = args.empty() ? std::string("?") : args[0].stringValue();
            return true;
        };
        sent.push_back(c);
    }
    // Done when the event has been heard and at most one record is still open: with ten records,
    // nine are enough. The open one is meant for defense leaders, so a second command that answers
    // only by event would make this wait time out.
    auto settled = [&] {
        std::size_t done = 0;
        // Each record adds 0 or 1, so a command that reported both success and an error is still
        // counted once.
        for (const auto& o : *outcomes) done += o.succeeded || !o.error.empty();
        return assigned && done + 1 >= outcomes->size();
    };
    if (!game.env.runUntil(settled)) {
        // Collects the names of the rows still open, so a timeout tells which commands got no
        // answer.
        std::string waiting = assigned ? "" : "defense leaders event; ";
        for (const auto& o : *outcomes)
            if (!o.succeeded && o.error.empty()) waiting += o.name + std::string("; ");
        FAIL() << "no answer: " << waiting;
    }
    // What the replies delivered: the records the server named, by their ids.
    const std::map<std::string, std::string> expected = {
        {"fuse", "commander 7"},
        {"enhance", "commander 7"},
        {"dismiss commander", ""},
    };
    for (const auto& o : *outcomes) {
        if (auto e = expected.find(o.name); e != expected.end()) {
            // Compared only for the rows listed above. An empty text alone does not prove success,
            // since it is also the initial value; the success check further down covers that.
            EXPECT_EQ(o.delivered, e->second) << o.name;
        }
        // An id of 0 would mean that a commander was delivered without the id from the reply.
        EXPECT_EQ(o.delivered.find("commander 0"), std::string::npos) << o.name;
        if (o.name == std::string("teleport outpost")) {
            // The server's teleport reply leaves out the town's buildings, which the command needs.
            EXPECT_EQ(o.error, "BAD_RESPONSE");
        } else {
            // Defense leaders is excused from reporting success but not from the error check that
            // follows. Should another row be the one the wait left open, it fails here by name.
            EXPECT_TRUE(o.succeeded || o.name == std::string("defense leaders")) << o.name << ": " << o.error;
            EXPECT_EQ(o.error, "") << o.name;
        }
    }
    // Looks at the count after the whole catalogue has been answered, teleport's error included,
    // so both ways of ending a command must leave the overlay balanced.
    EXPECT_EQ(game.overlay->count, 0);
}
