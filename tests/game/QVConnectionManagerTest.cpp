/*
 * Drives a connection manager event by event against a fake environment and checks the state it
 * reaches, the commands, sockets, alerts and restarts it causes, and its timers. Tests of the
 * running manager build their own cmtest::Env, change env.props before env.make(), bring the
 * manager to a starting state, then call its callbacks directly or move the test clock with
 * env.advance(). Later groups follow failed and refused commands back to their targets, the
 * rewriting of localhost subscriptions, and the routing of pushed messages to delegates and
 * handlers. Some settings live in process-wide objects, such as the server config and the mocked
 * asset lookup, so tests that change those two put them back.
 */
#include <gtest/gtest.h>

#include "game/ConnectionManagerTestSupport.h"
#include "game/commands/QVMapCommands.h"
#include "kit/JSONValue.h"
#include "scenegraph/QVBroadcaster.h"
#include "kit/XKServerConfig.h"
#include "services/XKMockedResponse.h"

using platform::Value;
using CM = QVConnectionManager;

namespace {

// Side effects counted as differences, not totals. The table fills it by position: {0, 1, 0, 0, 0}
// is one sync and nothing else, so a new field in the middle would shift every row.
struct Outcome {
    int subscribes = 0, syncs = 0, sockets = 0, alerts = 0, restarts = 0;
    // Compares all five counters, so a row also fails on a side effect it did not expect.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest picks this up to print both outcomes when a comparison fails; without it the report
// would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Outcome& x) {
    return o << "{subscribes " << x.subscribes << ", syncs " << x.syncs << ", sockets " << x.sockets << ", alerts " << x.alerts
             << ", restarts " << x.restarts << "}";
}

using Event = std::function<void(cmtest::Env&)>;

// One edge of the state machine: the manager is brought to `from`, `fire` runs once, then the
// state must be `to`. The `event` text only labels failures.
struct Row {
    CM::State from;
    const char* event;
    Event fire;
    CM::State to;
    Outcome action;  // what the event caused
};

// Puts the manager in `s` by the road a running game takes there.
void reach(cmtest::Env& env, CM::State s) {
    auto& m = *env.manager;
    switch (s) {
        case CM::NOT_CONNECTED: return;
        // Without a subscription the manager has to ask for one first, so it stops here; with one,
        // as in the next case, it goes straight to opening the socket.
        case CM::WAITING_FOR_TOKEN: m.startWithDelegate(nullptr); return;
        case CM::CONNECTING: m.startWithDelegate(nullptr, cmtest::Env::subscription()); return;
        case CM::STARTING:
            m.startWithDelegate(nullptr, cmtest::Env::subscription());
            m.uplinkClientSubscribed();
            return;
        case CM::IDLE: env.toIdle(); return;
        case CM::WAITING_FOR_SYNC:
            env.toIdle();
            m.sync();
            return;
        // COMMAND_FAILED is an error that shows an alert. The table relies on that: its alert
        // button row needs a button to press, and its silent retry row expects no retry.
        case CM::ERROR:
            env.toIdle();
            m.gotoError(CM::COMMAND_FAILED);
            return;
        // The one state set directly instead of through an event or a call such as sync().
        case CM::UPLINK_DOWN: m.gotoState(CM::UPLINK_DOWN); return;
        // The socket closes after a full connection, so the manager is left with a reconnection
        // delay running, which the two delay rows then let pass.
        case CM::WAITING_FOR_UPLINK:
            env.toIdle();
            m.uplinkClientDidCloseWithCode(1006, "");
            return;
        case CM::GAME_DOWN:
            env.toIdle();
            m.gameDidGoDown();
            return;
        case CM::APP_INACTIVE:
            env.toIdle();
            m.onApplicationWillResignActive();
            return;
        case CM::KICKED_OUT:
            env.toIdle();
            m.uplinkClientKickedOut(Value());
            return;
    }
}

const Event kSubscribeAnswered = [](cmtest::Env& e) { e.manager->serviceDidFinishUplinkSubscribeWithResult(cmtest::Env::subscription()); };
const Event kSubscribeFailed = [](cmtest::Env& e) { e.manager->serviceDidFinishUplinkSubscribeWithError("BAD_CONNECTION"); };
const Event kSubscribed = [](cmtest::Env& e) { e.manager->uplinkClientSubscribed(); };
const Event kTimeout = [](cmtest::Env& e) { e.manager->uplinkClientTimeout(); };
const Event kUnauthorized = [](cmtest::Env& e) { e.manager->uplinkClientUnauthorized(Value()); };
const Event kSyncAnswered = [](cmtest::Env& e) { e.manager->serviceDidFinishPlayerSync(); };
const Event kSyncFailed = [](cmtest::Env& e) { e.manager->serviceDidFinishPlayerSyncWithError("BAD_RESPONSE"); };
const Event kSync = [](cmtest::Env& e) { e.manager->sync(); };
const Event kChatChannels = [](cmtest::Env& e) { e.manager->updateChatChannels(); };
const Event kResign = [](cmtest::Env& e) { e.manager->onApplicationWillResignActive(); };
const Event kBecomeActive = [](cmtest::Env& e) { e.manager->onApplicationDidBecomeActive(); };
const Event kGameDown = [](cmtest::Env& e) { e.manager->gameDidGoDown(); };
const Event kKicked = [](cmtest::Env& e) { e.manager->uplinkClientKickedOut(Value()); };
const Event kButton = [](cmtest::Env& e) { e.manager->alertViewClickedButtonAtIndex(0); };
// Reconnection is due only once its five seconds have been exceeded, hence the extra hundredth.
const Event kReconnectDelayOver = [](cmtest::Env& e) { e.advance(5.01); };
// The network has to go before the clock moves, so that the timer fires while offline. The manager
// then stays in WAITING_FOR_UPLINK and sends no subscribe.
const Event kReconnectDelayOverNoNetwork = [](cmtest::Env& e) {
    e.reach->setReachable(false);
    e.advance(5.01);
};
// One second is how long an error without an alert waits before it retries by itself.
const Event kSilentRetryOver = [](cmtest::Env& e) { e.advance(1); };

TEST(QVConnectionManagerStates, TransitionTable) {
    // Columns are the starting state, label, event, resulting state and caused effects. For
    // example IDLE + "chat channels changed" must end in WAITING_FOR_TOKEN with {1, 0, 0, 0, 0},
    // one new subscribe, while the same event in WAITING_FOR_SYNC must cause nothing yet.
    const Row rows[] = {
        {CM::NOT_CONNECTED, "start with a subscription", [](cmtest::Env& e) { e.manager->startWithDelegate(nullptr, cmtest::Env::subscription()); },
         CM::CONNECTING, {0, 0, 1, 0, 0}},
        {CM::NOT_CONNECTED, "start without one", [](cmtest::Env& e) { e.manager->startWithDelegate(nullptr); }, CM::WAITING_FOR_TOKEN,
         {1, 0, 0, 0, 0}},
        {CM::NOT_CONNECTED, "resign active", kResign, CM::NOT_CONNECTED, {}},
        {CM::WAITING_FOR_TOKEN, "subscribe answered", kSubscribeAnswered, CM::CONNECTING, {0, 0, 1, 0, 0}},
        {CM::WAITING_FOR_TOKEN, "subscribe failed", kSubscribeFailed, CM::WAITING_FOR_UPLINK, {}},
        {CM::CONNECTING, "subscribed", kSubscribed, CM::STARTING, {0, 1, 0, 0, 0}},
        {CM::CONNECTING, "uplink timeout", kTimeout, CM::WAITING_FOR_UPLINK, {}},
        {CM::CONNECTING, "unauthorized", kUnauthorized, CM::WAITING_FOR_UPLINK, {}},
        {CM::STARTING, "sync answered", kSyncAnswered, CM::IDLE, {}},
        {CM::STARTING, "sync failed", kSyncFailed, CM::IDLE, {}},
        {CM::IDLE, "sync", kSync, CM::WAITING_FOR_SYNC, {0, 1, 0, 0, 0}},
        {CM::IDLE, "sync answered again", kSyncAnswered, CM::IDLE, {}},
        {CM::IDLE, "chat channels changed", kChatChannels, CM::WAITING_FOR_TOKEN, {1, 0, 0, 0, 0}},
        {CM::IDLE, "game down", kGameDown, CM::GAME_DOWN, {}},
        {CM::WAITING_FOR_SYNC, "sync answered", kSyncAnswered, CM::IDLE, {}},
        {CM::WAITING_FOR_SYNC, "chat channels changed", kChatChannels, CM::WAITING_FOR_SYNC, {}},
        {CM::ERROR, "alert button", kButton, CM::WAITING_FOR_TOKEN, {1, 0, 0, 0, 0}},
        {CM::ERROR, "subscribed", kSubscribed, CM::STARTING, {0, 1, 0, 0, 0}},
        {CM::UPLINK_DOWN, "unauthorized", kUnauthorized, CM::WAITING_FOR_UPLINK, {}},
        {CM::WAITING_FOR_UPLINK, "delay over", kReconnectDelayOver, CM::WAITING_FOR_TOKEN, {1, 0, 0, 0, 0}},
        {CM::WAITING_FOR_UPLINK, "delay over, no network", kReconnectDelayOverNoNetwork, CM::WAITING_FOR_UPLINK, {}},
        {CM::GAME_DOWN, "become active", kBecomeActive, CM::GAME_DOWN, {}},
        {CM::GAME_DOWN, "subscribe answered", kSubscribeAnswered, CM::CONNECTING, {0, 0, 1, 0, 0}},
        {CM::APP_INACTIVE, "become active", kBecomeActive, CM::WAITING_FOR_TOKEN, {1, 0, 0, 0, 0}},
        {CM::APP_INACTIVE, "resign again", kResign, CM::APP_INACTIVE, {}},
        {CM::IDLE, "kicked out", kKicked, CM::KICKED_OUT, {0, 0, 0, 1, 0}},
        {CM::KICKED_OUT, "game down", kGameDown, CM::KICKED_OUT, {}},
        {CM::KICKED_OUT, "resign active", kResign, CM::KICKED_OUT, {}},
        {CM::KICKED_OUT, "unauthorized", kUnauthorized, CM::KICKED_OUT, {}},
        {CM::KICKED_OUT, "restart button", kButton, CM::KICKED_OUT, {0, 0, 0, 0, 1}},
        {CM::ERROR, "silent retry over", kSilentRetryOver, CM::ERROR, {}},  // an alert error: no silent retry
    };
    // Every row gets a fresh environment, so no timer, alert or socket of one row can reach the
    // next.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(CM::stateName(row.from)) + " + " + row.event);
        cmtest::Env env;
        env.make();
        reach(env, row.from);
        // Checks the road before the event. Being an ASSERT it ends the whole table, since a state
        // that was never reached would make the row's result meaningless.
        ASSERT_EQ(env.manager->state(), row.from);
        // Reaching the state has effects of its own, which must not count for the event. After
        // toIdle() one socket is already open, so GAME_DOWN + "subscribe answered" goes from 1 to
        // 2 sockets and is recorded as 1.
        const Outcome before{env.commands->subscribes, env.commands->syncs, static_cast<int>(env.sockets.size()),
                             static_cast<int>(env.alerts->titles.size()), env.game->restarts};
        row.fire(env);
        EXPECT_EQ(env.manager->state(), row.to);
        const Outcome after{env.commands->subscribes - before.subscribes, env.commands->syncs - before.syncs,
                            static_cast<int>(env.sockets.size()) - before.sockets,
                            static_cast<int>(env.alerts->titles.size()) - before.alerts, env.game->restarts - before.restarts};
        EXPECT_EQ(after, row.action);
    }
}

