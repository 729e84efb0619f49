#include "Harness.h"

using namespace devtest;

TEST_F(DevServer, MalformedRequestsGetErrorRepliesAndTheServerStaysUp) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reply;  // expected start of the reply; "" for a closed connection
    };
    const Case cases[] = {
        {"not HTTP", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"binary junk", std::string("\x00\x01\x02\xff\xfe\r\n\r\n", 8), "HTTP/1.1 400"},
        {"bad content length", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400"},
        {"bad chunk", "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400"},
        {"huge header", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"huge body announced",
         "POST /index.php/json_gateway?svc=BatchController.call HTTP/1.1\r\nHost: a\r\nContent-Length: "
         "999999999999\r\n\r\n",
         "HTTP/1.1 413"},
        {"body cut short",
         "POST /index.php/json_gateway?svc=BatchController.call HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n[{",
         ""},
        {"upgrade without handshake keys", "GET /websocket HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n\r\n",
         "HTTP/1.1 4"},
    };
    for (const auto& c : cases) {
        auto reply = rawExchange(port(), c.bytes);
        if (*c.reply)
            EXPECT_TRUE(reply.starts_with(c.reply)) << c.name << ": " << reply.substr(0, 80);
        else
            EXPECT_TRUE(reply.empty()) << c.name << ": " << reply.substr(0, 80);
        EXPECT_EQ(http("GET", url("images/tutorial/tutorial.json")).status, 200) << "after " << c.name;
    }
}

TEST_F(DevServer, OversizedBodyIsRefusedWith413) {
    auto r = http("POST", url("index.php/json_gateway?svc=BatchController.call"), std::string(2 << 20, '['));
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.json().value("status", ""), "REQUEST_TOO_LARGE");
}

TEST_F(DevServer, ExpectContinueIsAnsweredBeforeTheBody) {
    auto reply = rawExchange(port(),
                             "POST /index.php/logger/log_simple_message HTTP/1.1\r\nHost: a\r\n"
                             "Expect: 100-continue\r\nContent-Length: 9\r\n\r\n",
                             false);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << reply;

    HttpOptions o;
    o.headers = {"Expect: 100-continue"};
    auto r = http("POST", url("index.php/logger/log_simple_message"), "message=" + std::string(4096, 'x'), o);
    EXPECT_EQ(r.status, 200);
    // The interim reply came: without it curl sends the body unasked after a second, and the
    // only status line is the final one.
    EXPECT_EQ(r.statusLines, (std::vector<std::string>{"HTTP/1.1 100 Continue", "HTTP/1.1 200 OK"}));
}

TEST_F(DevServer, SlowClientIsDisconnected) {
    // Half a request line and then silence: the server gives up after its read timeout.
    auto reply = rawExchange(port(), "GET /images/tut", false);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(http("GET", url("images/tutorial/tutorial.json")).status, 200);
}

TEST_F(DevServer, KeepAliveConnectionsServeSeveralRequests) {
    const std::string one = "GET /images/tutorial/tutorial.json HTTP/1.1\r\nHost: a\r\n\r\n";
    auto reply = rawExchange(port(), one + one + "GET /nope HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    std::size_t count = 0;
    for (auto at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(reply.find("HTTP/1.1 404"), std::string::npos);
}
