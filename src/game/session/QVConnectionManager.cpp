/*
 * Keeps the client connected to the push service by running a state machine: ask for a token, open
 * the uplink, sync the player, then rest in IDLE until the next sync. gotoState() makes each
 * change of state, and enterState() does the work of the new one; replies, timers, uplink
 * callbacks and application notifications then call back in to move it on. Uplink failures share
 * one attempt count, which leads to a delayed reconnection or, once used up, to ERROR. Failed game
 * commands wait in a list until IDLE is reached again. Pushed payloads do not touch the state:
 * they are checked for shape and passed to the registered delegates and handlers.
 */
#include "game/session/QVConnectionManager.h"

#include <cmath>
#include <limits>

#include "game/commands/QVMapCommands.h"
#include "kit/JSONValue.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKEncoder.h"
#include "platform/Application.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/RGServerResult.h"
#include "services/XKMockedResponse.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVMsgUplinkInfoChangedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVUplinkMockedResponse, platform::Object)
PLATFORM_CLASS_IMPL(QVConnectionManager, platform::Object)

std::weak_ptr<QVUplinkGameProperties>& QVConnectionManagerHost::gameProperties() {
    // These host slots hold weak references: the manager does not own what the game installs, and
    // each use has to lock the slot and cope with null.
    static std::weak_ptr<QVUplinkGameProperties> w;
    return w;
}
std::weak_ptr<QVConnectionManagerGame>& QVConnectionManagerHost::game() {
    static std::weak_ptr<QVConnectionManagerGame> w;
    return w;
}
std::weak_ptr<QVConnectionAlertPresenter>& QVConnectionManagerHost::alertPresenter() {
    static std::weak_ptr<QVConnectionAlertPresenter> w;
    return w;
}

std::shared_ptr<QVMsgUplinkInfoChangedEvent> QVMsgUplinkInfoChangedEvent::initWithUplinkInfo(std::shared_ptr<XKUplinkInfo> info) {
    return std::make_shared<QVMsgUplinkInfoChangedEvent>(std::move(info));
}

std::shared_ptr<QVUplinkMockedResponse> QVUplinkMockedResponse::initWithServiceAndMethod(std::string serviceAndMethod, Value parameters,
                                                                                         bool matchAnyParameters,
                                                                                         const std::string& responseFilename) {
    // An object is returned even when the file is missing, is not JSON or holds no dictionary; its
    // response then stays null and a warning is logged.
    auto r = std::make_shared<QVUplinkMockedResponse>();
    r->serviceAndMethod_ = std::move(serviceAndMethod);
    r->parameters_ = std::move(parameters);
    r->matchAnyParameters_ = matchAnyParameters;
    if (auto text = XKMockedResponse::localAssetForPath(responseFilename)) {
        auto decoded = JSONValue(*text);
        if (decoded && decoded->isDictionary()) r->response_ = std::move(*decoded);
    }
    if (r->response_.isNull()) platform::logWarning("QVUplinkMockedResponse : no dictionary in \"%s\"", responseFilename.c_str());
    return r;
}

// --- names ----------------------------------------------------------------------------------

const char* QVConnectionManager::stateName(std::int32_t s) {
    // Indexed by the state's number, so the table must follow the order of the State values, and
    // the bound of 12 must grow with it.
    static const char* names[] = {"NOT_CONNECTED", "WAITING_FOR_TOKEN", "CONNECTING", "STARTING",   "WAITING_FOR_SYNC", "IDLE",
                                  "ERROR",         "UPLINK_DOWN",       "WAITING_FOR_UPLINK", "GAME_DOWN", "APP_INACTIVE", "KICKED_OUT"};
    return s >= 0 && s < 12 ? names[s] : "UNKNOWN";
}

const char* QVConnectionManager::errorToString(std::int32_t e) {
    // Indexed by the error's number. errorToMessage() uses the same numbering, so a new error
    // needs an entry at the same place in both tables and a higher bound in both functions.
    static const char* names[] = {"COMMAND_FAILED",    "COMMAND_TIMEOUT", "SUBSCRIBE_ERROR", "UPLINK_TIMEOUT",
                                  "UPLINK_UNAUTHORIZED", "UPLINK_FORBIDDEN", "UPLINK_FAILED",  "UPLINK_CLOSED",
                                  "STARTUP_NOT_COMPLETE", "SYNC_ERROR",     "KICKED_OUT"};
    return e >= 0 && e < 11 ? names[e] : "UNKNOWN";
}

const char* QVConnectionManager::errorToMessage(std::int32_t e) {
    static const char* messages[] = {"Received an error from the server.",
                                     "Couldn't reach server",
                                     "Cannot connect to the server.",
                                     "Server connection timeout.",
                                     "Connection error to the server.",
                                     "Connection error to the server.",
                                     "Connection error to the server.",
                                     "Connection error to the server.",
                                     "Received an error from the server.",
                                     "Cannot sync with server.",
                                     "You have logged in with another device. Please restart the game."};
    return e >= 0 && e < 11 ? messages[e] : "";
}

