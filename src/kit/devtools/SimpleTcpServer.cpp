/*
 * Serves text lines over loopback TCP with one socket thread and the main loop. The thread polls a
 * wake pipe, the listening socket and the clients; takeLines cuts received bytes into lines and
 * onMain posts them to the loop, where handleLine asks the delegate. Replies go to queue, which
 * appends them to the client's output under the mutex and wakes the thread to send them. Input
 * buffers belong to the thread alone, while output, the closing flag and the client list are
 * shared under the mutex. The destructor must stop and join the thread before it closes any
 * descriptor.
 */
#include "kit/devtools/SimpleTcpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/StringUtils.h"

namespace {

// One connection. Work posted to the main loop carries the id rather than the descriptor, because
// the system may give a closed descriptor's number to a new connection, while ids are not reused.
struct Client {
    std::uint64_t id = 0;
    int fd = -1;
    std::string host;
    std::uint16_t port = 0;
    // Socket thread only.
    std::string in;
    bool discarding = false;  // the rest of an overlong line is being dropped
    // Under the state's lock.
    std::string out;
    // Set by queue; the socket thread acts on it and does the closing, so the descriptor is not
    // closed under a running poll.
    bool closing = false;
};

// Reads the current flags first so that the others are kept.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

// Held by shared_ptr so that tasks posted to the main loop can refer to it weakly.
struct SimpleTcpServer::State : std::enable_shared_from_this<SimpleTcpServer::State> {
    std::weak_ptr<SimpleTcpServerDelegate> delegate;
    std::shared_ptr<platform::MainLoop> loop;
    int listenFd = -1;
    // A pipe: the thread polls wake[0], and a byte written to wake[1] ends its wait.
    int wake[2] = {-1, -1};
    std::uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Client>> clients;  // changed by the socket thread only, under the lock
    std::uint64_t nextId = 1;

    void wakeThread() const {
        if (wake[1] < 0) return;
        const char b = 1;
        // The result can be ignored: the pipe is non-blocking, and if it is full, bytes are
        // already waiting that will wake the thread.
        [[maybe_unused]] auto n = ::write(wake[1], &b, 1);
    }

    // On the main loop, unless the server has gone.
    void onMain(std::function<void(State&)> fn) {
        // Weak, so a task still waiting in the loop does not keep the state alive; the stop test
        // covers a server that is shutting down.
        std::weak_ptr<State> weak = weak_from_this();
        loop->post([weak, fn = std::move(fn)] {
            if (auto s = weak.lock(); s && !s->stop) fn(*s);
        });
    }

    // An id whose client has left matches nothing and the text is dropped.
    void queue(std::uint64_t id, const std::string& text) {
        {
            std::lock_guard lock(mutex);
            for (auto& c : clients) {
                if (c->id != id || c->closing) continue;
                c->out += text;
                // A client that does not read would otherwise grow this without bound.
                if (c->out.size() > kMaxPendingOutput) {
                    // The text is added before the test, so 1048576 waiting bytes are still
                    // accepted and one more marks the client for closing.
                    c->closing = true;
                    c->out.clear();
                }
            }
        }
        // The thread may be in a poll that does not watch this client for writing; waking it makes
        // it rebuild its list and see the new output or the closing flag.
        wakeThread();
    }

    void handleLine(std::uint64_t id, const std::string& line) {
        auto d = delegate.lock();
        if (!d) return;
        if (!platform::isValidUtf8(line)) {
            platform::logInfo("%s", kNotUtf8);
            queue(id, d->replyForRefusedLine(kNotUtf8));
            return;
        }
        if (auto reply = d->executeCommand(line)) queue(id, *reply);
    }

    void refuse(std::uint64_t id, const std::string& reason) {
        // Takes the same route as an accepted line, since the delegate is to be called on the main
        // loop.
        onMain([id, reason](State& s) {
            if (auto d = s.delegate.lock()) s.queue(id, d->replyForRefusedLine(reason));
        });
    }

    // Splits the client's input into lines; an overlong one is refused and dropped up to its end.
    void takeLines(Client& c) {
        for (;;) {
            const auto end = c.in.find("\r\n");
            if (end == std::string::npos) break;
            // This line end belongs to the overlong line, which has already been refused; normal
            // reading resumes after it.
            if (c.discarding) {
                c.discarding = false;
            } else if (end > kMaxLineBytes) {
                refuse(c.id, kLineTooLong);
            } else {
                const std::uint64_t id = c.id;
                onMain([id, line = c.in.substr(0, end)](State& s) { s.handleLine(id, line); });
            }
            c.in.erase(0, end + 2);
        }
        // A line of 4096 bytes plus a CR whose LF has not arrived yet makes 4097 bytes and may
        // still be fine; 4098 without a line end cannot be. The refusal is sent once, when
        // dropping starts.
        if (c.in.size() > kMaxLineBytes + 1 || (c.discarding && !c.in.empty())) {
            if (!c.discarding) refuse(c.id, kLineTooLong);
            c.discarding = true;
            // A CR may be the first half of the line end.
            const bool keepCr = c.in.back() == '\r';
            // If the CR were thrown away, an LF arriving next would not be seen as a line end and
            // the following line would be dropped too.
            c.in.assign(keepCr ? "\r" : "");
        }
    }

    void disconnect(const std::shared_ptr<Client>& c) {
        {
            // Taken off the list before the descriptor is closed, so queue no longer finds it. The
            // caller's pointer keeps the object alive until then.
            std::lock_guard lock(mutex);
            std::erase(clients, c);
        }
        ::close(c->fd);
        onMain([](State&) { platform::logInfo("Client Disconnected"); });
    }

