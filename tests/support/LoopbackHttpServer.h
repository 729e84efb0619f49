#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread, one request per connection, every
// request recorded. It stops by itself after a bounded lifetime and when destroyed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    std::string header(const std::string& name) const;  // case-insensitive; empty when absent
};

struct ScriptedReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Never answer: the connection stays open and silent until the server stops.
    bool silent = false;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
    // lifetime: real seconds after which the server stops on its own.
    explicit LoopbackHttpServer(Handler handler = {}, double lifetime = 20.0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    void setHandler(Handler handler);

    std::vector<RecordedRequest> requests() const;
    // Waits (bounded) until at least n requests arrived; false on timeout.
    bool waitForRequests(std::size_t n, double timeoutSeconds = 10.0) const;
    void stop();

    // A loopback port with nothing listening on it.
    static std::uint16_t closedPort();

private:
    void run(double lifetime);
    void serve(int fd);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> held_;
    bool stopping_ = false;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace qvtest
