// devserver: the local game and content server for the client's tests and runs.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Server.h"
#include "Util.h"
#include "qv/build_settings.h"
#include "qv/build_paths.h"

namespace {

// Goes to stdout when asked for with --help and to stderr after a bad argument.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: devserver [--port N] [--port-file FILE] [--fixtures DIR] [--generated DIR] [--batch-secret S] [--state FILE]\n"
                 "  --port N           port on 127.0.0.1 (0, the default, picks a free one)\n"
                 "  --port-file F      write the port to F once listening\n"
                 "  --fixtures DIR     fixture folder (default: the source tree's tools/devserver/fixtures)\n"
                 "  --generated DIR    the build's databases and images for the server (default: this build's)\n"
                 "  --batch-secret S   key batch signatures are checked with (default: the build's, the client's)\n"
                 "  --state FILE       keep the players' game state in FILE across restarts (default: in memory)\n");
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when the server cannot be created or the port file
// cannot be written, 0 after --help or once run() returns.
int main(int argc, char** argv) {
    devserver::ServerOptions options;
    // The build's values go in first, so an option replaces only what it names. The transfer salt
    // and marketing secret have no option and always come from the build.
    options.fixturesDir = std::string(qv::build::kSourceDir) + "/tools/devserver/fixtures";
    options.generatedDir = std::string(qv::build::kDevServerGeneratedDir);
    options.batchSecret = qv::build::kBatchSecret;
    options.transferSalt = qv::build::kTransferSalt;
    options.marketingSecret = qv::build::kMarketingSecretKey;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference and moves it on, so the loop does not read the value as the next
        // option. Ends the process with 2 when no value follows.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "devserver: %s needs a value\n", arg.c_str());
                usage(stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            char* end = nullptr;
            const char* value = next();
            long port = std::strtol(value, &end, 10);
            // An empty value or trailing text such as "80x" is refused. A number too large for
            // long is clamped by strtol to its limit, which the range test then refuses.
            if (*value == '\0' || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "devserver: bad port %s\n", value);
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--port-file") {
            portFile = next();
        } else if (arg == "--fixtures") {
            options.fixturesDir = next();
        } else if (arg == "--generated") {
            options.generatedDir = next();
        } else if (arg == "--state") {
            options.stateFile = next();
        } else if (arg == "--batch-secret") {
            options.batchSecret = next();
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "devserver: unknown argument %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    std::string error;
    auto server = devserver::Server::create(options, &error);
    if (!server) {
        std::fprintf(stderr, "devserver: %s\n", error.c_str());
        return 1;
    }
    // Written only after creation succeeded and taken from the server, since with port 0 the
    // options do not hold the real number. The atomic write keeps a waiting script from reading
    // half of it.
    if (!portFile.empty() && !devserver::writeFileAtomically(portFile, std::to_string(server->port()) + "\n")) {
        std::fprintf(stderr, "devserver: cannot write %s\n", portFile.c_str());
        return 1;
    }
    std::printf("devserver: listening on http://127.0.0.1:%d/\n", server->port());
    // Stdout is usually block-buffered when piped, so without the flush a parent process could
    // wait for this line for as long as the server runs.
    std::fflush(stdout);
    // Has to come before run(), which returns only when the server is done.
    server->stopOnSignals();
    server->run();
    return 0;
}
