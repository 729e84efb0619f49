#pragma once
// The server's push channel: one web socket over which the client subscribes with a token a
// command obtained, keeps the channel alive with heartbeats and receives typed JSON messages.
// The client holds no policy: it never reconnects or retries; its delegate decides.
// Everything here runs on the main loop; the socket's network work runs on a worker thread and
// hands its events to the main loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Value.h"

// What the server returned for one subscription.
class XKUplinkInfo : public platform::Object {
    PLATFORM_CLASS(XKUplinkInfo)
public:
    static std::shared_ptr<XKUplinkInfo> initWithDictionary(const platform::Value& dictionary);

    const std::optional<std::string>& uplinkId() const { return uplinkId_; }
    const std::optional<std::string>& token() const { return token_; }
    std::int32_t port() const { return port_; }
    const std::optional<std::string>& hostname() const { return hostname_; }
    const std::optional<std::string>& guildChannel() const { return guildChannel_; }
    const std::optional<std::string>& worldChannel() const { return worldChannel_; }

private:
    std::optional<std::string> uplinkId_, token_, hostname_, guildChannel_, worldChannel_;
    std::int32_t port_ = 0;
};

// A host name the server may hand us: a bare DNS name or an IP literal, nothing else (no scheme,
// path, user info or port text that would change the URL built around it).
bool xkIsBareHostName(const std::string& host);

// The web socket the client speaks through. Events arrive on the main loop through `events`; the
// client ignores the events of a socket it has dropped.
class XKWebSocket {
public:
    enum ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };
    struct Events {
        std::function<void()> opened;
        std::function<void(std::vector<std::uint8_t> data, bool binary)> message;
        std::function<void(const platform::Error&)> failed;
        std::function<void(int code, const std::string& reason)> closed;
    };
    virtual ~XKWebSocket() = default;
    virtual ReadyState readyState() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // One binary frame.
    virtual void send(std::vector<std::uint8_t> data) = 0;
    Events events;

    using Factory = std::function<std::shared_ptr<XKWebSocket>(const std::string& url)>;
    // The Boost.Beast socket on a worker thread.
    static std::shared_ptr<XKWebSocket> createDefault(const std::string& url);
    // Largest frame accepted from the server, and largest text a gzip frame may inflate to.
    static constexpr std::size_t kMaxFrameBytes = 1u << 20;
    static constexpr std::size_t kMaxInflatedBytes = 4u << 20;
};

struct XKUplinkClientProtocol {
    virtual ~XKUplinkClientProtocol() = default;
    virtual void uplinkClientReceivedServiceResult(const platform::Value& /*message*/) {}
    virtual void uplinkClientReceivedChatMessage(const platform::Value& /*message*/) {}
    virtual void uplinkClientReceivedServerMessage(const platform::Value& /*message*/) {}
    virtual void uplinkClientReceivedServerObject(const platform::Value& /*message*/) {}
    virtual void uplinkClientSubscribed() {}
    virtual void uplinkClientForbidden(const platform::Value& /*payload*/) {}
    virtual void uplinkClientKickedOut(const platform::Value& /*payload*/) {}
    virtual void uplinkClientUnauthorized(const platform::Value& /*payload*/) {}
    virtual void uplinkClientConnected() {}
    virtual void uplinkClientTimeout() {}
    virtual void uplinkClientDisconnected() {}
    virtual void uplinkClientDidFailWithError(const platform::Error& /*error*/) {}
    virtual void uplinkClientDidCloseWithCode(std::int64_t /*code*/, const std::string& /*reason*/) {}
};

class XKUplinkClient : public platform::Object {
    PLATFORM_CLASS(XKUplinkClient)
public:
    static constexpr double kConnectionTimeout = 25.0;
    static constexpr const char* kHub = "korvane";

    static std::shared_ptr<XKUplinkClient> initWithDelegate(const std::weak_ptr<XKUplinkClientProtocol>& delegate,
                                                            bool verboseLogging = false);
    ~XKUplinkClient() override;

    void connect(const XKUplinkInfo& info, double heartbeatTime);
    void connect(const std::string& host, std::int32_t port, const std::string& uplinkId, const std::string& token,
                 double heartbeatTime);
    void reconnect();
    void shutdown();
    void stopTimers();
    void updateHeartbeatTime(double seconds);
    void subscribe();
    bool connected() const { return connected_; }

    std::shared_ptr<XKUplinkClientProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<XKUplinkClientProtocol>& d) { delegate_ = d; }

    // Tests put a scripted socket in place of the network.
    void setSocketFactory(XKWebSocket::Factory factory) { factory_ = std::move(factory); }

    double heartbeatTime() const { return heartbeatTime_; }
    bool hasConnectionTimer() const { return connectionTimer_.isActive(); }
    bool hasHeartbeatTimer() const { return heartbeatTimer_.isActive(); }
    const std::shared_ptr<XKWebSocket>& socket() const { return socket_; }
    const std::string& url() const { return url_; }

    void connectionTimerTicked();
    void heartbeatTimerTicked();

    // The socket's events (also used by tests driving a scripted socket).
    void webSocketDidOpen();
    void webSocketDidReceiveMessage(const std::vector<std::uint8_t>& data, bool binary);
    void webSocketDidFailWithError(const platform::Error& error);
    void webSocketDidClose(int code, const std::string& reason);

private:
    void sendMessage(const std::string& type, platform::Value payload);
    void updateConnectedState();
    void armConnectionTimer();
    void dispatchMessage(const platform::Value& message);

    std::shared_ptr<XKWebSocket> socket_;
    std::string hostname_;
    std::int32_t port_ = 0;
    std::string token_;
    std::string uplinkId_;
    std::string url_;
    bool connected_ = false;
    platform::TimerHandle connectionTimer_;
    platform::TimerHandle heartbeatTimer_;
    double heartbeatTime_ = -1.0;
    bool verboseLogging_ = false;
    std::weak_ptr<XKUplinkClientProtocol> delegate_;
    XKWebSocket::Factory factory_;
    std::uint64_t generation_ = 0;  // counts shutdowns, so a refusal posted before one is dropped
};
