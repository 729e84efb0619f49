// Commands of each family merged into one batch against the development server, their replies
// decoded into records and handed to their delegates.
#include <gtest/gtest.h>

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/commands/QVMapCommands.h"
#include "game/model/QVRecordClasses.h"
#include "kit/coding/XKValueCoding.h"
#include "services/GameCommandTestSupport.h"
#include "support/DevServerProcess.h"

using platform::Array;
using platform::Value;
using namespace cmdtest;

namespace {

class Player : public platform::Object,
               public QVConstructBuildingCommandProtocol,
               public QVTrainUnitsCommandProtocol,
               public QVSendArmyToAttackCommandProtocol,
               public QVConstructTownCommandProtocol,
               public QVTeleportOutpostCommandProtocol,
               public QVRequestBattleReportsCommandProtocol,
               public QVGetMapDataCommandProtocol {
    PLATFORM_CLASS(Player)
public:
    void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>& b) override {
        heard.push_back("building " + std::to_string(b ? b->buildingId : -1) + " at " + std::to_string(b ? b->hexX : 0));
    }
    void serviceDidFinishTrainUnits() override { heard.push_back("trained"); }
    void serviceDidFinishSendArmyToAttackWithResult(const std::shared_ptr<QVArmyModel>& a) override {
        heard.push_back("army " + std::to_string(a ? a->armyId : -1) + " to " + (a ? a->targetPlayerId : ""));
    }
    void serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>& t, const Value&) override {
        heard.push_back("town " + std::to_string(t ? t->townId : -1));
    }
    void serviceDidFinishTeleportOutpostWithError(const std::string& r) override { heard.push_back("teleport " + r); }
    void serviceDidFinishRequestBattleReports(const Value& reports) override { heard.push_back("reports " + std::to_string(reports.size())); }
    void serviceDidFinishGetMapDataWithResult(const Value& map) override {
        heard.push_back(std::string("map ") + (map.contains("world_buildings") ? "converted" : "raw"));
    }
    std::vector<std::string> heard;
};
PLATFORM_CLASS_IMPL(Player, platform::Object)

struct BatchEndToEnd : ::testing::Test {
    GameEnv game;
    qvtest::DevServerProcess server;

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        game.env.setServer(server.baseUrl());
        qvRegisterRecordClasses();
        platform::ClassRegistry::shared().registerClass(Player::staticClassInfo());
    }

    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        platform::HttpRequest r;
        r.method = method;
        r.url = server.baseUrl() + "__control/" + path;
        r.body = body;
        r.headers = {{"Content-Type", "application/json"}};
        std::optional<platform::HttpResult> result;
        game.env.http->send(r, [&](platform::HttpResult res) { result = std::move(res); }, game.env.loop);
        EXPECT_TRUE(game.env.runUntil([&] { return result.has_value(); }));
        if (!result || !result->response) return Value();
        return xkDecodeJsonValue(result->response->body, nullptr).value_or(Value());
    }
};

}  // namespace

TEST_F(BatchEndToEnd, FamiliesShareABatchAndHearTypedReplies) {
    // The first batch is held by the server, so the others wait and merge into one.
    control("POST", "faults", R"({"path":"/index.php/json_gateway","kind":"delay","delay_ms":300})");
    ServiceManager::mainDispatch()->setSuspended(false);
    auto player = std::make_shared<Player>();
    std::vector<std::shared_ptr<QVCommand>> sent;
    sent.push_back(QVGetMapDataCommand::getMapDataWithDelegate(player, 0, 0, 8, 8));
    game.env.loop->runUntil([&] { return game.env.http->pendingCount() > 0; }, 5.0);
    sent.push_back(QVConstructBuildingCommand::constructBuildingWithDelegate(player, 4, 3, -2));
    sent.push_back(QVTrainUnitsCommand::trainUnitsWithDelegate(player, 812, 1, 5));
    sent.push_back(QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(player, QVArmyTarget{"2002", 6, 31}, 1, Array{}, std::nullopt, false));
    sent.push_back(QVConstructTownCommand::constructTownWithDelegate(player, 12, 4));
    sent.push_back(QVTeleportOutpostCommand::teleportOutpostWithDelegate(player, 2, 20, 1, 305));
    sent.push_back(QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(player, {17, 42}));

    ASSERT_TRUE(game.env.runUntil([&] { return player->heard.size() >= 7; })) << player->heard.size();
    EXPECT_EQ(player->heard, (std::vector<std::string>{"map converted", "building 812 at 3", "trained", "army 9 to 2002", "town 2",
                                                       "teleport BAD_RESPONSE", "reports 2"}));
    EXPECT_EQ(game.overlay->count, 0);

    Value requests = control("GET", "requests?path=/index.php/json_gateway");
    const Value& list = requests.isDictionary() ? requests["requests"] : requests;
    ASSERT_EQ(list.size(), 2u);
    Value second = xkDecodeJsonValue(list[1]["body"].stringValue(), nullptr).value_or(Value());
    EXPECT_EQ(second[1].size(), 6u);  // the six waiting commands went together
}
