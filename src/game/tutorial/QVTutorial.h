#pragma once
// src/game/tutorial: the scripted first run, above every menu area.
//
// The tutorial walks the downloaded step file ("images/tutorial/tutorial.json"): each step tells
// the overlay what to point at and what to say, installs canned command replies so every new
// player sees the same world, may fire canned uplink results after a delay, and stores a resume
// point. Advances are requested by the overlay and carried out on the next frame only. At the end
// the server is told, and the game starts when the player has a home town.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVScene.h"
#include "kit/QVTimerManager.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "scenegraph/QVEvent.h"

class QVMsgPreRenderEvent;
class QVTutorialViewController;
class XKMockedResponse;

class QVTutorial : public platform::Object,
                   public QVFinishTutorialCommandProtocol,
                   public QVConnectionManagerStartProtocol,
                   public QVTimerManagerProtocol {
    PLATFORM_CLASS(QVTutorial)
public:
    static constexpr const char* kStepFile = "images/tutorial/tutorial.json";
    static constexpr const char* kPlayerKey = "tutorial_player_udid";
    static constexpr const char* kStepKey = "tutorial_step";
    // A canned redemption would finish a paid transaction no server credited.
    static constexpr const char* kRefusedCall = "iap.purchase.redeem_ios";

    static std::shared_ptr<QVTutorial> initWithScreenWidth(float width, float height);
    QVTutorial() = default;
    ~QVTutorial() override;

    void start();
    void advanceStep();
    void advanceToStepNamed(const std::string& name);
    void advanceStepImmediately();
    void deferredAdvanceStep();
    void finishTutorial();

    bool isActive() const { return static_cast<bool>(tutorialViewController_); }
    bool allowedToTapHex(std::int32_t x, std::int32_t y) const;
    void dispatchEvent(const std::string& type);
    void dispatchEvent(const std::shared_ptr<QVEvent>& event);

    std::int32_t getStepIndexNamed(const std::string& name, std::int32_t startingAtIndex) const;
    void setMockedResponsesForStep(std::int32_t index);
    void setGlobalMockedResponses(const platform::Value& specs);
    void setStepSpecificMockedResponses(const platform::Value& specs);
    void setUplinkMockedResponses(const platform::Value& specs);
    void startUplinkTimer(double seconds);
    void stopUplinkTimer();
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;
    void pointToTarget(const std::optional<std::string>& target, std::int32_t direction, bool bigArrow, bool showDoneButton,
                       float sliderTarget, const std::optional<std::string>& skipCondition,
                       const std::optional<std::string>& skipTarget);
    static std::string backwardsCompatibilityArrowTargetMap(const std::string& name);
    void createMessageViewIfNeeded();
    void openTutorialIntro(QVEvent& event);
    void openTutorialOutro(QVEvent& event);
    void onPreRender(QVMsgPreRenderEvent& event);

    void serviceDidFinishTutorial() override;
    void serviceDidFinishFinishTutorialWithError(const std::string& reason) override;
    void connectionManagerDidStart() override {}

    // The step file's rules, for the overlay and the tests.
    // "left" 0, "right" 1, "up" 2, "down" 3, anything else 1; no target 4.
    static std::int32_t arrowDirectionCode(const platform::Value* direction, bool hasTarget);
    // "MapHex.<x>.<y>": exactly three parts, each coordinate read as strtol reads it from the start.
    static std::optional<std::pair<std::int32_t, std::int32_t>> hexTarget(const std::string& target);
    // Integer seconds of "delta", saturated; non-numbers count 0.
    static std::int32_t integerValue(const platform::Value* value);

    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    const platform::Value& tutorialData() const { return tutorialData_; }
    std::int32_t activeTutorialStep() const { return activeTutorialStep_; }
    bool deferAdvanceStep() const { return deferAdvanceStep_; }
    const std::optional<std::string>& deferAdvanceStepTargetStepName() const { return deferAdvanceStepTargetStepName_; }
    const std::shared_ptr<QVTutorialViewController>& tutorialViewController() const { return tutorialViewController_; }
    const std::vector<std::shared_ptr<XKMockedResponse>>& globalMockedResponses() const { return globalMockedResponses_; }
    const std::vector<std::shared_ptr<XKMockedResponse>>& stepSpecificMockedResponses() const { return stepSpecificMockedResponses_; }
    const std::vector<std::shared_ptr<QVUplinkMockedResponse>>& uplinkMockedResponses() const { return uplinkMockedResponses_; }
    const std::shared_ptr<QVTimer>& uplinkTimer() const { return uplinkTimer_; }
    // After a refused finish: the restart waits for the error popup to close.
    bool restartPending() const { return restartPending_; }

private:
    void setUpStep(std::int32_t index);
    const platform::Value* step(std::int32_t index) const;
    std::vector<std::shared_ptr<XKMockedResponse>> installMocks(std::vector<std::shared_ptr<XKMockedResponse>>& list,
                                                                const platform::Value& specs);

    float screenWidth_ = 0, screenHeight_ = 0;
    platform::Value tutorialData_{platform::Array{}};
    std::int32_t activeTutorialStep_ = -1;
    bool deferAdvanceStep_ = false;
    std::optional<std::string> deferAdvanceStepTargetStepName_;
    std::shared_ptr<QVTutorialViewController> tutorialViewController_;
    std::vector<std::shared_ptr<XKMockedResponse>> globalMockedResponses_, stepSpecificMockedResponses_;
    std::vector<std::shared_ptr<QVUplinkMockedResponse>> uplinkMockedResponses_;
    std::shared_ptr<QVTimer> uplinkTimer_;
    std::shared_ptr<platform::Object> outroMenu_;
    bool restartPending_ = false;
};

// Shown to a player who has not finished the tutorial: it starts the tutorial, so the first step
// is set up while it shows, and syncs the player; the sync's success brings up the map.
class QVStartTutorialScene : public QVScene, public QVPlayerSyncCommandProtocol, public QVTimerManagerProtocol {
    PLATFORM_CLASS(QVStartTutorialScene)
public:
    static constexpr double kRetryDelay = 5.0;
    static std::shared_ptr<QVStartTutorialScene> create() { return platform::makeObject<QVStartTutorialScene>(); }
    void initWithWidth(float width, float height, const platform::Value& parameters) override;
    void serviceDidFinishPlayerSync() override;
    void serviceDidFinishPlayerSyncWithError(const std::string& reason) override;
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;

    // The world-map scene's switch, filled by the game object (the scene lives above this folder).
    static std::function<void()>& switchToGameScene();
    // The tutorial the scene starts: the game object's, filled by it.
    static std::function<std::shared_ptr<QVTutorial>()>& tutorialSource();

private:
    void sendSync();
    std::shared_ptr<QVTimer> retry_;
};
