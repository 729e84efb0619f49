#pragma once
// The one owner of the uplink and of the periodic player sync. A twelve-state machine obtains an
// uplink token with a command, connects the uplink client, confirms the subscription, runs a
// first player sync and then idles, syncing at a fixed period. Every uplink error goes through
// one handler that schedules a reconnection or moves to the error state. It also holds game
// commands that failed for connection reasons until the connection is healthy again, and it is
// the switchboard for what the server pushes over the uplink. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVPlayerSyncCommand.h"
#include "game/commands/QVUplinkSubscribeCommand.h"
#include "kit/QVTimerManager.h"
#include "platform/MainLoop.h"
#include "platform/Reachability.h"
#include "platform/XKWeakCollections.h"
#include "scenegraph/QVEvent.h"
#include "services/QVCommand.h"
#include "services/XKUplinkClient.h"

// --- what the manager reads of its neighbours -----------------------------------------------

// The server-sent tuning values the manager and the uplink use. Before the first log-in reply
// every value reads 0 or none, which the manager turns into its defaults.
struct QVUplinkGameProperties {
    virtual ~QVUplinkGameProperties() = default;
    virtual double clientUplinkHeartbeatTime() const { return 0; }
    virtual std::int32_t clientUplinkReconnectionAttempts() const { return 0; }
    virtual double clientUplinkReconnectionTime() const { return 0; }
    virtual bool clientUplinkUseExponentialBackoff() const { return false; }
    virtual std::optional<double> playerSyncInterval() const { return std::nullopt; }
};

// The game object's side: restarting the whole game, and the local player's chat identity.
struct QVConnectionManagerGame {
    virtual ~QVConnectionManagerGame() = default;
    virtual void restartGame() {}
    virtual std::int32_t localPlayerWorldId() const { return 0; }
    virtual bool localPlayerHasGuild() const { return false; }
    virtual std::string localPlayerGuildId() const { return {}; }
};

// An alert with one button; the callback receives the button index (-1 when dismissed in code).
struct QVConnectionAlertPresenter {
    virtual ~QVConnectionAlertPresenter() = default;
    virtual void showAlert(const std::string& /*title*/, const std::string& /*message*/, const std::string& /*button*/) {}
    virtual void dismissAlert() {}
};

// Sends the manager's two commands; tests put a recorder in place.
struct QVConnectionManagerCommands {
    virtual ~QVConnectionManagerCommands() = default;
    virtual void sendUplinkSubscribe(const std::shared_ptr<platform::Object>& delegate) {
        QVUplinkSubscribeCommand::uplinkSubscribeWithDelegate(delegate);
    }
    virtual void sendPlayerSync(const std::shared_ptr<platform::Object>& delegate) { QVPlayerSyncCommand::playerSyncWithDelegate(delegate); }
};

struct QVConnectionManagerHost {
    static std::weak_ptr<QVUplinkGameProperties>& gameProperties();
    static std::weak_ptr<QVConnectionManagerGame>& game();
    static std::weak_ptr<QVConnectionAlertPresenter>& alertPresenter();
};

// --- protocols and events ---------------------------------------------------------------------

struct QVConnectionManagerStartProtocol {
    virtual ~QVConnectionManagerStartProtocol() = default;
    virtual void connectionManagerDidStart() = 0;
};

struct QVConnectionManagerSyncProtocol {
    virtual ~QVConnectionManagerSyncProtocol() = default;
    virtual void connectionManagerDidSync() {}
};

struct QVConnectionManagerUplinkProtocol {
    virtual ~QVConnectionManagerUplinkProtocol() = default;
    virtual void connectionManagerDidReceiveUplinkChatMessage(const platform::Value& /*message*/) {}
    virtual void connectionManagerDidReceiveUplinkServerMessage(const platform::Value& /*entry*/) {}
    virtual void connectionManagerDidReceiveUplinkServerObject(const platform::Value& /*object*/) {}
    virtual void connectionManagerDidReceiveUplinkServiceResult(const platform::Value& /*result*/) {}
};

class QVMsgUplinkInfoChangedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgUplinkInfoChangedEvent)
public:
    static constexpr const char* kType = "qvMsgUplinkInfoChanged";
    static std::shared_ptr<QVMsgUplinkInfoChangedEvent> initWithUplinkInfo(std::shared_ptr<XKUplinkInfo> info);
    explicit QVMsgUplinkInfoChangedEvent(std::shared_ptr<XKUplinkInfo> info) : QVEvent(kType), uplinkInfo_(std::move(info)) {}
    const std::shared_ptr<XKUplinkInfo>& uplinkInfo() const { return uplinkInfo_; }

private:
    std::shared_ptr<XKUplinkInfo> uplinkInfo_;
};

