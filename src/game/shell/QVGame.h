#pragma once
// src/game/shell, the top game folder: the game object, the app delegate, log-in and scenes; it may
// include every other folder.
//
// The game's own game object: the stage and its scenes, the local player and the tutorial, the
// world's map data source, the game's answers to the generic hooks, the once-only requests of the
// frame step, the broadcaster listeners and the uplink's named server messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/core/QVHexPair.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVLoginController.h"
#include "platform/ui/AlertView.h"

class QVGameView;
class QVGoal;
class QVGoalShowMeManager;
class QVGuildMember;
class QVIsoWorld;
class QVPlayer;
class QVTutorial;
class QVMapDataSource;
class QVSettingsMenuEntry;
class QVTownExpansionStaticObject;
class QVBattleReport;
struct QVPlayerBattleReportRequestDelegate;
class XKDialog;

class QVGame : public QVGameCommon,
               public QVLoginControllerDelegate,
               public QVConnectionManagerStartProtocol,
               public QVGetSalesInfoCommandProtocol,
               public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(QVGame)
public:
    static constexpr const char* kOverrideUdidKey = "override_udid";
    static constexpr const char* kTestLocalizationKey = "test_localization";

    // Creates the game object, its layers over rootView and its stage, and starts the log-in.
    static std::shared_ptr<QVGame> initWithRootView(const std::shared_ptr<platform::ui::View>& rootView, float width,
                                                    float height, platform::InterfaceOrientation orientation);
    static std::shared_ptr<QVGame> sharedInstance();
    // For tests that drive a game object made without its layers.
    static void setSharedInstanceForTesting(const std::weak_ptr<QVGame>& game);
    // Registers the named server-message handlers on the game object's connection manager.
    static void registerUplinkHandlers();
    // Hands every reply to the model classes, in the order they depend on each other.
    static void registerModelReceivers();
    // Releases the model's live-object indexes, in the reverse order of their dependencies.
    static void cleanupModel();

    QVGame();
    ~QVGame() override;

    const std::shared_ptr<QVGameView>& gameView() const { return gameView_; }
    std::shared_ptr<QVPlayer> localPlayer() const override { return localPlayer_; }
    const std::shared_ptr<QVTutorial>& tutorial() const { return tutorial_; }
    std::shared_ptr<QVMapDataSource> mapDataSource() const override { return mapDataSource_; }
    bool tutorialAllowsTapAtHex(std::int32_t hexX, std::int32_t hexY) const override;

    // Scenes.
    std::shared_ptr<QVScene> currentScene() const override;
    void switchScene(const QVSceneClass& sceneClass, const platform::Value& parameters = {}) override;
    void rotateToInterfaceOrientation(platform::InterfaceOrientation o, double animationTime) override;
    void showLoadingScene() override;
    void resetGame();
    void goToWorldHex(QVHexPair hex);
    // Chat links, their map moves and the chat's error popup.
    static void installChatHooks();
    // The world-map scene's map view; none while another scene shows.
    std::shared_ptr<QVIsoWorld> world() const;
    // The map's selection and town preview, for the menus that close over the map.
    void deselectTile() override;
    void hideTownPreview() override;

    // Log-in hand-off and start.
    void loginControllerDoneWithLoadGameResult(const platform::Value& result) override;
    void start() override;
    void connectionManagerDidStart() override {}
    void showPopupsOnStartup();
    static std::vector<std::string> startupPopupClasses();

    // Frame step.
    void advanceTime(double seconds) override;
    void serviceDidFinishGetSalesInfo(const platform::Value& reply) override;
    void serviceDidFinishGetSalesInfoWithError(const std::string&) override {}

    // Map sync and the map data source.
    void handleMapSyncStateChange();
    void mapSyncDisablePush() override;
    void mapSyncDisablePop() override;
    std::int32_t mapDataSegmentSize() const;
    std::int32_t mapDataCacheSize() const;
    void recreateMapDataSource();
    void resetMap() { recreateMapDataSource(); }
    void overrideMapSegmentSize(std::int32_t size);
    void clearOverrideMapSegmentSize();

    // Logs the watch, puts the open dialogs away and switches to the replay of the report.
    void runBattleSimulationWithBattleReport(const std::shared_ptr<QVBattleReport>& report);
    // Fetches a report of the player's list in full and replays it (the `--watch-battle` flag).
    void watchBattle(long battleReportId);
    // Buys the product of that store key as a store row does: the server's check, then the payment
    // of the product's amount (the `--buy` flag).
    static void buyProduct(const std::string& appStoreKey);
    // Dialogs around the battle replay.
    void stashActiveDialogs();
    void unstashActiveDialogs();

    // Hooks.
    bool isTutorialActive() const override;
    bool shouldShowArmyTemplates() const override { return !isTutorialActive(); }
    // Fills "{amount}" of an item text from the item's loot and the local player's town expansion.
    std::string resolveItemDescription(const std::string& text, std::int32_t objectId) const override;
    void dispatchTutorialEvent(const std::string& name) override;
    std::shared_ptr<platform::Object> townCommanderOwnerForTownId(std::int32_t townId) const override;
    std::shared_ptr<platform::Object> armyCommanderOwnerForArmyId(std::int32_t armyId) const override;
    void syncMapNow() override;
    std::shared_ptr<QVMapTileSource> mapTileSource() const override;
    // The same with the expansion given; the text unchanged when a row is missing.
    static std::string resolveItemDescription(const std::string& text, std::int32_t objectId,
                                              const std::shared_ptr<QVTownExpansionStaticObject>& expansion);
    std::vector<std::shared_ptr<QVSettingsMenuEntry>> settingsMenuEntries() override;
    void showCommanderUpgradesMenu() override;
    void showFusionMenu() override;
    // The class the HUD's menu button opens.
    static std::string mainMenuClass() { return "QVMainMenu"; }
    // The profile menu's tab classes in tab order (personal, messages, bases, boosts).
    static std::vector<std::string> profileMenuTabs();
    static int settingsToggleCounter();

    // Broadcaster listeners.
    void onGameLoaded(const std::shared_ptr<QVEvent>& event);
    void onGameDataActive(const std::shared_ptr<QVEvent>& event);
    void onWorldChanged(const std::shared_ptr<QVEvent>& event);
    void onCommerceProductPurchased(const std::shared_ptr<QVEvent>& event);
    void onBattleSimulationBegins(const std::shared_ptr<QVEvent>& event);
    void onBattleSimulationDone(const std::shared_ptr<QVEvent>& event);
    void onAvailableBundlesUpdated(const std::shared_ptr<QVEvent>& event);

    // The "Allow leetspeak?" question asked at creation when "test_localization" is set.
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
    const std::shared_ptr<platform::ui::AlertView>& testLocalizationAlert() const { return testLocalizationAlert_; }

    bool requestedSaleInfo() const { return requestedSaleInfo_; }
    bool requestedAvailableBundles() const { return requestedAvailableBundles_; }
    bool requestedLockboxEvent() const { return requestedLockboxEvent_; }
    bool requestedEventRewards() const { return requestedEventRewards_; }

    // The sound file a pushed growl plays, or none when the name could reach outside the bundle.
    static std::optional<std::string> growlSoundFile(const std::string& name);

    // The defense-leader choice for these alliance members (the guild menu calls it by name).
    void showAssignDefenseLeaderPopupWithMembers(const std::vector<std::shared_ptr<QVGuildMember>>& members);

    // The goals' show-me pointer, made with the game object; the goal detail's Show Me and the HUD's
    // ticker reach it here.
    const std::shared_ptr<QVGoalShowMeManager>& goalShowMeManager() const { return goalShowMeManager_; }
    void playerDidTapShowMeButtonForGoal(const std::shared_ptr<QVGoal>& goal);

