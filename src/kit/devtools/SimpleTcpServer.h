#pragma once
// A small line server for developer consoles: it listens on the loopback address only, reads lines
// ending in CR LF on its own thread and hands each to its delegate on the main loop, where the game
// state lives; the delegate's replies are written back from there. Idle clients are never dropped.
//
// What a client sends cannot hurt the process: a line that is not UTF-8 or longer than
// kMaxLineBytes is answered with a refusal and reading goes on with the next line; a client that
// does not read its output is closed once more than kMaxPendingOutput bytes wait for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/MainLoop.h"

struct SimpleTcpServerDelegate {
    virtual ~SimpleTcpServerDelegate() = default;
    // Written to every client once it connects.
    virtual std::string getWelcomeMessage() = 0;
    // A received line without its CR LF; nothing is written for no reply.
    virtual std::optional<std::string> executeCommand(const std::string& line) = 0;
    // The answer to a line that was not run, with the reason.
    virtual std::string replyForRefusedLine(const std::string& reason) { return reason + "\n"; }
};

class SimpleTcpServer {
public:
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kMaxPendingOutput = 1 << 20;
    static constexpr const char* kNotUtf8 = "Error converting received data into UTF-8 String";
    static constexpr const char* kLineTooLong = "Line too long";

    // Starts listening on 127.0.0.1 at `port` (0 picks a free one) and logs the outcome. The
    // delegate is not retained; lines arriving after it has gone are dropped.
    SimpleTcpServer(std::weak_ptr<SimpleTcpServerDelegate> delegate, int port,
                    std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());
    // Closes every connection and the listening socket and waits for the socket thread.
    ~SimpleTcpServer();
    SimpleTcpServer(const SimpleTcpServer&) = delete;
    SimpleTcpServer& operator=(const SimpleTcpServer&) = delete;

    bool isListening() const;
    // The port listened on (the one picked when 0 was asked for); 0 when not listening.
    std::uint16_t port() const;
    // The address the listening socket is bound to, read back from it; "error" when not listening.
    std::string getIPAddress() const;
    // Pushes "text\r\n" to every client.
    void sendMessage(const std::string& text);
    std::size_t clientCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
