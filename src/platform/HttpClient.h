#pragma once
// HTTP requests over libcurl. Transfers run on a small pool of worker threads (never one thread
// per request); each result is handed to the caller's MainLoop. The total and stall timeouts are
// timers of that loop, so they follow its Clock: a manual clock drives a 120 s timeout at once.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Value.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What a TLS verification hook sees of the server during the handshake.
struct TlsPeerChain {
    std::string host;               // the host name of the request
    std::vector<Bytes> certificates; // DER, the server's own certificate first
    bool systemTrusted = false;      // the default verification (trusted roots, host) accepted it
};
// Runs on a worker thread during the handshake; false refuses the server, and the transfer fails
// with HttpErrorCode::TlsRefused. A chain the default verification refuses is refused whatever
// the hook answers.
using TlsVerifier = std::function<bool(const TlsPeerChain&)>;

inline constexpr const char* kHttpErrorDomain = "platform.http";
enum class HttpErrorCode : std::int64_t {
    InvalidRequest = 1,  // bad URL, method or header
    CannotConnect = 2,   // host not found, connection refused
    TimedOut = 3,        // the total timeout passed
    Stalled = 4,         // no byte arrived for the stall timeout
    TooLarge = 5,        // the (decoded) body passed the size cap
    TlsRefused = 6,      // the server's certificate was refused
    FileWrite = 7,       // the body could not be written to its file
    Transport = 8,       // any other transfer failure
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;  // sent in this order, after the transport's own (Host, Accept)
    std::string body;
    double timeout = 60;       // total seconds on the loop's clock; 0: none
    double stallTimeout = 0;   // seconds without a received byte; 0: none
    std::size_t maxResponseSize = std::size_t{256} << 20;  // counted after content decoding
    bool decodeContent = true;  // gzip and deflate bodies are inflated
    // When set, the body is written to this file (complete or not at all) and not kept in memory.
    std::filesystem::path downloadFile;
    TlsVerifier tlsVerifier;  // overrides the client's hook for this request
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response, in the order received
    std::string body;     // empty when the body went to a file
    std::string url;      // after redirects
    // The first header of that name (case-insensitive), or null.
    const std::string* header(std::string_view name) const;
};

// Either a response (any status) or an error.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<Error> error;
    bool ok() const { return !error.has_value(); }
};
using HttpCompletion = std::function<void(HttpResult)>;

// A handle on one transfer. Copies refer to the same transfer.
class HttpTask {
public:
    HttpTask() = default;
    // Stops the transfer; its completion is not called afterwards. Thread-safe.
    void cancel();
    // True once the completion ran or the transfer was cancelled.
    bool isFinished() const;

    struct Impl;

private:
    friend class HttpClient;
    std::shared_ptr<Impl> impl_;
};

class HttpClient {
public:
    struct Options {
        int workers = 2;
        std::size_t maxTransfersPerWorker = 8;
        TlsVerifier tlsVerifier;  // for every request without its own
        // PEM certificates trusted besides the system's roots (a private server, tests).
        std::string extraTrustedCertificatesPem;
    };
    explicit HttpClient(Options options);
    HttpClient() : HttpClient(Options{}) {}
    // Aborts running transfers and joins the workers; their completions are not called.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client.
    static HttpClient& shared();

    // Starts a transfer. The completion runs once on `loop` (the main loop by default) unless
    // the task is cancelled first. Thread-safe.
    HttpTask send(HttpRequest request, HttpCompletion completion, std::shared_ptr<MainLoop> loop = MainLoop::mainShared());

    // Transfers queued or running on the workers.
    std::size_t pendingCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
