/*
 * Queues server commands, sends them in batches as signed JSON posts and hands each reply entry
 * back to the command that asked for it. The dispatcher numbers commands as it queues them and
 * runs one batch at a time from its main loop. The batch adds a session record, posts the request
 * and has the reply decoded on a worker thread. processResult then pairs entries with commands by
 * sequence number and runs their blocks, or queues the commands again when the exchange itself
 * failed. A dispatcher starts suspended, so nothing is sent until setSuspended(false); its mutex
 * guards the queue, the sequence counter and the held-back batch.
 */
#include "services/XKServerCommand.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <thread>


#include "kit/XKLog.h"
#include "kit/XKServerCertificatePinning.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Crypto.h"
#include "qv/build_settings.h"
#include "services/XKServerCommandSettings.h"

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

// Lists the members that get a property descriptor. The retry count, useHttps and the blocks are
// left out: they steer the local queue and are not part of the command record.
void describeServerCommand(platform::ClassInfo& i) {
    XK_PROPERTY(i, XKServerCommand, parameters);
    XK_PROPERTY(i, XKServerCommand, methodName);
    XK_PROPERTY(i, XKServerCommand, serviceName);
    XK_PROPERTY(i, XKServerCommand, isSynchronous);
    XK_PROPERTY(i, XKServerCommand, sequenceNumber);
}

void describeSession(platform::ClassInfo& i) {
    XK_PROPERTY(i, XKServerCommandSession, clientBuild);
    XK_PROPERTY(i, XKServerCommandSession, apiVersion);
    XK_PROPERTY(i, XKServerCommandSession, iphoneUdid);
    XK_PROPERTY(i, XKServerCommandSession, transactionTime);
    XK_PROPERTY(i, XKServerCommandSession, inviteCode);
    XK_PROPERTY(i, XKServerCommandSession, reqId);
    XK_PROPERTY(i, XKServerCommandSession, clientVersion);
    XK_PROPERTY(i, XKServerCommandSession, playerId);
    XK_PROPERTY(i, XKServerCommandSession, previousClientVersion);
    XK_PROPERTY(i, XKServerCommandSession, gameDataVersion);
    XK_PROPERTY(i, XKServerCommandSession, startSequenceNum);
    XK_PROPERTY(i, XKServerCommandSession, endSequenceNum);
    XK_PROPERTY(i, XKServerCommandSession, gameName);
    XK_PROPERTY(i, XKServerCommandSession, sessionId);
    XK_PROPERTY(i, XKServerCommandSession, appUuid);
    XK_PROPERTY(i, XKServerCommandSession, macAddress);
    XK_PROPERTY(i, XKServerCommandSession, deviceType);
    XK_PROPERTY(i, XKServerCommandSession, platform);
}

void describeGameSession(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVServerCommandSession, wdPlayerId);
    XK_PROPERTY(i, QVServerCommandSession, locale);
}

void describeBatch(platform::ClassInfo& i) { XK_PROPERTY(i, XKServerCommandBatch, commands); }

// Null means the shared client. The pointer is not owned here, so whoever sets a client must keep
// it alive while batches can still send through it.
std::atomic<platform::HttpClient*> batchHttpClient{nullptr};
std::atomic<std::size_t> replyCap{XKServerCommandBatch::kDefaultMaxReplySize};
// Guards the two strings below as a pair, so that verifyPinnedChain never combines a new authority
// with an old fingerprint.
std::mutex pinMutex;
std::string pinnedAuthority, pinnedFingerprint;

// Builds an error in the server command domain whose user info holds the URL and any extra
// members. processResult later looks for "statusCode" among them to tell an answered request from
// a failed exchange, so the choice of extras matters.
Error serverError(std::int64_t code, const std::string& url, std::optional<Dictionary> extra = std::nullopt) {
    Dictionary info;
    info.set(xkservererror::kURLKey, Value(url));
    if (extra)
        for (const auto& [k, v] : *extra) info.set(k, v);
    return Error(kXKServerCommandErrorDomain, code, std::move(info));
}

// A metadata member as session text; other kinds are absent.
Value metaString(const Dictionary& meta, std::string_view key) {
    const Value* v = meta.find(key);
    if (!v) return {};
    if (v->isString()) return *v;
    // Whole numbers become decimal text, so 42 is returned as "42" and session members have one
    // kind.
    if (v->isInteger()) return Value(std::to_string(v->intValue()));
    return {};
}

// "success" as the server's flag reads: false, 0, or a text that does not read as true.
bool readsFalse(const Value& v) {
    if (v.isBool()) return !v.boolValue();
    if (v.isNumber()) return v.doubleValue() == 0;
    if (v.isString()) {
        const std::string& s = v.string();
        std::size_t i = s.find_first_not_of(" \t");
        // Empty text, or text of only spaces and tabs, counts as false. Otherwise the first
        // visible character decides: t or y in either case reads as true, and anything else is
        // judged by its leading number, so "1" is true and "0" false.
        if (i == std::string::npos) return true;
        const char c = s[i];
        if (c == 't' || c == 'T' || c == 'y' || c == 'Y') return false;
        return xk::decimalPrefixValue(s) == 0;
    }
    // Null, lists and dictionaries do not read as false, so such a "success" member does not fail
    // a command.
    return false;
}

