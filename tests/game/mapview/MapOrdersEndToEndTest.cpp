// Army orders and construct requests made on the map, sent to the development server: the command
// each order becomes, read back from the server's recorded requests, and the answers relayed to
// the menu that sent them.
#include "game/mapview/MapViewTestSupport.h"

#include "game/data/QVBuildingStaticObject.h"
#include "game/mapview/QVMapOrders.h"
#include "game/model/QVCommander.h"
#include "game/records/QVCommanderModel.h"
#include "kit/coding/XKValueCoding.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

using platform::Array;
using platform::Value;

namespace {

using mapviewtest::buildingJson;
using mapviewtest::townJson;

// Writes down the answers to an order as text, in the order they arrive, so a test can compare
// their number and content. Tests own it through a shared pointer, and dropping that pointer plays
// the part of a menu being closed.
class Sender : public platform::Object, public QVSendArmiesDelegate {
public:
    void armiesSentSuccess() override { heard.push_back("success"); }
    void armiesSentError(const std::string& reason) override { heard.push_back("error " + reason); }
    std::vector<std::string> heard;
};

// The commands of a request body as {method, params as sent}, in order. The body is read as
// text: the decoder would turn its commands into command objects.
void collectCommands(const std::string& body, std::vector<std::pair<std::string, std::string>>& out) {
    // Matches compact JSON only: a space after the colon would hide the command.
    const std::string mark = "\"method\":\"";
    for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
        const std::size_t nameEnd = body.find('"', at + mark.size());
        const std::string method = body.substr(at + mark.size(), nameEnd - at - mark.size());
        const std::string paramsMark = "\"params\":";
        std::string params;
        // Skipping two characters from the closing quote of the name passes the quote and the
        // comma. If the parameters do not follow directly, the command is still listed, with empty
        // text for them.
        if (body.compare(nameEnd + 2, paramsMark.size(), paramsMark) == 0) {
            // The bracketed list, nested lists included (no brackets inside the test's strings).
            std::size_t i = nameEnd + 2 + paramsMark.size();
            // The first bracket raises the depth to 1 and the loop ends after copying the one that
            // brings it back to 0. For [1,[7],5,5] the depth goes 1, 2, 1, 0, so the inner list
            // does not end the copy early. The size check stops a list that is cut off.
            int depth = 0;
            do {
                depth += body[i] == '[' ? 1 : body[i] == ']' ? -1 : 0;
                params += body[i++];
            } while (depth > 0 && i < body.size());
        }
        out.emplace_back(method, params);
    }
}

// Runs real orders against a development server started for the test. An order goes from the
// client's dispatch to the server, its answer returns to the sender, and the test reads the
// command back from the requests the server recorded.
class MapOrders : public mapviewtest::MapViewTest {
protected:
    cmdtest::GameEnv game;
    qvtest::DevServerProcess server;

    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so nothing is sent
        // without a server.
        ASSERT_TRUE(server.running()) << server.error();
        MapViewTest::SetUp();
        // The address is set before the dispatch is released, so no operation can start without
        // it.
        game.env.setServer(server.baseUrl());
        ServiceManager::mainDispatch()->setSuspended(false);
        // The ids return in the expected parameters: own town 1, the other player's town 3 with
        // buildings 31 and 32, and stronghold 8 with building 81. Buildings 11 and 12 are the
        // player's own.
        mapData({townJson(1, 0, 0, "1001"), townJson(3, 20, 0, "2002"), townJson(8, 60, 0, "0", "QVStrongholdModel")},
                {buildingJson(11, 12005, 0, 0, "1001", 1), buildingJson(12, 12003, 1, 0, "1001", 1),
                 buildingJson(31, 12005, 20, 0, "2002", 3), buildingJson(32, 12003, 21, 0, "2002", 3),
                 buildingJson(81, 12006, 60, 0, "0", 8)});
        from = QVTown::townForHexX(0, 0);
        ASSERT_TRUE(from);
    }
    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }
    // Reads the complete record on each call, oldest request first, so the last entry is the
    // newest command and the size counts what was sent since the server started.
    std::vector<std::pair<std::string, std::string>> sentCommands() {
        const Value requests = control("GET", "requests?path=/index.php/json_gateway");
        // Takes the list either from the "requests" key of a dictionary or as the reply itself.
        const Value& list = requests.isDictionary() ? requests["requests"] : requests;
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < list.size(); ++i) collectCommands(list[i]["body"].stringValue(), out);
        return out;
    }
    // Waits until the sender heard `n` answers in all and no command is in flight.
    bool answered(const Sender& s, std::size_t n) {
        // The count is cumulative, so callers pass the number heard before plus one. Waiting for
        // the overlay count to reach zero as well keeps the next order from overlapping this
        // command.
        return game.env.runUntil([&] { return s.heard.size() >= n && game.overlay->count == 0; });
    }

    std::shared_ptr<QVTown> from;
    // One army with id 7, which shows up as [7] in the parameters.
    const Array armies{Value(7)};
};

