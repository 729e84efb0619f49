// The line server over real loopback sockets: the welcome, replies from the main loop, pushes to
// every client, and what happens to bytes that are not a line it can run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/devtools/SimpleTcpServer.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "support/LineClient.h"

namespace {

struct Echo : SimpleTcpServerDelegate {
    std::vector<std::string> lines;
    std::string replySuffix;
    std::string getWelcomeMessage() override { return "hello\n"; }
    std::optional<std::string> executeCommand(const std::string& line) override {
        lines.push_back(line);
        return "<" + line + ">" + replySuffix;
    }
    std::string replyForRefusedLine(const std::string& reason) override { return "!" + reason + "!"; }
};

class SimpleTcpServerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>();
    std::shared_ptr<Echo> echo = std::make_shared<Echo>();
    std::unique_ptr<SimpleTcpServer> server = std::make_unique<SimpleTcpServer>(echo, 0, loop);
};

}  // namespace

TEST_F(SimpleTcpServerTest, ListensOnLoopbackOnlyAndRepliesFromTheMainLoop) {
    ASSERT_TRUE(server->isListening());
    EXPECT_NE(server->port(), 0);
    EXPECT_EQ(server->getIPAddress(), "127.0.0.1");

    qvtest::LineClient client(server->port());
    ASSERT_TRUE(client.connected());
    EXPECT_NE(client.waitFor(*loop, "hello\n"), std::string::npos);
    // A line split over two writes is one line; two lines in one write are two.
    client.send("fir");
    client.send("st\r\nsecond\r\n");
    EXPECT_NE(client.waitFor(*loop, "<first><second>"), std::string::npos) << client.received;
    EXPECT_EQ(echo->lines, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SimpleTcpServerTest, RefusesBadLinesAndGoesOnReading) {
    qvtest::LineClient client(server->port());
    ASSERT_NE(client.waitFor(*loop, "hello\n"), std::string::npos);
    client.send("\xff\xfe bad\r\n");
    client.sendLine("after bad");
    auto at = client.waitFor(*loop, "<after bad>");
    ASSERT_NE(at, std::string::npos) << client.received;
    EXPECT_NE(client.received.find(std::string("!") + SimpleTcpServer::kNotUtf8 + "!"), std::string::npos);

    // Over the limit: refused once, its rest dropped up to its end, whether it comes in one write
    // or in many; a line just at the limit runs.
    client.sendLine(std::string(SimpleTcpServer::kMaxLineBytes + 10, 'a'));
    for (int i = 0; i < 5; ++i) client.send(std::string(3000, 'b'));
    client.send("\r\n");
    client.sendLine("after long");
    client.sendLine(std::string(SimpleTcpServer::kMaxLineBytes, 'c'));
    ASSERT_NE(client.waitFor(*loop, "<" + std::string(SimpleTcpServer::kMaxLineBytes, 'c') + ">", at), std::string::npos);
    const std::string rest = client.received.substr(at);
    const std::string refusal = std::string("!") + SimpleTcpServer::kLineTooLong + "!";
    EXPECT_EQ(rest.find(refusal + refusal + "<after long>"), 0u) << rest.substr(0, 200);
    EXPECT_EQ(echo->lines.size(), 3u);
    EXPECT_EQ(server->clientCount(), 1u);
}

TEST_F(SimpleTcpServerTest, PushesToEveryClientAndDropsOneThatDoesNotRead) {
    qvtest::LineClient a(server->port()), b(server->port());
    ASSERT_NE(a.waitFor(*loop, "hello\n"), std::string::npos);
    ASSERT_NE(b.waitFor(*loop, "hello\n"), std::string::npos);
    server->sendMessage("Map segment loaded");
    EXPECT_NE(a.waitFor(*loop, "Map segment loaded\r\n"), std::string::npos);
    EXPECT_NE(b.waitFor(*loop, "Map segment loaded\r\n"), std::string::npos);

    // A client that asks for megabytes and never reads them is closed; the other stays.
    echo->replySuffix = std::string(900'000, 'x');
    qvtest::LineClient slow(server->port(), 4096);
    ASSERT_TRUE(loop->runUntil([&] { return server->clientCount() == 3; }, 10));
    for (int i = 0; i < 12; ++i) slow.sendLine("more");
    EXPECT_TRUE(loop->runUntil([&] { return server->clientCount() == 2; }, 20));
    echo->replySuffix.clear();
    a.sendLine("still here");
    EXPECT_NE(a.waitFor(*loop, "<still here>"), std::string::npos);
}

TEST(SimpleTcpServer, APortInUseIsReported) {
    auto loop = std::make_shared<platform::MainLoop>();
    auto echo = std::make_shared<Echo>();
    SimpleTcpServer first(echo, 0, loop);
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    SimpleTcpServer second(echo, first.port(), loop);
    platform::setLogSink(nullptr);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(second.getIPAddress(), "error");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Error starting server"), std::string::npos);
}