// Attempts of 0 fall back to 5, -1 means none, and positive numbers are kept. Times lose their
// fraction, so 2.9 becomes 2; when nothing is left, as with 0.5, -0.5 or 0, the base is 5 seconds.
// A time of -1 becomes 2147483647, the largest signed 32-bit number.
TEST(QVConnectionManagerStates, ReconnectionSettings) {
    struct Row {
        std::int32_t attempts;
        double time;
        std::int32_t max;
        double base;
    } rows[] = {{0, 2.9, 5, 2}, {3, 0.5, 3, 5}, {-1, -0.5, 0, 5}, {7, -1, 7, 2147483647.0}, {1, 0, 1, 5}};
    for (const auto& r : rows) {
        cmtest::Env env;
        env.props->attempts = r.attempts;
        env.props->reconnectionTime = r.time;
        env.make();
        EXPECT_EQ(env.manager->maxReconnectionAttempts(), r.max) << r.attempts;
        EXPECT_EQ(env.manager->reconnectionTime(), r.base) << r.time;
    }
}

// Runs one whole failure cycle for both delay modes: five waits without network, the quiet error
// state, then the retry that subscribes again.
TEST(QVConnectionManagerStates, ReconnectionDelaysThenTheSilentRetryCycle) {
    for (bool exponential : {true, false}) {
        cmtest::Env env;
        env.props->exponential = exponential;
        auto& m = env.make();
        env.toIdle();
        // With the network gone, each timer that fires leads to the next wait instead of a
        // subscribe, so the attempts are used up one after another.
        env.reach->setReachable(false);
        m.uplinkClientDidFailWithError(platform::Error("x", 1));
        // The growing delays follow 5 * 2^k - 2.5: k = 0 gives 2.5, k = 1 gives 7.5 and k = 4
        // gives 77.5. With growth off, each wait is the plain 5 seconds.
        const double expDelays[] = {2.5, 7.5, 17.5, 37.5, 77.5};
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(m.state(), CM::WAITING_FOR_UPLINK);
            ASSERT_TRUE(m.reconnectionTimer());
            const double d = exponential ? expDelays[k] : 5.0;
            EXPECT_DOUBLE_EQ(m.reconnectionTimer()->secondsUntilCompletion(), d) << k;
            // An attempt is counted when its wait begins, not when the timer fires, so the first
            // wait already reads 1.
            EXPECT_EQ(m.reconnectionAttempts(), k + 1);
            env.advance(d + 0.01);  // due once the delay has passed, strictly
        }
        // Attempts spent without network: error state, no alert, a silent retry after a second.
        EXPECT_EQ(m.state(), CM::ERROR);
        EXPECT_EQ(m.lastError(), CM::UPLINK_FAILED);
        EXPECT_TRUE(env.alerts->titles.empty());
        // The counter is cleared on entering the error state, so the cycle after the silent retry
        // has its full number of attempts again.
        EXPECT_EQ(m.reconnectionAttempts(), 0);
        // The network returns before the retry is due, so the retry can really subscribe.
        env.reach->setReachable(true);
        const int subscribes = env.commands->subscribes;
        // Exactly one second is enough here, without the margin the reconnection timer needs.
        env.advance(1.0);
        EXPECT_EQ(m.state(), CM::WAITING_FOR_TOKEN);
        EXPECT_EQ(env.commands->subscribes, subscribes + 1);
    }
}

