// The load-game request against the development server: its body, its reply handling and the
// game-loaded announcement, and every way the reply can fail.
#include <gtest/gtest.h>

#include "game/commands/QVLoadGameCommand.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVRecordClasses.h"
#include "game/records/QVUserInfo.h"
#include "kit/coding/XKValueCoding.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/GameCommandTestSupport.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace cmdtest;

namespace {

// Stands in for the log-in screen. It keeps the command it is handed, because the first test goes
// on to finish the load through that same object.
class LoginController : public platform::Object, public QVLoadGameCommandProtocol {
    PLATFORM_CLASS(LoginController)
public:
    void serviceDidFinishLoadGameWithResult(const Value& r, const std::shared_ptr<QVLoadGameCommand>& c) override {
        result = r;
        command = c;
        ++answers;
    }
    void serviceDidFinishLoadGameWithError(const std::string& m) override {
        errors.push_back(m);
        ++answers;
    }
    Value result;
    std::shared_ptr<QVLoadGameCommand> command;
    std::vector<std::string> errors;
    int answers = 0;
};
PLATFORM_CLASS_IMPL(LoginController, platform::Object)

struct LoadGameTest : ::testing::Test {
    GameEnv game;
    qvtest::DevServerProcess server;
    // A copy of the shared client info, taken before SetUp swaps in fixed functions and put back
    // by TearDown, so that later tests do not see the replaced values.
    QVLoadGameClientInfo savedInfo;

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        game.env.setServer(server.baseUrl());
        qvRegisterRecordClasses();
        auto& info = QVLoadGameClientInfo::shared();
        savedInfo = info;
        // Fixed answers make the request body predictable: 19800 seconds is five and a half hours
        // ahead of GMT, and the test expects exactly that number in the body.
        info.secondsFromGMT = [] { return 19800.0; };
        info.adTrackingId = [] { return std::string("odin-1"); };
        // Empties the server's request log and its planned faults, since the tests count the
        // logged requests and each expects only its own faults.
        control("DELETE", "requests");
        control("DELETE", "faults");
    }
    void TearDown() override {
        // Lets work still queued on the loop run while the test's client info and hooks are in
        // place; only then is the shared state put back.
        game.env.loop->runUntilIdle();
        QVLoadGameClientInfo::shared() = savedInfo;
        QVServicesCommon::setClassesForNotifyDataDownloaded({});
        QVUserInfo::setSharedInstance(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    }

    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }

    // Starts a load and runs the loop until the delegate is answered or an alert appears. The
    // alert has to end the wait too: an outdated client never gets an answer, so waiting for
    // answers alone would not succeed there.
    std::shared_ptr<LoginController> load() {
        auto controller = std::make_shared<LoginController>();
        QVLoadGameCommand::loadGameWithDelegate(controller);
        EXPECT_TRUE(game.env.runUntil([&] { return controller->answers > 0 || !game.presenter->alerts.empty(); }));
        return controller;
    }
};

}  // namespace

