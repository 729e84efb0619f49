#pragma once
// The war scene's heads-up display: the two guilds' names and war points, the war's time left, the
// player's energy (war stamina) and the buttons of the war's menus, over the base HUD's level,
// experience and gold. It hears the war model; it sends no request itself.
#include <memory>
#include <string>
#include <vector>

#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVBaseHUD.h"

class QVButton;
class QVProgressBar;
class XKLabel;

class QVWDHUD : public QVBaseHUD, public QVWorldDominationWarDelegate {
    PLATFORM_CLASS(QVWDHUD)
public:
    static constexpr const char* kTimeoutErrorKey = "WD_BATTLE_TIMEOUT";

    static std::shared_ptr<QVWDHUD> create();
    QVWDHUD() = default;

    // The names, then the points.
    void updateView();
    void updatePoints();
    // Every frame: time left, level, experience, gold and energy (the base's frame work is not done).
    void onPreRender(QVMsgPreRenderEvent& event) override;

    void showBottomHUD() override;
    void hideBottomHUD() override;
    void updateHudButtonsStateEnabled(std::vector<std::shared_ptr<platform::ui::View>>& enabled,
                                      std::vector<std::shared_ptr<platform::ui::View>>& disabled) override;
    void setMainButtonsDisabled(bool disabled) override;

    void didTapBattleReportsButton();
    void didTapEnemiesButton();
    void didTapLeaveBattleButton();
    void didTapAddEnergyButton();
    void didTapWorldDominationButton();

    void worldDominationPointsChanged() override { updatePoints(); }
    void worldDominationWarTimerEnded() override;

    // stamina / full as the bar shows it: a full of 0 or less never gives NaN, and the result is
    // held to 0..1.
    static float energyFraction(std::int32_t stamina, std::int32_t full);

    std::shared_ptr<XKLabel> allianceNameLabel, alliancePointsLabel, enemyAllianceNameLabel, enemyAlliancePointsLabel, warTimerLabel;
    std::shared_ptr<QVProgressBar> energyProgressBar;
    std::shared_ptr<QVButton> reportsButton, enemiesButton, addEnergyButton, wdButton, leaveBattleButton;

protected:
    void viewDidLoad() override;
    void collectControls(std::vector<std::shared_ptr<platform::ui::View>>& controls) const override;

private:
    void setSideButtonsEnabled(bool enabled);
};
