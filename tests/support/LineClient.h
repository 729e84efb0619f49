#pragma once
// A test's side of a loopback line server: connects, sends bytes, and collects what arrives
// without blocking, so that a test can turn its main loop while it waits for text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/MainLoop.h"

namespace qvtest {

class LineClient {
public:
    // A receive buffer size above 0 is set before connecting (to make a client that reads slowly).
    explicit LineClient(std::uint16_t port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~LineClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void sendLine(std::string_view line) { send(std::string(line) + "\r\n"); }
    // Takes what has arrived; notes the server closing the connection.
    void poll() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
            return;
        }
    }
    bool closed() const { return closed_; }
    // Turns the loop until the text has arrived after `from`; the position after it, or npos.
    std::size_t waitFor(platform::MainLoop& loop, std::string_view text, std::size_t from = 0, double seconds = 20) {
        std::size_t at = std::string::npos;
        loop.runUntil(
            [&] {
                poll();
                at = received.find(text, from);
                return at != std::string::npos;
            },
            seconds);
        return at == std::string::npos ? at : at + text.size();
    }

    std::string received;

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

}  // namespace qvtest
