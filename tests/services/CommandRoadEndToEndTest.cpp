// Game commands against the development server: an answered batch, and every failure path
// (transport, HTTP status, refused signature, garbage, a gzip bomb, a slow reply), each ending in
// its error path with the queue still working afterwards.
#include <gtest/gtest.h>

#include "GameCommandTestSupport.h"
#include "scenegraph/QVBroadcaster.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "services/CommandQueue.h"
#include "services/ReplyHelpers.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace cmdtest;

namespace {

// Each test gets its own game environment, server process and command target. Members are
// destroyed in reverse order, so the server object goes before the game environment that talks to
// it.
struct EndToEndTest : ::testing::Test {
    GameEnv game;
    qvtest::DevServerProcess server;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();

    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // send commands to a server that never started.
        ASSERT_TRUE(server.running()) << server.error();
        game.env.setServer(server.baseUrl());
    }

    // A request to the server's control interface, answered before it returns.
    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }

    // Accepts either a dictionary with a "requests" member or a bare array. Every other shape
    // gives an empty vector, so callers check the size before they index. The elements are copied
    // out because the pointer looks into the local reply.
    std::vector<Value> gatewayRequests() {
        Value list = control("GET", "requests?path=/index.php/json_gateway");
        const Value* requests = list.isDictionary() ? list.find("requests") : &list;
        std::vector<Value> out;
        if (requests && requests->isArray())
            for (const auto& r : requests->array()) out.push_back(r);
        return out;
    }

    // The tests watch the target's log and the manager's lists rather than the returned command,
    // so they can drop the result. The single parameter 7 is what the body check looks for as
    // "params":[7].
    std::shared_ptr<QVCommand> sync() {
        return QVCommand::sendCommandWithTarget(menu, qvSelector(&BuildDelegate::serviceDidFinishBuild),
                                                qvSelector(&BuildDelegate::serviceDidFinishBuildWithError), "players.players", "sync",
                                                Value(Array{Value(7)}));
    }

    // Runs the loop until `done`, moving the manual clock past the batch timeout whenever a
    // transfer is in flight (the server may be holding it).
    bool runDrivingTimeouts(const std::function<bool()>& done) {
        // The end condition is tested before the clock is touched, so time stops moving once the
        // command has ended. While a transfer is pending, every poll moves the clock again, which
        // lets a re-sent batch time out in the same way as the first.
        return game.env.runUntil([&] {
            if (done()) return true;
            if (game.env.http->pendingCount() > 0) {
                // The clock is manual, so waiting alone would not reach the timeout. The extra
                // second carries it past the limit whatever the constant is, and the wake makes
                // the loop look at the new time.
                game.env.clock->advance(XKServerCommandBatch::kTimeoutSeconds + 1);
                game.env.loop->wake();
            }
            return false;
        });
    }
};

}  // namespace

TEST_F(EndToEndTest, AnsweredBatchReachesTheTargetAndStoresMetadata) {
    std::vector<std::string> heard;
    auto listener = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener([&](const std::shared_ptr<QVEvent>& e) { heard.push_back(e->eventType()); }, listener,
                                                      QVMsgMetadataDownloadedEvent::kType);
    sync();
    sync();
    // Both commands are sent before the loop is run here, so the wait is for two log entries and
    // not just the first.
    ASSERT_TRUE(game.env.runUntil([&] { return menu->log.size() == 2; }));
    // In the other tests a town name follows "success ". The sync answer supplies none, so the
    // trailing space belongs to the expected text.
    EXPECT_EQ(menu->log, (std::vector<std::string>{"success ", "success "}));
    EXPECT_EQ(game.env.settings->metadata()["player_id"], Value("1001"));
    EXPECT_FALSE(heard.empty());
    EXPECT_TRUE(game.manager->failed.empty());
    auto requests = gatewayRequests();
    // The number of exchanges is left open, since the two commands may or may not share one batch.
    // Only the latest body is inspected.
    ASSERT_GE(requests.size(), 1u);
    // This is a search in the raw body text, so it also pins the order of the three members and
    // the absence of spaces between them.
    EXPECT_NE(requests.back()["body"].stringValue().find("\"service\":\"players.players\",\"method\":\"sync\",\"params\":[7]"),
              std::string::npos);
}

