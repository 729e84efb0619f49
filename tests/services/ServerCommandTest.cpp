// The kit's command road against a scripted loopback server: exact request bytes and signature,
// batch-wide and per-command outcome rules, numbering, merging and re-sending.
#include <gtest/gtest.h>

#include <algorithm>

#include "CommandTestEnv.h"
#include "kit/coding/XKEncoder.h"
#include "services/CommandQueue.h"
#include "services/QVCommand.h"
#include "services/XKJsonRemotingCall.h"
#include "platform/ClassInfo.h"
#include "platform/Crypto.h"
#include <strings.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include "support/LoopbackHttpServer.h"
#include "qv/build_settings.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using qvtest::LoopbackHttpServer;
using qvtest::ScriptedReply;

namespace {

// The status and the body are independent, so a test can send readable JSON with a 503, or
// unreadable text with a 200.
ScriptedReply jsonReply(std::string body, int status = 200) {
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// Answers every command of a batch with success, the way the game server does.
ScriptedReply echoOK(const qvtest::RecordedRequest& req) {
    std::string responses;
    std::size_t at = 0;
    // The opening quote is part of the search text, so "start_sequence_num" and "end_sequence_num"
    // in the session part do not match and only the commands are answered.
    while ((at = req.body.find("\"sequence_num\":", at)) != std::string::npos) {
        // 15 is the length of the search text: 12 letters and underscore, two quotes and the
        // colon. From here the number runs to the next comma or brace, so "sequence_num":3} gives
        // 3.
        at += 15;
        std::size_t end = req.body.find_first_of(",}", at);
        if (!responses.empty()) responses += ",";
        responses += "{\"sequence_num\":" + req.body.substr(at, end - at) + ",\"status\":\"OK\",\"return_value\":{\"success\":true}}";
    }
    return jsonReply("{\"status\":\"OK\",\"responses\":[" + responses + "]}");
}

// Filled by the blocks that command() installs. They keep a reference, so an Outcome has to live
// until the last of its commands is resolved.
struct Outcome {
    int successes = 0;
    std::vector<platform::Error> failures;
};

// Makes a command that counts its result in out. The sequence number is left alone: addCommand
// gives one, and tests that bypass addCommand set it themselves.
std::shared_ptr<XKServerCommand> command(const std::string& method, Outcome& out, Value params = Value(Array{})) {
    auto c = XKServerCommand::create();
    c->serviceName = "towns.towns";
    c->methodName = method;
    c->parameters = std::move(params);
    c->isSynchronous = true;
    c->successBlock = [&out](const Dictionary&, const Value&) { ++out.successes; };
    c->failureBlock = [&out](const platform::Error& e) { out.failures.push_back(e); };
    return c;
}

// gtest builds a new fixture for each test, so the loop, clock and settings in env start afresh.
// Static hooks and limits on the command classes do not, which is why tests that change them put
// them back.
struct ServerCommandTest : ::testing::Test {
    cmdtest::CommandEnv env;
};

}  // namespace

TEST_F(ServerCommandTest, RequestBytesAndSignatureAreExact) {
    // The cases differ in the method named after "BatchController." and in the locale. Without a
    // locale the member is missing from the session altogether; it is not sent as null.
    struct Case {
        const char* endPoint;
        const char* controller;
        std::optional<std::string> locale;
        const char* localeMember;
    } cases[] = {
        {"", "call", std::nullopt, ""},
        {"wd_call", "wd_call", std::string("en_US"), ",\"locale\":\"en_US\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        // A new server for each case keeps requests() down to the one request that this case sent.
        LoopbackHttpServer server(echoOK);
        env.setServer(server.url("/"));
        // The hook is static and outlives this dispatcher, while the lambda only borrows c. It has
        // to be cleared before the loop moves on, or a later session would call it with a dead
        // reference.
        QVServerCommandDispatch::localeSource() = [&c] { return c.locale; };
        auto d = QVServerCommandDispatch::create(env.loop);
        d->endPoint = c.endPoint;
        d->useHttps = false;
        Outcome out;
        auto batch = XKServerCommandBatch::create();
        batch->dispatcher = d;
        auto a = command("construct_town", out, Value(Array{Value(12), Value("b-7")}));
        auto b = command("rename_town", out, Value(Array{Value("Caer \"Dun\"/é")}));
        // The batch is started directly and never passes through addCommand, so nothing numbers
        // its commands. The session takes its start and end numbers from these two, 3 and 4.
        a->sequenceNumber = 3;
        b->sequenceNumber = 4;
        a->useHttps = b->useHttps = false;
        batch->commands = {a, b};
        bool done = false;
        batch->start([&] { done = true; });
        // The exchange completes on the main loop, so the loop has to be run for done to become
        // true.
        ASSERT_TRUE(env.runUntil([&] { return done; }));
        EXPECT_EQ(out.successes, 2);

        const std::string body =
            std::string("[{\"_explicitType\":\"GameSession\",\"client_build\":\"101\",\"api_version\":\"7\",\"iphone_udid\":\"uuid-1\","
                        "\"transaction_time\":\"1800000000250\",\"req_id\":\"req-9\",\"client_version\":\"1.2.0\","
                        "\"previous_client_version\":\"unknown\",\"start_sequence_num\":\"3\",\"end_sequence_num\":\"4\","
                        "\"game_name\":\"qv\",\"session_id\":\"sess-5\",\"app_uuid\":\"uuid-1\",\"mac_address\":\"02:00:00:00:00:01\","
                        "\"device_type\":\"x86_64\",\"platform\":\"ios\"") +
            c.localeMember +
            "},[{\"_explicitType\":\"Command\",\"service\":\"towns.towns\",\"method\":\"construct_town\",\"params\":[12,\"b-7\"],"
            "\"sequence_num\":3},{\"_explicitType\":\"Command\",\"service\":\"towns.towns\",\"method\":\"rename_town\","
            "\"params\":[\"Caer \\\"Dun\\\"\\/\\u00E9\"],\"sequence_num\":4}]]";
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        const auto& r = reqs[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, std::string("/index.php/json_gateway?svc=BatchController.") + c.controller);
        EXPECT_EQ(r.body, body);
        // The signed text is the timestamp in seconds, the service name with its method, and the
        // body, joined without separators. It uses the same 1800000000 as X-Timestamp, not the
        // millisecond transaction_time in the body, so a receiver can rebuild it from the request
        // alone.
        const std::string input = std::string("1800000000BatchController.") + c.controller + body;
        EXPECT_EQ(r.header("X-Signature"),
                  platform::crypto::hex(platform::crypto::hmac(platform::crypto::Digest::MD5, std::string_view(qv::build::kBatchSecret), input)));
        EXPECT_EQ(r.header("X-Timestamp"), "1800000000");
        EXPECT_EQ(r.header("User-Agent"), "qvtest/1.0");
        EXPECT_EQ(r.header("Accept-Encoding"), "gzip");
        // The request may carry other headers as well, so only these five are picked out, ignoring
        // case, in the order they arrived. The comparison then checks their order relative to each
        // other.
        std::vector<std::string> order;
        for (const auto& [name, value] : r.headers)
            for (const char* ours : {"content-type", "User-Agent", "Accept-Encoding", "X-Signature", "X-Timestamp"})
                if (strcasecmp(name.c_str(), ours) == 0) order.push_back(ours);
        EXPECT_EQ(order, (std::vector<std::string>{"content-type", "User-Agent", "Accept-Encoding", "X-Signature", "X-Timestamp"}));
        QVServerCommandDispatch::localeSource() = nullptr;
    }
}

TEST_F(ServerCommandTest, SessionLeavesAbsentMembersOutAndReadsGameDataVersion) {
    // The kit's session takes gameDataVersion from "client_data_version", whereas the game's
    // session looks at "game_data_version". Setting only the first therefore fills one session and
    // leaves the member out of the other.
    env.settings->setMetadataValue("client_data_version", Value("cd-3"));
    env.settings->setPreviousClientVersion("1.1.0");
    auto kit = XKServerCommandSession::session();
    EXPECT_EQ(kit->gameDataVersion, Value("cd-3"));
    EXPECT_EQ(kit->previousClientVersion, Value("1.1.0"));
    EXPECT_TRUE(kit->playerId.isNull());

    auto game = QVServerCommandDispatch::create(env.loop)->session();
    // The encoded text is searched, not the object, because what matters is that a member without
    // a value is not written at all, not even as null.
    const std::string text = XKJsonEncoder::jsonEncodedData(Value(game));
    EXPECT_EQ(text.find("game_data_version"), std::string::npos) << text;
    EXPECT_EQ(text.find("locale"), std::string::npos);
    EXPECT_EQ(text.find("wd_player_id"), std::string::npos);
    env.settings->setMetadataValue("game_data_version", Value("gd-9"));
    QVServerCommandDispatch::wdPlayerIdSource() = [] { return std::optional<std::string>("wd-77"); };
    // The session is built anew from a second dispatcher, after the metadata and the hook are in
    // place. The hook is static and is cleared straight afterwards.
    const std::string again = XKJsonEncoder::jsonEncodedData(Value(QVServerCommandDispatch::create(env.loop)->session()));
    QVServerCommandDispatch::wdPlayerIdSource() = nullptr;
    EXPECT_NE(again.find("\"game_data_version\":\"gd-9\""), std::string::npos) << again;
    EXPECT_NE(again.find("\"wd_player_id\":\"wd-77\""), std::string::npos);
}

TEST(ServerCommandRequest, HttpsReplacesOnlyALeadingPlainScheme) {
    struct Case {
        const char* base;
        bool https;
        const char* url;
    } cases[] = {
        {"http://h/", true, "https://h/index.php/json_gateway?svc=BatchController.call"},
        {"https://h/", true, "https://h/index.php/json_gateway?svc=BatchController.call"},
        {"http://h/", false, "http://h/index.php/json_gateway?svc=BatchController.call"},
        {"xhttp://h/", true, "xhttp://h/index.php/json_gateway?svc=BatchController.call"},
    };
    for (const auto& c : cases) {
        auto r = XKServerCommandBatch::buildRequest(c.base, "call", "[]", c.https, 5, "ua");
        EXPECT_EQ(r.url, c.url);
        // The test of merging depends on this timeout: it moves the clock by 121 seconds to expire
        // an exchange that is never answered.
        EXPECT_EQ(r.timeout, 120);
    }
}

TEST_F(ServerCommandTest, BatchWideRulesGiveTheirCodes) {
    auto d = XKServerCommandDispatch::create(env.loop);
    // Without a body the exchange has neither data nor a response, as when the transport failed.
    // The parsed reply is passed separately, so a body can be present although nothing could be
    // parsed from it.
    auto exchange = [](std::optional<std::string> body, long status, std::optional<Value> reply) {
        XKBatchExchange ex;
        ex.request.url = "http://h/x";
        if (body) {
            ex.data = *body;
            platform::HttpResponse resp;
            resp.status = status;
            ex.response = resp;
        }
        ex.reply = std::move(reply);
        return ex;
    };
    auto reply = [](Dictionary d) { return std::optional<Value>(Value(std::move(d))); };
    struct Case {
        const char* name;
        XKBatchExchange ex;
        // No code means that the reply is not refused as a whole and the commands are resolved one
        // by one.
        std::optional<std::int64_t> code;
        // Also tells whether the error carries the parsed reply under "result"; in these cases the
        // two go together.
        bool hasStatusCode;
    };
    // The order of the checks shows here. HTTP 500 wins over a status of OK, and so does a banned
    // AUTH_STATUS. An unparsed reply and an empty dictionary share code 102, but only the second
    // has a status code to report. A status that is missing or is not text is no global error,
    // whereas an unknown text is, with 112.
    std::vector<Case> cases = {
        {"no reply", exchange("junk", 200, std::nullopt), 102, false},
        {"http 500", exchange("{}", 500, reply({{"status", Value("OK")}})), 101, true},
        {"empty body", exchange("", 200, reply({})), 102, true},
        {"banned beats OK", exchange("{}", 200, reply({{"status", Value("OK")}, {"AUTH_STATUS", Value("BANNED")}})), 104, true},
        {"outdated", exchange("{}", 200, reply({{"api_version_status", Value("X_API_OUTDATED")}})), 105, true},
        {"session", exchange("{}", 200, reply({{"status", Value("SESSION_NO_LONGER_VALID")}})), 106, true},
        {"game down", exchange("{}", 200, reply({{"status", Value("GAME_DOWN")}})), 107, true},
        {"logged out", exchange("{}", 200, reply({{"status", Value("LOGGED_OUT")}})), 108, true},
        {"signature", exchange("{}", 200, reply({{"status", Value("MD5_FAILED")}})), 109, true},
        {"other", exchange("{}", 200, reply({{"status", Value("SOMETHING")}})), 112, true},
        {"status missing", exchange("{}", 200, reply({{"responses", Value(Array{})}})), std::nullopt, false},
        {"status not text", exchange("{}", 200, reply({{"status", Value(3)}})), std::nullopt, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to start empty for each case, because an error that is already set is kept and would
        // hide the code under test.
        std::optional<platform::Error> error;
        EXPECT_EQ(d->testForGlobalError(c.ex, error), c.code.has_value());
        if (!c.code) continue;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, kXKServerCommandErrorDomain);
        EXPECT_EQ(error->code, *c.code);
        EXPECT_EQ(error->userInfo[xkservererror::kURLKey], Value("http://h/x"));
        EXPECT_EQ(error->userInfo.contains("statusCode"), c.hasStatusCode);
        if (c.hasStatusCode) {
            EXPECT_EQ(error->userInfo["result"], *c.ex.reply);
        }
    }
    // A transport error is kept as it is.
    std::optional<platform::Error> transport = platform::Error("platform.http", 2);
    // With an error already present the answer is true, even though there is no response to look
    // at.
    EXPECT_TRUE(d->testForGlobalError(exchange(std::nullopt, 0, std::nullopt), transport));
    EXPECT_EQ(transport->domain, "platform.http");
}

// Feeds one finished exchange straight to processResult, without a server, so that each command's
// outcome depends only on the entry that carries its number.
TEST_F(ServerCommandTest, EachCommandIsResolvedByItsEntry) {
    auto d = XKServerCommandDispatch::create(env.loop);
    struct Case {
        const char* name;
        Value entry;  // null: no entry
        bool succeeds;
        std::int64_t code;
        bool carriesResult;
    };
    // A null return value is left out of the entry, as opposed to being written as a null member.
    auto entry = [](Value seq, Value status, Value rv) {
        Dictionary e{{"sequence_num", std::move(seq)}, {"status", std::move(status)}};
        if (!rv.isNull()) e.set("return_value", std::move(rv));
        return Value(std::move(e));
    };
    const Value ok(Dictionary{{"success", Value(true)}});
    const Value refused(Dictionary{{"success", Value(false)}, {"reason", Value("NOT_ENOUGH_GOLD")}});
    // A command succeeds when its status is OK and its return value does not say otherwise: a
    // missing success member, a return value that is no dictionary and the text "true" all pass,
    // while false and 0 fail. A failure with status OK carries the return value as its result; one
    // by status does not. Without a matching entry the code is 111.
    std::vector<Case> cases = {
        {"ok", entry(Value(0), Value("OK"), ok), true, 0, false},
        {"no success member", entry(Value(1), Value("OK"), Value(Dictionary{{"x", Value(1)}})), true, 0, false},
        {"return value not a dictionary", entry(Value(2), Value("OK"), Value(5)), true, 0, false},
        {"success as text true", entry(Value(3), Value("OK"), Value(Dictionary{{"success", Value("true")}})), true, 0, false},
        {"refused", entry(Value(4), Value("OK"), refused), false, 101, true},
        {"success 0", entry(Value(5), Value("OK"), Value(Dictionary{{"success", Value(0)}})), false, 101, true},
        {"status not OK", entry(Value(6), Value("ERROR"), ok), false, 101, false},
        {"status missing", Value(Dictionary{{"sequence_num", Value(7)}, {"return_value", ok}}), false, 101, false},
        {"no entry", Value(), false, 111, false},
        {"number as text matches nothing", entry(Value("9"), Value("OK"), ok), false, 111, false},
    };
    Array responses;
    // Sized before the loop because each command keeps a reference to its element. Growing the
    // vector later would move the elements and leave those references dangling.
    std::vector<Outcome> outs(cases.size());
    std::vector<std::shared_ptr<XKServerCommand>> cmds;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].entry.isNull()) responses.push_back(cases[i].entry);
        auto c = command("m", outs[i]);
        // The index serves as the sequence number, so an entry in the table has to carry its own
        // position. Inserting a case in the middle means renumbering those after it.
        c->sequenceNumber = static_cast<std::uint32_t>(i);
        cmds.push_back(c);
    }
    // An element that is no dictionary is passed over without disturbing the other answers.
    responses.push_back(Value("not an entry"));
    XKBatchExchange ex;
    ex.request.url = "http://h/x";
    ex.data = "{}";
    ex.response = platform::HttpResponse{};
    ex.response->status = 200;
    ex.reply = Value(Dictionary{{"status", Value("OK")}, {"responses", Value(responses)}});
    int preErrors = 0;
    d->preErrorResolutionBlock = [&](const Value&, const Value&, const std::optional<platform::Error>&) { ++preErrors; };
    d->processResult(ex, cmds);
    int expectedFailures = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(outs[i].successes, cases[i].succeeds ? 1 : 0);
        ASSERT_EQ(outs[i].failures.size(), cases[i].succeeds ? 0u : 1u);
        if (cases[i].succeeds) continue;
        ++expectedFailures;
        EXPECT_EQ(outs[i].failures[0].code, cases[i].code);
        EXPECT_EQ(outs[i].failures[0].userInfo.contains("result"), cases[i].carriesResult);
    }
    // The block runs once for each failed command, including those with no entry: six of the ten
    // cases.
    EXPECT_EQ(preErrors, expectedFailures);
    // One above the highest number answered.
    EXPECT_EQ(d->lastProcessedSequenceNumber(), 8u);
}