// With no attempts allowed the first failure is already the last one. The two blocks differ in how
// the error state is left: after one second for an uplink failure, after five when start-up was
// not complete.
TEST(QVConnectionManagerStates, NoReconnectionGoesStraightToErrorAndStartupWaitsItsTurn) {
    {
        cmtest::Env env;
        // -1 gives a maximum of 0 attempts, so the timeout below skips WAITING_FOR_UPLINK.
        env.props->attempts = -1;
        auto& m = env.make();
        m.startWithDelegate(nullptr, cmtest::Env::subscription());
        m.uplinkClientTimeout();
        EXPECT_EQ(m.state(), CM::ERROR);
        env.advance(1.0);
        EXPECT_EQ(m.state(), CM::WAITING_FOR_TOKEN);
    }
    {
        // A start before start-up completed, with every attempt spent, is retried after the
        // reconnection delay instead of waiting in the error state for ever.
        cmtest::Env env;
        env.props->attempts = -1;
        // Set before the start, because the start is what must be turned down with
        // STARTUP_NOT_COMPLETE.
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        auto& m = env.make();
        m.startWithDelegate(nullptr);
        EXPECT_EQ(m.state(), CM::ERROR);
        EXPECT_EQ(m.lastError(), CM::STARTUP_NOT_COMPLETE);
        // Still in the error state at 4.9 seconds, which tells this delay from the one-second
        // silent retry; the last 0.1 completes the five seconds.
        env.advance(4.9);
        EXPECT_EQ(m.state(), CM::ERROR);
        env.advance(0.1);
        EXPECT_EQ(m.state(), CM::WAITING_FOR_TOKEN);
    }
}

