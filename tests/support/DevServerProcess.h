#pragma once
// Runs the built development server in a child process on a free loopback port for the length
// of a test, and stops it at destruction. Each instance has its own port, so tests may run in
// parallel.
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

class DevServerProcess {
public:
    // Extra arguments go to the server (for example {"--fixtures", dir}).
    explicit DevServerProcess(const std::vector<std::string>& extraArgs = {});
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    bool running() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT/", the form the client's --server flag takes.
    std::string baseUrl() const;

    static std::string binaryPath();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace qvtest
