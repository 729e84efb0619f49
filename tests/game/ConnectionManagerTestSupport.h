#pragma once
// Stand-ins for the connection manager's neighbours: recorded commands, tuning values, the game
// object, alerts and a scripted uplink socket.
#include <memory>
#include <string>
#include <vector>

#include "game/session/QVConnectionManager.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "services/RGServerResult.h"

namespace cmtest {

struct Properties : QVUplinkGameProperties {
    double heartbeat = 30;
    std::int32_t attempts = 5;
    double reconnectionTime = 5;
    bool exponential = false;
    std::optional<double> syncInterval;
    double clientUplinkHeartbeatTime() const override { return heartbeat; }
    std::int32_t clientUplinkReconnectionAttempts() const override { return attempts; }
    double clientUplinkReconnectionTime() const override { return reconnectionTime; }
    bool clientUplinkUseExponentialBackoff() const override { return exponential; }
    std::optional<double> playerSyncInterval() const override { return syncInterval; }
};

struct Game : QVConnectionManagerGame {
    int restarts = 0;
    std::int32_t worldId = 0;
    std::string guildId;
    void restartGame() override { ++restarts; }
    std::int32_t localPlayerWorldId() const override { return worldId; }
    // Derived from the id, so the two guild answers cannot disagree: an empty guildId means no
    // guild.
    bool localPlayerHasGuild() const override { return !guildId.empty(); }
    std::string localPlayerGuildId() const override { return guildId; }
};

struct Alerts : QVConnectionAlertPresenter {
    // The three lists grow together: index i in each belongs to the same alert. A dismissal is
    // counted but removes nothing.
    std::vector<std::string> titles, messages, buttons;
    int dismissals = 0;
    void showAlert(const std::string& t, const std::string& m, const std::string& b) override {
        titles.push_back(t);
        messages.push_back(m);
        buttons.push_back(b);
    }
    void dismissAlert() override { ++dismissals; }
};

// Counts without replying, so a test plays the answer itself, as toIdle() does with
// serviceDidFinishPlayerSync().
struct Commands : QVConnectionManagerCommands {
    int subscribes = 0, syncs = 0;
    void sendUplinkSubscribe(const std::shared_ptr<platform::Object>&) override { ++subscribes; }
    void sendPlayerSync(const std::shared_ptr<platform::Object>&) override { ++syncs; }
};

struct Socket : XKWebSocket {
    ReadyState state = Closed;
    int closes = 0;
    ReadyState readyState() const override { return state; }
    // Stops at Connecting: the test sets Open and fires events.opened() when the connection should
    // succeed.
    void open() override { state = Connecting; }
    void close() override {
        ++closes;
        state = Closed;
    }
    void send(std::vector<std::uint8_t>) override {}
};

struct Env {
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create(clock);
    std::shared_ptr<platform::Reachability> reach = platform::Reachability::create(true);
    std::shared_ptr<Properties> props = std::make_shared<Properties>();
    std::shared_ptr<Game> game = std::make_shared<Game>();
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<Commands> commands = std::make_shared<Commands>();
    // In creation order, so back() is the newest; earlier sockets stay here for their close
    // counts.
    std::vector<std::shared_ptr<Socket>> sockets;
    std::shared_ptr<QVConnectionManager> manager;

    Env() {
        platform::MainLoop::setMain(loop);
        QVConnectionManagerHost::gameProperties() = props;
        QVConnectionManagerHost::game() = game;
        QVConnectionManagerHost::alertPresenter() = alerts;
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    }
    ~Env() {
        // Released while the main loop and the startup flag are still in place, in case its
        // teardown uses them.
        manager.reset();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        platform::MainLoop::setMain(nullptr);
    }
    // Created after the test has set the tuning values: the manager reads them once.
    QVConnectionManager& make() {
        manager = QVConnectionManager::create(timers, reach);
        manager->setCommands(commands);
        // The factory ignores the address and captures this Env, which must therefore outlive the
        // client's use of it.
        manager->uplinkClient()->setSocketFactory([this](const std::string&) {
            sockets.push_back(std::make_shared<Socket>());
            return sockets.back();
        });
        return *manager;
    }
    // Moves the clock and fires what is due, on the timer manager and on the run loop.
    void advance(double seconds) {
        // One jump, not small steps: after advance(30) the timers see only the final time. The
        // loop runs last, so work that a timer posts to it is handled in the same call.
        clock->advance(seconds);
        timers->updateTimers();
        loop->runUntilIdle();
    }
    // The usual road up to IDLE through a scripted socket.
    void toIdle() {
        manager->startWithDelegate(nullptr, subscription());
        // Relies on the start having already asked the factory for a socket. The state changes
        // before the event, so a handler that reads readyState() sees Open.
        sockets.back()->state = XKWebSocket::Open;
        sockets.back()->events.opened();
        manager->uplinkClient()->webSocketDidReceiveMessage(bytes(R"({"type":"subscribed","payload":{}})"), false);
        manager->serviceDidFinishPlayerSync();
    }
    static platform::Value subscription() {
        platform::Dictionary stream;
        stream.set("hostname", platform::Value("127.0.0.1"));
        stream.set("port", platform::Value(9000));
        platform::Dictionary d;
        d.set("id", platform::Value("id-1"));
        d.set("token", platform::Value("tok-1"));
        d.set("stream", platform::Value(std::move(stream)));
        return platform::Value(std::move(d));
    }
    static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
};

}  // namespace cmtest
