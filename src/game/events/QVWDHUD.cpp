/*
 * Shows the state of the local guild war and opens the war's menus. Two paths feed the labels:
 * names and points are written when the view loads and points again when the war reports a change,
 * while time, level, experience, gold and energy are polled on each frame. Both paths write a
 * label only when its text differs. The HUD keeps no copy of the war's data, so a missing war,
 * guild or player shows as an empty name or a 0. Buttons obey two switches, the bottom bar being
 * shown and the main buttons being disabled, and showing the bar respects the second.
 */
#include "game/events/QVWDHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
void describeWDHUD(platform::ClassInfo& i) {
    using H = QVWDHUD;
    XK_PROPERTY(i, H, allianceNameLabel);
    XK_PROPERTY(i, H, alliancePointsLabel);
    XK_PROPERTY(i, H, enemyAllianceNameLabel);
    XK_PROPERTY(i, H, enemyAlliancePointsLabel);
    XK_PROPERTY(i, H, warTimerLabel);
    XK_PROPERTY(i, H, energyProgressBar);
    XK_PROPERTY(i, H, reportsButton);
    XK_PROPERTY(i, H, enemiesButton);
    XK_PROPERTY(i, H, addEnergyButton);
    XK_PROPERTY(i, H, wdButton);
    XK_PROPERTY(i, H, leaveBattleButton);
    i.addMethod("didTapBattleReportsButton:", platform::bindMethod(&H::didTapBattleReportsButton));
    i.addMethod("didTapEnemiesButton:", platform::bindMethod(&H::didTapEnemiesButton));
    i.addMethod("didTapLeaveBattleButton:", platform::bindMethod(&H::didTapLeaveBattleButton));
    i.addMethod("didTapAddEnergyButton:", platform::bindMethod(&H::didTapAddEnergyButton));
    i.addMethod("didTapWorldDominationButton:", platform::bindMethod(&H::didTapWorldDominationButton));
}

// Comparing first matters because onPreRender comes through here on each frame: a label whose text
// stays the same gets no setter call. A null label is skipped, so a layout may leave one out.
void setTitleIfChanged(XKLabel* label, const std::string& text) {
    if (label && label->title() != text) label->setTitle(text);
}

// Null both without a local war and with a war that has no info yet; callers test the result once
// for both.
std::shared_ptr<QVWorldDominationInfo> warInfo() {
    const auto war = QVWorldDominationWar::localWar();
    return war ? war->worldDominationInfo() : nullptr;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWDHUD, QVBaseHUD, describeWDHUD)

std::shared_ptr<QVWDHUD> QVWDHUD::create() {
    auto hud = std::make_shared<QVWDHUD>();
    hud->initialise();
    return hud;
}

void QVWDHUD::viewDidLoad() {
    QVBaseHUD::viewDidLoad();
    // Registered before the first fill, so later point changes reach updatePoints. sharedAs needs
    // the HUD to be owned by a shared_ptr, which create() provides.
    if (const auto war = QVWorldDominationWar::localWar()) war->addDelegate(sharedAs<QVWDHUD>());
    updateView();
}

void QVWDHUD::collectControls(std::vector<std::shared_ptr<platform::ui::View>>& c) const {
    QVBaseHUD::collectControls(c);
    c.insert(c.end(), {allianceNameLabel, alliancePointsLabel, enemyAllianceNameLabel, enemyAlliancePointsLabel, warTimerLabel,
                       energyProgressBar, reportsButton, enemiesButton, addEnergyButton, wdButton, leaveBattleButton});
}

void QVWDHUD::updateView() {
    const auto info = warInfo();
    setTitleIfChanged(allianceNameLabel.get(), info && info->playerGuild ? info->playerGuild->name : std::string());
    setTitleIfChanged(enemyAllianceNameLabel.get(), info && info->enemyGuild ? info->enemyGuild->name : std::string());
    updatePoints();
}

void QVWDHUD::updatePoints() {
    const auto info = warInfo();
    const std::int32_t ours = info && info->playerGuild ? info->playerGuild->wdGuildBattlePoints : 0;
    const std::int32_t theirs = info && info->enemyGuild ? info->enemyGuild->wdGuildBattlePoints : 0;
    setTitleIfChanged(alliancePointsLabel.get(), std::to_string(ours));
    setTitleIfChanged(enemyAlliancePointsLabel.get(), std::to_string(theirs));
}

// Energy follows the same rule as the experience bar: 3 of 5 gives 0.6, and 7 of 5 is held at 1.
float QVWDHUD::energyFraction(std::int32_t stamina, std::int32_t full) { return experienceFraction(stamina, full); }