// --- life -----------------------------------------------------------------------------------

std::shared_ptr<QVConnectionManager> QVConnectionManager::create(std::shared_ptr<QVTimerManager> timerManager,
                                                                 std::shared_ptr<platform::Reachability> reachability) {
    // init() hands out shared and weak pointers to this object, so it runs after construction; it
    // also reads the reachability object, which must be set before it.
    auto m = std::make_shared<QVConnectionManager>();
    m->timerManager_ = std::move(timerManager);
    m->internetReachable_ = std::move(reachability);
    m->init();
    return m;
}

void QVConnectionManager::init() {
    auto self = sharedAs<QVConnectionManager>();
    // The callbacks registered below capture this weak pointer, so they do not keep the manager
    // alive themselves and do nothing once it is gone.
    std::weak_ptr<QVConnectionManager> weak = self;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (internetReachable_) {
        center.addObserver(
            self, platform::Reachability::kChangedNotification,
            [weak](const platform::Notification&) {
                if (auto s = weak.lock()) s->handleNetworkChange();
            },
            internetReachable_);
    }
    auto props = properties();
    const std::int32_t n = props ? props->clientUplinkReconnectionAttempts() : 0;
    // A positive setting is used as given, and 0 or no properties means 5. A negative one becomes
    // 0, which sends the first uplink failure straight to ERROR.
    maxReconnectionAttempts_ = n >= 1 ? n : n == 0 ? 5 : 0;
    const double t = std::trunc(props ? props->clientUplinkReconnectionTime() : 0.0);
    // The setting was cut to whole seconds above: 7.8 gives 7, while 0.9 becomes 0 and so the
    // default of 5. A setting of -1 or less gives a delay so long that no reconnection is to be
    // expected.
    reconnectionTime_ = t >= 1 ? t : t == 0 ? 5.0 : 2147483647.0;
    reconnectionAttempts_ = 0;
    uplinkClient_ = XKUplinkClient::initWithDelegate(std::weak_ptr<XKUplinkClientProtocol>(self), false);
    center.addObserver(self, platform::Application::kDidBecomeActiveNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->onApplicationDidBecomeActive();
    });
    center.addObserver(self, platform::Application::kWillResignActiveNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->onApplicationWillResignActive();
    });
    QVCommandHost::connectionManager() = std::weak_ptr<QVConnectionManagerDelegate>(self);
    // The immediate player sync that commands ask for (a teleport) is this manager's.
    QVSyncHost::syncPlayerNow() = [weak] {
        if (auto s = weak.lock()) s->syncNowWithDelegate(nullptr);
    };
}

QVConnectionManager::~QVConnectionManager() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    alertShown_ = false;
    silentRetry_.cancel();
    chatRetry_.cancel();
    failedCommands_.clear();
    stopSyncTimer();
    stopReconnectionTimer();
    if (uplinkClient_) {
        // The delegate is taken away before the shutdown so that closing the socket cannot call
        // back into a manager that is being destroyed.
        uplinkClient_->setDelegate({});
        uplinkClient_->shutdown();
    }
}

std::shared_ptr<QVUplinkGameProperties> QVConnectionManager::properties() const { return QVConnectionManagerHost::gameProperties().lock(); }

QVConnectionManagerCommands& QVConnectionManager::commands() {
    if (!commands_) commands_ = std::make_shared<QVConnectionManagerCommands>();
    return *commands_;
}

std::string QVConnectionManager::statusMessage() const {
    return std::string("Connection is ") + stateName(state_) + " - Uplink socket is " +
           (uplinkClient_ && uplinkClient_->connected() ? "CONNECTED" : "NOT CONNECTED");
}

// --- the machine ------------------------------------------------------------------------------

void QVConnectionManager::gotoState(State s) {
    // Asking for the current state does nothing, so its entry action is not run a second time.
    if (s == state_) return;
    platform::logInfo("QVConnectionManager - goToState : %s --> %s", stateName(state_), stateName(s));
    // Leaving ERROR by any way other than the alert's button closes the alert. Index -1 clears the
    // shown flag without acting as a tap; a real tap has cleared the flag already, so it does not
    // come through here.
    if (state_ == ERROR && alertShown_) {
        platform::logInfo("Dismissing alertView...");
        if (auto p = QVConnectionManagerHost::alertPresenter().lock()) p->dismissAlert();
        alertViewClickedButtonAtIndex(-1);
    }
    // KICKED_OUT is final for this machine; the way on is restartGame(), called from the alert's
    // button.
    if (state_ == KICKED_OUT) {
        platform::logInfo("Can't move away of KICKED OUT!");
        return;
    }
    // The entry action runs while the state still reads the old one.
    enterState(s);
    // Assigned after the entry action, so a state change made from inside that action would be
    // overwritten here. Entry actions must leave further moves to later callbacks.
    state_ = s;
    // Needs the new state, since it starts or stops the sync timer by looking at state_.
    handleSyncTimerState();
}

