#pragma once
// src/game/session: the game object's interface and the managers it owns (connection, notifications,
// chat). Above core, data, records and commands only; what the game object makes is in shell.
//
// The game object: the single owner of the running game. It creates the managers, the native
// overlay layers, the stage and the local player, starts the log-in and, when the log-in is done,
// starts the game proper; every frame it runs the game step. Generic code asks it game-specific
// questions through the hooks below: the base answers neutrally, QVGame gives the game's answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/session/QVConnectionManager.h"
#include "game/session/QVScene.h"
#include "platform/Device.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform::ui {
class View;
}
class QVOverlayView;
class QVMainView;
class QVBlockingViewController;
class QVLoginController;
class QVNotificationManager;
class QVTimerManager;
class QVFPSMeter;
class QVChatManager;
class QVCamera;
class QVGameHooks;
class QVBattleReportList;
class QVBattleReport;
class QVMapDataSource;
class QVPlayer;
class QVSettingsMenuEntry;
struct QVMapTileSource;

class QVGameCommon : public platform::Object, public QVConnectionManagerUplinkProtocol {
    PLATFORM_CLASS(QVGameCommon)
public:
    // The living game object, or null between a restart's release and the new creation.
    static std::shared_ptr<QVGameCommon> sharedInstance();
    // Held weakly; the game object installs itself at creation (tests install their own).
    static void setSharedInstance(const std::shared_ptr<QVGameCommon>& game);
    // Replays a report in the battle scene: the game on top fills it; unfilled, nothing replays.
    static std::function<void(const std::shared_ptr<QVBattleReport>&)>& battleReplayer();
    // Whether the encrypted global store had no data file when the process started.
    static bool isFirstRun();
    static void setFirstRunForTesting(bool firstRun);

    QVGameCommon();
    ~QVGameCommon() override;

    // --- owned pieces -----------------------------------------------------------------------------
    const std::shared_ptr<QVOverlayView>& overlayView() const { return overlayView_; }
    const std::shared_ptr<QVOverlayView>& alertOverlayView() const { return alertOverlayView_; }
    const std::shared_ptr<QVOverlayView>& tutorialOverlayView() const { return tutorialOverlayView_; }
    const std::shared_ptr<QVOverlayView>& goalShowMeOverlayView() const { return goalShowMeOverlayView_; }
    const std::shared_ptr<QVOverlayView>& floatingOverlayView() const { return floatingOverlayView_; }
    const std::shared_ptr<QVBlockingViewController>& blockingViewController() const { return blockingViewController_; }
    const std::shared_ptr<QVMainView>& dialogView() const { return dialogView_; }
    const std::shared_ptr<QVConnectionManager>& connectionManager() const { return connectionManager_; }
    const std::shared_ptr<QVTimerManager>& timerManager() const { return timerManager_; }
    const std::shared_ptr<QVNotificationManager>& notificationManager() const { return notificationManager_; }
    const std::shared_ptr<QVLoginController>& loginController() const { return loginController_; }
    const std::shared_ptr<QVChatManager>& chatManager() const { return chatManager_; }
    const std::shared_ptr<QVCamera>& camera() const { return camera_; }
    const std::shared_ptr<QVBattleReportList>& battleReportList() const { return battleReportList_; }
    float FPS() const;

    bool isStartupComplete() const;
    bool isTutorialComplete() const;

    const std::optional<std::string>& desiredServerGameDataVersion() const { return desiredServerGameDataVersion_; }
    void setDesiredServerGameDataVersion(std::optional<std::string> v) { desiredServerGameDataVersion_ = std::move(v); }
    bool logGameStartOnNextUpdate() const { return logGameStartOnNextUpdate_; }
    // The load-game reply has reached the model: what the start-up asks for may be read against it
    // (the histories against the ignore list it carries).
    bool loadGameReplyApplied() const { return loadGameReplyApplied_; }
    void setLoadGameReplyApplied() { loadGameReplyApplied_ = true; }
    void setLogGameStartOnNextUpdate(bool v) { logGameStartOnNextUpdate_ = v; }

    // --- scenes (the stage belongs to QVGame) ---------------------------------------------------
    virtual std::shared_ptr<QVScene> currentScene() const { return nullptr; }
    virtual void switchScene(const QVSceneClass& /*sceneClass*/, const platform::Value& /*parameters*/ = {}) {}
    virtual void rotateToInterfaceOrientation(platform::InterfaceOrientation /*o*/, double /*animationTime*/) {}
    virtual void showLoadingScene() {}

