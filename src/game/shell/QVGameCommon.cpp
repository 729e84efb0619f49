/*
 * Sets up, drives and tears down the base part of the game object. initCommon publishes the object
 * as the shared game, makes its managers, camera and view layers, and installs the hooks that let
 * lower layers ask the game questions. After that, advanceTime carries each frame: timers first,
 * then pending chat requests and the start log, then the two pre-render events. Results arriving
 * over the uplink are passed on to the metadata delegate and the common service handling.
 * Automatic player sync depends on a counter and a flag together, and releaseCommon undoes the
 * setup once.
 */
#include "game/shell/QVGameCommon.h"

#include <filesystem>
#include <mutex>

#include "game/data/QVSharedGameProperties.h"
#include "game/mapview/QVCamera.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVUserInfo.h"
#include "game/shell/QVFPSMeter.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVLoginController.h"
#include "game/shell/QVNotificationManager.h"
#include "game/shell/QVShellEvents.h"
#include "game/shell/QVStartupTimeLogger.h"
#include "game/social/QVChatManager.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVMainView.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKDialog.h"
#include "scenegraph/QVBroadcaster.h"
#include "kit/QVTimerManager.h"
#include "kit/UIDeviceHardware.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVGameCommon, platform::Object)

namespace {
// Held weakly so that this pointer never prolongs the game's life: once the last owner lets go,
// sharedInstance() returns null, and callers must check for that.
std::weak_ptr<QVGameCommon>& sharedGame() {
    static std::weak_ptr<QVGameCommon> game;
    return game;
}

std::once_flag gFirstRunOnce;
bool gFirstRun = false;
}  // namespace

std::shared_ptr<QVGameCommon> QVGameCommon::sharedInstance() { return sharedGame().lock(); }
void QVGameCommon::setSharedInstance(const std::shared_ptr<QVGameCommon>& game) { sharedGame() = game; }

// Decided once, before anything has written the global store: the process entry asks first.
bool QVGameCommon::isFirstRun() {
    // The first answer is kept for the whole process, because the store file may appear later in
    // the same run. The error_code form of exists() does not throw; if the check itself fails it
    // returns false, and the run counts as a first run.
    std::call_once(gFirstRunOnce, [] {
        std::error_code ec;
        gFirstRun = !std::filesystem::exists(platform::Paths::documents() / XKGlobalStorageManager::kFileName, ec);
    });
    return gFirstRun;
}

void QVGameCommon::setFirstRunForTesting(bool firstRun) {
    // Uses up the once flag first; otherwise a later isFirstRun() would run the file check and
    // overwrite the value set here.
    isFirstRun();
    gFirstRun = firstRun;
}

QVGameCommon::QVGameCommon() = default;

QVGameCommon::~QVGameCommon() { releaseCommon(); }

float QVGameCommon::FPS() const { return fpsMeter_ ? fpsMeter_->FPS() : 0; }

bool QVGameCommon::isStartupComplete() const { return RGGameInformation::sharedInstance()->isStartupComplete(); }

// Missing user info counts as an unfinished tutorial, which also holds back the chat requests in
// advanceTime.
bool QVGameCommon::isTutorialComplete() const {
    auto info = QVUserInfo::sharedInstance();
    return info && info->isTutorialComplete;
}

