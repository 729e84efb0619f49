#pragma once
// The kit's command road: one server call (XKServerCommand), the session that leads each batch,
// the signed batch exchange (XKServerCommandBatch) and the serial dispatcher that numbers, merges,
// sends, re-sends and resolves batches (XKServerCommandDispatch). Everything but the HTTP
// transfer runs on the dispatcher's main loop, so one batch is resolved before the next starts.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Value.h"

inline constexpr const char* kXKServerCommandErrorDomain = "XKServerCommandErrorDomain";
namespace xkservererror {
inline constexpr std::int64_t kBadStatus = 101;        // HTTP status, or a refused command
inline constexpr std::int64_t kNoReply = 102;          // no or undecodable reply, empty body
inline constexpr std::int64_t kBanned = 104;
inline constexpr std::int64_t kApiOutdated = 105;
inline constexpr std::int64_t kSessionInvalid = 106;
inline constexpr std::int64_t kGameDown = 107;
inline constexpr std::int64_t kLoggedOut = 108;
inline constexpr std::int64_t kSignatureRefused = 109;
inline constexpr std::int64_t kUnencodable = 110;      // the command's parameters cannot be written
inline constexpr std::int64_t kNoResponse = 111;       // no entry with the command's number
inline constexpr std::int64_t kOtherStatus = 112;
inline constexpr const char* kURLKey = "NSErrorFailingURLKey";
}  // namespace xkservererror

class XKServerCommandDispatch;

class XKServerCommand : public platform::Object {
    PLATFORM_CLASS(XKServerCommand)
public:
    using SuccessBlock = std::function<void(const platform::Dictionary& entry, const platform::Value& reply)>;
    using FailureBlock = std::function<void(const platform::Error&)>;
    using PreDispatchBlock = std::function<void()>;
    static constexpr std::uint32_t kUnnumbered = 0xFFFFFFFFu;

    static std::shared_ptr<XKServerCommand> create();
    static void sendCommandForDispatcher(const std::shared_ptr<XKServerCommandDispatch>& dispatcher, std::string service,
                                         std::string method, platform::Value parameters, bool isSynchronous,
                                         SuccessBlock success, FailureBlock failure, PreDispatchBlock preDispatch = {});
    // On the kit's own dispatcher.
    static void sendCommandForService(std::string service, std::string method, platform::Value parameters, bool isSynchronous,
                                      SuccessBlock success, FailureBlock failure, PreDispatchBlock preDispatch = {});

    platform::Value parameters;  // an array, or null for no list at all
    std::string methodName;
    std::string serviceName;
    bool isSynchronous = false;
    std::uint32_t sequenceNumber = kUnnumbered;
    std::int32_t retries = 1;
    bool useHttps = true;
    SuccessBlock successBlock;
    FailureBlock failureBlock;
    PreDispatchBlock preDispatchBlock;

    std::string description() const;
};

class XKServerCommandSession : public platform::Object {
    PLATFORM_CLASS(XKServerCommandSession)
public:
    static std::shared_ptr<XKServerCommandSession> session();
    virtual void loadSettings();

    // Strings, or null when absent (absent members are left out of the request).
    platform::Value clientBuild, apiVersion, iphoneUdid, transactionTime, inviteCode, reqId, clientVersion, playerId,
        previousClientVersion, gameDataVersion, startSequenceNum, endSequenceNum, gameName, sessionId, appUuid,
        macAddress, deviceType, platform;
};

class QVServerCommandSession : public XKServerCommandSession {
    PLATFORM_CLASS(QVServerCommandSession)
public:
    static std::shared_ptr<QVServerCommandSession> create() { return platform::makeObject<QVServerCommandSession>(); }
    platform::Value wdPlayerId, locale;
};

// What a finished exchange hands to the dispatcher.
struct XKBatchExchange {
    platform::HttpRequest request;          // as sent (empty URL for a mocked batch)
    std::optional<platform::HttpResponse> response;
    std::optional<std::string> data;        // the body, when a response came
    std::optional<platform::Value> reply;   // the decoded body
    std::optional<platform::Error> error;   // the transport's error
};

class XKServerCommandBatch : public platform::Object {
    PLATFORM_CLASS(XKServerCommandBatch)
public:
    using Completion = std::function<void(XKBatchExchange&)>;
    enum class State { Waiting, Executing, Cancelled, Finished };

    static std::shared_ptr<XKServerCommandBatch> create() { return platform::makeObject<XKServerCommandBatch>(); }

    void addCommand(std::shared_ptr<XKServerCommand> command);
    // Appends the other batch's commands in order and empties it.
    void combine(XKServerCommandBatch& other);

    std::vector<std::shared_ptr<XKServerCommand>> commands;
    std::weak_ptr<XKServerCommandDispatch> dispatcher;

    State state() const { return state_; }
    void setState(State s) { state_ = s; }
    bool isExecuting() const { return state_ == State::Executing; }
    bool isCancelled() const { return state_ == State::Cancelled; }
    void cancel();

    // Runs the exchange; `finished` is called once, on the loop, after the commands are resolved.
    // Another operation of the queue (the load-game request) overrides it and answers false to
    // isCommandBatch: it is neither numbered nor merged, and goes ahead of waiting batches of a
    // lower priority.
    virtual void start(std::function<void()> finished);
    virtual bool isCommandBatch() const { return true; }
    virtual int queuePriority() const { return 0; }