// Gives empty text when the reply is no dictionary or the member is absent or not text, so callers
// can compare the result without checking the reply's shape.
std::string stringMember(const Value& reply, std::string_view key) {
    const Value* v = reply.isDictionary() ? reply.find(key) : nullptr;
    return v && v->isString() ? v->string() : std::string();
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKServerCommand, platform::Object, describeServerCommand)
PLATFORM_CLASS_IMPL_WITH(XKServerCommandSession, platform::Object, describeSession)
PLATFORM_CLASS_IMPL_WITH(QVServerCommandSession, XKServerCommandSession, describeGameSession)
PLATFORM_CLASS_IMPL_WITH(XKServerCommandBatch, platform::Object, describeBatch)
PLATFORM_CLASS_IMPL(XKServerCommandDispatch, platform::Object)
PLATFORM_CLASS_IMPL(QVServerCommandDispatch, XKServerCommandDispatch)
PLATFORM_CLASS_IMPL(XKBatchedMockedResponse, platform::Object)

void xkRegisterServerCommandClasses() {
    static std::once_flag once;
    // Repeated calls register nothing twice. The four classes listed are the ones given a describe
    // function above.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(XKServerCommand::staticClassInfo());
        r.registerClass(XKServerCommandSession::staticClassInfo());
        r.registerClass(QVServerCommandSession::staticClassInfo());
        r.registerClass(XKServerCommandBatch::staticClassInfo());
    });
}

// --- XKServerCommand -------------------------------------------------------------------------

std::shared_ptr<XKServerCommand> XKServerCommand::create() {
    auto c = std::make_shared<XKServerCommand>();
    c->parameters = Value(Array{});
    // The retry budget is read from the settings when the command is created; a later change of
    // the setting does not reach commands that already exist.
    c->retries = XKServerCommandSettings::shared()->commandRetryCount();
    c->useHttps = true;
    return c;
}

// Builds the command and hands it to the dispatcher, which owns the rest of its life. With a null
// dispatcher the command is dropped and none of its blocks runs.
void XKServerCommand::sendCommandForDispatcher(const std::shared_ptr<XKServerCommandDispatch>& dispatcher, std::string service,
                                               std::string method, Value parameters, bool isSynchronous, SuccessBlock success,
                                               FailureBlock failure, PreDispatchBlock preDispatch) {
    auto c = create();
    c->serviceName = std::move(service);
    c->methodName = std::move(method);
    // No list at all stays null: the command record then carries no "params" member, which the
    // server reads differently from an empty list.
    c->parameters = parameters.isArray() || parameters.isNull() ? std::move(parameters) : Value(Array{});
    c->isSynchronous = isSynchronous;
    c->successBlock = std::move(success);
    c->failureBlock = std::move(failure);
    c->preDispatchBlock = std::move(preDispatch);
    if (dispatcher) dispatcher->addCommand(c);
}

void XKServerCommand::sendCommandForService(std::string service, std::string method, Value parameters, bool isSynchronous,
                                            SuccessBlock success, FailureBlock failure, PreDispatchBlock preDispatch) {
    sendCommandForDispatcher(XKServerCommandDispatch::sharedDispatch(), std::move(service), std::move(method), std::move(parameters),
                             isSynchronous, std::move(success), std::move(failure), std::move(preDispatch));
}

std::string XKServerCommand::description() const {
    return "  " + serviceName + "." + methodName + " with params:" + parameters.description() + " isSynchronous " +
           std::to_string(isSynchronous ? 1 : 0) + "  ";
}

// --- sessions --------------------------------------------------------------------------------

std::shared_ptr<XKServerCommandSession> XKServerCommandSession::session() {
    auto s = std::make_shared<XKServerCommandSession>();
    s->loadSettings();
    return s;
}

void XKServerCommandSession::loadSettings() {
    auto settings = XKServerCommandSettings::shared();
    // One copy of the metadata serves all the look-ups below, so the members come from the same
    // snapshot. Missing keys become null values.
    const Dictionary meta = settings->metadata();
    clientBuild = metaString(meta, "client_build");
    apiVersion = metaString(meta, "api_version");
    const std::string uuid = settings->velmoroUuid();
    iphoneUdid = Value(uuid);
    const double wall = settings->clientWallTime();
    // Milliseconds as decimal text: a wall time of 12.5 gives "12500". Zero and negative times
    // become "0", because converting a negative double to an unsigned integer is undefined.
    transactionTime = Value(std::to_string(static_cast<std::uint64_t>(wall > 0 ? wall * 1000.0 : 0.0)));
    inviteCode = metaString(meta, "invite_code");
    reqId = Value(settings->reqId());
    clientVersion = metaString(meta, "client_version");
    playerId = metaString(meta, "player_id");
    previousClientVersion = Value(settings->previousClientVersion().value_or("unknown"));
    gameDataVersion = metaString(meta, "client_data_version");
    gameName = metaString(meta, "game_name");
    sessionId = Value(settings->sessionId());
    appUuid = Value(uuid);
    macAddress = Value(settings->macAddress());
    deviceType = Value(settings->deviceType());
    platform = metaString(meta, "platform");
}