TEST_F(EndToEndTest, FailuresEndInTheirErrorPathAndTheQueueKeepsWorking) {
    // One row is one injected fault and the places where the command must end. An empty list is an
    // expectation too: that road must stay unused. For example, the first row drops one exchange,
    // so two requests are recorded, the target hears success and the manager hears nothing.
    struct Case {
        const char* name;
        std::string fault;
        std::size_t requests;  // exchanges the command took (a held request is recorded late: 0)
        std::vector<int> failed;
        std::vector<std::int64_t> refused;
        std::vector<std::string> target;
        bool slow = false;
    } cases[] = {
        {"drop, then re-sent", R"({"kind":"drop","count":1})", 2, {}, {}, {"success "}},
        {"http status without reason", R"({"kind":"status","status":503,"body":"{\"status\":\"ERROR\"}","count":2})", 2, {0}, {}, {}},
        // A batch-wide failure that gives a reason reaches the target with it.
        {"http status with reason", R"({"kind":"status","status":500,"count":2})", 2, {}, {}, {"error INJECTED_FAULT"}},
        {"signature refused", R"({"kind":"status","status":200,"body":"{\"status\":\"MD5_FAILED\",\"server_sequence_num\":3}"})", 1, {}, {109}, {}},
        {"garbage body", R"({"kind":"garbage","count":2})", 2, {0}, {}, {}},
        {"gzip bomb", R"({"kind":"gzip_bomb","inflated_mb":40,"count":2})", 2, {0}, {}, {}},
        {"slow reply", R"({"kind":"delay","delay_ms":1500,"count":2})", 0, {0}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server outlives the single case, so its recorded requests are dropped here;
        // otherwise the counts below would include exchanges of earlier rows.
        control("DELETE", "requests");
        menu->log.clear();
        game.manager->failed.clear();
        game.manager->refused.clear();
        std::string fault = c.fault;
        // Position 1 is just behind the opening brace, so {"kind":"drop","count":1} becomes
        // {"path":"/index.php/json_gateway","kind":"drop","count":1}. Every fault text must
        // therefore start with a brace and have at least one member after it, or the added comma
        // breaks the JSON.
        fault.insert(1, "\"path\":\"/index.php/json_gateway\",");
        control("POST", "faults", fault);
        sync();
        // Any of the three endings stops the wait. A command that takes the wrong road is then
        // reported by the comparisons below, instead of running into the time limit.
        auto ended = [&] { return !menu->log.empty() || !game.manager->failed.empty() || !game.manager->refused.empty(); };
        // Only the slow case moves the clock. Doing so in the other rows could time out transfers
        // that are meant to be answered.
        ASSERT_TRUE(c.slow ? runDrivingTimeouts(ended) : game.env.runUntil(ended));
        EXPECT_EQ(game.manager->failed, c.failed);
        std::vector<std::int64_t> refused;
        for (const auto& e : game.manager->refused) refused.push_back(e.code);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(menu->log, c.target);
        auto requests = gatewayRequests();
        // Zero switches the count check off; it does not mean that no request is expected.
        if (c.requests) {
            EXPECT_EQ(requests.size(), c.requests);
        }
        if (requests.size() == 2) {
            // The re-send carries new numbers.
            EXPECT_NE(requests[0]["body"].stringValue(), requests[1]["body"].stringValue());
        }
        // The queue is intact: the next command is answered.
        control("DELETE", "faults");
        // The failed command may have left an error in the log. Without this clear the wait below
        // would end at once on that old entry.
        menu->log.clear();
        sync();
        ASSERT_TRUE(game.env.runUntil([&] { return !menu->log.empty(); }));
        EXPECT_EQ(menu->log, (std::vector<std::string>{"success "}));
    }
}

// A server that keys signatures with another secret refuses the client's batch as the game server
// does: the command goes to the refusal road with the status, is not re-sent, and no popup shows.
TEST(CommandRoadSignature, ABatchSignedWithAnotherSecretIsRefused) {
    GameEnv game;
    // This test uses no fixture, because the server has to be started with its own arguments.
    qvtest::DevServerProcess server({"--batch-secret", "a-secret-the-client-does-not-have"});
    ASSERT_TRUE(server.running()) << server.error();
    game.env.setServer(server.baseUrl());
    auto menu = std::make_shared<Menu>();
    game.manager->refused.clear();
    game.manager->failed.clear();
    game.presenter->popups.clear();
    QVCommand::sendCommandWithTarget(menu, qvSelector(&BuildDelegate::serviceDidFinishBuild), qvSelector(&BuildDelegate::serviceDidFinishBuildWithError),
                                     "players.players", "sync", Value(Array{Value(7)}));
    // The wait also ends on the two wrong outcomes, so the assertions that follow can say which
    // road was taken.
    ASSERT_TRUE(game.env.runUntil([&] { return !game.manager->refused.empty() || !game.manager->failed.empty() || !menu->log.empty(); }));
    ASSERT_EQ(game.manager->refused.size(), 1u);
    EXPECT_EQ(game.manager->refused[0].code, xkservererror::kSignatureRefused);
    // The status text from the reply travels in the error's user info, next to the numeric code.
    EXPECT_EQ(game.manager->refused[0].userInfo["status"], Value("MD5_FAILED"));
    EXPECT_TRUE(game.manager->failed.empty());
    EXPECT_TRUE(menu->log.empty());
    EXPECT_TRUE(game.presenter->popups.empty());
    // The same two reply shapes are handled as in gatewayRequests, which belongs to the fixture
    // and cannot be called from here.
    Value requests = qvtest::devServerControl(server, "GET", "requests?path=/index.php/json_gateway");
    const Value* list = requests.isDictionary() ? requests.find("requests") : &requests;
    ASSERT_TRUE(list && list->isArray());
    EXPECT_EQ(list->size(), 1u);  // refused, not re-sent
    game.manager->refused.clear();
}

TEST(OlderRoadResults, BatchResultAndErrorTexts) {
    RGBatchServerResult batch;
    // The three results cover success true, success false and no success member at all, at
    // positions 0, 1 and 2.
    batch.results = {RGServerResult::resultWithValue(Value(Dictionary{{"success", Value(true)}}), "OK", nullptr, Value()),
                     RGServerResult::resultWithValue(Value(Dictionary{{"success", Value(false)}}), "OK", nullptr, Value()),
                     RGServerResult::resultWithValue(Value(Dictionary{}), "OK", nullptr, Value())};
    EXPECT_FALSE(batch.isSuccessForAll());
    EXPECT_EQ(batch.failedResults().size(), 1u);
    // Failed results are keyed by their position in the batch, so the only entry has key 1.
    EXPECT_EQ(batch.failedResults().begin()->first, 1u);
    // An older result without a success member counts as successful, whereas a QVCommand given
    // such a dictionary fails with BAD_RESPONSE.
    EXPECT_TRUE(batch.resultAtPos(2)->isSuccess());
    // A position past the end, here 9 with three results, yields null, so callers must test the
    // pointer.
    EXPECT_EQ(batch.resultAtPos(9), nullptr);
    EXPECT_EQ(RGErrorManager::messageForError(platform::Error("platform.http", 2)), "There was a problem connecting to the internet");
    EXPECT_EQ(RGErrorManager::messageForError(platform::Error()), "Unknown error");
    auto info = RGGameInformation::sharedInstance();
    const std::string json = "{\"a\":1}";
    // The digest covers the JSON text followed directly by the salt, in that order; any other
    // order would not match.
    info->initializeSharedGamePropertiesWithJson(json, md5_generator::generate_md5(json + md5_generator::getSalt()));
    EXPECT_TRUE(info->isValidSharedGamePropertiesMD5());
    // A wrong digest both throws and leaves the matching validity flag false, so code that catches
    // the exception can still ask for the state.
    EXPECT_THROW(info->initializeDataChangesWithJson(json, "00"), RGDigestException);
    EXPECT_FALSE(info->isValidGameDataChangeMD5());
}