// A resolved reply leaves the counter one above the highest number answered, also when it
// answers nothing: a first reply without responses raises it from 0 to 1.
TEST_F(ServerCommandTest, AReplyWithoutResponsesRaisesTheCounterToOne) {
    // A missing member, an empty list and a value that is no list are all treated as answering
    // nothing.
    for (const Value& responses : {Value(), Value(Array{}), Value("none")}) {
        SCOPED_TRACE(responses.debugDescription());
        auto d = XKServerCommandDispatch::create(env.loop);
        XKBatchExchange ex;
        ex.request.url = "http://h/x";
        ex.data = "{}";
        ex.response = platform::HttpResponse{};
        ex.response->status = 200;
        Dictionary reply{{"status", Value("OK")}};
        if (!responses.isNull()) reply.set("responses", responses);
        ex.reply = Value(std::move(reply));
        ASSERT_EQ(d->lastProcessedSequenceNumber(), 0u);
        d->processResult(ex, {});
        EXPECT_EQ(d->lastProcessedSequenceNumber(), 1u);
    }
}

TEST_F(ServerCommandTest, CommandsOfOneTurnMergeIntoTheWaitingBatchOnly) {
    std::atomic<int> hits{0};
    LoopbackHttpServer server([&](const qvtest::RecordedRequest& r) {
        ScriptedReply reply = echoOK(r);
        // The first request is recorded but gets no answer, so its batch stays in flight until its
        // timeout.
        if (hits++ == 0) reply.silent = true;  // the first batch stays in flight
        return reply;
    });
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    Outcome out;
    d->addCommand(command("first", out));
    EXPECT_EQ(d->operationCount(), 1u);
    d->setSuspended(false);
    env.loop->runUntilIdle();
    // The first batch must have left before more commands are added. While it still waited in the
    // queue, they would join it and there would be no second batch.
    ASSERT_TRUE(server.waitForRequests(1));
    env.loop->runUntilIdle();
    // The running batch never takes commands; the three of one turn share one new batch.
    d->addCommand(command("a", out));
    d->addCommand(command("b", out));
    d->addCommand(command("c", out));
    EXPECT_EQ(d->operationCount(), 2u);
    // The counter moves when numbers are given out, not only when replies arrive: "first" took 0
    // and a, b and c took 1 to 3, so the next number is 4.
    EXPECT_EQ(d->lastProcessedSequenceNumber(), 4u);
    // The silent exchange times out on the loop's clock; its command is re-sent with the others.
    env.clock->advance(121);
    env.loop->wake();
    ASSERT_TRUE(env.runUntil([&] { return out.successes == 4; }));
    auto reqs = server.requests();
    // Two requests, not three: the timed-out command joins the batch that was already waiting
    // instead of getting one of its own.
    ASSERT_EQ(reqs.size(), 2u);
    // The joined batch is numbered again from the counter, with the re-sent command in front:
    // first 4, a 5, b 6, c 7. That gives the range 4 to 7 in the session, and the old numbers 0 to
    // 3 are not used again.
    EXPECT_NE(reqs[1].body.find("\"method\":\"a\",\"params\":[],\"sequence_num\":5"), std::string::npos) << reqs[1].body;
    EXPECT_NE(reqs[1].body.find("\"method\":\"first\",\"params\":[],\"sequence_num\":4"), std::string::npos) << reqs[1].body;
    EXPECT_NE(reqs[1].body.find("\"start_sequence_num\":\"4\",\"end_sequence_num\":\"7\""), std::string::npos);
    EXPECT_TRUE(out.failures.empty());
}