// Returns a reference to the stored function so that the caller can assign it. It starts empty,
// and session() treats an empty source as having no value.
std::function<std::optional<std::string>()>& QVServerCommandDispatch::localeSource() {
    static std::function<std::optional<std::string>()> f;
    return f;
}

std::function<std::optional<std::string>()>& QVServerCommandDispatch::wdPlayerIdSource() {
    static std::function<std::optional<std::string>()> f;
    return f;
}

std::shared_ptr<QVServerCommandDispatch> QVServerCommandDispatch::create(std::shared_ptr<platform::MainLoop> loop) {
    auto d = std::make_shared<QVServerCommandDispatch>();
    d->init(std::move(loop));
    return d;
}

std::shared_ptr<XKServerCommandSession> QVServerCommandDispatch::session() {
    auto s = QVServerCommandSession::create();
    s->loadSettings();
    // Must follow loadSettings(), which fills the same member from "client_data_version". This
    // replaces it even when "game_data_version" is absent, leaving null.
    s->gameDataVersion = metaString(XKServerCommandSettings::shared()->metadata(), "game_data_version");
    s->platform = Value("ios");
    auto locale = localeSource() ? localeSource()() : std::nullopt;
    s->locale = locale ? Value(*locale) : Value();
    auto wd = wdPlayerIdSource() ? wdPlayerIdSource()() : std::nullopt;
    // Unlike the locale, which is set to null when absent, this member is simply left at its
    // initial value.
    if (wd) s->wdPlayerId = Value(*wd);
    return s;
}

// --- XKServerCommandBatch --------------------------------------------------------------------

void XKServerCommandBatch::addCommand(std::shared_ptr<XKServerCommand> command) {
    if (command) commands.push_back(std::move(command));
}

void XKServerCommandBatch::combine(XKServerCommandBatch& other) {
    // Appending a vector's elements to itself while walking it would invalidate the loop's
    // iterators, and the clear below would then empty the batch.
    if (&other == this) return;
    for (auto& c : other.commands) commands.push_back(std::move(c));
    other.commands.clear();
}

// Only a waiting batch can be cancelled; once it executes, its request may already be out. A
// cancelled batch stays in the queue until pump() reaches it.
void XKServerCommandBatch::cancel() {
    if (state_ == State::Waiting) state_ = State::Cancelled;
}

// Read each time a request is built, so a new cap applies to later requests and not to one already
// sent.
void XKServerCommandBatch::setMaxReplySize(std::size_t bytes) { replyCap.store(bytes); }
std::size_t XKServerCommandBatch::maxReplySize() { return replyCap.load(); }

void XKServerCommandBatch::setHttpClient(platform::HttpClient* client) { batchHttpClient.store(client); }

void XKServerCommandBatch::setPinnedAuthority(std::string authority, std::string fingerprint) {
    std::lock_guard lock(pinMutex);
    pinnedAuthority = std::move(authority);
    pinnedFingerprint = std::move(fingerprint);
}

// Works on copies taken under the lock, so the certificate evaluation itself does not hold
// pinMutex.
bool XKServerCommandBatch::verifyPinnedChain(const platform::TlsPeerChain& chain) {
    std::string authority, expected;
    {
        std::lock_guard lock(pinMutex);
        authority = pinnedAuthority;
        expected = pinnedFingerprint;
    }
    if (authority.empty()) return chain.systemTrusted;  // no authority set: the default verification decides
    return XKServerCertificatePinning::evaluate(chain, authority, expected);
}

// Signs timestamp, controller and body joined without separators: timestamp 1700000000, controller
// "call" and body "[]" give the input "1700000000BatchController.call[]". The result is the hex
// form of the keyed digest.
std::string XKServerCommandBatch::signature(std::uint64_t timestamp, const std::string& controller, const std::string& body) {
    const std::string input = std::to_string(timestamp) + "BatchController." + controller + body;
    return platform::crypto::hex(platform::crypto::hmac(platform::crypto::Digest::MD5, std::string_view(qv::build::kBatchSecret), input));
}

platform::HttpRequest XKServerCommandBatch::buildRequest(const std::string& baseURL, const std::string& controller, const std::string& body,
                                                         bool useHttps, std::uint64_t timestamp, const std::string& userAgent) {
    // Nothing is put between the base and "index.php", so a configured server URL has to end with
    // its own slash.
    std::string url = baseURL + "index.php/json_gateway?svc=BatchController." + controller;
    // The five characters of "http:" are swapped for "https:". A URL that already begins with
    // "https:" does not match the prefix, since its fifth character is an s.
    if (useHttps && url.rfind("http:", 0) == 0) url = "https:" + url.substr(5);
    platform::HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = body;
    // The signature covers exactly the body and timestamp sent here. Changing either after this
    // point, even by encoding the same JSON again with other spacing, would make the two disagree.
    r.headers = {{"content-type", "application/json"},
                 {"User-Agent", userAgent},
                 {"Accept-Encoding", "gzip"},
                 {"X-Signature", signature(timestamp, controller, body)},
                 {"X-Timestamp", std::to_string(timestamp)}};
    r.timeout = kTimeoutSeconds;
    r.maxResponseSize = maxReplySize();
    r.decodeContent = true;
    r.tlsVerifier = &XKServerCommandBatch::verifyPinnedChain;
    return r;
}