// Works in two stages. The load hands back the state without spreading it; the test then gives
// that state to the same command again and expects the fan-out and the game-loaded event.
TEST_F(LoadGameTest, SendsTheIdentityClientAndCommandAndHandsBackTheState) {
    std::vector<int> fanOut;
    QVServicesCommon::setClassesForNotifyDataDownloaded({[&](const Value&, int type) { fanOut.push_back(type); }});
    std::vector<std::shared_ptr<QVEvent>> heard;
    auto listener = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener([&](const std::shared_ptr<QVEvent>& e) { heard.push_back(e); }, listener,
                                                      QVLoadGameCommand::kGameLoadedEvent);

    auto controller = load();
    ASSERT_TRUE(controller->errors.empty()) << controller->errors[0];
    ASSERT_TRUE(controller->command);
    EXPECT_TRUE(controller->result.isDictionary());
    EXPECT_TRUE(controller->result.contains("shared_game_properties"));
    // The answer arrives while start-up is still unfinished, yet the main queue is already
    // released, so further commands can be sent.
    EXPECT_FALSE(RGGameInformation::sharedInstance()->isStartupComplete());
    EXPECT_FALSE(ServiceManager::mainDispatch()->isSuspended());
    EXPECT_EQ(XKServerCommandSettings::shared()->metadata().get<std::string>("player_id"), "1001");

    Value requests = control("GET", "requests?path=/index.php/json_gateway");
    // The log may come as a bare list or as an object with the list under requests; both are
    // accepted.
    const Value& list = requests.isDictionary() ? requests["requests"] : requests;
    // Other commands can go through the same gateway path, so only requests whose target names
    // authenticate_iphone are counted as loads.
    std::vector<Value> loads;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["target"].stringValue().find("authenticate_iphone") != std::string::npos) loads.push_back(list[i]);
    ASSERT_EQ(loads.size(), 1u);
    Value body = xkDecodeJsonValue(loads[0]["body"].stringValue(), nullptr).value_or(Value());
    // The body is a list of three parts in fixed order: the identity, the client description and
    // the list of commands. The check stops the test before a shorter body is indexed.
    ASSERT_EQ(body.size(), 3u);
    const Value& identity = body[0];
    EXPECT_EQ(identity["udid"], identity["app_uuid"]);
    EXPECT_EQ(identity["udid"].stringValue(), "uuid-1");
    EXPECT_EQ(identity["ad_tracking_id"].stringValue(), "odin-1");
    for (const char* key : {"identifier_for_vendor", "advertising_identifier", "mac_address"}) EXPECT_TRUE(identity[key].isString()) << key;
    const Value& client = body[1];
    // The type is checked apart from the number, because the offset has to travel as a
    // floating-point value and not as an integer or text.
    EXPECT_TRUE(client["seconds_from_gmt"].isDouble());
    EXPECT_EQ(client["seconds_from_gmt"].doubleValue(), 19800.0);
    EXPECT_EQ(client["data_connection_type"].stringValue(), "WWAN");
    EXPECT_EQ(client["platform"].stringValue(), "ios");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that leaves the version number open.
    EXPECT_EQ(client["ios_version"].stringValue().rfind("iOS ", 0), 0u);
    ASSERT_EQ(body[2].size(), 1u);
    // Exactly four entries, no parameter list.
    EXPECT_NE(loads[0]["body"].stringValue().find(R"([{"_explicitType":"Command","service":"start.game","sequence_num":0,"method":"load"}])"),
              std::string::npos);

    // Once the static data is in, the same command spreads the state and announces it.
    controller->command->sendSuccessResultWithDictionary(controller->result);
    // fanOut has been collecting since before the load, so a single entry also proves that the
    // load itself did not spread the state.
    EXPECT_EQ(fanOut, std::vector<int>{qvservicetype::kLoadGame});
    ASSERT_EQ(heard.size(), 1u);
    auto loaded = std::dynamic_pointer_cast<QVMsgGameLoadedEvent>(heard[0]);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->results.contains("shared_game_properties"));
    // The hook writes to the local fanOut, and TearDown runs the loop before it clears the hooks.
    // It must therefore be removed here, while the vector still exists.
    QVServicesCommon::setClassesForNotifyDataDownloaded({});
}