void QVConnectionManager::enterState(State s) {
    auto self = sharedAs<QVConnectionManager>();
    switch (s) {
        case NOT_CONNECTED:
            break;
        case WAITING_FOR_TOKEN:
            // The reply comes back through the serviceDidFinishUplinkSubscribe callbacks, which
            // store the connection details and go on to CONNECTING, or count a failure.
            commands().sendUplinkSubscribe(self);
            break;
        case CONNECTING: {
            auto props = properties();
            const double heartbeat = props ? props->clientUplinkHeartbeatTime() : 0;
            if (uplinkInfo_) uplinkClient_->connect(*uplinkInfo_, heartbeat);
            else uplinkClient_->connect(XKUplinkInfo(), heartbeat);
            break;
        }
        case STARTING: {
            // The list is moved out before the calls, so each registration is notified once, and a
            // delegate that registers again while being called waits for the next start.
            auto delegates = std::move(startDelegates_);
            startDelegates_ = {};
            delegates.makeObjectsPerformSelector(&QVConnectionManagerStartProtocol::connectionManagerDidStart);
            // Its outcome, good or bad, is what takes the machine from STARTING to IDLE.
            commands().sendPlayerSync(self);
            break;
        }
        case WAITING_FOR_SYNC:
            commands().sendPlayerSync(self);
            break;
        case IDLE: {
            // Commands that failed while the connection was in trouble are settled before anyone
            // is told that the sync is done.
            retryCommands();
            auto delegates = std::move(syncDelegates_);
            syncDelegates_ = {};
            delegates.makeObjectsPerformSelector(&QVConnectionManagerSyncProtocol::connectionManagerDidSync);
            // Cleared here and not when the uplink opens, so a connection that opens but drops
            // before its first sync still uses up attempts.
            reconnectionAttempts_ = 0;
            stopReconnectionTimer();
            break;
        }
        case ERROR:
            errorEntry();
            break;
        case UPLINK_DOWN:
            // The order matters: reset() stops any reconnection timer, so it must come before the
            // new one is started, and the delay is worked out from the count just raised.
            reset();
            ++reconnectionAttempts_;
            startReconnectionTimer();
            break;
        case WAITING_FOR_UPLINK:
            // Only reports the wait; the timer started on entering UPLINK_DOWN is what ends it.
            platform::logInfo("Waiting for uplink in %.01f sec...", reconnectionTimer_ ? reconnectionTimer_->secondsUntilCompletion() : 0.0);
            break;
        case GAME_DOWN:
            platform::logInfo("GAME DOWN!");
            // No retry is scheduled here, so the manager stays put until something else asks for a
            // new state.
            reset();
            break;
        case APP_INACTIVE:
            // Closes the socket but keeps the rest of the connection data; becoming active again
            // asks for a new token anyway.
            uplinkClient_->shutdown();
            break;
        case KICKED_OUT:
            platform::logInfo("KICKED OUT!");
            // Shows the text in refusal_ when there is one, so commandRefused() has to store it
            // before asking for this state.
            showAlertViewWithError(KICKED_OUT_ERROR);
            reset();
            break;
    }
}

void QVConnectionManager::errorEntry() {
    const ErrorCode e = lastError_;
    platform::logInfo("%s (%s)", errorToString(e), errorToMessage(e));
    // An alert leaves the next step to the player, while the two branches after it retry by
    // themselves. An error that fits none of them leaves the manager in ERROR.
    if (shouldShowAlertViewForError(e)) {
        showAlertViewWithError(e);
    } else if (shouldSilentlyRetryToGetUplinkTokenForError(e)) {
        platform::logInfo("Will retry to get token in %.1f", kSilentRetryDelay);
        std::weak_ptr<QVConnectionManager> weak = sharedAs<QVConnectionManager>();
        // Cancelling first keeps at most one retry pending, since both kinds of retry share this
        // handle.
        silentRetry_.cancel();
        silentRetry_ = platform::MainLoop::main().after(kSilentRetryDelay, [weak] {
            if (auto s = weak.lock()) s->retryGetToken();
        });
    } else if (e == STARTUP_NOT_COMPLETE) {
        // Nothing else would move the manager on: ask again once the start-up may have finished.
        platform::logInfo("Will retry to get token in %.1f", reconnectionTime_);
        std::weak_ptr<QVConnectionManager> weak = sharedAs<QVConnectionManager>();
        silentRetry_.cancel();
        silentRetry_ = platform::MainLoop::main().after(reconnectionTime_, [weak] {
            if (auto s = weak.lock()) s->retryGetToken();
        });
    }
    // Must follow the tests above, which compare the count with its maximum to choose the way on.
    // From here the next try starts with a full set of attempts.
    reconnectionAttempts_ = 0;
    reset();
}