namespace {
// Leaves ex.reply empty when there is no data or the text does not decode. testForGlobalError
// later turns an empty reply into a no-reply error, so nothing else has to be reported from here.
void decodeInto(XKBatchExchange& ex) {
    if (!ex.data) return;
    Error error;
    ex.reply = xkDecodeJsonValue(*ex.data, &error);
    if (!ex.reply) XKLog::sharedLog().log("Exception occured in command result decoding: {}", 1, false, std::nullopt, error.localizedDescription());
}

// Replies are decoded on a thread of their own, so that only the model updates run on the main
// loop; the result is handed back to the loop that resolves the batch.
class ReplyDecoder {
public:
    static ReplyDecoder& shared() {
        static ReplyDecoder d;
        return d;
    }
    // A single worker takes jobs in the order they were queued, so replies are decoded first in,
    // first out. The done function does not run on the worker; it is posted to the given loop once
    // the exchange is filled in.
    void decode(std::shared_ptr<XKBatchExchange> ex, std::shared_ptr<platform::MainLoop> loop, std::function<void()> done) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(ex), std::move(loop), std::move(done)});
        }
        cv_.notify_one();
    }
    // Sets the flag and joins. run() returns only when the job list is empty, so jobs already
    // queued are still decoded before the thread ends.
    ~ReplyDecoder() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Job {
        std::shared_ptr<XKBatchExchange> ex;
        std::shared_ptr<platform::MainLoop> loop;
        std::function<void()> done;
    };
    ReplyDecoder() : thread_([this] { run(); }) {}
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wake-ups and also a job that was queued before the
                // thread first reached this wait.
                cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Decodes with the mutex released, so that decode() does not block the main loop while
            // a large reply is parsed.
            decodeInto(*job.ex);
            job.loop->post(std::move(job.done));
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    // Declared last on purpose of order: members are built in declaration order, and run() uses
    // the mutex, the condition variable, the list and the flag as soon as the thread starts.
    std::thread thread_;
};
}  // namespace

// Produces one exchange and passes it to onComplete, whether it came from a mock, an encoding
// failure or the network. The first two are posted to the loop, so the completion does not run
// inside this call.
void XKServerCommandBatch::sendRequestToController(const std::string& controller, const Value& data, bool useHttps, Completion onComplete) {
    auto d = dispatcher.lock();
    auto loop = d ? d->loop() : platform::MainLoop::mainShared();
    auto ex = std::make_shared<XKBatchExchange>();
    if (auto mock = XKBatchedMockedResponse::mockedResponseForController(controller)) {
        ex->data = mock->mockedResponseData;
        decodeInto(*ex);
        loop->post([ex, onComplete] { onComplete(*ex); });
        return;
    }
    auto settings = XKServerCommandSettings::shared();
    std::string body;
    try {
        body = XKJsonEncoder::jsonEncodedData(data);
    } catch (const std::exception& e) {
        ex->error = Error::withDescription(kXKServerCommandErrorDomain, xkservererror::kUnencodable, e.what());
        loop->post([ex, onComplete] { onComplete(*ex); });
        return;
    }
    const double now = settings->currentServerTime();
    // A clock value that is negative, infinite or not a number becomes 0, because converting it to
    // an unsigned integer would be undefined.
    const auto timestamp = static_cast<std::uint64_t>(std::isfinite(now) && now > 0 ? now : 0);
    const Value* base = nullptr;
    // Kept in a local because base points into it; searching a temporary copy would leave that
    // pointer dangling.
    const Dictionary meta = settings->metadata();
    base = meta.find("server_url");
    ex->request = buildRequest(base && base->isString() ? base->string() : std::string(), controller, body, useHttps, timestamp,
                               settings->userAgent());
    platform::HttpClient* client = batchHttpClient.load();
    if (!client) client = &platform::HttpClient::shared();
    task_ = client->send(
        ex->request,
        [ex, onComplete, loop](platform::HttpResult result) {
            // A transport failure skips decoding. When the result has neither an error nor a
            // response, ex->error stays unset and testForGlobalError supplies one.
            if (result.error || !result.response) {
                ex->error = std::move(result.error);
                onComplete(*ex);
                return;
            }
            // The body is moved out before the response is stored, so later code has to read
            // ex.data and not ex.response->body.
            ex->data = std::move(result.response->body);
            ex->response = std::move(result.response);
            ReplyDecoder::shared().decode(ex, loop, [ex, onComplete] { onComplete(*ex); });
        },
        loop);
}

// Gives a two-element list, the session first and then the list of commands: [session, [c1, c2]].
Value XKServerCommandBatch::requestData(const std::shared_ptr<XKServerCommandSession>& session) const {
    Array list;
    for (const auto& c : commands) list.push_back(Value(c));
    return Value(Array{Value(session), Value(std::move(list))});
}