// The object must already be owned by a shared_ptr, so this cannot be called from a constructor:
// shared_from_this() has no owner to share before then.
void QVGameCommon::initCommon(const std::shared_ptr<platform::ui::View>& rootView, platform::InterfaceOrientation orientation) {
    auto self = std::static_pointer_cast<QVGameCommon>(shared_from_this());
    setSharedInstance(self);

    // The connection manager runs its timers on this game's timer manager, so that one exists
    // and is installed first.
    notificationManager_ = QVNotificationManager::create();
    timerManager_ = QVTimerManager::create();
    QVTimerManager::setTimerManager(timerManager_);
    connectionManager_ = QVConnectionManager::create(timerManager_);
    chatManager_ = QVChatManager::create();
    QVChatManager::setSharedInstance(chatManager_);
    loginController_ = QVLoginController::create();
    connectionManager_->addUplinkDelegate(self);

    // Despite its name, the call returns both width and height for the given orientation. The
    // camera and the overlays share this size, while the dialog layer below takes the plain screen
    // size.
    const auto size = QVDeviceInformation::getDeviceWidth(orientation);
    camera_ = QVCamera::initWithScreenWidth(static_cast<float>(size.width), static_cast<float>(size.height));

    const platform::Rect frame{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    overlayView_ = QVOverlayView::create(frame);
    alertOverlayView_ = QVOverlayView::create(frame);
    tutorialOverlayView_ = QVOverlayView::create(frame);
    goalShowMeOverlayView_ = QVOverlayView::create(frame);
    floatingOverlayView_ = QVOverlayView::create(frame);
    blockingViewController_ = QVBlockingViewController::blockingViewController();
    fpsMeter_ = QVFPSMeter::create();

    dialogView_ = QVMainView::create(
        {0, 0, static_cast<double>(QVDeviceInformation::screenWidth()), static_cast<double>(QVDeviceInformation::screenHeight())});
    XKDialogManager::sharedDialogManager()->setParentView(dialogView_);

    rootView_ = rootView;
    if (rootView) {
        // The layers are added from the bottom up, so the order of this list matters: dialogs lie
        // over the general overlay, the tutorial over both, and the blocking view comes last. The
        // casts give the braced list a single element type. Without a root view the layers exist
        // but are attached nowhere.
        for (const std::shared_ptr<platform::ui::View>& layer :
             {std::static_pointer_cast<platform::ui::View>(overlayView_), std::static_pointer_cast<platform::ui::View>(dialogView_),
              std::static_pointer_cast<platform::ui::View>(floatingOverlayView_),
              std::static_pointer_cast<platform::ui::View>(goalShowMeOverlayView_),
              std::static_pointer_cast<platform::ui::View>(tutorialOverlayView_),
              std::static_pointer_cast<platform::ui::View>(alertOverlayView_),
              std::static_pointer_cast<platform::ui::View>(blockingViewController_->view())}) {
            rootView->addSubview(layer);
        }
    }

    // install() reads the blocking view controller from this object, so it has to follow the
    // creation of the views. The hooks are kept in a member because the lower layers do not own
    // them.
    hooks_ = QVGameHooks::install(self);
    notificationManager_->setGame(hooks_);
    QVUserInfo::registerClasses();
    QVUserInfo::installMetadataHandlers();
}

void QVGameCommon::releaseCommon() {
    // An explicit release and the destructor can both come here; the flag turns the second call
    // into a no-op.
    if (released_) return;
    released_ = true;
    // The connection manager goes with the game object, and its uplink delegate list with it.
    timerManager_.reset();
    chatManager_.reset();
    // The null checks matter because the destructor also runs for a game object on which
    // initCommon was never called.
    for (const auto& layer : {overlayView_, alertOverlayView_, floatingOverlayView_, tutorialOverlayView_, goalShowMeOverlayView_}) {
        if (layer) layer->removeFromSuperview();
    }
    if (dialogView_) dialogView_->removeFromSuperview();
    if (blockingViewController_ && blockingViewController_->view()) blockingViewController_->view()->removeFromSuperview();
    // The dialog manager is shared and outlives this object, so it must not keep a layer that has
    // just been detached.
    XKDialogManager::sharedDialogManager()->setParentView(nullptr);
}

void QVGameCommon::start() {
    // The social-network manager arrives with the social issue; nothing else starts here.
}

void QVGameCommon::advanceTime(double seconds) {
    // Timers run before the checks and events below, so whatever they change already counts in
    // this frame. After releaseCommon there is no timer manager and this step is skipped.
    if (timerManager_) timerManager_->advanceTime(seconds);

    auto props = QVSharedGameProperties::sharedInstance();
    const bool ready = isStartupComplete() && isTutorialComplete();
    // Tested every frame until the properties, the start-up and the tutorial are all ready. The
    // flag is set before the request, so later frames do not ask again.
    if (props && props->enableChatHistory && !requestedChatHistory_ && ready) {
        requestedChatHistory_ = true;
        if (auto chat = QVChatManager::sharedInstance()) chat->getChatHistory();
    }
    // Whispers have two switches and both must be on: with whispers enabled but their history
    // disabled, no inbox request goes out.
    if (props && props->enableChatWhisper && props->enableChatWhisperHistory && !requestedInboxMessages_ && ready) {
        requestedInboxMessages_ = true;
        if (auto chat = QVChatManager::sharedInstance()) chat->getInboxMessages();
    }
    if (logGameStartOnNextUpdate_) logGameStart();

    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.dispatchEvent(QVMsgPrePreRenderEvent::initWithSeconds(seconds));
    broadcaster.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(seconds));
}

