// The game command base: outcome rules, the blocking overlay, mocked answers, the fan-out and
// the metadata handler.
#include <gtest/gtest.h>

#include <fstream>

#include "GameCommandTestSupport.h"
#include "kit/QVTimerManager.h"
#include "kit/assets/XKAssetManager.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/CommandQueue.h"
#include "services/ReplyHelpers.h"
#include "services/XKLocalPlayerChanges.h"
#include "services/XKMockedResponse.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace cmdtest;

// The macros stand at global scope, so the test types are written with their namespace.
// BuildCommand has QVBlockingCommand as its base, which is why these tests can count overlay
// raises.
PLATFORM_CLASS_IMPL(cmdtest::Menu, platform::Object)
PLATFORM_CLASS_IMPL(cmdtest::BuildCommand, QVBlockingCommand)

namespace {

// The fixture holds the target, so it stays alive through a test unless the test resets the
// pointer itself.
struct GameCommandTest : ::testing::Test {
    GameEnv game;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();

    // A command that is built but not sent.
    std::shared_ptr<BuildCommand> unsent() {
        // Nothing is queued here. The tests call commandDidBeginLoading and
        // commandDidFinishLoading themselves, so the outcome rules run without a server, a batch
        // or a turn of the loop.
        auto c = std::make_shared<BuildCommand>();
        c->initWithTarget(menu, qvSelector(&BuildDelegate::serviceDidFinishBuild), qvSelector(&BuildDelegate::serviceDidFinishBuildWithError),
                          "towns.towns", "construct_town", Value(Array{}));
        return c;
    }
};

Value dict(std::initializer_list<Dictionary::Entry> e) { return Value(Dictionary(e)); }

// The "result" member is set only for a non-null value. Errors such as 102 and 111 in the table
// below thus carry the URL alone, as when there is no reply to quote.
platform::Error serverError(std::int64_t code, Value result = Value()) {
    Dictionary info{{xkservererror::kURLKey, Value("http://h/")}};
    if (!result.isNull()) info.set("result", result);
    return platform::Error(kXKServerCommandErrorDomain, code, info);
}

}  // namespace