void QVConnectionManager::reset() {
    // Stops both timers, closes the socket and drops the connection details, so the next
    // connection needs new ones. The state is left alone, which is why callers pair this with a
    // state change.
    stopSyncTimer();
    stopReconnectionTimer();
    uplinkClient_->shutdown();
    uplinkInfo_.reset();
}

void QVConnectionManager::gotoError(ErrorCode e) {
    if (state_ == KICKED_OUT) return;
    // Stored first because the entry action of ERROR reads it. When the state is already ERROR the
    // value changes but the entry action does not run again.
    lastError_ = e;
    gotoState(ERROR);
}

void QVConnectionManager::handleUplinkError(ErrorCode e) {
    if (state_ == KICKED_OUT) {
        platform::logInfo("QVConnectionManager : %s ignored while KICKED OUT", errorToString(e));
        return;
    }
    if (e == KICKED_OUT_ERROR) {
        gotoState(KICKED_OUT);
        return;
    }
    // With a maximum of 5, the first five failures in a row each schedule a reconnection and the
    // sixth ends in ERROR.
    if (reconnectionAttempts_ >= maxReconnectionAttempts_) {
        gotoError(e);
        return;
    }
    lastError_ = e;
    // UPLINK_DOWN does the work and WAITING_FOR_UPLINK is where the machine rests. Moving on at
    // once lets the next failure enter UPLINK_DOWN again, which gotoState() would otherwise ignore
    // as no change.
    gotoState(UPLINK_DOWN);
    gotoState(WAITING_FOR_UPLINK);
}

void QVConnectionManager::retryGetToken() {
    platform::logInfo("retryGetToken (current state is %s)", stateName(state_));
    // The retry is delayed, so the machine may have moved on in the meantime; then nothing is
    // done.
    if (state_ == ERROR) gotoState(WAITING_FOR_TOKEN);
}

void QVConnectionManager::startWithUplinkInfo(const std::optional<Value>& info) {
    uplinkInfo_.reset();
    platform::logInfo("startWithUplinkInfo : %s\n", info ? XKJsonEncoder::jsonEncodedData(*info).c_str() : "(null)");
    // Details supplied by the caller make the subscribe request unnecessary, so the machine goes
    // directly to CONNECTING.
    if (info && !info->isNull()) {
        uplinkInfo_ = XKUplinkInfo::initWithDictionary(replaceLocalhostForDebugIfNeeded(*info));
        gotoState(CONNECTING);
        return;
    }
    if (RGGameInformation::sharedInstance()->isStartupComplete()) {
        uplinkClient_->shutdown();
        gotoState(WAITING_FOR_TOKEN);
    } else {
        // Starting too early counts as an uplink failure, so it is tried again on the reconnection
        // timer and uses up attempts like the others.
        handleUplinkError(STARTUP_NOT_COMPLETE);
    }
}

void QVConnectionManager::startWithDelegate(const std::shared_ptr<QVConnectionManagerStartProtocol>& delegate,
                                            const std::optional<Value>& uplinkInfo) {
    // Registered before the start so that it is already listed when STARTING is entered.
    if (delegate) startDelegates_.addObject(delegate);
    startWithUplinkInfo(uplinkInfo);
}

void QVConnectionManager::syncNowWithDelegate(const std::shared_ptr<QVConnectionManagerSyncProtocol>& delegate) {
    // The delegate is kept even when no sync can begin now; it is told the next time IDLE is
    // entered.
    if (delegate) syncDelegates_.addObject(delegate);
    sync();
}

void QVConnectionManager::sync() {
    // Outside IDLE a sync is either under way or follows once the uplink is open, so the request
    // is dropped here.
    if (state_ == IDLE && isNetworkReachable()) gotoState(WAITING_FOR_SYNC);
}

void QVConnectionManager::setSyncAutomatically(bool on) {
    syncAutomatically_ = on;
    handleSyncTimerState();
}

// --- timers -----------------------------------------------------------------------------------

void QVConnectionManager::handleSyncTimerState() {
    // The timer exists only in IDLE with automatic sync on. Each sync leaves IDLE and returns to
    // it, so a fresh interval begins when the sync ends.
    if (state_ == IDLE && syncAutomatically_) {
        if (!syncTimer_) startSyncTimer();
    } else {
        stopSyncTimer();
    }
}