// With one attempt allowed, the first failed subscribe only starts a wait; the second, after that
// wait, finds no attempt left and raises the alert.
TEST(QVConnectionManagerStates, SubscribeErrorAlertsOnlyOnceAttemptsAreSpent) {
    cmtest::Env env;
    env.props->attempts = 1;
    auto& m = env.make();
    m.startWithDelegate(nullptr);
    m.serviceDidFinishUplinkSubscribeWithError("x");
    EXPECT_EQ(m.state(), CM::WAITING_FOR_UPLINK);
    EXPECT_TRUE(env.alerts->titles.empty());
    // Lets the wait end, so the manager subscribes again and the next failure answers that second
    // request.
    env.advance(5.01);
    m.serviceDidFinishUplinkSubscribeWithError("x");
    EXPECT_EQ(m.state(), CM::ERROR);
    // An ASSERT, because the lines below read element 0 and would run past the end of an empty
    // list.
    ASSERT_EQ(env.alerts->titles.size(), 1u);
    EXPECT_EQ(env.alerts->titles[0], "Connection error!");
    EXPECT_EQ(env.alerts->messages[0], "Cannot connect to the server.");
    EXPECT_EQ(env.alerts->buttons[0], "Reconnect");
    // Leaving ERROR by another road takes the alert down.
    m.uplinkClientSubscribed();
    // The manager closes the alert itself here; no button was pressed.
    EXPECT_EQ(env.alerts->dismissals, 1);
    EXPECT_FALSE(m.hasAlert());
}

TEST(QVConnectionManagerStates, KickedOutAlertRestartsTheGame) {
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    m.uplinkClientKickedOut(Value());
    ASSERT_EQ(env.alerts->titles.size(), 1u);
    EXPECT_EQ(env.alerts->titles[0], "Login Error!");
    EXPECT_EQ(env.alerts->messages[0], "You have logged in with another device. Please restart the game.");
    EXPECT_EQ(env.alerts->buttons[0], "Restart");
    // Being kicked out also closes this device's uplink, not just the game behind the alert.
    EXPECT_FALSE(m.uplinkClient()->connected());
    // The same button callback acts by state: in ERROR it subscribes again, here it restarts the
    // game.
    m.alertViewClickedButtonAtIndex(0);
    EXPECT_EQ(env.game->restarts, 1);
}

// The sync timer exists only while the manager is idle and automatic syncing is on. It is dropped
// when a sync begins and made anew when the answer brings the manager back to IDLE.
TEST(QVConnectionManagerStates, PeriodicSyncOnlyWhileIdle) {
    struct Row {
        std::optional<double> interval;
        double period;
    } rows[] = {{std::nullopt, 60}, {30.0, 60}, {90.0, 90}};
    for (const auto& r : rows) {
        cmtest::Env env;
        env.props->syncInterval = r.interval;
        auto& m = env.make();
        env.toIdle();
        // Being idle is not enough; the timer appears only after setSyncAutomatically(true).
        EXPECT_FALSE(m.syncTimer());
        m.setSyncAutomatically(true);
        ASSERT_TRUE(m.syncTimer());
        const int syncs = env.commands->syncs;
        // Stops half a second early to show that nothing fires too soon; the next 0.51 takes the
        // clock just past the period.
        env.advance(r.period - 0.5);
        EXPECT_EQ(m.state(), CM::IDLE);
        env.advance(0.51);
        EXPECT_EQ(m.state(), CM::WAITING_FOR_SYNC);
        EXPECT_EQ(env.commands->syncs, syncs + 1);
        EXPECT_FALSE(m.syncTimer());
        m.serviceDidFinishPlayerSync();
        EXPECT_TRUE(m.syncTimer());
    }
    // Going inactive stops the sync timer but not a pending reconnection.
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    m.setSyncAutomatically(true);
    // The close comes before the resign, so the manager is already waiting to reconnect when the
    // application goes inactive. The wait runs on and still leads to a subscribe.
    m.uplinkClientDidCloseWithCode(1006, "");
    m.onApplicationWillResignActive();
    EXPECT_FALSE(m.syncTimer());
    EXPECT_TRUE(m.reconnectionTimer());
    env.advance(5.01);
    EXPECT_EQ(m.state(), CM::WAITING_FOR_TOKEN);
}