void QVWDHUD::onPreRender(QVMsgPreRenderEvent&) {
    const auto war = QVWorldDominationWar::localWar();
    // Whole seconds, cut toward zero; a war end far off saturates rather than wrapping.
    const double left = war ? war->warTimeleft() : 0;
    // With 59.9 seconds left the label is given 59. Since the cut value changes once a second, the
    // label is rewritten about that often and not on each frame.
    setTitleIfChanged(warTimerLabel.get(), QVUtilsCommon::minutesAndSecondsFormattedStringFromSeconds(platform::saturatingInt32(std::trunc(left))));

    if (const auto player = QVPlayerCommon::localPlayerCommon()) {
        setTitleIfChanged(xpLabel.get(), std::to_string(player->currentLevel()));
        if (xpProgressBar) {
            // Exact float comparison is enough here: equal inputs give an equal fraction, so the
            // bar is touched only when the experience or the level's span has changed.
            const float f = experienceFraction(player->expSinceLastLevelUp(), player->expIncrement());
            if (xpProgressBar->percent() != f) xpProgressBar->setPercent(f);
        }
    }
    setTitleIfChanged(goldLabel.get(), QVUtilsCommon::goldAsString());

    if (energyProgressBar) {
        const auto info = war ? war->worldDominationInfo() : nullptr;
        // Without a war, its info or its player record the energy reads 0, and the bar's text and
        // fill are both taken from that one number.
        const std::int32_t stamina = info && info->player ? info->player->stamina() : 0;
        const auto props = QVSharedGameProperties::sharedInstance();
        const std::int32_t full = props ? props->wdInitialStamina : 0;
        const std::string text = std::to_string(stamina);
        if (energyProgressBar->text() != text) energyProgressBar->setText(text);
        const float f = energyFraction(stamina, full);
        if (energyProgressBar->percent() != f) energyProgressBar->setPercent(f);
    }
}

void QVWDHUD::setSideButtonsEnabled(bool enabled) {
    for (const auto& b : {enemiesButton, reportsButton}) {
        if (!b) continue;
        if (enabled) {
            // Showing the bar must not wake buttons that setMainButtonsDisabled has switched off,
            // so the enabled state is taken from mainButtonsDisabled() and not set to true
            // outright.
            b->setHidden(false);
            b->setEnabled(!mainButtonsDisabled());
        } else {
            b->setEnabled(false);
            b->setHidden(true);
        }
    }
}

void QVWDHUD::showBottomHUD() {
    QVBaseHUD::showBottomHUD();
    setSideButtonsEnabled(true);
}

void QVWDHUD::hideBottomHUD() {
    QVBaseHUD::hideBottomHUD();
    setSideButtonsEnabled(false);
}

void QVWDHUD::updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                           std::vector<std::shared_ptr<platform::ui::View>>& disabled) {
    QVBaseHUD::updateHudButtonsStateEnabled(enabled, disabled);
    // Pushed after the base has sorted its own buttons; these two go to the enabled list whatever
    // the base decided for the others.
    if (wdButton) enabled.push_back(wdButton);
    if (leaveBattleButton) enabled.push_back(leaveBattleButton);
}

void QVWDHUD::setMainButtonsDisabled(bool disabled) {
    QVBaseHUD::setMainButtonsDisabled(disabled);
    // wdButton and leaveBattleButton are left out, so disabling the main buttons here does not
    // take away the way to the war menu or out of the battle.
    for (const auto& b : {reportsButton, enemiesButton, addEnergyButton})
        if (b) b->setEnabled(!disabled);
}

void QVWDHUD::didTapBattleReportsButton() { qvShowMenuNamed("QVWDReportsMenu"); }
void QVWDHUD::didTapEnemiesButton() { qvShowMenuNamed("QVWDEnemiesMenu"); }

void QVWDHUD::didTapAddEnergyButton() {
    auto store = qvMakeMenuNamed("QVWDEnergyStoreMenu");
    // The store is made by class name and handled as a plain dialog, so its set-up goes through
    // the method table; without that method it is shown with its defaults.
    if (!store) return;
    // Opened by choice, not for want of energy, and with nothing to attack again after a refill.
    if (store->classInfo().findMethod("initWithNoEnergy:delegate:"))
        platform::callMethod(*store, "initWithNoEnergy:delegate:", {platform::Value(false), platform::Value()});
    store->show();
}

void QVWDHUD::didTapWorldDominationButton() {
    // Must come before the menu is shown; the other way round the new menu would be dismissed with
    // the rest.
    XKDialogManager::sharedDialogManager()->dismissAllDialogs();
    qvShowMenuNamed("QVWDMenu");
}

void QVWDHUD::didTapLeaveBattleButton() {
    // The switch needs both the running game and the map's scene class; if either is missing the
    // tap does nothing.
    const auto game = QVGameCommon::sharedInstance();
    const QVSceneClass map = QVWorldDominationScene::gameSceneClass();
    if (game && map) game->switchScene(map);
}

void QVWDHUD::worldDominationWarTimerEnded() { qvShowMenuNamed("QVWDWarEndPopup"); }
