/*
 * Drives one subscription over a web socket. connect() checks the address, opens a socket and arms
 * a timer; the socket's opened event sends the subscribe message, and the "subscribed" reply
 * starts the heartbeat. Incoming frames are unpacked, checked as UTF-8 and JSON, and handed to the
 * delegate by their type. socket_ and generation_ decide whether a late event still counts:
 * shutdown() drops the one and bumps the other. On a failure, close or timeout the socket is
 * dropped before the delegate hears of it, so the delegate can call reconnect() from inside the
 * callback.
 */
#include "services/XKUplinkClient.h"

#include <cctype>

#include "kit/JSONValue.h"
#include "kit/coding/XKEncoder.h"
#include "platform/ClassInfo.h"
#include "platform/Compression.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"

using platform::Value;

PLATFORM_CLASS_IMPL(XKUplinkInfo, platform::Object)
PLATFORM_CLASS_IMPL(XKUplinkClient, platform::Object)

namespace {
// Gives no value when d is no dictionary, the key is missing or the entry is not text, so a number
// under "id" counts as absent.
std::optional<std::string> stringAt(const Value& d, std::string_view key) {
    const Value* v = d.isDictionary() ? d.find(key) : nullptr;
    if (v && v->isString()) return v->string();
    return std::nullopt;
}
}  // namespace

// A missing or mistyped part leaves its field empty, or the port at 0, instead of failing the
// whole reply. connect() later refuses an empty host or port 0 and reports that to the delegate.
std::shared_ptr<XKUplinkInfo> XKUplinkInfo::initWithDictionary(const Value& d) {
    auto info = std::make_shared<XKUplinkInfo>();
    info->uplinkId_ = stringAt(d, "id");
    info->token_ = stringAt(d, "token");
    const Value* stream = d.isDictionary() ? d.find("stream") : nullptr;
    if (stream && stream->isDictionary()) {
        if (const Value* p = stream->find("port")) {
            // Whatever is there, read as an integer; text such as "8080" counts.
            if (p->isNumber()) info->port_ = static_cast<std::int32_t>(p->as<std::int32_t>().value_or(0));
            else if (p->isString()) {
                try {
                    // stol stops at the first character that is no digit, so "8080/x" gives 8080;
                    // text without a leading number throws and the port stays 0. The range check
                    // keeps a value such as 5000000000 from being cut to 32 bits where long is
                    // wider.
                    long v = std::stol(p->string());
                    if (v >= INT32_MIN && v <= INT32_MAX) info->port_ = static_cast<std::int32_t>(v);
                } catch (...) {
                }
            }
        }
        info->hostname_ = stringAt(*stream, "hostname");
    }
    const Value* channels = d.isDictionary() ? d.find("channels") : nullptr;
    if (channels && channels->isDictionary()) {
        info->guildChannel_ = stringAt(*channels, "guild");
        info->worldChannel_ = stringAt(*channels, "world");
    }
    return info;
}