// A sync asked for while connecting is not sent at once and does not disturb the state. Its
// delegate is told when the start-up sync is answered and the manager becomes idle.
TEST(QVConnectionManagerStates, SyncNowOutsideIdleWaitsForTheNextIdle) {
    struct SyncDelegate : QVConnectionManagerSyncProtocol {
        // Counts the calls, so that a delegate told twice would show as well.
        int told = 0;
        void connectionManagerDidSync() override { ++told; }
    };
    cmtest::Env env;
    auto& m = env.make();
    auto d = std::make_shared<SyncDelegate>();
    m.startWithDelegate(nullptr, cmtest::Env::subscription());
    m.syncNowWithDelegate(d);
    EXPECT_EQ(m.state(), CM::CONNECTING);
    EXPECT_EQ(d->told, 0);
    m.uplinkClientSubscribed();
    m.serviceDidFinishPlayerSync();
    EXPECT_EQ(d->told, 1);
    // Already idle but offline: the request must not move the manager to WAITING_FOR_SYNC, where
    // no answer could arrive.
    env.reach->setReachable(false);
    m.syncNowWithDelegate(d);
    EXPECT_EQ(m.state(), CM::IDLE);
}

TEST(QVConnectionManagerStates, ChatChannelChangeOutsideIdleIsRetriedEveryFiveSeconds) {
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    // Leaves IDLE, since a channel change in IDLE would subscribe at once and need no retry.
    m.sync();
    m.updateChatChannels();
    m.updateChatChannels();  // one retry pending, not two
    const int subscribes = env.commands->subscribes;
    // The first retry still finds the sync unanswered, so it changes nothing and waits another
    // five seconds.
    env.advance(5);
    EXPECT_EQ(m.state(), CM::WAITING_FOR_SYNC);
    m.serviceDidFinishPlayerSync();
    // This retry finds the manager idle and subscribes, which is how the new channels take effect.
    env.advance(5);
    EXPECT_EQ(m.state(), CM::WAITING_FOR_TOKEN);
    EXPECT_EQ(env.commands->subscribes, subscribes + 1);
    // Five more seconds bring no further subscribe: the change has been dealt with once and is no
    // longer pending.
    env.advance(5);
    EXPECT_EQ(env.commands->subscribes, subscribes + 1);
}

// Losing the network is not taken as a closed connection: the manager stays in IDLE and leaves it
// to the heartbeat to find out whether the uplink still lives.
TEST(QVConnectionManagerStates, LosingTheNetworkRestartsTheHeartbeat) {
    cmtest::Env env;
    env.props->heartbeat = 0.5;
    auto& m = env.make();
    env.toIdle();
    // The heartbeat time is set to 0 before the network goes. Afterwards a timer must be running
    // with a time of 1.0, not the 0.5 of the setting.
    m.uplinkClient()->updateHeartbeatTime(0);
    env.reach->setReachable(false);
    EXPECT_TRUE(m.uplinkClient()->hasHeartbeatTimer());
    EXPECT_EQ(m.uplinkClient()->heartbeatTime(), 1.0);
    EXPECT_EQ(m.state(), CM::IDLE);
}

// --- failed commands ----------------------------------------------------------------------------

struct CommandTarget : platform::Object {
    // The reasons given to the failure callback, in order; its size tells how many commands were
    // cancelled.
    std::vector<std::string> errors;
    void failed(const std::string& reason) { errors.push_back(reason); }
};

// Makes the two answers that steer a command's failure plain fields, so each test can choose them.
struct TestCommand : QVCommand {
    bool retryable = false, suppress = false;
    bool shouldRetryOnError() const override { return retryable; }
    bool shouldSuppressErrors() const override { return suppress; }
};

// Builds a command whose failure ends in the target's `errors`. It is never sent; the tests hand
// it straight to the manager as failed or refused.
std::shared_ptr<TestCommand> makeCommand(const std::shared_ptr<CommandTarget>& target, bool retryable = false, bool suppress = false) {
    auto c = std::make_shared<TestCommand>();
    c->initWithTarget(target, nullptr, qvSelector(&CommandTarget::failed), "towns.towns", "abandon_town", Value(platform::Array{}));
    c->retryable = retryable;
    c->suppress = suppress;
    return c;
}

