// A web-socket client for the uplink tests: the second translation unit with Beast.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include "Harness.h"
#include "Util.h"

using namespace devtest;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// When ok is false the read failed, so data and binary do not describe a complete message.
struct Frame {
    std::string data;
    bool binary = false;
    bool ok = false;
};

// Every call blocks. The constructor connects and upgrades without throwing on a network error, so
// a test checks connected() before it sends or reads.
class UplinkClient {
public:
    explicit UplinkClient(int port) : ws_(ioc_) {
        beast::error_code ec;
        ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                                 ec);
        // A broken server must fail the test, not hang it.
        timeval tv{5, 0};
        setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // A failed connect leaves its error in ec and skips the handshake, so connected_ ends up
        // false for either failure.
        if (!ec) ws_.handshake("127.0.0.1:" + std::to_string(port), "/websocket", ec);
        connected_ = !ec;
    }

    bool connected() const { return connected_; }

    void send(const Json& message) {
        ws_.binary(true);
        beast::error_code ec;
        // The text from dump() is a temporary that lasts until the end of this statement, which is
        // enough because write returns only after sending.
        ws_.write(asio::buffer(message.dump()), ec);
        EXPECT_FALSE(ec) << ec.message();
    }

    Frame read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        Frame f;
        f.ok = !ec;
        f.binary = ws_.got_binary();
        f.data = beast::buffers_to_string(buffer.data());
        return f;
    }

    Json readJson() {
        auto f = read();
        EXPECT_TRUE(f.ok);
        // Invalid text gives a discarded value here instead of a parse exception.
        return Json::parse(f.data, nullptr, false);
    }

    void subscribe(const std::string& token = "dev-uplink-token") {
        send({{"type", "subscribe"}, {"payload", {{"id", "dev-uplink-1"}, {"hub", "korvane"}, {"token", token}}}});
    }

private:
    // Must stay declared before ws_, which is built on it and has to be destroyed first.
    asio::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
    bool connected_ = false;
};

}  // namespace

TEST_F(DevServer, UplinkSubscribesAndDeliversPushedMessagesInEveryFrameKind) {
    UplinkClient client(port());
    ASSERT_TRUE(client.connected());
    client.subscribe();
    auto reply = client.readJson();
    EXPECT_EQ(reply["type"], "subscribed");
    EXPECT_TRUE(reply.contains("payload"));
    EXPECT_EQ(control("GET", "uplink").json()["subscribed"], 1);

    // The extra braces make payload an array holding one object, not an object.
    const Json message = {{"type", "server_message"}, {"payload", {{{"message", "MAP_SYNC"}, {"data", Json::object()}}}}};
    auto pushed = control("POST", "uplink/push", message);
    EXPECT_EQ(pushed.json()["delivered"], 1) << pushed.body;
    auto plain = client.read();
    EXPECT_TRUE(plain.binary);
    EXPECT_EQ(Json::parse(plain.data), message);

    // A bare message went out as a binary frame above; this wrapper with "message" and "frame"
    // selects another kind, and the client must still receive only the inner message.
    control("POST", "uplink/push", {{"message", message}, {"frame", "text"}});
    auto text = client.read();
    EXPECT_FALSE(text.binary);
    EXPECT_EQ(Json::parse(text.data), message);

    control("POST", "uplink/push", {{"message", message}, {"frame", "gzip"}});
    auto zipped = client.read();
    EXPECT_TRUE(zipped.binary);
    // 1f 8b are the two bytes that open every gzip stream.
    EXPECT_EQ(zipped.data.substr(0, 2), "\x1f\x8b");
    // If gunzip refuses, "null" parses to a JSON null, so the comparison fails without an
    // exception.
    EXPECT_EQ(Json::parse(devserver::gunzip(zipped.data, 1 << 20).value_or("null")), message);

    control("POST", "uplink/push", {{"message", message}, {"frame", "gzip_bomb"}, {"inflated_mb", 2}});
    auto bomb = client.read();
    EXPECT_TRUE(bomb.binary);
    // The frame has to stay under 64 KiB (65536 bytes) although it inflates to 2 MiB.
    EXPECT_LT(bomb.data.size(), std::size_t{64} << 10);
    // The second argument caps the inflated size: 2 MiB is refused under a 1 MiB cap, and under 4
    // MiB it comes out whole, as 2097152 bytes.
    EXPECT_FALSE(devserver::gunzip(bomb.data, 1 << 20));
    EXPECT_EQ(devserver::gunzip(bomb.data, 4 << 20).value_or("").size(), std::size_t{2} << 20);

    control("POST", "uplink/disconnect", {{"payload", {{"reason", "LOGGED_IN_ELSEWHERE"}}}});
    auto kicked = client.readJson();
    EXPECT_EQ(kicked["type"], "disconnected");
    EXPECT_EQ(kicked["payload"]["reason"], "LOGGED_IN_ELSEWHERE");

    // The disconnect message alone leaves the socket open, so there is still one to close here;
    // afterwards a push reaches nobody and the client's read fails.
    EXPECT_EQ(control("POST", "uplink/close").json()["closed"], 1);
    EXPECT_EQ(control("POST", "uplink/push", message).json()["delivered"], 0);
    EXPECT_FALSE(client.read().ok);
}

TEST_F(DevServer, UplinkRecordsHeartbeatsAndRefusesAWrongToken) {
    UplinkClient client(port());
    ASSERT_TRUE(client.connected());
    client.send({{"type", "heartbeat"}, {"payload", Json::object()}});
    client.subscribe("not-the-token");
    // Messages of one socket are handled in order: once this reply is in, the heartbeat is recorded.
    auto reply = client.readJson();
    EXPECT_EQ(reply["type"], "unauthorized");
    EXPECT_EQ(control("GET", "uplink").json()["subscribed"], 0);
    EXPECT_EQ(control("POST", "uplink/push", {{"type", "x"}, {"payload", 1}}).json()["delivered"], 0);

    std::vector<Json> frames;
    for (auto& r : recorded("/websocket"))
        if (r["method"] == "WS") frames.push_back(r);  // the upgrade request itself is recorded too
    // Stops the test here on a wrong count, since the next lines index both frames.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Json::parse(frames[0]["body"].get<std::string>())["type"], "heartbeat");
    EXPECT_EQ(Json::parse(frames[1]["body"].get<std::string>())["payload"]["token"], "not-the-token");

    // Frames that are not messages are ignored and the socket stays up.
    client.send(Json("not an object"));
    client.subscribe();
    // An ignored frame gets no reply, so the next message read must answer the subscribe. It also
    // shows that a refused token does not bar a later subscribe on the same socket.
    EXPECT_EQ(client.readJson()["type"], "subscribed");
}