// Runs the batch and calls finished when it is over. An empty batch, or one whose dispatcher is
// gone, calls it before start() returns, so the caller must be ready for that.
void XKServerCommandBatch::start(std::function<void()> finished) {
    state_ = State::Executing;
    auto d = dispatcher.lock();
    if (commands.empty() || !d) {
        XKLog::sharedLog().log("NO COMMANDS IN COMMAND BATCH", 1, false, std::nullopt);
        state_ = State::Finished;
        finished();
        return;
    }
    auto session = d->session();
    // The first and last commands bound the range, because enqueueLocked numbers commands in list
    // order and merges append at the end.
    session->startSequenceNum = Value(std::to_string(static_cast<std::int32_t>(commands.front()->sequenceNumber)));
    session->endSequenceNum = Value(std::to_string(static_cast<std::int32_t>(commands.back()->sequenceNumber)));
    const bool https = std::all_of(commands.begin(), commands.end(), [](const auto& c) { return c->useHttps; });
    const std::string controller = d->endPoint.empty() ? "call" : d->endPoint;
    const Value body = requestData(session);
    // The dispatcher's queue owns the batch while it runs. The weak pointer keeps the pending
    // request from owning it too, so if the batch is gone the reply is ignored.
    std::weak_ptr<XKServerCommandBatch> weak = sharedAs<XKServerCommandBatch>();
    sendRequestToController(controller, body, https, [weak, finished](XKBatchExchange& ex) {
        auto self = weak.lock();
        if (!self) return;
        // The result is processed before the batch is marked finished and leaves the queue.
        // processResult counts on this when it checks whether this is the only live batch left.
        if (auto disp = self->dispatcher.lock()) disp->processResult(ex, self->commands);
        self->commands.clear();
        self->state_ = State::Finished;
        finished();
    });
}

// --- XKServerCommandDispatch -----------------------------------------------------------------

std::shared_ptr<XKServerCommandDispatch> XKServerCommandDispatch::create(std::shared_ptr<platform::MainLoop> loop) {
    auto d = std::make_shared<XKServerCommandDispatch>();
    d->init(std::move(loop));
    return d;
}

std::shared_ptr<XKServerCommandDispatch> XKServerCommandDispatch::sharedDispatch() {
    static std::shared_ptr<XKServerCommandDispatch> shared = create();
    return shared;
}

void XKServerCommandDispatch::init(std::shared_ptr<platform::MainLoop> loop) {
    loop_ = loop ? std::move(loop) : platform::MainLoop::mainShared();
    asyncCommandTimerInterval = XKServerCommandSettings::shared()->commandQueueSendInterval();
    useHttps = true;
    // Commands can be added while suspended; they are numbered and collect in the queue until
    // setSuspended(false) schedules the first pump.
    suspended_ = true;
}

XKServerCommandDispatch::~XKServerCommandDispatch() { persistedTimer_.cancel(); }

// Suspending does not stop a batch that is already executing. It keeps the next one from starting,
// since both schedulePump() and pump() check the flag.
void XKServerCommandDispatch::setSuspended(bool suspended) {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
    if (!suspended) schedulePump();
}

bool XKServerCommandDispatch::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

std::vector<std::shared_ptr<XKServerCommandBatch>> XKServerCommandDispatch::operations() const {
    std::lock_guard lock(mutex_);
    return {queue_.begin(), queue_.end()};
}

// Counts waiting and executing batches. Cancelled ones can still sit in the queue and are left
// out.
std::size_t XKServerCommandDispatch::operationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(), [](const auto& b) { return !b->isCancelled(); }));
}

std::uint32_t XKServerCommandDispatch::lastProcessedSequenceNumber() const {
    std::lock_guard lock(mutex_);
    return lastProcessedSequenceNumber_;
}

std::shared_ptr<XKServerCommandSession> XKServerCommandDispatch::session() { return XKServerCommandSession::session(); }

void XKServerCommandDispatch::failUnencodable(const std::shared_ptr<XKServerCommand>& command) {
    XKLog::sharedLog().log("Command parameters cannot be encoded: {}", 1, false, std::nullopt, command->description());
    // Posted so that the caller of addCommand gets control back before its failure block runs. The
    // block is moved out of the command first, so it cannot run twice.
    loop_->post([command] {
        if (auto f = std::move(command->failureBlock)) {
            command->successBlock = nullptr;
            f(Error::withDescription(kXKServerCommandErrorDomain, xkservererror::kUnencodable, "the parameters cannot be encoded"));
        }
    });
}