bool xkIsBareHostName(const std::string& host) {
    // The empty string has to go first, since front() and back() below need a character. 253 is
    // the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253) return false;
    // A bracketed IPv6 literal.
    if (host.front() == '[') {
        // The shortest literal is "[::]" with four characters, so "[" and "[]" end here.
        if (host.back() != ']' || host.size() < 4) return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return host.front() != '.' && host.front() != '-';
}

// --- XKUplinkClient ---------------------------------------------------------------------------

std::shared_ptr<XKUplinkClient> XKUplinkClient::initWithDelegate(const std::weak_ptr<XKUplinkClientProtocol>& delegate,
                                                                 bool verboseLogging) {
    auto c = std::make_shared<XKUplinkClient>();
    c->delegate_ = delegate;
    c->verboseLogging_ = verboseLogging;
    c->heartbeatTime_ = -1.0;
    return c;
}

// shutdown() calls no delegate and takes no shared pointer to this object, which could no longer
// be had while the destructor runs.
XKUplinkClient::~XKUplinkClient() { shutdown(); }

// Absent fields become empty text. An empty host is then refused like any bad address, while an
// empty token is still sent for the server to judge.
void XKUplinkClient::connect(const XKUplinkInfo& info, double heartbeatTime) {
    connect(info.hostname().value_or(""), info.port(), info.uplinkId().value_or(""), info.token().value_or(""), heartbeatTime);
}

// Restarts the full 25 seconds each time, so at most one connection timer runs. The callback holds
// a weak pointer, so a waiting timer does not keep the client alive.
void XKUplinkClient::armConnectionTimer() {
    std::weak_ptr<XKUplinkClient> weak = sharedAs<XKUplinkClient>();
    connectionTimer_.cancel();
    connectionTimer_ = platform::MainLoop::main().after(kConnectionTimeout, [weak] {
        if (auto self = weak.lock()) self->connectionTimerTicked();
    });
}

void XKUplinkClient::connect(const std::string& host, std::int32_t port, const std::string& uplinkId, const std::string& token,
                             double heartbeatTime) {
    // While a socket is in use the new host, token and heartbeat time are not taken over; a caller
    // that wants them must call shutdown() first.
    if (socket_ && socket_->readyState() != XKWebSocket::Closed) {
        // An attempt or a live socket stays. Without a timer a connecting socket that never opens
        // would leave the caller waiting for ever, so one always runs until the socket opens.
        if (!connectionTimer_.isActive() && socket_->readyState() != XKWebSocket::Open) armConnectionTimer();
        updateConnectedState();
        return;
    }
    // Clears away a closed socket and old timers, and moves generation_ on, so a refusal still
    // waiting from an earlier connect() is dropped.
    shutdown();
    heartbeatTime_ = heartbeatTime;
    hostname_ = host;
    port_ = port;
    token_ = token;
    uplinkId_ = uplinkId;
    url_ = "ws://" + host + ":" + std::to_string(port) + "/websocket";
    // The URL above is only text until this check passes; no socket is made for a refused address.
    // Port 0 is also what a subscription reply without a usable port leads to.
    if (!xkIsBareHostName(host) || port <= 0 || port > 65535) {
        platform::logWarning("XKUplinkClient : refusing uplink host \"%s\" port %d", host.c_str(), port);
        // Reported like a socket failure so the delegate's retry policy applies.
        std::weak_ptr<XKUplinkClient> weak = sharedAs<XKUplinkClient>();
        armConnectionTimer();
        // Taken after the shutdown() above. If that made it 5, the posted refusal runs only while
        // it is still 5; another connect() makes it 6. Posting also means the delegate is not
        // called back from inside connect().
        const std::uint64_t generation = generation_;
        platform::MainLoop::main().post([weak, generation] {
            auto self = weak.lock();
            // Dropped when a shutdown or another connect came first.
            if (!self || self->generation_ != generation || self->socket_) return;
            self->stopTimers();
            if (auto d = self->delegate()) d->uplinkClientDidFailWithError(platform::Error("XKUplinkClientErrorDomain", 1, {}));
        });
        updateConnectedState();
        return;
    }
    socket_ = factory_ ? factory_(url_) : XKWebSocket::createDefault(url_);
    if (!socket_) {
        updateConnectedState();
        return;
    }
    std::weak_ptr<XKUplinkClient> weak = sharedAs<XKUplinkClient>();
    // The handlers are stored inside the socket, so a strong pointer to it here would be a cycle
    // that keeps it alive for ever.
    std::weak_ptr<XKWebSocket> weakSocket = socket_;
    // Events of a socket that is no longer ours are dropped.
    auto mine = [weak, weakSocket]() -> std::shared_ptr<XKUplinkClient> {
        auto self = weak.lock();
        auto s = weakSocket.lock();
        return self && s && self->socket_ == s ? self : nullptr;
    };
    socket_->events.opened = [mine] {
        if (auto self = mine()) self->webSocketDidOpen();
    };
    socket_->events.message = [mine](std::vector<std::uint8_t> data, bool binary) {
        if (auto self = mine()) self->webSocketDidReceiveMessage(data, binary);
    };
    socket_->events.failed = [mine](const platform::Error& e) {
        if (auto self = mine()) self->webSocketDidFailWithError(e);
    };
    socket_->events.closed = [mine](int code, const std::string& reason) {
        if (auto self = mine()) self->webSocketDidClose(code, reason);
    };
    // Handlers and timer must be in place before open(). A socket that opens at once runs
    // webSocketDidOpen() inside that call; a timer armed afterwards would cut off the live
    // connection after 25 seconds.
    armConnectionTimer();
    socket_->open();
    updateConnectedState();
}

// Passes the stored members by reference, and connect() calls shutdown() before it reads them.
// shutdown() must therefore leave hostname_, token_ and uplinkId_ alone.
void XKUplinkClient::reconnect() { connect(hostname_, port_, uplinkId_, token_, heartbeatTime_); }

// Clears connected_ directly, so the delegate gets no disconnected call for a shutdown. The
// address, token and heartbeat time stay for reconnect().
void XKUplinkClient::shutdown() {
    ++generation_;
    stopTimers();
    if (socket_) {
        // Its events may still be running or in flight: they find it is no longer ours.
        auto s = std::move(socket_);
        socket_.reset();
        s->close();
    }
    connected_ = false;
}

void XKUplinkClient::stopTimers() {
    connectionTimer_.cancel();
    connectionTimer_ = {};
    heartbeatTimer_.cancel();
    heartbeatTimer_ = {};
}

// Zero or less switches the heartbeat off and is stored as -1; 0.4 becomes 1.0; 30 stays 30. The
// stored value is what a later reconnect() and "subscribed" reply use.
void XKUplinkClient::updateHeartbeatTime(double t) {
    heartbeatTimer_.cancel();
    heartbeatTimer_ = {};
    if (t <= 0) {
        heartbeatTime_ = -1.0;
        platform::logInfo("Heartbeat disabled.");
        return;
    }
    heartbeatTime_ = t < 1.0 ? 1.0 : t;
    std::weak_ptr<XKUplinkClient> weak = sharedAs<XKUplinkClient>();
    heartbeatTimer_ = platform::MainLoop::main().every(heartbeatTime_, [weak] {
        if (auto self = weak.lock()) self->heartbeatTimerTicked();
    });
    platform::logInfo("Heartbeat started : %.0f s", heartbeatTime_);
}

void XKUplinkClient::subscribe() {
    platform::Dictionary payload;
    payload.set("id", Value(uplinkId_));
    payload.set("hub", Value(kHub));
    payload.set("token", Value(token_));
    sendMessage("subscribe", Value(std::move(payload)));
}

// A message is dropped, not queued, when the socket is not open. The test uses the socket's own
// state and not connected_, which is still false when webSocketDidOpen() subscribes.
void XKUplinkClient::sendMessage(const std::string& type, Value payload) {
    if (!socket_ || socket_->readyState() != XKWebSocket::Open) {
        platform::logWarning("Error: Attempting to send when socket is not open.");
        return;
    }
    platform::Dictionary m;
    m.set("type", Value(type));
    m.set("payload", std::move(payload));
    const std::string text = XKJsonEncoder::jsonEncodedData(Value(std::move(m)));
    socket_->send(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Reports changes only: repeated calls in the same state do nothing. connected_ is set before the
// delegate is called, so a nested call from the callback does not report the same change twice.
void XKUplinkClient::updateConnectedState() {
    const bool open = socket_ && socket_->readyState() == XKWebSocket::Open;
    if (open && !connected_) {
        connected_ = true;
        if (auto d = delegate()) d->uplinkClientConnected();
    } else if (!open && connected_) {
        connected_ = false;
        if (auto d = delegate()) d->uplinkClientDisconnected();
    }
}

// The attempt is torn down before the delegate hears of it. The other way round, a reconnect()
// made in the callback would have its new socket closed here.
void XKUplinkClient::connectionTimerTicked() {
    shutdown();
    stopTimers();
    if (auto d = delegate()) d->uplinkClientTimeout();
}

void XKUplinkClient::heartbeatTimerTicked() {
    platform::logInfo("Sending heartbeat...");
    sendMessage("heartbeat", Value(platform::Dictionary{}));
}

// Ends the connection timer and subscribes before the delegate hears of the connection. The
// heartbeat does not start yet; it waits for the "subscribed" reply.
void XKUplinkClient::webSocketDidOpen() {
    platform::logInfo("Websocket Connected");
    stopTimers();
    subscribe();
    updateConnectedState();
}

// Each stage that fails drops the frame and leaves the connection up. A text frame is not tested
// for gzip, but has to pass the same UTF-8 and JSON checks.
void XKUplinkClient::webSocketDidReceiveMessage(const std::vector<std::uint8_t>& data, bool binary) {
    std::vector<std::uint8_t> bytes;
    if (binary && platform::compression::isGzip(data)) {
        // The limit of 4 MiB (4u << 20 bytes) keeps a small frame from growing without bound in
        // memory.
        auto inflated = platform::compression::inflate(data, XKWebSocket::kMaxInflatedBytes);
        if (!inflated) {
            platform::logWarning("Unknown Message Received : gzip frame of %zu bytes that does not inflate within %zu bytes",
                                 data.size(), XKWebSocket::kMaxInflatedBytes);
            return;
        }
        bytes = std::move(*inflated);
    } else {
        bytes = data;
    }
    const std::string text(bytes.begin(), bytes.end());
    // Overlong forms and surrogates are refused too: they would reach labels and the chat as text.
    if (!platform::isValidUtf8(text)) {
        platform::logWarning("Unknown Message Received : %zu bytes that are not UTF-8 text", bytes.size());
        return;
    }
    auto decoded = JSONValue(text);
    if (!decoded) {
        if (verboseLogging_) platform::logInfo("Error decoding uplink message:\n\n%s\n\n", text.c_str());
        return;
    }
    if (verboseLogging_) platform::logInfo("Uplink data received:\n\n%s\n\n", text.c_str());
    // The text "null" is valid JSON, so it gets past the decoding check and is turned away here.
    if (decoded->isNull()) {
        platform::logWarning("Error encountered parsing message from WebSocket.");
        return;
    }
    dispatchMessage(*decoded);
}

// A message that is no dictionary or has no text type is ignored, as is an unknown type. Refusals
// and kicks pass on the payload, the last four types the whole message. The socket stays open in
// each case; closing it is up to the delegate.
void XKUplinkClient::dispatchMessage(const Value& message) {
    const Value* typeValue = message.isDictionary() ? message.find("type") : nullptr;
    if (!typeValue || !typeValue->isString()) return;
    const std::string& type = typeValue->string();
    const Value* p = message.find("payload");
    const Value payload = p ? *p : Value();
    // This strong pointer keeps the delegate alive until its callback returns.
    auto d = delegate();
    if (type == "subscribed") {
        platform::logInfo("XKUplinkClient : Client subscribed.");
        if (d) d->uplinkClientSubscribed();
        // Comes after the callback, so an interval the delegate sets there is the one used. A
        // repeated "subscribed" restarts the timer.
        updateHeartbeatTime(heartbeatTime_);
    } else if (type == "unauthorized") {
        platform::logInfo("XKUplinkClient : Client unauthorized.");
        if (d) d->uplinkClientUnauthorized(payload);
    } else if (type == "forbidden") {
        platform::logInfo("XKUplinkClient : Client forbidden.");
        if (d) d->uplinkClientForbidden(payload);
    } else if (type == "disconnected") {
        platform::logInfo("XKUplinkClient : Client kicked out.");
        if (d) d->uplinkClientKickedOut(payload);
    } else if (type == "talvo.message") {
        if (d) d->uplinkClientReceivedChatMessage(message);
    } else if (type == "service_result") {
        if (d) d->uplinkClientReceivedServiceResult(message);
    } else if (type == "server_message") {
        if (d) d->uplinkClientReceivedServerMessage(message);
    } else if (type == "server_object") {
        if (d) d->uplinkClientReceivedServerObject(message);
    }
}

// The delegate hears of the failure first and then, if the socket had been open, of the
// disconnection. If it reconnects in the first call, shutdown() has cleared connected_ and the
// second call does not come.
void XKUplinkClient::webSocketDidFailWithError(const platform::Error& error) {
    platform::logWarning("Websocket Failed With Error : %s", error.localizedDescription().c_str());
    // Closed as well as dropped, so its worker and connection do not linger.
    if (socket_) {
        // Its events may still be running or in flight: they find it is no longer ours.
        auto s = std::move(socket_);
        socket_.reset();
        s->close();
    }
    stopTimers();
    if (auto d = delegate()) d->uplinkClientDidFailWithError(error);
    updateConnectedState();
}

// The socket has already closed, so it is only let go. It must be gone before the callback, as
// connect() keeps a socket that is not yet Closed.
void XKUplinkClient::webSocketDidClose(int code, const std::string& reason) {
    platform::logInfo("WebSocket closed, code: %d, reason: %s", code, reason.c_str());
    socket_.reset();
    stopTimers();
    if (auto d = delegate()) d->uplinkClientDidCloseWithCode(code, reason);
    updateConnectedState();
}