TEST_F(MapOrders, EachCodeGoesOutAsTheCommandItStandsFor) {
    auto commander = QVCommander::updateCommanderFromModel(
        xkDecodeJsonValue(R"({"_explicitType": "commanders.PlayerCommander", "id": 7, "commander_id": 3, "player_id": "1001",
                              "town_id": 1, "army_id": 0, "level": 1, "tier": 1})")
            .as<std::shared_ptr<QVCommanderModel>>()
            .value_or(nullptr));
    ASSERT_TRUE(commander);
    // Taken from the object because the record holds both id 7 and commander_id 3, and the
    // expected text has to use the one that commanderId() returns.
    const std::string cid = std::to_string(commander->commanderId());
    struct Row {
        const char* what;
        std::int32_t x, y;
        QVAttackType code;
        bool withCommander;
        const char* method;
        std::string params;
    };
    using K = QVAttackType;
    // Parameters are compared as text, so the layout counts. An attack lists town, armies, owner,
    // target town, building, commander or null, and a final flag that is 1 only for the plain
    // attack on the command centre. The stronghold command has no flag. The outpost command leaves
    // a missing commander out instead of sending null, and an Attack on an empty hex takes this
    // form too.
    const std::vector<Row> rows = {
        {"a plain attack on a command centre", 20, 0, K::Attack, false, "send_army_to_attack", R"([1,[7],"2002",3,31,null,1])"},
        {"a capture", 20, 0, K::Capture, true, "send_army_to_attack", R"([1,[7],"2002",3,31,)" + cid + ",0]"},
        {"a building that is no command centre", 21, 0, K::Attack, false, "send_army_to_attack", R"([1,[7],"2002",3,32,null,0])"},
        {"reinforcing a stronghold", 60, 0, K::Reinforce, false, "send_army_to_attack_hill", R"([1,[7],"0",8,81,null])"},
        {"capturing a stronghold", 60, 0, K::Capture, true, "send_army_to_attack_hill", R"([1,[7],"0",8,81,)" + cid + "]"},
        {"an outpost without a commander", -8, 30, K::BuildOutpost, false, "send_army_to_build_outpost", "[1,[7],-8,30]"},
        {"an outpost with one", -8, 30, K::BuildOutpost, true, "send_army_to_build_outpost", "[1,[7],-8,30," + cid + "]"},
        {"an order whose hex emptied meanwhile", 5, 5, K::Attack, false, "send_army_to_build_outpost", "[1,[7],5,5]"},
    };
    auto sender = std::make_shared<Sender>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = sender->heard.size();
        // The local pointer keeps the order alive until its answer has come. The command holds it
        // only weakly, so a temporary would lose the answer.
        auto order = QVKRVAttackParameters::initWithTile(tile(row.x, row.y), row.code);
        order->sendArmies(armies, from, row.withCommander ? commander : nullptr, sender);
        ASSERT_TRUE(answered(*sender, before + 1));
        EXPECT_EQ(sender->heard.back(), "success");
        const auto sent = sentCommands();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().first, row.method);
        EXPECT_EQ(sent.back().second, row.params);
    }

    // The player's own building other than a command centre classes 0: nothing goes, nothing answers.
    const std::size_t sentBefore = sentCommands().size();
    QVKRVAttackParameters::initWithTile(tile(1, 0), QVAttackType::Attack)->sendArmies(armies, from, nullptr, sender);
    EXPECT_TRUE(ServiceManager::mainDispatch()->operations().empty());
    // Gives a delayed send the chance to happen before the counts are compared.
    game.env.loop->runUntilIdle();
    EXPECT_EQ(sentCommands().size(), sentBefore);
    EXPECT_EQ(sender->heard.size(), rows.size());
}

