/*
 * Spawns the server with its standard output on a pipe and reads the first line to learn which
 * port it got. A port above 0 marks success; otherwise the error text says which step failed.
 */
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {

std::string DevServerProcess::binaryPath() { return devserverPath(); }

DevServerProcess::DevServerProcess(const std::vector<std::string>& extraArgs) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::vector<std::string> args = {binaryPath(), "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, the read below would never see the pipe close if the
    // server exited early.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid_ = -1;
        error_ = "cannot start " + binaryPath();
        return;
    }

    // The server prints its address once it listens; a closed pipe means it gave up.
    std::string line;
    char c;
    while (line.size() < 512 && read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fds[0]);
    const std::string marker = "http://127.0.0.1:";
    auto at = line.find(marker);
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + marker.size());
    if (port_ <= 0) error_ = "the server did not report its port: \"" + line + "\"";
}

DevServerProcess::~DevServerProcess() {
    // Without a child the id is -1, and kill with -1 would signal every process it may reach.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string DevServerProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace qvtest
