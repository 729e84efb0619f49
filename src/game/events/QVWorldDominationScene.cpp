/*
 * Drives the war battle field from the local war's delegate calls. On creation the scene adds the
 * HUD, joins the war as a delegate, switches on its info sync and stands up the player's units. A
 * pending battle sends the units marching and disables the HUD's main buttons, and an arriving
 * report is stored and replayed. The end of the replay shows the result popup and releases the
 * war's points, while a timeout or an error shows an error popup instead. These three endings meet
 * in standDown, which brings back the standing army and the buttons.
 */
#include "game/events/QVWorldDominationScene.h"

#include "game/events/QVWDHUD.h"
#include "game/model/QVBattleReport.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

PLATFORM_CLASS_IMPL(QVWorldDominationScene, QVScene)

namespace {
// Read from the war at each call, so the caller gets the units of the info held at that moment;
// the list is empty when there is no war or no info yet.
std::vector<std::shared_ptr<QVUnit>> playerUnits() {
    const auto war = QVWorldDominationWar::localWar();
    const auto info = war ? war->worldDominationInfo() : nullptr;
    return info ? info->playerUnits : std::vector<std::shared_ptr<QVUnit>>{};
}
}  // namespace

void qvRegisterWarSceneClasses() {
    auto& r = platform::ClassRegistry::shared();
    r.registerClass(QVWDHUD::staticClassInfo());
    r.registerClass(QVWorldDominationScene::staticClassInfo());
}

QVSceneClass QVWorldDominationScene::gameSceneClass() {
    static const char* kName = "QVGameScene";
    const platform::ClassInfo* info = platform::ClassRegistry::shared().find(kName);
    if (!info || !info->canCreate()) {
        platform::logInfo("%s not available", kName);
        return {};
    }
    // The maker gives null when the class registered under the name is not a QVScene.
    return {info, [info] { return std::dynamic_pointer_cast<QVScene>(info->create()); }};
}

void QVWorldDominationScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    const auto self = sharedAs<QVWorldDominationScene>();
    addHUD();
    const auto war = QVWorldDominationWar::localWar();
    if (war) war->addDelegate(self);
    // Held weakly by the centre; the entry goes with the scene.
    std::weak_ptr<QVWorldDominationScene> weak = self;
    platform::NotificationCenter::defaultCenter().addObserver(self, kConfigurationsUpdatedNotification, [weak](const platform::Notification&) {
        if (const auto scene = weak.lock()) scene->dialogConfigsChanged();
    });
    battleView_ = QVBattleView::initWithWidth(width, height, QVBattleView::kIsometric);
    battleView_->setDelegate(self);
    addChild(battleView_);
    // This only starts a countdown, so the units shown next come from the info the war already
    // holds.
    if (war) war->setSyncEnabled(true);
    battleView_->showInitialUnits(playerUnits());
}

QVWorldDominationScene::~QVWorldDominationScene() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The war is looked up again because the scene keeps no pointer to it, and it may be gone by
    // now. Switching the sync off cancels its timer.
    if (const auto war = QVWorldDominationWar::localWar()) war->setSyncEnabled(false);
    // The stage clears the overlay layer when it switches; a scene released otherwise takes its HUD along.
    if (hud_ && hud_->isViewLoaded()) hud_->view()->removeFromSuperview();
}

void QVWorldDominationScene::addHUD() {
    hud_ = QVWDHUD::create();
    const auto game = QVGameCommon::sharedInstance();
    if (game && game->overlayView()) game->overlayView()->addSubview(hud_->view());
}

void QVWorldDominationScene::dialogConfigsChanged() {
    // The old view has to leave the overlay first, since addHUD replaces hud_ and the old view
    // could no longer be reached through it.
    if (hud_ && hud_->isViewLoaded()) hud_->view()->removeFromSuperview();
    addHUD();
}

void QVWorldDominationScene::worldDominationBattlePending() {
    if (battleView_) battleView_->startUnitsMarching();
    if (hud_) hud_->setMainButtonsDisabled(true);
}

void QVWorldDominationScene::worldDominationBattleOccurred(const std::shared_ptr<QVWDBattleReport>& report) {
    // Kept for battleSimulationDone, which hands it to the result popup once the replay is over.
    reportForActiveBattle_ = report;
    if (battleView_) battleView_->startBattleWithBattleReport(report);
}

void QVWorldDominationScene::battleSimulationDone() {
    if (auto popup = qvMakeMenuNamed("QVWDBattleResultPopup")) {
        // A popup without this initializer is still shown, only without the report.
        if (popup->classInfo().findMethod("initWithBattleReport:"))
            platform::callMethod(*popup, "initWithBattleReport:",
                                 {reportForActiveBattle_ ? platform::Value(reportForActiveBattle_) : platform::Value()});
        popup->show();
    }
    // Points that arrived during the replay were stored silently; this call makes the war announce
    // them.
    if (const auto war = QVWorldDominationWar::localWar()) war->battleSimulationOver();
    standDown();
}

void QVWorldDominationScene::worldDominationPendingBattleTimedout() {
    QVErrorPopup::createWithErrorString(QVWDHUD::kTimeoutErrorKey)->show();
    standDown();
}

void QVWorldDominationScene::worldDominationPendingBattleError(const std::string& failureCode) {
    // The code is the error table's key, shown as it is when the table lacks it.
    QVErrorPopup::createWithErrorString(failureCode)->show();
    standDown();
}

void QVWorldDominationScene::standDown() {
    // The units are read again, so a list replaced by a reply during the battle is the one that
    // stands here.
    if (battleView_) battleView_->showInitialUnits(playerUnits());
    if (hud_) hud_->setMainButtonsDisabled(false);
}