// Either holds an asynchronous command back to travel with others, or queues a batch at once. A
// null command adds nothing itself but sends what has been held back.
void XKServerCommandDispatch::addCommand(const std::shared_ptr<XKServerCommand>& command) {
    if (command) {
        // A parameter the coding cannot write fails this command only, never its batch.
        try {
            (void)XKJsonEncoder::jsonEncodedData(command->parameters);
        } catch (const std::exception&) {
            failUnencodable(command);
            return;
        }
    }
    if (command && !command->isSynchronous && XKServerCommandSettings::shared()->usePersistentCommandQueue()) {
        // Runs before mutex_ is taken, so the block may take its time or call the dispatcher
        // without holding up the queue.
        if (command->preDispatchBlock) command->preDispatchBlock();
        std::lock_guard lock(mutex_);
        // Only the first held command starts the timer; later ones join without extending it. With
        // an interval of 10, commands added at 0 and 4 both go to the queue at 10.
        if (!persistedCommand_) {
            persistedCommand_ = XKServerCommandBatch::create();
            std::weak_ptr<XKServerCommandDispatch> weak = sharedAs<XKServerCommandDispatch>();
            persistedTimer_ = loop_->after(asyncCommandTimerInterval, [weak] {
                auto self = weak.lock();
                if (!self) return;
                std::lock_guard l(self->mutex_);
                // Moving the pointer out leaves persistedCommand_ null, so the next asynchronous
                // command opens a new batch with its own timer. addOperation locks mutex_ again on
                // this thread, so the mutex has to allow nested locking.
                if (auto batch = std::move(self->persistedCommand_)) self->addOperation(batch);
            });
        }
        persistedCommand_->addCommand(command);
        return;
    }
    auto batch = XKServerCommandBatch::create();
    {
        std::lock_guard lock(mutex_);
        // Held commands go in ahead of the new one, keeping the order in which they were added.
        // The timer is cancelled because its batch has just been emptied.
        if (persistedCommand_) {
            batch->combine(*persistedCommand_);
            persistedCommand_.reset();
            persistedTimer_.cancel();
        }
    }
    if (command) batch->addCommand(command);
    addOperation(batch);
}

void XKServerCommandDispatch::addOperation(const std::shared_ptr<XKServerCommandBatch>& batch) {
    if (!batch) return;
    std::lock_guard lock(mutex_);
    enqueueLocked(batch);
}

// The caller must hold mutex_. Command batches are numbered and go to the back; other batches are
// placed by priority and get no sequence numbers.
void XKServerCommandDispatch::enqueueLocked(const std::shared_ptr<XKServerCommandBatch>& batch) {
    batch->dispatcher = sharedAs<XKServerCommandDispatch>();
    if (!batch->isCommandBatch()) {
        auto at = queue_.end();
        // Walks forward from the back past waiting batches of lower priority. With 5 and 3
        // waiting, a new 4 lands between them; equal priorities keep arrival order. It stops at an
        // executing or cancelled batch, so nothing is put ahead of a running one.
        while (at != queue_.begin()) {
            auto prev = std::prev(at);
            if ((*prev)->state() != XKServerCommandBatch::State::Waiting || (*prev)->queuePriority() >= batch->queuePriority()) break;
            at = prev;
        }
        queue_.insert(at, batch);
        schedulePump();
        return;
    }
    for (auto& c : batch->commands) {
        // Despite its name the counter holds the next number to hand out: at 7, two commands get 7
        // and 8 and it is left at 9. Commands queued again after a failure are numbered afresh
        // here.
        c->sequenceNumber = lastProcessedSequenceNumber_++;
        c->useHttps = useHttps;
    }
    // Merge only into a batch that waits: one that runs or was cancelled never takes commands.
    if (!queue_.empty() && queue_.back()->isCommandBatch() && queue_.back()->state() == XKServerCommandBatch::State::Waiting) {
        // No new pump is needed: the waiting batch is already in the queue and will be picked up
        // by the pump it depends on.
        queue_.back()->combine(*batch);
        return;
    }
    queue_.push_back(batch);
    schedulePump();
}

void XKServerCommandDispatch::flushAllCommandsWithCompletionHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        // Stored before the flush, so a batch that finishes quickly still finds the handler. It
        // replaces a handler set earlier that has not run yet.
        allBatchesEndedBlock = std::move(handler);
    }
    flushAllCommands();
}

// Callers hold mutex_. The flag folds several requests into one posted pump, and pump() clears it
// before doing anything else.
void XKServerCommandDispatch::schedulePump() {
    if (pumpScheduled_ || suspended_) return;
    pumpScheduled_ = true;
    std::weak_ptr<XKServerCommandDispatch> weak = sharedAs<XKServerCommandDispatch>();
    loop_->post([weak] {
        if (auto self = weak.lock()) self->pump();
    });
}

void XKServerCommandDispatch::pump() {
    std::shared_ptr<XKServerCommandBatch> next;
    {
        std::lock_guard lock(mutex_);
        pumpScheduled_ = false;
        if (suspended_) return;
        while (!queue_.empty() && queue_.front()->isCancelled()) queue_.pop_front();
        // The running batch stays at the front until it finishes, so a front that is not waiting
        // means one is in progress. This is what limits the dispatcher to one request at a time.
        if (queue_.empty() || queue_.front()->state() != XKServerCommandBatch::State::Waiting) return;
        next = queue_.front();
    }
    std::weak_ptr<XKServerCommandDispatch> weak = sharedAs<XKServerCommandDispatch>();
    std::weak_ptr<XKServerCommandBatch> weakBatch = next;
    next->setState(XKServerCommandBatch::State::Executing);
    // Called with mutex_ released, because start() goes on to network and session code and may
    // call finished straight away.
    next->start([weak, weakBatch] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        auto b = weakBatch.lock();
        if (b) b->setState(XKServerCommandBatch::State::Finished);
        auto it = std::find(self->queue_.begin(), self->queue_.end(), b);
        if (it != self->queue_.end()) self->queue_.erase(it);
        // Finishing a batch is what moves the queue on: the next waiting batch gets its pump here.
        self->schedulePump();
    });
}