    // Signs and posts `data` (written by the object coding) to the controller method; the
    // completion runs on the dispatcher's loop. Used by the batch itself and by other requests
    // that share the gateway.
    void sendRequestToController(const std::string& controller, const platform::Value& data, bool useHttps, Completion onComplete);
    // What the batch posts: [session, [its commands]], before it is written as JSON.
    platform::Value requestData(const std::shared_ptr<XKServerCommandSession>& session) const;

    // The request a body is sent with: URL, method, headers in order, timeout and caps.
    static platform::HttpRequest buildRequest(const std::string& baseURL, const std::string& controller, const std::string& body,
                                              bool useHttps, std::uint64_t timestamp, const std::string& userAgent);
    static std::string signature(std::uint64_t timestamp, const std::string& controller, const std::string& body);

    static constexpr double kTimeoutSeconds = 120;
    // Replies above the cap (after inflating) fail the exchange.
    static constexpr std::size_t kDefaultMaxReplySize = std::size_t{32} << 20;
    static void setMaxReplySize(std::size_t bytes);
    static std::size_t maxReplySize();

    // The HTTP client batches go through (tests may set their own; null: the shared one).
    static void setHttpClient(platform::HttpClient* client);
    // Pins the server's chain: a certificate whose subject common name is `authority` must have
    // this SHA-1 fingerprint (20 lower-case hex pairs separated by blanks). Empty: no pinning.
    static void setPinnedAuthority(std::string authority, std::string fingerprint);
    static bool verifyPinnedChain(const platform::TlsPeerChain& chain);

private:
    State state_ = State::Waiting;
    platform::HttpTask task_;
};

class XKServerCommandDispatch : public platform::Object {
    PLATFORM_CLASS(XKServerCommandDispatch)
public:
    using PreResolutionBlock = std::function<void(const XKBatchExchange&, const std::optional<platform::Error>& batchError)>;
    using PreErrorResolutionBlock =
        std::function<void(const platform::Value& status, const platform::Value& returnValue, const std::optional<platform::Error>&)>;

    static std::shared_ptr<XKServerCommandDispatch> create(std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());
    static std::shared_ptr<XKServerCommandDispatch> sharedDispatch();
    void init(std::shared_ptr<platform::MainLoop> loop);
    ~XKServerCommandDispatch() override;

    void addCommand(const std::shared_ptr<XKServerCommand>& command);
    void addOperation(const std::shared_ptr<XKServerCommandBatch>& batch);
    void flushAllCommands() { addCommand(nullptr); }
    void flushAllCommandsWithCompletionHandler(std::function<void()> handler);

    void setSuspended(bool suspended);
    bool isSuspended() const;

    // The session that leads the next batch.
    virtual std::shared_ptr<XKServerCommandSession> session();

    // Batch-wide checks of a finished exchange; `error` starts as the transport error.
    bool testForGlobalError(const XKBatchExchange& exchange, std::optional<platform::Error>& error) const;
    void processResult(const XKBatchExchange& exchange, const std::vector<std::shared_ptr<XKServerCommand>>& commands);

    const std::shared_ptr<platform::MainLoop>& loop() const { return loop_; }
    std::size_t operationCount() const;
    // The queued batches in order, the running one first.
    std::vector<std::shared_ptr<XKServerCommandBatch>> operations() const;
    std::uint32_t lastProcessedSequenceNumber() const;

    double asyncCommandTimerInterval = 30.0;
    PreResolutionBlock preResolutionBlock;
    PreErrorResolutionBlock preErrorResolutionBlock;
    std::function<void()> allBatchesEndedBlock;
    std::string endPoint;  // empty: "call"
    bool useHttps = true;

private:
    void enqueueLocked(const std::shared_ptr<XKServerCommandBatch>& batch);
    void schedulePump();
    void pump();
    void failUnencodable(const std::shared_ptr<XKServerCommand>& command);

    std::shared_ptr<platform::MainLoop> loop_;
    mutable std::recursive_mutex mutex_;
    std::deque<std::shared_ptr<XKServerCommandBatch>> queue_;  // the running batch stays first
    bool suspended_ = true;
    bool pumpScheduled_ = false;
    std::uint32_t lastProcessedSequenceNumber_ = 0;
    std::shared_ptr<XKServerCommandBatch> persistedCommand_;
    platform::TimerHandle persistedTimer_;
};

class QVServerCommandDispatch : public XKServerCommandDispatch {
    PLATFORM_CLASS(QVServerCommandDispatch)
public:
    static std::shared_ptr<QVServerCommandDispatch> create(std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());
    std::shared_ptr<XKServerCommandSession> session() override;

    // The game session's sources outside the kit settings: the process-wide locale and the local
    // player's world-domination id. Main thread or not, each is one read.
    static std::function<std::optional<std::string>()>& localeSource();
    static std::function<std::optional<std::string>()>& wdPlayerIdSource();
};

// A whole batch reply read from a file in place of the server (none is registered by the game).
class XKBatchedMockedResponse : public platform::Object {
    PLATFORM_CLASS(XKBatchedMockedResponse)
public:
    static std::shared_ptr<XKBatchedMockedResponse> create(std::string controllerName, std::optional<std::string> data);
    std::string controllerName;
    std::optional<std::string> mockedResponseData;
    void enable();
    void disable();
    static std::shared_ptr<XKBatchedMockedResponse> mockedResponseForController(const std::string& name);
};

// Registers the command road's coded classes (call once at start-up; idempotent).
void xkRegisterServerCommandClasses();