void QVConnectionManager::startSyncTimer() {
    if (!timerManager_) return;
    auto props = properties();
    double interval = props ? props->playerSyncInterval().value_or(0.0) : 0.0;
    // Written as a negated test so that NaN, like a missing or too short interval, falls back to
    // the minimum.
    if (!(interval >= kMinimumSyncInterval)) interval = kMinimumSyncInterval;
    syncTimer_ = timerManager_->addEventByTimeInterval(interval, std::weak_ptr<QVTimerManagerProtocol>(sharedAs<QVConnectionManager>()));
}

void QVConnectionManager::stopSyncTimer() {
    if (syncTimer_ && timerManager_) timerManager_->cancelTimerEvent(syncTimer_);
    syncTimer_.reset();
}

void QVConnectionManager::startReconnectionTimer() {
    stopReconnectionTimer();
    auto props = properties();
    const bool exponential = props && props->clientUplinkUseExponentialBackoff();
    const int k = reconnectionAttempts_;
    // With backoff the factor grows as 0.5, 1.5, 3.5 for attempts 1, 2, 3; a base time of 5
    // seconds gives 2.5, 7.5 and 17.5. Without it each wait is the base time.
    const double f = exponential ? (std::pow(2.0, k) - 1.0) * 0.5 : 1.0;
    const double delay = f * reconnectionTime_;
    if (timerManager_)
        reconnectionTimer_ = timerManager_->addEventByTimeInterval(delay, std::weak_ptr<QVTimerManagerProtocol>(sharedAs<QVConnectionManager>()));
    platform::logInfo("Reconnecting in %.01f sec (%s backoff is %.2f), attempt %d of %d due to %s", delay, exponential ? "EXPONENTIAL" : "LINEAR",
                      f, k, maxReconnectionAttempts_, errorToString(lastError_));
}

void QVConnectionManager::stopReconnectionTimer() {
    if (reconnectionTimer_ && timerManager_) timerManager_->cancelTimerEvent(reconnectionTimer_);
    reconnectionTimer_.reset();
}

void QVConnectionManager::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    // Timers are told apart by comparing with the stored handles, so an event from a timer already
    // replaced or stopped matches neither and is ignored. The handle is cleared before acting, so
    // the finished timer is not cancelled again.
    if (timer && timer == syncTimer_) {
        syncTimer_.reset();
        sync();
    } else if (timer && timer == reconnectionTimer_) {
        reconnectionTimer_.reset();
        if (isNetworkReachable()) gotoState(WAITING_FOR_TOKEN);
        else handleUplinkError(lastError_);
    }
}

// --- errors and alerts ------------------------------------------------------------------------

bool QVConnectionManager::shouldShowAlertViewForError(ErrorCode e) const {
    // Command failures concern something the player did and are shown at once. A failed subscribe
    // is shown only after the automatic attempts are used up.
    if (e == COMMAND_FAILED || e == COMMAND_TIMEOUT) return true;
    if (e == SUBSCRIBE_ERROR) return reconnectionAttempts_ >= maxReconnectionAttempts_;
    return false;
}

bool QVConnectionManager::shouldSilentlyRetryToGetUplinkTokenForError(ErrorCode e) const {
    // Tests a range of numbers, so the uplink errors from UPLINK_TIMEOUT to UPLINK_CLOSED must
    // stay next to each other in the enum.
    return e >= UPLINK_TIMEOUT && e <= UPLINK_CLOSED && reconnectionAttempts_ >= maxReconnectionAttempts_;
}

void QVConnectionManager::showAlertViewWithError(ErrorCode e) {
    auto presenter = QVConnectionManagerHost::alertPresenter().lock();
    // An alert still open is closed first, so that two are not on screen together.
    if (alertShown_ && presenter) presenter->dismissAlert();
    alertShown_ = true;
    const bool kicked = e == KICKED_OUT_ERROR;
    const std::string message = kicked && !refusal_.empty() ? refusal_ : std::string(errorToMessage(e));
    if (presenter) presenter->showAlert(kicked ? "Login Error!" : "Connection error!", message, kicked ? "Restart" : "Reconnect");
}

void QVConnectionManager::alertViewClickedButtonAtIndex(int index) {
    // A second tap finds the flag cleared and does nothing. The flag is cleared before any state
    // change, so that leaving ERROR does not try to dismiss the same alert.
    if (!alertShown_) return;
    platform::logInfo("alertView button tapped : %d", index);
    alertShown_ = false;
    if (index < 0) return;
    // gotoState() refuses to leave KICKED_OUT, so the button restarts the game instead of
    // reconnecting.
    if (state_ == KICKED_OUT) {
        if (auto g = QVConnectionManagerHost::game().lock()) g->restartGame();
        return;
    }
    gotoState(WAITING_FOR_TOKEN);
}