    // --- running ----------------------------------------------------------------------------------
    virtual void start();
    // The game step, once per frame from the stage.
    virtual void advanceTime(double seconds);

    void handlePlayerSyncStateChange();
    void playerSyncDisablePush();
    void playerSyncDisablePop();
    std::int32_t playerSyncDisabledRefCount() const { return playerSyncDisabledRefCount_; }
    void enablePlayerSync();
    virtual void mapSyncDisablePush() {}
    virtual void mapSyncDisablePop() {}

    // --- hooks ------------------------------------------------------------------------------------
    virtual bool isTutorialActive() const { return false; }
    virtual bool shouldShowArmyTemplates() const { return true; }
    virtual std::string resolveItemDescription(const std::string& text, std::int32_t /*objectId*/) const { return text; }
    // The model's calls on the game: a tutorial event by name, an immediate re-request of the map
    // in view, and the map's tiles (none without a map).
    virtual void dispatchTutorialEvent(const std::string& /*name*/) {}
    // The owner a commander record names: the local player's live town of that id, the live
    // deployed army of that id; none here.
    virtual std::shared_ptr<platform::Object> townCommanderOwnerForTownId(std::int32_t /*townId*/) const { return nullptr; }
    virtual std::shared_ptr<platform::Object> armyCommanderOwnerForArmyId(std::int32_t /*armyId*/) const { return nullptr; }
    virtual void syncMapNow() {}
    virtual std::shared_ptr<QVMapTileSource> mapTileSource() const { return nullptr; }
    // The map's selection and town preview (a map forwards them).
    virtual void deselectTile() {}
    virtual void hideTownPreview() {}
    // What the views and menus below the game ask of it: the map's data, the local player, whether
    // the tutorial lets a hex be tapped and the settings menu's entries.
    virtual std::shared_ptr<QVMapDataSource> mapDataSource() const { return nullptr; }
    virtual std::shared_ptr<QVPlayer> localPlayer() const { return nullptr; }
    virtual bool tutorialAllowsTapAtHex(std::int32_t /*hexX*/, std::int32_t /*hexY*/) const { return true; }
    virtual std::vector<std::shared_ptr<QVSettingsMenuEntry>> settingsMenuEntries() { return {}; }
    // The commanders' gear and fusion menus, opened from the commander menus.
    virtual void showCommanderUpgradesMenu() {}
    virtual void showFusionMenu() {}
    // The views whose trees re-apply their states: the open dialogs' views newest first, then
    // the tutorial overlay.
    std::vector<std::shared_ptr<platform::ui::View>> topLevelViewsOrderedByLevel() const;

    // --- uplink pushes ----------------------------------------------------------------------------
    void connectionManagerDidReceiveUplinkServerMessage(const platform::Value& entry) override;
    void connectionManagerDidReceiveUplinkServiceResult(const platform::Value& result) override;
    void connectionManagerDidReceiveUplinkServerObject(const platform::Value& object) override;

protected:
    // Creation, in order: managers, camera, layers, dialog layer; adds the layers to rootView.
    void initCommon(const std::shared_ptr<platform::ui::View>& rootView, platform::InterfaceOrientation orientation);
    // Undoes what the creation set up outside the object: layers, dialog parent, managers.
    void releaseCommon();
    void logGameStart();

    std::shared_ptr<QVOverlayView> overlayView_, alertOverlayView_, tutorialOverlayView_, goalShowMeOverlayView_,
        floatingOverlayView_;
    std::shared_ptr<QVBlockingViewController> blockingViewController_;
    std::shared_ptr<QVMainView> dialogView_;
    std::shared_ptr<QVConnectionManager> connectionManager_;
    std::shared_ptr<QVTimerManager> timerManager_;
    std::shared_ptr<QVNotificationManager> notificationManager_;
    std::shared_ptr<QVLoginController> loginController_;
    std::shared_ptr<QVFPSMeter> fpsMeter_;
    std::shared_ptr<QVChatManager> chatManager_;
    std::shared_ptr<QVCamera> camera_;
    std::shared_ptr<QVBattleReportList> battleReportList_;
    std::shared_ptr<QVGameHooks> hooks_;
    std::weak_ptr<platform::ui::View> rootView_;
    bool released_ = false;
    bool requestedChatHistory_ = false, requestedInboxMessages_ = false;
    bool loadGameReplyApplied_ = false;
    std::int32_t playerSyncDisabledRefCount_ = 0;
    bool playerSyncEnabled_ = false;
    bool logGameStartOnNextUpdate_ = false;
    std::optional<std::string> desiredServerGameDataVersion_;
};
