/*
 * Drives XKUplinkClient through its connection life without a network or real time. The fixture
 * hands the client a factory that makes ScriptedSocket objects, a Recorder as delegate, and a main
 * loop on a manual clock. A test connects, plays the server by raising events on the newest
 * socket, moves the clock, then checks the frames sent, the timers held and the order of delegate
 * calls. The last tests cover host name checking and the parsing of subscription info.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/JSONValue.h"
#include "platform/Clock.h"
#include "platform/Compression.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "services/XKUplinkClient.h"

using platform::Value;

namespace {

// Stands in for a real socket: open and close only count the call and change the state, and raise
// no event. Tests raise the events themselves, so a "disconnected" seen after a close comes from
// the client's own logic.
struct ScriptedSocket : XKWebSocket {
    explicit ScriptedSocket(std::string u) : url(std::move(u)) {}
    ReadyState readyState() const override { return state; }
    void open() override {
        ++opens;
        state = Connecting;
    }
    void close() override {
        ++closes;
        state = Closed;
    }
    void send(std::vector<std::uint8_t> data) override { sent.emplace_back(data.begin(), data.end()); }
    // What the worker would hand the main loop.
    void didOpen() {
        // The state changes before the event, so a handler that asks for readyState already sees
        // Open.
        state = Open;
        events.opened();
    }
    void receive(const std::string& text, bool binary = false) { events.message(std::vector<std::uint8_t>(text.begin(), text.end()), binary); }

    std::string url;
    ReadyState state = Closed;
    int opens = 0, closes = 0;
    std::vector<std::string> sent;
};

// Keeps `calls` and `args` in step, one entry in each per delegate call, so args[i] belongs to
// calls[i]. A test that reads args by index must clear both together. Calls without a message
// store a default Value; the error and the close reason are not kept.
struct Recorder : XKUplinkClientProtocol {
    std::vector<std::string> calls;
    std::vector<Value> args;
    void note(const char* what, Value v = Value()) {
        calls.emplace_back(what);
        args.push_back(std::move(v));
    }
    void uplinkClientReceivedServiceResult(const Value& m) override { note("serviceResult", m); }
    void uplinkClientReceivedChatMessage(const Value& m) override { note("chat", m); }
    void uplinkClientReceivedServerMessage(const Value& m) override { note("serverMessage", m); }
    void uplinkClientReceivedServerObject(const Value& m) override { note("serverObject", m); }
    void uplinkClientSubscribed() override { note("subscribed"); }
    void uplinkClientForbidden(const Value& p) override { note("forbidden", p); }
    void uplinkClientKickedOut(const Value& p) override { note("kickedOut", p); }
    void uplinkClientUnauthorized(const Value& p) override { note("unauthorized", p); }
    void uplinkClientConnected() override { note("connected"); }
    void uplinkClientTimeout() override { note("timeout"); }
    void uplinkClientDisconnected() override { note("disconnected"); }
    void uplinkClientDidFailWithError(const platform::Error&) override { note("failed"); }
    void uplinkClientDidCloseWithCode(std::int64_t code, const std::string&) override { note("closed", Value(code)); }
};

struct UplinkClient : ::testing::Test {
    // Must be declared before `loop`, whose initialiser uses it; members are initialised in
    // declaration order.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<XKUplinkClient> client;
    // Shares ownership of each socket the factory made, so a test can still inspect one, or raise
    // late events on it, after the client has let go of it.
    std::vector<std::shared_ptr<ScriptedSocket>> sockets;

    void SetUp() override {
        // The manual loop is installed before the client is created, so the client's timers follow
        // the test clock.
        platform::MainLoop::setMain(loop);
        client = XKUplinkClient::initWithDelegate(recorder);
        client->setSocketFactory([this](const std::string& url) {
            sockets.push_back(std::make_shared<ScriptedSocket>(url));
            return sockets.back();
        });
    }
    void TearDown() override {
        // The client goes first, while the loop it worked with is still the main one.
        client.reset();
        platform::MainLoop::setMain(nullptr);
    }
    // Moving the clock runs nothing by itself; the loop must then be run for due timers to fire.
    void advance(double s) {
        clock->advance(s);
        loop->runUntilIdle();
    }
    // Takes a new client all the way to subscribed. It expects no live socket, because connect
    // would then keep the old one and back() would return that. The reference survives later
    // connects: the vector may move its pointers, but not the sockets they own.
    ScriptedSocket& subscribedSocket(double heartbeat = 30) {
        client->connect("127.0.0.1", 9000, "id-1", "tok-1", heartbeat);
        sockets.back()->didOpen();
        sockets.back()->receive(R"({"type":"subscribed","payload":{}})");
        return *sockets.back();
    }
};

TEST_F(UplinkClient, OpensSubscribesAndBeatsAtTheRaisedInterval) {
    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 0.4);
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0]->url, "ws://127.0.0.1:9000/websocket");
    EXPECT_EQ(sockets[0]->opens, 1);
    EXPECT_TRUE(client->hasConnectionTimer());

    sockets[0]->didOpen();
    // Opening the socket ends the wait for a connection, so that timer is gone before the server
    // has said anything.
    EXPECT_FALSE(client->hasConnectionTimer());
    EXPECT_TRUE(client->connected());
    // The subscribe frame goes out on opening, without waiting for a message from the server.
    ASSERT_EQ(sockets[0]->sent.size(), 1u);
    auto sub = JSONValue(sockets[0]->sent[0]);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->find("type")->string(), "subscribe");
    const Value& p = *sub->find("payload");
    EXPECT_EQ(p.find("id")->string(), "id-1");
    // The id and token were passed to connect; the hub was not, so the client supplies it.
    EXPECT_EQ(p.find("hub")->string(), "korvane");
    EXPECT_EQ(p.find("token")->string(), "tok-1");

    sockets[0]->receive(R"({"type":"subscribed","payload":{}})");
    // The requested 0.4 seconds is raised to 1.0. Two steps of one second then give two beats,
    // which with the subscribe frame makes three frames sent.
    EXPECT_EQ(client->heartbeatTime(), 1.0);
    advance(1.0);
    advance(1.0);
    ASSERT_EQ(sockets[0]->sent.size(), 3u);
    EXPECT_EQ(sockets[0]->sent[2], R"({"type":"heartbeat","payload":{}})");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"connected", "subscribed"}));
}

// Zero and negative intervals both mean off and read back as -1, unlike 0.4 in the test above,
// which is positive and is raised to 1. A repeated "subscribed" must not arm the timer again.
TEST_F(UplinkClient, HeartbeatOffAtZeroOrBelowAndStaysOffForASecondSubscribed) {
    for (double t : {0.0, -3.0}) {
        auto& s = subscribedSocket(t);
        EXPECT_FALSE(client->hasHeartbeatTimer());
        EXPECT_EQ(client->heartbeatTime(), -1.0);
        s.receive(R"({"type":"subscribed","payload":{}})");
        EXPECT_FALSE(client->hasHeartbeatTimer());
        // Drops the socket so that the next pass gets a new one instead of keeping this one.
        client->shutdown();
    }
    auto& s = subscribedSocket(5);
    // Here the heartbeat starts at 5 seconds and is switched off mid-session; the next
    // "subscribed" must respect that and not bring back the old interval.
    client->updateHeartbeatTime(0);
    s.receive(R"({"type":"subscribed","payload":{}})");
    EXPECT_FALSE(client->hasHeartbeatTimer());
}

TEST_F(UplinkClient, MessagesRouteByExactTypeWholeOrPayload) {
    auto& s = subscribedSocket();
    recorder->calls.clear();
    recorder->args.clear();
    struct Row {
        const char* text;
        const char* call;  // nullptr: dropped
        // True when the delegate gets the entire message, false when it gets only the payload. The
        // "disconnected" row shows that this server message arrives as a kick, not as the plain
        // disconnected call. "Subscribed" with a capital is dropped because types match by exact
        // case.
        bool whole;
    } rows[] = {
        {R"({"type":"talvo.message","payload":{"text":"hi"}})", "chat", true},
        {R"({"type":"service_result","payload":{"responses":[]}})", "serviceResult", true},
        {R"({"type":"server_message","payload":[{"message":"MAP_SYNC"}]})", "serverMessage", true},
        {R"({"type":"server_object","payload":[{}]})", "serverObject", true},
        {R"({"type":"unauthorized","payload":{"reason":"r"}})", "unauthorized", false},
        {R"({"type":"forbidden","payload":{"reason":"r"}})", "forbidden", false},
        {R"({"type":"disconnected","payload":{"reason":"r"}})", "kickedOut", false},
        {R"({"type":"Subscribed","payload":{}})", nullptr, false},
        {R"({"payload":{}})", nullptr, false},
        {R"({"type":"nope","payload":{}})", nullptr, false},
        {R"(not json)", nullptr, false},
        {R"([1,2])", nullptr, false},
    };
    for (const auto& row : rows) {
        recorder->calls.clear();
        recorder->args.clear();
        s.receive(row.text);
        if (!row.call) {
            EXPECT_TRUE(recorder->calls.empty()) << row.text;
            continue;
        }
        ASSERT_EQ(recorder->calls.size(), 1u) << row.text;
        EXPECT_EQ(recorder->calls[0], row.call);
        // Parses the same text separately, so the comparison is by value and covers every field.
        const Value expected = *JSONValue(row.text);
        EXPECT_EQ(recorder->args[0], row.whole ? expected : *expected.find("payload")) << row.text;
    }
    // The socket stays up whatever arrived.
    EXPECT_TRUE(client->connected());
}

TEST_F(UplinkClient, GzipBinaryAndTextFramesGiveTheSameCallAndBombsAreRefused) {
    auto& s = subscribedSocket();
    const std::string text = R"({"type":"talvo.message","payload":{"text":"hé"}})";
    recorder->calls.clear();
    recorder->args.clear();
    s.receive(text, false);
    // The text holds a two-byte character, so the equality below also shows that compression
    // leaves non-ASCII text intact.
    auto gz = platform::compression::deflate(platform::ByteView(text.data(), text.size()));
    ASSERT_TRUE(gz);
    s.events.message(*gz, true);
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->args[0], recorder->args[1]);

    // Inflating past the cap, and bytes that are not UTF-8, are dropped; the connection stays.
    std::string big(XKWebSocket::kMaxInflatedBytes + 1, ' ');
    // One byte over the cap once inflated. A run of spaces compresses very well, so the frame
    // itself is small and the limit has to apply to the inflated size.
    auto bomb = platform::compression::deflate(platform::ByteView(big.data(), big.size()));
    ASSERT_TRUE(bomb);
    s.events.message(*bomb, true);
    s.events.message({0xff, 0xfe, '{', '}'}, true);
    // Still the two calls from the good frames above.
    EXPECT_EQ(recorder->calls.size(), 2u);
    EXPECT_TRUE(client->connected());
}

// Sends seven malformed sequences, each as a text frame and as a compressed one, and expects each
// to be logged and dropped. For example, c0 af carries the bits of 0x2f, "/", in two bytes where
// one suffices; ed a0 bd ed b8 80 spells the surrogates D83D and DE00 separately instead of
// U+1F600 in four bytes; f4 90 80 80 would be 0x110000, one past the last code point.
TEST_F(UplinkClient, FramesWithOverlongFormsOrSurrogatesAreDroppedWithAWarning) {
    auto& s = subscribedSocket();
    std::vector<std::string> lines;
    // The sink holds a reference to the local `lines`, so it has to be removed before this test
    // returns.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    recorder->calls.clear();
    const std::string good = "\xc3\xa9";
    for (const std::string bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf",  // overlong "/"
                                  "\xed\xa0\x80", "\xed\xb0\x80",                  // lone surrogates
                                  "\xed\xa0\xbd\xed\xb8\x80",                      // a pair written as two characters
                                  "\xf4\x90\x80\x80"}) {                            // beyond Unicode
        // A valid character follows the bad bytes, so a decoder that merely skipped or replaced
        // them would still yield usable text and reach the delegate.
        const std::string text = R"({"type":"talvo.message","payload":{"text":"a)" + bad + good + R"("}})";
        s.receive(text, false);
        auto gz = platform::compression::deflate(platform::ByteView(text.data(), text.size()));
        ASSERT_TRUE(gz);
        s.events.message(*gz, true);
    }
    platform::setLogSink(nullptr);
    EXPECT_TRUE(recorder->calls.empty()) << recorder->calls.size() << " frames reached the delegate";
    const auto refused = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Unknown Message Received") != std::string::npos && l.find("not UTF-8 text") != std::string::npos;
    });
    // Seven sequences times two kinds of frame. Both phrases must be in the same log line, so
    // other output does not count.
    EXPECT_EQ(refused, 14);
    EXPECT_TRUE(client->connected());

    // A well-formed frame after them still arrives.
    s.receive(R"({"type":"talvo.message","payload":{"text":"a)" + good + R"("}})");
    EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(UplinkClient, ConnectWhileASocketLivesKeepsItAndStillTimesOut) {
    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 30);
    advance(20);
    // Made 20 seconds into the first attempt with other arguments: no second socket appears and
    // the url stays the same.
    client->connect("10.0.0.9", 9100, "id-2", "tok-2", 5);
    EXPECT_EQ(sockets.size(), 1u);
    EXPECT_EQ(client->url(), "ws://127.0.0.1:9000/websocket");
    // This is 25.5 seconds after the first connect but only 5.5 after the second. The first
    // attempt lasted beyond 20 seconds, so a restarted wait could not have ended yet; the skipped
    // connect leaves the deadline alone.
    advance(5.5);
    // Only a timeout is reported: the socket never opened, so there is no "disconnected".
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"timeout"});
    EXPECT_EQ(sockets[0]->closes, 1);
    EXPECT_EQ(client->socket(), nullptr);

    // A skipped connect of a socket that is closing arms a timer of its own, so the caller
    // never waits for ever.
    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 30);
    sockets.back()->didOpen();
    // Set by hand with no event raised, so the client learns of it only by asking for the state.
    // The earlier didOpen had ended the connection timer, so the one found below was armed by the
    // skipped connect.
    sockets.back()->state = XKWebSocket::Closing;
    recorder->calls.clear();
    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 30);
    EXPECT_TRUE(client->hasConnectionTimer());
    advance(25);
    // This socket had been open, so the loss of the connection is reported as well as the timeout,
    // and before it.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"disconnected", "timeout"}));

    // After a close, a connect builds a fresh socket.
    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 30);
    // One socket for the attempt that timed out, one for the closing one, and one made now.
    EXPECT_EQ(sockets.size(), 3u);
}

TEST_F(UplinkClient, FailureClosesTheSocketAndLateEventsOfOldSocketsAreDropped) {
    auto& s = subscribedSocket();
    auto first = sockets.back();
    // A copy of the handlers taken before the failure, to play events that were already under way
    // when the client gave up the socket.
    auto oldEvents = first->events;
    recorder->calls.clear();
    first->state = XKWebSocket::Closed;
    first->events.failed(platform::Error("test", 1));
    // The client calls close even though the socket already reports Closed.
    EXPECT_EQ(first->closes, 1);
    EXPECT_FALSE(client->hasHeartbeatTimer());
    // The cause comes first, then the general "disconnected".
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"failed", "disconnected"}));

    client->connect("127.0.0.1", 9000, "id-1", "tok-1", 30);
    recorder->calls.clear();
    // The old socket's events, still in flight, reach nobody.
    oldEvents.message(std::vector<std::uint8_t>{'{', '}'}, false);
    oldEvents.closed(1000, "late");
    // `s` is still the first socket, so this message also comes from the abandoned one, this time
    // through the handlers it holds now.
    s.receive("{}");
    EXPECT_TRUE(recorder->calls.empty());

    // shutdown: not connected, and the delegate is not told.
    sockets.back()->didOpen();
    // Removes the "connected" call that didOpen caused, leaving only what shutdown might add.
    recorder->calls.clear();
    client->shutdown();
    EXPECT_FALSE(client->connected());
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(UplinkClient, CloseIsReportedWithItsCode) {
    auto& s = subscribedSocket();
    recorder->calls.clear();
    recorder->args.clear();
    s.state = XKWebSocket::Closed;
    s.events.closed(1001, "going away");
    // The close code is reported before the general "disconnected", so args[0] is the code.
    ASSERT_EQ(recorder->calls, (std::vector<std::string>{"closed", "disconnected"}));
    EXPECT_EQ(recorder->args[0].intValue(), 1001);
    EXPECT_EQ(client->socket(), nullptr);
}

// A host must be a name or address alone: a path, user part, port, scheme, space or leading hyphen
// is refused, as is an empty string. A bracketed IPv6 address passes, though it contains colons.
TEST_F(UplinkClient, HostsFromTheServerMustBeBareNames) {
    struct Row {
        const char* host;
        bool ok;
    } rows[] = {{"127.0.0.1", true},          {"uplink.example.org", true}, {"[::1]", true},         {"", false},
                {"evil.org/path", false},     {"user@host", false},         {"host:99", false},      {"ws://host", false},
                {"host name", false},         {"-host", false}};
    for (const auto& r : rows) EXPECT_EQ(xkIsBareHostName(r.host), r.ok) << r.host;

    client->connect("evil.org/x?", 9000, "id", "tok", 30);
    // Refused before the factory is asked for a socket.
    EXPECT_TRUE(sockets.empty());
    // The failure is delivered through the main loop, not from inside connect, so the loop has to
    // run before it shows. That delay is what lets the shutdown below cancel a refusal.
    loop->runUntilIdle();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failed"});
    // A refusal still on its way when the client shuts down reaches nobody.
    client->connect("user@host", 9000, "id", "tok", 30);
    client->shutdown();
    // Long enough to pass the connection timeout too, so this also shows that no timer outlives
    // the shutdown.
    advance(30);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failed"});
}

TEST(XKUplinkInfo, ReadsTheSubscription) {
    auto info = XKUplinkInfo::initWithDictionary(*JSONValue(
        R"({"id":"a","token":"t","stream":{"hostname":"h","port":"8080"},"channels":{"guild":"/guild_g","world":"/world_3"}})"));
    EXPECT_EQ(info->uplinkId(), "a");
    EXPECT_EQ(info->token(), "t");
    EXPECT_EQ(info->hostname(), "h");
    // The port arrives as a string and is converted to a number.
    EXPECT_EQ(info->port(), 8080);
    EXPECT_EQ(info->guildChannel(), "/guild_g");
    EXPECT_EQ(info->worldChannel(), "/world_3");
    auto empty = XKUplinkInfo::initWithDictionary(*JSONValue(R"({"stream":{"port":[1]}})"));
    // A missing token reads as absent, and a port of the wrong kind, here an array, becomes 0
    // instead of failing the whole parse.
    EXPECT_FALSE(empty->token());
    EXPECT_EQ(empty->port(), 0);
}

}  // namespace