    void accept() {
        // One readiness report may stand for several waiting connections, so this accepts until
        // the non-blocking socket has no more.
        for (;;) {
            sockaddr_in addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            auto c = std::make_shared<Client>();
            c->fd = fd;
            char host[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host);
            c->host = host;
            c->port = ntohs(addr.sin_port);
            {
                std::lock_guard lock(mutex);
                c->id = nextId++;
                clients.push_back(c);
            }
            // Posted after the client is in the list, as queue must find its id. The values are
            // copied because the client may be gone when this runs.
            onMain([id = c->id, host = c->host, port = c->port](State& s) {
                platform::logInfo("Accepted client %s:%hu", host.c_str(), port);
                if (auto d = s.delegate.lock()) s.queue(id, d->getWelcomeMessage());
            });
        }
    }

    // False when the client has gone.
    bool read(const std::shared_ptr<Client>& c) {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
            if (n > 0) {
                c->in.append(buf, static_cast<std::size_t>(n));
                // Cutting lines after each block keeps the buffer small: at most 4097 leftover
                // bytes plus the next 16384.
                takeLines(*c);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            // Zero means the peer closed its side; other errors end the connection as well.
            return false;
        }
    }

    bool write(const std::shared_ptr<Client>& c) {
        // Held while sending because queue appends to the same string; the socket is non-blocking,
        // so the wait is short.
        std::lock_guard lock(mutex);
        while (!c->out.empty()) {
            // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which ends the
            // process by default. A partial send removes just the bytes taken, and the rest waits
            // for the next POLLOUT.
            const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c->out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        return true;
    }

    void run() {
        while (!stop) {
            // The order matters: slot 0 is the pipe, slot 1 the listener, and client i sits in
            // slot i + 2.
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
            std::vector<std::shared_ptr<Client>> polled;
            {
                std::lock_guard lock(mutex);
                polled = clients;
                // POLLOUT is asked for only while output waits; an idle socket is normally
                // writable and would make poll return at once, over and over.
                for (auto& c : polled) fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                char drain[64];
                // Empties the pipe, so several wake-ups cost one round.
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            if (stop) break;
            // New clients join the shared list but not polled, so the slots below still match;
            // they are polled from the next round.
            if (fds[1].revents & POLLIN) accept();
            for (std::size_t i = 0; i < polled.size(); ++i) {
                const auto& c = polled[i];
                const short ev = fds[i + 2].revents;
                bool alive = true;
                // Hang-ups and errors go through read too, which takes any remaining bytes and
                // then reports the client gone.
                if (ev & (POLLIN | POLLHUP | POLLERR)) alive = read(c);
                if (alive && (ev & POLLOUT)) alive = write(c);
                bool closing;
                {
                    std::lock_guard lock(mutex);
                    closing = c->closing;
                }
                if (!alive || closing) disconnect(c);
            }
        }
    }
};

SimpleTcpServer::SimpleTcpServer(std::weak_ptr<SimpleTcpServerDelegate> delegate, int port, std::shared_ptr<platform::MainLoop> loop)
    : state_(std::make_shared<State>()) {
    auto& s = *state_;
    s.delegate = std::move(delegate);
    s.loop = std::move(loop);
    // Logs before closing, since close may change errno. Resetting listenFd is what makes
    // isListening answer false.
    const auto fail = [&](const char* what) {
        platform::logInfo("Error starting server: %s: %s", what, std::strerror(errno));
        if (s.listenFd >= 0) ::close(s.listenFd);
        s.listenFd = -1;
    };
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listenFd < 0) {
        fail("socket");
        return;
    }
    const int yes = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Never the any-address: the console drives the game, so only this machine may reach it.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // The cast above may have wrapped the number, so the original is checked before bind can use
    // it. errno is set to give the log a reason.
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        fail("port");
        return;
    }
    if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        fail("bind");
        return;
    }
    if (::listen(s.listenFd, 8) != 0) {
        fail("listen");
        return;
    }
    // Reads the port back, because asking for 0 lets the system choose.
    socklen_t len = sizeof addr;
    ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    s.port = ntohs(addr.sin_port);
    setNonBlocking(s.listenFd);
    if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        fail("pipe");
        return;
    }
    // The plain reference is valid because the destructor joins the thread before state_ is
    // released.
    s.thread = std::thread([&s] { s.run(); });
    platform::logInfo("Telnet server started on port %d at %s", s.port, getIPAddress().c_str());
}

SimpleTcpServer::~SimpleTcpServer() {
    auto& s = *state_;
    // Order matters: stop is set before the wake-up so the thread sees it, and the join comes
    // before the closes because the thread uses these descriptors. After the join the list needs
    // no lock. A server that failed to start has no thread to join.
    s.stop = true;
    s.wakeThread();
    if (s.thread.joinable()) s.thread.join();
    for (auto& c : s.clients) ::close(c->fd);
    s.clients.clear();
    if (s.listenFd >= 0) ::close(s.listenFd);
    for (int fd : s.wake)
        if (fd >= 0) ::close(fd);
}

bool SimpleTcpServer::isListening() const { return state_->listenFd >= 0; }

std::uint16_t SimpleTcpServer::port() const { return isListening() ? state_->port : 0; }

std::string SimpleTcpServer::getIPAddress() const {
    if (!isListening()) return "error";
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(state_->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "error";
    char host[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host) ? std::string(host) : std::string("error");
}

void SimpleTcpServer::sendMessage(const std::string& text) {
    std::vector<std::uint64_t> ids;
    {
        // Copies the ids and lets go of the lock, because queue takes the same non-recursive
        // mutex.
        std::lock_guard lock(state_->mutex);
        for (auto& c : state_->clients) ids.push_back(c->id);
    }
    for (auto id : ids) state_->queue(id, text + "\r\n");
}

std::size_t SimpleTcpServer::clientCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->clients.size();
}