// Decides whether the exchange failed as a whole and fills error if so. An error already present,
// such as one from the transport, is kept as it is.
bool XKServerCommandDispatch::testForGlobalError(const XKBatchExchange& ex, std::optional<Error>& error) const {
    if (error) return true;
    const std::string& url = ex.request.url;
    if (!ex.reply || !ex.response) {
        // Carries no "statusCode", so processResult treats it as a broken exchange and retries,
        // unlike the errors built below.
        error = serverError(xkservererror::kNoReply, url);
        return true;
    }
    Dictionary extra;
    extra.set("result", *ex.reply);
    extra.set("statusCode", Value(static_cast<std::int64_t>(ex.response->status)));
    const Value& reply = *ex.reply;
    std::optional<std::int64_t> code;
    // The first matching test wins: a status of 500 reports kBadStatus even when the body says
    // "GAME_DOWN". A reply with status 200 and no "status" text, or with "OK", passes.
    if (ex.response->status != 200) code = xkservererror::kBadStatus;
    else if (!ex.data || ex.data->empty()) code = xkservererror::kNoReply;
    else if (stringMember(reply, "AUTH_STATUS") == "BANNED") code = xkservererror::kBanned;
    else if (stringMember(reply, "api_version_status").find("API_OUTDATED") != std::string::npos) code = xkservererror::kApiOutdated;
    else if (const Value* status = reply.isDictionary() ? reply.find("status") : nullptr; status && status->isString() && status->string() != "OK") {
        const std::string& s = status->string();
        // Texts not listed here still fail the batch, under the general code.
        code = s == "SESSION_NO_LONGER_VALID" ? xkservererror::kSessionInvalid
               : s == "GAME_DOWN"             ? xkservererror::kGameDown
               : s == "LOGGED_OUT"            ? xkservererror::kLoggedOut
               : s == "MD5_FAILED"            ? xkservererror::kSignatureRefused
                                              : xkservererror::kOtherStatus;
    }
    if (code) error = serverError(*code, url, extra);
    return error.has_value();
}