// --- the command road's side ------------------------------------------------------------------

void QVConnectionManager::gameDidGoDown() { gotoState(GAME_DOWN); }

void QVConnectionManager::commandFailed(const std::shared_ptr<QVCommand>& c, int reason) {
    if (!c) return;
    // The manager's own sync and subscribe commands are told apart from game commands because they
    // are never put on the retry list: the state machine sends them again itself.
    const bool isSync = std::dynamic_pointer_cast<QVPlayerSyncCommand>(c) != nullptr;
    const bool isSubscribe = std::dynamic_pointer_cast<QVUplinkSubscribeCommand>(c) != nullptr;
    if (state_ == GAME_DOWN) {
        // Not kept while the game is down, but a game command's target hears, so its overlay
        // comes down. The manager's own two commands have nothing waiting on them.
        if (!isSync && !isSubscribe) c->cancel();
        return;
    }
    // The command's target is told, but the connection state stays as it is and no alert appears.
    if (c->shouldSuppressErrors()) {
        c->cancel();
        return;
    }
    // Kept before the move to ERROR; the list is worked through when IDLE is next entered.
    if (!isSync && !isSubscribe) failedCommands_.push_back(c);
    if (isSync) {
        // A failed sync ends the wait just as a good one does, so it does not hold up the
        // connection; the next interval tries again when automatic sync is on.
        if (state_ == STARTING || state_ == WAITING_FOR_SYNC) gotoState(IDLE);
    } else if (isSubscribe) {
        handleUplinkError(SUBSCRIBE_ERROR);
    } else {
        // Reason 0 stands for a timeout, and any other value for an error answer.
        gotoError(reason ? COMMAND_FAILED : COMMAND_TIMEOUT);
    }
}

void QVConnectionManager::commandRefused(const std::shared_ptr<QVCommand>& c, const platform::Error& error) {
    // The server's own "status" text is preferred when it is a non-empty string; otherwise the
    // error's description is shown.
    const Value* status = error.userInfo.find("status");
    const std::string text = status && status->isString() && !status->string().empty() ? status->string() : error.localizedDescription();
    platform::logWarning("QVConnectionManager : command refused (%s)", text.c_str());
    // Retrying or reconnecting would be refused again: the target hears at once, and the player
    // is told why and offered the one way on, a new log-in.
    if (c) c->cancel();
    if (state_ == GAME_DOWN || state_ == KICKED_OUT) return;
    // Stored before the state change, because entering KICKED_OUT shows the alert that uses it.
    refusal_ = text;
    gotoState(KICKED_OUT);
}

void QVConnectionManager::retryCommands() {
    // Working on a moved-out list means a command that fails again during its retry joins the
    // fresh list and waits for the next IDLE, instead of being retried endlessly in this loop.
    auto list = std::move(failedCommands_);
    failedCommands_.clear();
    for (auto& c : list) {
        if (c->shouldRetryOnError()) c->retry();
        else c->cancel();
    }
}

// --- callbacks --------------------------------------------------------------------------------

void QVConnectionManager::serviceDidFinishUplinkSubscribeWithResult(const Value& result) {
    const Value info = replaceLocalhostForDebugIfNeeded(result);
    // Stored before the event and the state change: listeners hear of the new details first, and
    // CONNECTING then reads them from this field.
    uplinkInfo_ = XKUplinkInfo::initWithDictionary(info);
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgUplinkInfoChangedEvent::initWithUplinkInfo(uplinkInfo_));
    gotoState(CONNECTING);
}

void QVConnectionManager::serviceDidFinishUplinkSubscribeWithError(const std::string& reason) {
    platform::logInfo("Uplink subscribe failed: %s", reason.c_str());
    uplinkInfo_.reset();
    handleUplinkError(SUBSCRIBE_ERROR);
}

void QVConnectionManager::serviceDidFinishPlayerSync() {
    // A reply that arrives in another state, for example after the uplink has dropped, is ignored,
    // so a late sync cannot bring the machine to IDLE without a connection.
    if (state_ == STARTING || state_ == WAITING_FOR_SYNC) gotoState(IDLE);
}

void QVConnectionManager::serviceDidFinishPlayerSyncWithError(const std::string&) { serviceDidFinishPlayerSync(); }