// A canned uplink service result that the tutorial feeds in when it decides a call happened.
class QVUplinkMockedResponse : public platform::Object {
    PLATFORM_CLASS(QVUplinkMockedResponse)
public:
    static std::shared_ptr<QVUplinkMockedResponse> initWithServiceAndMethod(std::string serviceAndMethod, platform::Value parameters,
                                                                            bool matchAnyParameters, const std::string& responseFilename);
    bool matchAnyParameters() const { return matchAnyParameters_; }
    const std::string& serviceAndMethod() const { return serviceAndMethod_; }
    const platform::Value& parameters() const { return parameters_; }
    // The whole uplink message (a dictionary), or null.
    const platform::Value& response() const { return response_; }

private:
    bool matchAnyParameters_ = false;
    std::string serviceAndMethod_;
    platform::Value parameters_;
    platform::Value response_;
};

// --- the manager ------------------------------------------------------------------------------

class QVConnectionManager : public platform::Object,
                            public XKUplinkClientProtocol,
                            public QVUplinkSubscribeCommandProtocol,
                            public QVPlayerSyncCommandProtocol,
                            public QVTimerManagerProtocol,
                            public QVConnectionManagerDelegate {
    PLATFORM_CLASS(QVConnectionManager)
public:
    enum State : std::int32_t {
        NOT_CONNECTED = 0,
        WAITING_FOR_TOKEN,
        CONNECTING,
        STARTING,
        WAITING_FOR_SYNC,
        IDLE,
        ERROR,
        UPLINK_DOWN,
        WAITING_FOR_UPLINK,
        GAME_DOWN,
        APP_INACTIVE,
        KICKED_OUT,
    };
    enum ErrorCode : std::int32_t {
        COMMAND_FAILED = 0,
        COMMAND_TIMEOUT,
        SUBSCRIBE_ERROR,
        UPLINK_TIMEOUT,
        UPLINK_UNAUTHORIZED,
        UPLINK_FORBIDDEN,
        UPLINK_FAILED,
        UPLINK_CLOSED,
        STARTUP_NOT_COMPLETE,
        SYNC_ERROR,
        KICKED_OUT_ERROR,
    };
    static constexpr double kSilentRetryDelay = 1.0;
    static constexpr double kChatChannelRetryDelay = 5.0;
    static constexpr double kMinimumSyncInterval = 60.0;

    // Timers run on `timerManager` (the game object's); reachability from `reachability`. The
    // manager registers itself as the command road's connection manager.
    static std::shared_ptr<QVConnectionManager> create(std::shared_ptr<QVTimerManager> timerManager = QVTimerManager::timerManager(),
                                                       std::shared_ptr<platform::Reachability> reachability = platform::Reachability::shared());
    ~QVConnectionManager() override;

    void startWithDelegate(const std::shared_ptr<QVConnectionManagerStartProtocol>& delegate,
                           const std::optional<platform::Value>& uplinkInfo = std::nullopt);
    void syncNowWithDelegate(const std::shared_ptr<QVConnectionManagerSyncProtocol>& delegate);
    void sync();
    bool syncAutomatically() const { return syncAutomatically_; }
    void setSyncAutomatically(bool on);
    void updateChatChannels();

    // The command road's side.
    void gameDidGoDown() override;
    void commandFailed(const std::shared_ptr<QVCommand>& command, int reason) override;
    void commandRefused(const std::shared_ptr<QVCommand>& command, const platform::Error& error) override;

    // Application and network.
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void handleNetworkChange();
    // The button of the manager's alert (index -1: dismissed without a choice).
    void alertViewClickedButtonAtIndex(int index);

    // Routing of pushed content.
    void addUplinkDelegate(const std::shared_ptr<QVConnectionManagerUplinkProtocol>& delegate);
    void removeUplinkDelegate(const std::shared_ptr<QVConnectionManagerUplinkProtocol>& delegate);
    using ServerMessageHandler = std::function<void(const std::optional<platform::Value>& data)>;
    void registerUplinkServerMessage(const std::string& name, ServerMessageHandler handler);
    void sendUplinkTutorialServiceResult(const platform::Value& message);
    std::optional<std::string> chatWorldChannel() const;
    std::optional<std::string> chatGuildChannel() const;
    std::optional<std::string> chatPrivateChannel() const { return std::nullopt; }

    const std::shared_ptr<XKUplinkClient>& uplinkClient() const { return uplinkClient_; }
    const std::shared_ptr<XKUplinkInfo>& uplinkInfo() const { return uplinkInfo_; }
    bool isNetworkReachable() const { return internetReachable_ && internetReachable_->isReachable(); }
    std::string statusMessage() const;
    State state() const { return state_; }
    ErrorCode lastError() const { return lastError_; }
    std::int32_t maxReconnectionAttempts() const { return maxReconnectionAttempts_; }
    std::int32_t reconnectionAttempts() const { return reconnectionAttempts_; }
    double reconnectionTime() const { return reconnectionTime_; }
    const std::shared_ptr<QVTimer>& reconnectionTimer() const { return reconnectionTimer_; }
    const std::shared_ptr<QVTimer>& syncTimer() const { return syncTimer_; }
    const std::vector<std::shared_ptr<QVCommand>>& failedCommands() const { return failedCommands_; }
    bool hasAlert() const { return alertShown_; }
    bool hasPendingSilentRetry() const { return silentRetry_.isActive(); }
    void setCommands(std::shared_ptr<QVConnectionManagerCommands> commands) { commands_ = std::move(commands); }

    static const char* stateName(std::int32_t state);
    static const char* errorToString(std::int32_t error);
    static const char* errorToMessage(std::int32_t error);
    // The host of an address such as "http://host:port/path/", or none.
    static std::optional<std::string> hostnameFromApplictionURL(const std::string& url);
    // Points a "localhost" subscription at the game server's host (development servers).
    static platform::Value replaceLocalhostForDebugIfNeeded(const platform::Value& info);

    // Callbacks.
    void serviceDidFinishUplinkSubscribeWithResult(const platform::Value& result) override;
    void serviceDidFinishUplinkSubscribeWithError(const std::string& reason) override;
    void serviceDidFinishPlayerSync() override;
    void serviceDidFinishPlayerSyncWithError(const std::string& reason) override;
    void uplinkClientSubscribed() override;
    void uplinkClientTimeout() override;
    void uplinkClientUnauthorized(const platform::Value& payload) override;
    void uplinkClientForbidden(const platform::Value& payload) override;
    void uplinkClientDidFailWithError(const platform::Error& error) override;
    void uplinkClientDidCloseWithCode(std::int64_t code, const std::string& reason) override;
    void uplinkClientKickedOut(const platform::Value& payload) override;
    void uplinkClientReceivedServiceResult(const platform::Value& message) override;
    void uplinkClientReceivedChatMessage(const platform::Value& message) override;
    void uplinkClientReceivedServerMessage(const platform::Value& message) override;
    void uplinkClientReceivedServerObject(const platform::Value& message) override;
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;

    // The machine (public for the table test).
    void gotoState(State s);
    void gotoError(ErrorCode e);
    void handleUplinkError(ErrorCode e);
    void retryGetToken();

private:
    void init();
    void startWithUplinkInfo(const std::optional<platform::Value>& info);
    void enterState(State s);
    void errorEntry();
    void reset();
    void retryCommands();
    void startSyncTimer();
    void stopSyncTimer();
    void handleSyncTimerState();
    void startReconnectionTimer();
    void stopReconnectionTimer();
    void showAlertViewWithError(ErrorCode e);
    bool shouldShowAlertViewForError(ErrorCode e) const;
    bool shouldSilentlyRetryToGetUplinkTokenForError(ErrorCode e) const;
    void onRetryUpdateChatChannels();
    std::shared_ptr<QVUplinkGameProperties> properties() const;
    QVConnectionManagerCommands& commands();

    std::shared_ptr<QVTimerManager> timerManager_;
    std::shared_ptr<XKUplinkClient> uplinkClient_;
    std::shared_ptr<XKUplinkInfo> uplinkInfo_;
    std::shared_ptr<QVTimer> syncTimer_;
    State state_ = NOT_CONNECTED;
    bool syncAutomatically_ = false;
    XKWeakArray<QVConnectionManagerStartProtocol> startDelegates_;
    XKWeakArray<QVConnectionManagerSyncProtocol> syncDelegates_;
    XKWeakArray<QVConnectionManagerUplinkProtocol> uplinkDelegates_;
    std::vector<std::shared_ptr<QVCommand>> failedCommands_;
    ErrorCode lastError_ = COMMAND_FAILED;
    // The status of a refused session (banned, session over, logged out, signature refused), shown
    // in place of the kicked-out message: only a new log-in can go on from there.
    std::string refusal_;
    bool alertShown_ = false;
    std::int32_t maxReconnectionAttempts_ = 5;
    std::int32_t reconnectionAttempts_ = 0;
    double reconnectionTime_ = 5.0;
    std::shared_ptr<QVTimer> reconnectionTimer_;
    std::shared_ptr<platform::Reachability> internetReachable_;
    bool resubscribeChatChannelsScheduled_ = false;
    std::map<std::string, ServerMessageHandler> serverMessageHandlers_;
    platform::TimerHandle silentRetry_;
    platform::TimerHandle chatRetry_;
    std::shared_ptr<QVConnectionManagerCommands> commands_;
};