private:
    void create(const std::shared_ptr<platform::ui::View>& rootView, float width, float height, platform::InterfaceOrientation o);
    void startLogin();

protected:
    std::vector<std::shared_ptr<XKDialog>> stashedDialogs_;
    std::shared_ptr<QVPlayerBattleReportRequestDelegate> watchBattleRequest_;
    bool boughtFromLaunch_ = false;
    // The social-network account is decided once per game object, at its first start.
    bool socialNetworkDecided_ = false;
    bool hasStashedDialogs_ = false;
    std::shared_ptr<QVPlayer> localPlayer_;
    std::int32_t mapSyncDisabledRefCount_ = 0;
    std::shared_ptr<QVTutorial> tutorial_;
    std::shared_ptr<QVMapDataSource> mapDataSource_;
    std::int32_t mapDataSegmentSizeOverride_ = 0;
    bool requestedSaleInfo_ = false, requestedAvailableBundles_ = false, requestedEventRewards_ = false,
         requestedLockboxEvent_ = false, gameDataActive_ = false;
    std::shared_ptr<QVGameView> gameView_;
    std::shared_ptr<platform::ui::AlertView> testLocalizationAlert_;
    std::shared_ptr<platform::ui::AlertView> overrideNotice_;
    std::shared_ptr<QVGoalShowMeManager> goalShowMeManager_;
};
