/*
 * Runs the part of the game that needs no stage: the shared instance, the first-run check, the
 * frame step and the routing of uplink results. The frame step moves the timers, asks once for the
 * chat histories when the start-up conditions hold, logs a pending game start and then sends the
 * two pre-render events. Player sync depends on an enable flag and a disable count, and each
 * change of either is passed on to the connection manager.
 */
#include "game/session/QVGameCommon.h"

#include <filesystem>
#include <mutex>

#include "game/core/QVShellEvents.h"
#include "game/core/QVStartupTimeLogger.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVNotificationManager.h"
#include "kit/QVTimerManager.h"
#include "kit/UIDeviceHardware.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVGameCommon, platform::Object)

namespace {
// Item descriptions name values only the game knows (its expansions, its buildings).
const bool gItemDescriptionsResolved = [] {
    // The initialiser runs for its side effect, installing the resolver before the game exists.
    // The game is looked up at each call, so the resolver follows a restart, and without a game
    // the text comes back unchanged.
    QVItemStaticObject::descriptionResolver() = [](const std::string& text, std::int32_t itemId) {
        auto game = QVGameCommon::sharedInstance();
        return game ? game->resolveItemDescription(text, itemId) : text;
    };
    return true;
}();
}  // namespace

namespace {
// Weak, so that this global doesn't keep a released game alive; lock() then gives null.
std::weak_ptr<QVGameCommon>& sharedGame() {
    static std::weak_ptr<QVGameCommon> game;
    return game;
}

std::once_flag gFirstRunOnce;
bool gFirstRun = false;
}  // namespace

std::shared_ptr<QVGameCommon> QVGameCommon::sharedInstance() { return sharedGame().lock(); }
void QVGameCommon::setSharedInstance(const std::shared_ptr<QVGameCommon>& game) { sharedGame() = game; }

std::function<void(const std::shared_ptr<QVBattleReport>&)>& QVGameCommon::battleReplayer() {
    static std::function<void(const std::shared_ptr<QVBattleReport>&)> replayer;
    return replayer;
}

// Decided once, before anything has written the global store: the process entry asks first.
bool QVGameCommon::isFirstRun() {
    std::call_once(gFirstRunOnce, [] {
        std::error_code ec;
        // With the error-code overload a failed check reads as "not there" and counts as a first
        // run instead of throwing.
        gFirstRun = !std::filesystem::exists(platform::Paths::documents() / XKGlobalStorageManager::kFileName, ec);
    });
    return gFirstRun;
}

void QVGameCommon::setFirstRunForTesting(bool firstRun) {
    // Uses up the once flag first; otherwise the first later isFirstRun() would look at the disk
    // and overwrite the test's value.
    isFirstRun();
    gFirstRun = firstRun;
}

bool QVGameCommon::isStartupComplete() const { return RGGameInformation::sharedInstance()->isStartupComplete(); }

bool QVGameCommon::isTutorialComplete() const {
    // Without user info the tutorial counts as unfinished, which also holds back the history
    // requests.
    auto info = QVUserInfo::sharedInstance();
    return info && info->isTutorialComplete;
}

void QVGameCommon::start() {
    // The social-network manager arrives with the social issue; nothing else starts here.
}

void QVGameCommon::advanceTime(double seconds) {
    if (timerManager_) timerManager_->advanceTime(seconds);

    auto props = QVSharedGameProperties::sharedInstance();
    // Start-up is marked complete before the load-game reply reaches the model; a history asked
    // for earlier would come back before the ignore list that filters it.
    const bool ready = isStartupComplete() && isTutorialComplete() && loadGameReplyApplied_;
    if (props && props->enableChatHistory && !requestedChatHistory_ && ready) {
        // Set before the request, so the following frames don't repeat it.
        requestedChatHistory_ = true;
        if (auto chat = QVChatManager::sharedInstance()) chat->getChatHistory();
    }
    // The inbox needs both whisper switches and keeps its own flag, so it doesn't depend on the
    // chat history being enabled.
    if (props && props->enableChatWhisper && props->enableChatWhisperHistory && !requestedInboxMessages_ && ready) {
        requestedInboxMessages_ = true;
        if (auto chat = QVChatManager::sharedInstance()) chat->getInboxMessages();
    }
    if (logGameStartOnNextUpdate_) logGameStart();

    auto& broadcaster = QVBroadcaster::sharedInstance();
    // Both events carry the same seconds; what listens to the first has finished its work before
    // the second goes out.
    broadcaster.dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(seconds));
    broadcaster.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(seconds));
}

void QVGameCommon::logGameStart() {
    auto logger = QVStartupTimeLogger::sharedInstance();
    // Stamped before startupTimes() is read below.
    logger->logStartupTimeForEvent("game_started");
    platform::Dictionary extra;
    extra.set("first_launch", Value(isFirstRun() ? "1" : "0"));
    for (const auto& [key, value] : logger->startupTimes()) extra.set(key, value);
    extra.set("user_id", Value(QVUserInfo::userId()));
    XKLogger::logMessage("game_started", "GAME_START", extra);
    // Cleared here, so one request gives one log entry.
    logGameStartOnNextUpdate_ = false;
}

void QVGameCommon::handlePlayerSyncStateChange() {
    // Disables nest: after two pushes and one pop the count is 1 and sync stays off; the second
    // pop brings it to 0, and sync comes on if enablePlayerSync() has been called.
    if (connectionManager_) connectionManager_->setSyncAutomatically(playerSyncDisabledRefCount_ <= 0 && playerSyncEnabled_);
}

void QVGameCommon::playerSyncDisablePush() {
    ++playerSyncDisabledRefCount_;
    handlePlayerSyncStateChange();
}

void QVGameCommon::playerSyncDisablePop() {
    --playerSyncDisabledRefCount_;
    handlePlayerSyncStateChange();
}

void QVGameCommon::enablePlayerSync() {
    playerSyncEnabled_ = true;
    handlePlayerSyncStateChange();
}

// Named messages go to the handlers registered for their names.
void QVGameCommon::connectionManagerDidReceiveUplinkServerMessage(const Value&) {}

void QVGameCommon::connectionManagerDidReceiveUplinkServiceResult(const Value& result) {
    // Handled ahead of the responses, and also when the result carries none.
    if (const Value* metadata = result.find("metadata")) {
        if (auto handler = QVMetadataDelegate::sharedInstance()) handler->handleMetadata(*metadata, false);
    }
    const Value* responses = result.find("responses");
    if (!responses || !responses->isArray()) return;
    for (const Value& item : responses->array()) {
        if (!item.isDictionary()) continue;
        // Each item maps names to replies. In {"sync": {...}, "other": {...}} the first goes out
        // as a player sync and the second as an ordinary reply. Entries of another shape are
        // skipped without stopping the rest.
        for (const auto& [key, value] : item.dictionary()) {
            if (!value.isDictionary()) continue;
            QVServicesCommon::handleResponseWithDictionary(value, key == "sync" ? qvservicetype::kPlayerSync : qvservicetype::kOrdinary);
        }
    }
}

void QVGameCommon::connectionManagerDidReceiveUplinkServerObject(const Value& object) {
    // A pushed object is itself one reply, with no list to unpack and no name to tell a sync by.
    QVServicesCommon::handleResponseWithDictionary(object, qvservicetype::kOrdinary);
}

