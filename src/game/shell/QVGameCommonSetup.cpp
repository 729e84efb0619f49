// What the game object makes and undoes: its managers, camera, overlay layers and dialog layer.
// It sits with the game on top, because it makes the views and the log-in of the levels above
// the game object's interface.
#include "game/session/QVGameCommon.h"

#include "game/shell/QVFPSMeter.h"
#include "game/map/QVCamera.h"
#include "game/model/QVBattleReportList.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVNotificationManager.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVLoginController.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVMainView.h"
#include "game/ui/QVOverlayView.h"
#include "kit/QVTimerManager.h"
#include "kit/UIDeviceHardware.h"
#include "kit/ui/XKDialog.h"

// One store of battle reports per game object: a restart starts with an empty one.
QVGameCommon::QVGameCommon() : battleReportList_(QVBattleReportList::create()) {}

QVGameCommon::~QVGameCommon() { releaseCommon(); }

float QVGameCommon::FPS() const { return fpsMeter_ ? fpsMeter_->FPS() : 0; }

void QVGameCommon::initCommon(const std::shared_ptr<platform::ui::View>& rootView, platform::InterfaceOrientation orientation) {
    auto self = std::static_pointer_cast<QVGameCommon>(shared_from_this());
    setSharedInstance(self);

    // The connection manager runs its timers on this game's timer manager, so that one exists
    // and is installed first.
    notificationManager_ = QVNotificationManager::create();
    timerManager_ = QVTimerManager::create();
    QVTimerManager::setTimerManager(timerManager_);
    connectionManager_ = QVConnectionManager::create(timerManager_);
    chatManager_ = QVChatManager::create(connectionManager_);
    QVChatManager::setSharedInstance(chatManager_);
    loginController_ = QVLoginController::create();
    connectionManager_->addUplinkDelegate(self);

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

    hooks_ = QVGameHooks::install(self);
    notificationManager_->setGame(hooks_);
    QVUserInfo::registerClasses();
    QVUserInfo::installMetadataHandlers();
}

void QVGameCommon::releaseCommon() {
    if (released_) return;
    released_ = true;
    // The connection manager goes with the game object, and its uplink delegate list with it.
    timerManager_.reset();
    if (connectionManager_ && chatManager_) connectionManager_->removeUplinkDelegate(chatManager_);
    chatManager_.reset();
    for (const auto& layer : {overlayView_, alertOverlayView_, floatingOverlayView_, tutorialOverlayView_, goalShowMeOverlayView_}) {
        if (layer) layer->removeFromSuperview();
    }
    if (dialogView_) dialogView_->removeFromSuperview();
    if (blockingViewController_ && blockingViewController_->view()) blockingViewController_->view()->removeFromSuperview();
    XKDialogManager::sharedDialogManager()->setParentView(nullptr);
}

std::vector<std::shared_ptr<platform::ui::View>> QVGameCommon::topLevelViewsOrderedByLevel() const {
    std::vector<std::shared_ptr<platform::ui::View>> views;
    const auto& dialogs = XKDialogManager::sharedDialogManager()->activeDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->isViewLoaded()) views.push_back((*it)->view());
    if (tutorialOverlayView_) views.push_back(tutorialOverlayView_);
    return views;
}
