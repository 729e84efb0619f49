/*
 * Serves scripted HTTP replies from a background thread and keeps a record of what was asked. The
 * constructor binds a port the system picks, then starts the thread, which accepts a connection,
 * reads the request, asks the handler for a reply and writes it before accepting the next. The
 * mutex guards the handler, the records, the held connections and the stop flag, which the test's
 * thread and the server's thread share. Stopping wakes the thread through a pipe and joins it;
 * only then does the destructor close the descriptors.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qvtest {

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void sendAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE
        // that would end the test program.
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, double lifetime) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("bind failed");
    // The address was bound with port 0, so the port actually assigned has to be read back.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The thread starts last, since it uses the listening socket and the pipe at once.
    thread_ = std::thread([this, lifetime] { run(lifetime); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::waitForRequests(std::size_t n, double timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return requests_.size() >= n; });
}

void LoopbackHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // Returns early only once the thread has been joined. After the lifetime has run out the
        // flag is set but the thread is still joinable, so the join below must still happen.
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
    }
    // One byte makes the pipe readable, which ends the poll in run without waiting out its 100 ms.
    char c = 1;
    [[maybe_unused]] auto n = ::write(wakePipe_[1], &c, 1);
    // Joined without the mutex, because run takes it on its way out and would otherwise deadlock.
    if (thread_.joinable()) thread_.join();
}

// Binds to a port the system picks, notes its number and closes the socket without ever listening.
std::uint16_t LoopbackHttpServer::closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void LoopbackHttpServer::run(double lifetime) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
    // The lifetime and the stop flag are checked between connections, so a request being served is
    // finished first.
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) serve(fd);
    }
    // Silent connections end here, whether the server was stopped or its lifetime ran out.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : held_) ::close(fd);
    held_.clear();
}

// Reads one request (bounded by time and size), records it and answers it.
void LoopbackHttpServer::serve(int fd) {
    std::string data;
    std::size_t headerEnd = std::string::npos, need = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    RecordedRequest req;
    char buf[16384];
    while (std::chrono::steady_clock::now() < end && data.size() < (64u << 20)) {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 40 and a Content-Length of 5,
        // the request is complete at 49 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + need) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // The header is parsed once, when its end first appears; later reads only add to the body.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineEnd = data.find("\r\n");
            std::string first = data.substr(0, lineEnd);
            // The target lies between the first and last space: in "GET /a?b=1 HTTP/1.1" these are
            // at 3 and 10, which gives the six characters "/a?b=1".
            auto sp1 = first.find(' '), sp2 = first.rfind(' ');
            req.method = first.substr(0, sp1);
            req.target = sp1 < sp2 ? first.substr(sp1 + 1, sp2 - sp1 - 1) : "";
            std::size_t pos = lineEnd + 2;
            while (pos < headerEnd) {
                std::size_t e = data.find("\r\n", pos);
                std::string line = data.substr(pos, e - pos);
                auto colon = line.find(':');
                if (colon != std::string::npos) req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
                pos = e + 2;
            }
            std::string cl = req.header("Content-Length");
            need = cl.empty() ? 0 : std::stoul(cl);
        }
    }
    if (headerEnd == std::string::npos) {
        ::close(fd);
        return;
    }
    // Bytes beyond Content-Length are dropped; if the client stopped early or time ran out, the
    // body is shorter than announced.
    req.body = data.substr(headerEnd + 4, need);
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied so that it runs without the mutex and may itself call requests or
        // setHandler.
        handler = handler_;
    }
    ScriptedReply reply = handler ? handler(req) : ScriptedReply{200, {}, "ok"};
    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply goes out, so a client that has its answer will find its
        // request in the list.
        requests_.push_back(req);
    }
    cv_.notify_all();
    if (reply.silent) {
        std::lock_guard lock(mutex_);
        // The descriptor now belongs to held_, and run closes it when it ends.
        held_.push_back(fd);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    sendAll(fd, out);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace qvtest