// An accepted subscription leads to the first sync. The failures below it all go through
// handleUplinkError(), so they share one attempt count and differ only in the error recorded.
void QVConnectionManager::uplinkClientSubscribed() { gotoState(STARTING); }
void QVConnectionManager::uplinkClientTimeout() { handleUplinkError(UPLINK_TIMEOUT); }
void QVConnectionManager::uplinkClientUnauthorized(const Value&) { handleUplinkError(UPLINK_UNAUTHORIZED); }
void QVConnectionManager::uplinkClientForbidden(const Value&) { handleUplinkError(UPLINK_FORBIDDEN); }
void QVConnectionManager::uplinkClientDidFailWithError(const platform::Error&) { handleUplinkError(UPLINK_FAILED); }
void QVConnectionManager::uplinkClientDidCloseWithCode(std::int64_t, const std::string&) { handleUplinkError(UPLINK_CLOSED); }
// Goes directly to the final state, without using the reconnection attempts.
void QVConnectionManager::uplinkClientKickedOut(const Value&) { gotoState(KICKED_OUT); }

// --- application and network ------------------------------------------------------------------

void QVConnectionManager::onApplicationWillResignActive() {
    // A manager that was never started stays in NOT_CONNECTED, so returning to the application
    // does not start a connection nobody asked for.
    if (state_ != NOT_CONNECTED) gotoState(APP_INACTIVE);
}

void QVConnectionManager::onApplicationDidBecomeActive() {
    // The socket was closed on the way out, so the whole sequence starts again from the token.
    if (state_ == APP_INACTIVE) gotoState(WAITING_FOR_TOKEN);
}

void QVConnectionManager::handleNetworkChange() {
    // The network coming back only gets logged; reconnecting is left to the reconnection timer,
    // which checks reachability when it fires.
    if (isNetworkReachable()) {
        platform::logInfo("Network is reachable again!");
        return;
    }
    platform::logInfo("Network is not reachable anymore!");
    auto props = properties();
    uplinkClient_->updateHeartbeatTime(props ? props->clientUplinkHeartbeatTime() : 0);
}

void QVConnectionManager::updateChatChannels() {
    // A new set of channels takes a new subscription, so a connection at rest is dropped and built
    // up again from the token.
    if (state_ == IDLE && isNetworkReachable()) {
        reset();
        gotoState(WAITING_FOR_TOKEN);
        // Clearing the flag makes a retry that is still pending do nothing when it fires.
        resubscribeChatChannelsScheduled_ = false;
        return;
    }
    // One pending retry covers any number of requests made while the machine is busy.
    if (resubscribeChatChannelsScheduled_) return;
    resubscribeChatChannelsScheduled_ = true;
    std::weak_ptr<QVConnectionManager> weak = sharedAs<QVConnectionManager>();
    chatRetry_ = platform::MainLoop::main().after(kChatChannelRetryDelay, [weak] {
        if (auto s = weak.lock()) s->onRetryUpdateChatChannels();
    });
}

void QVConnectionManager::onRetryUpdateChatChannels() {
    if (!resubscribeChatChannelsScheduled_) return;
    // Cleared before the call; otherwise updateChatChannels() would take a retry to be pending
    // still and would not schedule the next one.
    resubscribeChatChannelsScheduled_ = false;
    updateChatChannels();
}

// --- local host rewrite -----------------------------------------------------------------------

std::optional<std::string> QVConnectionManager::hostnameFromApplictionURL(const std::string& url) {
    // Takes the host out of a URL by cutting away, in turn, the scheme, everything from the path
    // on, any user part and the port: an authority of "box:8080" gives "box". A URL without "://"
    // gives nullopt.
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    std::string authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    // A bracketed IPv6 host contains colons itself, so it is cut at the closing bracket and not at
    // the first colon. The brackets stay part of the result.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (!xkIsBareHostName(host)) return std::nullopt;
    return host;
}

Value QVConnectionManager::replaceLocalhostForDebugIfNeeded(const Value& d) {
    // Rewrites only a stream whose hostname is exactly "localhost", which on a device would mean
    // the device itself, and puts in the host of the configured server. Any other input comes back
    // unchanged, as it does when no host can be found.
    const Value* stream = d.isDictionary() ? d.find("stream") : nullptr;
    if (!stream || !stream->isDictionary()) return d;
    const Value* host = stream->find("hostname");
    if (!host || !host->isString() || host->string() != "localhost") return d;
    auto base = XKServerConfig::sharedInstance().baseServerURL();
    auto h = base ? hostnameFromApplictionURL(*base) : std::nullopt;
    if (!h) return d;
    platform::logInfo("\"%s\"", h->c_str());
    // The nested dictionary is copied, changed and put into a copy of the outer one, so the
    // caller's value is untouched and the other keys are kept.
    platform::Dictionary newStream = stream->dictionary();
    newStream.set("hostname", Value(*h));
    platform::Dictionary copy = d.dictionary();
    copy.set("stream", Value(std::move(newStream)));
    return Value(std::move(copy));
}

// --- routing of pushed content ----------------------------------------------------------------

void QVConnectionManager::addUplinkDelegate(const std::shared_ptr<QVConnectionManagerUplinkProtocol>& d) {
    if (d) uplinkDelegates_.addObject(d);
}