TEST_F(GameCommandTest, ResultRules) {
    const Value town = dict({{"name", Value("Keep")}});
    // One row is a return value and everything it must cause. Success is read as a number or
    // boolean, so 1 passes while the text "true" reads 0 and fails. The succeed hook runs even
    // when player_town is missing; it is the target that then hears BAD_RESPONSE. UNKNOWN_ERROR
    // bypasses hook, target and popup and reaches only the manager, as 1.
    struct Case {
        const char* name;
        Value returnValue;
        std::vector<std::string> hooks, target, popups;
        std::vector<int> failed;
    } cases[] = {
        {"success", dict({{"success", Value(true)}, {"player_town", town}}), {"succeed"}, {"success Keep"}, {}, {}},
        {"success 1", dict({{"success", Value(1)}, {"player_town", town}}), {"succeed"}, {"success Keep"}, {}, {}},
        {"required member missing", dict({{"success", Value(true)}}), {"succeed"}, {"error BAD_RESPONSE"}, {}, {}},
        {"no return value", Value(), {"fail"}, {"error BAD_RESPONSE"}, {}, {}},
        {"not a dictionary", Value(Array{}), {"fail"}, {"error BAD_RESPONSE"}, {}, {}},
        {"no success member", dict({{"x", Value(1)}}), {"fail"}, {"error BAD_RESPONSE"}, {}, {}},
        {"text true reads 0", dict({{"success", Value("true")}}), {"fail"}, {"error BAD_RESPONSE"}, {}, {}},
        {"reason", dict({{"success", Value("true")}, {"reason", Value("NOT_ENOUGH_GOLD")}}), {"fail"}, {"error NOT_ENOUGH_GOLD"}, {"NOT_ENOUGH_GOLD"}, {}},
        {"unknown error", dict({{"success", Value("true")}, {"reason", Value("UNKNOWN_ERROR")}}), {}, {}, {}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target, presenter and manager are shared by all rows, so their records are emptied
        // for each one. The hooks need no clearing, because the command is new.
        menu->log.clear();
        game.presenter->popups.clear();
        game.manager->failed.clear();
        auto cmd = unsent();
        cmd->commandDidFinishLoading(cmd, RGServerResult::resultWithValue(c.returnValue, "OK", nullptr, Value()));
        EXPECT_EQ(cmd->hooks, c.hooks);
        EXPECT_EQ(menu->log, c.target);
        EXPECT_EQ(game.presenter->popups, c.popups);
        EXPECT_EQ(game.manager->failed, c.failed);
    }
}

TEST_F(GameCommandTest, ErrorRules) {
    const Value refusal = dict({{"success", Value(false)}, {"reason", Value("NOT_ENOUGH_GOLD")}});
    // A reason usually decides before the code does: 109 alone goes to the refused list, but 109
    // with BAD_SIG runs the fail hook, the target and a popup. Code 107 is the exception, as its
    // reason "maintenance" is ignored and the target hears BAD_CONNECTION. WORLD_OUT_OF_BOUNDS
    // reaches the target without a popup. In the failed list, connection troubles appear as 0,
    // while unknown errors and remoting code 4 appear as 1.
    struct Case {
        const char* name;
        platform::Error error;
        std::vector<std::string> hooks, target, popups;
        std::vector<int> failed;
        std::vector<std::int64_t> refused;
        int downs;
    } cases[] = {
        {"refused with reason", serverError(101, refusal), {"fail"}, {"error NOT_ENOUGH_GOLD"}, {"NOT_ENOUGH_GOLD"}, {}, {}, 0},
        {"silent reason", serverError(101, dict({{"success", Value(false)}, {"reason", Value("WORLD_OUT_OF_BOUNDS")}})), {"fail"},
         {"error WORLD_OUT_OF_BOUNDS"}, {}, {}, {}, 0},
        {"unknown error", serverError(101, dict({{"reason", Value("UNKNOWN_ERROR")}})), {}, {}, {}, {1}, {}, 0},
        {"execute now failed", serverError(101, dict({{"reason", Value("EVENT_QUEUE_EXECUTE_NOW_FAILED")}})), {}, {}, {}, {1}, {}, 0},
        {"no reply", serverError(102), {}, {}, {}, {0}, {}, 0},
        {"no response", serverError(111), {}, {}, {}, {0}, {}, 0},
        {"http status", serverError(101, dict({{"status", Value("ERROR")}})), {}, {}, {}, {0}, {}, 0},
        {"other status", serverError(112, dict({{"status", Value("ODD")}})), {}, {}, {}, {0}, {}, 0},
        // The game going down ends the command: the manager hears first, then the target.
        {"game down", serverError(107, dict({{"status", Value("GAME_DOWN")}})), {}, {"error BAD_CONNECTION"}, {}, {}, {}, 1},
        {"game down with reason", serverError(107, dict({{"status", Value("GAME_DOWN")}, {"reason", Value("maintenance")}})), {},
         {"error BAD_CONNECTION"}, {}, {}, {}, 1},
        // Parameters that cannot be written: the command's own failure, nothing for the manager.
        {"unencodable", serverError(110), {"fail"}, {std::string("error ") + QVCommand::kUnencodableReason}, {}, {}, {}, 0},
        {"banned", serverError(104, dict({{"status", Value("OK")}, {"AUTH_STATUS", Value("BANNED")}})), {}, {}, {}, {}, {104}, 0},
        {"session", serverError(106, dict({{"status", Value("SESSION_NO_LONGER_VALID")}})), {}, {}, {}, {}, {106}, 0},
        {"logged out", serverError(108, dict({{"status", Value("LOGGED_OUT")}})), {}, {}, {}, {}, {108}, 0},
        {"signature", serverError(109, dict({{"status", Value("MD5_FAILED")}})), {}, {}, {}, {}, {109}, 0},
        {"signature with reason", serverError(109, dict({{"status", Value("MD5_FAILED")}, {"reason", Value("BAD_SIG")}})), {"fail"},
         {"error BAD_SIG"}, {"BAD_SIG"}, {}, {}, 0},
        {"transport", platform::Error("platform.http", 3), {}, {}, {}, {0}, {}, 0},
        {"remoting code 4", platform::Error("AMFRemotingCallErrorDomain", 4), {}, {}, {}, {1}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu->log.clear();
        game.presenter->popups.clear();
        game.manager->failed.clear();
        game.manager->refused.clear();
        // The counter is reset like the lists, so each row compares against its own 0 or 1.
        game.manager->downs = 0;
        auto cmd = unsent();
        cmd->commandDidFinishLoading(cmd, c.error);
        EXPECT_EQ(cmd->hooks, c.hooks);
        EXPECT_EQ(menu->log, c.target);
        EXPECT_EQ(game.presenter->popups, c.popups);
        EXPECT_EQ(game.manager->failed, c.failed);
        // Only the codes are compared here; the user info of a refusal is checked separately at
        // the end of the test.
        std::vector<std::int64_t> refused;
        for (const auto& e : game.manager->refused) refused.push_back(e.code);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(game.manager->downs, c.downs);
    }
    ASSERT_FALSE(game.manager->last == nullptr);

    // A blocking command in flight when the game goes down lowers its overlay once.
    menu->log.clear();
    auto blocked = unsent();
    blocked->commandDidBeginLoading();
    // This has to be fatal: if the overlay had never been raised, the zero expected below would
    // prove nothing.
    ASSERT_EQ(game.overlay->count, 1);
    blocked->commandDidFinishLoading(blocked, serverError(107, dict({{"status", Value("GAME_DOWN")}})));
    EXPECT_EQ(game.overlay->count, 0);
    EXPECT_EQ(menu->log, std::vector<std::string>{"error BAD_CONNECTION"});

    auto cmd = unsent();
    game.manager->refused.clear();
    cmd->commandDidFinishLoading(cmd, serverError(104, dict({{"AUTH_STATUS", Value("BANNED")}})));
    ASSERT_EQ(game.manager->refused.size(), 1u);
    // The reply has no "status" member, so the status found in the refusal comes from AUTH_STATUS.
    EXPECT_EQ(game.manager->refused[0].userInfo["status"], Value("BANNED"));
}

// The two commands carry different codes, 105 and 101, but the same API_OUTDATED member. Both are
// swallowed without a hook or a word to the target, and only the first one shows the alert.
TEST_F(GameCommandTest, OutdatedClientAlertsOncePerProcess) {
    const Value outdated = dict({{"api_version_status", Value("API_OUTDATED")}, {"message", Value("Please update")}});
    auto first = unsent();
    first->commandDidFinishLoading(first, serverError(105, outdated));
    auto second = unsent();
    second->commandDidFinishLoading(second, serverError(101, outdated));
    EXPECT_EQ(game.presenter->alerts, (std::vector<std::string>{"New Version Available: Please update"}));
    EXPECT_TRUE(menu->log.empty());
    EXPECT_TRUE(first->hooks.empty());
    ASSERT_TRUE(game.presenter->button);
    // The assertion above keeps an empty callback from being called. Pressing the button opens the
    // default store address, as the reply names no other.
    game.presenter->button();
    EXPECT_EQ(game.presenter->opened, (std::vector<std::string>{QVMetadataDelegate::kDefaultStoreURL}));
}

TEST_F(GameCommandTest, BlockingOverlayStaysBalancedAcrossRetryAndCancel) {
    // Each command may hold at most one raise of the shared overlay. The count goes to 3 when all
    // begin, stays there through the repeated begins of b, then falls to 2 when a finishes, 1 when
    // b is cancelled and 0 when c fails.
    auto a = unsent(), b = unsent(), c = unsent();
    a->commandDidBeginLoading();
    b->commandDidBeginLoading();
    c->commandDidBeginLoading();
    // The connection manager re-sends one twice: it still holds one raise.
    b->commandDidBeginLoading();
    b->commandDidBeginLoading();
    EXPECT_EQ(game.overlay->count, 3);
    a->commandDidFinishLoading(a, RGServerResult::resultWithValue(dict({{"success", Value(true)}}), "OK", nullptr, Value()));
    b->cancel();
    EXPECT_EQ(game.overlay->count, 1);
    // Cancelling tells the target BAD_CONNECTION. Only the last entry is compared, because a has
    // already logged its own outcome.
    EXPECT_EQ(menu->log.back(), "error BAD_CONNECTION");
    c->commandDidFinishLoading(c, serverError(101, dict({{"reason", Value("NOT_ENOUGH_GOLD")}})));
    EXPECT_EQ(game.overlay->count, 0);
    // A second cancel finds no raise left to give back, so the count must not drop below zero.
    b->cancel();
    EXPECT_EQ(game.overlay->count, 0);
}

TEST_F(GameCommandTest, DeadTargetStillUpdatesTheModel) {
    int fanned = 0;
    // The handler is called with the reply's dictionary and the service type. It counts only
    // dictionaries that hold player_town, so an unrelated call would not satisfy the test.
    QVServicesCommon::setClassesForNotifyDataDownloaded({[&](const Value& d, int type) {
        EXPECT_EQ(type, qvservicetype::kOrdinary);
        if (d.contains("player_town")) ++fanned;
    }});
    auto cmd = unsent();
    // The target goes away between building the command and its answer. The command has to be
    // built first, since it takes the target as an argument.
    menu.reset();
    cmd->commandDidFinishLoading(cmd, RGServerResult::resultWithValue(dict({{"success", Value(true)}, {"player_town", dict({})}}), "OK",
                                                                       nullptr, Value()));
    EXPECT_EQ(fanned, 1);
    // The registration is static and the handler refers to a local counter, so it must be removed
    // before this function returns.
    QVServicesCommon::setClassesForNotifyDataDownloaded({});
}

TEST_F(GameCommandTest, FanOutRunsInRegistrationOrder) {
    std::vector<std::string> order;
    // Both handlers write to one list, which makes their relative order visible. The number is the
    // service type they receive: kPlayerSync shows up as 2, giving "town2" and "army2".
    QVServicesCommon::setClassesForNotifyDataDownloaded({[&](const Value&, int t) { order.push_back("town" + std::to_string(t)); },
                                                         [&](const Value&, int t) { order.push_back("army" + std::to_string(t)); }});
    QVServicesCommon::handleResponseWithDictionary(dict({}), qvservicetype::kPlayerSync);
    EXPECT_EQ(order, (std::vector<std::string>{"town2", "army2"}));
    QVServicesCommon::setClassesForNotifyDataDownloaded({});
}

TEST_F(GameCommandTest, MockedAnswerArrivesAfterTheLoadingHook) {
    // The directory must outlive the whole test, as the mock files are written here and looked up
    // through the asset cache root set below.
    qvtest::TempDir cache;
    std::filesystem::create_directories(cache / "mocks");
    // The file has two parts: "response" is handed to the command as its return value, and
    // "metadata" stands beside it.
    std::ofstream(cache / "mocks/build.json") << R"({"response":{"success":true,"player_town":{"name":"Mock"}},"metadata":{"server_time":1800000100}})";
    std::ofstream(cache / "mocks/array.json") << R"([1,2])";
    XKMockedResponse::setAssetCacheRoot(cache.path());
    auto mock = XKMockedResponse::create("towns.towns.construct_town", Value(Array{}), true, "mocks/build.json");
    // The mock has to be enabled before the command is sent, because the lookup considers enabled
    // mocks only.
    mock->enable();
    auto cmd = BuildCommand::buildWithDelegate(menu, 1, 2);
    // Sending runs the begin hook at once but does not deliver the answer. That waits for the
    // loop, so a caller receives its command before any result arrives, just as with a real
    // transfer.
    EXPECT_EQ(cmd->hooks, (std::vector<std::string>{"begin"}));
    game.env.loop->runUntilIdle();
    EXPECT_EQ(cmd->hooks, (std::vector<std::string>{"begin", "succeed"}));
    EXPECT_EQ(menu->log, (std::vector<std::string>{"success Mock"}));
    // A mocked command also raises and lowers the overlay, so the count is back at zero.
    EXPECT_EQ(game.overlay->count, 0);
    mock->disable();

    auto arrayMock = XKMockedResponse::create("towns.towns.construct_town", Value(Array{}), true, "mocks/array.json");
    // A mock file must have a dictionary at the top. An array such as [1,2] is valid JSON but
    // leaves the response null.
    EXPECT_TRUE(arrayMock->response.isNull());
    // Paths that leave the bundle and the asset cache read nothing.
    EXPECT_FALSE(XKMockedResponse::localAssetForPath("../etc/passwd"));
    // Even a file inside the cache is refused when it is named by its absolute path; only relative
    // paths are looked up.
    EXPECT_FALSE(XKMockedResponse::localAssetForPath((cache / "mocks/build.json").string()));
    // The cache root is static and names a temporary directory, so it is unset before that
    // directory disappears.
    XKMockedResponse::setAssetCacheRoot(std::nullopt);
}

// Mock files are assets: read through the asset manager, a downloaded copy answers in place of
// the one shipped with the application.
TEST_F(GameCommandTest, ADownloadedMockReplacesTheShippedOne) {
    qvtest::TempDir dir;
    XKAssetManager::Options o;
    o.loop = game.env.loop;
    o.cachesPath = dir / "caches";
    o.mainBundlePath = dir / "bundle";
    const std::string path = "mocks/build.json";
    std::filesystem::create_directories(dir / "bundle");
    // The index is written before the manager is created with this bundle path. It lists the mock,
    // which makes the path one the manager knows.
    std::ofstream(dir / "bundle" / "XKAssetMap.json") << R"({"mocks/build.json": {"md5": "1"}})";
    auto manager = XKAssetManager::create(o);
    // The manager computes where a file lives on disk, so the test asks it instead of spelling out
    // the layout. The flag is false for the copy in the bundle and true for the one in the caches.
    const auto shipped = dir / "bundle" / manager->makeFullPath(path, false);
    const auto downloaded = dir / "caches" / manager->makeFullPath(path, true);
    std::filesystem::create_directories(shipped.parent_path());
    std::ofstream(shipped) << R"({"response":{"success":true,"player_town":{"name":"Shipped"}}})";
    XKAssetManager::setDefaultAssetManager(manager);
    XKMockedResponse::setAssetLookup(XKMockedResponse::assetManagerLookup());

    // A new mock is created on every call, so the file is looked up again each time. That is what
    // lets the second call see the downloaded copy without any reset.
    auto town = [&] { return XKMockedResponse::create("towns.towns.construct_town", Value(Array{}), true, path)->response["player_town"]["name"]; };
    EXPECT_EQ(town(), Value("Shipped"));
    std::filesystem::create_directories(downloaded.parent_path());
    std::ofstream(downloaded) << R"({"response":{"success":true,"player_town":{"name":"Downloaded"}}})";
    EXPECT_EQ(town(), Value("Downloaded"));
    // Files the asset index does not list still come from the application's bundle.
    EXPECT_EQ(XKMockedResponse::localAssetForPath("server_settings.plist"), platform::Bundle::main().contentsOfResource("server_settings.plist"));
    // The comparison above would also hold if neither side found the file, so this check makes
    // sure there is content.
    EXPECT_TRUE(XKMockedResponse::localAssetForPath("server_settings.plist"));

    // Both hooks are static and would otherwise lead later tests to a manager whose directories
    // are gone.
    XKMockedResponse::setAssetLookup(nullptr);
    XKAssetManager::setDefaultAssetManager(nullptr);
}

TEST_F(GameCommandTest, MockMatchingRules) {
    auto cmd = unsent();
    // The command's parameters are [1], so a mock for [] matches only if it was created with the
    // flag that accepts any parameters.
    cmd->parameters = Value(Array{Value(1)});
    auto emptyParams = XKMockedResponse::create("towns.towns.construct_town", Value(Array{}), false, "none.json");
    auto exact = XKMockedResponse::create("towns.towns.construct_town", Value(Array{Value(1)}), false, "none.json");
    auto any = XKMockedResponse::create("towns.towns.construct_town", Value(Array{}), true, "none.json");
    auto other = XKMockedResponse::create("towns.towns.other", Value(Array{}), true, "none.json");
    other->enable();
    emptyParams->enable();
    // Neither enabled mock fits: one names another method, and the other wants exactly [] while
    // the command has [1].
    EXPECT_EQ(XKMockedResponse::mockedResponseForCommand(*cmd), nullptr);
    any->enable();
    exact->enable();
    // Both mocks fit now, and the one enabled first wins. An exact parameter match gets no
    // preference over one that takes anything.
    EXPECT_EQ(XKMockedResponse::mockedResponseForCommand(*cmd), any);
    any->enable();  // re-enabling moves it to the end
    EXPECT_EQ(XKMockedResponse::mockedResponseForCommand(*cmd), exact);
    // The list of enabled mocks is static, so each one is taken out again; a leftover would answer
    // commands of later tests.
    for (auto& m : {emptyParams, exact, any, other}) m->disable();
    EXPECT_EQ(XKMockedResponse::mockedResponseForCommand(*cmd), nullptr);
    // Mocks for whole batches are looked up separately, by controller name, and a name without one
    // gives null.
    EXPECT_EQ(XKBatchedMockedResponse::mockedResponseForController("call"), nullptr);
}

TEST_F(GameCommandTest, MetadataIsAppliedAndBroadcastAfterLogIn) {
    // The timer manager runs on the environment's manual clock and is installed as the shared one,
    // so it is taken out again at the end.
    auto timers = QVTimerManager::create(game.env.clock);
    QVTimerManager::setTimerManager(timers);
    std::vector<std::string> heard;
    auto listener = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener(
        [&](const std::shared_ptr<QVEvent>& e) {
            // The "?" marks an event of an unexpected class, so a wrong type shows up in the
            // comparison instead of as a null access.
            auto m = std::dynamic_pointer_cast<QVMsgMetadataDownloadedEvent>(e);
            heard.push_back(m ? m->dict["tag"].stringValue() : "?");
        },
        listener, QVMsgMetadataDownloadedEvent::kType);
    auto handler = QVMetadataDelegate::sharedInstance();
    // With true as second argument the metadata is applied without a broadcast, so the listener
    // stays silent.
    handler->handleMetadata(dict({{"tag", Value("load")}, {"player", dict({{"id", Value(1)}})}}), true);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(RGGameInformation::sharedInstance()->player(), nullptr);  // a plain dictionary is no player record
    // With false the broadcast happens within the call itself, so no turn of the loop is needed
    // before the check.
    handler->handleMetadata(dict({{"tag", Value("reply")}, {"server_time", Value(1800000500)}}), false);
    EXPECT_EQ(heard, (std::vector<std::string>{"reply"}));
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(QVMetadataDelegate::kPostLoginEvent));
    // The post-login event broadcasts the metadata handled last. The second entry is therefore
    // "reply" again, and the earlier "load" is never heard.
    EXPECT_EQ(heard, (std::vector<std::string>{"reply", "reply"}));
    QVTimerManager::setTimerManager({});
}

TEST(LocalPlayerChanges, DeltasAddSubtractAndSurviveArchiving) {
    auto c = XKLocalPlayerChanges::create();
    EXPECT_FALSE(c->hasPlayerItemChanges());
    c->addQuantityDelta(5, "gem");
    c->subtractQuantityDelta(5, "gem");
    EXPECT_EQ(c->quantityDeltaForItemID("gem"), 0);
    // The two changes cancel out to 0, but the item keeps its entry. Having changes means that an
    // entry exists, not that a delta differs from zero.
    EXPECT_TRUE(c->hasPlayerItemChanges());
    EXPECT_EQ(c->quantityDeltaForItemID("none"), 0);
    c->addQuantityDelta(3, "wood");
    auto copy = XKLocalPlayerChanges::createWithArchive(c->archive());
    copy->addPlayerChanges(*c);
    // Adding an object to itself must double it. For wood, the archived 3 plus 3 from c is 6,
    // doubled is 12, and subtracting c again leaves 9.
    copy->addPlayerChanges(*copy);
    EXPECT_EQ(copy->quantityDeltaForItemID("wood"), 12);
    copy->subtractPlayerChanges(*c);
    EXPECT_EQ(copy->quantityDeltaForItemID("wood"), 9);
    // 9 plus INT32_MAX does not fit into 32 bits. The sum stops at INT32_MAX instead of wrapping
    // to a negative quantity.
    copy->addQuantityDelta(INT32_MAX, "wood");
    EXPECT_EQ(copy->quantityDeltaForItemID("wood"), INT32_MAX);
}

TEST(CommandRecord, ArchiveRoundTripAndProxyForm) {
    auto c = std::make_shared<XKCommand>();
    c->initWithDelegate({}, "towns.towns", "construct_town", 4, Value(Array{Value(1), Value("a")}), true, 25);
    // This is the largest unsigned 64-bit value. The archive keeps it as decimal text, so it comes
    // back without loss of digits or a change of sign.
    c->transactionTime = 18446744073709551615ull;
    c->playerDelta = XKLocalPlayerChanges::create();
    c->playerDelta->addQuantityDelta(-2, "gem");
    auto back = XKCommand::createWithArchive(c->archive());
    // Comparing whole archives covers every archived field at once, so a field that is written but
    // not restored would show up here.
    EXPECT_EQ(back->archive(), c->archive());
    EXPECT_EQ(back->archive()["transaction_time"], Value("18446744073709551615"));
    EXPECT_EQ(back->playerDelta->quantityDeltaForItemID("gem"), -2);
    // In this form the parameters are a JSON text inside the JSON, hence the escaped quotes, and
    // the sequence number is text as well. A change in member order or quoting changes the string
    // and fails the test.
    EXPECT_EQ(c->JSONData(),
              "{\"_explicitType\":\"Command\",\"method\":\"construct_town\",\"service\":\"towns.towns\",\"params\":\"[1,\\\"a\\\"]\","
              "\"sequence_num\":\"0\"}");
    // An archive that is not a dictionary still yields a usable command, with an empty parameter
    // array instead of null.
    EXPECT_EQ(XKCommand::createWithArchive(Value("junk"))->parameters, Value(Array{}));
    // Storing null under a key must not block it: the value set afterwards is the one read back. A
    // key that was never set reads as null.
    c->setUserInfo(Value(), "k");
    c->setUserInfo(Value(1), "k");
    EXPECT_EQ(c->userInfoForKey("k"), Value(1));
    EXPECT_TRUE(c->userInfoForKey("none").isNull());
}

TEST(ResponseLogger, CountsAndAverages) {
    XKResponseLogger logger;
    // The numbers are traced over four calls for the same service and method, which share the
    // entry "a.b". The last flag, set only in this call, gives the one batched call.
    logger.logResponseWithService("a", "b", 100, false, false, true);
    logger.logResponseWithService("a", "b", 200, false, false, false);
    logger.logResponseWithService("a", "b", 900, true, true, false);
    logger.logResponseWithService("a", "b", 900, false, true, false);
    const auto& s = *logger.responses.at("a.b");
    // Only the two successful calls enter the average: (100 + 200) / 2 = 150. Including the two
    // calls of 900 would give 525.
    EXPECT_EQ(s.averageTime, 150);
    EXPECT_EQ(s.successfulRequests, 2);
    EXPECT_EQ(s.batchedCalls, 1);
    // The third call has both the first and the second flag set and counts as a timeout only. The
    // fourth has just the second flag and is the single error.
    EXPECT_EQ(s.timeouts, 1);
    EXPECT_EQ(s.errors, 1);
    EXPECT_TRUE(s.lastWasError);
}

TEST(Md5Generator, DigestForms) {
    // The view is 7 bytes long and has a zero byte after "abc". The digest is that of "abc" alone,
    // so hashing stops at the first zero byte. This form is upper case, while qvMd5 below gives
    // the same digest in lower case.
    EXPECT_EQ(md5_generator::generate_md5(std::string_view("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(qvMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const std::string salt = md5_generator::getSalt();
    // Once a salt is in place, setting another has no effect, so digests made earlier in the
    // process stay comparable.
    md5_generator::setSalt("other");
    EXPECT_EQ(md5_generator::getSalt(), salt);
}

TEST(PersistentQueue, FileIsEncryptedReadRawAndDeletedWhenBroken) {
    // The environment sets the data directory to a temporary one, so the queue file is not written
    // among real data.
    cmdtest::CommandEnv env;
    auto q = PersistentCommandQueue::sharedInstance();
    ASSERT_TRUE(q);
    // The queue is a shared instance, so whatever an earlier user left in it is removed first.
    q->clearPersistentCommandQueue();
    q->sendPersistentCommands({dict({{"method", Value("m")}, {"sequence_num", Value(3)}}), dict({{"sequence_num", Value(9)}})});
    std::string stored;
    ASSERT_TRUE(platform::readFile(q->pathForPersistentCommandQueue(), stored));
    // A member name that is sure to be in the plain JSON is searched for in the raw file; not
    // finding it shows that the content is not stored as readable text.
    EXPECT_EQ(stored.find("sequence_num"), std::string::npos);
    // The limit is inclusive: of the sequence numbers 3 and 9, the 3 is removed and the 9 stays.
    q->removePersistentCommandsUpToSequenceNumber(3);
    auto loaded = q->loadPersistentCommandQueue();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0]["sequence_num"], Value(9));
    // An unencrypted file is read as it stands; a broken one is deleted.
    ASSERT_TRUE(platform::writeFileAtomically(q->pathForPersistentCommandQueue(), std::string(R"([{"sequence_num":4}])")));
    ASSERT_TRUE(q->loadPersistentCommandQueue());
    // These bytes are neither an encrypted queue nor readable JSON. Loading returns nothing and
    // deletes the file, so the next start does not meet the same broken content.
    ASSERT_TRUE(platform::writeFileAtomically(q->pathForPersistentCommandQueue(), std::string("\x01garbage")));
    EXPECT_FALSE(q->loadPersistentCommandQueue());
    EXPECT_FALSE(std::filesystem::exists(q->pathForPersistentCommandQueue()));
}