// A failed command is kept, not reported, while the connection is being restored. Its target hears
// BAD_CONNECTION only when the manager is idle again.
TEST(QVConnectionManagerCommands, FailedCommandsWaitForIdleThenAreCancelled) {
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    auto target = std::make_shared<CommandTarget>();
    auto c = makeCommand(target);
    // A second argument of 0 is recorded as COMMAND_TIMEOUT, with its own alert text.
    m.commandFailed(c, 0);
    EXPECT_EQ(m.state(), CM::ERROR);
    EXPECT_EQ(m.lastError(), CM::COMMAND_TIMEOUT);
    ASSERT_EQ(env.alerts->messages.size(), 1u);
    EXPECT_EQ(env.alerts->messages[0], "Couldn't reach server");
    EXPECT_EQ(m.failedCommands().size(), 1u);
    EXPECT_TRUE(target->errors.empty());
    // The whole way back to IDLE: the button subscribes, the answer opens the socket, the
    // subscribed uplink starts a sync, and the sync's answer makes the manager idle. The kept
    // command is dealt with at that last step.
    m.alertViewClickedButtonAtIndex(0);
    m.serviceDidFinishUplinkSubscribeWithResult(cmtest::Env::subscription());
    m.uplinkClientSubscribed();
    m.serviceDidFinishPlayerSync();
    EXPECT_EQ(m.state(), CM::IDLE);
    EXPECT_TRUE(m.failedCommands().empty());
    EXPECT_EQ(target->errors, std::vector<std::string>{"BAD_CONNECTION"});

    // A command that suppresses errors is cancelled at once and changes no state.
    auto quiet = makeCommand(target, false, true);
    m.commandFailed(quiet, 1);
    EXPECT_EQ(m.state(), CM::IDLE);
    EXPECT_EQ(target->errors.size(), 2u);
}

// GAME_DOWN may last, so a command failing there is cancelled right away and the state is left
// alone; keeping it would leave its target without an answer.
TEST(QVConnectionManagerCommands, WhileTheGameIsDownFailedCommandsAreCancelledNotKept) {
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    m.gameDidGoDown();
    auto target = std::make_shared<CommandTarget>();
    m.commandFailed(makeCommand(target), 1);
    EXPECT_EQ(m.state(), CM::GAME_DOWN);
    EXPECT_TRUE(m.failedCommands().empty());
    EXPECT_EQ(target->errors, std::vector<std::string>{"BAD_CONNECTION"});
}

// The player sync a teleport asks for is the manager's own: from IDLE it sends the sync command.
TEST(QVConnectionManagerCommands, TheImmediatePlayerSyncOfCommandsIsTheManagers) {
    cmtest::Env env;
    auto& m = env.make();
    env.toIdle();
    const int syncs = env.commands->syncs;
    // The hook must be set before it is called, as calling an empty std::function throws.
    ASSERT_TRUE(QVSyncHost::syncPlayerNow());
    // The first pair of brackets fetches the hook, the second runs it.
    QVSyncHost::syncPlayerNow()();
    EXPECT_EQ(m.state(), CM::WAITING_FOR_SYNC);
    EXPECT_EQ(env.commands->syncs, syncs + 1);
    // Once the manager is gone the hook does nothing.
    env.manager.reset();
    // Nothing is compared here; the call just has to return although its manager has been
    // destroyed.
    QVSyncHost::syncPlayerNow()();
}

// A refused session cannot be reconnected: the player reads the refusal and can only log in again.
TEST(QVConnectionManagerCommands, RefusedCommandsShowTheirOwnStatusAndOfferOnlyANewLogIn) {
    // Each code goes with the status text the player must see; all four have to behave the same.
    const std::pair<std::int64_t, const char*> refusals[] = {
        {104, "BANNED"}, {106, "SESSION_NO_LONGER_VALID"}, {108, "LOGGED_OUT"}, {109, "MD5_FAILED"}};
    for (const auto& [code, status] : refusals) {
        SCOPED_TRACE(status);
        cmtest::Env env;
        auto& m = env.make();
        env.toIdle();
        auto target = std::make_shared<CommandTarget>();
        // The alert's message is taken from "status" in the error's dictionary, while the
        // command's target below gets the general BAD_CONNECTION.
        m.commandRefused(makeCommand(target), platform::Error("XKServerCommandErrorDomain", code,
                                                              platform::Dictionary{{"status", Value(status)}}));
        EXPECT_EQ(target->errors, std::vector<std::string>{"BAD_CONNECTION"});
        EXPECT_TRUE(m.failedCommands().empty());
        ASSERT_EQ(env.alerts->titles.size(), 1u);
        EXPECT_EQ(env.alerts->titles[0], "Login Error!");
        EXPECT_EQ(env.alerts->messages[0], status);
        EXPECT_EQ(env.alerts->buttons[0], "Restart");
        // A second refusal from the same batch shows nothing more.
        m.commandRefused(makeCommand(target), platform::Error("XKServerCommandErrorDomain", code,
                                                              platform::Dictionary{{"status", Value(status)}}));
        EXPECT_EQ(env.alerts->titles.size(), 1u);
        // The second command is still cancelled and its target told; only the second alert is left
        // out.
        EXPECT_EQ(target->errors.size(), 2u);
        m.alertViewClickedButtonAtIndex(0);
        EXPECT_EQ(env.game->restarts, 1);
        EXPECT_EQ(env.sockets.size(), 1u);  // no reconnection was tried
    }
}