TEST_F(MapOrders, AReplyWithoutTheArmyFailsAndLetGoOrdersAndMenusHearNothing) {
    // Plants a reply that claims success but carries no army. The order has to report an error on
    // the missing army, whatever the success flag says.
    control("POST", "replies", R"({"service": "army.army", "method": "send_army_to_attack", "reply": {"success": true}})");
    auto sender = std::make_shared<Sender>();
    auto order = QVKRVAttackParameters::initWithTile(tile(20, 0), QVAttackType::Attack);
    order->sendArmies(armies, from, nullptr, sender);
    ASSERT_TRUE(answered(*sender, 1));
    EXPECT_EQ(sender->heard, (std::vector<std::string>{"error BAD_RESPONSE"}));

    // The menu goes while its order is in flight: the answer is dropped.
    order->sendArmies(armies, from, nullptr, sender);
    // The order is still held here, so the sender's expiry shows that neither the order nor the
    // command in flight keeps it alive.
    std::weak_ptr<Sender> gone = sender;
    sender.reset();
    EXPECT_TRUE(gone.expired()) << "the order holds its menu weakly";
    // No sender is left to count answers, so the wait goes by the server's record: this is the
    // second command sent.
    ASSERT_TRUE(game.env.runUntil([&] { return sentCommands().size() == 2 && game.overlay->count == 0; }));

    // The order itself goes: the command held it weakly, so nobody hears the answer.
    auto listener = std::make_shared<Sender>();
    auto released = QVKRVAttackParameters::initWithTile(tile(20, 0), QVAttackType::Attack);
    released->sendArmies(armies, from, nullptr, listener);
    std::weak_ptr<QVKRVAttackParameters> weakOrder = released;
    released.reset();
    EXPECT_TRUE(weakOrder.expired());
    ASSERT_TRUE(game.env.runUntil([&] { return sentCommands().size() == 3 && game.overlay->count == 0; }));
    // The listener is still alive, so its silence comes from the order being gone.
    EXPECT_TRUE(listener->heard.empty());
}

// Adds nothing to the fixture; it gives the construction tests a suite name of their own.
class StoreRequests : public MapOrders {};

TEST_F(StoreRequests, ConstructRequestsCarryTheTypeAndHexAndRunTheLatestClosures) {
    const auto def = XKStaticObject::getAllObjectsByClassWithWhereClause<QVBuildingStaticObject>("where id = 12003");
    ASSERT_EQ(def.size(), 1u);
    auto params = QV1BuildingStoreMenuParams::initWithTile(tile(2, -1));
    std::vector<std::string> ran;
    // Both closures append to one list, so the list shows which of them ran and in what order.
    params->buildingPurchaseMenuConstructBuilding(*def[0], [&] { ran.push_back("first ok"); }, [&] { ran.push_back("first failed"); });
    ASSERT_TRUE(game.env.runUntil([&] { return !ran.empty() && game.overlay->count == 0; }));
    // The instant form, refused for want of the building in its reply.
    control("POST", "replies", R"({"service": "buildings.buildings", "method": "construct_building_instant", "reply": {}})");
    // Uses the same params object again, so the new pair of closures has to replace the old one.
    // Had the first pair stayed, the list would end in "first failed".
    params->buildingPurchaseMenuInstantConstructBuilding(*def[0], [&] { ran.push_back("second ok"); },
                                                         [&] { ran.push_back("second failed"); });
    ASSERT_TRUE(game.env.runUntil([&] { return ran.size() == 2 && game.overlay->count == 0; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first ok", "second failed"}));
    const auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "construct_building");
    // The parameters are the building type and the hex, with the negative y sent as it is.
    EXPECT_EQ(sent[0].second, "[12003,2,-1]");
    EXPECT_EQ(sent[1].first, "construct_building_instant");
    EXPECT_EQ(sent[1].second, "[12003,2,-1]");
}

}  // namespace