void QVGameCommon::logGameStart() {
    auto logger = QVStartupTimeLogger::sharedInstance();
    // Recorded before startupTimes() is read below, so that the log entry can include this moment
    // too.
    logger->logStartupTimeForEvent("game_started");
    platform::Dictionary extra;
    extra.set("first_launch", Value(isFirstRun() ? "1" : "0"));
    for (const auto& [key, value] : logger->startupTimes()) extra.set(key, value);
    extra.set("user_id", Value(QVUserInfo::userId()));
    XKLogger::logMessage("game_started", "GAME_START", extra);
    logGameStartOnNextUpdate_ = false;
}

// Sync is automatic only with no open push and with sync enabled. Two pushes and one pop leave the
// counter at 1, so it stays off; the second pop brings 0 and turns it on. Pushes and pops must
// pair up: an extra pop gives -1, and the next push then reaches only 0, which does not stop sync.
void QVGameCommon::handlePlayerSyncStateChange() {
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

// Sets the flag but leaves the counter alone, so with a push still open sync waits for the
// matching pop.
void QVGameCommon::enablePlayerSync() {
    playerSyncEnabled_ = true;
    handlePlayerSyncStateChange();
}

// Named messages go to the handlers registered for their names.
void QVGameCommon::connectionManagerDidReceiveUplinkServerMessage(const Value&) {}

void QVGameCommon::connectionManagerDidReceiveUplinkServiceResult(const Value& result) {
    // Metadata is handled before the responses, and also when the result carries no responses at
    // all.
    if (const Value* metadata = result.find("metadata")) {
        if (auto handler = QVMetadataDelegate::sharedInstance()) handler->handleMetadata(*metadata, false);
    }
    const Value* responses = result.find("responses");
    if (!responses || !responses->isArray()) return;
    for (const Value& item : responses->array()) {
        if (!item.isDictionary()) continue;
        // Each array item maps service names to replies. For [{"sync": {...}}, {"other": {...}}]
        // the first reply is handled as a player sync and the second as an ordinary one. Entries
        // of the wrong type are skipped without stopping the rest.
        for (const auto& [key, value] : item.dictionary()) {
            if (!value.isDictionary()) continue;
            QVServicesCommon::handleResponseWithDictionary(value, key == "sync" ? qvservicetype::kPlayerSync : qvservicetype::kOrdinary);
        }
    }
}

void QVGameCommon::connectionManagerDidReceiveUplinkServerObject(const Value& object) {
    QVServicesCommon::handleResponseWithDictionary(object, qvservicetype::kOrdinary);
}

// Walks the active dialogs backwards and puts the tutorial overlay last: active dialogs A, B, C
// give C, B, A, tutorial. Dialogs whose view is not loaded are left out.
std::vector<std::shared_ptr<platform::ui::View>> QVGameCommon::topLevelViewsOrderedByLevel() const {
    std::vector<std::shared_ptr<platform::ui::View>> views;
    const auto& dialogs = XKDialogManager::sharedDialogManager()->activeDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->isViewLoaded()) views.push_back((*it)->view());
    if (tutorialOverlayView_) views.push_back(tutorialOverlayView_);
    return views;
}