// Resolves a finished exchange in steps: judge it as a whole, queue retries if it broke, index the
// reply entries by sequence number, run each command's block, then advance the counter and perhaps
// call the flush handler.
void XKServerCommandDispatch::processResult(const XKBatchExchange& ex, const std::vector<std::shared_ptr<XKServerCommand>>& commands) {
    std::vector<std::shared_ptr<XKServerCommand>> toResolve = commands;
    std::optional<Error> batchError = ex.error;
    testForGlobalError(ex, batchError);
    const Value reply = ex.reply.value_or(Value());

    if (batchError) {
        const Value* status = batchError->userInfo.find("statusCode");
        // A 200 answer with a body means the server did reply and refused, so sending again is
        // pointless and the commands fail now. Other batch errors are treated as connection
        // failures and use up retries.
        const bool completeRefusal = status && status->intValue() == 200 && ex.data.has_value();
        if (!completeRefusal) {
            std::string names;
            for (const auto& c : toResolve) names += c->description();
            XKLog::sharedLog().log("in game command failed, commands:{}, request: {} error {}", 2, true, "XKSERVER_CONNECTION_FAIL", names,
                                   ex.request.url, batchError->debugDescription());
            std::vector<std::shared_ptr<XKServerCommand>> resend;
            // Held to the end of this block, since it changes the counter, reads the queue and
            // calls enqueueLocked.
            std::lock_guard lock(mutex_);
            // The server may name the number it expects next. If it says 12, the first command
            // queued again below gets 12, because enqueueLocked numbers from this counter.
            const Value* next = reply.isDictionary() ? reply.find("server_sequence_num") : nullptr;
            if (next && next->isNumber() && next->doubleValue() > 0)
                lastProcessedSequenceNumber_ = next->as<std::uint32_t>().value_or(lastProcessedSequenceNumber_);
            std::vector<std::shared_ptr<XKServerCommand>> keep;
            for (auto& c : toResolve) {
                // Tests the value before the decrement: with retries at 2 the first and second
                // failures queue the command again and the third lets it fail, three sends in all.
                const int before = c->retries--;
                if (before >= 1) {
                    c->useHttps = false;
                    resend.push_back(c);
                } else {
                    keep.push_back(c);
                }
            }
            toResolve = std::move(keep);
            // Waiting command batches are emptied in behind the resent commands, so the older
            // commands still go first and all of them are numbered anew from the adjusted counter.
            // The cancelled shells are dropped by pump().
            for (auto& b : queue_) {
                if (!b->isCommandBatch() || b->state() != XKServerCommandBatch::State::Waiting) continue;
                b->cancel();
                for (auto& c : b->commands) resend.push_back(c);
                b->commands.clear();
            }
            if (!resend.empty()) {
                auto batch = XKServerCommandBatch::create();
                batch->commands = std::move(resend);
                enqueueLocked(batch);
            }
        }
    }

    // Runs for good and failed exchanges alike, before any command's own block and without mutex_
    // held.
    if (preResolutionBlock) preResolutionBlock(ex, batchError);

    std::map<std::int64_t, Dictionary> entries;
    std::uint64_t largest = 0;
    const Value* responses = reply.isDictionary() ? reply.find("responses") : nullptr;
    if (responses && responses->isArray()) {
        for (const auto& entry : responses->array()) {
            if (!entry.isDictionary()) continue;
            const Value* n = entry.find("sequence_num");
            if (!n || !n->isNumber()) continue;
            const std::int64_t key = n->intValue();
            // Should two entries share a sequence number, the later one replaces the earlier.
            // Entries without a numeric "sequence_num" are skipped, and a command left without an
            // entry fails with kNoResponse.
            entries[key] = entry.dictionary();
            if (key > 0 && static_cast<std::uint64_t>(key) > largest) largest = static_cast<std::uint64_t>(key);
        }
    }

    // After a broken exchange this list holds only the commands that are out of retries; otherwise
    // it holds the whole batch.
    for (const auto& c : toResolve) {
        std::optional<Error> failure;
        const Dictionary* entry = nullptr;
        if (batchError) {
            failure = batchError;
        } else if (auto it = entries.find(static_cast<std::int64_t>(c->sequenceNumber)); it == entries.end()) {
            failure = serverError(xkservererror::kNoResponse, ex.request.url);
        } else {
            entry = &it->second;
            const Value* status = entry->find("status");
            const Value* rv = entry->find("return_value");
            if (!status || !status->isString() || status->string() != "OK") {
                failure = serverError(xkservererror::kBadStatus, ex.request.url);
            } else if (rv && rv->isDictionary()) {
                const Value* success = rv->find("success");
                // An entry with status "OK" still fails when its return value says "success" is
                // false. Without that member, or with a return value that is no dictionary, the
                // command succeeds.
                if (success && readsFalse(*success)) {
                    Dictionary extra;
                    extra.set("result", *rv);
                    failure = serverError(xkservererror::kBadStatus, ex.request.url, extra);
                }
            }
        }
        if (failure) {
            if (preErrorResolutionBlock) {
                Value status = entry && entry->find("status") ? *entry->find("status") : Value();
                Value rv = entry && entry->find("return_value") ? *entry->find("return_value") : Value();
                // Receives the batch error and not the command's own failure, so for a single
                // refused command the third argument is empty and the entry's status and return
                // value tell the story.
                preErrorResolutionBlock(status, rv, batchError);
            }
            // One block is cleared and the other moved out before it is called, so a command is
            // resolved at most once and does not keep hold of what its blocks captured.
            c->successBlock = nullptr;
            if (auto f = std::move(c->failureBlock)) f(*failure);
        } else {
            c->failureBlock = nullptr;
            if (auto s = std::move(c->successBlock)) s(*entry, reply);
        }
    }

    std::function<void()> ended;
    {
        // The counter is only raised here: with 9 as the largest entry and a counter of 8 it
        // becomes 10, while a counter of 12 stays.
        std::lock_guard lock(mutex_);
        // Also with no entries at all: the counter never stays below 1 after a reply.
        if (largest + 1 > lastProcessedSequenceNumber_)
            lastProcessedSequenceNumber_ = static_cast<std::uint32_t>(largest + 1);
        std::size_t live = 0;
        for (const auto& b : queue_)
            if (!b->isCancelled()) ++live;
        // This batch is still queued as executing, so a count of 1 means nothing else is left.
        // Commands queued again above form a second live batch, and the handler then waits for
        // them.
        if (live == 1 && queue_.front()->isExecuting() && allBatchesEndedBlock) {
            ended = std::move(allBatchesEndedBlock);
            // A moved-from std::function has no specified content, so it is cleared explicitly to
            // keep the handler from running again.
            allBatchesEndedBlock = nullptr;
        }
    }
    // Called with the mutex released, so the handler may add commands or flush again.
    if (ended) ended();
}

// --- batch mocks -----------------------------------------------------------------------------

namespace {
std::mutex batchMockMutex;
std::map<std::string, std::shared_ptr<XKBatchedMockedResponse>>& batchMocks() {
    static std::map<std::string, std::shared_ptr<XKBatchedMockedResponse>> m;
    return m;
}
}  // namespace

std::shared_ptr<XKBatchedMockedResponse> XKBatchedMockedResponse::create(std::string controllerName, std::optional<std::string> data) {
    auto m = std::make_shared<XKBatchedMockedResponse>();
    m->controllerName = std::move(controllerName);
    m->mockedResponseData = std::move(data);
    return m;
}

void XKBatchedMockedResponse::enable() {
    std::lock_guard lock(batchMockMutex);
    // One mock per controller name: enabling another for the same name takes the place of the
    // first.
    batchMocks()[controllerName] = sharedAs<XKBatchedMockedResponse>();
}

void XKBatchedMockedResponse::disable() {
    std::lock_guard lock(batchMockMutex);
    batchMocks().erase(controllerName);
}

// The caller gets shared ownership, so a mock disabled while it is being used stays alive until
// the caller is done.
std::shared_ptr<XKBatchedMockedResponse> XKBatchedMockedResponse::mockedResponseForController(const std::string& name) {
    std::lock_guard lock(batchMockMutex);
    auto it = batchMocks().find(name);
    return it == batchMocks().end() ? nullptr : it->second;
}
