#pragma once
// The scene the player fights the guild war from: the war army standing on an isometric battle
// field, every attack the player makes marched out and replayed there, and the war HUD in the
// game's overlay layer. It keeps the war's info refreshing while it lives.
#include <memory>
#include <string>

#include "game/battle/QVBattleView.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/session/QVScene.h"

class QVWDBattleReport;
class QVWDHUD;

class QVWorldDominationScene : public QVScene, public QVWorldDominationWarDelegate, public QVBattleViewDelegate {
    PLATFORM_CLASS(QVWorldDominationScene)
public:
    static constexpr const char* kConfigurationsUpdatedNotification = "XKConfigurationsUpdatedNotification";

    static std::shared_ptr<QVWorldDominationScene> create() { return platform::makeObject<QVWorldDominationScene>(); }
    ~QVWorldDominationScene() override;
    // The parameters are not read.
    void initWithWidth(float width, float height, const platform::Value& parameters) override;

    // A live change of the layouts: a fresh HUD in place of the current one.
    void dialogConfigsChanged();

    void battleSimulationDone() override;
    void worldDominationBattlePending() override;
    void worldDominationBattleOccurred(const std::shared_ptr<QVWDBattleReport>& report) override;
    void worldDominationPendingBattleTimedout() override;
    void worldDominationPendingBattleError(const std::string& failureCode) override;

    const std::shared_ptr<QVWDHUD>& hud() const { return hud_; }
    const std::shared_ptr<QVBattleView>& battleView() const { return battleView_; }
    const std::shared_ptr<QVWDBattleReport>& reportForActiveBattle() const { return reportForActiveBattle_; }

    // The world-map scene's class, found by name (this folder lies below the shell that defines
    // it); empty, with a log line, while it is not registered.
    static QVSceneClass gameSceneClass();

private:
    void addHUD();
    // Back from a battle: the army standing again and the buttons usable.
    void standDown();

    std::shared_ptr<QVWDHUD> hud_;
    std::shared_ptr<QVBattleView> battleView_;
    std::shared_ptr<QVWDBattleReport> reportForActiveBattle_;
};

// Registers the war scene, its HUD and what the scene switches make by name.
void qvRegisterWarSceneClasses();
