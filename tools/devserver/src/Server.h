#pragma once
// The development server's sockets: one I/O thread serving HTTP and the uplink web socket on
// 127.0.0.1, with every answer coming from Service.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace devserver {

struct ServerOptions {
    std::string fixturesDir;
    std::string generatedDir;  // what the build made for the server (same layout); empty: none
    int port = 0;  // 0 picks a free port
    std::string batchSecret;
    std::string transferSalt;
    std::string marketingSecret;  // the install report's token is checked with it
    std::string stateFile;        // where the game state is kept across restarts; empty: in memory
    std::chrono::milliseconds readTimeout{30000};  // a client that sends nothing for this long is dropped
    std::size_t maxBodyBytes = 8u << 20;            // larger request bodies get 413
};

class Server {
public:
    // Loads the fixtures and binds the port; nullptr with a message when either fails.
    static std::unique_ptr<Server> create(const ServerOptions& options, std::string* error);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    // Stops on SIGINT and SIGTERM.
    void stopOnSignals();
    // Serves until stop(); call from one thread.
    void run();
    // Safe from any thread.
    void stop();

    struct Impl;  // opaque; public so the sessions in Server.cpp can name it

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