void QVConnectionManager::removeUplinkDelegate(const std::shared_ptr<QVConnectionManagerUplinkProtocol>& d) {
    if (d) uplinkDelegates_.removeObject(d);
}

void QVConnectionManager::registerUplinkServerMessage(const std::string& name, ServerMessageHandler handler) {
    // There is one handler for each name; registering a name again replaces the earlier handler.
    serverMessageHandlers_[name] = std::move(handler);
}

// Takes the same path as a pushed result, so it needs the same wrapping dictionary with a
// "payload" inside.
void QVConnectionManager::sendUplinkTutorialServiceResult(const Value& message) { uplinkClientReceivedServiceResult(message); }

void QVConnectionManager::uplinkClientReceivedServiceResult(const Value& m) {
    // Delegates receive the inner payload, not the envelope. A message of the wrong shape is
    // dropped here, so they can count on a dictionary.
    const Value* p = m.isDictionary() ? m.find("payload") : nullptr;
    if (!p || !p->isDictionary()) {
        platform::logWarning("QVConnectionManager : service result without a dictionary payload dropped");
        return;
    }
    uplinkDelegates_.makeObjectsPerformSelector(&QVConnectionManagerUplinkProtocol::connectionManagerDidReceiveUplinkServiceResult, *p);
}

void QVConnectionManager::uplinkClientReceivedChatMessage(const Value& m) {
    const Value* p = m.isDictionary() ? m.find("payload") : nullptr;
    if (!p || !p->isDictionary()) {
        platform::logWarning("QVConnectionManager : chat message without a dictionary payload dropped");
        return;
    }
    uplinkDelegates_.makeObjectsPerformSelector(&QVConnectionManagerUplinkProtocol::connectionManagerDidReceiveUplinkChatMessage, *p);
}

void QVConnectionManager::uplinkClientReceivedServerMessage(const Value& m) {
    const Value* p = m.isDictionary() ? m.find("payload") : nullptr;
    if (!p || !p->isArray()) {
        platform::logWarning("QVConnectionManager : server message without an array payload dropped");
        return;
    }
    const Value payload = *p;  // handlers may replace what the message refers to
    for (const Value& entry : payload.array()) {
        if (!entry.isDictionary()) continue;
        // Delegates see each dictionary entry, even one without a usable name; the handler
        // registered for the name runs after them.
        uplinkDelegates_.makeObjectsPerformSelector(&QVConnectionManagerUplinkProtocol::connectionManagerDidReceiveUplinkServerMessage, entry);
        const Value* name = entry.find("message");
        if (!name || !name->isString()) continue;
        auto it = serverMessageHandlers_.find(name->string());
        if (it == serverMessageHandlers_.end() || !it->second) {
            platform::logInfo("QVConnectionManager : no handler for server message %s", name->string().c_str());
            continue;
        }
        const Value* data = entry.find("data");
        // The handler is copied before the call, so one that registers a replacement under its own
        // name does not destroy the function that is running.
        auto handler = it->second;
        // Data that is missing or not a dictionary reaches the handler as nullopt, so handlers
        // must accept a message without data.
        handler(data && data->isDictionary() ? std::optional<Value>(*data) : std::nullopt);
    }
}

void QVConnectionManager::uplinkClientReceivedServerObject(const Value& m) {
    const Value* p = m.isDictionary() ? m.find("payload") : nullptr;
    if (!p || !p->isArray()) {
        platform::logWarning("QVConnectionManager : server object without an array payload dropped");
        return;
    }
    // A copy keeps the entries valid while the delegates run, even if one of them changes what the
    // message refers to.
    const Value payload = *p;
    for (const Value& entry : payload.array()) {
        if (!entry.isDictionary()) continue;
        uplinkDelegates_.makeObjectsPerformSelector(&QVConnectionManagerUplinkProtocol::connectionManagerDidReceiveUplinkServerObject, entry);
    }
}

// --- chat channels ----------------------------------------------------------------------------

std::optional<std::string> QVConnectionManager::chatWorldChannel() const {
    // Without a game the world number is 0, so this always gives a name. The "/world" start is
    // what QVChatModel::isWorldChannel() looks for.
    auto g = QVConnectionManagerHost::game().lock();
    return "/world_" + std::to_string(g ? g->localPlayerWorldId() : 0);
}

std::optional<std::string> QVConnectionManager::chatGuildChannel() const {
    // No game or no guild means no guild channel, and callers must handle nullopt. The "/guild"
    // start matches the test in QVChatModel::isGuildChannel().
    auto g = QVConnectionManagerHost::game().lock();
    if (!g || !g->localPlayerHasGuild()) return std::nullopt;
    return "/guild_" + g->localPlayerGuildId();
}