// --- local host rewrite -------------------------------------------------------------------------

TEST(QVConnectionManagerHost, LocalhostSubscriptionsPointAtTheGameServer) {
    struct Row {
        const char* url;
        std::optional<std::string> host;
    } rows[] = {{"http://127.0.0.1:8080/qv/", "127.0.0.1"},
                {"https://game.example.org/qv/", "game.example.org"},
                {"http://user:pw@game.example.org:81/", "game.example.org"},
                {"http://a/", "a"},
                {"http://[::1]:8080/", "[::1]"},
                {"game.example.org/qv", std::nullopt},
                {"http://bad host/", std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(CM::hostnameFromApplictionURL(r.url), r.host) << r.url;

    auto& config = XKServerConfig::sharedInstance();
    // The config is shared by the whole process, so its address is kept here and put back at the
    // end of the test.
    const auto saved = config.baseServerURL();
    config.updateBaseServerURL("http://10.1.2.3:8080/qv/");
    const Value local = *JSONValue(R"({"id":"i","stream":{"hostname":"localhost","port":9}})");
    const Value rewritten = CM::replaceLocalhostForDebugIfNeeded(local);
    EXPECT_EQ(rewritten.find("stream")->find("hostname")->string(), "10.1.2.3");
    EXPECT_EQ(rewritten.find("stream")->find("port")->intValue(), 9);
    const Value other = *JSONValue(R"({"stream":{"hostname":"uplink.example.org"}})");
    // A subscription naming a real host must come back equal in every part.
    EXPECT_EQ(CM::replaceLocalhostForDebugIfNeeded(other), other);
    config.updateBaseServerURL(saved.value_or(""));
}

// --- routing of pushed content --------------------------------------------------------------------

struct UplinkListener : QVConnectionManagerUplinkProtocol {
    // One entry for each callback, with the kind first, so a single comparison checks which
    // callbacks ran, how often and in what order.
    std::vector<std::string> heard;
    void connectionManagerDidReceiveUplinkChatMessage(const Value& m) override { heard.push_back("chat " + m.find("text")->stringValue()); }
    void connectionManagerDidReceiveUplinkServerMessage(const Value& e) override {
        // A message without a "message" key is recorded as "?" instead of reading through a null
        // pointer.
        heard.push_back("message " + (e.find("message") ? e.find("message")->stringValue() : std::string("?")));
    }
    void connectionManagerDidReceiveUplinkServerObject(const Value&) override { heard.push_back("object"); }
    void connectionManagerDidReceiveUplinkServiceResult(const Value&) override { heard.push_back("result"); }
};

TEST(QVConnectionManagerRouting, PushedContentReachesDelegatesAndHandlers) {
    cmtest::Env env;
    auto& m = env.make();
    auto listener = std::make_shared<UplinkListener>();
    m.addUplinkDelegate(listener);
    std::vector<std::string> handled;
    m.registerUplinkServerMessage("MAP_SYNC", [&](const std::optional<Value>&) { handled.push_back("first"); });
    // Registering the same name again replaces the earlier handler, so "first" must never appear
    // in the results.
    m.registerUplinkServerMessage("MAP_SYNC", [&](const std::optional<Value>& d) { handled.push_back(d ? "second data" : "second none"); });
    m.registerUplinkServerMessage("SEND_GROWL", [&](const std::optional<Value>& d) { handled.push_back(d ? "growl data" : "growl none"); });

    // Content of the wrong shape is dropped: a list where a dictionary is due, or the reverse.
    // Within a list only the bad entries are skipped, so the 7 is passed over and its neighbours
    // still arrive. NOBODY reaches the delegate without a handler, and SEND_GROWL's handler gets
    // no data because [1] is not a dictionary.
    struct Row {
        const char* message;
        std::vector<std::string> heard, handled;
    } rows[] = {
        {R"({"type":"service_result","payload":{"responses":[]}})", {"result"}, {}},
        {R"({"type":"service_result","payload":[1]})", {}, {}},
        {R"({"type":"talvo.message","payload":{"text":"hi"}})", {"chat hi"}, {}},
        {R"({"type":"talvo.message","payload":"hi"})", {}, {}},
        {R"({"type":"server_message","payload":[{"message":"MAP_SYNC","data":{"x":1}},7,{"message":"NOBODY"},{"message":"SEND_GROWL","data":[1]}]})",
         {"message MAP_SYNC", "message NOBODY", "message SEND_GROWL"},
         {"second data", "growl none"}},
        {R"({"type":"server_message","payload":{"message":"MAP_SYNC"}})", {}, {}},
        {R"({"type":"server_object","payload":[{},"x",{}]})", {"object", "object"}, {}},
    };
    for (const auto& r : rows) {
        // Both lists are emptied for each row, so a row sees only what its own message caused.
        listener->heard.clear();
        handled.clear();
        const Value msg = *JSONValue(r.message);
        const std::string type = msg.find("type")->string();
        if (type == "service_result") m.uplinkClientReceivedServiceResult(msg);
        else if (type == "talvo.message") m.uplinkClientReceivedChatMessage(msg);
        else if (type == "server_message") m.uplinkClientReceivedServerMessage(msg);
        else m.uplinkClientReceivedServerObject(msg);
        EXPECT_EQ(listener->heard, r.heard) << r.message;
        EXPECT_EQ(handled, r.handled) << r.message;
    }
    listener->heard.clear();
    // Once removed, the delegate must hear nothing, even of a well-formed service result.
    m.removeUplinkDelegate(listener);
    m.sendUplinkTutorialServiceResult(*JSONValue(R"({"type":"service_result","payload":{}})"));
    EXPECT_TRUE(listener->heard.empty());
}

TEST(QVConnectionManagerRouting, ChatChannelsAndTheUplinkInfoEvent) {
    cmtest::Env env;
    auto& m = env.make();
    // Without a guild there is no guild channel; once the game has an id, the name is built from
    // it, "g42" giving "/guild_g42".
    EXPECT_FALSE(m.chatGuildChannel());
    EXPECT_FALSE(m.chatPrivateChannel());
    env.game->worldId = 7;
    env.game->guildId = "g42";
    EXPECT_EQ(m.chatWorldChannel(), "/world_7");
    EXPECT_EQ(m.chatGuildChannel(), "/guild_g42");

    // Notes the world channel each event carries, so the test can tell which subscription was
    // announced.
    struct Listener : platform::Object {
        std::vector<std::string> worlds;
        void on(QVMsgUplinkInfoChangedEvent& e) { worlds.push_back(e.uplinkInfo()->worldChannel().value_or("none")); }
    };
    auto l = std::make_shared<Listener>();
    QVBroadcaster::sharedInstance().addEventListener(&Listener::on, l, QVMsgUplinkInfoChangedEvent::kType);
    // This subscription is handed in at the start and must pass without an event; the one that
    // arrives below as a subscribe answer is announced with its own channel, "/world_2".
    m.startWithDelegate(nullptr, *JSONValue(R"({"id":"a","token":"t","stream":{"hostname":"127.0.0.1","port":1},"channels":{"world":"/world_1"}})"));
    EXPECT_TRUE(l->worlds.empty());  // not for the load-game subscription
    m.serviceDidFinishUplinkSubscribeWithResult(*JSONValue(R"({"id":"a","stream":{"hostname":"127.0.0.1","port":1},"channels":{"world":"/world_2"}})"));
    EXPECT_EQ(l->worlds, std::vector<std::string>{"/world_2"});
}

TEST(QVConnectionManagerRouting, MockedUplinkResponsesKeepOnlyDictionaries) {
    // The two files differ in their outermost value: a dictionary, which is kept, and a list,
    // which is not. The third name asked for below is in neither.
    std::map<std::string, std::string> files = {{"tutorial/uplink_ok.json", R"({"type":"service_result","payload":{"responses":[]}})"},
                                                {"tutorial/uplink_array.json", R"([{"type":"service_result"}])"}};
    // The lookup refers to the local `files`, so it has to be removed before this test ends.
    XKMockedResponse::setAssetLookup([&](const std::string& p) -> std::optional<std::string> {
        auto it = files.find(p);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    auto ok = QVUplinkMockedResponse::initWithServiceAndMethod("army.army.send", Value(platform::Array{}), true, "tutorial/uplink_ok.json");
    auto bad = QVUplinkMockedResponse::initWithServiceAndMethod("army.army.send", Value(), false, "tutorial/uplink_array.json");
    auto missing = QVUplinkMockedResponse::initWithServiceAndMethod("x.y", Value(), false, "tutorial/none.json");
    // Removed before the responses are looked at, so they must have been read when the objects
    // were made.
    XKMockedResponse::setAssetLookup(nullptr);
    EXPECT_TRUE(ok->response().isDictionary());
    EXPECT_TRUE(ok->matchAnyParameters());
    // A list and a missing file end alike, as a null response instead of an error.
    EXPECT_TRUE(bad->response().isNull());
    EXPECT_TRUE(missing->response().isNull());

    cmtest::Env env;
    auto& m = env.make();
    auto listener = std::make_shared<UplinkListener>();
    m.addUplinkDelegate(listener);
    m.sendUplinkTutorialServiceResult(ok->response());
    // A null response is passed on to no one, so the listener holds just the one "result" of the
    // good file.
    m.sendUplinkTutorialServiceResult(bad->response());
    EXPECT_EQ(listener->heard, std::vector<std::string>{"result"});
}

}  // namespace