// A refused or broken reply reaches the error operation; it is never taken for a loaded game.
TEST_F(LoadGameTest, FailedRepliesReachTheErrorOperation) {
    // One way for the reply to fail: fault is the JSON object posted to the development server,
    // and name labels the case in failure messages.
    struct Case {
        const char* name;
        std::string fault;
        std::string error;  // a part of the message, or empty for any
    } cases[] = {
        // Each carries a well-formed session: before, such replies were taken for a loaded game.
        {"game down", R"({"kind":"status","status":200,"body":"{\"status\":\"GAME_DOWN\",\"session\":{\"_explicitType\":\"GameSession\"},\"responses\":[{\"return_value\":{}}]}"})", ""},
        {"banned", R"({"kind":"status","status":200,"body":"{\"AUTH_STATUS\":\"BANNED\",\"session\":{\"_explicitType\":\"GameSession\"}}"})", ""},
        {"no session", R"({"kind":"status","status":200,"body":"{\"responses\":[]}"})", "missing session info"},
        {"server error", R"({"kind":"status","status":500})", ""},
        {"garbage", R"({"kind":"garbage"})", ""},
    };
    for (const auto& c : cases) {
        std::string fault = c.fault;
        // Position 1 is just after the opening brace, so {"kind":"garbage"} becomes
        // {"path":"/index.php/json_gateway","kind":"garbage"} and the fault applies to the
        // gateway. The inserted text ends in a comma, so every fault needs at least one entry of
        // its own.
        fault.insert(1, R"("path":"/index.php/json_gateway",)");
        control("POST", "faults", fault);
        auto controller = load();
        ASSERT_EQ(controller->errors.size(), 1u) << c.name;
        // The command is stored only by the success callback, so a null pointer shows that the
        // reply was not also reported as a loaded game.
        EXPECT_FALSE(controller->command) << c.name;
        // A given text must equal the whole message. An empty one leaves the wording open, and
        // then only the single error counts.
        if (!c.error.empty()) {
            EXPECT_EQ(controller->errors[0], c.error) << c.name;
        }
        // Removes this case's fault so that the next load meets only its own.
        control("DELETE", "faults");
    }
}

// The reply has status 200 and the marker sits in the middle of the version text, so it must be
// found inside the string. The player sees the server's message, and neither delegate operation is
// called.
TEST_F(LoadGameTest, OutdatedClientOnlyShowsTheUpgradeAlert) {
    control("POST", "faults",
            R"({"path":"/index.php/json_gateway","kind":"status","status":200,"body":"{\"api_version_status\":\"x API_OUTDATED y\",\"message\":\"Update now\"}"})");
    auto controller = load();
    // The load returns as soon as the alert is up. Running the loop dry gives a late answer the
    // chance to arrive before the count is expected to be 0.
    game.env.loop->runUntilIdle();
    EXPECT_EQ(controller->answers, 0);
    ASSERT_EQ(game.presenter->alerts.size(), 1u);
    EXPECT_NE(game.presenter->alerts[0].find("Update now"), std::string::npos);
}

// Commands queued before log-in wait in the suspended main queue; the load-game request goes
// ahead of them, lets the queue run, and they follow once its reply is handled.
TEST_F(LoadGameTest, GoesAheadOfCommandsQueuedBeforeLogIn) {
    auto dispatch = ServiceManager::mainDispatch();
    dispatch->setSuspended(true);
    // Success and failure both count, since this test is about the order of the requests and not
    // about what get_worlds answers.
    int answered = 0;
    XKServerCommand::sendCommandForDispatcher(
        dispatch, "world.world", "get_worlds", Value(Array{}), true, [&](const Dictionary&, const Value&) { ++answered; },
        [&](const platform::Error&) { ++answered; });
    game.env.loop->runUntilIdle();
    // Asks the server for its log afresh on each call, once before the load and once after it.
    auto gateway = [&] {
        Value requests = control("GET", "requests?path=/index.php/json_gateway");
        return requests.isDictionary() ? requests["requests"] : requests;
    };
    // The loop has run dry and still nothing has reached the server, so the command is being held
    // by the suspended queue and is not merely slow.
    EXPECT_EQ(gateway().size(), 0u);

    auto controller = load();
    ASSERT_TRUE(controller->errors.empty());
    ASSERT_TRUE(game.env.runUntil([&] { return answered > 0; }));
    Value list = gateway();
    // Two requests in the log's order: the load first, then the waiting command, which goes out
    // through the batch call.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0]["target"].stringValue().find("authenticate_iphone"), std::string::npos);
    EXPECT_NE(list[1]["target"].stringValue().find("BatchController.call"), std::string::npos);
}