TEST_F(ServerCommandTest, TransportFailureResendsOnceWithNewNumbersThenFails) {
    struct Case {
        const char* name;
        ScriptedReply first;
        std::optional<std::uint32_t> resentFrom;  // the first number of the re-send
    };
    // x and y take 0 and 1, so the counter stands at 2 when the first exchange fails. A positive
    // server_sequence_num in the failed reply moves it to 57 even though the HTTP status is 503; a
    // zero is ignored, and a body that does not parse has none to offer, so both re-send from 2.
    std::vector<Case> cases = {
        {"server sequence 57", jsonReply("{\"status\":\"OK\",\"server_sequence_num\":57}", 503), 57},
        {"server sequence 0 leaves the counter", jsonReply("{\"server_sequence_num\":0}", 502), 2},
        {"garbage", jsonReply("<html>oops"), 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server gives the same answer each time, so the re-send fails as well and the
        // commands reach their failure blocks.
        LoopbackHttpServer server([&](const qvtest::RecordedRequest&) { return c.first; });
        env.setServer(server.url("/"));
        auto d = XKServerCommandDispatch::create(env.loop);
        d->useHttps = false;
        Outcome out;
        d->addCommand(command("x", out));
        d->addCommand(command("y", out));
        d->setSuspended(false);
        ASSERT_TRUE(env.runUntil([&] { return out.failures.size() == 2; }));
        auto reqs = server.requests();
        // The original and one re-send. A third request would mean that the retry is not limited.
        ASSERT_EQ(reqs.size(), 2u);
        const std::string from = std::to_string(*c.resentFrom);
        EXPECT_NE(reqs[1].body.find("\"start_sequence_num\":\"" + from + "\""), std::string::npos) << reqs[1].body;
        EXPECT_EQ(out.successes, 0);
        EXPECT_EQ(d->operationCount(), 0u);
    }
}

TEST_F(ServerCommandTest, CompleteRefusalFailsEveryCommandWithoutResend) {
    // Unlike the failures above, this reply arrives with HTTP 200 and can be read, so the refusal
    // counts as the server's decision and sending again is pointless.
    LoopbackHttpServer server([](const qvtest::RecordedRequest&) { return jsonReply("{\"status\":\"GAME_DOWN\",\"responses\":[]}"); });
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    bool preResolved = false;
    // The block sees the batch-wide error before the individual commands are failed with it.
    d->preResolutionBlock = [&](const XKBatchExchange&, const std::optional<platform::Error>& e) { preResolved = e.has_value(); };
    Outcome out;
    d->addCommand(command("x", out));
    d->addCommand(command("y", out));
    d->setSuspended(false);
    ASSERT_TRUE(env.runUntil([&] { return out.failures.size() == 2; }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(preResolved);
    for (const auto& f : out.failures) EXPECT_EQ(f.code, 107);
}

namespace {
// A parameter the object coding refuses to write.
class Unwritable : public platform::Object, public XKEncoding {
    PLATFORM_CLASS(Unwritable)
public:
    // Throwing is how an object reports that it cannot be encoded. The batch has to catch this per
    // command, or one bad parameter would take its neighbours down with it.
    void encodeWithEncoder(XKEncoder&) const override { throw XKPropertyException("cannot write"); }
};
PLATFORM_CLASS_IMPL(Unwritable, platform::Object)
}  // namespace

TEST_F(ServerCommandTest, UnencodableParametersFailOnlyThatCommand) {
    LoopbackHttpServer server(echoOK);
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    Outcome good, bad;
    d->addCommand(command("good", good));
    // Added in the same turn as "good", so both are in one batch when encoding fails.
    d->addCommand(command("bad", bad, Value(Array{Value(std::make_shared<Unwritable>())})));
    d->setSuspended(false);
    ASSERT_TRUE(env.runUntil([&] { return good.successes == 1 && bad.failures.size() == 1; }));
    EXPECT_EQ(bad.failures[0].code, xkservererror::kUnencodable);
    // The remaining command goes out in a single request; the encoding failure is final and causes
    // no re-send.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ServerCommandTest, OversizedOrBombedRepliesFailTheExchangeCleanly) {
    // The limit is static and applies to every batch in the process, so the default is put back at
    // the end of the test.
    XKServerCommandBatch::setMaxReplySize(1 << 20);
    // The reply is 15 bytes of JSON followed by 1,048,586 spaces, 25 bytes over the limit of
    // 1,048,576. The JSON is complete and its status is OK, so only the size can make the exchange
    // fail.
    const std::string big((1 << 20) + 10, ' ');
    LoopbackHttpServer server([&](const qvtest::RecordedRequest&) { return jsonReply("{\"status\":\"OK\"}" + big); });
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    Outcome out;
    d->addCommand(command("x", out));
    d->setSuspended(false);
    ASSERT_TRUE(env.runUntil([&] { return out.failures.size() == 1; }));
    // The failure keeps the transport's domain and code; it is not turned into one of the command
    // error codes.
    EXPECT_EQ(out.failures[0].domain, platform::kHttpErrorDomain);
    EXPECT_EQ(out.failures[0].code, static_cast<std::int64_t>(platform::HttpErrorCode::TooLarge));
    XKServerCommandBatch::setMaxReplySize(XKServerCommandBatch::kDefaultMaxReplySize);
}

namespace {
// Returns the DER bytes of a self-signed certificate that is valid for an hour from now. Each call
// makes a new key, so two certificates differ in their fingerprint even with the same name.
platform::Bytes certificate(const char* commonName) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    // This pointer belongs to the certificate and must not be freed. Adding the entry changes the
    // subject in place, and the same name is then copied as the issuer.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself, so it has to be
    // released with OPENSSL_free once the bytes are copied.
    int n = i2d_X509(x, &der);
    platform::Bytes out(der, der + n);
    OPENSSL_free(der);
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

// Writes the fingerprint as pairs of hex digits with a space between them: 20 bytes give 40 digits
// and 59 characters. The pin has to match in this form, so the spaces must not count in the
// comparison.
std::string spacedSha1(const platform::Bytes& der) {
    std::string hex = platform::crypto::hex(platform::crypto::sha1(der)), out;
    for (std::size_t i = 0; i < hex.size(); i += 2) out += (i ? " " : "") + hex.substr(i, 2);
    return out;
}
}  // namespace

TEST(ServerCommandPinning, TheLastCertificateOfThePinnedAuthorityDecides) {
    const auto leaf = certificate("game.qv.test");
    const auto authority = certificate("QV Test Authority");
    const auto other = certificate("Other Authority");
    // None of the three certificates has issued another. The check works from the names, the
    // fingerprints and the systemTrusted flag, which is the final true here.
    platform::TlsPeerChain chain{"game.qv.test", {leaf, authority, other}, true};
    XKServerCommandBatch::setPinnedAuthority("", "");
    EXPECT_TRUE(XKServerCommandBatch::verifyPinnedChain(chain));
    XKServerCommandBatch::setPinnedAuthority("QV Test Authority", spacedSha1(authority));
    EXPECT_TRUE(XKServerCommandBatch::verifyPinnedChain(chain));
    // The name and fingerprint still match, but the pin comes on top of the system's verdict and
    // does not replace it.
    chain.systemTrusted = false;
    EXPECT_FALSE(XKServerCommandBatch::verifyPinnedChain(chain));
    chain.systemTrusted = true;
    // This fingerprint does occur in the chain, but on a certificate with another name. Name and
    // fingerprint have to belong to the same certificate.
    XKServerCommandBatch::setPinnedAuthority("QV Test Authority", spacedSha1(other));
    EXPECT_FALSE(XKServerCommandBatch::verifyPinnedChain(chain));
    // The reverse case: the fingerprint matches a certificate in the chain, yet none bears the
    // pinned name, so the chain is refused.
    XKServerCommandBatch::setPinnedAuthority("Missing Authority", spacedSha1(authority));
    EXPECT_FALSE(XKServerCommandBatch::verifyPinnedChain(chain));
    // The pin is static, so it goes back to what the first check used and does not affect batches
    // in later tests.
    XKServerCommandBatch::setPinnedAuthority("", "");
}

TEST_F(ServerCommandTest, EmptyFlushOnlyLogsAndCompletionFiresOnce) {
    auto d = XKServerCommandDispatch::create(env.loop);
    int ended = 0;
    d->setSuspended(false);
    // The handler hangs on a batch being resolved. With nothing queued it is not called at all, so
    // code that waits for it has to add a command first.
    d->flushAllCommandsWithCompletionHandler([&] { ++ended; });
    env.loop->runUntilIdle();
    EXPECT_EQ(d->operationCount(), 0u);
    EXPECT_EQ(ended, 0);  // an empty batch resolves nothing
}

namespace {
struct RemotingRecorder : XKRemotingCallDelegate {
    void remotingCallDidFinishLoading(XKJsonRemotingCall&, const Value& object) override { finished.push_back(object); }
    void remotingCallDidFailWithError(XKJsonRemotingCall&, const std::optional<platform::Error>& e) override {
        // -1 marks a failure reported without an error, so it is still counted and can be told
        // from a real code.
        failed.push_back(e ? e->code : -1);
    }
    std::vector<Value> finished;
    std::vector<std::int64_t> failed;
};
}  // namespace

TEST_F(ServerCommandTest, RemotingCallPostsDecodesAndTimesOutByItsWatchdog) {
    xkRegisterRemotingClasses();
    LoopbackHttpServer server([](const qvtest::RecordedRequest& r) {
        // The word "slow" in the body selects the silent answer, so one server serves both the
        // normal request and the one that times out.
        if (r.body.find("slow") != std::string::npos) {
            ScriptedReply silent;
            silent.silent = true;
            return silent;
        }
        return jsonReply("{\"status\":\"OK\",\"n\":1}");
    });
    auto recorder = std::make_shared<RemotingRecorder>();
    auto call = XKJsonRemotingCall::create();
    call->URL = server.url("/index.php/json_gateway?svc=BatchController.call");
    call->delegate = recorder;
    call->arguments = Value(Array{Value(ASObjectSessionForJson::initWithASObject(
                                      Dictionary{{"wd_player_id", Value("w1")}, {"ios_version", Value("9")}, {"req_id", Value(3)}})),
                                  Value(Array{})});
    call->startRequest();
    call->startRequest();  // ignored while loading
    ASSERT_TRUE(env.runUntil([&] { return !recorder->finished.empty(); }));
    EXPECT_EQ(call->responseStatus, "OK");
    EXPECT_FALSE(call->isError());
    auto reqs = server.requests();
    // One request in spite of two calls: the second startRequest came while the first was loading.
    ASSERT_EQ(reqs.size(), 1u);
    // The dictionary also held req_id, which is missing here: the session object writes the
    // members it knows and drops the rest.
    EXPECT_EQ(reqs[0].body, "[{\"_explicitType\":\"SessionForJson\",\"wd_player_id\":\"w1\",\"ios_version\":\"9\"},[]]");

    call->transportProtocol->setRequestTimeoutSeconds(5);
    // A request for 5 seconds is read back as 10, so the clock has to pass 10 seconds before the
    // watchdog acts.
    EXPECT_EQ(call->transportProtocol->requestTimeoutSeconds(), 10u);
    call->arguments = Value(Array{Value("slow")});
    // The same call object can be started again once its reply has been delivered.
    call->startRequest();
    // The request has to reach the server before the clock moves, so that it is the wait for an
    // answer that times out.
    ASSERT_TRUE(server.waitForRequests(2));
    env.clock->advance(11);
    env.loop->runUntilIdle();
    env.clock->advance(1);
    ASSERT_TRUE(env.runUntil([&] { return !recorder->failed.empty(); }));
    EXPECT_EQ(recorder->failed, (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(call->isTimeout());
}

namespace {
// The two callbacks share a name and differ in their last parameter: a server result for an
// answered command, an error for a failed one.
struct CommandRecordingDelegate : XKCommandDelegate {
    void commandDidFinishLoading(const std::shared_ptr<XKCommand>&, const std::shared_ptr<RGServerResult>& r) override {
        results.push_back(r);
    }
    void commandDidFinishLoading(const std::shared_ptr<XKCommand>&, const platform::Error& e) override { errors.push_back(e); }
    std::vector<std::shared_ptr<RGServerResult>> results;
    std::vector<platform::Error> errors;
};
}  // namespace

TEST_F(ServerCommandTest, OlderQueueSendsThroughRemotingCallsAndSplitsTheReply) {
    xkRegisterRemotingClasses();
    // Switches the server from answering to refusing halfway through, so both halves of the test
    // use the same queue and address.
    std::atomic<bool> refuse{false};
    LoopbackHttpServer server([&](const qvtest::RecordedRequest& r) { return refuse ? jsonReply("{\"status\":\"BANNED\"}") : echoOK(r); });
    env.setServer(server.url("/"));
    // Process-wide state, which is set back to false at the end so that later tests do not see a
    // completed startup.
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    auto queue = CommandQueue::create();
    EXPECT_TRUE(queue->isCommandSynchronousForService("any.any", "thing"));
    EXPECT_EQ(queue->requestTimeoutForService("start.game", "load"), 25);
    auto delegate = std::make_shared<CommandRecordingDelegate>();
    auto a = std::make_shared<XKCommand>();
    a->initWithDelegate(delegate, "players.players", "sync", 0, Value(Array{}), true, 25);
    auto b = std::make_shared<XKCommand>();
    b->initWithDelegate(delegate, "nothing.nothing", "here", 0, Value(Array{}), true, 25);
    queue->sendCommandWithCommandArray({a, b});
    // Both commands travel in one request, yet each gets its own callback with its own part of the
    // reply.
    ASSERT_TRUE(env.runUntil([&] { return delegate->results.size() == 2; }));
    EXPECT_TRUE(delegate->results[0]->isSuccess());
    EXPECT_EQ(queue->queuedCount(), 0u);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/index.php/json_gateway?svc=BatchController.call");
    // This queue numbers from 0 as well, so two commands give the range 0 to 1.
    EXPECT_NE(reqs[0].body.find("\"end_sequence_num\":\"1\""), std::string::npos) << reqs[0].body;
    EXPECT_NE(reqs[0].body.find("\"start_sequence_num\":\"0\""), std::string::npos);

    // A refused batch fails every queued command.
    refuse = true;
    auto c = std::make_shared<XKCommand>();
    c->initWithDelegate(delegate, "players.players", "sync", 0, Value(Array{}), true, 25);
    queue->sendCommand(c);
    ASSERT_TRUE(env.runUntil([&] { return delegate->errors.size() == 1; }));
    // The codes of this queue are separate from the dispatcher's, where a banned AUTH_STATUS gives
    // 104. Code that handles errors has to know which of the two sent the command.
    EXPECT_EQ(delegate->errors[0].code, 6002);
    RGGameInformation::sharedInstance()->setIsStartupComplete(false);
}


namespace {
// An operation of the queue that is not a command batch, as the load-game request is.
class PlainOperation : public XKServerCommandBatch {
public:
    PlainOperation(std::vector<std::string>& log, int priority) : log_(log), priority_(priority) {}
    // This answer keeps commands out: the dispatcher merges only into an operation that says it is
    // a command batch.
    bool isCommandBatch() const override { return false; }
    int queuePriority() const override { return priority_; }
    void start(std::function<void()> finished) override {
        log_.push_back("plain");
        // Finishes before start returns, so the queue has to cope with completion arriving inside
        // its own call to start.
        finished();
    }

private:
    // Borrowed from the test, which has to keep the log alive until the queue has run the
    // operation.
    std::vector<std::string>& log_;
    int priority_;
};
}  // namespace

TEST_F(ServerCommandTest, PlainOperationsGoAheadOfWaitingBatchesAndAreNeverMergedInto) {
    std::vector<std::string> log;
    LoopbackHttpServer server([&](const qvtest::RecordedRequest& r) { return echoOK(r); });
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    Outcome out;
    auto c = command("a", out);
    // Replaces the block that command() installed, so this command is written to the log and no
    // longer counted in out.
    c->successBlock = [&](const Dictionary&, const Value&) { log.push_back("a"); };
    d->addCommand(c);
    d->addOperation(std::make_shared<PlainOperation>(log, 10));
    auto b = command("b", out);
    b->successBlock = [&](const Dictionary&, const Value&) { log.push_back("b"); };
    d->addCommand(b);
    // The plain operation went ahead of the waiting batch, which is still the last and takes "b".
    EXPECT_EQ(d->operationCount(), 2u);
    // With priority 0 the operation does not pass the waiting batch and goes to the end, unlike
    // the one with priority 10.
    d->addOperation(std::make_shared<PlainOperation>(log, 0));
    auto late = command("late", out);
    late->successBlock = [&](const Dictionary&, const Value&) { log.push_back("late"); };
    d->addCommand(late);  // never merged into a plain operation
    // The queue now holds the plain operation of priority 10, the batch with a and b, the plain
    // operation of priority 0, and a new batch for "late". The log below shows the same order.
    EXPECT_EQ(d->operationCount(), 4u);
    d->setSuspended(false);
    ASSERT_TRUE(env.runUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"plain", "a", "b", "plain", "late"}));
}

TEST_F(ServerCommandTest, CompletionHandlerFiresWhenTheLastBatchIsResolved) {
    LoopbackHttpServer server(echoOK);
    env.setServer(server.url("/"));
    auto d = XKServerCommandDispatch::create(env.loop);
    d->useHttps = false;
    Outcome out;
    int ended = 0;
    d->addCommand(command("x", out));
    // The handler is attached to the batch that holds "x", which is why the command has to be
    // added before the flush.
    d->flushAllCommandsWithCompletionHandler([&] {
        EXPECT_EQ(out.successes, 1);  // after the commands were resolved
        ++ended;
    });
    d->setSuspended(false);
    ASSERT_TRUE(env.runUntil([&] { return ended == 1; }));
    d->addCommand(command("y", out));
    ASSERT_TRUE(env.runUntil([&] { return out.successes == 2; }));
    // The handler belonged to the first batch only, so resolving a later one does not call it
    // again.
    EXPECT_EQ(ended, 1);
}
